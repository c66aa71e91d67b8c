// Unit types: the record made from one unit definition file units\<name>.UDF (block
// "UNITINFO"), the array of them in the game state, the front end's first pass that builds the
// array with each file's checksums, version and copyright checked, and the full parse of every
// key. The array is read-only outside UnitType_UnprotectTable / UnitType_ProtectTable.
#pragma once
#include <cstddef>
#include <cstdint>

struct CompositeBuffer;
struct Model;
struct MovementClass;
struct ScriptFile;
struct WeaponType;

// The notice a definition's "Copyright" must equal for the type to be usable: the setting
// "UnitCopyright", or this one when it is not set.
constexpr const char* kUnitCopyrightNotice = "Copyright 2026 Fenmoor Entertainment";
const char* UnitType_CopyrightNotice();
// A category is 512 bits, one per type index, so entry 0 and at most 511 types fit.
constexpr int kUnitTypeMax = 512;
constexpr int kCanBuildMax = 30;

// The footprint box, 16.16 pixels around the unit's position.
struct UnitTypeBox {
  int32_t minX, minY, minZ;
  int32_t maxX, maxY, maxZ;
  int32_t sizeX, sizeY, sizeZ;
  int32_t reach;  // (sizeX + sizeZ) / 3
};

struct UnitType {
  char name[32];
  char unitname[32];
  char description[64];
  char objectname[32];
  char side[30];
  char aiWeight[64];
  char aiLimit[64];
  uint32_t fileChecksum;
  uint32_t contentChecksum;  // 0 until UnitType_ComputeChecksum
  uint32_t weaponChecksum;
  int16_t footprintx, footprintz;
  uint8_t* yardMap;  // "BUILDING YARD": footprintx x footprintz cell masks; buildings only
  int32_t canbuildCount;
  uint16_t* canbuildList;  // kCanBuildMax type indices; builders only
  int32_t limit;           // -1 for none
  UnitTypeBox box;
  float buildcostenergy, buildcostmetal;
  ScriptFile* script;
  int32_t maxvelocity;  // 16.16 from here to moverate2
  int32_t slopeSpeedStep;
  int32_t brakerate, acceleration, bankscale, pitchscale, damagemodifier, moverate1, moverate2;
  MovementClass* movementClass;
  int16_t turnrate;
  int16_t corpse;  // feature type of the wreck, -1 for none
  int16_t maxwaterdepth, minwaterdepth;
  float energymake, energyuse, metalmake, extractsmetal, windgenerator, tidalgenerator;
  float cloakcost, cloakcostmoving, energystorage, metalstorage;
  int32_t buildtime;
  WeaponType* weapons[3];  // slot 0 (no weapon) when absent
  int32_t maxdamage;
  int16_t workertime, healtime, sightdistance, radardistance, sonardistance, mincloakdistance;
  int16_t radardistancejam, sonardistancejam;
  int16_t soundCategory;
  int16_t buildangle, builddistance, maneuverleashlength, attackrunlength, kamikazedistance;
  int16_t sortbias, cruisealt;
  uint16_t typeIndex;
  WeaponType* explodeas;
  WeaponType* selfdestructas;
  uint8_t maxslope, maxwaterslope;
  uint8_t transportsize, transportcapacity, waterline, makesmetal;
  uint8_t buildPages;
  uint8_t bmcode;  // 0 building, 1 mobile
  uint8_t defaultmissiontype;
  uint32_t* badTargetCategory[3];  // category sets of 16 words
  uint32_t* noChaseCategory;
  uint32_t flags;
  uint32_t flags2;
};

// flags
constexpr uint32_t kUnitStandingMoveMask = 0x3;  // bits 0-1
constexpr int kUnitStandingFireShift = 2;        // bits 2-3
constexpr uint32_t kUnitInitCloaked = 1u << 4;
constexpr uint32_t kUnitDownloadable = 1u << 5;
constexpr uint32_t kUnitBuilder = 1u << 6;
constexpr uint32_t kUnitZBuffer = 1u << 7;
constexpr uint32_t kUnitIsAirBase = 1u << 9;
constexpr uint32_t kUnitIsTargetingUpgrade = 1u << 10;
constexpr uint32_t kUnitCanFly = 1u << 11;
constexpr uint32_t kUnitCanHover = 1u << 12;
constexpr uint32_t kUnitHideDamage = 1u << 14;
constexpr uint32_t kUnitShootMe = 1u << 15;
constexpr uint32_t kUnitHasWeapon = 1u << 16;
constexpr uint32_t kUnitAmphibious = 1u << 21;
constexpr uint32_t kUnitActivateWhenBuilt = 1u << 18;
constexpr uint32_t kUnitFloater = 1u << 19;
constexpr uint32_t kUnitUpright = 1u << 20;
constexpr uint32_t kUnitUsable = 1u << 23;
constexpr uint32_t kUnitIsFeature = 1u << 24;
constexpr uint32_t kUnitNoShadow = 1u << 25;
constexpr uint32_t kUnitImmuneToParalyzer = 1u << 26;
constexpr uint32_t kUnitHoverAttack = 1u << 27;
constexpr uint32_t kUnitKamikaze = 1u << 28;
constexpr uint32_t kUnitDigger = 1u << 30;
constexpr uint32_t kUnitHasBuildPage0 = 1u << 31;
// flags2
constexpr uint32_t kUnitMobileStandOrders = 1u << 0;
constexpr uint32_t kUnitFireStandOrders = 1u << 1;
constexpr uint32_t kUnitOnOffable = 1u << 2;
constexpr uint32_t kUnitCanStop = 1u << 3;
constexpr uint32_t kUnitCanAttack = 1u << 4;
constexpr uint32_t kUnitCanGuard = 1u << 5;
constexpr uint32_t kUnitCanPatrol = 1u << 6;
constexpr uint32_t kUnitCanMove = 1u << 7;
constexpr uint32_t kUnitCanLoad = 1u << 8;
constexpr uint32_t kUnitCanRepair = 1u << 9;
constexpr uint32_t kUnitCanReclamate = 1u << 10;
constexpr uint32_t kUnitCanResurrect = 1u << 11;
constexpr uint32_t kUnitCanCapture = 1u << 12;
constexpr uint32_t kUnitCanCloak = 1u << 13;
constexpr uint32_t kUnitCanDgun = 1u << 14;
constexpr uint32_t kUnitNoRestrict = 1u << 15;
constexpr uint32_t kUnitWacky = 1u << 16;
constexpr uint32_t kUnitShowPlayerName = 1u << 17;
constexpr uint32_t kUnitCommander = 1u << 18;
constexpr uint32_t kUnitCantBeTransported = 1u << 19;
constexpr int kUnitSelfDestructShift = 20;  // bits 20-22

// The model's height (16.16): the top of the box, which the game-start load sets from the model.
inline int32_t UnitType_ModelHeight(const UnitType* type) { return type->box.maxY; }
// The eye of the type's sight: its model height in whole pixels, low 8 bits.
inline uint8_t UnitType_EyeHeight(const UnitType* type) { return uint8_t(type->box.maxY >> 16); }

// The unit-type region of the game state.
struct UnitTypeTable {
  int32_t count;    // entry 0 included
  UnitType* types;  // "UNITINFO"
  int32_t idBits;   // bits of the count, for type ids in network messages
  int32_t reloadNeeded;
  Model** models;  // "MODEL PTRS"
  CompositeBuffer* composite;
  uint8_t progress;  // game-start load, percent
  // Scripts replaced by a reload while units of their type ran them; freed with the game.
  ScriptFile** replacedScripts;
  int32_t replacedScriptCount;
};

// Builds the array from every definition file (front end). 1, or 0 when a file lacked its
// "UNITINFO" block (that file alone is dropped).
int UnitType_LoadFirstPass();
// Every front-end frame: the first pass when there are no types or a reload is needed.
void UnitType_EnsureLoaded();
// Reads every key of the file into the record; a file that does not load or lacks "UNITINFO"
// leaves the record as it was. The caller unprotects the table when the record is in it.
void UnitType_ParseDefinition(const char* path, UnitType* type);
void UnitType_UnprotectTable();
void UnitType_ProtectTable();
void UnitType_Copy(UnitType* dst, const UnitType* src);
// The order of the array: negative when a's unitname sorts before b's, without letter case.
int UnitType_CompareNames(const UnitType* a, const UnitType* b);
// Frees the array (program exit); the number of types becomes 0.
void UnitType_FreeAll();
// "<dir>\<name><suffix>" into path; false when the name, which comes from data, is not a plain
// name or holds a wildcard, or the path does not fit.
bool UnitType_MakePath(char* path, size_t size, const char* dir, const char* name, const char* suffix);
// The content checksum peers compare: the type's script, build pages and download menu files
// and its weapon checksum, each file's checksum XORed in; computed once.
void UnitType_ComputeChecksum(UnitType* type);
