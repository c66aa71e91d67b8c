// The player records: eleven in the game state (slots 0-9 are the players of a game, the
// eleventh is the network layer's scratch record), their set-up at start, for the front end,
// per slot and per game, names, gifts of energy and metal, the visibility of map areas,
// starting resources and the "Players" account of a saved game.
#pragma once
#include <cstdint>

#include "world/messagelog.h"

struct AiArmy;
struct ResourceAccount;
struct Squad;
struct Vec3i;
struct Unit;
class OrbaBank;

constexpr int kPlayerNetInfoSize = 185;
constexpr int kPlayerSlots = 10;
constexpr int kPlayerRecords = 11;
constexpr uint8_t kNoPlayer = 10;
constexpr uint8_t kNoTeam = 5;
constexpr int kPlayerNameSize = 30;

constexpr uint8_t kControllerNone = 0;
constexpr uint8_t kControllerHuman = 1;
constexpr uint8_t kControllerComputer = 2;
constexpr uint8_t kControllerRemote = 3;

// Offsets in the PlayerNetInfo block (little-endian, as it travels).
constexpr int kNetInfoMapName = 0;  // the chosen map's file name, 128 bytes
constexpr int kNetInfoMapNameSize = 128;
constexpr int kNetInfoController = 148;
constexpr int kNetInfoSide = 149;
constexpr int kNetInfoLogo = 150;
constexpr int kNetInfoFlags = 151;    // u16, bit 0 host
constexpr int kNetInfoMemory = 153;   // u16, installed memory in MB
constexpr int kNetInfoOptions = 155;  // u16
constexpr int kNetInfoStartEnergy = 161;  // u16, hundreds
constexpr int kNetInfoStartMetal = 163;   // u16, hundreds
constexpr int kNetInfoMapChecksum = 169;  // u32, of the chosen map
constexpr uint16_t kNetInfoHostBit = 0x0001;
constexpr uint16_t kNetInfoOptionBit5 = 0x0020;
constexpr uint16_t kNetInfoWatcherBit = 0x0040;
constexpr uint16_t kNetInfoAllowWatchBit = 0x0080;

constexpr uint16_t kPlayerAddStorage = 0x0001;  // the commander lives: the base storage counts

struct Player {
  int32_t inUse;
  int32_t dpid;  // the network id; in other games the slot index
  // Network bookkeeping.
  int32_t joinTime;          // timer time the slot was filled
  int32_t roundTripTime;     // of the last ping
  int32_t reportedGameTime;  // last game time the player reported
  int32_t machineNumber;     // 0 none, 1..10: players on one computer share it
  int32_t messageCount;      // received from this player in the current dispatch call
  int32_t lastHeard;         // timer time of the last message from this player
  uint8_t loadPercent;
  uint8_t answered;
  uint8_t leaveReason;  // 0 still playing
  uint8_t netBytes[4];
  uint8_t* info;  // the owned PlayerNetInfo block
  char name[kPlayerNameSize];
  char secondName[kPlayerNameSize];
  Unit* firstUnit;
  Unit* lastUnit;
  uint16_t firstUnitNumber;
  uint16_t lastUnitNumber;
  uint8_t controller;  // kController*
  AiArmy* army;
  Squad* squads;
  // One sight counter per 2 x 2 plot cells (read through Los_GetSightCount); losSize counts
  // the counters.
  uint16_t* losBuffer;
  int32_t losWidth;
  int32_t losHeight;
  int32_t losSize;
  float energy;
  float energyProduced;
  float energyUsed;
  float metal;
  float metalProduced;
  float metalUsed;
  float energyStorage;
  float metalStorage;
  double totalEnergyProduced;
  double totalMetalProduced;
  double totalEnergyConsumed;
  double totalMetalConsumed;
  double energyWasted;
  double metalWasted;
  float baseEnergyStorage;
  float baseMetalStorage;
  float metalShareThreshold;
  float energyShareThreshold;
  ResourceAccount* account;
  int32_t updateTime;
  int32_t winLoseTime;
  int32_t displayTimer;
  uint16_t kills;
  uint16_t losses;
  uint16_t commanderKills;
  uint16_t commanderLosses;
  uint8_t alliances[kPlayerRecords];  // 1 allied
  uint8_t netSlots[kPlayerRecords];
  uint8_t statsSent[kPlayerRecords];
  uint8_t statsReceived[kPlayerRecords];
  uint8_t statsAcknowledged[kPlayerRecords];
  uint8_t team;
  int32_t unitsCreated;
  uint16_t unitsAlive;
  uint8_t playerNumber;  // colour index; 10 none
  uint8_t startPosition;
  uint8_t rank;
  uint16_t flags;  // kPlayerAddStorage
};

// A u16 field of the PlayerNetInfo block.
uint16_t Player_GetInfoWord(const Player* player, int offset);
void Player_SetInfoWord(Player* player, int offset, uint16_t value);

void Player_Init(Player* player);
void Player_Free(Player* player);
void Player_SetController(Player* player, uint8_t controller);
// Front-end reset of all eleven records; also empties the message log.
void Player_ResetAll();
void Player_InitSlot(int index, int controller);
void Player_InitForGame(Player* player);
void Player_InitAllForGame();
void Player_LoadAiProfiles();
void Player_StartAllAi();
void Player_FreeAll();
// A new zeroed sight buffer for a map of the given size in plot cells (none when it is empty).
void Player_ResizeSightBuffer(Player* player, int32_t mapWidth, int32_t mapHeight);

float Player_GetEnergyProduced(const Player* player);
float Player_GetEnergyUsed(const Player* player);
float Player_GetMetalProduced(const Player* player);
float Player_GetMetalUsed(const Player* player);
float Player_GetEnergySurplus(const Player* player);
float Player_GetMetalSurplus(const Player* player);

// Gifts between players by slot index; fromLocal caps the amount at the giver's stock, takes
// it from there and tells the other machines.
void Player_GiveEnergy(int fromIndex, int toIndex, float amount, int fromLocal);
void Player_GiveMetal(int fromIndex, int toIndex, float amount, int fromLocal);
// A received resource message (17 bytes) from the player with DPID sender; applied only when
// the giver is the sender, both are players 0..9 and the amount is finite and above 0.
void Player_ReceiveShareResource(const uint8_t* bytes, int length, int32_t sender);
// The slot 0..9 of the in-game player with that DPID, or -1. With speaksForOwner, the DPID
// must also be the sender's own.
int Player_FromWire(int32_t dpid, int32_t sender, bool speaksForOwner);

// Whether either corner of a rectangle of plot cells, raised by lift pixels, lies in a square
// the player sees.
bool Player_IsAreaVisible(const Player* player, int16_t cellX, int16_t cellZ, int16_t width, int16_t height,
                          int16_t lift);

void Player_SetStartResources();

// The "Players" account. LoadAll returns 1 when the players were restored; a damaged account
// is refused whole and leaves them untouched.
void Player_LoadControllers(OrbaBank* bank);
void Player_SaveAll(OrbaBank* bank);
int Player_LoadAll(OrbaBank* bank);

// The per-tick player pass: the path search's budget, then for every taking part slot its
// computer control, its units' sight, the radar, every 30 ticks the local player's end-of-game
// checks, the economy of local players and the viewing player's statistics; then the end of a
// network game that no human plays any more.
void Player_UpdateAll();
// The question to a defeated network player whether to go on watching ("YESORNO.GUI");
// nothing when the panel cannot be opened.
void Player_ShowWatchPrompt();
struct GuiManager;
void Player_WatchPromptHandler(GuiManager* manager);

struct Unit;
// Whether the player may see the unit: its own always; else not while cloaked, nor below the sea
// unless on sonar, and otherwise when a corner of the type's box lies on a seen square.
int Player_CanSeeUnit(const Player* player, const Unit* unit);
// Whether the player has explored the 32 x 32 cell of the position (16.16 pixels, x and z); 0
// outside the map or without explored bits.
int Player_IsPositionMapped(const Player* player, const Vec3i* position);
