/*
 * Draws a unit's orders over the game view. Mission_DrawIndicators walks the normal queue and
 * carries a world point along it: the point starts at the unit, and each mission's drawers leave
 * the place from which the next mission's route starts. World points are 16.16 fixed point and
 * become whole screen pixels in Project. Pulses, sweeps and marching dots keep no state of their
 * own: they are worked out from the game clock and the mission's creation tick. The drawing still
 * writes to the missions, because TargetPoint records on them where a target was last seen.
 */
#include "orders/indicators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "world/map.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr int kPathIconSequence = 21;  // after the cursor pictures in the cursor table
constexpr int kLabelGap = 4;

// The mask keeps any n inside a table of 16 colours.
uint8_t Colour(int n) { return g_gameState->selection.interfaceColours[n & 15]; }
int32_t GameTime() { return g_gameState->clock.gameTime; }
bool ShowRanges() { return g_gameState->selection.showRanges != 0; }
// Weapon ranges blink between two colours from tick to tick.
uint8_t WeaponColour() { return Colour(GameTime() & 1 ? 4 : 12); }

// The game view's projection of a world point in whole pixels.
GfxPoint Project(const CameraState* camera, int32_t x, int32_t y, int32_t z) {
  // Height moves a point up the screen by half its value. With the camera at 0, 0 the point x 100,
  // y 40, z 200 lands at 228, 212, since 200 - 20 + 32 = 212.
  return {x - camera->viewX + 128, z - y / 2 - camera->viewY + 32};
}
GfxPoint ProjectFixed(const CameraState* camera, const Vec3i& p) {
  return Project(camera, p.x >> 16, p.y >> 16, p.z >> 16);
}

// Where the order points: its target unit (where it was last seen while it is out of sight),
// else its position. Seeing the target records where it stands.
Vec3i TargetPoint(UnitMission* m) {
  Unit* x = m->target.target;
  if (!x) return m->position;
  // Sight is judged for the player who owns the unit under orders. A mission without an owner
  // skips the check and records nothing.
  const Player* viewer = m->owner ? m->owner->owner : nullptr;
  if (viewer && Player_CanSeeUnit(viewer, x)) {
    // The remembered place is kept in whole pixels, 16 bits each; the fraction is dropped here.
    m->seenX = int16_t(x->position.x >> 16);
    m->seenZ = int16_t(x->position.z >> 16);
    m->flags |= MF_TARGET_SEEN;
    return x->position;
  }
  // Only x and z are remembered, so the height still comes from the target itself. The
  // multiplication by 65536 turns whole pixels back into 16.16.
  if (m->flags & MF_TARGET_SEEN) return Vec3i{int32_t(m->seenX) * 65536, x->position.y, int32_t(m->seenZ) * 65536};
  return x->position;
}

// Gives a sequence only when it has at least one frame, so callers may read frames[0] and divide
// by frameCount without checking again. Kinds count from 1.
AnmSequence* CursorSequence(int kind) {
  if (kind < 1 || kind > kCursorCount) return nullptr;
  AnmSequence* s = g_gameState->gameData.sequences.cursors[kind];
  return s && s->frameCount && s->frames ? s : nullptr;
}

// The floor of 1 matters because callers divide by the result. The sequence must have passed
// CursorSequence.
int32_t FirstDuration(const AnmSequence* s) { return std::max<int32_t>(s->frames[0].duration, 1); }

// Draws round the point where the order strikes, not round the unit. The last argument of each
// call sets the label's place on its circle: 0, 1 and 2 put the labels at segment ends 1, 4 and 7,
// so that circles of like size keep them apart.
void WeaponCircles(Surface* surface, const CameraState* camera, const Unit* unit, const Vec3i& at) {
  const uint8_t colour = WeaponColour();
  char label[40];
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) {
    const WeaponType* w = unit->weapons[slot].weaponType;
    if (!w || !(unit->weapons[slot].flags & kSlotHasWeapon)) continue;
    std::snprintf(label, sizeof label, "weapon %d - area of effect", slot);
    if (w->areaOfEffect) Mission_DrawRangeCircle(surface, camera, &at, w->areaOfEffect, colour, label, 0);
    std::snprintf(label, sizeof label, "weapon %d - coverage", slot);
    if (w->coverage) Mission_DrawRangeCircle(surface, camera, &at, w->coverage, colour, label, 1);
  }
  if (unit->type && unit->type->attackrunlength)
    Mission_DrawRangeCircle(surface, camera, &at, unit->type->attackrunlength, colour, "attack length", 2);
}

// One line in the inner colour and its outer twin one pixel beside it, one pixel longer at
// each end.
void SiteLine(Surface* s, bool vertical, int32_t at, int32_t from, int32_t to, int outward, uint8_t inner,
              uint8_t outer) {
  if (vertical) {
    Gfx_DrawLine(s, at, from, at, to, inner);
    Gfx_DrawLine(s, at + outward, from - 1, at + outward, to + 1, outer);
  } else {
    Gfx_DrawLine(s, from, at, to, at, inner);
    Gfx_DrawLine(s, from - 1, at + outward, to + 1, at + outward, outer);
  }
}

// What shows while the range display is off: the cloak distance of a unit that is cloaked now, and
// for kamikaze types the blast and the trigger distance.
void UnitRangesOff(Surface* surface, const CameraState* camera, const Unit* u, const UnitType& t) {
  if (t.mincloakdistance && (u->activity & kActivityCloaked))
    Mission_DrawRangeCircle(surface, camera, &u->position, t.mincloakdistance, Colour(15), nullptr, 0);
  if (!(t.flags & kUnitKamikaze) || !t.explodeas || !t.explodeas->areaOfEffect) return;
  const int32_t h = t.explodeas->areaOfEffect / 2;
  // The blast circle grows for half of a 60-tick cycle and then holds. With an area of effect of
  // 128, h is 64: tick 15 gives 32, tick 30 gives 64, and later ticks are cut to 64. Taking the
  // minimum last keeps a blast smaller than 8 at its true size.
  const int32_t pulse = std::min(std::max((GameTime() % 60) * 2 * h / 60, 8), h);
  Mission_DrawRangeCircle(surface, camera, &u->position, pulse, Colour(12), nullptr, 0);
  // A kamikaze unit that cannot move shows its sight distance in place of kamikazedistance.
  Mission_DrawRangeCircle(surface, camera, &u->position, u->motion ? t.kamikazedistance : t.sightdistance, Colour(12),
                          nullptr, 0);
}

void UnitRangesOn(Surface* surface, const CameraState* camera, const Unit* u, const UnitType& t) {
  const struct {
    const char* label;
    int32_t radius;
  } circles[] = {{"mincloak", t.mincloakdistance},         {"sight", t.sightdistance},
                 {"radar", t.radardistance},               {"sonar", t.sonardistance},
                 {"radarjam", t.radardistancejam},         {"sonarjam", t.sonardistancejam},
                 {"build distance", t.builddistance},      {"maneuver", t.maneuverleashlength},
                 {"kamikazedistance", t.kamikazedistance}};
  // Counts the circles drawn, not the table rows, so a range of zero leaves no gap in the row of
  // labels.
  int index = 0;
  for (const auto& c : circles)
    if (c.radius) Mission_DrawRangeCircle(surface, camera, &u->position, c.radius, Colour(14), c.label, index++);
  static const char* const kWeaponLabels[kUnitWeaponSlots] = {"weapon1 range", "weapon2 range", "weapon3 range"};
  for (int slot = 0; slot < kUnitWeaponSlots; ++slot) {
    const WeaponType* w = u->weapons[slot].weaponType;
    if (w && (u->weapons[slot].flags & kSlotHasWeapon) && w->range)
      Mission_DrawRangeCircle(surface, camera, &u->position, w->range, WeaponColour(), kWeaponLabels[slot], slot);
  }
}

}  // namespace

void Mission_DrawRangeCircle(Surface* surface, const CameraState* camera, const Vec3i* centre, int32_t radius,
                             uint8_t colour, const char* label, int labelIndex) {
  // One segment for each 8 pixels of circumference: a radius of 100 gives 628 / 8, cut to 78
  // segments.
  const int32_t n = int32_t(double(radius) * 2.0 * std::numbers::pi * 0.125);
  if (radius <= 0 || n <= 0) return;
  // A full turn is 65536 angle units. The division rounds down: 78 segments step by 840 and end at
  // 65520, just short of the start, which is why the loop below runs one segment further.
  const int32_t step = 65536 / n;
  const int32_t cx = centre->x >> 16, cz = centre->z >> 16, cy = centre->y >> 16;
  const int labelAt = 3 * labelIndex + 1;  // the end of segment 3 x labelIndex
  GfxPoint previous{}, labelPoint{};
  for (int32_t k = 0; k <= n + 1; ++k) {
    const int angle = int(int64_t(k) * step);
    Vec3i p{(cx + Math_SinMul(angle, radius)) * 65536, 0, (cz + Math_CosMul(angle, radius)) * 65536};
    const int32_t ground = Map_GetGroundHeight(&p);
    // Takes the higher of the ground and the centre's height, so the circle climbs hills but does
    // not sink into valleys below its centre.
    const GfxPoint end = Project(camera, p.x >> 16, std::max(ground, cy), p.z >> 16);
    if (k > 0) Gfx_DrawLine(surface, previous.x, previous.y, end.x, end.y, colour);
    if (k == labelAt) labelPoint = end;
    previous = end;
  }
  if (!label) return;
  // Past the last end, or at the screen origin, the label goes below the last end instead.
  if (labelAt > n + 1 || (labelPoint.x == 0 && labelPoint.y == 0)) labelPoint = previous;
  Gfx_DrawText(surface, label, labelPoint.x, labelPoint.y + kLabelGap, -1);
}

void Mission_DrawBuildSite(Surface* surface, const CameraState* camera, UnitMission* m, Vec3i* point, int) {
  const UnitTypeTable& types = g_gameState->unitTypes;
  // For a type number outside the table nothing is drawn and the point stays as it came in, so the
  // next route starts where this one would have.
  if (m->param1 <= 0 || m->param1 >= types.count || !types.types) return;
  const UnitTypeBox& box = types.types[m->param1].box;
  const Vec3i& at = m->position;
  // All four corners use the height of the box's underside, which keeps the outline a flat
  // rectangle on the screen.
  const int32_t h = (at.y + box.minY) >> 16;
  const GfxPoint topLeft = Project(camera, (at.x + box.minX) >> 16, h, (at.z + box.minZ) >> 16);
  const GfxPoint bottomRight = Project(camera, (at.x + box.maxX) >> 16, h, (at.z + box.maxZ) >> 16);
  const int32_t l = topLeft.x, r = bottomRight.x, t = topLeft.y, b = bottomRight.y;
  // Ticks since the order was created, held between 0 and 10, so the sweep runs once and then
  // stands still.
  const int64_t age = std::clamp<int64_t>(int64_t(GameTime()) - int64_t(m->createdTick), 0, 10);
  // Each pair of lines starts on opposite sides, crosses and ends on the other's side. For a site
  // 80 pixels wide dx is 40 at age 5, where both upright lines meet in the middle, and 80 from age
  // 10 on, where they form the outline again.
  const int32_t dx = int32_t((r - l) * age / 10), dy = int32_t((b - t) * age / 10);
  const bool selected = m->owner && (m->owner->flags & kUnitFlagSelected);
  const uint8_t inner = Colour(selected ? 10 : 9), outer = Colour(selected ? 3 : 1);
  SiteLine(surface, true, l + dx, t, b, -1, inner, outer);
  SiteLine(surface, true, r - dx, t, b, +1, inner, outer);
  SiteLine(surface, false, t + dy, l, r, -1, inner, outer);
  SiteLine(surface, false, b - dy, l, r, +1, inner, outer);
  *point = at;
}

void Mission_DrawTarget(Surface* surface, const CameraState* camera, UnitMission* m, Vec3i* point, int) {
  const Vec3i at = TargetPoint(m);
  *point = at;
  const int kind = Mission_GetType(m->type).cursorKind;
  // The point has been set before this return, so a type without a cursor picture still passes its
  // place on to the next route.
  if (kind == kCursorNone) return;
  if (ShowRanges() && (kind == kCursorAttack || kind == kCursorAirStrike) && m->owner)
    WeaponCircles(surface, camera, m->owner, at);
  const AnmSequence* s = CursorSequence(kind);
  if (!s) return;
  // Each frame stays for twice the duration of the first one, whatever its own duration is. With a
  // duration of 3 and 8 frames, tick 40 gives 40 / 6 = 6, so frame 6.
  const uint32_t frame = uint32_t(GameTime() / (2 * FirstDuration(s))) % s->frameCount;
  const GfxPoint p = ProjectFixed(camera, at);
  if (s->frames[frame].frame) Anm_DrawFrameBlended(surface, s->frames[frame].frame, p.x, p.y);
}

void Mission_DrawRoute(Surface* surface, const CameraState* camera, UnitMission* m, Vec3i* point, int drawDots) {
  // Must be copied before Mission_DrawTarget, which overwrites the point with this order's own
  // target.
  const Vec3i from = *point;
  Mission_DrawTarget(surface, camera, m, point, drawDots);
  if (!drawDots) return;
  const AnmSequence* s = CursorSequence(kPathIconSequence);
  const double dx = double(point->x) - from.x, dy = double(point->y) - from.y, dz = double(point->z) - from.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);  // 16.16
  // A route shorter than one pixel gets no dots; this also keeps the divisions by length below
  // away from zero.
  if (!s || length < 65536.0) return;
  const int64_t age = int64_t(GameTime()) - int64_t(m->createdTick);
  // The second remainder keeps the phase in 0 to 29 even if the creation tick lies ahead of the
  // clock: an age of -5 gives 25.
  const int64_t phase = ((age % 30) + 30) % 30;
  uint32_t frame = uint32_t(((age / FirstDuration(s)) % s->frameCount + s->frameCount) % s->frameCount);
  // Dots stand 48 pixels apart and move one full gap in 30 ticks, so the wrap of the phase does
  // not show. At phase 15 they lie at 24, 72, 120 pixels and so on.
  for (double along = 48.0 * double(phase) / 30.0 * 65536.0; along <= length; along += 48.0 * 65536.0) {
    const Vec3i dot{int32_t(from.x + dx * along / length), int32_t(from.y + dy * along / length),
                    int32_t(from.z + dz * along / length)};
    const GfxPoint p = ProjectFixed(camera, dot);
    if (s->frames[frame].frame) Anm_DrawFrame(surface, s->frames[frame].frame, p.x, p.y);
    // The next dot shows the next picture, so the animation runs along the route.
    frame = (frame + 1) % s->frameCount;
  }
}

void Mission_DrawTargetEllipse(Surface* surface, const CameraState* camera, UnitMission* m, Vec3i* point, int) {
  const Unit* x = m->target.target;
  const Vec3i centre = x ? x->position : m->position;
  // The box's full width serves as the radius, so the ellipse stands well clear of the unit. A
  // bare position, or a target without a type, gets 32 pixels.
  const int32_t r = x && x->type ? x->type->box.sizeX >> 16 : 32;
  const int32_t rv = int32_t(r * 0.89);
  const GfxPoint c = ProjectFixed(camera, centre);
  GfxPoint previous{c.x + Math_SinMul(0, r), c.y + Math_CosMul(0, rv)};
  // Sixteen segments of 4096 angle units make exactly one full turn of 65536.
  for (int k = 1; k <= 16; ++k) {
    const GfxPoint end{c.x + Math_SinMul(k * 4096, r), c.y + Math_CosMul(k * 4096, rv)};
    Gfx_DrawLine(surface, previous.x, previous.y, end.x, end.y, Colour(12));
    previous = end;
  }
  *point = centre;
}

// The circles lie round the unit itself, while the point left for the next route is the order's
// target.
void Mission_DrawUnitRanges(Surface* surface, const CameraState* camera, UnitMission* m, Vec3i* point, int) {
  *point = TargetPoint(m);
  const Unit* u = m->owner;
  if (!u || !u->type) return;
  if (ShowRanges()) UnitRangesOn(surface, camera, u, *u->type);
  else UnitRangesOff(surface, camera, u, *u->type);
}

void Mission_DrawIndicators(Unit* unit, uint32_t mask, Surface* surface, const CameraState* camera, int drawDots) {
  static const struct {
    uint32_t bit;
    MissionDrawer drawer;
  } kDrawers[] = {{kDrawBuildSite, Mission_DrawBuildSite},
                  {kDrawRoute, Mission_DrawRoute},
                  {kDrawTargetEllipse, Mission_DrawTargetEllipse},
                  {kDrawTarget, Mission_DrawTarget},
                  {kDrawUnitRanges, Mission_DrawUnitRanges}};
  Vec3i chain = unit->position;
  bool rangesDrawn = false;
  for (UnitMission* m = unit->missions; m; m = m->next) {
    // A mission whose type number is not in the registry is passed over and leaves the chain as it
    // is.
    if (m->type >= Mission_TypeCount()) continue;
    uint32_t bits = mask & Mission_GetType(m->type).drawerMask;
    if (rangesDrawn) bits &= ~kDrawUnitRanges;
    rangesDrawn |= (bits & kDrawUnitRanges) != 0;
    Vec3i next = chain;
    for (const auto& d : kDrawers) {
      if (!(bits & d.bit)) continue;
      // Every drawer of a mission gets the point the previous mission left, not the one its
      // neighbour has just written. Without this reset a route drawn after a build site would
      // start at its own end.
      next = chain;
      d.drawer(surface, camera, m, &next, drawDots);
    }
    chain = next;
  }
}
