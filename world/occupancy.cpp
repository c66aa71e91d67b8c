/*
 * Records which unit holds which plot cell, keeps units in coarse position buckets, and answers
 * placement, movement and area queries from the two. Stamping links a unit into a bucket and
 * writes its number into the ground or air field of its cells. A collision leaves flags on both
 * units, and lifting the holder's footprint uses the bucket query to find the units waiting for
 * those cells and stamp them again. Buildings claim cells through their yard map, with the open or
 * closed state choosing which. Lifting works from the unit's current plot position, so a footprint
 * has to be lifted before that position changes.
 */
#include "world/occupancy.h"

#include <algorithm>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "orders/moveclass.h"
#include "world/features.h"
#include "world/los.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// Bits of a yard map byte, one byte per footprint cell, freely combined. Open and closed say in
// which yard state the building occupies the cell; solid marks the cell itself in either state.
// The bits from level upward are read only when a site is judged or its height is found.
constexpr uint8_t kYardSolid = 0x01;
constexpr uint8_t kYardOpen = 0x02;
constexpr uint8_t kYardClosed = 0x04;
constexpr uint8_t kYardLevel = 0x08;
constexpr uint8_t kYardLow = 0x10;
constexpr uint8_t kYardNoBlocking = 0x20;
constexpr uint8_t kYardNoIndestructible = 0x40;
constexpr uint8_t kYardGeothermal = 0x80;
// A bit of Unit::scriptBits, not of a yard byte, although it shares its value with kYardClosed.
constexpr uint8_t kScriptBitYardOpen = 0x04;

OccupancyState& Occ() { return g_gameState->occupancy; }
MapState& M() { return g_gameState->map; }

// The casts keep a negative x from spilling into the z half: x = -1 packs as 0xFFFF in the low 16
// bits.
uint32_t PackPair(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }

// A footprint fits when it starts at a cell of the map and stops short of the last row and column.
bool FootprintFits(int x, int z, int w, int h) {
  // With 64 columns and a width of 2 the largest x is 61, covering columns 61 and 62.
  return x >= 0 && z >= 0 && x + w < M().widthCells && z + h < M().heightCells;
}
bool FootprintFits(const Unit* u) { return FootprintFits(u->plotX, u->plotZ, u->footprintX, u->footprintZ); }
// Building sites also keep off row 0 and column 0.
bool SiteFits(int x, int z, int w, int h) { return x >= 1 && z >= 1 && FootprintFits(x, z, w, h); }

PlotCell* CellAt(int x, int z) { return &M().cells[size_t(z) * size_t(M().widthCells) + size_t(x)]; }

bool IsBuilding(const Unit* u) { return u->flags & kUnitFlagBuilding; }
uint32_t Layer(const Unit* u) { return u->flags & kUnitLayerMask; }
bool YardOpen(const Unit* u) { return u->scriptBits & kScriptBitYardOpen; }
uint8_t YardStateBit(bool open) { return open ? kYardOpen : kYardClosed; }

// The yard byte of a footprint cell; 0 where the type has no yard map or the cell lies past it.
uint8_t YardByte(const UnitType* t, int dx, int dz) {
  if (!t || !t->yardMap || dx >= t->footprintx || dz >= t->footprintz) return 0;
  return t->yardMap[dz * t->footprintx + dx];
}

Unit* UnitByNumber(uint16_t number) {
  GameState* gs = g_gameState;
  return gs->units && number < gs->unitCount ? &gs->units[number] : nullptr;
}

bool IsRemote(const Unit* u) { return u->owner && u->owner->controller == kControllerRemote; }

// Takes an occupant field for the unit, settling a conflict with the unit named there. A cell
// that already names the stamping unit is a conflict like any other: a local unit stamping over
// itself marks itself both displaced and wanting a re-stamp, and leaves the cell as it is.
void TakeCell(uint16_t* field, Unit* unit) {
  // Zero means a free cell. A number outside the unit table is treated as free too and gets
  // overwritten.
  Unit* held = *field ? UnitByNumber(*field) : nullptr;
  if (!held) {
    *field = unit->unitNumber;
  } else if (IsRemote(held)) {
    // A remote holder gives way. In both conflict branches the unit that ends up holding the cell
    // gets the displaced flag and the one left without it gets the re-stamp flag, which is how
    // Map_RemoveUnitFootprint later knows that someone is waiting.
    held->flags |= kUnitFlagRestamp;
    unit->flags |= kUnitFlagDisplaced;
    *field = unit->unitNumber;
  } else {
    held->flags |= kUnitFlagDisplaced;
    unit->flags |= kUnitFlagRestamp;
  }
}

void ClearIfOwn(uint16_t* field, const Unit* unit) {
  // A cell lost to another unit in a conflict keeps that unit's number.
  if (*field == unit->unitNumber) *field = 0;
}

// The footprint grown by one cell on every side; the height pass clips it to the map.
void RecomputeHeightsAround(const Unit* u) {
  Map_ComputeHeightRanges(PackPair(u->plotX - 1, u->plotZ - 1), PackPair(u->footprintX + 2, u->footprintZ + 2));
}
void RefreshPassability(const Unit* u) {
  MoveClass_RefreshRect(PackPair(u->plotX, u->plotZ), PackPair(u->footprintX, u->footprintZ));
}

// Ground or air units: every footprint cell of their layer's field is taken.
void TakeFootprint(Unit* u) {
  const uint32_t layer = Layer(u);
  if (layer != kUnitLayerGround && layer != kUnitLayerAir) return;
  for (int dz = 0; dz < u->footprintZ; ++dz)
    for (int dx = 0; dx < u->footprintX; ++dx) {
      PlotCell* c = CellAt(u->plotX + dx, u->plotZ + dz);
      TakeCell(layer == kUnitLayerGround ? &c->groundOccupant : &c->airOccupant, u);
    }
}

MapBucket* BucketFor(const Unit* u) {
  const OccupancyState& o = Occ();
  if (!o.buckets) return nullptr;
  // Positions beyond the map edge land in the border buckets, so the index stays inside the grid.
  // Pixel 300 gives 300 / 128 = bucket 2.
  const int32_t bx = std::clamp((u->position.x >> 16) / kBucketPixels, 0, o.columns - 1);
  const int32_t bz = std::clamp((u->position.z >> 16) / kBucketPixels, 0, o.rows - 1);
  return &o.buckets[bz * o.columns + bx];
}

// A bucket pointer left from a grid that has been freed since names no list.
bool IsLiveBucket(const MapBucket* b) {
  const OccupancyState& o = Occ();
  return b == &o.outside || (o.buckets && b >= o.buckets && b < o.buckets + size_t(o.columns) * size_t(o.rows));
}

void Unlink(Unit* u) {
  // The check comes before the list head is read through the pointer. A null bucket fails it as
  // well, so unlinking a unit that is in no list does nothing.
  if (!IsLiveBucket(u->bucket)) return;
  // Walking the links rather than the units lets the head and a middle entry be removed the same
  // way.
  for (Unit** link = &u->bucket->first; *link; link = &(*link)->nextLink)
    if (*link == u) {
      *link = u->nextLink;
      u->nextLink = nullptr;
      return;
    }
}

void MoveToBucket(Unit* u, MapBucket* bucket) {
  // A carried unit's nextLink chains its transporter's cargo list, so relinking it here would
  // break that list; only its bucket field is updated.
  if (bucket != u->bucket && !u->transporter) {
    Unlink(u);
    if (bucket) {
      u->nextLink = bucket->first;
      bucket->first = u;
    }
  }
  u->bucket = bucket;
}

// Passes each unit found by the rectangle query to Map_RestampUnit, which ignores those without
// the re-stamp flag.
class RestampVisitor : public UnitVisitor {
 public:
  void Visit(Unit* unit) override { Map_RestampUnit(unit); }
};

void RestampOverlapping(const Unit* u) {
  RestampVisitor visitor;
  Map_VisitUnitsInRect(u->plotX, u->plotZ, u->footprintX, u->footprintZ, &visitor);
}

bool Overlaps(const Unit* u, int32_t x, int32_t z, int32_t w, int32_t h) {
  // Both rectangles exclude their far edge, so footprints that only touch do not overlap: plotX 4
  // with width 2 covers cells 4 and 5 and misses a rectangle starting at 6.
  return u->plotX < x + w && x < u->plotX + u->footprintX && u->plotZ < z + h && z < u->plotZ + u->footprintZ;
}

// The bucket rectangle clamped into the grid, from bucket coordinates.
struct BucketRange {
  int32_t x0, z0, x1, z1;
};
BucketRange ClampRange(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  const OccupancyState& o = Occ();
  // A rectangle wholly outside the grid comes back with its end below its start, which the bucket
  // loops treat as empty.
  return {std::max(x0, 0), std::max(z0, 0), std::min(x1, o.columns - 1), std::min(z1, o.rows - 1)};
}

// Calls fn with each unit of the buckets in range; the next link is taken first, so a visitor
// may move the unit it is given.
template <typename Fn>
void ForEachInBuckets(BucketRange r, Fn fn) {
  const OccupancyState& o = Occ();
  if (!o.buckets) return;
  for (int32_t bz = r.z0; bz <= r.z1; ++bz)
    for (int32_t bx = r.x0; bx <= r.x1; ++bx)
      for (Unit* u = o.buckets[bz * o.columns + bx].first; u;) {
        Unit* next = u->nextLink;
        fn(u);
        u = next;
      }
}

int32_t PixelBucket(int32_t fixed) { return (fixed >> 16) / kBucketPixels; }

// The feature type a cell holds for the indestructible and geothermal tests, or null.
const FeatureType* CellFeatureType(const PlotCell* c, int x, int z) {
  const FeatureState& f = g_gameState->features;
  uint16_t code = c->featureCode;
  if (code == kCellFeaturePart) {
    // A part cell stores its distance back to the feature's origin cell, and only the origin holds
    // the type code. An origin off the map or without an ordinary code yields no type.
    const int ox = x - c->originXDistance, oz = z - c->originZDistance;
    if (ox < 0 || oz < 0) return nullptr;
    code = CellAt(ox, oz)->featureCode;
    if (code >= kCellFirstCode) return nullptr;
  }
  return code < f.typeCount ? &f.types[code] : nullptr;
}

bool FeatureBlocks(const PlotCell* c, int x, int z) {
  const FeatureState& f = g_gameState->features;
  const uint16_t code = c->featureCode;
  if (code == kCellFree) return false;
  if (code == kCellFeaturePart) {
    const FeatureType* t = CellFeatureType(c, x, z);
    return t && (t->flags & kFeatureBlocking);
  }
  // Codes that cannot be looked up in the type table count as blocking, unlike a part cell whose
  // origin gives no type, which does not block.
  if (code >= kCellFirstCode || code >= f.typeCount) return true;
  return f.types[code].flags & kFeatureBlocking;
}

bool FeatureHas(const PlotCell* c, int x, int z, uint16_t flag) {
  const FeatureType* t = CellFeatureType(c, x, z);
  return t && (t->flags & flag);
}

// Whether the site's ground counts as seen by the player; false when it may not be built at all.
bool SiteSight(const Player* player, int x, int z, int w, int h, bool* seen) {
  *seen = true;
  if (!player) return true;
  const MapState& m = M();
  // The site's centre in pixels, then in 32-pixel sight squares: x = 10 with w = 4 gives 160 + 32
  // = 192, square 6. Half the ground height is taken off z before the division.
  const int32_t px = x * 16 + w * 8, pz = z * 16 + h * 8;
  const int32_t sx = px / 32, sz = (pz - CellAt(x, z)->height / 2) / 32;
  if (sx < 0 || sz < 0 || sx >= player->losWidth || sz >= player->losHeight) return false;
  const int32_t mappedWidth = m.widthCells / 2;
  // One byte covers 2 x 2 plot cells and holds a bit per player; a clear bit means the player has
  // not explored the square, which refuses the site outright.
  if (m.mappedBits && player->playerNumber < kPlayerSlots && sx < mappedWidth && sz < m.heightCells / 2 &&
      !(m.mappedBits[sz * mappedWidth + sx] & (1u << player->playerNumber)))
    return false;
  if (m.flags & kMapFlagLineOfSight) *seen = Los_GetSightCount(player, sx, sz) != 0;
  return true;
}

// The terrain and water limits of a cell for a unit type.
bool CellSuitsType(const PlotCell* c, const UnitType* t, int32_t depthLimit, int32_t slopeLimit) {
  const int32_t sea = M().seaLevel;
  if (c->lowestCorner < depthLimit) return false;
  // The highest corner must still lie under the minimum depth: with the sea at 75 and a minimum of
  // 10, it may be at most 65.
  if (c->highestCorner > sea - t->minwaterdepth) return false;
  return c->highestCorner - c->lowestCorner <= slopeLimit;
}

}  // namespace

void Map_BuildGrids() {
  Los_BuildHeightGrid();
  // Freeing resets the whole occupancy state, so it must come before the new dimensions are
  // stored.
  Map_FreeGrids();
  OccupancyState& o = Occ();
  // Rounded up so that a partial square at the edge gets a bucket: 1000 pixels make 8 columns.
  o.columns = (M().widthPixels + kBucketPixels - 1) / kBucketPixels;
  o.rows = (M().heightPixels + kBucketPixels - 1) / kBucketPixels;
  const size_t count = (size_t(o.columns) * size_t(o.rows) + 7) & ~size_t(7);
  o.buckets = count ? static_cast<MapBucket*>(Mem_AllocZeroed(count, sizeof(MapBucket))) : nullptr;
  // Without buckets the dimensions go to zero, so BucketFor returns null and the queries find
  // nothing.
  if (!o.buckets) o.columns = o.rows = 0;
}

void Map_FreeGrids() {
  OccupancyState& o = Occ();
  Mem_Free(o.buckets);
  // Also empties the outside list and the last build-site results. The units' own bucket pointers
  // are left as they were, which is why Unlink tests them with IsLiveBucket.
  o = OccupancyState{};
}

void Map_StampUnitFootprint(Unit* u) {
  if (u->motion) u->footprintTick = g_gameState->clock.gameTime;
  // A unit that does not fit goes to the outside list and takes no cells; the area queries walk
  // only the grid, so they do not find it.
  if (!M().cells || !FootprintFits(u)) {
    MoveToBucket(u, &Occ().outside);
    return;
  }
  MoveToBucket(u, BucketFor(u));
  if (!IsBuilding(u)) {
    TakeFootprint(u);
    return;
  }
  const uint8_t state = YardStateBit(YardOpen(u));
  for (int dz = 0; dz < u->footprintZ; ++dz)
    for (int dx = 0; dx < u->footprintX; ++dx) {
      PlotCell* c = CellAt(u->plotX + dx, u->plotZ + dz);
      const uint8_t yard = YardByte(u->type, dx, dz);
      // Only cells whose yard byte carries the current state's bit are occupied, while solid cells
      // are flagged whether the yard is open or closed.
      if (yard & state) TakeCell(&c->groundOccupant, u);
      if (yard & kYardSolid) c->flags |= kCellFlagYard;
    }
  RecomputeHeightsAround(u);
  RefreshPassability(u);
}

void Map_RemoveUnitFootprint(Unit* u) {
  // Units in the outside list stamped no cells, so there is nothing to lift.
  if (u->bucket != &Occ().outside && M().cells && FootprintFits(u)) {
    const uint32_t layer = Layer(u);
    for (int dz = 0; dz < u->footprintZ; ++dz)
      for (int dx = 0; dx < u->footprintX; ++dx) {
        PlotCell* c = CellAt(u->plotX + dx, u->plotZ + dz);
        if (IsBuilding(u)) {
          // Cleared whatever the yard state, since a cell not held by this building is left alone
          // anyway.
          ClearIfOwn(&c->groundOccupant, u);
          if (YardByte(u->type, dx, dz) & kYardSolid) c->flags &= uint8_t(~kCellFlagYard);
        } else if (layer == kUnitLayerGround) {
          ClearIfOwn(&c->groundOccupant, u);
        } else if (layer == kUnitLayerAir) {
          ClearIfOwn(&c->airOccupant, u);
        }
      }
    if (IsBuilding(u)) RecomputeHeightsAround(u);
  }
  // Clearing this first also keeps the pass below from stamping the unit back, as it may still be
  // in its bucket when the rectangle is visited.
  u->flags &= ~kUnitFlagRestamp;
  if (u->flags & kUnitFlagDisplaced) {
    u->flags &= ~kUnitFlagDisplaced;
    // The cells are already free here, so waiting units can take them. If two local units wait for
    // one cell, the first visited gets it and is marked displaced, and the second is flagged to
    // wait again.
    RestampOverlapping(u);
  }
  MoveClass_RefreshObjectArea(u);
}

void Map_RestampUnit(Unit* u) {
  if (!(u->flags & kUnitFlagRestamp)) return;
  // Cleared before the cells are taken, because TakeCell sets it again when a conflict remains.
  u->flags &= ~kUnitFlagRestamp;
  if (!M().cells || !FootprintFits(u)) return;
  if (!IsBuilding(u)) {
    TakeFootprint(u);
    return;
  }
  const uint8_t state = YardStateBit(YardOpen(u));
  for (int dz = 0; dz < u->footprintZ; ++dz)
    for (int dx = 0; dx < u->footprintX; ++dx) {
      PlotCell* c = CellAt(u->plotX + dx, u->plotZ + dz);
      if (YardByte(u->type, dx, dz) & state)
        TakeCell(&c->groundOccupant, u);
      else
        ClearIfOwn(&c->groundOccupant, u);
    }
}

void Map_RestampAround(Unit* u) {
  // Setting the flag makes the query below stamp this unit too, provided it is found in the grid.
  // Other units over the footprint are stamped only if they were already flagged.
  u->flags |= kUnitFlagRestamp;
  RestampOverlapping(u);
  RefreshPassability(u);
}

void Map_RemoveUnitFromMap(Unit* u) {
  // The footprint goes first because lifting it still looks at the bucket pointer.
  Map_RemoveUnitFootprint(u);
  if (u->transporter) return;
  Unlink(u);
  u->bucket = nullptr;
}

void Map_RemoveFromBucket(Unit* u) {
  // Must run while nextLink still chains the bucket list, before the link is reused for cargo.
  Unlink(u);
  u->bucket = nullptr;
}

// The transporter field has to be null by now, or MoveToBucket records the bucket without linking
// the unit.
void Map_PutInBucket(Unit* u) { MoveToBucket(u, M().cells && FootprintFits(u) ? BucketFor(u) : &Occ().outside); }

int Map_CanChangeYard(const Unit* u, int32_t open) {
  if (!M().cells || !SiteFits(u->plotX, u->plotZ, u->footprintX, u->footprintZ)) return 0;
  const uint8_t state = YardStateBit(open);
  for (int dz = 0; dz < u->footprintZ; ++dz)
    for (int dx = 0; dx < u->footprintX; ++dx) {
      // Only cells the new state would occupy matter; a unit standing on a cell that is merely
      // given up does not prevent the change.
      if (!(YardByte(u->type, dx, dz) & state)) continue;
      const uint16_t occupant = CellAt(u->plotX + dx, u->plotZ + dz)->groundOccupant;
      if (occupant && occupant != u->unitNumber) return 0;
    }
  return 1;
}

void Map_SetYardOpen(Unit* u, int32_t open) {
  if (!Map_CanChangeYard(u, open)) return;
  // The bit changes before the re-stamp, which reads it to choose the cells. A refused change
  // leaves it untouched and is not reported to the caller.
  u->scriptBits = uint8_t(open ? u->scriptBits | kScriptBitYardOpen : u->scriptBits & ~kScriptBitYardOpen);
  u->flags |= kUnitFlagRestamp;
  Map_RestampUnit(u);
  RefreshPassability(u);
}

int Map_CanBuildAt(const UnitType* t, int16_t x, int16_t z, uint16_t ignoredUnit, const Player* player) {
  OccupancyState& o = Occ();
  // Reset up front, so a refusal leaves the height at 0. The metal sum is stored once the cells
  // have passed, and survives a later refusal for slope, depth or a missing geothermal feature.
  o.buildSiteHeight = o.buildSiteMetal = 0;
  const int w = t->footprintx, h = t->footprintz;
  if (!M().cells || !SiteFits(x, z, w, h)) return 0;
  bool seen;
  if (!SiteSight(player, x, z, w, h, &seen)) return 0;
  // Starting with lo above hi marks that no level cell has been met; the height choice after the
  // loop relies on it.
  int32_t lo = 255, hi = 0, top = 0, metal = 0;
  bool wantsGeothermal = false, hasGeothermal = false;
  // The footprint lies inside the map and the yard map: rows of both are walked directly.
  const uint8_t* yardMap = t->yardMap;
  const size_t stride = size_t(M().widthCells);
  const PlotCell* row = CellAt(x, z);
  for (int dz = 0; dz < h; ++dz, row += stride)
    for (int dx = 0; dx < w; ++dx) {
      const int cx = x + dx, cz = z + dz;
      const PlotCell* c = row + dx;
      const uint8_t yard = yardMap ? yardMap[dz * w + dx] : 0;
      metal += c->metal;
      if (yard & kYardLevel) {
        lo = std::min<int32_t>(lo, c->lowestCorner);
        hi = std::max<int32_t>(hi, c->highestCorner);
      }
      if (yard & kYardLow) top = std::max<int32_t>(top, c->highestCorner);
      // Yard and unit conflicts refuse only where the ground is seen, so they are not given away
      // to the player. Feature and terrain tests apply regardless.
      if ((yard & kYardSolid) && (c->flags & kCellFlagYard) && seen) return 0;
      if ((yard & (kYardOpen | kYardClosed)) && c->groundOccupant && c->groundOccupant != ignoredUnit && seen)
        return 0;
      // Most cells hold no feature: the feature tests are not called for them.
      if ((yard & kYardNoBlocking) && c->featureCode != kCellFree && FeatureBlocks(c, cx, cz)) return 0;
      if ((yard & kYardNoIndestructible) && FeatureHas(c, cx, cz, kFeatureIndestructible)) return 0;
      if (yard & kYardGeothermal) {
        wantsGeothermal = true;
        // One geothermal cell under any of the marked cells is enough for the whole site.
        hasGeothermal |= FeatureHas(c, cx, cz, kFeatureGeothermal);
      }
    }
  o.buildSiteMetal = metal;
  if (wantsGeothermal && !hasGeothermal) return 0;
  const int32_t sea = M().seaLevel;
  int32_t height;
  // Level cells set the height: corners from 40 to 48 with a slope limit of 10 pass, and the
  // building stands at 40. Without level cells it sits at sea level less its waterline.
  if (hi >= lo) {
    if (hi - lo > t->maxslope) return 0;
    height = lo;
  } else {
    height = sea - t->waterline;
  }
  // Ground under the low cells may reach the building's height but not rise above it.
  if (top > height) return 0;
  if (lo < sea - t->maxwaterdepth) return 0;
  if (std::max(hi, top) > sea - t->minwaterdepth) return 0;
  o.buildSiteHeight = height;
  return 1;
}

int32_t Map_GetBuildSiteHeight() { return Occ().buildSiteHeight; }
int32_t Map_GetBuildSiteMetal() { return Occ().buildSiteMetal; }

int32_t Map_GetBuildHeight(const UnitType* t, int16_t x, int16_t z) {
  const int w = t->footprintx, h = t->footprintz;
  if (!M().cells || !SiteFits(x, z, w, h)) return 0;
  // One above the highest accepted height, so that a level cell at 255 still differs from having
  // no level cell.
  int32_t lo = 256;
  for (int dz = 0; dz < h; ++dz)
    for (int dx = 0; dx < w; ++dx)
      if (YardByte(t, dx, dz) & kYardLevel) lo = std::min<int32_t>(lo, CellAt(x + dx, z + dz)->lowestCorner);
  return lo <= 255 ? lo : M().seaLevel - t->waterline;
}

void Map_AlignBuildPosition(const UnitType* t, Vec3i* p) {
  if (t->bmcode != 0) return;
  // Finds the first cell from the centre, rounding to the nearest: footprint 3 at pixel 100 gives
  // (100 - 24 + 8) / 16 = 5, and the centre moves to 80 + 24 = 104.
  const int32_t cx = ((p->x >> 16) - t->footprintx * 8 + 8) / 16;
  const int32_t cz = ((p->z >> 16) - t->footprintz * 8 + 8) / 16;
  p->x = (cx * 16 + t->footprintx * 8) << 16;
  p->z = (cz * 16 + t->footprintz * 8) << 16;
  p->y = Map_GetBuildHeight(t, int16_t(cx), int16_t(cz)) << 16;
}

int Map_CanPlaceUnit(const UnitType* t, int32_t unitNumber, int16_t x, int16_t z, int mode) {
  if (!t) return 0;
  const int w = t->footprintx, h = t->footprintz;
  if (!M().cells || !FootprintFits(x, z, w, h)) return mode == 2 ? 1 : 0;
  // Types with bmcode 0 take the site test with no player and no ignored unit, so sight does not
  // matter and the unit number passed in is not used. The call also overwrites the stored site
  // results.
  if (t->bmcode == 0) return Map_CanBuildAt(t, x, z, 0, nullptr);
  if (mode != 1) return 1;
  const int32_t sea = M().seaLevel;
  for (int dz = 0; dz < h; ++dz)
    for (int dx = 0; dx < w; ++dx) {
      const PlotCell* c = CellAt(x + dx, z + dz);
      if (FeatureBlocks(c, x + dx, z + dz)) return 0;
      if (c->groundOccupant && c->groundOccupant != unitNumber) return 0;
      // The slope limit is chosen per cell: one whose lowest corner is at or above the sea uses
      // the land limit, others the water limit.
      const int32_t slopeLimit = c->lowestCorner >= sea ? t->maxslope : t->maxwaterslope;
      if (!CellSuitsType(c, t, sea - t->maxwaterdepth, slopeLimit)) return 0;
    }
  return 1;
}

int Map_CanUnitMoveTo(const Unit* u, const Vec3i* p) {
  const UnitType* t = u->type;
  const int w = u->footprintX, h = u->footprintZ;
  const int32_t px = (p->x >> 16) + 8 - w * 8, pz = (p->z >> 16) + 8 - h * 8;
  // Tested before dividing, since -15 to -1 would otherwise truncate to cell 0.
  if (px < 0 || pz < 0 || !M().cells) return 0;
  const int x = px / 16, z = pz / 16;
  if (!FootprintFits(x, z, w, h)) return 0;
  const MapState& m = M();
  const int32_t mx = x / 2 + w / 4, mz = z / 2 + w / 4, mappedWidth = m.widthCells / 2;
  // A square the owner has not explored counts as open, without its cells being examined.
  if (m.mappedBits && u->ownerNumber < kPlayerSlots && mx < mappedWidth && mz < m.heightCells / 2 &&
      !(m.mappedBits[mz * mappedWidth + mx] & (1u << u->ownerNumber)))
    return 1;
  const int32_t sea = m.seaLevel;
  int32_t depthLimit = sea - t->maxwaterdepth;
  // A flyer that is not amphibious needs the lowest corner at or above sea level, whatever its
  // depth limit allows.
  if ((t->flags & kUnitCanFly) && !(t->flags & kUnitAmphibious)) depthLimit = std::max(depthLimit, sea);
  for (int dz = 0; dz < h; ++dz)
    for (int dx = 0; dx < w; ++dx) {
      const PlotCell* c = CellAt(x + dx, z + dz);
      if (FeatureBlocks(c, x + dx, z + dz) || (c->flags & kCellFlagYard)) return 0;
      if (c->groundOccupant && c->groundOccupant != u->unitNumber) return 0;
      if (c->airOccupant && c->airOccupant != u->unitNumber) return 0;
      if (!CellSuitsType(c, t, depthLimit, t->maxslope)) return 0;
    }
  return 1;
}

int Unit_IsAttachPieceFree(const Unit* transporter, int32_t piece) {
  // A transporter that is itself being carried offers no free piece.
  if (transporter->transporter) return 0;
  for (const Unit* c = transporter->firstCargo; c; c = c->nextLink)
    if (c->attachPiece == piece) return 0;
  return 1;
}

void Map_VisitUnitsInRect(int32_t x, int32_t z, int32_t w, int32_t h, UnitVisitor* visitor) {
  const int32_t cellsPerBucket = kBucketPixels / 16;
  // Units are listed by position while the test uses footprints, so one extra bucket is searched
  // on each side. Cells 16 to 19 lie in bucket 2 and search buckets 1 to 3.
  const BucketRange r = ClampRange(x / cellsPerBucket - 1, z / cellsPerBucket - 1,
                                   (x + w - 1) / cellsPerBucket + 1, (z + h - 1) / cellsPerBucket + 1);
  ForEachInBuckets(r, [&](Unit* u) {
    // The cargo head and each next link are read before the visit, because the visitor may relink
    // the unit it receives.
    Unit* cargo = u->firstCargo;
    if (Overlaps(u, x, z, w, h)) visitor->Visit(u);
    while (cargo) {
      Unit* next = cargo->nextLink;
      if (Overlaps(cargo, x, z, w, h)) visitor->Visit(cargo);
      cargo = next;
    }
  });
}

void Map_VisitUnitsInBox(int32_t x0, int32_t z0, int32_t x1, int32_t z1, UnitVisitor* visitor) {
  // No margin is needed, as the test uses the same position that chose the bucket. Cargo is not
  // visited here.
  const BucketRange r = ClampRange(PixelBucket(x0), PixelBucket(z0), PixelBucket(x1), PixelBucket(z1));
  ForEachInBuckets(r, [&](Unit* u) {
    const Vec3i& p = u->position;
    if (p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) visitor->Visit(u);
  });
}

void Map_ForEachUnitInRadius(const Vec3i* centre, int32_t radius, UnitVisitor* visitor) {
  // Squaring 16.16 values and dropping 32 bits leaves whole square pixels: 3 pixels give 9, half a
  // pixel gives 0. Each axis is cut separately, so offsets of 2.5 and 1.9 count as 6 + 3 and fall
  // within a radius of 3.
  auto square = [](int64_t v) { return (v * v) >> 32; };
  const int64_t r2 = square(radius);
  // A radius from a mission file may reach past the coordinates' range: the edges stop at it.
  auto edge = [](int64_t v) { return PixelBucket(int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))); };
  const BucketRange r = ClampRange(edge(int64_t(centre->x) - radius), edge(int64_t(centre->z) - radius),
                                   edge(int64_t(centre->x) + radius), edge(int64_t(centre->z) + radius));
  ForEachInBuckets(r, [&](Unit* u) {
    const int64_t dx = int64_t(u->position.x) - centre->x, dz = int64_t(u->position.z) - centre->z;
    if (square(dx) + square(dz) <= r2) visitor->Visit(u);
  });
}
