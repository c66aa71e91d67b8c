/*
 * Turns a mission's destination into anchor cells for ground units, or into a world position and
 * heading for flyers, and tests arrival. The ground goals fix their cells from the owner's
 * footprint when built, while WorldPosition of the flying goals updates the goal's own state, so
 * later calls depend on earlier ones. Each goal here saves its fields through BoxOut into a box of
 * fixed size, and Goal_Load rebuilds it through BoxIn. The flying goals also pass through a bit
 * stream, whose reader and writer must keep one field order. Positions are 16.16 pixels, radii are
 * whole pixels and a cell is 16 pixels wide.
 */
#include "orders/movegoal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/bank.h"
#include "foundation/bitstream.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "world/model.h"
#include "world/unittypes.h"
#include "world/units.h"
#include "world/weapontypes.h"

namespace {

constexpr int32_t kPixel = 1 << 16;
constexpr int32_t kMaxFlightY = 511 * kPixel;

// Keeps the low 16 bits of each coordinate. CellX and CellZ sign-extend them, so cells just off
// the map survive: -1 is stored as 0xFFFF and read back as -1.
uint32_t Pack(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }
int CellX(uint32_t c) { return int16_t(c & 0xFFFF); }
int CellZ(uint32_t c) { return int16_t(c >> 16); }

int32_t Saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// (r / 16) squared in cells, saturated.
int32_t SquaredCells(int32_t radius) {
  // The division drops part cells before squaring: a radius of 100 pixels is 6 cells and gives 36.
  const int64_t c = radius / 16;
  return Saturate32(c * c);
}

int64_t Distance2(int x, int z, uint32_t centre) {
  const int64_t dx = int64_t(x) - CellX(centre), dz = int64_t(z) - CellZ(centre);
  return dx * dx + dz * dz;
}

// 18 a straight cell, 25 a diagonal one.
int64_t OctileCost(int x, int z, uint32_t centre) {
  // The shorter axis is covered by diagonal steps and the rest by straight ones: 4 by 3 cells cost
  // 18 * 4 + 7 * 3 = 93, which is three diagonals at 25 and one straight at 18.
  const int64_t a = std::llabs(int64_t(x) - CellX(centre)), b = std::llabs(int64_t(z) - CellZ(centre));
  return 18 * std::max(a, b) + 7 * std::min(a, b);
}

// Without an owner the footprint counts as one cell, so the anchor arithmetic still works.
int OwnerFootX(const UnitMission* m) {
  const Unit* u = Goal_OwnerUnit(m);
  return u ? u->footprintX : 1;
}
int OwnerFootZ(const UnitMission* m) {
  const Unit* u = Goal_OwnerUnit(m);
  return u ? u->footprintZ : 1;
}

// Little-endian fields of a saved box.
class BoxOut {
 public:
  // The buffer starts zeroed, so skipped bytes are saved as 0. Nothing checks at_ against the
  // size: the fields a Save writes must fit the size it passes here.
  explicit BoxOut(int size) : bytes_(size_t(size), 0) {}
  void Skip(int n) { at_ += size_t(n); }
  void U16(uint32_t v) {
    bytes_[at_++] = uint8_t(v);
    bytes_[at_++] = uint8_t(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  int Write(OrbaBank* bank, const char* name) const {
    if (!bank || !name) return 0;
    bank->SelectBoxByName(name);  // 0 for a box just made: it is still selected
    bank->SeekBox(0);
    // Succeeds only when the whole box was written; a partial write reports 0.
    return bank->WriteBox(bytes_.data(), int32_t(bytes_.size())) == int32_t(bytes_.size());
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Reads a box's fields; fields past its end read 0.
class BoxIn {
 public:
  BoxIn(const uint8_t* data, int size) : data_(data), size_(std::max(0, size)) {}
  void Skip(int n) { at_ += n; }
  uint32_t U16() {
    const uint32_t v = at_ + 2 <= size_ ? uint32_t(data_[at_] | data_[at_ + 1] << 8) : 0;
    // The position advances even past the end, so a truncated field does not shift the ones after
    // it.
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | U16() << 16;
  }

 private:
  const uint8_t* data_;
  int size_;
  int at_ = 0;
};

// Units are saved and sent by number, since a pointer means nothing in another session; 0 stands
// for no unit.
uint16_t UnitNumber(const Unit* u) { return u ? u->unitNumber : 0; }

bool OnMap(const Unit* u) {
  const MapState& map = g_gameState->map;
  // A cell is 16 pixels of 16.16, hence the shift by 20; 64 bits keep large maps from overflowing.
  const int64_t w = int64_t(map.widthCells) << 20, h = int64_t(map.heightCells) << 20;
  return u->position.x >= 0 && u->position.z >= 0 && u->position.x < w && u->position.z < h;
}

// The heading of a unit moving along the velocity.
uint16_t VelocityHeading(const Vec3i& v) { return uint16_t(Math_Atan2Angle(-double(v.x), -double(v.z))); }

}  // namespace

// --- Shared helpers ---------------------------------------------------------------------------

int32_t Move_AnchorCell(int32_t p, int f) { return int32_t((int64_t(p) - int64_t(f) * (8 << 16) + (8 << 16)) >> 20); }

// Inverse of Move_AnchorCell for a centred footprint: cell 2 with 2 cells gives 32 + 16 = 48
// pixels, and 48 - 16 + 8 = 40 pixels falls back into cell 2.
int32_t Move_AnchorCentre(int32_t c, int f) { return Saturate32((int64_t(c) * 16 + int64_t(f) * 8) << 16); }

// The difference is a minus b, so a unit with heading 0 faces toward smaller z. Code that moves
// along a heading must therefore negate sine and cosine.
uint16_t Move_HeadingToward(const Vec3i& a, const Vec3i& b) {
  return uint16_t(Math_Atan2Angle(double(int64_t(a.x) - b.x), double(int64_t(a.z) - b.z)));
}

// Works in doubles because the squares of 16.16 differences can exceed 64 bits.
int64_t Move_HorizontalDistance(const Vec3i& a, const Vec3i& b) {
  const double dx = double(int64_t(a.x) - b.x), dz = double(int64_t(a.z) - b.z);
  return int64_t(std::sqrt(dx * dx + dz * dz));
}

int32_t Move_CruiseHeight(const Unit* unit) {
  // A unit without a type takes the ground height with a cruise altitude of 0.
  const int32_t base = unit->type && (unit->type->flags & (1u << 22))
                           ? g_gameState->map.seaLevel
                           : Map_GetCellHeightAt(int16_t(unit->position.x >> 20), int16_t(unit->position.z >> 20));
  return ((unit->type ? unit->type->cruisealt : 0) + base) * kPixel;
}

Unit* Goal_OwnerUnit(const UnitMission* mission) { return mission ? mission->owner : nullptr; }

// --- Base -------------------------------------------------------------------------------------

int MoveGoal::Save(OrbaBank*, const char*) const { return 0; }

// Ground goals inherit this test of the unit's anchor cell; the flying goals override it and
// compare positions.
int MoveGoal::ContainsUnit(const Unit* unit) { return ContainsCell(unit->plotX, unit->plotZ); }

void MoveGoal::NotifyMission(uint32_t bits) {
  if (mission) mission->Notify(bits);
}

// --- Circle -----------------------------------------------------------------------------------

CircleGoal::CircleGoal(UnitMission* m, int32_t worldX, int32_t worldZ, int32_t r)
    : MoveGoal(m),
      centre(Pack(Move_AnchorCell(worldX, OwnerFootX(m)), Move_AnchorCell(worldZ, OwnerFootZ(m)))),
      radius(r),
      radiusSquared(SquaredCells(r)) {}

// The edge is included: with 36 as the squared radius, an offset of (6, 0) is inside and (6, 1),
// at 37, is outside.
int CircleGoal::ContainsCell(int x, int z) const { return Distance2(x, z, centre) <= radiusSquared; }

void CircleGoal::SeedCells(std::vector<uint32_t>* cells) const { cells->assign(1, centre); }

int32_t CircleGoal::Estimate(int x, int z) const {
  // The pixel radius is taken straight off the path cost, with no conversion: 20 straight cells
  // cost 360, and a radius of 160 leaves 200.
  return Saturate32(std::max<int64_t>(0, OctileCost(x, z, centre) - radius));
}

// Sets x and z only; out->y keeps the caller's value.
int CircleGoal::WorldPosition(Vec3i* out) {
  out->x = Move_AnchorCentre(CellX(centre), OwnerFootX(mission));
  out->z = Move_AnchorCentre(CellZ(centre), OwnerFootZ(mission));
  return 1;
}

int CircleGoal::Save(OrbaBank* bank, const char* name) const {
  BoxOut b(kCircleBoxSize);
  b.Skip(4);
  b.U32(centre);
  b.U32(uint32_t(radius));
  b.U32(uint32_t(radiusSquared));
  return b.Write(bank, name);
}

// Must read in the order Save writes. The squared radius comes from the box and is not recomputed
// from the radius.
void CircleGoal::Load(const uint8_t* box, int size) {
  BoxIn in(box, size);
  in.Skip(4);
  centre = in.U32();
  radius = int32_t(in.U32());
  radiusSquared = int32_t(in.U32());
}

// --- Ring -------------------------------------------------------------------------------------

RingGoal::RingGoal(UnitMission* m, int32_t worldX, int32_t worldZ, int32_t maxR, int32_t minR)
    : MoveGoal(m),
      centre(Pack(Move_AnchorCell(worldX, OwnerFootX(m)), Move_AnchorCell(worldZ, OwnerFootZ(m)))),
      minRadius(minR),
      maxRadius(maxR),
      minSquared(SquaredCells(minR)),
      maxSquared(SquaredCells(maxR)) {}

int RingGoal::ContainsCell(int x, int z) const {
  const int64_t d = Distance2(x, z, centre);
  return minSquared <= d && d <= maxSquared;
}

void RingGoal::SeedCells(std::vector<uint32_t>* cells) const {
  // The mean radius in cells, dividing by 2 and by 16 at once: radii 64 and 128 give 6, so the
  // seed lies six cells along z from the centre, between the squared limits 16 and 64.
  const int64_t offset = (int64_t(maxRadius) + minRadius) / 32;
  cells->assign(1, Pack(CellX(centre), int(CellZ(centre) + offset)));
}

// Measures the way to the nearer edge of the band, again setting path cost against pixels: with
// radii 64 and 128 the centre gives 64, and ten straight cells give 180 - 128 = 52.
int32_t RingGoal::Estimate(int x, int z) const {
  const int64_t e = OctileCost(x, z, centre);
  if (e > maxRadius) return Saturate32(e - maxRadius);
  if (e < minRadius) return Saturate32(minRadius - e);
  return 0;
}

int RingGoal::WorldPosition(Vec3i* out) {
  out->x = Move_AnchorCentre(CellX(centre), OwnerFootX(mission));
  out->z = Move_AnchorCentre(CellZ(centre), OwnerFootZ(mission));
  const Unit* owner = Goal_OwnerUnit(mission);
  if (!owner) return 1;
  const double dx = double(int64_t(owner->position.x) - out->x), dz = double(int64_t(owner->position.z) - out->z);
  const double len = std::sqrt(dx * dx + dz * dz);
  // An owner standing on the centre gives no direction: the centre itself is the position.
  if (len < 1.0) return 1;
  // Steps from the centre toward the owner by the mean radius, so the position is on the owner's
  // side of the ring: radii 64 and 128 put it 96 pixels out.
  const double step = (double(minRadius) + maxRadius) / 2 * kPixel;
  out->x = Saturate32(int64_t(out->x + dx / len * step));
  out->z = Saturate32(int64_t(out->z + dz / len * step));
  return 1;
}

int RingGoal::Save(OrbaBank* bank, const char* name) const {
  BoxOut b(kRingBoxSize);
  b.Skip(4);
  // The smaller radius comes first here, the reverse of the constructor's arguments; Load relies
  // on this order.
  for (int32_t v : {int32_t(centre), minRadius, maxRadius, minSquared, maxSquared}) b.U32(uint32_t(v));
  return b.Write(bank, name);
}

void RingGoal::Load(const uint8_t* box, int size) {
  BoxIn in(box, size);
  in.Skip(4);
  centre = in.U32();
  minRadius = int32_t(in.U32());
  maxRadius = int32_t(in.U32());
  minSquared = int32_t(in.U32());
  maxSquared = int32_t(in.U32());
}

// --- Rectangle border ---------------------------------------------------------------------------

RectBorderGoal::RectBorderGoal(UnitMission* m, uint32_t cell, uint32_t size)
    : MoveGoal(m),
      x0(CellX(cell) - OwnerFootX(m)),
      x1(CellX(cell) + int(size & 0xFFFF)),
      z0(CellZ(cell) - OwnerFootZ(m)),
      z1(CellZ(cell) + int(size >> 16)) {}

// The constructor sets the border so that a footprint on it lies beside the rectangle without
// overlapping it. For a rectangle 4 cells wide at x 10 and a 2-cell footprint, x0 is 8 (covering 8
// and 9) and x1 is 14. Corner anchors count as well.
int RectBorderGoal::ContainsCell(int x, int z) const {
  return ((x == x0 || x == x1) && z0 <= z && z <= z1) || ((z == z0 || z == z1) && x0 <= x && x <= x1);
}

void RectBorderGoal::SeedCells(std::vector<uint32_t>* cells) const {
  cells->clear();
  // The 64-bit counters let the loops end even when a limit is the largest 32-bit value.
  for (int64_t x = x0; x <= x1; ++x) {
    cells->push_back(Pack(int(x), z0));
    cells->push_back(Pack(int(x), z1));
  }
  // The corners were listed with the two rows, so the sides leave them out. A border from 8 to 14
  // on both axes gives 14 row cells and 10 side cells.
  for (int64_t z = int64_t(z0) + 1; z <= int64_t(z1) - 1; ++z) {
    cells->push_back(Pack(x0, int(z)));
    cells->push_back(Pack(x1, int(z)));
  }
}

int32_t RectBorderGoal::Estimate(int x, int z) const {
  // Distance outside the rectangle per axis, 0 inside its span.
  const int64_t ax = x < x0 ? int64_t(x0) - x : x > x1 ? int64_t(x) - x1 : 0;
  const int64_t az = z < z0 ? int64_t(z0) - z : z > z1 ? int64_t(z) - z1 : 0;
  // From inside the border the way out is to the nearest side, at 16 a cell; on the border itself
  // this is 0.
  if (ax == 0 && az == 0) {
    const int64_t d = std::min({int64_t(x) - x0, int64_t(x1) - x, int64_t(z) - z0, int64_t(z1) - z});
    return Saturate32(16 * d);
  }
  // Uses 16 a straight cell and 22 a diagonal one, less than OctileCost charges: 3 cells off on
  // one axis and 1 on the other give 48 + 6 = 54.
  return Saturate32(16 * std::max(ax, az) + 6 * std::min(ax, az));
}

int RectBorderGoal::WorldPosition(Vec3i* out) {
  // Picks the middle of the side with the largest z, wherever the owner stands.
  out->x = Move_AnchorCentre(int32_t((int64_t(x0) + x1) / 2), OwnerFootX(mission));
  out->z = Move_AnchorCentre(z1, OwnerFootZ(mission));
  return 1;
}

int RectBorderGoal::Save(OrbaBank* bank, const char* name) const {
  BoxOut b(kRectBoxSize);
  b.Skip(4);
  for (int32_t v : {x0, x1, z0, z1}) b.U32(uint32_t(v));
  return b.Write(bank, name);
}

int RectBorderGoal::Load(const uint8_t* box, int size) {
  BoxIn in(box, size);
  in.Skip(4);
  x0 = int32_t(in.U32());
  x1 = int32_t(in.U32());
  z0 = int32_t(in.U32());
  z1 = int32_t(in.U32());
  // Its seeds are listed cell by cell: a rectangle from a damaged save could name billions.
  const MapState& map = g_gameState->map;
  // The slack is needed because border anchors may rightly lie off the map: a rectangle at cell 0
  // with a 2-cell footprint has x0 = -2.
  const auto inside = [](int32_t v, int32_t cells) { return v >= -kRectSaveSlack && v <= cells + kRectSaveSlack; };
  return inside(x0, map.widthCells) && inside(x1, map.widthCells) && inside(z0, map.heightCells) &&
         inside(z1, map.heightCells);
}

// --- Target -----------------------------------------------------------------------------------

void TargetGoal::SetTarget(Unit* unit) { target.Init(unit, nullptr); }

// A flying target is trailed at the range of the owner's first weapon, or 100 pixels when there is
// none, and its heading must be matched. Any other target is simply flown to.
TargetGoal::TargetGoal(UnitMission* m, Unit* t) : MoveGoal(m), owner(Goal_OwnerUnit(m)) {
  SetTarget(t);
  if (t && t->type && (t->type->flags & kUnitCanFly)) {
    flags = kTargetIsUnit | kTargetOffset | kTargetMatchHeading;
    const WeaponType* w = owner && owner->type ? owner->type->weapons[0] : nullptr;
    const int32_t range = w && w->range ? w->range : 100;
    distance = Saturate32(int64_t(range) * kPixel);
  } else {
    flags = kTargetIsUnit;
  }
  if (owner) position = owner->position;
}

// Aims at one piece of the target and asks for the target's heading too, with no offset.
TargetGoal::TargetGoal(UnitMission* m, Unit* t, int16_t p)
    : MoveGoal(m), flags(kTargetIsUnit | kTargetMatchHeading), piece(p), owner(Goal_OwnerUnit(m)) {
  SetTarget(t);
  if (owner) position = owner->position;
}

TargetGoal::TargetGoal(UnitMission* m, const Vec3i& point)
    : MoveGoal(m), flags(kTargetPosition), owner(Goal_OwnerUnit(m)), position(point) {}

// kTargetHeadingOnly keeps WorldPosition on the given point, and kTargetOffset makes Heading turn
// the owner toward the unit; the distance stays 0 and is not used.
TargetGoal::TargetGoal(UnitMission* m, Unit* t, const Vec3i& point)
    : MoveGoal(m),
      flags(kTargetIsUnit | kTargetOffset | kTargetPosition | kTargetHeadingOnly),
      owner(Goal_OwnerUnit(m)),
      position(point) {
  SetTarget(t);
}

void TargetGoal::SetHeight(int16_t h) {
  flags |= kTargetHeight;
  height = h;
  // A unit goal adds the height to the target's position on each WorldPosition call. A point goal
  // gets its y here once, because WorldPosition leaves y alone when kTargetHeight is set.
  if (!(flags & kTargetPosition)) return;
  const int32_t ground =
      std::max<int32_t>(Map_GetCellHeightAt(int16_t(position.x >> 20), int16_t(position.z >> 20)), g_gameState->map.seaLevel);
  // Height counts from the ground or the sea, whichever is higher: ground 40, sea 60 and h 100
  // give y 160 pixels.
  position.y = std::min(Saturate32((int64_t(ground) + h) * kPixel), kMaxFlightY);
}

// With kTargetOffset the angle turns the trailing place around the target; otherwise it replaces
// the target's heading in Heading.
void TargetGoal::SetHeading(uint16_t a) {
  flags |= kTargetHeading;
  heading = a;
}

// A radius, in pixels, makes ContainsUnit a pure distance test that ignores heading and height.
void TargetGoal::SetRadius(int16_t r) {
  flags |= kTargetRadius;
  radius = r;
}

int TargetGoal::WorldPosition(Vec3i* out) {
  Vec3i p = position;
  if ((flags & kTargetIsUnit) && !(flags & kTargetHeadingOnly)) {
    Unit* t = target.target;
    // A lost or off-map target gives no position; out and the remembered position stay unchanged.
    if (!t || !OnMap(t)) return 0;
    p = Piece_GetWorldPosition(t, piece);
    if (flags & kTargetOffset) {
      // Adding sine and cosine goes against the direction of travel, so the place is behind the
      // target. A set heading of 0x8000, half a turn, would put it in front. The cast wraps the
      // sum to 16 bits.
      const int b = uint16_t(t->angles[1] + ((flags & kTargetHeading) ? heading : 0));
      p.x = Saturate32(int64_t(p.x) + Math_SinMul(b, distance));
      p.z = Saturate32(int64_t(p.z) + Math_CosMul(b, distance));
    }
    p.y = Saturate32(int64_t(p.y) + int64_t(height) * kPixel);
  } else if (!(flags & kTargetHeight) && owner) {
    // A point without a height is flown at cruise height, taken anew on each call from the ground
    // or sea under the owner, not under the point.
    p.y = Move_CruiseHeight(owner);
  }
  p.y = std::min(p.y, kMaxFlightY);
  // Remembered so that Save and WriteBits carry the latest result.
  position = p;
  *out = p;
  return 1;
}

int TargetGoal::Heading(uint16_t* out) const {
  const Unit* t = target.target;
  if ((flags & (kTargetMatchHeading | kTargetHeadingOnly)) && t) {
    // An offset goal faces the target itself from where the owner is now, not the place behind it.
    if ((flags & kTargetOffset) && owner) *out = Move_HeadingToward(owner->position, t->position);
    else *out = (flags & kTargetHeading) ? heading : t->angles[1];
    return 1;
  }
  // Without a target the set heading stands alone. With a target but neither heading flag the goal
  // asks for no heading, even if one was set.
  if (!t && (flags & kTargetHeading)) {
    *out = heading;
    return 1;
  }
  return 0;
}

// Refreshes the stored position through WorldPosition first, so the test uses the target's current
// place.
int TargetGoal::ContainsUnit(const Unit* unit) {
  Vec3i p;
  if (!WorldPosition(&p)) return 0;
  const int64_t d = Move_HorizontalDistance(unit->position, p);
  if (flags & kTargetRadius) return d < int64_t(radius) * kPixel;
  if (d > kPixel / 2) return 0;
  // Matters for kTargetHeadingOnly, where WorldPosition still succeeds after the unit is lost; for
  // other unit goals it has already failed.
  if ((flags & kTargetIsUnit) && !target.target) return 0;
  if (flags & kTargetMatchHeading) {
    uint16_t h;
    // Headings must be equal to the last unit, with no tolerance.
    if (!Heading(&h) || h != unit->angles[1]) return 0;
  }
  if ((flags & kTargetHeight) && std::llabs(int64_t(unit->position.y) - p.y) > kPixel) return 0;
  return 1;
}

// The flags go first because they tell the reader which fields follow: a plain unit goal takes 8 +
// 32 = 40 bits and a plain point 8 + 96 = 104. The stream constructor must test the same flags in
// the same order.
void TargetGoal::WriteBits(BitStream* s) const {
  s->WriteBits(flags, 8);
  if (flags & kTargetIsUnit) {
    s->WriteBits(uint16_t(piece), 16);
    s->WriteBits(UnitNumber(target.target), 16);
  }
  if (flags & kTargetRadius) s->WriteBits(uint16_t(radius), 16);
  if (flags & kTargetHeight) s->WriteBits(uint16_t(height), 16);
  if (flags & kTargetHeading) s->WriteBits(heading, 16);
  if (flags & kTargetPosition)
    for (int32_t v : {position.x, position.y, position.z}) s->WriteBits(uint32_t(v), 32);
}

// A goal built from a stream has no mission, so NotifyMission does nothing and the owner is held
// directly.
TargetGoal::TargetGoal(Unit* o, BitStream* s) : MoveGoal(nullptr), owner(o) {
  flags = uint8_t(s->ReadBits(8));
  if (flags & kTargetIsUnit) {
    // A piece below -1 names none; one past the model's pieces is read as its origin.
    piece = std::max<int16_t>(int16_t(s->ReadBits(16)), -1);
    SetTarget(Unit_FromNumber(int32_t(s->ReadBits(16))));
  }
  if (flags & kTargetRadius) radius = int16_t(s->ReadBits(16));
  if (flags & kTargetHeight) height = int16_t(s->ReadBits(16));
  if (flags & kTargetHeading) heading = uint16_t(s->ReadBits(16));
  if (flags & kTargetPosition) {
    position.x = int32_t(s->ReadBits(32));
    position.y = int32_t(s->ReadBits(32));
    position.z = int32_t(s->ReadBits(32));
  } else if (owner) {
    position = owner->position;
  }
}

int TargetGoal::Save(OrbaBank* bank, const char* name) const {
  BoxOut b(kTargetBoxSize);
  // Skipped bytes keep the fields at their fixed places: 8 + 2 + 16 + 2 + 2 + 8 + 16 makes the 54
  // bytes of kTargetBoxSize.
  b.Skip(8);
  b.U16(UnitNumber(owner));
  b.Skip(16);
  b.U16(UnitNumber(target.target));
  b.U16(flags);
  for (int16_t v : {radius, height, int16_t(heading), piece}) b.U16(uint16_t(v));
  for (int32_t v : {position.x, position.y, position.z, distance}) b.U32(uint32_t(v));
  return b.Write(bank, name);
}

void TargetGoal::Load(const uint8_t* box, int size) {
  BoxIn in(box, size);
  in.Skip(8);
  owner = Unit_FromNumber(int32_t(in.U16()));
  in.Skip(16);
  SetTarget(Unit_FromNumber(int32_t(in.U16())));
  // Saved as 16 bits, but only the low 8 are flags.
  flags = uint8_t(in.U16());
  radius = int16_t(in.U16());
  height = int16_t(in.U16());
  heading = uint16_t(in.U16());
  piece = std::max<int16_t>(int16_t(in.U16()), -1);
  position.x = int32_t(in.U32());
  position.y = int32_t(in.U32());
  position.z = int32_t(in.U32());
  distance = int32_t(in.U32());
}

// --- Moving point -------------------------------------------------------------------------------

MovingPointGoal::MovingPointGoal(UnitMission* m, const Vec3i& p, const Vec3i& v)
    : MoveGoal(m), position(p), velocity(v), owner(Goal_OwnerUnit(m)) {}

// From then on each WorldPosition call bends the velocity toward this heading.
void MovingPointGoal::SetHeading(uint16_t a) {
  flags |= 1;
  heading = a;
}

// Hands out the current point and then moves it one step, so each call advances the goal and an
// extra call in a tick would make it run ahead. Only x and z move.
int MovingPointGoal::WorldPosition(Vec3i* out) {
  *out = position;
  // Unsigned addition makes an overflow wrap instead of being undefined.
  position.x = int32_t(uint32_t(position.x) + uint32_t(velocity.x));
  position.z = int32_t(uint32_t(position.z) + uint32_t(velocity.z));
  if (!(flags & 1)) return 1;
  const uint16_t current = VelocityHeading(velocity);
  if (current == heading) return 1;
  // One call turns by at most an eighth of the turn rate; without an owner or type the step is 0
  // and the velocity keeps its direction.
  const int32_t step = owner && owner->type ? owner->type->turnrate / 8 : 0;
  // The 16-bit cast picks the shorter way round: from 0xFF00 to 0x0100 the difference is +512,
  // across zero, not -65024.
  const int32_t diff = std::clamp<int32_t>(int16_t(heading - current), -step, step);
  const int h = uint16_t(current + diff);
  const double vx = velocity.x, vz = velocity.z;
  const int32_t speed = Saturate32(int64_t(std::sqrt(vx * vx + vz * vz)));
  // The negated sine and cosine match VelocityHeading, so the new velocity points along h at the
  // old horizontal speed; its y becomes 0.
  velocity = Vec3i{-Math_SinMul(h, speed), 0, -Math_CosMul(h, speed)};
  return 1;
}

int MovingPointGoal::Heading(uint16_t* out) const {
  *out = owner ? Move_HeadingToward(owner->position, position) : 0;
  return 1;
}

// Arrived within 48 pixels, or at any distance once the point's velocity has turned to the set
// heading. It reads the position directly, so testing does not advance the point.
int MovingPointGoal::ContainsUnit(const Unit* unit) {
  if (Move_HorizontalDistance(unit->position, position) < 48 * kPixel) return 1;
  return (flags & 1) && VelocityHeading(velocity) == heading;
}

// Takes 193 bits, or 209 with a heading; unlike the target goal, the heading comes last.
void MovingPointGoal::WriteBits(BitStream* s) const {
  s->WriteBits(flags & 1, 1);
  for (int32_t v : {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z})
    s->WriteBits(uint32_t(v), 32);
  if (flags & 1) s->WriteBits(heading, 16);
}

MovingPointGoal::MovingPointGoal(Unit* o, BitStream* s) : MoveGoal(nullptr), owner(o) {
  flags = uint16_t(s->ReadBits(1));
  for (int32_t* v : {&position.x, &position.y, &position.z, &velocity.x, &velocity.y, &velocity.z})
    *v = int32_t(s->ReadBits(32));
  if (flags & 1) heading = uint16_t(s->ReadBits(16));
}

int MovingPointGoal::Save(OrbaBank* bank, const char* name) const {
  BoxOut b(kMovingPointBoxSize);
  b.Skip(8);
  b.U16(UnitNumber(owner));
  b.U16(flags);
  for (int32_t v : {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z}) b.U32(uint32_t(v));
  // The carried values pass through the box unchanged, one on each side of the heading, and Load
  // must keep that order.
  b.U16(uint16_t(carried[0]));
  b.U16(heading);
  b.U16(uint16_t(carried[1]));
  return b.Write(bank, name);
}

void MovingPointGoal::Load(const uint8_t* box, int size) {
  BoxIn in(box, size);
  in.Skip(8);
  owner = Unit_FromNumber(int32_t(in.U16()));
  flags = uint16_t(in.U16());
  for (int32_t* v : {&position.x, &position.y, &position.z, &velocity.x, &velocity.y, &velocity.z})
    *v = int32_t(in.U32());
  carried[0] = int16_t(in.U16());
  heading = uint16_t(in.U16());
  carried[1] = int16_t(in.U16());
}

// --- Loading ----------------------------------------------------------------------------------

MoveGoal* Goal_Load(UnitMission* mission, uint32_t kind, OrbaBank* bank, const char* name) {
  // The kind is checked first because it later indexes kSizes; a failed check returns before the
  // bank is read.
  if (kind < kGoalTarget || kind > kGoalRectBorder || !bank || !name || bank->FindBoxByName(name, 0) < 0) return nullptr;
  bank->SelectBoxByName(name);
  bank->SeekBox(0);
  // Reads no more than the largest kind needs, so a huge box cannot force a huge buffer.
  std::vector<uint8_t> box(size_t(std::max(0, std::min(bank->GetBoxSize(), kTargetBoxSize))));
  // Indexed by kind - 2, so the order must follow the goal kind constants.
  static constexpr int kSizes[] = {kTargetBoxSize, kMovingPointBoxSize, kCircleBoxSize, kRingBoxSize, kRectBoxSize};
  int size = box.empty() ? 0 : bank->ReadBox(box.data(), int32_t(box.size()));
  // A box shorter than its kind's leaves the goal's fields zero.
  if (size < kSizes[kind - kGoalTarget]) size = 0;
  const uint8_t* data = box.data();
  const Vec3i zero = {};
  switch (kind) {
    case kGoalTarget: {
      // The constructor's arguments are placeholders that Load overwrites; only the mission
      // remains, and the owner comes from the box. The caller owns the returned goal.
      auto* g = new TargetGoal(mission, zero);
      g->Load(data, size);
      return g;
    }
    case kGoalMovingPoint: {
      auto* g = new MovingPointGoal(mission, zero, zero);
      g->Load(data, size);
      return g;
    }
    case kGoalCircle: {
      auto* g = new CircleGoal(mission, 0, 0, 0);
      g->centre = 0;
      g->Load(data, size);
      return g;
    }
    case kGoalRing: {
      auto* g = new RingGoal(mission, 0, 0, 0, 0);
      g->centre = 0;
      g->Load(data, size);
      return g;
    }
    // Only the rectangle kind gets here, since the range was checked at the top.
    default: {
      auto* g = new RectBorderGoal(mission, 0, 0);
      g->x0 = g->x1 = g->z0 = g->z1 = 0;
      if (g->Load(data, size)) return g;
      // A rejected rectangle is freed here, so a null result leaves the caller nothing to release.
      delete g;
      return nullptr;
    }
  }
}
