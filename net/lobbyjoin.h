// Waiting for other machines: joining a lobby's session on a short-lived thread, and the
// time-out panel TIMEOUT.GUI for a remote player that has gone silent.
#pragma once
#include <cstdint>

struct GuiManager;

constexpr uint32_t kLobbyJoinWaitMs = 40000;
constexpr int32_t kTimeoutGraceSeconds = 120;
constexpr uint32_t kTimeoutChatSize = 2560;
constexpr uint8_t kLeaveLostConnection = 6;

// The time-out panel's state and the pause stamp of the silence count.
struct NetWaitState {
  int32_t silentDpid;      // the player the panel is open for; -1 none
  char* chat;              // kTimeoutChatSize bytes of NUL-separated lines while the panel is open
  int32_t chatRows;        // rows of the list box "OUTPUT"
  uint32_t nextRedraw;     // timer units
  uint32_t pauseStamp;     // timer time while the game was last paused
  char timeText[64];       // what "TIMETEXT" shows
};

// Creates or joins the lobby's session on a thread and waits for it at most 40 s; 1 when the
// session was created or joined.
int Net_JoinThroughLobby(int slot);
// After each dispatch: opens the time-out panel for a silent remote player, or closes it.
void Net_CheckTimeouts();
// The first silent remote player when the silent players all share one machine, else -1.
int32_t Net_FindSilentPlayer();
// Opens the panel for dpid, or closes it for -1.
void Net_OpenTimeoutScreen(int32_t dpid);
// The panel's per-frame step and its activation handler.
void Net_TimeoutFrame();
void Net_TimeoutHandler(GuiManager* gui);
// Fills the chat buffer with the newest (rows - 2) texts of the game message ring, oldest
// first, NUL-separated; the bytes used.
uint32_t Net_FillTimeoutChat(char* buffer, uint32_t size, int32_t rows);
