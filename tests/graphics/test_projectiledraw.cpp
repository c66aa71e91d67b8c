/*
 * Draws projectiles of several render types with Weapon_DrawProjectiles and compares the resulting
 * palette indices with positions and colours worked out by hand. The fixture replaces parts of the
 * global game state with a small explored map, a camera at the origin and an empty projectile
 * pool. A test sets up the shared weapon, adds shots to the pool, draws them and checks the
 * picture. With this view a world point (x, y, z) lands at screen (128 + x, 32 + z - y / 2), which
 * is where the expected coordinates come from.
 */
#include "graphics/projectiledraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "foundation/memory.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/test_sequence.h"

namespace {

// No colour the tests expect to be drawn, blended ones included, equals 100, so a changed pixel
// cannot pass for background.
constexpr uint8_t kBackground = 100;

class ProjectileDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    GameState& gs = *g_gameState;
    savedMap = gs.map;
    savedPool = std::make_unique<ProjectilePool>(gs.projectiles);
    // With the slots empty, a test sees only the sequences it installs. Those belong to objects
    // local to the test, so TearDown has to put the saved pointers back.
    for (int i = 0; i < kFxSequenceCount; ++i) {
      savedFx[i] = gs.gameData.sequences.fx[i];
      gs.gameData.sequences.fx[i] = nullptr;
    }
    savedRemap = {gs.gui.remap[3], gs.gui.remap[4]};
    // The remapped values differ from their indices, so finding 33 on the screen proves that
    // colour 3 went through the table.
    gs.gui.remap[3] = 33, gs.gui.remap[4] = 44;
    gs.projectiles.count = 0;
    gs.map = MapState{};
    gs.map.widthCells = gs.map.heightCells = 8;  // 4 x 4 sight cells
    mapped.assign(16, 1);                         // all explored by player 0
    gs.map.mappedBits = mapped.data();
    // 16 entries of two bytes.
    gs.map.mappedBytes = 32;
    gs.focusPlayer = 0;
    gs.players[0].playerNumber = 0;
    // Shell frames and flame end times below are worked out from this time.
    gs.clock.gameTime = 10;
    g_gameState->camera = CameraState{};
    g_gameState->view.viewport = GfxRect{128, 32, 255, 159};
    InstallArithmeticTables();  // alpha (s + d) / 2
  }
  void TearDown() override {
    GameState& gs = *g_gameState;
    // Must happen before the fixture is destroyed, because the test map points into `mapped`.
    gs.map = savedMap;
    gs.projectiles = *savedPool;
    for (int i = 0; i < kFxSequenceCount; ++i) gs.gameData.sequences.fx[i] = savedFx[i];
    gs.gui.remap[3] = savedRemap.first, gs.gui.remap[4] = savedRemap.second;
    // Also covers a lens test that stops at a failed ASSERT before its own reset.
    Effect_LensFrame() = nullptr;
    RemoveColourTables();
  }
  // A projectile in flight from `from` to `at` (pixels).
  Projectile& Shot(Vec3i from, Vec3i at) {
    // Appends to the pool and returns the record itself, so a caller can set further fields such
    // as endTime before drawing.
    ProjectilePool& pool = g_gameState->projectiles;
    Projectile& p = pool.records[pool.count++];
    // Clears what an earlier shot left in the slot; a stale burstLeft, for one, would keep the new
    // shot from being drawn.
    p = Projectile{};
    p.weapon = &weapon;
    // Pool coordinates are 16.16 fixed point: pixel 10 is stored as 655360.
    p.launchPoint = {from.x << 16, from.y << 16, from.z << 16};
    p.position = {at.x << 16, at.y << 16, at.z << 16};
    return p;
  }
  // A failed ASSERT leaves only this helper, at the first wrong pixel; the calling test carries
  // on.
  static void Expect(const TestPicture& p, const std::function<uint8_t(int, int)>& expected) {
    for (int y = 0; y < p.surface.height; ++y)
      for (int x = 0; x < p.surface.width; ++x) ASSERT_EQ(p.at(x, y), expected(x, y)) << x << "," << y;
  }

  // Shots hold a pointer to this one object, so changing it also changes shots already in the
  // pool.
  WeaponType weapon{};
  std::vector<uint16_t> mapped;
  MapState savedMap{};
  std::unique_ptr<ProjectilePool> savedPool;
  AnmSequence* savedFx[kFxSequenceCount]{};
  std::pair<uint8_t, uint8_t> savedRemap;
  // Keeps what earlier draws in the same test left; tests needing a clean picture make their own.
  TestPicture screen{256, 192, kBackground};
};

TEST_F(ProjectileDrawTest, ALineFromThePreviousPointToThePosition) {
  weapon.renderType = kRenderLine;
  weapon.color = 3;  // GUI colour 3 is 33 here
  Shot({10, 0, 10}, {20, 0, 10});
  Weapon_DrawProjectiles(&screen.surface);
  // (10, 0, 10) projects to (138, 42), (20, 0, 10) to (148, 42).
  Expect(screen, [](int x, int y) { return y == 42 && x >= 138 && x <= 148 ? uint8_t(33) : kBackground; });
}

TEST_F(ProjectileDrawTest, TheSecondColourRunsBesideTheLine) {
  weapon.renderType = kRenderLine;
  weapon.color = 3, weapon.color2 = 4;
  // Wider than high, drawn right to left: the second line one pixel higher.
  Shot({20, 0, 10}, {10, 0, 10});
  Weapon_DrawProjectiles(&screen.surface);
  // The casts give every return the type uint8_t, which a lambda without a declared return type
  // requires.
  Expect(screen, [](int x, int y) {
    if (x < 138 || x > 148) return kBackground;
    return y == 42 ? uint8_t(33) : y == 41 ? uint8_t(44) : kBackground;
  });
  // Higher than wide: from one pixel left of the upper end to one right of the lower end.
  g_gameState->projectiles.count = 0;
  Shot({10, 0, 20}, {10, 0, 10});
  TestPicture tall(256, 192, kBackground);
  Weapon_DrawProjectiles(&tall.surface);
  EXPECT_EQ(tall.at(137, 42), 44);
  EXPECT_EQ(tall.at(139, 52), 44);
  // The second line crosses column 138 on its way from 137 to 139, so 33 in every row also shows
  // that the first colour wins there.
  for (int y = 42; y <= 52; ++y) EXPECT_EQ(tall.at(138, y), 33) << y;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      if (tall.at(x, y) != kBackground) {
        ASSERT_TRUE(x >= 137 && x <= 139 && y >= 42 && y <= 52) << x << "," << y;
      }
}

TEST_F(ProjectileDrawTest, OnlyWhatTheFocusPlayerSeesIsDrawn) {
  weapon.renderType = kRenderLine;
  weapon.color = 3;
  Shot({10, 0, 10}, {20, 0, 10});
  // With sight buffers: the sight cell (0, 0) is not in sight.
  std::vector<uint16_t> sight(16, 0);
  Player& p = g_gameState->players[0];
  uint16_t* savedBuffer = p.losBuffer;
  const int32_t w = p.losWidth, h = p.losHeight;
  p.losBuffer = sight.data(), p.losWidth = p.losHeight = 4;
  g_gameState->map.flags = kMapFlagLineOfSight;
  Weapon_DrawProjectiles(&screen.surface);
  Expect(screen, [](int, int) { return kBackground; });
  sight[0] = 1;
  Weapon_DrawProjectiles(&screen.surface);
  EXPECT_EQ(screen.at(140, 42), 33);
  // TearDown does not restore these player fields, and the buffer is local to this test.
  p.losBuffer = savedBuffer, p.losWidth = w, p.losHeight = h;
  // Without them the explored bit decides; a burst template is never drawn.
  g_gameState->map.flags = 0;
  mapped[0] = 0;
  TestPicture unexplored(256, 192, kBackground);
  Weapon_DrawProjectiles(&unexplored.surface);
  Expect(unexplored, [](int, int) { return kBackground; });
  // Explored again, so burstLeft alone can be what keeps the shot off the picture.
  mapped[0] = 1;
  g_gameState->projectiles.records[0].burstLeft = 2;
  Weapon_DrawProjectiles(&unexplored.surface);
  Expect(unexplored, [](int, int) { return kBackground; });
}

TEST_F(ProjectileDrawTest, ShellsByColourWithTheirShadow) {
  TestSequence shadow({0}, 3, 3), shell({50, 51, 52});
  g_gameState->gameData.sequences.fx[kFxShadow] = &shadow.sequence;
  g_gameState->gameData.sequences.fx[kFxShell1] = &shell.sequence;
  weapon.renderType = kRenderShell;
  // Colour 255 gives neither shadow nor shell, 7 gives the shadow alone, and 0 takes its shell
  // from fx[kFxShell1].
  const struct {
    uint8_t color;
    bool shadow;
    int shellColour;  // -1 none
  } cases[] = {{255, false, -1}, {7, true, -1}, {0, true, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.color));
    weapon.color = c.color;
    g_gameState->projectiles.count = 0;
    Projectile& p = Shot({0, 0, 0}, {30, 20, 40});
    p.groundHeight = 10;
    p.fireTime = 3;  // (10 - 3) mod 3 = 1: the second frame
    TestPicture s(256, 192, kBackground);
    Weapon_DrawProjectiles(&s.surface);
    // The shadow at (30, 40 - 10 / 2) projected, (158, 67), blended: 50 on 157..159 x 66..68;
    // the shell at (158, 40 - 10 + 32) = (158, 62).
    Expect(s, [&c](int x, int y) {
      // The shell is drawn opaque: 51 arrives unchanged, while the shadow's 0 is averaged with 100
      // to 50.
      if (c.shellColour >= 0 && x == 158 && y == 62) return uint8_t(c.shellColour);
      if (c.shadow && x >= 157 && x <= 159 && y >= 66 && y <= 68) return uint8_t(50);
      return kBackground;
    });
  }
}

TEST_F(ProjectileDrawTest, FlameFramesFollowTheTimeLeft) {
  TestSequence flame({60, 70, 80, 90});
  g_gameState->gameData.sequences.fx[kFxFlameStream] = &flame.sequence;
  weapon.renderType = kRenderFlame;
  weapon.weaponTimer = 40;
  // Frame 4 - left x 4 / 40, blended over 100.
  const struct {
    // The division drops the remainder: 41 left gives 164 / 40 = 4, frame 0, just as 40 does. With
    // 50 left the frame is -1, and with 0 or 1 left it is 4, past the last one, so nothing is
    // drawn.
    int32_t left;
    int colour;  // -1 nothing
  } cases[] = {{30, (70 + 100) / 2}, {40, (60 + 100) / 2}, {41, (60 + 100) / 2}, {50, -1},
               {0, -1},  {1, -1},  {10, (90 + 100) / 2}};  // 10 left: frame 4 - 1 = 3
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    g_gameState->projectiles.count = 0;
    Shot({0, 0, 0}, {30, 0, 40}).endTime = g_gameState->clock.gameTime + c.left;
    TestPicture s(256, 192, kBackground);
    Weapon_DrawProjectiles(&s.surface);
    Expect(s, [&c](int x, int y) { return c.colour >= 0 && x == 158 && y == 72 ? uint8_t(c.colour) : kBackground; });
  }
  // A weapon timer of 0 draws nothing rather than dividing by it.
  weapon.weaponTimer = 0;
  // The pool still holds the shot with 10 left, which drew frame 3 above, so the zero timer alone
  // must stop it.
  Weapon_DrawProjectiles(&screen.surface);
  Expect(screen, [](int, int) { return kBackground; });
}

TEST_F(ProjectileDrawTest, LightningNeedsFivePixelsAndLeavesTheGameGeneratorAlone) {
  weapon.renderType = kRenderLightning;
  weapon.color = 3;
  Shot({10, 0, 10}, {14, 0, 10});  // 4 pixels: no whole step
  Weapon_DrawProjectiles(&screen.surface);
  Expect(screen, [](int, int) { return kBackground; });
  g_gameState->projectiles.count = 0;
  Shot({10, 0, 10}, {60, 0, 10});  // 50 pixels: ten steps
  // Seeding twice alike gives the same next number unless the drawing in between takes from this
  // generator or reseeds it.
  Math_SeedRandom(5);
  const int32_t expected = Math_Random(100000);
  Math_SeedRandom(5);
  Weapon_DrawProjectiles(&screen.surface);
  EXPECT_EQ(Math_Random(100000), expected);
  // Every step ends within 5 pixels of the path in each axis: x within 133..193, screen y
  // within 42 +- 5 +- 2.
  int drawn = 0;
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      if (screen.at(x, y) == kBackground) continue;
      ++drawn;
      ASSERT_EQ(screen.at(x, y), 33);
      ASSERT_TRUE(x >= 133 && x <= 193 && y >= 35 && y <= 49) << x << "," << y;
    }
  // Only a lower bound, because the bolt's exact path is not fixed here.
  EXPECT_GT(drawn, 20);
}

TEST_F(ProjectileDrawTest, TheLensOnlyInsideTheView) {
  // A background of stripes, so that the lens's magnification shows.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) screen.at(x, y) = uint8_t(x % 7 + 10 * (y % 5));
  const std::vector<uint8_t> before = screen.pixels;
  AnmFrame* lens = Anm_CreateLensFrame(22, 22, 8.0);
  ASSERT_NE(lens, nullptr);
  Effect_LensFrame() = lens;
  weapon.renderType = kRenderLens;
  // The surface does have pixels at x 108, so it is the viewport's left edge at 128 that must hold
  // the lens back.
  Shot({0, 0, 0}, {-20, 0, 40});  // x 108: left of the view
  Weapon_DrawProjectiles(&screen.surface);
  EXPECT_EQ(screen.pixels, before);
  // Moves the shot to 128 + 40 = 168, well inside the view.
  g_gameState->projectiles.records[0].position.x = 40 << 16;
  Weapon_DrawProjectiles(&screen.surface);
  EXPECT_NE(screen.pixels, before);
  // Outside the lens's rectangle (168 +- 11, 72 +- 11) nothing changed.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      if (x < 157 || x > 179 || y < 61 || y > 83) {
        ASSERT_EQ(screen.at(x, y), before[size_t(y) * 256 + x]) << x << "," << y;
      }
  // Cleared before the frame is freed, so that the global does not point at released memory.
  Effect_LensFrame() = nullptr;
  Mem_Free(lens);
}

}  // namespace
