// The battle room LOUNGE2.GUI: the screen on which the players of a multiplayer session meet
// before the launch. Ten player rows made from template gadgets, the chat, the chosen map, the
// host's options and starting values; opening, the rows, the refresh, the per-frame step, the
// start and the leave. What each control does is in net/battleroomcontrols.
#pragma once
#include <cstdint>

#include "net/session.h"
#include "world/player.h"

struct GuiManager;
struct OnlineConfig;
struct Player;

constexpr const char* kBattleRoomFile = "LOUNGE2.GUI";
constexpr int kBattleRoomChatSize = 2560;
constexpr int kBattleRoomRowStep = 20;  // pixels between two rows
constexpr uint8_t kBattleRoomStartRequest = 17;  // the front end's sub-state that starts the game

// More offsets of the PlayerNetInfo block (the others are in world/player and net/session).
constexpr int kNetInfoDisplayWidth = 139;   // u16
constexpr int kNetInfoDisplayHeight = 141;  // u16
constexpr int kNetInfoBestRoundTrip = 159;  // u16, ms, host only

// Bits of the option word.
constexpr uint16_t kOptionStarted = kNetInfoClosedBit;
constexpr uint16_t kOptionReady = kNetInfoOptionBit5;
constexpr uint16_t kOptionWatcher = kNetInfoWatcherBit;
constexpr uint16_t kOptionAllowWatching = kNetInfoAllowWatchBit;
constexpr uint16_t kOptionMapping = 0x0100;
constexpr uint16_t kOptionLineOfSight = 0x0200;
constexpr uint16_t kOptionLosType = 0x0400;
constexpr int kOptionCommanderShift = 11;
constexpr uint16_t kOptionCommanderMask = 0x1800;
constexpr uint16_t kOptionCheating = 0x2000;
constexpr uint16_t kOptionFixedLocations = kNetInfoFixedStartBit;
constexpr uint16_t kOptionClosed = 0x8000;
// Bit of the second flag word.
constexpr uint16_t kSecondFlagAlliedVictory = 0x0002;

// The slot kind of a slot the host closed.
constexpr uint8_t kSlotBlocked = kControllerClosed;

// Leave reasons the battle room gives.
constexpr int kLeaveRejected = 1;
constexpr int kLeaveQuit = 2;
constexpr int kLeaveNoWatching = 9;
constexpr int kLeaveNoComputers = 11;

// The battle room's program-wide state.
struct BattleRoomState {
  int32_t rowsBuilt;
  int32_t lastPlayerCount;  // -1: none seen yet
  uint32_t nextAnimationTime;
  uint32_t nextKeepAlive;
  int32_t rejectSlot;       // the slot the reject question concerns
  int32_t loadedGadgets;    // the panel's gadget count as loaded, before the rows
  char* chat;               // kBattleRoomChatSize bytes while the room is open: the lines of OUTPUT
};

// Opens the screen (front end, main state 17, sub-state 0).
void NetGui_OpenBattleRoom();
// What the opening takes from a loaded online configuration: the lock, the maximum units, the
// commander rule and the option bits of the local block, and the starting energy and metal
// for the sliders (1000 each where the configuration gives none).
void NetGui_ApplyOnlineConfig(const OnlineConfig& config, int* startEnergy, int* startMetal);
// One frame of the room (sub-state 1).
void NetGui_UpdateBattleRoom();
// Brings every gadget up to date from the player slots and their information blocks.
void NetGui_RefreshBattleRoom();
// Makes the ten rows from the template gadgets (named with a trailing "x").
void NetGui_BuildPlayerRows();
// Moves the players up into free slots below them; blocked slots keep their place.
void NetGui_CompactSlots();
// The host's START: refused when every player is on one team, the map selection when no map is
// chosen, else the start is requested.
void NetGui_StartGame();
// PREVMENU: every local player leaves, the front end is asked to leave the session.
void NetGui_LeaveBattleRoom();
// When the panel closes: the chat buffer goes, the rows are to be built again, the team
// alliances are applied once more.
void NetGui_CloseBattleRoom();

// The information block of this machine's player and of the host (this machine's when no host
// is known).
Player& NetGui_LocalPlayer();
Player& NetGui_HostOrLocalPlayer();
// Whether this machine's player is the host.
bool NetGui_IsHost();
// Whether this machine has the chosen map: the map file exists and, against a host above 1.1,
// the host's map checksum equals this machine's.
bool NetGui_HasHostMap();
