/*
 * Runs the MakePoster command on a loaded demo battle and checks the BMP files it writes. The
 * fixture loads the scenario and supplies the offscreen surface that frames are drawn into. The
 * test compares the picture with a frame drawn afterwards from the map's corner, and checks that
 * the camera, clock, settings and map state are as they were before the command.
 */
#include "session/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/commands.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/camera.h"
#include "graphics/images.h"
#include "graphics/surface.h"
#include "graphics/terrain.h"
#include "graphics/view.h"
#include "tests/support/demo_folder.h"
#include "tests/support/scenario.h"

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A file that cannot be loaded gives an empty vector, which is why the test checks the size before
// it indexes the bytes.
std::vector<uint8_t> Load(const char* path) {
  int64_t n = 0;
  auto* bytes = static_cast<uint8_t*>(File_LoadWhole(path, &n));
  std::vector<uint8_t> out(bytes, bytes + (bytes ? n : 0));
  Mem_Free(bytes);
  return out;
}

// Only the pointers are copied, so the strings have to outlive the command's run.
CommandArgs Args(std::vector<const char*>& tokens) {
  CommandArgs a{};
  a.count = int(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) a.tokens[i] = tokens[i];
  return a;
}

// The demo battle on its 64 x 64-cell map (1024 pixels a side) in a 640 x 480 screen.
class MapPicture : public testing::Test {
 protected:
  MapPicture() {
    Scenario s;
    std::string error;
    // The checks here are EXPECT and not ASSERT because a fatal assertion returns from its
    // function, which a constructor does not allow.
    EXPECT_TRUE(Scenario_Parse(DemoScenarioText("battle.vks"), &s, &error)) << error;
    EXPECT_TRUE(Scenario_Load(s, &error)) << error;
    GameState& gs = *g_gameState;
    screen = Gfx_CreateSurface("OFFSCREEN", 640, 480);
    gs.offscreen = screen;
    View_SetViewport(640, 480);
    std::strcpy(gs.imageOutputDir, "pics");
    Camera_SetPosition(300, 200, 0);
  }
  ~MapPicture() override {
    g_gameState->offscreen = nullptr;
    Gfx_FreeSurface(screen);
    Scenario_Free();
  }

  // Members are built before the constructor's body runs, so the data folder is in place when the
  // scenario is parsed, and it is still there when the destructor frees the scenario.
  DemoDataFolder data;
  Surface* screen = nullptr;
};

TEST_F(MapPicture, AllOfASmallMapGoesIntoOneNumberedPictureAndTheGameIsLeftAsItWas) {
  GameState& gs = *g_gameState;
  gs.clock.clockFlags |= kClockPaused;
  gs.settings.flags |= kSettingsClock;
  gs.settings.textLines = 5;
  const uint16_t mapFlags = gs.map.flags;
  // The byte count is rounded up to whole 16-bit words: 5 bytes give 3 words.
  const std::vector<uint16_t> mapped(gs.map.mappedBits, gs.map.mappedBits + (gs.map.mappedBytes + 1) / 2);
  const int32_t viewX = gs.camera.viewX, viewY = gs.camera.viewY;
  std::vector<const char*> tokens = {"MakePoster", "all"};
  Game_MakePoster(Args(tokens));

  const std::vector<uint8_t> bmp = Load("pics\\screenshots\\BIGSHOT0001.bmp");
  // One byte a pixel, and rows of 1024 bytes need no padding, since BMP rows are filled up to a
  // multiple of 4.
  ASSERT_EQ(bmp.size(), size_t(BmpWriter::kHeaderLength) + 1024u * 1024u);
  // A BMP header holds the width at byte 18 and the height at byte 22.
  EXPECT_EQ(Le32(&bmp[18]), 1024u);
  EXPECT_EQ(Le32(&bmp[22]), 1024u);
  EXPECT_EQ(gs.camera.viewX, viewX);
  EXPECT_EQ(gs.camera.viewY, viewY);
  EXPECT_TRUE(gs.clock.clockFlags & kClockPaused);
  EXPECT_TRUE(gs.settings.flags & kSettingsClock);
  EXPECT_EQ(gs.settings.textLines, 5);
  EXPECT_EQ(gs.map.flags & (kMapFlagMapping | kMapFlagLineOfSight), mapFlags & (kMapFlagMapping | kMapFlagLineOfSight));
  EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), gs.map.mappedBits));

  // The picture's top-left corner is the view drawn at the map's corner: the file's rows are
  // stored bottom up, so image row r is file row 1023 - r.
  Camera_SetPosition(0, 0, 0);
  Select_BuildHotUnits();
  View_DrawFrame(1, 0);
  const GfxRect& v = gs.view.viewport;
  // Compares a coarse grid of samples. For r = 37 and c = 29 the file's row is 1023 - 37 = 986, so
  // the pixel lies 986 * 1024 + 29 bytes after the header.
  for (int r = 0; r < 400; r += 37)
    for (int c = 0; c < 512; c += 29) {
      const uint8_t shown = screen->pixels[size_t(v.top + r) * screen->pitch + size_t(v.left + c)];
      ASSERT_EQ(bmp[size_t(BmpWriter::kHeaderLength) + size_t(1023 - r) * 1024 + size_t(c)], shown) << c << "," << r;
    }

  // The next picture takes the next number; a size below the view's is raised to it.
  std::vector<const char*> small = {"MakePoster", "10", "10"};
  Game_MakePoster(Args(small));
  const std::vector<uint8_t> next = Load("pics\\screenshots\\BIGSHOT0002.bmp");
  ASSERT_GE(next.size(), size_t(BmpWriter::kHeaderLength));
  EXPECT_EQ(Le32(&next[18]), uint32_t(View_GetWidth()));
  EXPECT_EQ(Le32(&next[22]), uint32_t(View_GetHeight()));
}

}  // namespace
