/*
 * Builds the minimap in stages and works out which units the focus player's sensors reveal. The
 * terrain picture is made once from the map, the mapped picture adds fog and grey to it, and the
 * final picture is a copy of that with dots, circles and missiles on top. Bits in RadarState.flags
 * join the stages: a rebuild request is used up by Radar_UpdateMapped, and the copy bit set there
 * and in Radar_DrawUnits is used up by Radar_DrawMinimap. The coverage pass stands apart and
 * leaves its result in the unit flags, which the dot drawing reads. Radar_Create has to run after
 * the map's size is known, since the surfaces are sized from it.
 */
#include "graphics/radar.h"

#include <algorithm>
#include <cstring>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/anm.h"
#include "graphics/palette.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "orders/aistate.h"
#include "orders/selection.h"
#include "world/gamedata.h"
#include "world/los.h"
#include "world/map.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// Unit type flags the radar reads.
constexpr uint32_t kTypeStealth = 1u << 8;
constexpr uint32_t kTypeAntiWeapons = 1u << 29;
// Types without this bit count as switched on whenever range circles are drawn.
constexpr uint32_t kTypeOnOffable = 1u << 2;  // flags2
// The owner's sharing option "ShareRadar" lies in the same option word as the watcher bit.
constexpr uint16_t kNetInfoShareRadarBit = 0x0040;
constexpr int32_t kCloakDisturbTicks = 90;

GameState& Gs() { return *g_gameState; }
RadarState& R() { return g_gameState->radar; }
uint8_t GuiColour(int k) { return g_gameState->gui.remap[k & 0xFF]; }
// Null when focusPlayer is not a valid slot.
const Player* Focus() {
  return Gs().focusPlayer < kPlayerSlots ? &Gs().players[Gs().focusPlayer] : nullptr;
}

int64_t Px(int32_t v) { return v >> 16; }

// The sight cell of a point in pixels, by floor division: points left of or above the map lie
// outside every cell.
bool FocusSeesPoint(int64_t x, int64_t y, int64_t z) {
  const Player* focus = Focus();
  // A sight cell is 32 pixels wide, and height shifts the row up by half: x = 70, y = 40, z = 100
  // falls in column 2, row 80 >> 5 = 2.
  const int64_t c = x >> 5, r = (z - y / 2) >> 5;
  if (!focus || c < 0 || r < 0 || c > INT32_MAX || r > INT32_MAX) return false;
  if (Gs().map.flags & kMapFlagLineOfSight) return Los_GetSightCount(focus, int32_t(c), int32_t(r)) != 0;
  // Turns the cell back into a 16.16 position, as 21 is 5 bits for 32 pixels plus 16 for the
  // fraction. Cell 1024 would reach 2^31 and no longer fit, hence the limit in the next line.
  const Vec3i cell{int32_t(uint32_t(c) << 21), 0, int32_t(uint32_t(r) << 21)};
  return c < 1024 && r < 1024 && Player_IsPositionMapped(focus, &cell) != 0;
}

bool FocusSeesUnit(const Unit& u) { return FocusSeesPoint(Px(u.position.x), Px(u.position.y), Px(u.position.z)); }

// Blends two palette indices by looking them up in the alpha table, as indices cannot be averaged
// as numbers.
uint8_t Mean(const uint8_t* alpha, uint8_t a, uint8_t b) { return alpha[a * 256 + b]; }

// Reduces a picture of 2 x w by 2 x h pixels (read through at, which clamps) into the surface.
template <class Source>
void Reduce(Surface* out, Source at) {
  const uint8_t* alpha = Gfx_GetColourTable(kAlphaTable);
  for (int32_t i = 0; i < out->height; ++i) {
    uint8_t* row = out->pixels + size_t(i) * out->pitch;
    for (int32_t j = 0; j < out->width; ++j) {
      // One target pixel stands for a 2 x 2 block of the source, blended first along both rows and
      // then between them.
      const uint8_t a = at(2 * j, 2 * i), b = at(2 * j + 1, 2 * i);
      const uint8_t c = at(2 * j, 2 * i + 1), d = at(2 * j + 1, 2 * i + 1);
      // Without the alpha table the upper left pixel stands for the four.
      row[j] = alpha ? Mean(alpha, Mean(alpha, a, b), Mean(alpha, c, d)) : a;
    }
  }
}

// The terrain pixel at a map point from the tile map and the tile set.
uint8_t TerrainPixel(int64_t x, int64_t z) {
  const MapState& m = Gs().map;
  const TileSet* set = m.tileSet;
  if (!m.tileMap || !set || !set->graphics || set->count == 0) return 0;
  const int64_t tx = x / 32, tz = z / 32;
  // The sign is tested on x and z themselves because the division truncates: x = -5 would give
  // tile 0.
  if (x < 0 || z < 0 || tx >= m.tilesX || tz >= m.tilesY) return 0;
  uint32_t tile = m.tileMap[tz * m.tilesX + tx];
  // A tile number beyond the set falls back to tile 0 instead of reading past the graphics.
  if (tile >= set->count) tile = 0;
  // Tiles lie one after another, 32 bytes to a row: x = 70, z = 33 is tile (2, 1), byte 1 * 32 + 6
  // = 38 in it.
  return set->graphics[size_t(tile) * kTrnTileBytes + size_t(z % 32) * 32 + size_t(x % 32)];
}

void BuildFromMinimap(Surface* out, const AnmFrame* pic) {
  Reduce(out, [pic](int32_t x, int32_t y) {
    // A picture smaller than twice the target repeats its last column and row.
    x = std::min<int32_t>(x, pic->width - 1);
    y = std::min<int32_t>(y, pic->height - 1);
    return pic->pixels[size_t(y) * pic->width + size_t(x)];
  });
}

void BuildFromTerrain(Surface* out) {
  const MapState& m = Gs().map;
  // Sampled at twice the target size so that Reduce has four samples to blend for one pixel. With
  // a map 4032 pixels wide and w2 = 252, column 10 reads map x = 160.
  const int32_t w2 = 2 * out->width, h2 = 2 * out->height;
  Surface* temp = Gfx_CreateSurface("RADARPIC TEMP", w2, h2);
  if (!temp) return;
  for (int32_t i = 0; i < h2; ++i)
    for (int32_t j = 0; j < w2; ++j)
      temp->pixels[size_t(i) * temp->pitch + size_t(j)] =
          TerrainPixel(int64_t(j) * m.widthPixels / w2, int64_t(i) * m.heightPixels / h2);
  Reduce(out, [temp](int32_t x, int32_t y) { return temp->pixels[size_t(y) * temp->pitch + size_t(x)]; });
  Gfx_FreeSurface(temp);
}

// The point of the minimap picture that shows a world point (pixels).
GfxPoint PicturePoint(int64_t x, int64_t y, int64_t z) {
  // The result counts from the picture's own corner, without pictureX and pictureY. The map's size
  // is a divisor here, so callers must have ruled out zero, as Radar_DrawUnits does. On a map 2048
  // pixels wide with a picture of 126, x = 1024 gives 63.
  const MapState& m = Gs().map;
  const RadarState& r = R();
  return {int32_t(x * r.pictureWidth / m.widthPixels), int32_t((z - y / 2) * r.pictureHeight / m.heightPixels)};
}

// Uses the horizontal scale for both directions, so a range stays a circle.
int32_t PictureRadius(int64_t distance) { return int32_t(distance * R().pictureWidth / Gs().map.widthPixels); }

// Gives -1 when the slot is out of range or has no info block; callers test the frame they get
// back for null.
int LogoOf(uint8_t playerSlot) {
  if (playerSlot >= kPlayerSlots) return -1;
  const Player& p = Gs().players[playerSlot];
  return p.info ? p.info[kNetInfoLogo] : -1;
}

bool UnitShown(const Unit& u) {
  const GameState& gs = Gs();
  // One reason is enough: a map with neither mapping nor line of sight, the radar setting, a radar
  // or sonar contact, or the focus player's own unit.
  return !(gs.map.flags & (kMapFlagMapping | kMapFlagLineOfSight)) || (gs.settings.flags & kSettingsRadar) ||
         (u.flags & (kUnitFlagOnRadar | kUnitFlagOnSonar)) || u.owner == Focus();
}

void DrawCircles(Surface* s, const Unit& u, GfxPoint at) {
  const UnitType& t = *u.type;
  // Circles belong to selected units that are active or cannot be switched off.
  if (!(u.flags & kUnitFlagSelected) || !((u.activity & kActivityActive) || !(t.flags2 & kTypeOnOffable))) return;
  const int16_t ranges[] = {t.radardistance, t.sonardistance, t.radardistancejam, t.sonardistancejam};
  // The first two entries are detection ranges and the last two jamming ranges, which get a colour
  // of their own.
  for (int k = 0; k < 4; ++k)
    if (ranges[k]) Gfx_DrawCircle(s, at.x, at.y, PictureRadius(ranges[k]), GuiColour(k < 2 ? 10 : 12));
  if (!(t.flags & kTypeAntiWeapons)) return;
  const int phase = R().flags & kRadarFlagBlink;
  for (const WeaponSlot& slot : u.weapons) {
    const WeaponType* w = slot.weaponType;
    if (!w || !(w->flags & kWeaponInterceptor)) continue;
    // The circle is drawn 512 map pixels inside the coverage: 2000 becomes 1488 before scaling.
    const int32_t radius = PictureRadius(int64_t(w->coverage) - 512);
    // A slot with no reload left gets the dashed circle. The blink phase swaps drawn and skipped
    // segments, so the dashes appear to move; while reloading the circle is solid.
    if (slot.reloadCountdown == 0) Gfx_DrawDashedCircle(s, at.x, at.y, radius, GuiColour(15), 32, phase);
    else Gfx_DrawCircle(s, at.x, at.y, radius, GuiColour(15));
  }
}

void AddHotDot(const Unit& u, GfxPoint at) {
  GameState& gs = Gs();
  const UnitArray& a = gs.unitArray;
  // A missing list counts as capacity 0. The limit of 0xFFFF keeps the 16-bit counter from
  // wrapping; a unit that finds the list full is still drawn but not listed.
  const uint32_t capacity = a.hotRadarUnits ? uint32_t(a.unitsPerPlayer) * kHotRadarDotsPerUnitSlot : 0;
  uint16_t& count = gs.selection.hotRadarUnitCount;
  if (count >= std::min<uint32_t>(capacity, 0xFFFF)) return;
  // Stored with the picture's offset added, unlike the drawing position, which is relative to the
  // picture.
  const HotRadarDot dot{u.unitNumber, 0, at.x + R().pictureX, at.y + R().pictureY};
  std::memcpy(a.hotRadarUnits + size_t(count) * sizeof dot, &dot, sizeof dot);
  ++count;
}

void DrawUnitDots(Surface* s) {
  GameState& gs = Gs();
  const CommonSequences& seq = gs.gameData.sequences;
  if (!gs.units) return;
  const bool hidePhase = !(R().flags & kRadarFlagBlink);
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    const Unit& u = gs.units[i];
    if (!u.typeIndex || !u.type || !(u.flags & kUnitFlagExists) || !UnitShown(u)) continue;
    const GfxPoint at = PicturePoint(Px(u.position.x), Px(u.position.y), Px(u.position.z));
    // In one blink phase only the logo of a unit with a running blip is left out; its highlight,
    // circles and list entry are still made.
    if (!(u.radarBlip != 0 && hidePhase))
      if (const AnmFrame* f = Anm_SequenceFrame(seq.fx[kFxRadLogo], LogoOf(u.ownerNumber))) Anm_DrawFrame(s, f, at.x, at.y);
    // Number 0 is excluded so that an empty unit slot cannot match a cursor value of 0.
    if (u.unitNumber && u.unitNumber == gs.selection.unitUnderCursor)
      if (const AnmFrame* f = Anm_SequenceFrame(seq.fx[kFxRadLogoHigh], 0)) Anm_DrawFrame(s, f, at.x, at.y);
    DrawCircles(s, u, at);
    AddHotDot(u, at);
  }
}

void DrawProjectiles(Surface* s) {
  GameState& gs = Gs();
  const ProjectilePool& pool = gs.projectiles;
  const int32_t count = std::clamp<int32_t>(pool.count, 0, kProjectilePoolSize);
  for (int32_t i = 0; i < count; ++i) {
    const Projectile& p = pool.records[i];
    if (!p.weapon) continue;
    const int64_t x = Px(p.position.x), y = Px(p.position.y), z = Px(p.position.z);
    // The focus player's own projectiles show everywhere, those of others only at points in sight.
    if (p.ownerPlayer != gs.focusPlayer && !FocusSeesPoint(x, y, z)) continue;
    const GfxPoint at = PicturePoint(x, y, z);
    // Targetable and interceptor weapons get a logo even with kWeaponNoRadar set; for the rest
    // that bit suppresses the single pixel.
    if (p.weapon->flags & (kWeaponTargetable | kWeaponInterceptor)) {
      if (const AnmFrame* f = Anm_SequenceFrame(gs.gameData.sequences.fx[kFxNucLogo], LogoOf(p.ownerPlayer)))
        Anm_DrawFrame(s, f, at.x, at.y);
    } else if (!(p.weapon->flags & kWeaponNoRadar)) {
      Gfx_PutPixel(s, at.x, at.y, GuiColour(14));
    }
  }
}

bool Exists(const Unit& u) { return u.typeIndex && u.type && (u.flags & kUnitFlagExists); }

// Lets a lambda serve as the map's UnitVisitor and drops null units, so the lambda can take a
// reference.
template <class F>
struct VisitorOf final : UnitVisitor {
  explicit VisitorOf(F f) : f(f) {}
  void Visit(Unit* unit) override {
    if (unit) f(*unit);
  }
  F f;
};

template <class F>
void ForEachUnitNear(const Unit& centre, int32_t radius, F f) {
  if (radius <= 0) return;
  VisitorOf<F> visitor(f);
  // The radius goes from pixels to 16.16 and is capped, since 32768 pixels or more would overflow
  // 32 bits.
  Map_ForEachUnitInRadius(&centre.position, int32_t(std::min<int64_t>(int64_t(radius) << 16, INT32_MAX)), &visitor);
}

// Squared horizontal distance in pixels, from the 16.16 differences kept to 1/256 pixel.
int64_t DistanceSquared256(const Unit& a, const Unit& b) {
  // Ten pixels apart is 655360 in 16.16 and 2560 after the shift. The subtraction is done in 64
  // bits because two far positions can differ by more than 32 bits hold.
  const int64_t dx = (int64_t(a.position.x) - b.position.x) >> 8, dz = (int64_t(a.position.z) - b.position.z) >> 8;
  return dx * dx + dz * dz;
}

// Scales the range to the same 1/256 pixel and compares strictly, so a unit exactly at the range
// is outside. The sign test is needed because squaring would make a negative range look positive.
bool Within(int64_t d2, int64_t range) { return range > 0 && d2 < (range * 256) * (range * 256); }

// True for the focus player's own units, for those of an ally whose owner has sharing switched on,
// and for any owned unit when the focus player is a watcher. The alliance is read from the focus
// player's side.
bool SharesRadarWith(const Unit& u, const Player* focus) {
  const Player* owner = u.owner;
  if (!owner || !focus) return false;
  if (owner == focus) return true;
  const bool allied = u.ownerNumber < kPlayerRecords && focus->alliances[u.ownerNumber];
  return (allied && (Player_GetInfoWord(owner, kNetInfoOptions) & kNetInfoShareRadarBit)) ||
         (Player_GetInfoWord(focus, kNetInfoOptions) & kNetInfoWatcherBit);
}

// Gives each pass a fresh start: units with shared radar begin as seen by both sensors, the others
// as unseen and not jammed, so old contacts do not linger.
void ResetCoverage(Unit* units, uint32_t count, const Player* focus) {
  for (uint32_t i = 0; i < count; ++i) {
    Unit& u = units[i];
    if (!Exists(u)) continue;
    u.flags &= ~kUnitFlagEnemyNear;
    if (SharesRadarWith(u, focus)) u.flags |= kUnitFlagOnRadar | kUnitFlagOnSonar;
    else u.flags &= ~(kUnitFlagOnRadar | kUnitFlagOnSonar | kUnitFlagJammed);
  }
}

void Detect(const Unit& eye, const Player* focus) {
  const UnitType& t = *eye.type;
  const int64_t r = int64_t(t.radardistance) + 2 * Px(eye.position.y), s = t.sonardistance;
  const int64_t sea = int64_t(Gs().map.seaLevel) << 16;
  ForEachUnitNear(eye, std::max(t.radardistance, t.sonardistance), [&](Unit& v) {
    // Stealth types are left out of both sensors, not only of radar.
    if (!Exists(v) || v.owner == focus || (v.type->flags & kTypeStealth)) return;
    const int64_t d2 = DistanceSquared256(eye, v);
    // Sonar takes units whose position is at or below sea level, radar those whose box top reaches
    // it. A unit that straddles the surface can be found by both.
    if (v.position.y <= sea && Within(d2, s)) v.flags |= kUnitFlagOnSonar;
    if (int64_t(v.position.y) + v.type->box.maxY >= sea && Within(d2, r)) v.flags |= kUnitFlagOnRadar;
  });
}

// Strips the contact from the units in range without asking who owns them, the focus player's
// included; those still appear on the minimap because UnitShown also accepts the owner.
void Jam(const Unit& jammer) {
  const UnitType& t = *jammer.type;
  ForEachUnitNear(jammer, t.radardistancejam, [](Unit& v) { v.flags = (v.flags & ~kUnitFlagOnRadar) | kUnitFlagJammed; });
  ForEachUnitNear(jammer, t.sonardistancejam, [](Unit& v) { v.flags = (v.flags & ~kUnitFlagOnSonar) | kUnitFlagJammed; });
}

bool IsLocal(const Player* p) {
  return p && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}

}  // namespace

void Radar_Create() {
  Radar_Free();
  // Has to come before the two surfaces below, which take their size from the picture's width and
  // height set here.
  Radar_BuildPicture();
  RadarState& r = R();
  r.finalPicture = Gfx_CreateSurface("RADAR FINAL", r.pictureWidth, r.pictureHeight);
  r.mappedPicture = Gfx_CreateSurface("RADAR MAPPED", r.pictureWidth, r.pictureHeight);
  if (r.finalPicture) Gfx_ClearSurface(r.finalPicture, 0);
  if (r.mappedPicture) Gfx_ClearSurface(r.mappedPicture, 0);
  // The rectangle is inclusive, hence the -1: a width of 126 at offset 0 spans 0 to 125.
  r.pictureRect = {r.pictureX, r.pictureY, r.pictureX + r.pictureWidth - 1, r.pictureY + r.pictureHeight - 1};
  // Assigned, not added, so blink and copy bits of an earlier game are dropped.
  r.flags = kRadarFlagRebuildMapped;
  r.blinkCounter = kRadarBlinkTicks;
}

void Radar_BuildPicture() {
  RadarState& r = R();
  const MapState& m = Gs().map;
  const int64_t w = m.widthPixels, h = m.heightPixels;
  // Cleared first, so a map without a size leaves an empty picture area and not the previous one.
  r.pictureX = r.pictureY = r.pictureWidth = r.pictureHeight = 0;
  if (w <= 0 || h <= 0) return;
  // The longer side fills the area, the shorter is scaled and centred: a map of 2048 x 4096 gives
  // width 63 at offset (126 - 63) / 2 = 31.
  if (w < h) {
    r.pictureWidth = int16_t(w * kRadarArea / h);
    r.pictureX = int16_t((kRadarArea - r.pictureWidth) / 2);
    r.pictureHeight = kRadarArea;
  } else {
    r.pictureWidth = kRadarArea;
    r.pictureHeight = int16_t(h * kRadarArea / w);
    r.pictureY = int16_t((kRadarArea - r.pictureHeight) / 2);
  }
  Gfx_FreeSurface(r.picture);
  r.picture = Gfx_CreateSurface("RADAR PICTURE", r.pictureWidth, r.pictureHeight);
  if (!r.picture) return;
  const AnmFrame* pic = m.minimap;
  // Only a plain, uncompressed picture without subframes can be read pixel by pixel; otherwise the
  // tiles are sampled.
  if (pic && pic->pixels && !pic->compressed && !pic->subFrameCount && pic->width && pic->height)
    BuildFromMinimap(r.picture, pic);
  else
    BuildFromTerrain(r.picture);
}

void Radar_Free() {
  RadarState& r = R();
  Gfx_FreeSurface(r.finalPicture);
  Gfx_FreeSurface(r.mappedPicture);
  Gfx_FreeSurface(r.picture);
  // The drawing functions test these pointers, so they must not keep pointing at freed surfaces.
  r.finalPicture = r.mappedPicture = r.picture = nullptr;
}

void Radar_Blink() {
  RadarState& r = R();
  // Checked before the decrement: 7 down to 0, then the change on the eighth tick.
  if (r.blinkCounter-- <= 0) {
    r.blinkCounter = kRadarBlinkTicks;
    r.flags ^= kRadarFlagBlink;
  }
}

void Radar_UpdateMapped() {
  RadarState& r = R();
  if (!(r.flags & kRadarFlagRebuildMapped)) return;
  // The request is cleared before the checks below, so a rebuild that finds no usable surfaces is
  // not repeated until it is asked for again.
  r.flags = uint16_t((r.flags & ~kRadarFlagRebuildMapped) | kRadarFlagCopy);
  Surface* out = r.mappedPicture;
  const Surface* in = r.picture;
  // Both pictures are read and written at the same row and column, so their sizes must agree.
  if (!out || !in || out->width != in->width || out->height != in->height) return;
  const MapState& m = Gs().map;
  const Player* focus = Focus();
  const uint8_t* gray = Gfx_GetColourTable(kGrayTable);
  const bool sightBuffers = (m.flags & kMapFlagLineOfSight) != 0;
  // Map cells are 16 pixels and sight cells 32, hence the halving.
  const int64_t cellsX = m.widthCells / 2, cellsY = m.heightCells / 2;
  for (int32_t i = 0; i < out->height; ++i) {
    const int32_t cz = int32_t(i * cellsY / out->height);
    for (int32_t j = 0; j < out->width; ++j) {
      const int32_t cx = int32_t(j * cellsX / out->width);
      const Vec3i cell{int32_t(uint32_t(cx) << 21), 0, int32_t(uint32_t(cz) << 21)};
      const uint8_t plain = in->pixels[size_t(i) * in->pitch + size_t(j)];
      uint8_t& pixel = out->pixels[size_t(i) * out->pitch + size_t(j)];
      // Unexplored ground gets a fixed colour, ground in sight its plain pixel, and explored
      // ground out of sight the grey one. Without line of sight on the map, explored is enough for
      // the plain pixel.
      if (!Player_IsPositionMapped(focus, &cell)) pixel = GuiColour(0);
      else if (!sightBuffers || Los_GetSightCount(focus, cx, cz)) pixel = plain;
      else pixel = gray ? gray[plain] : plain;
    }
  }
}

void Radar_DrawUnits() {
  GameState& gs = Gs();
  RadarState& r = R();
  // Reset before the early return, so the list never keeps dots of an earlier picture.
  gs.selection.hotRadarUnitCount = 0;
  Surface* s = r.finalPicture;
  if (!s || gs.map.widthPixels <= 0 || gs.map.heightPixels <= 0) return;
  // Starting from the mapped picture also wipes the dots and circles of the previous pass.
  if (r.mappedPicture && r.mappedPicture->width == s->width && r.mappedPicture->height == s->height)
    Gfx_CopySurface(s, r.mappedPicture, 0, 0);
  DrawUnitDots(s);
  DrawProjectiles(s);
  r.flags |= kRadarFlagCopy;
}

void Radar_UpdateCoverage() {
  GameState& gs = Gs();
  const Player* focus = Focus();
  if (gs.playerCount < 2 || !gs.units || !focus) return;
  // The order of the passes matters: reset, detection, jamming, cloak disturbance, then sight,
  // each changing flags left by those before.
  ResetCoverage(gs.units, gs.unitCount, focus);
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    const Unit& u = gs.units[i];
    if (!Exists(u) || u.owner != focus || (u.flags & kUnitFlagDying) || !(u.activity & kActivityActive)) continue;
    if (u.type->radardistance || u.type->sonardistance) Detect(u, focus);
  }
  // Runs after the detection loop has finished; in a shared loop a later detector could restore a
  // contact that a jammer had just removed.
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    const Unit& u = gs.units[i];
    if (Exists(u) && u.owner != focus && (u.activity & kActivityActive)) Jam(u);
  }
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    Unit& u = gs.units[i];
    if (!Exists(u) || !IsLocal(u.owner) || !(u.type->flags2 & kUnitCanCloak)) continue;
    if (!Ai_HasUnitNear(u.owner, &u.position, u.type->mincloakdistance)) continue;
    // Set anew in each pass where the test holds, so it ends 90 ticks after the last one: at time
    // 1000 it becomes 1090.
    u.cloakBlockTime = gs.clock.gameTime + kCloakDisturbTicks;
    u.flags |= kUnitFlagEnemyNear;
  }
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    Unit& u = gs.units[i];
    // Coming after the jamming, this gives a unit in plain sight its radar contact even when
    // jammed. Cloaked units are left out.
    if (Exists(u) && !(u.flags & kUnitFlagOnRadar) && !(u.activity & kActivityCloaked) && FocusSeesUnit(u))
      u.flags |= kUnitFlagOnRadar;
  }
}

void Radar_DrawMinimap(Surface* surface) {
  RadarState& r = R();
  if (!(r.flags & kRadarFlagCopy) || !r.finalPicture) return;
  // Cleared here so that later calls do nothing until a picture changes again.
  r.flags &= uint16_t(~kRadarFlagCopy);
  Gfx_CopySurface(surface, r.finalPicture, r.pictureX, r.pictureY);
  // Drawn on the target and not into the final picture, which therefore needs no repair when the
  // view moves.
  Gfx_DrawRect(surface, &r.viewRect, GuiColour(14));
}

void Radar_UpdateViewRect() {
  const GameState& gs = Gs();
  RadarState& r = R();
  const int64_t w = gs.map.widthPixels, h = gs.map.heightPixels;
  if (w <= 0 || h <= 0) return;
  // Scales the camera position to the picture: with a map 4032 pixels wide and a picture of 126,
  // viewX = 640 gives column 20. A view 40 cells (640 pixels) wide then ends at 20 + 20 - 1 = 39,
  // inclusive.
  const int64_t left = r.pictureWidth * int64_t(gs.camera.viewX) / w + r.pictureX;
  const int64_t top = r.pictureHeight * int64_t(gs.camera.viewY) / h + r.pictureY;
  const int64_t right = left + r.pictureWidth * (int64_t(gs.map.viewCellsX) * 16) / w - 1;
  const int64_t bottom = top + r.pictureHeight * (int64_t(gs.map.viewCellsY) * 16) / h - 1;
  // The edges are computed in 64 bits and limited before narrowing, so extreme values do not wrap.
  auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  r.viewRect = {fit(left), fit(top), fit(right), fit(bottom)};
}

void Radar_SetBlip(Unit* unit) {
  if (unit) unit->radarBlip = kRadarBlipTicks;
}

int Radar_ScalePicture(AnmFrame* frame, int32_t w, int32_t h, int32_t a, int32_t b) {
  const int64_t p = int64_t(a) - 32, q = int64_t(b) - 128;
  // The new size must fit in the pixels the frame already has, because the buffer is reused and
  // not enlarged; 0xFFFF is the most its 16-bit size fields hold.
  if (!frame || !frame->pixels || frame->compressed || frame->subFrameCount || w <= 0 || h <= 0 || p <= 0 ||
      q <= 0 || int64_t(w) * h > int64_t(frame->width) * frame->height || w > 0xFFFF || h > 0xFFFF)
    return 0;
  int64_t usedW = frame->width, usedH = frame->height, outW = w, outH = h;
  // The ratio p : q gives the shape of the picture and the part of the source that is used. With w
  // = 252, p = 1024 and q = 2048 the output is 126 wide and comes from the left half of the frame.
  if (p < q) {
    outW = w * p / q;
    usedW = frame->width * p / q;
  } else {
    outH = h * q / p;
    usedH = frame->height * q / p;
  }
  if (outW <= 0 || outH <= 0 || usedW <= 0 || usedH <= 0) return 0;
  // The frame is source and destination at once, so its pixels are copied away before it is
  // overwritten. Up to this point a failure leaves it untouched.
  AnmFrame* copy = Anm_CreateFrame("TEMP RADAR PIC", frame->width, frame->height);
  if (!copy) return 0;
  std::memcpy(copy->pixels, frame->pixels, size_t(frame->width) * frame->height);
  frame->width = uint16_t(w);
  frame->height = uint16_t(h);
  // Clears the margins that the quadrilateral will not cover.
  Anm_FillFrame(frame, 0);
  Surface target;
  Anm_SurfaceFromFrame(&target, frame);
  // Makes the corners below count from the picture's upper left pixel.
  target.originX = target.originY = 0;
  // Centres the output: 126 of 252 columns run from 63 up to, but not including, 189.
  const int32_t x0 = int32_t((w - outW) / 2), y0 = int32_t((h - outH) / 2);
  const int32_t x1 = x0 + int32_t(outW), y1 = y0 + int32_t(outH);
  const GfxPoint quad[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  // Texture corners name the last texel in use, hence the -1, while the quadrilateral's right and
  // bottom edges are exclusive.
  const int32_t u1 = int32_t(usedW) - 1, v1 = int32_t(usedH) - 1;
  const GfxTexCorner corners[4] = {{0, 0}, {u1, 0}, {u1, v1}, {0, v1}};
  Gfx_DrawTexturedQuad(&target, copy, quad, corners);
  Mem_Free(copy);
  return 1;
}
