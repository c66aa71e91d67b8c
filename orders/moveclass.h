// Movement classes: the footprint, water depths and slopes a family of mobile units accepts.
// Stand-in: the records, their defaults, the reader of one class and the look-up by name; the
// passability maps are not built yet, so there is nothing to refresh.
#pragma once
#include <cstdint>

struct VksDocument;
struct VksNode;

constexpr int kMoveClassCount = 32;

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
  uint32_t* codes;
  uint32_t standingThreshold;
};

// The 32 records of the process.
MovementClass* MoveClass_Table();

void MoveClass_Init(MovementClass* cls);
// The class's keys from a section, over the record's current values, then the slope caps.
void MoveClass_Read(MovementClass* cls, const VksNode* section);
// Fills slot k from the section "CLASS<k>" of the document, for every k that has one.
void MoveClass_ReadAll(VksDocument* doc);
// The first named record whose name equals name without regard to case, or null.
MovementClass* MoveClass_Find(const char* name);
// Frees one record's name and codes.
void MoveClass_Free(MovementClass* cls);
// Frees every name and map and empties the slots.
void MoveClass_FreeAllMaps();
// Recomputes the passability of every movement class over a rectangle of cells.
void MoveClass_RefreshRect(int x, int z, int width, int height);
