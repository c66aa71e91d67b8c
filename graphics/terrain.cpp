/*
 * Draws the ground and the focus player's fog into the viewport, and lists the units whose screen
 * extents meet it. The camera position gives the first tile or fog cell and its pixel offset, and
 * the loops step on from there. Fog takes two steps: a mask in the map state notes which corners
 * of a fog cell are unexplored or out of sight, then those bits choose its picture. Fog covers or
 * greys pixels already in the surface, so the ground must be drawn first.
 */
#include "graphics/terrain.h"

#include <algorithm>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "world/los.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unittypes.h"

namespace {

// Pixel side of a ground tile, a sight cell and a fog cell alike. The 16s below are its half and
// the shift of 21 in Explored depends on it, so they change together.
constexpr int32_t kTile = 32;

// Rounds toward minus infinity, so positions left of or above the map fall in cell -1 rather than
// 0: -10 / 32 gives -1, and FloorMod then gives 22. Negating in 64 bits keeps INT32_MIN from
// overflowing.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-int64_t(a) + b - 1) / b); }
int32_t FloorMod(int32_t a, int32_t b) { return a - FloorDiv(a, b) * b; }

// The surface's clip rectangle narrowed to the view for the length of a drawing step.
class ViewClip {
 public:
  ViewClip(Surface* s, const GfxRect& view) : s_(s) {
    Gfx_GetClipRect(s, &saved_);
    // An intersection, so a caller's tighter clip still holds; if the two do not meet, left passes
    // right or top passes bottom.
    Gfx_SetClipRect(s, std::max(view.left, saved_.left), std::max(view.top, saved_.top),
                    std::min(view.right, saved_.right), std::min(view.bottom, saved_.bottom));
  }
  ~ViewClip() { Gfx_SetClipRect(s_, saved_.left, saved_.top, saved_.right, saved_.bottom); }
  ViewClip(const ViewClip&) = delete;
  ViewClip& operator=(const ViewClip&) = delete;

 private:
  Surface* s_;
  GfxRect saved_{};
};

const Player& FocusPlayer() { return g_gameState->players[g_gameState->focusPlayer]; }

uint8_t GuiColour(int k) { return g_gameState->gui.remap[k & 0xFF]; }

bool Explored(int32_t c, int32_t r) {
  // Cell to 16.16 world position: 32 pixels times 65536 is 1 << 21, so cell 3 lies at 96.0.
  const Vec3i at{int32_t(uint32_t(c) << 21), 0, int32_t(uint32_t(r) << 21)};
  return Player_IsPositionMapped(&FocusPlayer(), &at) != 0;
}

// The four mask cells whose corners the sight cell at mask position (m, n) is.
void SetCorners(uint16_t* mask, int32_t cols, int32_t rows, int32_t m, int32_t n, int shift) {
  const struct {
    int32_t dm, dn;
    uint8_t bit;
  } corners[] = {{0, 0, kFogTopLeft}, {-1, 0, kFogTopRight}, {0, -1, kFogBottomLeft}, {-1, -1, kFogBottomRight}};
  // One sight cell is a corner of up to four fog cells: the top left of (m, n), the top right of
  // the one to its left, and so on. Neighbours outside the mask are dropped.
  for (const auto& k : corners) {
    const int32_t x = m + k.dm, y = n + k.dn;
    if (x >= 0 && x < cols && y >= 0 && y < rows) mask[size_t(y) * cols + x] |= uint16_t(k.bit << shift);
  }
}

// In both bytes of the entry, bit `to` is set wherever bit `from` is.
void CopyBit(uint16_t* entry, uint8_t from, uint8_t to) {
  for (int shift : {0, 8})
    if (*entry & (from << shift)) *entry |= uint16_t(to << shift);
}

const AnmFrame* FogFrame(int first, int variant, int n) {
  const AnmSequence* seq = g_gameState->gameData.sequences.fog[first + variant];
  return Anm_SequenceFrame(seq, n);
}

}  // namespace

void Map_DrawTerrain(Surface* target) {
  const MapState& m = g_gameState->map;
  const CameraState& view = g_gameState->camera;
  if (!m.tileMap || !m.tileSet || !m.tileSet->graphics) return;
  SurfaceLock lock(target);
  Surface* s = lock.get();
  if (!s) return;
  // Declared after the lock, so the old clip rectangle is put back before the surface is unlocked.
  ViewClip clip(s, g_gameState->view.viewport);
  const GfxRect& v = g_gameState->view.viewport;
  // With viewX = -10, ox is 22 and col0 is -1: the first column is skipped as off the map, and
  // column 0 starts at v.left + 10.
  const int32_t ox = FloorMod(view.viewX, kTile), oy = FloorMod(view.viewY, kTile);
  const int32_t col0 = FloorDiv(view.viewX, kTile), row0 = FloorDiv(view.viewY, kTile);
  AnmFrame tile{};
  tile.width = tile.height = kTile;
  for (int32_t j = 0, y = v.top - oy; y <= v.bottom; ++j, y += kTile) {
    const int32_t row = row0 + j;
    if (row < 0 || row >= m.tilesY) continue;
    for (int32_t i = 0, x = v.left - ox; x <= v.right; ++i, x += kTile) {
      const int32_t col = col0 + i;
      if (col < 0 || col >= m.tilesX) continue;
      const uint16_t n = m.tileMap[size_t(row) * size_t(m.tilesX) + size_t(col)];
      if (n >= m.tileSet->count) continue;
      const uint8_t* pixels = m.tileSet->graphics + size_t(n) * kTrnTileBytes;
      // Only a tile wholly inside the view and the clip rectangle takes the direct copy; one
      // crossing an edge goes through the frame drawing instead.
      const bool whole = x >= v.left && x + kTile - 1 <= v.right && y >= v.top && y + kTile - 1 <= v.bottom &&
                         x >= s->clipLeft && x + kTile - 1 <= s->clipRight && y >= s->clipTop &&
                         y + kTile - 1 <= s->clipBottom;
      if (whole) {
        Gfx_DrawTile(s, x, y, pixels);
        continue;
      }
      tile.pixels = const_cast<uint8_t*>(pixels);
      Anm_DrawFrameOpaque(s, &tile, x, y);
    }
  }
}

void Map_BuildFogMask() {
  MapState& m = g_gameState->map;
  if (!m.fogMask) return;
  const CameraState& view = g_gameState->camera;
  const int32_t cols = m.fogColumns, rows = m.fogRows;
  // Cleared before the size check, so a mask with unusable dimensions is left without fog.
  std::fill(m.fogMask, m.fogMask + m.fogEntries, uint16_t(0));
  if (cols <= 0 || rows <= 0 || uint64_t(cols) * uint64_t(rows) > m.fogEntries) return;
  // Fog cells lie half a tile off the ground, their corners at the centres of sight cells. viewX =
  // 40 gives c0 = 0, a first cell starting at world x 16; viewX = 52 gives c0 = 1, starting at 48.
  const int32_t c0 = FloorDiv(view.viewX, kTile) - (FloorMod(view.viewX, kTile) < 16 ? 1 : 0);
  const int32_t r0 = FloorDiv(view.viewY, kTile) - (FloorMod(view.viewY, kTile) < 16 ? 1 : 0);
  const Player& player = FocusPlayer();
  const int32_t mapW = m.widthCells / 2, mapH = m.heightCells / 2;
  const bool sightBuffers = (m.flags & kMapFlagLineOfSight) != 0;
  // One sight cell more than the mask each way: the last cells' right and lower corners.
  for (int32_t n = 0; n <= rows; ++n) {
    const int32_t r = r0 + n;
    if (r < 0 || r >= mapH) continue;
    for (int32_t k = 0; k <= cols; ++k) {
      const int32_t c = c0 + k;
      if (c < 0 || c >= mapW) continue;
      // The high byte collects corners without a sight count, the low byte unexplored ones.
      // Without sight buffers the high byte stays zero.
      if (sightBuffers && !Los_GetSightCount(&player, c, r)) SetCorners(m.fogMask, cols, rows, k, n, 8);
      if (!Explored(c, r)) SetCorners(m.fogMask, cols, rows, k, n, 0);
    }
  }
  // Past the map's edges the ground continues its neighbouring row or column: the mask row or
  // column that straddles an edge takes the bits of its inner corners for its outer ones.
  auto row = [&](int32_t n, uint8_t from1, uint8_t to1, uint8_t from2, uint8_t to2) {
    if (n < 0 || n >= rows) return;
    for (int32_t k = 0; k < cols; ++k) {
      CopyBit(&m.fogMask[size_t(n) * cols + k], from1, to1);
      CopyBit(&m.fogMask[size_t(n) * cols + k], from2, to2);
    }
  };
  auto column = [&](int32_t k, uint8_t from1, uint8_t to1, uint8_t from2, uint8_t to2) {
    if (k < 0 || k >= cols) return;
    for (int32_t n = 0; n < rows; ++n) {
      CopyBit(&m.fogMask[size_t(n) * cols + k], from1, to1);
      CopyBit(&m.fogMask[size_t(n) * cols + k], from2, to2);
    }
  };
  // With r0 = -1, mask row 0 has its upper corners off the map, where the loop above set nothing,
  // so they copy the lower ones. Where a row and a column edge meet, the two passes together
  // spread the single inner corner to all four.
  if (r0 < 0) row(-1 - r0, kFogBottomLeft, kFogTopLeft, kFogBottomRight, kFogTopRight);
  if (r0 + rows > mapH - 1) row(mapH - 1 - r0, kFogTopLeft, kFogBottomLeft, kFogTopRight, kFogBottomRight);
  if (c0 < 0) column(-1 - c0, kFogTopRight, kFogTopLeft, kFogBottomRight, kFogBottomLeft);
  if (c0 + cols > mapW - 1) column(mapW - 1 - c0, kFogTopLeft, kFogTopRight, kFogBottomLeft, kFogBottomRight);
}

void Map_DrawFog(Surface* target) {
  MapState& m = g_gameState->map;
  if (!m.fogMask) return;
  // A camera move or a change of sight reaches the mask only once this flag is cleared or the mask
  // is built anew.
  if (!(m.flags & kMapFlagFogPictureCurrent)) {
    Map_BuildFogMask();
    m.flags |= kMapFlagFogPictureCurrent;
  }
  SurfaceLock lock(target);
  Surface* s = lock.get();
  if (!s) return;
  const CameraState& view = g_gameState->camera;
  ViewClip clip(s, g_gameState->view.viewport);
  const int32_t rx = FloorMod(view.viewX, kTile), ry = FloorMod(view.viewY, kTile);
  // Must agree with c0 and r0 in Map_BuildFogMask: at viewX = 40, rx is 8 and dx is -24, which is
  // world x 16 again.
  const int32_t dx = rx < 16 ? -16 - rx : 16 - rx, dy = ry < 16 ? -16 - ry : 16 - ry;
  // Equals c0 + r0 + 2, so i + j + variant depends on the ground cell alone and a cell keeps its
  // picture while the view scrolls.
  const int32_t variant = FloorDiv(view.viewX + 16, kTile) + FloorDiv(view.viewY + 16, kTile);
  const int phase = FloorMod(view.viewX + view.viewY, 2);
  const bool dithered = (g_gameState->settings.displayOptions & kDisplayDitheredFog) != 0;
  const int32_t cols = m.fogColumns, rows = m.fogRows;
  if (cols <= 0 || rows <= 0 || uint64_t(cols) * uint64_t(rows) > m.fogEntries) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      const uint16_t entry = m.fogMask[size_t(i) * cols + j];
      const uint8_t black = Fog_Black(entry), grey = Fog_Grey(entry);
      const int32_t x = g_gameState->view.viewport.left + dx + kTile * j, y = g_gameState->view.viewport.top + dy + kTile * i;
      const GfxRect cell{x, y, x + kTile - 1, y + kTile - 1};
      const int v = FloorMod(i + j + variant, 4);
      if (black == kFogAll) {
        Gfx_FillRect(s, &cell, GuiColour(0));
        continue;
      }
      if (grey == kFogAll) {
        if (dithered) Gfx_StippleRect(s, &cell, phase);
        else Gfx_GrayRect(s, &cell);
      } else if (grey) {
        // A zero mask draws nothing, so frames start at mask 1: corner bits of 5 pick frame 4.
        const AnmFrame* f = FogFrame(kFogGray1, v, (grey & kFogAll) - 1);
        if (dithered) Anm_DrawFrameStipple(s, f, x, y, phase);
        else Anm_GrayUnderFrame(s, f, x, y);
      }
      // Drawn after the grey, so that unexplored corners cover it.
      if (black) Anm_DrawFrame(s, FogFrame(kFogBlack1, v, (black & kFogAll) - 1), x, y);
    }
  }
}

void Select_BuildHotUnits() {
  GameState& gs = *g_gameState;
  UnitArray& a = gs.unitArray;
  a.hotUnitCount = 0;
  if (!a.hotUnits || !gs.units) return;
  uint16_t* list = reinterpret_cast<uint16_t*>(a.hotUnits);
  // The list holds 16-bit unit indices; the loop stops at this capacity, leaving later units out.
  const size_t capacity = std::min<size_t>(size_t(a.unitsPerPlayer) * 10u, 0xFFFF);
  const CameraState& view = g_gameState->camera;
  const GfxRect& v = g_gameState->view.viewport;
  const Player* focus = &gs.players[gs.focusPlayer];
  for (uint32_t i = 0; i < gs.unitCount && a.hotUnitCount < capacity; ++i) {
    const Unit& u = gs.units[i];
    if (!u.typeIndex || !u.type) continue;
    const UnitTypeBox& box = u.type->box;
    const int64_t x = u.position.x >> 16, y = u.position.y >> 16, z = u.position.z >> 16;
    int64_t b = y + (box.minY >> 16);
    if ((u.flags & kUnitLayerMask) != kUnitLayerGround) {
      // Off the ground layer, the extent is stretched down to the terrain if that is lower. With
      // the unit's base at 100 and ground at 20, bottom moves 40 pixels down the screen.
      if (const PlotCell* cell = Map_GetPlotCellAt(&u.position); cell && cell->height < b) b = cell->height;
    }
    const int64_t left = x + (box.minX >> 16) - view.viewX + kGameViewLeft;
    const int64_t right = x + (box.maxX >> 16) - view.viewX + kGameViewLeft;
    // Height counts half on the screen: the top edge joins the smallest z with the greatest
    // height, the bottom edge the largest z with the lowest.
    const int64_t top = z + (box.minZ >> 16) - (y + (box.maxY >> 16)) / 2 - view.viewY + kGameViewTop;
    const int64_t bottom = z + (box.maxZ >> 16) - b / 2 - view.viewY + kGameViewTop;
    if (right < v.left || left > v.right || bottom < v.top || top > v.bottom) continue;
    // The focus player's own units need no visibility test.
    if (u.owner != focus && !Player_CanSeeUnit(focus, &u)) continue;
    list[a.hotUnitCount++] = uint16_t(i);
  }
}

// Returns the list of the last Select_BuildHotUnits, as indices into the unit array in ascending
// order. Without a list the count is 0 and the pointer null.
const uint16_t* Select_GetHotUnits(uint32_t* count) {
  const UnitArray& a = g_gameState->unitArray;
  *count = a.hotUnits ? std::min<uint32_t>(a.hotUnitCount, uint32_t(a.unitsPerPlayer) * 10u) : 0;
  return reinterpret_cast<const uint16_t*>(a.hotUnits);
}
