// Player records and the game message ring. Stand-in: the construction at start-up, the
// fields the session reads, and a plain message ring.
#pragma once
#include <cstdint>

struct PlayerNetInfo;

struct Player {
  uint8_t inUse;
  int32_t dpid;              // the player's network id, -1 none
  int32_t reportedGameTime;  // last game time the player reported
  uint8_t leaveReason;       // 0 none
  uint8_t controller;        // 1 local human, 2 local computer, 3 remote
  uint16_t unitsAlive;
  uint8_t playerNumber;  // 10 means none
  uint8_t* info;         // the 185-byte PlayerNetInfo block
};

constexpr int kPlayerNetInfoSize = 185;
constexpr int kPlayerSlots = 10;

constexpr uint8_t kControllerNone = 0;
constexpr uint8_t kControllerHuman = 1;
constexpr uint8_t kControllerComputer = 2;
constexpr uint8_t kControllerRemote = 3;

// Offsets in the PlayerNetInfo block.
constexpr int kNetInfoLogo = 150;
constexpr int kNetInfoFlags = 151;    // u16, bit 0 host
constexpr int kNetInfoOptions = 155;  // u16, bit 6 watcher
constexpr uint16_t kNetInfoHostBit = 0x0001;
constexpr uint16_t kNetInfoWatcherBit = 0x0040;

// A u16 field of the PlayerNetInfo block (little-endian, as it travels).
uint16_t Player_GetInfoWord(const Player* player, int offset);
void Player_SetInfoWord(Player* player, int offset, uint16_t value);

// Construction at program start: clears in use and controller, sets the player number to 10,
// allocates and zeroes the info block.
void Player_Init(Player* player);
// Player slot n as a new player of the given controller kind.
void Player_InitSlot(int slot, int controller);
// The per-tick player pass. Stand-in: nothing to update.
void Player_UpdateAll();

// The game message ring: 30 texts of at most 63 characters.
constexpr int kMessageRingSize = 30;
struct PlayerMessage {
  char text[64];
  int32_t kind;
  int32_t unit;
};
struct PlayerMessageRing {
  PlayerMessage entries[kMessageRingSize];
  uint16_t oldest;
  uint16_t next;
};

// Appends a text to the message ring, dropping the oldest entry when it is full.
void Player_AddMessage(const char* text, int kind, int unit, int sender);
void Player_ClearMessages();
// Advances the oldest shown message when its time is up; 1 when it moved. Stand-in: never.
int Player_ScrollMessages();

struct Unit;
// Whether the player may see the unit. Stand-in until the sight buffers exist: a cloaked unit
// is hidden, every other one seen.
int Player_CanSeeUnit(const Player* player, const Unit* unit);
