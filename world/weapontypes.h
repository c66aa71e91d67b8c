// Weapon types: the 256 weapon slots of a game, read from every weapons\*.vks document at game
// start. A block's "ID" is its slot, and slot numbers travel in network messages, so every
// machine reads the same files into the same slots. Slot 0 is the empty weapon.
#pragma once
#include <cstdint>

struct AnmSequence;
struct Model;
struct VksNode;

constexpr int kWeaponSlotCount = 256;
// Blocks may fill slots 1..252 only: slot 0 stays the empty weapon that unarmed types point to,
// and 253..255 are the command codes of the feature message, which reads its value as either.
constexpr int kWeaponFirstLoadedId = 1;
constexpr int kWeaponLastLoadedId = 252;

// Kind and behaviour bits of WeaponType::flags, each set from bit 0 of its key's value.
enum WeaponFlag : uint32_t {
  kWeaponLineOfSight = 1u << 0,
  kWeaponBallistic = 1u << 1,
  kWeaponShell = 1u << 2,
  kWeaponBeam = 1u << 3,
  kWeaponVLaunch = 1u << 4,
  kWeaponMeteor = 1u << 5,
  kWeaponNoRadar = 1u << 6,
  kWeaponParalyzer = 1u << 7,
  kWeaponDropped = 1u << 8,
  kWeaponStartSmoke = 1u << 9,
  kWeaponEndSmoke = 1u << 10,
  kWeaponSoundTrigger = 1u << 11,
  kWeaponGuidance = 1u << 12,
  kWeaponTracks = 1u << 13,
  kWeaponUnitsOnly = 1u << 14,
  kWeaponGroundBounce = 1u << 15,
  kWeaponWater = 1u << 16,
  kWeaponToAir = 1u << 17,
  kWeaponSmokeTrail = 1u << 18,
  kWeaponTurret = 1u << 19,
  kWeaponSelfProp = 1u << 20,
  kWeaponPropeller = 1u << 21,
  kWeaponNoExplode = 1u << 22,
  kWeaponBurnBlow = 1u << 23,
  kWeaponTwoPhase = 1u << 24,
  kWeaponCruise = 1u << 25,
  kWeaponCommandFire = 1u << 26,
  kWeaponNoAutoRange = 1u << 27,
  kWeaponStockpile = 1u << 28,
  kWeaponTargetable = 1u << 29,
  kWeaponInterceptor = 1u << 30,
};

// Which of the four fire routines a weapon fires through; None never fires from a unit.
enum class WeaponFireRoutine : uint8_t { None, Turret, Vertical, Direct, Dropped };

// One entry of a damage table: what the weapon deals to the unit type of that unitname.
struct WeaponDamage {
  char* unitName;  // own copy
  int16_t damage;
};

// Entries sorted by unit name without regard to letter case, names unique in that sense.
struct WeaponDamageTable {
  int32_t count;
  WeaponDamage* entries;
};

// Velocities are 16.16 pixels per tick, times are ticks (30 a second), angles 16-bit units.
struct WeaponType {
  char idName[32];  // the block's name
  char name[64];
  WeaponFireRoutine fireRoutine;
  WeaponDamageTable* damageTable;  // null without a "DAMAGE" block
  int32_t weaponVelocity;
  int32_t startVelocity;
  int32_t weaponAcceleration;  // per tick per tick
  Model* model;                // shared with a lower slot when modelName is empty
  AnmSequence* explosion;      // sequences of the animation cache
  AnmSequence* waterExplosion;
  char modelName[64];  // the name this slot loaded its model under; empty when it owns none
  float energyPerShot;
  float metalPerShot;
  float minBarrelAngle;  // radians
  int32_t shakeMagnitude;
  int32_t shakeDuration;
  int16_t defaultDamage;
  int16_t areaOfEffect;  // pixels, a diameter
  float edgeEffectiveness;
  int32_t range;  // pixels
  int32_t coverage;
  uint16_t reloadTime;
  uint16_t weaponTimer;
  uint16_t turnRate;  // angle units per tick
  uint16_t burst;
  uint16_t burstRate;
  uint16_t sprayAngle;
  uint16_t duration;
  uint16_t randomDecay;
  int16_t soundStart;  // sound table indices, -1 none
  int16_t soundHit;
  int16_t soundWater;
  uint16_t smokeDelay;
  uint16_t flightTime;
  uint16_t holdTime;  // how long the camera holds at the impact of a followed projectile
  uint16_t accuracy;
  uint16_t tolerance;
  uint16_t pitchTolerance;
  uint8_t slot;
  uint8_t fireStarter;
  uint8_t renderType;
  uint8_t color;
  uint8_t color2;
  uint32_t flags;  // WeaponFlag bits
};

constexpr double kWeaponDefaultMinBarrelAngle = -11.25;  // degrees
constexpr int32_t kWeaponDefaultRange = 32767;

// Prepares the table (every slot numbered, its id name empty) and reads every block of every
// weapons\*.vks document, each file name once (the disk's when an archive holds it too).
void Weapon_LoadTypes();
// Reads one block into the slot its "ID" names; a block whose ID lies outside 1..252 is skipped
// with a warning on standard error and writes nothing. A slot read twice keeps its damage table
// and extends it.
void Weapon_ParseType(const VksNode* block);
void Weapon_ChooseFireRoutine(WeaponType* type);
// The first slot, in slot order, whose id name equals name without regard to case; null for a
// null or empty name or when none matches.
WeaponType* Weapon_FindTypeByName(const char* name);
// The record of slot 0..255 (slot 0 the empty weapon); null outside the table.
WeaponType* Weapon_GetType(int slot);
// What the weapon deals to the unit type of that unitname before any factor: its damage table's
// entry for the name (found without regard to case), else the default damage.
int32_t Weapon_GetBaseDamage(const WeaponType* type, const char* unitName);
// Frees every model a slot owns and every damage table.
void Weapon_FreeTypes();
