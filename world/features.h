// Features of the map: trees, rocks, metal deposits, wrecks and heaps. Feature types come from
// the documents features\**\*.vks; a feature stands on the plot cells of its footprint, is flat
// (drawn from an animation file) or three-dimensional (a model), burns, spreads fire, grows,
// dies into its successor type, takes damage, is reclaimed, and is saved with the game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "graphics/anm.h"

class OrbaBank;
struct Model;
struct ObjectState;
struct PlotCell;
struct Unit;
struct VksDocument;
struct WeaponType;

constexpr uint16_t kFeatureNone = 0xFFFF;
// Codes from 0xFFFB up are the cells' own marks, so the type count stays below them.
constexpr int32_t kFeatureMaxTypes = 0xFFFA;
constexpr int kFeatureSlotCount = 2048;
constexpr size_t kFeatureNameSize = 128;
constexpr size_t kFeatureDescriptionSize = 20;
constexpr int kFeatureOwnerNone = 10;

// FeatureType::flags, each set from bit 0 of its key's value.
enum FeatureTypeFlag : uint16_t {
  kFeatureFlat = 1u << 0,  // no "object"
  kFeatureAnimating = 1u << 1,
  kFeatureAnimTrans = 1u << 2,
  kFeatureShadTrans = 1u << 3,
  kFeatureFlammable = 1u << 4,
  kFeatureGeothermal = 1u << 5,
  kFeatureBlocking = 1u << 6,
  kFeatureReclaimable = 1u << 7,
  kFeatureAutoReclaimable = 1u << 8,
  kFeatureIndestructible = 1u << 9,
  kFeatureNoDisplayInfo = 1u << 10,
  kFeatureNoDrawUnderGray = 1u << 11,
};

// The sequences of a flat type, in the order of their keys.
enum FeatureSequence : int {
  kFeatureSeqNormal, kFeatureSeqShadow, kFeatureSeqBurn, kFeatureSeqBurnShadow, kFeatureSeqDie,
  kFeatureSeqDieShadow, kFeatureSeqReclaim, kFeatureSeqReclaimShadow, kFeatureSequenceCount
};

struct FeatureType {
  char name[kFeatureNameSize];  // the definition section's name
  char description[kFeatureDescriptionSize];
  int16_t footprintX, footprintZ;  // cells, 0..255
  Model* model;     // three-dimensional types, owned
  char* fileName;   // flat types: the whole "filename" (own copy), null when none
  AnmFile* anim;    // flat types: the animation file, null when none
  uint8_t ownsAnim;  // 0 when an earlier type loaded the same file ("REUSE")
  AnmSequence* sequences[kFeatureSequenceCount];
  AnmCursor cursors[2];  // on the normal sequence and its shadow, shared by all features of the type
  WeaponType* burnWeapon;
  int16_t sparkTime;  // ticks
  int16_t damage;     // hit points
  float energy, metal;
  int16_t deadType, burntType, reclaimedType;  // -1 none
  uint8_t height;
  uint8_t spreadChance, reproduce, reproduceArea;
  uint16_t flags;  // FeatureTypeFlag
};

// Animation slot flags.
constexpr uint8_t kSlotBurning = 0x01;
constexpr uint8_t kSlotDyingReclaimed = 0x02;
constexpr uint8_t kSlotHasShadow = 0x04;
constexpr uint8_t kSlotFromMessage = 0x08;  // set on fire by a message: never spreads
constexpr uint8_t kSlotReclaimed = 0x10;

enum FeatureSlotList : uint8_t { kSlotListActive, kSlotListResting, kSlotListFree, kSlotListCount };

struct FeatureSlot {
  int16_t next, previous;  // -1 ends
  AnmCursor cursors[2];    // flat features: the burning, dying or reclaiming animation and its shadow
  ObjectState* objectState;  // three-dimensional features
  Vec3i position, velocity;  // 16.16
  uint16_t angles[3];
  uint16_t damage;
  int16_t cellX, cellZ;  // the origin cell
  uint16_t type;
  uint8_t sparkCountdown;
  uint8_t flags;  // kSlot*
  uint8_t list;   // the list that holds the slot
};

// The feature region of GameState.
struct FeatureState {
  FeatureType* types;  // "FEATURES"
  int32_t typeCount;
  FeatureSlot* slots;  // "FEATURE ANIM DATA", kFeatureSlotCount
  int16_t heads[kSlotListCount];
  Unit* featureUnit;     // "Feature Unit": stands for features as targets
  int32_t growthCursor;  // the cell growth visits next, counting down
  VksDocument** definitions;  // kept from Feature_LoadDefinitions to Feature_FreeDefinitions
  int32_t definitionCount;
  uint8_t linkProgress;  // percent of the types linked
};

// ---- Definitions and types --------------------------------------------------------------------

// Parses every features\**\*.vks document (each path once, without regard to case) and keeps it.
void Feature_LoadDefinitions();
// Keeps one more document parsed from text; malformed text ends the program.
void Feature_AddDefinitions(const char* text, size_t length, const char* name);
void Feature_FreeDefinitions();
// A new type from the kept section of that name; its index. A missing section ends the program
// with "Record "%s" missing from feature files", as does a type count past kFeatureMaxTypes.
int Feature_LoadType(const char* name);
int Feature_FindTypeByName(const char* name);  // kFeatureNone when none
int Feature_GetOrLoadType(const char* name);
// Turns every type's dead, burnt and reclaimed names into indices, loading types as needed.
void Feature_LinkTypes();
FeatureType* Feature_GetType(int index);  // null outside the table

// ---- The map's features -----------------------------------------------------------------------

// From the map loader: the slots and their lists, the "Feature Unit", an empty type table, then
// one type for each name of the map file in order, so a map's feature number is a type index.
void Feature_SetUpMap(const std::vector<std::string>& names);
// Every indestructible feature whose type has metal gives that metal to its footprint's cells.
void Feature_ApplyMetal();
// Places the mission's feature list (flat types at the cell, others centred on it).
void Feature_PlaceMissionFeatures();
void Feature_FreeAll();

// Places a feature of the type with its origin on the cell; position and angles may be null.
// The slot it took, or -1 (flat features, or nothing placed).
int Feature_Place(PlotCell* cell, int type, const Vec3i* position, const int16_t* angles, int owner);
// Removes the feature on the cell (a further cell leads to its origin); an indestructible one
// only when forced. 1 when removed.
int Feature_Remove(PlotCell* cell, int force);
void Feature_RemoveAll();
// The type on the cell (a further cell leads to its origin), -1 when none.
int Feature_GetIndexAtCell(const PlotCell* cell);
// The type at a 16.16 position with its origin cell and footprint, or kFeatureNone.
int Feature_GetAtPosition(const Vec3i* position, PlotCell** origin, int16_t footprint[2]);
// The footprint's centre (16.16) at the terrain height there.
Vec3i Feature_GetCenterPosition(int cellX, int cellZ, int type);

void Feature_Ignite(int x, int z, int fromMessage);
void Feature_Destroy(int x, int z, int reclaimed);
void Feature_Replace(int x, int z, int reclaimed);
void Feature_TakeDamage(PlotCell* cell, int x, int z, const WeaponType* weapon);
int Feature_Reclaim(Unit* unit, const Vec3i* position);
void Feature_SpreadFire(int type, int x, int z);
void Feature_UpdateAll();
// The best of three random picks among the reclaimable features on every third cell of the
// square of side size pixels centred on a 16.16 position, for energy and for metal. 1 when
// either list found any.
int Feature_FindReclaimable(const Vec3i* position, int size, Vec3i* energyPosition, float* energy,
                            Vec3i* metalPosition, float* metal);

// Message 0x0f from the player with that network id: applied when its cell lies inside the map,
// "destroyed" only from the host and hit requests only on the host.
constexpr uint8_t kMsgFeature = 0x0f;
constexpr int kFeatureMessageSize = 6;
constexpr uint8_t kFeatureMsgLastHit = 252;
constexpr uint8_t kFeatureMsgDestroyed = 253;
constexpr uint8_t kFeatureMsgIgnited = 254;
constexpr uint8_t kFeatureMsgReclaimed = 255;
void Feature_ReceiveMessage(int32_t fromDpid, const uint8_t* bytes, int length);

// ---- Slots ------------------------------------------------------------------------------------

// Unlinks the slot from its list and pushes it at the front of another.
void Feature_MoveAnimSlot(int slot, int list);
// The head of the free list moved to the active list, at rest and not burning; -1 when none.
int Feature_TakeAnimSlot();

// ---- Saved games ------------------------------------------------------------------------------

constexpr size_t kFeatureSaved3dSize = 26;
constexpr size_t kFeatureSavedAnimatingSize = 10;
constexpr size_t kFeatureSavedNormalSize = 8;
void Feature_SaveAll(OrbaBank* bank);
void Feature_LoadAll(OrbaBank* bank);
// The number of feature types, and whether one blocks ground units.
int Feature_TypeCount();
int Feature_IsBlocking(int type);
