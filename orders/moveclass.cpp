/*
 * Rates the map for each movement class: a code at every cell tells whether the class's footprint,
 * anchored there at its lowest x and z, is blocked, rough or clear. MoveClass_ReadAll fills the
 * class table and MoveClass_BuildAllMaps then rates the whole map. Later changes to the map or to
 * units recompute just the anchors near them. Units without a motion record block at once, mobile
 * ones when their footprintTick lies before the class's standingThreshold. That threshold moves in
 * RefreshForSearch, so each class's map reflects the time of its own latest search.
 */
#include "orders/moveclass.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "world/features.h"
#include "world/map.h"
#include "world/unittypes.h"
#include "world/units.h"

namespace {

MovementClass MakeDefault() {
  MovementClass c{};
  MoveClass_Init(&c);
  return c;
}

struct Classes {
  MovementClass records[kMoveClassCount];
  bool freedAtExit = false;
  Classes() {
    for (MovementClass& c : records) c = MakeDefault();
  }
};

Classes g_classes;

uint8_t Min8(uint8_t a, uint8_t b) { return a < b ? a : b; }

uint32_t Pack(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }
// The cast to int16_t restores the sign, so a cell of -1, packed as 0xFFFF, comes back as -1.
int LowOf(uint32_t packed) { return int16_t(packed & 0xFFFF); }
int HighOf(uint32_t packed) { return int16_t(packed >> 16); }

int32_t Now() { return g_gameState->clock.gameTime; }

bool FeatureTypeBlocks(uint32_t type) {
  // A type number outside the feature table blocks, and the test comes first so that
  // Feature_IsBlocking is not asked about it.
  return type >= uint32_t(Feature_TypeCount()) || Feature_IsBlocking(int(type));
}

bool FeatureBlocks(const PlotCell* cell, int x, int z) {
  const uint16_t code = cell->featureCode;
  if (code == kCellFeaturePart) {
    // The back-reference comes from map data: an origin off the map blocks.
    const PlotCell* origin = Map_GetPlotCell(x - cell->originXDistance, z - cell->originZDistance);
    if (!origin) return true;
    // The part cell carries no type itself, so the origin cell decides. An origin that holds a
    // special code instead of a feature type does not block.
    return origin->featureCode < kCellFirstCode && FeatureTypeBlocks(origin->featureCode);
  }
  if (code == kCellFree) return false;
  return code >= kCellFirstCode || FeatureTypeBlocks(code);
}

bool OccupantBlocks(const MovementClass* cls, const PlotCell* cell) {
  if (!cell->groundOccupant) return false;
  const Unit* u = Unit_FromNumber(cell->groundOccupant);
  if (!u) return false;
  // Both sides are widened to 64 bits so that the signed tick and the unsigned threshold compare
  // by value; a negative tick would otherwise turn into a huge number.
  return !u->motion || int64_t(u->footprintTick) < int64_t(cls->standingThreshold);
}

void UnitRect(const Unit* unit, uint32_t* cell, uint32_t* size) {
  *cell = Pack(unit->plotX, unit->plotZ);
  *size = unit->type ? Pack(unit->type->footprintx, unit->type->footprintz) : Pack(1, 1);
}

void RecomputeUnit(MovementClass* cls, const Unit* unit) {
  uint32_t cell, size;
  UnitRect(unit, &cell, &size);
  cls->RecomputeRect(cell, size);
}

// Sliding minimum over a window of `window` entries of line (two zero entries before it and
// zeros past its end), written back with the ring rule: a clear window beside a lower entry is
// rough. out[i] receives the value of anchor i for i < count.
void SlideLine(const uint8_t* line, int count, int window, uint8_t* out) {
  uint8_t prev = 0;
  for (int x = 0; x < count; ++x) {
    const uint8_t entering = line[x + window - 1];
    uint8_t m;
    // The minimum is carried along where possible. An entering value no higher than it becomes the
    // new minimum; otherwise the old one holds if the entry that left was higher, and only when
    // the minimum itself may have left is the window scanned again.
    if (entering <= prev) {
      m = entering;
    } else if (line[x - 1] > prev) {
      m = prev;
    } else {
      m = 3;
      for (int i = x; i < x + window; ++i) m = std::min(m, line[i]);
    }
    // The plain minimum is kept before the ring rule lowers it. A stored 1 that came from the ring
    // would look like a real rough entry and spread to the following windows.
    prev = m;
    if (m == 3 && (line[x - 1] < 3 || line[x + window] < 3)) m = 1;
    out[x] = m;
  }
}

}  // namespace

MovementClass* MoveClass_Table() { return g_classes.records; }

void MoveClass_Init(MovementClass* cls) {
  *cls = MovementClass{};
  cls->maxWaterDepth = 10000;
  cls->minWaterDepth = -10000;
  cls->maxSlope = cls->badSlope = cls->maxWaterSlope = cls->badWaterSlope = 255;
}

// Depth and slope keys that are absent keep the record's present values, so the record must have
// been initialised before.
void MoveClass_Read(MovementClass* c, const VksNode* s) {
  c->footprintX = int16_t(Vks_GetInt(s, "FootPrintX", 0));
  c->footprintZ = int16_t(Vks_GetInt(s, "FootPrintZ", 0));
  c->maxWaterDepth = int16_t(Vks_GetInt(s, "maxwaterdepth", c->maxWaterDepth));
  c->minWaterDepth = int16_t(Vks_GetInt(s, "minwaterdepth", c->minWaterDepth));
  c->maxSlope = uint8_t(Vks_GetInt(s, "maxslope", c->maxSlope));
  // Without its own key the rough limit is half the steepest slope just read: a maxslope of 20
  // gives 10.
  c->badSlope = uint8_t(Vks_GetInt(s, "badslope", (c->maxSlope / 2) & 0x7F));
  c->maxWaterSlope = uint8_t(Vks_GetInt(s, "maxwaterslope", c->maxWaterSlope));
  c->badWaterSlope = uint8_t(Vks_GetInt(s, "badwaterslope", (c->maxWaterSlope / 2) & 0x7F));
  // Each maximum is settled before the limit that depends on it. With maxslope 20 and
  // maxwaterslope 12, maxSlope drops to 12 and a badSlope of 10 stays.
  c->maxSlope = Min8(c->maxSlope, c->maxWaterSlope);
  c->badSlope = Min8(c->badSlope, c->maxSlope);
  c->badWaterSlope = Min8(c->badWaterSlope, c->maxWaterSlope);
}

void MoveClass_ReadAll(VksDocument* doc) {
  for (int k = 0; k < kMoveClassCount; ++k) {
    char block[16];
    snprintf(block, sizeof block, "CLASS%d", k);
    Vks_ResetCursor(doc);
    if (!Vks_SelectBlock(doc, block)) continue;
    MovementClass* c = &g_classes.records[k];
    // Releases the name and map of an earlier read. The class then has no map until
    // MoveClass_BuildAllMaps runs again.
    MoveClass_Free(c);
    char name[100] = "";
    Vks_CopyString(Vks_GetCursor(doc), name, "name", sizeof name, "");
    // A non-null name marks the class as in use; lookup, map building and refreshing skip the
    // others.
    c->name = Mem_StrDup(name);
    MoveClass_Read(c, Vks_GetCursor(doc));
    // The footprint sizes every map loop and scratch line: a class stands on 1..255 cells.
    const int16_t fx = std::clamp<int16_t>(c->footprintX, 1, 255);
    const int16_t fz = std::clamp<int16_t>(c->footprintZ, 1, 255);
    if (fx != c->footprintX || fz != c->footprintZ)
      fprintf(stderr, "moveinfo: class %s: footprint %dx%d kept within 1..255\n", c->name,
              c->footprintX, c->footprintZ);
    c->footprintX = fx;
    c->footprintZ = fz;
  }
  Vks_ResetCursor(doc);
}

MovementClass* MoveClass_Find(const char* name) {
  if (!name) return nullptr;
  for (MovementClass& c : g_classes.records)
    if (c.name && Text_CompareNoCase(c.name, name) == 0) return &c;
  return nullptr;
}

void MoveClass_Free(MovementClass* cls) {
  Mem_Free(cls->name);
  Mem_Free(cls->codes);
  cls->name = nullptr;
  cls->codes = nullptr;
}

void MoveClass_FreeAllMaps() {
  for (MovementClass& c : g_classes.records) {
    MoveClass_Free(&c);
    c.mapWidth = c.mapHeight = 0;
    // A game tick of the game that ends: left over, the next game's units would count as
    // obstacles in its maps until its clock caught up.
    c.standingThreshold = 0;
  }
}

void MoveClass_FreeAtExit() {
  if (g_classes.freedAtExit) return;
  g_classes.freedAtExit = true;
  for (MovementClass& c : g_classes.records) MoveClass_Free(&c);
}

void MoveClass_OnSessionStart() {}

void MoveClass_BuildAllMaps() {
  const MapState& map = g_gameState->map;
  int named = 0;
  for (const MovementClass& c : g_classes.records) named += c.name != nullptr;
  int built = 0;
  for (MovementClass& c : g_classes.records) {
    if (!c.name) continue;
    c.Resize(uint32_t(map.widthCells), uint32_t(map.heightCells));
    c.BuildMap();
    // A class is counted once its map is complete, so with three named classes the progress goes
    // 33, 66, 100. The division is reached only when at least one class is named.
    ++built;
    // The loading screen reads the progress on the main thread while this runs.
    std::atomic_ref(g_gameState->movement.passabilityProgress).store(100 * built / named, std::memory_order_relaxed);
  }
  std::atomic_ref(g_gameState->movement.passabilityProgress).store(100, std::memory_order_relaxed);
}

void MoveClass_RefreshRect(uint32_t cell, uint32_t size) {
  for (MovementClass& c : g_classes.records)
    if (c.name) c.RecomputeRect(cell, size);
}

void MoveClass_RefreshObjectArea(Unit* unit) {
  if (!unit->motion) {
    for (MovementClass& c : g_classes.records)
      if (c.name) RecomputeUnit(&c, unit);
    return;
  }
  const int32_t old = unit->footprintTick;
  // The new tick must be set before recomputing, since the rating reads it through OccupantBlocks.
  // Only classes whose threshold lies above the old tick had counted the unit as an obstacle, so
  // only their maps need clearing of it.
  unit->footprintTick = Now();
  for (MovementClass& c : g_classes.records)
    if (c.name && int64_t(c.standingThreshold) > int64_t(old)) RecomputeUnit(&c, unit);
}

void MovementClass::SetCode(int x, int z, uint32_t code) {
  // One word holds 16 cells of a column, two bits each. For z = 18 it is the word in row 1 of
  // words, and the code sits at shift 4.
  uint32_t& word = codes[uint32_t(x) + uint32_t(z >> 4) * mapWidth];
  const int shift = 2 * (z & 15);
  word = (word & ~(3u << shift)) | (code & 3) << shift;
}

void MovementClass::Resize(uint32_t width, uint32_t height) {
  mapWidth = width;
  mapHeight = height;
  Mem_Free(codes);
  codes = nullptr;
  // The height is rounded up to whole words: 100 rows need 7 rows of words. A map of no cells
  // leaves codes null, which BuildMap and RecomputeRect take as nothing to do.
  const size_t words = size_t(width) * ((height + 15) / 16);
  if (words) codes = static_cast<uint32_t*>(Mem_AllocZeroed(words, sizeof(uint32_t)));
}

// Works in two passes, along the rows with the footprint's width and then along the columns of
// those results with its depth, so the cost hardly depends on the footprint's size.
void MovementClass::BuildMap() {
  if (!codes) return;
  const int w = int(mapWidth), h = int(mapHeight), fx = footprintX, fz = footprintZ;
  std::vector<uint8_t> scratch(size_t(std::max(fx + w, fz + h) + 3 + 2), 0);
  uint8_t* line = scratch.data() + 2;
  std::vector<uint8_t> out(size_t(std::max(w, h)));
  for (int z = 0; z < h; ++z) {
    for (int x = 0; x < w; ++x) line[x] = uint8_t(Map_RateCellForMoveClass(this, x, z));
    SlideLine(line, w, fx, out.data());
    for (int x = 0; x < w; ++x) SetCode(x, z, out[size_t(x)]);
  }
  // Values left from the rows would be read as cells beyond the bottom edge when the map is wider
  // than it is high.
  std::fill(scratch.begin(), scratch.end(), 0);
  for (int x = 0; x < w; ++x) {
    for (int z = 0; z < h; ++z) line[z] = uint8_t(Code(x, z));
    SlideLine(line, h, fz, out.data());
    for (int z = 0; z < h; ++z) SetCode(x, z, out[size_t(z)]);
  }
}

void MovementClass::RecomputeRect(uint32_t cell, uint32_t size) {
  if (!codes) return;
  const int cx = LowOf(cell), cz = HighOf(cell), sx = LowOf(size), sz = HighOf(size);
  // An anchor is affected when the rectangle touches its footprint or the one-cell ring around it.
  // For a footprint 2 wide and a change at x 10 to 12, these are anchors 8 to 13.
  const int x0 = std::max(0, cx - footprintX), x1 = std::min(int(mapWidth), cx + sx + 1);
  const int z0 = std::max(0, cz - footprintZ), z1 = std::min(int(mapHeight), cz + sz + 1);
  for (int z = z0; z < z1; ++z)
    for (int x = x0; x < x1; ++x) SetCode(x, z, Map_RateAreaForMoveClass(this, x, z));
}

// Advances the threshold to 30 ticks before now and updates the map just where that matters. At
// tick 1000 it becomes 970, and mobile units whose tick lies from the old threshold up to 969 turn
// into obstacles.
void MovementClass::RefreshForSearch(Unit* unit) {
  const int32_t now = Now();
  const uint32_t old = standingThreshold;
  const uint32_t next = now < 31 ? 0 : uint32_t(now - 30);
  standingThreshold = next;
  const int32_t saved = unit->footprintTick;
  // The searching unit is stamped as current so that it does not block its own path. If the map
  // already held it as an obstacle, its area is recomputed without it.
  unit->footprintTick = now;
  if (int64_t(saved) < int64_t(old)) RecomputeUnit(this, unit);
  if (next != old) {
    const GameState* gs = g_gameState;
    for (uint32_t n = 1; gs->units && n < gs->unitCount; ++n) {
      const Unit* u = &gs->units[n];
      if (!u->typeIndex || !u->motion) continue;
      const int64_t t = u->footprintTick;
      if (int64_t(old) <= t && t < int64_t(next)) RecomputeUnit(this, u);
    }
  }
  // The real tick returns but the map still leaves the unit out. RefreshUnitArea has to follow the
  // search to put a standing unit back, or later searches of other units could pass through it.
  unit->footprintTick = saved;
}

void MovementClass::RefreshUnitArea(Unit* unit) {
  if (int64_t(unit->footprintTick) < int64_t(standingThreshold)) RecomputeUnit(this, unit);
}

uint32_t Map_RateCellForMoveClass(const MovementClass* cls, int x, int z) {
  const PlotCell* cell = Map_GetPlotCell(x, z);
  if (!cell || FeatureBlocks(cell, x, z) || OccupantBlocks(cls, cell)) return kPassBlocked;
  const int sea = g_gameState->map.seaLevel;
  const int low = cell->lowestCorner, high = cell->highestCorner;
  // With sea level 75, a maxWaterDepth of 20 blocks cells with a corner below 55, and a
  // minWaterDepth of 12 blocks those with a corner above 63.
  if (low < sea - cls->maxWaterDepth || sea - cls->minWaterDepth < high) return kPassBlocked;
  const int slope = high - low;
  // One corner under water is enough for the water slope limits to apply.
  const bool wet = low < sea;
  const int maxLimit = wet ? cls->maxWaterSlope : cls->maxSlope;
  const int badLimit = wet ? cls->badWaterSlope : cls->badSlope;
  if (slope > maxLimit) return kPassBlocked;
  return slope > badLimit ? kPassRough : kPassClear;
}

uint32_t Map_RateRectForMoveClass(const MovementClass* cls, int x, int z, int width, int height) {
  const MapState& map = g_gameState->map;
  if (x < 0 || z < 0 || x + width >= map.widthCells || z + height >= map.heightCells)
    return kPassBlocked;
  uint32_t best = kPassClear;
  for (int j = z; j < z + height; ++j)
    for (int i = x; i < x + width; ++i) {
      const uint32_t r = Map_RateCellForMoveClass(cls, i, j);
      // A blocked cell settles the result, while a rough one does not end the scan because a later
      // cell may still block.
      if (r == kPassBlocked) return r;
      if (r == kPassRough) best = kPassRough;
    }
  return best;
}

uint32_t Map_RateAreaForMoveClass(const MovementClass* cls, int x, int z) {
  const int fx = cls->footprintX, fz = cls->footprintZ;
  const uint32_t e = Map_RateRectForMoveClass(cls, x, z, fx, fz);
  if (e != kPassClear) return e;
  // The four strips go round the footprint like a pinwheel, so each ring cell, corners included,
  // is rated once: for a 2 by 2 footprint, four strips of 3 cover the 12 cells. Anything but clear
  // there lowers the anchor to rough, never to blocked.
  const bool ringClear = Map_RateRectForMoveClass(cls, x - 1, z - 1, fx + 1, 1) == kPassClear &&
                         Map_RateRectForMoveClass(cls, x + fx, z - 1, 1, fz + 1) == kPassClear &&
                         Map_RateRectForMoveClass(cls, x, z + fz, fx + 1, 1) == kPassClear &&
                         Map_RateRectForMoveClass(cls, x - 1, z, 1, fz + 1) == kPassClear;
  return ringClear ? kPassClear : kPassRough;
}
