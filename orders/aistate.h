// The computer players' per-player state: what a local player (human or computer) knows of the
// enemy from its last scan, its base centre, own counts, the per-type weights of its profile,
// the metal deposits of the map and its search for building sites; the queries the army
// groups, some mission handlers, the weapon auto-targeting and the radar make of it; the build
// choice, the site search and the target pick.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "world/player.h"

struct Unit;
struct UnitType;

struct AiMetalSpot {
  int16_t x, z;  // cell
  float metal;
};

// The lattice a player lays its buildings on: anchors per axis at (cell / spacing) x spacing +
// offset + a random part; the margin keeps a gap between neighbouring buildings.
struct AiBuildGrid {
  int16_t spacingX, spacingZ;
  int16_t offsetX, offsetZ;  // cells
  int32_t margin;
};

struct AiPlayerState {
  Player* player;
  uint8_t playerNumber;
  std::vector<Unit*> enemies;  // seen at the last scan
  int32_t spare0 = 0;
  std::vector<Unit*> radarContacts;
  int32_t spare1 = 0;
  std::vector<Unit*> airPads;
  Vec3i baseCentre = {};  // 16.16
  int32_t spare2[2] = {};
  std::vector<AiMetalSpot> metalSpots;
  int16_t halfMapWidth, halfMapHeight;  // cells
  int32_t halfMapSpare = 0;
  // Per unit type (entry 0 the type "None", never used).
  std::vector<int8_t> baseWeights;  // 3 a type: base, metal need, energy need
  int32_t builders = 0;             // own finished units whose type has a build list
  int32_t hasTargeting = 0;         // an own active targeting facility
  std::vector<int16_t> ownCounts;
  std::vector<int8_t> values;
  std::vector<uint8_t> scanWeights;
  std::vector<uint8_t> weights;
  std::vector<uint32_t> weightFixed;
  std::vector<int32_t> limits;  // -1 no limit
  std::vector<uint32_t> limitFixed;
  int32_t lastScan = 0;
  AiBuildGrid landGrid;
  AiBuildGrid waterGrid;
  int32_t siteRadius = 0;  // pixels
  bool scanPhaseSet = false;  // lastScan follows the clock's 30-tick phase
};

// The game-state region: one state per player slot, null for remote players and empty slots.
struct AiStateTable {
  AiPlayerState* states[kPlayerSlots];
};

constexpr int32_t kAiScanInterval = 30;
constexpr int32_t kAiSiteRadiusStep = 160;
constexpr int32_t kAiGridTries = 30;
constexpr int32_t kAiPickCandidates = 50;

// A draw from the game-logic generator: 0..n-1, and 0 without drawing for n < 2, counting n as
// signed so that a negative count can never become a huge modulus.
int32_t Ai_Random(int32_t n);

// The state of a slot; null outside 0..9 or without one.
AiPlayerState* Ai_GetState(int slot);
AiPlayerState* Ai_GetState(const Player* player);

void Ai_CreatePlayerAi(int playerNumber);
void Ai_DestroyPlayerAi(int playerNumber);
// Rebuilds the metal spots from the map's indestructible features that hold metal.
void Ai_CollectMapFeatures(int slot);
// Every 30 ticks a scan; with chance 1/30 then the values and base weights again.
void Ai_UpdatePlayerAi(int slot);
void Ai_Scan(AiPlayerState* state);

// Queries. Positions are 16.16, radii whole pixels.
void Ai_CollectTargetsNear(const Player* player, const Vec3i& position, int32_t radius, std::vector<Unit*>* out);
bool Ai_HasUnitNear(const Player* player, const Vec3i* position, int32_t radius);
int32_t Ai_ValueNear(const Player* player, const Vec3i& position, int32_t radius);
void Ai_CollectAirPadsNear(const Player* player, const Vec3i& position, int32_t radius, std::vector<Unit*>* out);
Vec3i Ai_GetBaseCentre(const Player* player);
int32_t Ai_GetOwnCount(const Player* player, uint32_t type);
int32_t Ai_GetBuilderCount(const Player* player);
int32_t Ai_HasTargeting(const Player* player);
// Whether a point lies within radius pixels of another (16.16 values, compared in whole pixels).
bool Ai_Within(const Vec3i& a, const Vec3i& b, int32_t radius);
// (dx^2 + dz^2) of the 16.16 values, shifted right by 32: whole pixels squared.
uint64_t Ai_SquaredPixels(const Vec3i& a, const Vec3i& b);
// A unit that exists with a type and is not dying.
bool Ai_IsLive(const Unit* unit);
// Whether the player is allied with the unit's owner.
bool Ai_IsAllied(const Player* player, const Unit* unit);
// The map's size in pixels.
int32_t Ai_MapPixelWidth();
int32_t Ai_MapPixelHeight();

// A type from the builder type's build list by the economy's weights, or 0.
uint32_t Ai_ChooseBuildType(int playerNumber, const Unit* builder);
// 1 and the footprint centre of a building site for the type near the builder (16.16), else 0.
int Ai_FindBuildSite(int playerNumber, const Vec3i& builderPosition, uint32_t type, Vec3i* out);
// A target for the unit's weapon slot among the enemies its owner saw, within the weapon's
// range (useWeaponRange) or the type's sight; a bad-target type only when nothing else is near.
Unit* Ai_PickTarget(Unit* unit, int slot, int useWeaponRange);
