// Units. Stand-in: the record's slot field, the fields the piece positions and the unit script
// read, the owner and account that reclaiming pays into, the chain of handles, the number
// check, activity switching, loading and unloading, and an empty per-tick pass.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "world/economy.h"

class ScriptMachine;
class UnitMission;
struct Player;
struct UnitMotion;
struct ObjectState;
struct UnitRef;
struct UnitType;
struct WeaponType;

// One of a unit's three weapon slots. Stand-in: the weapon type only.
struct WeaponSlot {
  WeaponType* weaponType = nullptr;  // the table's slot 0 (the empty weapon) when it holds none
};
constexpr int kUnitWeaponSlots = 3;

// Unit flags bits 0-1: the layer, 1 on the ground or water, 2 in the air.
constexpr uint32_t kUnitLayerMask = 0x3;
constexpr uint32_t kUnitLayerAir = 0x2;

struct Unit {
  uint16_t typeIndex;  // 0: the slot is free
  UnitMission* missionQueue = nullptr;       // normal mission queue; its head is the current order
  UnitMission* backgroundQueue = nullptr;    // background mission queue
  uint16_t angles[3] = {};  // about the x axis, heading, about the z axis
  Vec3i position = {};      // 16.16 pixels
  ScriptMachine* script = nullptr;     // the unit's script, null when its type has none
  ObjectState* objectState = nullptr;  // the unit's model instance
  UnitRef* firstRef = nullptr;         // head of the chain of handles on this unit
  UnitType* type = nullptr;            // the unit's type
  uint16_t unitNumber = 0;             // the record's own index in the array
  Unit* transporter = nullptr;         // the unit that carries this one
  Unit* firstCargo = nullptr;
  Unit* nextLink = nullptr;            // next in the transporter's cargo list while carried
  uint8_t attachPiece = 255;           // the transporter's piece that holds this unit
  int16_t plotX = 0;                   // cell of the footprint's top-left corner
  int16_t plotZ = 0;
  uint16_t eventBits = 0;
  float buildFractionLeft = 0.0f;      // 1.0 just started, 0.0 finished
  int16_t health = 0;
  uint8_t activity = 0;                // kActivity*
  uint8_t scriptBits = 0;              // set by the unit script; bit 2 the yard is open
  uint32_t flags = 0;                  // bits 0-1 the layer, 18-19 standing move order, 20-21 fire order
  // Stand-in for the type's model height, until the types keep their models' heights.
  int32_t typeModelHeight = 0;
  ResourceAccount account = {};
  WeaponSlot weapons[kUnitWeaponSlots] = {};  // primary, secondary, tertiary
  // Stand-ins for what the unit type gives: its box's maximum y (16.16) and two of its flags.
  int32_t typeBoxMaxY = 0;
  bool typeFloater = false;
  bool typeCanHover = false;
  Player* owner = nullptr;              // fixed for the slot's life
  int16_t lastLosCell[2] = {};  // where the sight was last stamped: x, z
  uint8_t losTableIndex = 0;    // the sight's stamp byte
  // Stand-in for the unit type's sightdistance and its model height in whole pixels.
  int16_t typeSightDistance = 0;
  uint8_t typeEyeHeight = 0;
  UnitMotion* motion = nullptr;  // mobility record; null for units that do not move
  int32_t footprintTick = 0;     // game tick at which the unit last entered cells
  float extractionRate = 0.0f;  // a metal extractor's metal per tick, set at creation
  int32_t cloakBlockTime = 0;    // game tick until which the unit may not cloak
};

constexpr uint8_t kActivityActive = 0x1;
constexpr uint8_t kActivityArmored = 0x2;
constexpr uint8_t kActivityCloaked = 0x4;
constexpr uint32_t kUnitFlagCarriedOutOfSight = 1u << 17;
constexpr uint32_t kUnitFlagMoveRateMask = 0xC;
constexpr uint32_t kUnitFlagCloakWanted = 1u << 11;
constexpr uint32_t kUnitFlagEnemyNear = 1u << 12;
constexpr uint32_t kUnitFlagExists = 1u << 28;
constexpr uint32_t kUnitFlagBuilding = 1u << 29;
constexpr uint16_t kUnitEventScriptValue = 0x4;  // the unit script set a value

// The unit with that number, null unless 1 <= number < the slot count and the slot is in use.
// Every number that arrives from a script or a peer goes through it.
Unit* Unit_FromNumber(int32_t number);

// Stand-in: the activity byte gets the bits on (set non-zero) or off; the scripts, replies and
// message of a switch are not started.
void Unit_SetActivityFlags(Unit* unit, uint8_t bits, int set);
// Stand-in: loads the unit onto the transporter at the piece (255 for -1) or, without one,
// unloads it, keeping the cargo lists; refused unless the unit exists and carries nothing and
// a transporter exists, is not the unit and is not carried. No message, map bucket or layer.
void Unit_AttachToTransport(Unit* unit, Unit* transporter, int32_t piece, int32_t layer);

// The per-tick pass over every unit.
void Unit_UpdateAll();

// Weapon targets. Stand-in: the record has no weapon slots yet, so both do nothing.
// The slot (0..2, 3 for all three) goes back to choosing its own targets.
void Unit_EnableAutoTarget(Unit* unit, int slot);
void Unit_ClearWeaponTarget(Unit* unit, int slot);
