// Units: the record, the array of them with each player's fixed range of slots, creation for a
// local player and from a peer's creation message, and the one check every unit number from
// the wire goes through. The per-tick pass, positions, heights, cargo and activity bits are in
// world/unitupdate.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "world/economy.h"
#include "world/unitscript.h"

struct MapBucket;
struct ObjectState;
struct Player;
class ScriptMachine;
class UnitMission;
struct UnitMotion;
struct UnitRef;
struct UnitType;
struct WeaponType;

// A target word pair: a unit is (number, kTargetUnitTag), none is (0, kTargetUnitTag), a ground
// point is (x, z) in whole pixels with a z of -32768 stored as -32767.
constexpr int16_t kTargetUnitTag = int16_t(0x8000);

// Weapon slot flags.
constexpr uint8_t kSlotAiming = 0x01;
constexpr uint8_t kSlotHasWeapon = 0x02;
constexpr int kSlotIndexShift = 2;  // bits 2-3
constexpr uint8_t kSlotAutoTarget = 0x10;

struct WeaponSlot {
  int16_t target[2] = {0, kTargetUnitTag};
  WeaponAimCallback aimCallback;  // the unit script reports a finished aim through it
  WeaponType* weaponType = nullptr;
  int32_t aimHeight = 0;
  uint16_t reloadCountdown = 0;  // ticks, 0 ready
  uint16_t aimedHeading = 0;
  uint16_t aimedPitch = 0;
  uint8_t stockpileCount = 0;
  uint8_t flags = 0;  // kSlot*
};
constexpr int kUnitWeaponSlots = 3;

struct Unit {
  UnitMotion* motion = nullptr;  // null for units that do not move, or when it could not be made
  WeaponSlot weapons[kUnitWeaponSlots];  // primary, secondary, tertiary
  float extractionRate = 0.0f;   // metal per tick of an extractor
  UnitMission* missions = nullptr;            // the normal queue
  UnitMission* backgroundMissions = nullptr;  // the background queue
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  int16_t plotX = 0;        // cell of the footprint's top-left corner
  int16_t plotZ = 0;
  int16_t lastLosCell[2] = {};  // where the sight was last stamped: x, z
  uint16_t footprintX = 0;      // cells, from the type
  uint16_t footprintZ = 0;
  MapBucket* bucket = nullptr;  // the bucket grid cell whose list holds the unit
  Unit* transporter = nullptr;  // the unit that carries this one
  Unit* firstCargo = nullptr;
  Unit* nextLink = nullptr;  // next in the transporter's cargo list while carried, else in the bucket's
  UnitType* type = nullptr;  // type 0 for a free slot
  Player* owner = nullptr;   // the player whose range holds the slot
  ScriptMachine* script = nullptr;     // the unit's script (a UnitScript), null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  UnitRef* firstRef = nullptr;         // head of the chain of handles on this unit
  uint16_t typeIndex;                  // 0: the slot is free
  uint16_t unitNumber = 0;             // the record's own index in the array
  uint16_t randomWord = 0;             // phase of a hovering unit's bobbing
  int32_t squad = 0;                   // -1 none
  int32_t cloakBlockTime = 0;          // game tick until which the unit may not cloak
  uint16_t kills = 0;
  uint16_t eventBits = 0;  // pending events for orders and weapons
  ResourceAccount account = {};
  Unit* lastAttacker = nullptr;
  uint8_t attackerPlayer = 10;  // owner slot of the last attacker, 10 none
  uint8_t damageKind = 0;       // of the last damage; the kill reason when the unit dies
  uint8_t healthPercent = 0;
  uint8_t previousHealthPercent = 0;
  uint8_t losTableIndex = 0;  // the sight's stamp byte
  uint8_t attachPiece = 255;  // the transporter's piece that holds this unit
  uint8_t radarBlip = 0;      // ticks the radar shows a damaged unit
  int32_t captureLock = 0;    // ticks the unit cannot stay selected after a capture
  uint8_t ownerNumber = 255;  // the owner's player number, 255 for the null unit
  float buildFractionLeft = 0.0f;  // 1.0 just started, 0.0 finished
  int16_t health = 0;
  int32_t occupyState = 0;  // the last value given to "setSFXoccupy"
  uint8_t activity = 0;     // kActivity*
  uint8_t scriptBits = 0;   // set by the unit script; bit 2 the yard is open
  uint32_t flags = 0;       // kUnitFlag*
  uint32_t flags2 = 0;      // bit 0 the type's zbuffer flag
  int32_t footprintTick = 0;  // game tick at which the unit last entered cells
};

constexpr uint8_t kActivityActive = 0x1;
constexpr uint8_t kActivityArmored = 0x2;
constexpr uint8_t kActivityCloaked = 0x4;
constexpr uint8_t kActivityBuilding = 0x8;
constexpr uint8_t kActivityParalyzed = 0x10;

constexpr uint32_t kUnitLayerMask = 0x3;  // flags bits 0-1: 1 ground or water, 2 air
constexpr uint32_t kUnitLayerGround = 1;
constexpr uint32_t kUnitLayerAir = 2;
constexpr uint32_t kUnitFlagMoveRateMask = 0xC;
constexpr uint32_t kUnitFlagSelected = 1u << 4;
constexpr uint32_t kUnitFlagSelectable = 1u << 5;
constexpr uint32_t kUnitFlagCycleVisited = 1u << 6;
constexpr uint32_t kUnitFlagCycleClear = 1u << 7;
constexpr uint32_t kUnitFlagOnRadar = 1u << 8;
constexpr uint32_t kUnitFlagOnSonar = 1u << 9;
constexpr uint32_t kUnitFlagJammed = 1u << 10;
constexpr uint32_t kUnitFlagCloakWanted = 1u << 11;
constexpr uint32_t kUnitFlagEnemyNear = 1u << 12;
constexpr uint32_t kUnitFlagBuildStep = 1u << 13;
constexpr uint32_t kUnitFlagDying = 1u << 14;
constexpr uint32_t kUnitFlagImmune = 1u << 15;
constexpr uint32_t kUnitFlagMoved = 1u << 16;
constexpr uint32_t kUnitFlagCarriedOutOfSight = 1u << 17;
constexpr int kUnitFlagStandingMoveShift = 18;  // bits 18-19
constexpr int kUnitFlagStandingFireShift = 20;  // bits 20-21
constexpr uint32_t kUnitFlagBuildMenu = 1u << 22;
constexpr int kUnitFlagBuildPageShift = 23;  // bits 23-25
constexpr uint32_t kUnitFlagDisplaced = 1u << 26;
constexpr uint32_t kUnitFlagRestamp = 1u << 27;
constexpr uint32_t kUnitFlagExists = 1u << 28;
constexpr uint32_t kUnitFlagBuilding = 1u << 29;
constexpr uint32_t kUnitFlagAirBase = 1u << 30;
constexpr uint32_t kUnitFlagHasWeapons = 1u << 31;

constexpr uint16_t kUnitEventScriptValue = 0x4;  // the unit script set a value

// The unit array's fields besides the array itself (g_gameState->units, unitCount slots).
struct UnitArray {
  uint16_t unitsPerPlayer;  // the game's unit limit
  uint32_t liveUnitCount;   // recounted by every tick pass
  Unit* lastUnit;
  uint8_t* hotUnits;       // "HOT UNITS": unitsPerPlayer x 20 bytes, filled by the view
  uint8_t* hotRadarUnits;  // "HOT RADAR UNITS": unitsPerPlayer x 100 bytes
  uint16_t hotUnitCount;
  uint32_t flags;  // kUnitArrayBigBrother
  uint16_t bigBrotherCountdown;  // ticks to the touring mode's next step
};
constexpr uint32_t kUnitArrayBigBrother = 0x2;

// Message 0x09, a unit created on its owner's machine.
constexpr uint8_t kMsgUnitCreated = 0x09;
constexpr int kUnitCreatedLength = 23;
constexpr uint8_t kMsgUnitBuilt = 0x12;
constexpr int kUnitBuiltLength = 5;

// Game start, after the unit types: the array of limit x 10 + 1 slots, each player's range.
void Unit_AllocMemory();
// Session end: every unit is removed silently, then the blocks are freed.
void Unit_FreeMemory();
// A unit for a local player, or null (nothing changed) for type 0, a type not usable, the
// type's per-player limit reached, a wanted number outside the range or taken, a full range.
Unit* Unit_Create(uint8_t playerIndex, uint16_t typeIndex, int32_t x, int32_t y, int32_t z, int fullyBuilt,
                  int layer, uint16_t wantedUnitNumber);
// Applies a received message 0x09 from the player of that slot; null when it is refused: a
// length other than 23, a unit number outside the sender's range or a type outside the array.
Unit* Unit_CreateFromMessage(uint8_t playerIndex, const uint8_t* message, int length);
void Unit_InitRecord(Unit* unit, int32_t x, int32_t y, int32_t z, int fullyBuilt);
// The unit's object state and, when its type has a script file, its script with "Create" run.
void Unit_CreateScript(Unit* unit);
// The motion record (left null when it cannot be made) and the type's build heading.
void Unit_CreateMotion(Unit* unit);
// Sets up a record as creation does, without player checks, map stamps, messages or counts.
void Unit_InitAt(uint16_t typeIndex, int32_t x, int32_t y, int32_t z, int fullyBuilt, Unit* unit);

// The slot of a unit number from the wire, free or not: null unless 1 <= number < the slot
// count and, when the message speaks for the unit's owner, the slot lies in the range of the
// sender (a slot index; anything outside 0..9 owns nothing).
Unit* Unit_FromWire(int32_t number, int senderSlot, bool speaksForOwner);
// The unit with that number, null unless 1 <= number < the slot count and the slot is in use.
// Every number that arrives from a script goes through it.
Unit* Unit_FromNumber(int32_t number);

