#include "session/viewmouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "graphics/camera.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "platform/window.h"
#include "tests/support/ascii_map.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/buildmenu.h"
#include "world/features.h"
#include "world/map.h"
#include "world/model.h"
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
    gs.radar.pictureRect = EnvRect{10, 40, 73, 103};  // 64 x 64 for the 1024 x 1024 map
    gs.viewMouse = ViewMouseState{};
    gs.selection.armedAction = 1;
    gs.settings.interfaceType = 1;
    screen_.width = 640;
    screen_.height = 480;
    gs.offscreen = &screen_;
    FakeClock_Install();
    Sound_PlayRecord() = {};
  }
  ~ViewMouseTest() override {
    GameState& gs = *g_gameState;
    for (int i = 1; i <= 3; ++i) w.unit(i).motion = nullptr;
    gs.offscreen = nullptr;
    gs.camera = CameraState{};
    gs.radar.pictureRect = EnvRect{};
    gs.settings.interfaceType = 0;
    Win_SetKeyHeld(WIN_KEY_SHIFT, false);
    Input_SetMouseState(MouseEvent{});
    FakeClock_Remove();
  }
  // One frame with the mouse at (x, y): the event the game sees and the mouse state agree.
  void Frame(uint32_t message, int32_t x, int32_t y, uint32_t keys = 0) {
    const MouseEvent event{x, y, keys, 0, message, 0};
    Input_SetMouseState(event);
    g_gameState->frameMouseEvent = event;
    Game_UpdateViewCursor();
  }
  uint8_t Flags() const { return g_gameState->viewMouse.cursorFlags; }
  bool Selected(int i) { return (w.unit(i).flags & kUnitFlagSelected) != 0; }
  void SelectOnly(int i) {
    for (int k = 1; k <= 3; ++k) w.unit(k).flags &= ~kUnitFlagSelected;
    w.unit(i).flags |= kUnitFlagSelected;
  }
  static Vec3i Px(int32_t x, int32_t y, int32_t z) { return Vec3i{x << 16, y << 16, z << 16}; }
  void ExpectMoveTo(int i, int32_t x, int32_t z) {
    ASSERT_NE(w.unit(i).missions, nullptr) << i;
    EXPECT_EQ(w.unit(i).missions->type, MissionWorld::Type("Move_Ground"));
    EXPECT_EQ(w.unit(i).missions->position.x, x << 16);
    EXPECT_EQ(w.unit(i).missions->position.z, z << 16);
  }

  MissionWorld w{4};
  AsciiMap map{64, 64, {}};
  Player& p = g_gameState->players[0];
  UnitMotion motion;
  Surface screen_{};
};

constexpr uint32_t kLeft = 1, kRight = 2, kShift = 4, kCtrl = 8;

TEST_F(ViewMouseTest, ADragSelectsTheUnitsInsideAndARightClickSendsThem) {
  Frame(MOUSE_LBUTTONDOWN, 250, 140);
  Frame(MOUSE_MOVE, 280, 180);
  Frame(MOUSE_LBUTTONUP, 300, 200);
  EXPECT_TRUE(w.unit(1).flags & kUnitFlagSelected);
  EXPECT_FALSE(w.unit(2).flags & kUnitFlagSelected);
  // With interface type 0 the left button orders too, so its cursor shows the order.
  g_gameState->settings.interfaceType = 0;
  Frame(MOUSE_MOVE, 450, 300);
  EXPECT_EQ(g_gameState->cursorIndex, 14);  // a unit that moves, over open ground
  g_gameState->settings.interfaceType = 1;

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

// The view shows (x, 32, z) of the flat map at (x + 128, z + 16); the minimap picture maps one
// of its pixels to 16 map pixels.
TEST_F(ViewMouseTest, TheCursorPointFollowsTheViewTheMinimapOrTheViewportsNearestEdge) {
  struct Case {
    int32_t x, y;
    uint8_t flags;
    int32_t px, pz;  // the order point, whole pixels (y is the ground, 32)
    int16_t cellX, cellZ;
  };
  const Case cases[] = {
      {400, 300, kCursorOverView | kCursorOverMap, 272, 284, 17, 17},
      {128, 32, kCursorOverView | kCursorOverMap, 0, 16, 0, 1},           // the view's corner
      {20, 200, 0, 0, 184, 0, 11},                                       // the side bar
      {700, 500, 0, 511, 463, 31, 28},                                   // past the view's corner
      {30, 50, kCursorOverMinimap | kCursorOverMap, 320, 176, 20, 11},   // (20, 10) in the picture
      // Its right edge counts; the map's last column has no ground and reads as the sea (16).
      {73, 41, kCursorOverMinimap | kCursorOverMap, 1008, 24, 63, 1},
  };
  for (const Case& c : cases) {
    g_gameState->viewMouse.cursorFlags = kCursorOverMinimap | kCursorOverView | kCursorOverMap;
    const MouseEvent event{c.x, c.y, 0, 0, MOUSE_MOVE, 0};
    Game_UpdateCursorPoint(&event);
    const Vec3i& point = g_gameState->selection.orderPoint;
    EXPECT_EQ(Flags(), c.flags) << c.x << "," << c.y;
    EXPECT_EQ(point.x, c.px << 16) << c.x << "," << c.y;
    EXPECT_EQ(point.z, c.pz << 16) << c.x << "," << c.y;
    EXPECT_EQ(g_gameState->viewMouse.cellX, c.cellX) << c.x << "," << c.y;
    EXPECT_EQ(g_gameState->viewMouse.cellZ, c.cellZ) << c.x << "," << c.y;
    EXPECT_EQ(g_gameState->viewMouse.featureUnderCursor, 0xFFFF) << "the map has no features";
  }
  // Just outside the picture, left of the view: neither.
  const MouseEvent outside{74, 60, 0, 0, MOUSE_MOVE, 0};
  Game_UpdateCursorPoint(&outside);
  EXPECT_EQ(Flags(), 0);
  // While a rectangle is dragged the minimap is not looked at: the point is on the view's edge.
  g_gameState->viewMouse.cursorFlags = kCursorRectDrag;
  const MouseEvent overMinimap{30, 50, 0, 0, MOUSE_MOVE, 0};
  Game_UpdateCursorPoint(&overMinimap);
  EXPECT_EQ(Flags(), kCursorRectDrag);
  EXPECT_EQ(g_gameState->selection.orderPoint.x, 0);
  EXPECT_EQ(g_gameState->selection.orderPoint.z, 34 << 16);
}

// A two-cell feature of type 2 whose origin is cell (17, 17): both its cells name it.
TEST_F(ViewMouseTest, TheFeatureUnderTheCursorIsTheOneOnItsPlotCell) {
  FeatureType types[3] = {};
  FeatureState& features = g_gameState->features;
  const FeatureState saved = features;
  features.types = types;
  features.typeCount = 3;
  map.Cell(17, 17).featureCode = 2;
  map.Cell(18, 17).featureCode = kCellFeaturePart;
  map.Cell(18, 17).originXDistance = 1;
  const struct {
    int32_t x;
    uint16_t feature;
  } cases[] = {{400, 2}, {400 + 16, 2}, {400 - 16, 0xFFFF}, {400 + 32, 0xFFFF}};
  for (const auto& c : cases) {
    const MouseEvent event{c.x, 300, 0, 0, MOUSE_MOVE, 0};
    Game_UpdateCursorPoint(&event);
    EXPECT_EQ(g_gameState->viewMouse.featureUnderCursor, c.feature) << c.x;
  }
  features = saved;
}

TEST_F(ViewMouseTest, TheViewAndMinimapPointsOfTheHelpers) {
  Camera_SetPosition(160, 320, 0);
  Vec3i ground{};
  Game_ScreenToGround(400, 300, &g_gameState->camera, &ground);
  EXPECT_EQ(ground.x, 432 << 16);
  EXPECT_EQ(ground.y, 32 << 16);
  EXPECT_EQ(ground.z, 604 << 16);

  Input_SetMouseState(MouseEvent{30, 50, 0, 0, MOUSE_MOVE, 0});
  Vec3i point{};
  ASSERT_EQ(Game_MinimapToMap(&point), 1);
  EXPECT_EQ(point.x, 320);
  EXPECT_EQ(point.y, 32);
  EXPECT_EQ(point.z, 160);
  g_gameState->radar.pictureRect = EnvRect{10, 40, 9, 39};  // an empty picture
  point = Vec3i{7, 7, 7};
  EXPECT_EQ(Game_MinimapToMap(&point), 0);
  EXPECT_EQ(point.x, 7);
}

// The cursor for the armed action over what lies under the mouse.
TEST_F(ViewMouseTest, TheCursorShowsWhatTheArmedActionWouldDoThere) {
  struct Case {
    int interfaceType;
    uint8_t armed;
    bool selected;  // unit 2 selected
    int32_t x, y;
    int cursor;
  };
  const Case cases[] = {
      {0, kActionDefault, true, 400, 300, 14},  // the left button moves the unit there
      {1, kActionDefault, true, 400, 300, 19},  // the left button only selects
      {0, kActionDefault, false, 400, 300, 19}, // nothing selected
      {1, kActionMove, true, 400, 300, 14},
      {0, kActionDefault, true, 20, 200, 19},   // the side bar
      {0, kActionDefault, true, 30, 50, 14},    // the minimap
  };
  for (const Case& c : cases) {
    g_gameState->settings.interfaceType = c.interfaceType;
    g_gameState->selection.armedAction = c.armed;
    g_gameState->cursorIndex = 0;
    for (int k = 1; k <= 3; ++k) w.unit(k).flags &= ~kUnitFlagSelected;
    if (c.selected) w.unit(2).flags |= kUnitFlagSelected;
    Frame(MOUSE_MOVE, c.x, c.y);
    EXPECT_EQ(g_gameState->cursorIndex, c.cursor) << c.interfaceType << " " << int(c.armed) << " " << c.x;
  }
  // Placing a building, the placement decides and the cursor is left alone.
  g_gameState->selection.armedAction = kActionBuild;
  g_gameState->cursorIndex = 7;
  Frame(MOUSE_MOVE, 400, 300);
  EXPECT_EQ(g_gameState->cursorIndex, 7);
}

// Unit 2 is selected and interface type 0 lets the left button order: a click moves it to the
// point under the release, a rectangle (here an empty one) clears the selection.
TEST_F(ViewMouseTest, APressAndReleaseIsAClickOnlyWhenShortAndSmall) {
  struct Case {
    int32_t dx, dy;
    int units;  // timer units between press and release
    bool click;
  };
  const Case cases[] = {
      {31, 0, 0, true},   {32, 0, 0, false},  {0, 31, 0, true},    {0, 32, 0, false},
      {-31, -31, 24, true}, {0, 0, 25, false}, {31, 31, 24, true}, {-32, 0, 24, false},
  };
  g_gameState->settings.interfaceType = 0;
  for (const Case& c : cases) {
    SelectOnly(2);
    Mission_ClearQueue(&w.unit(2), 1);
    Frame(MOUSE_LBUTTONDOWN, 200, 100, kLeft);
    EXPECT_TRUE(Flags() & kCursorRectDrag);
    EXPECT_EQ(g_gameState->cursorIndex, 19);
    FakeClock_AdvanceUnits(c.units);
    Frame(MOUSE_MOVE, 200 + c.dx, 100 + c.dy, kLeft);
    Frame(MOUSE_LBUTTONUP, 200 + c.dx, 100 + c.dy);
    const int32_t(*r)[3] = g_gameState->selection.dragCorners;
    EXPECT_EQ(r[0][0], 72);
    EXPECT_EQ(r[0][2], 84);
    EXPECT_EQ(r[1][0], 72 + c.dx);
    EXPECT_EQ(r[1][1], 32);
    EXPECT_EQ(r[1][2], 84 + c.dy);
    EXPECT_FALSE(Flags() & kCursorRectDrag);
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " after " << c.units);
    EXPECT_EQ(Selected(2), c.click);
    if (c.click) ExpectMoveTo(2, 72 + c.dx, 84 + c.dy);
    else EXPECT_EQ(w.unit(2).missions, nullptr);
  }
}

TEST_F(ViewMouseTest, TheRectanglesCornerFollowsTheMouseEvenOverTheMinimap) {
  Frame(MOUSE_LBUTTONDOWN, 200, 100, kLeft);
  Frame(MOUSE_MOVE, 300, 250, kLeft);
  EXPECT_EQ(g_gameState->selection.dragCorners[1][0], 172);
  EXPECT_EQ(g_gameState->selection.dragCorners[1][2], 234);
  Frame(MOUSE_MOVE, 30, 50, kLeft);  // clamped to the view's left edge
  EXPECT_EQ(g_gameState->selection.dragCorners[1][0], 0);
  EXPECT_EQ(g_gameState->selection.dragCorners[1][2], 34);
  EXPECT_FALSE(Flags() & kCursorOverMinimap);
  Frame(MOUSE_LBUTTONUP, 30, 50);
  // From (0, 34) to (72, 84) shows (128..200, 50..100): unit 3 at (128, 32) lies outside.
  EXPECT_FALSE(Selected(1));
  EXPECT_FALSE(Selected(3));
}

// An armed move with Shift: each click orders and keeps it armed until Shift is let go.
TEST_F(ViewMouseTest, AShiftClickKeepsTheOrderArmedUntilShiftIsReleased) {
  SelectOnly(2);
  g_gameState->selection.armedAction = kActionMove;
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Frame(MOUSE_LBUTTONDOWN, 400, 300, kLeft | kShift);
  ExpectMoveTo(2, 272, 284);
  EXPECT_EQ(g_gameState->selection.armedAction, kActionMove);
  EXPECT_TRUE(Flags() & kCursorOrderSticky);
  Frame(MOUSE_LBUTTONUP, 400, 300, kShift);
  Frame(MOUSE_LBUTTONDOWN, 420, 300, kLeft | kShift);
  EXPECT_EQ(MissionWorld::Types(w.unit(2).missions).size(), 2u) << "the second order is queued";
  EXPECT_EQ(g_gameState->selection.armedAction, kActionMove);

  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  Frame(MOUSE_MOVE, 420, 300);
  EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault);
  EXPECT_FALSE(Flags() & kCursorOrderSticky);

  // Without Shift the order is given once and disarmed at once.
  Mission_ClearQueue(&w.unit(2), 1);
  g_gameState->selection.armedAction = kActionMove;
  Frame(MOUSE_LBUTTONDOWN, 400, 300, kLeft);
  ExpectMoveTo(2, 272, 284);
  EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault);
  EXPECT_FALSE(Flags() & kCursorRectDrag) << "an armed click starts no rectangle";
}

TEST_F(ViewMouseTest, ARightPressDisarmsAnArmedOrderAndGivesNone) {
  for (int type : {0, 1}) {
    SelectOnly(2);
    g_gameState->settings.interfaceType = type;
    g_gameState->selection.armedAction = kActionMove;
    Frame(MOUSE_RBUTTONDOWN, 400, 300, kRight);
    EXPECT_EQ(g_gameState->selection.armedAction, kActionDefault) << type;
    EXPECT_EQ(w.unit(2).missions, nullptr) << type;
    EXPECT_TRUE(Selected(2)) << type;
  }
}

// The builders' type builds the 2 x 2 building type 2 on level ground; the cursor at (400, 300)
// lies over ground point (272, 32, 284), so the footprint centred on it starts at cell
// ((272 - 16 + 8) div 16, (284 - 16 + 8) div 16) = (16, 17); at (130, 300) it would start at
// cell -1, off the map.
TEST_F(ViewMouseTest, PlacingABuildingOrdersOnlyOnAValidSite) {
  uint8_t yard[4] = {0x08, 0x08, 0x08, 0x08};
  UnitType& building = w.unitTypes[2];
  building.footprintx = building.footprintz = 2;
  building.bmcode = 0;
  building.maxslope = 8;
  building.minwaterdepth = -255;
  building.maxwaterdepth = 255;
  building.yardMap = yard;
  w.unitType.flags |= kUnitBuilder;
  p.losWidth = p.losHeight = 32;
  g_gameState->buildMenu.buildTypeToPlace = 2;
  struct Case {
    int32_t x;
    uint32_t keys;
    const char* sound;
    bool built;
    uint8_t armedAfter;
    bool sticky;
  };
  const Case cases[] = {
      {130, kLeft, "notoktobuild", false, kActionBuild, false},
      {400, kLeft, "oktobuild", true, kActionDefault, false},
      {400, kLeft | kShift, "oktobuild", true, kActionBuild, true},
  };
  SelectOnly(1);
  for (const Case& c : cases) {
    Mission_ClearQueue(&w.unit(1), 1);
    Sound_PlayRecord() = {};
    g_gameState->selection.armedAction = kActionBuild;
    Frame(MOUSE_LBUTTONDOWN, c.x, 300, c.keys);
    EXPECT_EQ((Flags() & kCursorSiteValid) != 0, c.built) << c.x;
    EXPECT_STREQ(Sound_PlayRecord().lastName, c.sound);
    EXPECT_EQ(Sound_PlayRecord().count, 1);
    EXPECT_EQ(g_gameState->selection.armedAction, c.armedAfter);
    EXPECT_EQ((Flags() & kCursorOrderSticky) != 0, c.sticky);
    if (!c.built) {
      EXPECT_EQ(w.unit(1).missions, nullptr);
      continue;
    }
    const int32_t(*corner)[3] = g_gameState->selection.dragCorners;
    EXPECT_EQ((std::vector<int32_t>{corner[0][0], corner[0][1], corner[0][2], corner[1][0], corner[1][1], corner[1][2]}),
              (std::vector<int32_t>{256, 32, 272, 288, 32, 304}));
    ASSERT_NE(w.unit(1).missions, nullptr);
    EXPECT_EQ(w.unit(1).missions->type, MissionWorld::Type("MobileBuild"));
    const Vec3i& at = w.unit(1).missions->position;
    EXPECT_EQ((std::vector<int32_t>{at.x, at.y, at.z}), (std::vector<int32_t>{272 << 16, 32 << 16, 288 << 16}));
    EXPECT_EQ(w.unit(1).missions->param1, 2);
    EXPECT_EQ(w.unit(2).missions, nullptr) << "not selected";
  }
  Mission_ClearQueue(&w.unit(1), 1);
  building.yardMap = nullptr;
}

// The side bar lies outside the view and the minimap: the arrow, and no button does anything.
TEST_F(ViewMouseTest, OverTheSideBarNoButtonActs) {
  for (int type : {0, 1}) {
    SelectOnly(2);
    g_gameState->settings.interfaceType = type;
    Frame(MOUSE_LBUTTONDOWN, 20, 200, kLeft);
    Frame(MOUSE_LBUTTONUP, 20, 200);
    Frame(MOUSE_RBUTTONDOWN, 20, 200, kRight);
    Frame(MOUSE_RBUTTONUP, 20, 200);
    EXPECT_EQ(g_gameState->cursorIndex, 19) << type;
    EXPECT_EQ(Flags() & (kCursorRectDrag | kCursorMinimapDrag), 0) << type;
    EXPECT_EQ(g_gameState->selection.orderPoint.x, 0) << type;
    EXPECT_EQ(g_gameState->selection.orderPoint.z, 184 << 16) << type;
    EXPECT_TRUE(Selected(2)) << type;
    EXPECT_EQ(w.unit(2).missions, nullptr) << type;
  }
}

// The selecting button drags the minimap: the right one with interface type 0, the left one
// with type 1; the view follows the mouse until that button comes up.
TEST_F(ViewMouseTest, DraggingTheMinimapCentresTheViewUntilTheButtonIsReleased) {
  struct Case {
    int type;
    uint32_t press, otherUp, release, keys;
  };
  const Case cases[] = {
      {0, MOUSE_RBUTTONDOWN, MOUSE_LBUTTONUP, MOUSE_RBUTTONUP, kRight},
      {1, MOUSE_LBUTTONDOWN, MOUSE_RBUTTONUP, MOUSE_LBUTTONUP, kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SelectOnly(2);
    g_gameState->camera = CameraState{};
    g_gameState->settings.interfaceType = c.type;
    Frame(c.press, 30, 50, c.keys);
    EXPECT_TRUE(Flags() & kCursorMinimapDrag);
    EXPECT_EQ(g_gameState->cursorIndex, 19);
    EXPECT_EQ(g_gameState->camera.viewX, 0) << "the press itself does not scroll";
    // (40, 60) is map point (480, 320): the 512 x 448 view centred there.
    Frame(MOUSE_MOVE, 40, 60, c.keys);
    EXPECT_EQ(g_gameState->camera.viewX, 224);
    EXPECT_EQ(g_gameState->camera.viewY, 96);
    Frame(MOUSE_MOVE, 50, 70, c.keys);
    EXPECT_EQ(g_gameState->camera.viewX, 384);
    EXPECT_EQ(g_gameState->camera.viewY, 256);
    Frame(c.otherUp, 40, 60, c.keys);  // not the dragging button: the view follows still
    EXPECT_EQ(g_gameState->camera.viewX, 224);
    EXPECT_TRUE(Flags() & kCursorMinimapDrag);
    Frame(c.release, 50, 70);
    EXPECT_FALSE(Flags() & kCursorMinimapDrag);
    EXPECT_EQ(g_gameState->camera.viewX, 224) << "the release does not scroll";
    Frame(MOUSE_MOVE, 20, 45);
    EXPECT_EQ(g_gameState->camera.viewX, 224);
    EXPECT_TRUE(Selected(2));
    EXPECT_EQ(w.unit(2).missions, nullptr);
  }
}

// The ordering button on the minimap sends the selection to the map point under the mouse.
TEST_F(ViewMouseTest, AnOrderOnTheMinimapGoesToTheMapPointThere) {
  struct Case {
    int type;
    uint32_t message, keys;
  };
  const Case cases[] = {{0, MOUSE_LBUTTONDOWN, kLeft}, {1, MOUSE_RBUTTONDOWN, kRight}};
  for (const Case& c : cases) {
    SelectOnly(2);
    Mission_ClearQueue(&w.unit(2), 1);
    g_gameState->settings.interfaceType = c.type;
    Frame(c.message, 30, 50, c.keys);
    ExpectMoveTo(2, 320, 176);
    EXPECT_FALSE(Flags() & kCursorMinimapDrag) << c.type;
  }
}

TEST_F(ViewMouseTest, CtrlAndTheRightButtonDragScrollTheViewWithInterfaceTypeZero) {
  g_gameState->settings.interfaceType = 0;
  SelectOnly(2);
  Camera_SetPosition(160, 320, 0);
  Frame(MOUSE_RBUTTONDOWN, 300, 300, kRight | kCtrl);
  ASSERT_TRUE(g_gameState->camera.drag.dragging);
  // From the screen centre (320, 240): 9 pixels right are two cells, 4 up one cell.
  Frame(MOUSE_MOVE, 329, 236, kRight);
  EXPECT_EQ(g_gameState->camera.viewX, 192);
  EXPECT_EQ(g_gameState->camera.viewY, 304);
  Frame(MOUSE_RBUTTONUP, 329, 236);
  EXPECT_FALSE(g_gameState->camera.drag.dragging);
  Frame(MOUSE_MOVE, 400, 400);
  EXPECT_EQ(g_gameState->camera.viewX, 192);
  EXPECT_TRUE(Selected(2));
  EXPECT_EQ(w.unit(2).missions, nullptr);

  // Without Ctrl the right button clears the selection instead.
  Frame(MOUSE_RBUTTONDOWN, 300, 300, kRight);
  EXPECT_FALSE(g_gameState->camera.drag.dragging);
  EXPECT_FALSE(Selected(2));
}

// Unit 1 (on the screen at (278, 166)) has a flat model 16 pixels across and is in view.
TEST_F(ViewMouseTest, AClickOnAnOwnUnitSelectsItAloneAndShiftTogglesIt) {
  Vec3i corners[4] = {Px(-8, 0, -8), Px(8, 0, -8), Px(8, 0, 8), Px(-8, 0, 8)};
  Model model;
  model.pieces.resize(1);
  model.pieces[0].vertexCount = 4;
  model.pieces[0].vertices = corners;
  model.pieces[0].selection = -1;
  Model* models[3] = {nullptr, &model, nullptr};
  uint16_t hot[1] = {1};
  GameState& gs = *g_gameState;
  gs.unitTypes.models = models;
  gs.unitArray.unitsPerPlayer = 4;
  gs.unitArray.hotUnits = reinterpret_cast<uint8_t*>(hot);
  gs.unitArray.hotUnitCount = 1;
  w.unit(1).typeIndex = 1;
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    gs.settings.interfaceType = type;
    SelectOnly(2);
    Frame(MOUSE_MOVE, 278, 166);
    EXPECT_EQ(gs.selection.unitUnderCursor, 1);
    EXPECT_EQ(gs.cursorIndex, 15);
    Frame(MOUSE_LBUTTONDOWN, 278, 166, kLeft);
    Frame(MOUSE_LBUTTONUP, 278, 166);
    EXPECT_TRUE(Selected(1));
    EXPECT_FALSE(Selected(2));
    EXPECT_EQ(w.unit(2).missions, nullptr);
    Frame(MOUSE_LBUTTONDOWN, 278, 166, kLeft | kShift);
    Frame(MOUSE_LBUTTONUP, 278, 166, kShift);
    EXPECT_FALSE(Selected(1)) << "Shift takes it out again";
  }
  gs.unitTypes.models = nullptr;
  gs.unitArray.hotUnits = nullptr;
  gs.unitArray.hotUnitCount = 0;
  w.unit(1).typeIndex = 0;
}

TEST_F(ViewMouseTest, WithInterfaceTypeOneALeftClickOnOpenGroundClearsTheSelection) {
  SelectOnly(2);
  Frame(MOUSE_LBUTTONDOWN, 400, 300, kLeft);
  Frame(MOUSE_LBUTTONUP, 400, 300);
  EXPECT_FALSE(Selected(2));
  EXPECT_EQ(w.unit(2).missions, nullptr);
}

}  // namespace
