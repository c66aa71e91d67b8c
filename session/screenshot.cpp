/*
 * Renders a map area as a grid of camera views, gathers each row of views in one strip and writes
 * the strips one after another to a BMP file. Game_MakePoster sizes and places the area, then
 * Game_SaveMapPicture does the work. Prepare changes live game state for the shots and hands back
 * the old values, so it must be paired with Restore, with no return between the two.
 */
#include "session/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/commands.h"
#include "foundation/crash.h"
#include "foundation/timers.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/images.h"
#include "graphics/terrain.h"
#include "graphics/view.h"
#include "world/los.h"

namespace {

constexpr int32_t kPosterWidth = 3200;
constexpr int32_t kPosterHeight = 2400;
constexpr uint16_t kMapShownBits = kMapFlagMapping | kMapFlagLineOfSight;

// What a map picture changes to show the whole map plainly, kept to be put back.
struct ShotState {
  int32_t viewX, viewY;
  uint16_t mapBits;
  uint16_t paused;
  uint16_t clock;
  int32_t textLines;
  std::vector<uint16_t> mapped;  // the explored cells: showing the whole map rewrites them
};

ShotState Prepare() {
  GameState& gs = *g_gameState;
  ShotState s{gs.camera.viewX, gs.camera.viewY, uint16_t(gs.map.flags & kMapShownBits),
              uint16_t(gs.clock.clockFlags & kClockPaused), uint16_t(gs.settings.flags & kSettingsClock),
              gs.settings.textLines, {}};
  // The size is in bytes but the cells are 16-bit, so it rounds up: 7 bytes are kept as 4 words.
  // The copy has to come before the rebuild below.
  if (gs.map.mappedBits) s.mapped.assign(gs.map.mappedBits, gs.map.mappedBits + (gs.map.mappedBytes + 1) / 2);
  gs.map.flags &= uint16_t(~kMapShownBits);
  Los_RebuildAll(1);
  gs.clock.clockFlags &= uint16_t(~kClockPaused);
  gs.settings.flags &= uint16_t(~kSettingsClock);
  gs.settings.textLines = 0;
  return s;
}

void Restore(const ShotState& s) {
  GameState& gs = *g_gameState;
  gs.clock.clockFlags = uint16_t((gs.clock.clockFlags & ~kClockPaused) | s.paused);
  gs.settings.flags = uint16_t((gs.settings.flags & ~kSettingsClock) | s.clock);
  gs.settings.textLines = s.textLines;
  Camera_SetPosition(s.viewX, s.viewY, 0);
  gs.map.flags = uint16_t((gs.map.flags & ~kMapShownBits) | s.mapBits);
  // The cells go back only into a grid of the same size, and before the last rebuild and redraw.
  if (gs.map.mappedBits && s.mapped.size() == size_t((gs.map.mappedBytes + 1) / 2))
    std::copy(s.mapped.begin(), s.mapped.end(), gs.map.mappedBits);
  Los_RebuildAll(0);
  Select_BuildHotUnits();
  View_DrawFrame(1, 1);
}

// The strip frame; half the height when the full one cannot be had.
AnmFrame* StripFrame(int32_t width, int32_t* height) {
  // With no handler set, a failed allocation can come back as null, which lets the smaller size be
  // tried.
  const OutOfMemoryHandler previous = Mem_SetOutOfMemoryHandler(nullptr);
  AnmFrame* f = Anm_CreateFrame("ScreenShot", width, *height);
  // There is one retry only: 479 rows become 239. The caller steps by the height handed back, so
  // the strips still meet.
  if (!f && *height > 1) {
    *height /= 2;
    f = Anm_CreateFrame("ScreenShot", width, *height);
  }
  Mem_SetOutOfMemoryHandler(previous);
  Main_InstallOutOfMemoryHandler();
  return f;
}

// Copies the rendered view's pixels of map rows top .. top + rows - 1 and columns from x into
// the strip at column x - areaX; the camera may have stopped short of the map's edges.
void CopyView(const Surface* screen, AnmFrame* strip, int32_t areaX, int32_t x, int32_t top, int32_t rows) {
  const GameState& gs = *g_gameState;
  const GfxRect& v = gs.view.viewport;
  // dx and dy are how far the camera stopped short of the wanted corner. With a 640-pixel view, a
  // dx of 200 leaves at most 440 columns to copy, starting 200 pixels into the view.
  const int32_t dx = x - gs.camera.viewX, dy = top - gs.camera.viewY;
  const int32_t columns = std::min<int32_t>(View_GetWidth() - dx, strip->width - (x - areaX));
  for (int32_t r = 0; r < rows && columns > 0; ++r) {
    const int32_t sy = v.top + dy + r, sx = v.left + dx;
    if (sy < 0 || sy >= screen->height || sx < 0 || sx + columns > screen->width) continue;
    std::memcpy(strip->pixels + size_t(r) * strip->width + size_t(x - areaX),
                screen->pixels + size_t(sy) * screen->pitch + size_t(sx), size_t(columns));
  }
}

}  // namespace

int Game_SaveMapPicture(const char* folder, const char* prefix, int32_t x, int32_t y, int32_t width, int32_t height) {
  GameState& gs = *g_gameState;
  const Surface* screen = gs.offscreen;
  if (!screen || width < 1 || height < 1) return 0;
  const std::string path = Image_NextNumberedName(folder, prefix, "bmp");
  BmpWriter writer;
  if (!writer.Open(path.c_str(), width, height)) return 0;
  // A 480-pixel view gives strips of 479 rows, and a view under 16 pixels high gives 1, so the
  // loop below always advances. At 479 rows a 2400-row picture ends with a strip of 5.
  int32_t stripHeight = std::max(View_GetHeight() / 16 * 16 - 1, 1);
  AnmFrame* strip = StripFrame(width, &stripHeight);
  if (!strip) return 0;
  Surface stripSurface;
  Anm_SurfaceFromFrame(&stripSurface, strip);

  // Game state changes only once the file and the strip are in hand, so the early returns above
  // have nothing to put back.
  const ShotState saved = Prepare();
  bool ok = true;
  // Every row of the area goes to the file once: strip k holds rows k x stripHeight onward.
  for (int32_t row = 0; row < height && ok; row += stripHeight) {
    const int32_t rows = std::min(stripHeight, height - row);
    Anm_FillFrame(strip, 0);
    for (int32_t column = 0; column < width; column += View_GetWidth()) {
      Camera_SetPosition(x + column, y + row, 0);
      Select_BuildHotUnits();
      View_DrawFrame(1, 0);
      CopyView(screen, strip, x, x + column, y + row, rows);
    }
    ok = writer.WriteRows(&stripSurface, rows, row, 0) != 0;
  }
  Mem_Free(strip);
  Restore(saved);
  // Close stands first in the test so that it runs even after a failed write.
  return writer.Close() && ok ? 1 : 0;
}

void Game_MakePoster(const CommandArgs& args) {
  GameState& gs = *g_gameState;
  const int32_t mapWidth = gs.map.widthPixels, mapHeight = gs.map.heightPixels;
  int32_t width = kPosterWidth, height = kPosterHeight;
  if (std::strcmp(Cmd_GetArgString(args, 1, ""), "all") == 0) {
    width = mapWidth;
    height = mapHeight;
  } else {
    width = Cmd_GetArgInt(args, 1, kPosterWidth);
    height = Cmd_GetArgInt(args, 2, kPosterHeight);
  }
  // On a map smaller than the view the map size wins, which keeps the upper bounds of the position
  // clamps below from going negative.
  width = std::min(std::max(width, View_GetWidth()), mapWidth);
  height = std::min(std::max(height, View_GetHeight()), mapHeight);
  if (width < 1 || height < 1) return;
  const int32_t cx = gs.camera.viewX + View_GetWidth() / 2, cy = gs.camera.viewY + View_GetHeight() / 2;
  const int32_t x = std::clamp(cx - width / 2, 0, mapWidth - width);
  const int32_t y = std::clamp(cy - height / 2, 0, mapHeight - height);
  char folder[sizeof gs.imageOutputDir];  // a folder name that does not fit is refused
  const int n = std::snprintf(folder, sizeof folder, "%s\\screenshots", gs.imageOutputDir);
  if (n > 0 && size_t(n) < sizeof folder) {
    File_CreatePath(gs.imageOutputDir);
    File_CreatePath(folder);
    Game_SaveMapPicture(folder, "BIGSHOT", x, y, width, height);
  }
  // Game_CountDueTicks measures from this stamp, so moving it to now keeps the time spent drawing
  // from turning into due ticks.
  gs.clock.lastTimerTime = int32_t(Env_GetTicks());
}
