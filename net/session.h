// Session players. Stand-in: lookups over the player slots and the window-close handler.
#pragma once
#include <cstdint>

struct Player;

// DPID of the first in-use slot of kind 1 or 2; -1 if none.
int32_t Net_GetLocalPlayerDpid();
// The slot 0..9 of the first player whose info block has the host flag, 10 when none; and that
// player's network id, -1 when none.
int Net_FindHostPlayer();
int32_t Net_GetHostDpid();
// Whether dpid is an in-use local slot (kind 1 or 2) without a leave reason.
bool Net_IsSendingLocal(int32_t dpid);
// Whether dpid is an in-use remote player of the session (kind 3) that plays, not watches.
bool Net_IsPlayingRemote(int32_t dpid);
// Human players (local or remote) in use with a player number, still playing and not watching.
int Net_CountActiveHumans();
// Local computer players in use and still playing.
int Net_CountLocalComputers();
// Sends every local player's info block to all. Stand-in: the sends are counted.
void Net_BroadcastPlayerInfo();
int Net_BroadcastPlayerInfoCount();
// Sends the player's statistics to every remote human. Stand-in: the sends are counted.
void Net_SendPlayerStatistics(const Player* player, int a, int b);
int Net_SendPlayerStatisticsCount();
// Stand-in: there is no network session to end or leave yet.
void Net_EndSession();
void Net_LeaveAllLocalPlayers();
// Whether the host of the session plays on this machine. Stand-in: the host player's slot is
// a local one.
bool Net_IsHostLocal();
// The window-close handler outside a game: leaves the session and quits.
void Net_OnWindowClose();
struct Player;
// The notice that a player has left. Stand-in: nothing is shown.
void Net_ShowPlayerLeftMessage(const Player* player);
// The battle room's slot table (message 0x26) entry of a slot 0..9: -1 closed, the DPID of its
// player, else 0. Stand-in: no battle room keeps the table yet, so every entry reads 0.
int32_t Net_GetSlotTableEntry(int slot);
// Stand-in: the are-you-there message is not built; nothing is sent.
void Net_SendAreYouThere(int32_t fromDpid);
// Stand-in: there is no session description to update.
void Net_UpdateSessionDescription();

// The multiplayer set-up region: one ready flag per player slot (message 0x15 sets the
// sender's), one start-position acknowledgement per slot (message 0x1f), and the words after.
// Stand-in: no message writes them yet.
struct NetSetupState {
  int32_t ready[10];
  int32_t startAck[10];
  int32_t words[15];
};
// The player with that DPID leaves with the reason (Stand-in: the reason is kept in its slot
// when it has none yet; nothing is sent or shown). Nothing for a DPID without a slot.
void Net_SetLeaveReason(int32_t dpid, int reason);
