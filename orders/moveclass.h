// Movement classes: the footprint, water depths and slopes a family of mobile units accepts,
// and per named class a passability map of 2-bit codes, one per footprint anchor cell.
#pragma once
#include <cstdint>

struct PathSearch;
struct Unit;
struct VksDocument;
struct VksNode;

constexpr int kMoveClassCount = 32;

// Passability codes.
constexpr uint32_t kPassBlocked = 0;
constexpr uint32_t kPassRough = 1;
constexpr uint32_t kPassUnexplored = 2;  // never stored: the search's answer for unseen ground
constexpr uint32_t kPassClear = 3;

struct MovementClass {
  char* name;  // null for an empty slot
  int16_t footprintX;
  int16_t footprintZ;
  int16_t maxWaterDepth;
  int16_t minWaterDepth;
  uint8_t maxSlope;
  uint8_t badSlope;
  uint8_t maxWaterSlope;
  uint8_t badWaterSlope;
  uint32_t mapWidth;
  uint32_t mapHeight;
  uint32_t* codes;  // mapWidth x ceil(mapHeight / 16) words; a word holds 16 cells of a column
  uint32_t standingThreshold;  // units whose footprint tick is older count as obstacles

  // The code of anchor (x, z); the caller keeps x and z inside the map and codes set.
  uint32_t Code(int x, int z) const {
    return (codes[uint32_t(x) + uint32_t(z >> 4) * mapWidth] >> (2 * (z & 15))) & 3;
  }
  void SetCode(int x, int z, uint32_t code);
  void Resize(uint32_t width, uint32_t height);
  void BuildMap();
  // cell and size pack x in the low and z in the high 16 bits.
  void RecomputeRect(uint32_t cell, uint32_t size);
  void RefreshForSearch(Unit* unit);
  void RefreshUnitArea(Unit* unit);
};

// The movement region of GameState: the load progress step and the game's path search.
struct MovementState {
  int32_t passabilityProgress;  // 0..100 while the maps are built
  PathSearch* pathSearch;
};

// The 32 records of the process.
MovementClass* MoveClass_Table();

void MoveClass_Init(MovementClass* cls);
// The class's keys from a section, over the record's current values, then the slope caps.
void MoveClass_Read(MovementClass* cls, const VksNode* section);
// Fills slot k from the section "CLASS<k>" of the document, for every k that has one; the
// footprints of these classes are kept within 1..255.
void MoveClass_ReadAll(VksDocument* doc);
// The first named record whose name equals name without regard to case, or null.
MovementClass* MoveClass_Find(const char* name);
// Frees one record's name and codes.
void MoveClass_Free(MovementClass* cls);
// Frees every name and map and empties the slots.
void MoveClass_FreeAllMaps();
// The same once at program exit; a second call does nothing.
void MoveClass_FreeAtExit();
// Builds the map of every named class over the current map, updating the load progress.
void MoveClass_BuildAllMaps();
// Called once when a session starts; the classes need nothing then.
void MoveClass_OnSessionStart();
// Recomputes every named class near a changed rectangle (packed cell and size).
void MoveClass_RefreshRect(uint32_t cell, uint32_t size);
// A unit lifted its footprint: the classes where it stood as an obstacle recompute its cells.
void MoveClass_RefreshObjectArea(Unit* unit);

// Ratings of one plot cell, a rectangle of cells and a footprint anchor for a class.
uint32_t Map_RateCellForMoveClass(const MovementClass* cls, int x, int z);
uint32_t Map_RateRectForMoveClass(const MovementClass* cls, int x, int z, int width, int height);
uint32_t Map_RateAreaForMoveClass(const MovementClass* cls, int x, int z);
