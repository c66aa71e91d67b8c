/*
 * Exercises the camera on a small mission world and checks the result in the shared game state.
 * Two positions matter throughout: the view, which is what is shown, and the target, which it
 * moves towards. A direct move sets both; a smooth move sets only the target, and Camera_Update
 * then carries the view along, taking a new target from a held point or a tracked unit if there is
 * one. Camera, map and input are global, so CameraTest prepares what the tests need and clears it
 * afterwards.
 */
#include "graphics/camera.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "graphics/view.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "tests/support/mission_fixture.h"
#include "world/unitrefs.h"
#include "world/units.h"

namespace {

// World coordinates are fixed point with 16 fraction bits, so whole pixels are shifted up by 16;
// the camera's view and target hold plain pixels.
Vec3i Px(int32_t x, int32_t y, int32_t z) { return Vec3i{x << 16, y << 16, z << 16}; }

// A 512 x 448 game view on a 2048 x 2048 pixel map: the view's corner goes from (0, 0) to
// (1536, 1600).
class CameraTest : public ::testing::Test {
 protected:
  CameraTest() {
    GameState& gs = *g_gameState;
    gs.camera = CameraState{};
    gs.view.viewport = GfxRect{128, 32, 639, 479};
    gs.map.widthPixels = gs.map.heightPixels = 2048;
    // Set beforehand so that a test can see a move clear it.
    gs.map.flags = kMapFlagFogPictureCurrent;
    gs.radar = RadarState{};
    gs.localPlayer = gs.focusPlayer = 0;
    // Player 0 owns units 1 to 5, the last one included.
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(5);
    for (int i = 1; i <= 5; ++i) w.unit(i).flags |= kUnitFlagExists;
    Surface screen{};
    screen.width = 640;
    screen.height = 480;
    screen_ = screen;
    // Points into this fixture, so the destructor has to clear it before screen_ goes away.
    gs.offscreen = &screen_;
  }
  ~CameraTest() override {
    GameState& gs = *g_gameState;
    gs.camera = CameraState{};
    gs.map.widthPixels = gs.map.heightPixels = 0;
    gs.map.flags = 0;
    gs.offscreen = nullptr;
    gs.scrollspeed = 0;
    gs.clock.elapsedTimerUnits = 0;
    Input_SetMouseState(MouseEvent{});
  }
  CameraState& cam() { return g_gameState->camera; }
  bool FogCurrent() const { return (g_gameState->map.flags & kMapFlagFogPictureCurrent) != 0; }
  bool MinimapFlagged() const { return (g_gameState->radar.flags & kRadarFlagCopy) != 0; }
  // Puts both flags into their quiet state, fog picture current and no minimap copy asked for, so
  // that a later check shows what the next call did. They work in opposite directions: a move sets
  // the minimap flag and clears the fog one.
  void ClearFlags() {
    g_gameState->map.flags |= kMapFlagFogPictureCurrent;
    g_gameState->radar.flags = 0;
  }

  MissionWorld w{6};
  Player& p = g_gameState->players[0];
  Surface screen_{};
};

// The last argument 0 asks for a direct move. The cases reach each limit, 2048 - 512 = 1536 and
// 2048 - 448 = 1600, exactly and one pixel beyond.
TEST_F(CameraTest, DirectMovesStayInsideTheMapAndBringTheTargetAlong) {
  struct Case {
    int32_t x, y, viewX, viewY;
  } cases[] = {{100, 200, 100, 200}, {-5, -70, 0, 0}, {5000, 5000, 1536, 1600}, {1536, 1600, 1536, 1600},
               {1537, 1601, 1536, 1600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ClearFlags();
    Camera_SetPosition(c.x, c.y, 0);
    EXPECT_EQ(cam().viewX, c.viewX);
    EXPECT_EQ(cam().viewY, c.viewY);
    EXPECT_EQ(cam().targetX, c.viewX);
    EXPECT_EQ(cam().targetY, c.viewY);
    EXPECT_TRUE(MinimapFlagged());
    EXPECT_FALSE(FogCurrent());
  }
  // Centring puts the point in the middle of the view: (1000 - 256, 1000 - 224).
  Camera_CentreOn(1000, 1000, 0);
  EXPECT_EQ(cam().viewX, 744);
  EXPECT_EQ(cam().viewY, 776);
  // A world point is centred at x and z - y / 2: (600, 40, 500) at (600, 480).
  const Vec3i point = Px(600, 40, 500);
  Camera_CentreOnPosition(&point, 0);
  EXPECT_EQ(cam().viewX, 600 - 256);
  EXPECT_EQ(cam().viewY, 480 - 224);
}

// The room left is 300 - 512 = -212 across and 448 - 448 = 0 down; a negative limit must give 0
// and not a negative position, for direct and smooth moves alike.
TEST_F(CameraTest, OnAMapNoWiderThanTheViewTheViewStaysAtZero) {
  g_gameState->map.widthPixels = 300;
  g_gameState->map.heightPixels = 448;
  Camera_SetPosition(40, 40, 0);
  EXPECT_EQ(cam().viewX, 0);
  EXPECT_EQ(cam().viewY, 0);
  Camera_SetPosition(40, 40, 1);
  EXPECT_EQ(cam().targetX, 0);
  EXPECT_EQ(cam().targetY, 0);
}

TEST_F(CameraTest, ASmoothMoveGlidesAtMost320PixelsATickAndStaysOnePixelShort) {
  Camera_SetPosition(1000, 0, 1);
  EXPECT_EQ(cam().viewX, 0) << "a smooth move sets only the target";
  EXPECT_EQ(cam().targetX, 1000);
  // The first three steps are capped, with 1000, 680 and 360 pixels left. From 40 on each step is
  // half the distance, rounded down: 20, 10, 5, then 2 of 5, 1 of 3 and 1 of 2. Half of the last
  // pixel is 0, so the view rests at 999.
  const int32_t steps[] = {320, 320, 320, 20, 10, 5, 2, 1, 1, 0, 0};
  int32_t x = 0;
  for (int32_t step : steps) {
    ClearFlags();
    Camera_Update();
    x += step;
    EXPECT_EQ(cam().viewX, x);
    // While the last pixel remains the minimap and fog are flagged every tick.
    EXPECT_TRUE(MinimapFlagged());
    EXPECT_FALSE(FogCurrent());
  }
  EXPECT_EQ(cam().viewX, 999);
  // Smooth targets are clamped too.
  Camera_SetPosition(-300, 9000, 1);
  EXPECT_EQ(cam().targetX, 0);
  EXPECT_EQ(cam().targetY, 1600);
}

TEST_F(CameraTest, TrackingFollowsTheUnitAndEndsWhenItDies) {
  Unit& u = w.unit(2);
  u.position = Px(900, 20, 700);
  cam().trackedUnit = &u;
  Camera_Update();
  // Target (900 - 256, 700 - 10 - 224); both axes are more than 320 pixels away.
  EXPECT_EQ(cam().targetX, 644);
  EXPECT_EQ(cam().targetY, 466);
  EXPECT_EQ(cam().viewX, 320);
  EXPECT_EQ(cam().viewY, 320);
  u.flags &= ~kUnitFlagExists;  // as the unit's death leaves it
  // With the counter at 0 no held point can take over, so the update has to deal with the dead
  // unit itself.
  cam().holdCounter = 0;
  Camera_Update();
  EXPECT_EQ(cam().trackedUnit, nullptr);
  EXPECT_EQ(cam().followedProjectile, nullptr);
  EXPECT_EQ(cam().targetX, 644) << "the target stays where the unit was";
}

TEST_F(CameraTest, AHeldPointComesBeforeTheUnitUntilItsCounterRunsOut) {
  Unit& u = w.unit(1);
  u.position = Px(1000, 0, 1000);
  cam().trackedUnit = &u;
  cam().holdPoint = Px(300, 0, 300);
  // Two updates follow the held point, each taking one off the counter; the third finds 0 and
  // turns to the unit, so the target goes from 44 to 744.
  cam().holdCounter = 2;
  Camera_Update();
  EXPECT_EQ(cam().holdCounter, 1);
  EXPECT_EQ(cam().targetX, 300 - 256);
  Camera_Update();
  EXPECT_EQ(cam().holdCounter, 0);
  EXPECT_EQ(cam().targetX, 300 - 256);
  Camera_Update();
  EXPECT_EQ(cam().targetX, 1000 - 256);
  Camera_StopTracking();
  EXPECT_EQ(cam().trackedUnit, nullptr);
}

TEST_F(CameraTest, TrackingTheNextUnitGoesThroughTheSelectedUnits) {
  w.unit(2).flags |= kUnitFlagSelected;
  w.unit(4).flags |= kUnitFlagSelected;
  Camera_TrackNextUnit(0);
  EXPECT_EQ(cam().trackedUnit, &w.unit(2));
  Camera_TrackNextUnit(0);
  EXPECT_EQ(cam().trackedUnit, &w.unit(4));
  // Going on from the last selected unit wraps round to the first. With two selected, the call
  // with 1 below also lands on the other one.
  Camera_TrackNextUnit(0);
  EXPECT_EQ(cam().trackedUnit, &w.unit(2));
  Camera_TrackNextUnit(1);
  EXPECT_EQ(cam().trackedUnit, &w.unit(4));
}

TEST_F(CameraTest, TheCommanderIsTheLastUnitOfTheCommanderCategory) {
  Camera_TrackCommander();
  EXPECT_EQ(cam().trackedUnit, nullptr) << "no such category yet";
  w.unit(2).typeIndex = 2;
  w.unit(4).typeIndex = 2;
  // A category is a set of bits indexed by unit type, so type 2 is bit 2. Units 2 and 4 both
  // match, and the later one is taken.
  UnitType_GetCategory("Commander")[0] |= 1u << 2;
  Camera_TrackCommander();
  EXPECT_EQ(cam().trackedUnit, &w.unit(4));
  // The categories are global and would otherwise reach later tests.
  UnitType_FreeCategories();
}

TEST_F(CameraTest, TheStartPositionIsTheFirstOfKindOneNumberedZero) {
  Campaign campaign{};
  // Each entry is kind, number, x, y. The first fails on its kind and the second on its number;
  // the third and fourth both match, and the earlier one wins.
  campaign.specials = {{0, 0, 100, 100}, {kMissionSpecialStartPosition, 1, 200, 200},
                       {kMissionSpecialStartPosition, 0, 900, 800}, {kMissionSpecialStartPosition, 0, 50, 50}};
  // campaign is a local, so the old pointer has to be put back before the test returns.
  Campaign* saved = g_gameState->campaign;
  g_gameState->campaign = &campaign;
  Camera_CentreOnStartPosition();
  EXPECT_EQ(cam().viewX, 900 - 256);
  EXPECT_EQ(cam().viewY, 800 - 224);
  EXPECT_EQ(cam().targetX, 900 - 256) << "a direct move";
  campaign.specials.clear();
  Camera_SetPosition(10, 10, 0);
  Camera_CentreOnStartPosition();
  EXPECT_EQ(cam().viewX, 10);
  g_gameState->campaign = saved;
}

TEST_F(CameraTest, BookmarksKeepTheViewAndANeverStoredOneDoesNothing) {
  Camera_SetPosition(700, 800, 0);
  Camera_RecallBookmark(1);
  EXPECT_EQ(cam().viewX, 700);
  EXPECT_EQ(cam().viewY, 800);
  Camera_StoreBookmark(1);
  Camera_StoreBookmark(4);   // no such slot
  Camera_StoreBookmark(-1);
  Camera_SetPosition(10, 20, 0);
  cam().trackedUnit = &w.unit(1);
  Camera_RecallBookmark(1);
  EXPECT_EQ(cam().viewX, 700);
  EXPECT_EQ(cam().viewY, 800);
  EXPECT_EQ(cam().targetX, 700);
  EXPECT_EQ(cam().trackedUnit, nullptr) << "recalling stops tracking";
  Camera_SetPosition(10, 20, 0);
  Camera_RecallBookmark(0);
  Camera_RecallBookmark(4);
  EXPECT_EQ(cam().viewX, 10);
  EXPECT_EQ(cam().viewY, 20);
}

TEST_F(CameraTest, ShakesAverageTheirDurationsAddTheirAmplitudesAndRunOut) {
  // The first shake is averaged with a duration of 0: (4 + 0) / 2 = 2.
  Camera_AddShake(10, 6, 4);
  EXPECT_EQ(cam().shakeDuration, 2);
  EXPECT_EQ(cam().shakeRemaining, 2);
  EXPECT_EQ(cam().shakeAmplitudeX, 10);
  EXPECT_EQ(cam().shakeAmplitudeY, 6);
  EXPECT_TRUE(cam().shakeFlags & kCameraShaking);
  Camera_AddShake(4, 4, 6);  // while shaking: duration (6 + 2) / 2, amplitudes added
  EXPECT_EQ(cam().shakeDuration, 4);
  EXPECT_EQ(cam().shakeAmplitudeX, 14);
  EXPECT_EQ(cam().shakeAmplitudeY, 10);
  // With the view in the middle of the map, each tick moves it by at most half the amplitude,
  // scaled down by the remaining share: ax = remaining x 14 / 4.
  Camera_SetPosition(800, 800, 0);
  // The remaining count goes 4, 3, 2, 1, so the second tick has 3 * 14 / 4 = 10 after rounding
  // down. An amplitude of 7 allows moves from -3 to 3, one of 14 from -7 to 6.
  const int32_t ax[] = {14, 10, 7, 3};
  for (int32_t a : ax) {
    const int32_t before = cam().viewX;
    Camera_ApplyShake();
    EXPECT_GE(cam().viewX - before, -(a / 2));
    EXPECT_LE(cam().viewX - before, a - 1 - a / 2);
  }
  EXPECT_FALSE(cam().shakeFlags & kCameraShaking);
  const int32_t x = cam().viewX;
  Camera_ApplyShake();
  EXPECT_EQ(cam().viewX, x);
  // A new shake after the last one ended starts from zero amplitudes.
  Camera_AddShake(2, 2, 2);
  EXPECT_EQ(cam().shakeAmplitudeX, 2);
  EXPECT_EQ(cam().shakeDuration, 3);  // (2 + 4) / 2
}

TEST_F(CameraTest, WithNoShakeSetExplosionsDoNotShakeTheView) {
  g_gameState->settings.flags |= kSettingsNoShake;
  Camera_AddShake(50, 50, 30);
  // The fixture does not reset the settings, so the flag is taken off here. The checks after it
  // show that the shake was dropped when it was added, not merely held back.
  g_gameState->settings.flags &= uint16_t(~kSettingsNoShake);
  EXPECT_FALSE(cam().shakeFlags & kCameraShaking);
  EXPECT_EQ(cam().shakeAmplitudeX, 0);
}

TEST_F(CameraTest, ArrowKeysAndScreenEdgesScrollByTheScrollSpeedAndStopTracking) {
  GameState& gs = *g_gameState;
  gs.scrollspeed = 10;
  gs.clock.elapsedTimerUnits = 3;  // 30 pixels
  Camera_SetPosition(500, 500, 0);
  Input_SetMouseState(MouseEvent{320, 240, 0, 0, 512, 0});
  Camera_EdgeScroll();
  EXPECT_EQ(cam().viewX, 500) << "no key, mouse inside";
  cam().trackedUnit = &w.unit(1);
  Win_SetKeyHeld(WIN_KEY_LEFT, true);
  Win_SetKeyHeld(WIN_KEY_DOWN, true);
  ClearFlags();
  Camera_EdgeScroll();
  // Held keys outlast the call, so they are let go at once and do not add to the mouse cases
  // below.
  Win_SetKeyHeld(WIN_KEY_LEFT, false);
  Win_SetKeyHeld(WIN_KEY_DOWN, false);
  EXPECT_EQ(cam().viewX, 470);
  EXPECT_EQ(cam().viewY, 530);
  EXPECT_EQ(cam().targetX, 470);
  EXPECT_EQ(cam().trackedUnit, nullptr);
  EXPECT_TRUE(MinimapFlagged());
  EXPECT_FALSE(FogCurrent());
  struct Edge {
    int32_t mx, my, dx, dy;
  } edges[] = {{0, 100, -30, 0}, {639, 100, 30, 0}, {100, 0, 0, -30}, {100, 479, 0, 30},
               {0, 479, 0, 30},     // the bottom-left corner scrolls down only
               {639, 0, 30, 0},     // the top-right corner scrolls right only
               {-50, 9000, 0, 30}}; // a mouse beyond the screen counts as on its edge
  for (const Edge& e : edges) {
    SCOPED_TRACE(testing::Message() << e.mx << "," << e.my);
    Camera_SetPosition(500, 500, 0);
    Input_SetMouseState(MouseEvent{e.mx, e.my, 0, 0, 512, 0});
    Camera_EdgeScroll();
    EXPECT_EQ(cam().viewX, 500 + e.dx);
    EXPECT_EQ(cam().viewY, 500 + e.dy);
  }
  // The step is at most 128 pixels, and nothing moves with a speed of 0.
  gs.clock.elapsedTimerUnits = 50;
  Camera_SetPosition(500, 500, 0);
  Input_SetMouseState(MouseEvent{0, 100, 0, 0, 512, 0});
  Camera_EdgeScroll();
  EXPECT_EQ(cam().viewX, 372);
  gs.scrollspeed = 0;
  Camera_EdgeScroll();
  EXPECT_EQ(cam().viewX, 372);
}

TEST_F(CameraTest, DraggingMovesACellForEveryFourPixelsAndEndsWhenTheButtonIsUp) {
  Camera_SetPosition(160, 320, 0);  // cells (10, 20)
  cam().trackedUnit = &w.unit(1);
  Input_SetMouseState(MouseEvent{50, 60, 2, 0, 516, 0});
  // Starting a drag remembers the cursor at (50, 60) and puts it at the screen centre, (320, 240),
  // from which later moves are measured; the release puts it back.
  Camera_BeginDragScroll();
  EXPECT_EQ(cam().trackedUnit, nullptr);
  EXPECT_TRUE(cam().drag.dragging);
  int32_t cx = 0, cy = 0;
  Input_GetCursorPos(&cx, &cy);
  EXPECT_EQ(cx, 320);
  EXPECT_EQ(cy, 240);
  // 9 pixels right are two cells, 4 up one cell.
  MouseEvent move{329, 236, 2, 0, 512, 0};
  Camera_DragScroll(&move);
  EXPECT_EQ(cam().viewX, 12 * 16);
  EXPECT_EQ(cam().viewY, 19 * 16);
  EXPECT_EQ(cam().targetY, 19 * 16);
  Camera_DragScroll(&move);  // measured again from the centre
  EXPECT_EQ(cam().viewX, 14 * 16);
  MouseEvent up{400, 400, 0, 0, 517, 0};
  Camera_DragScroll(&up);
  EXPECT_FALSE(cam().drag.dragging);
  EXPECT_EQ(cam().viewX, 14 * 16) << "the release does not move the view";
  Input_GetCursorPos(&cx, &cy);
  EXPECT_EQ(cx, 50);
  EXPECT_EQ(cy, 60);
  Camera_DragScroll(&move);  // not dragging any more
  EXPECT_EQ(cam().viewX, 14 * 16);
}

TEST_F(CameraTest, AMinimapClickCentresOnThePointUnderTheCursor) {
  // The rectangle is inclusive, so each of its 128 pixels stands for 2048 / 128 = 16 map pixels.
  // The click lands 64 and 32 pixels in, at map point (1024, 512).
  g_gameState->radar.pictureRect = EnvRect{10, 20, 137, 147};  // 128 x 128 for 2048 x 2048
  cam().trackedUnit = &w.unit(1);
  Input_SetMouseState(MouseEvent{10 + 64, 20 + 32, 1, 0, 513, 0});
  Camera_MinimapClick();
  EXPECT_EQ(cam().viewX, 64 * 16 - 256);
  EXPECT_EQ(cam().viewY, 32 * 16 - 224);
  EXPECT_EQ(cam().trackedUnit, nullptr);
  g_gameState->radar.pictureRect = EnvRect{10, 20, 9, 19};  // an empty picture: nothing
  Camera_MinimapClick();
  EXPECT_EQ(cam().viewX, 64 * 16 - 256);
}

TEST_F(CameraTest, TheCameraAccountRoundTripsAndALoadTrustsNothing) {
  Camera_SetPosition(321, 654, 0);
  OrbaBank bank;
  bank.NewBank();
  Camera_Save(&bank);
  ASSERT_TRUE(bank.SelectAccount("Camera"));
  EXPECT_EQ(bank.GetInt("X Position", -1), 321);
  EXPECT_EQ(bank.GetInt("Z Position", -1), 654);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bank.BuildBankBytes("SAVE", 0, &bytes));
  OrbaBank loaded;
  ASSERT_TRUE(loaded.LoadBankBytes(bytes.data(), bytes.size(), nullptr, nullptr));
  // Moved away first, so that the values seen after the load come from the bank.
  Camera_SetPosition(0, 0, 0);
  Camera_Load(&loaded);
  EXPECT_EQ(cam().viewX, 321);
  EXPECT_EQ(cam().viewY, 654);
  EXPECT_EQ(cam().targetX, 321);

  // The values are legal integers but no positions on this map; loading has to bring them within
  // the limits as a direct move does, even at both ends of the 32-bit range.
  struct Hostile {
    const char* what;
    int32_t x, y, viewX, viewY;
  } hostile[] = {{"past the map", 0x7FFFFFFF, 5000, 1536, 1600},
                 {"negative", -2147483647 - 1, -1, 0, 0}};
  for (const Hostile& h : hostile) {
    SCOPED_TRACE(h.what);
    OrbaBank b;
    b.NewBank();
    b.SelectAccount("Camera");
    b.SetInt("X Position", h.x);
    b.SetInt("Z Position", h.y);
    Camera_Load(&b);
    EXPECT_EQ(cam().viewX, h.viewX);
    EXPECT_EQ(cam().viewY, h.viewY);
  }
  // A key of the wrong kind, or a missing one, keeps the current value; a bank without the
  // account keeps both and is not given one.
  Camera_SetPosition(100, 200, 0);
  OrbaBank odd;
  odd.NewBank();
  odd.SelectAccount("Camera");
  odd.SetString("X Position", "far away");
  odd.SetInt("Z Position", 300);
  // The two keys are read independently: the string under X leaves 100 in place, while 300 is
  // still taken for Z.
  Camera_Load(&odd);
  EXPECT_EQ(cam().viewX, 100);
  EXPECT_EQ(cam().viewY, 300);
  OrbaBank none;
  none.NewBank();
  Camera_Load(&none);
  EXPECT_EQ(cam().viewX, 100);
  EXPECT_EQ(cam().viewY, 300);
  EXPECT_FALSE(none.HasAccount("Camera"));
}

TEST_F(CameraTest, ResetZeroesTheStateButTheScrollSpeedStays) {
  // The speed lies in the game state beside the camera, not inside it, and a reset has to leave it
  // alone.
  g_gameState->scrollspeed = 20;
  Camera_SetPosition(100, 100, 0);
  Camera_StoreBookmark(2);
  Camera_AddShake(3, 3, 3);
  cam().trackedUnit = &w.unit(1);
  Camera_Reset();
  EXPECT_EQ(cam().viewX, 0);
  EXPECT_EQ(cam().bookmarkSet[2], 0);
  EXPECT_EQ(cam().shakeFlags, 0);
  EXPECT_EQ(cam().trackedUnit, nullptr);
  EXPECT_EQ(g_gameState->scrollspeed, 20);
}

}  // namespace
