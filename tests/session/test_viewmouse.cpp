#include "session/viewmouse.h"

#include <gtest/gtest.h>

#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/selection.h"
#include "tests/support/ascii_map.h"
#include "tests/support/mission_fixture.h"
#include "world/unittypes.h"

namespace {

class ViewMouseTest : public ::testing::Test {
 protected:
  ViewMouseTest() {
    GameState& gs = *g_gameState;
    gs.localPlayer = gs.focusPlayer = 0;
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(3);
    w.unitType.flags2 = kUnitCanMove;
    for (int i = 1; i <= 3; ++i) {
      w.unit(i).flags |= kUnitFlagSelectable | kUnitFlagExists;
      w.unit(i).motion = &motion;
    }
    // On flat ground at height 32 with the view at (0, 0), (x, 32, z) shows at (x + 128, z + 16).
    w.unit(1).position = Vec3i{150 << 16, 32 << 16, 150 << 16};  // (278, 166)
    w.unit(2).position = Vec3i{400 << 16, 32 << 16, 400 << 16};  // (528, 416)
    gs.camera = CameraState{};
    gs.view.viewport = GfxRect{128, 32, 639, 479};
    gs.selection.armedAction = 0;
  }
  ~ViewMouseTest() override {
    for (int i = 1; i <= 3; ++i) w.unit(i).motion = nullptr;
  }
  void Frame(uint32_t message, int32_t x, int32_t y) {
    g_gameState->frameMouseEvent = MouseEvent{x, y, 0, 0, message, 0};
    Game_UpdateViewCursor();
  }

  MissionWorld w{4};
  AsciiMap map{64, 64, {}};
  Player& p = g_gameState->players[0];
  UnitMotion motion;
};

TEST_F(ViewMouseTest, ADragSelectsTheUnitsInsideAndARightClickSendsThem) {
  Frame(MOUSE_LBUTTONDOWN, 250, 140);
  Frame(MOUSE_MOVE, 280, 180);
  Frame(MOUSE_LBUTTONUP, 300, 200);
  EXPECT_TRUE(w.unit(1).flags & kUnitFlagSelected);
  EXPECT_FALSE(w.unit(2).flags & kUnitFlagSelected);
  Frame(MOUSE_MOVE, 450, 300);
  EXPECT_EQ(g_gameState->cursorIndex, 14);  // a unit that moves, over open ground

  Frame(MOUSE_RBUTTONDOWN, 400, 300);
  const Vec3i ground = g_gameState->selection.orderPoint;
  EXPECT_EQ(ground.x >> 16, 400 - 128);
  EXPECT_EQ((ground.z >> 16) - (ground.y >> 16) / 2, 300 - 32);
  ASSERT_NE(w.unit(1).missions, nullptr);
  EXPECT_EQ(w.unit(1).missions->type, MissionWorld::Type("Move_Ground"));
  EXPECT_EQ(w.unit(1).missions->position.x, ground.x);
  EXPECT_EQ(w.unit(1).missions->position.z, ground.z);
  EXPECT_EQ(w.unit(2).missions, nullptr);
}

TEST_F(ViewMouseTest, ClicksOutsideTheViewDoNothing) {
  Frame(MOUSE_LBUTTONDOWN, 20, 20);
  Frame(MOUSE_LBUTTONUP, 20, 20);
  Frame(MOUSE_RBUTTONDOWN, 20, 20);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(w.unit(i).flags & kUnitFlagSelected) << i;
    EXPECT_EQ(w.unit(i).missions, nullptr) << i;
  }
}

}  // namespace
