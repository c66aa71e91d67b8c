#include "orders/indicators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/surface.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "orders/selection.h"
#include "graphics/text.h"
#include "tests/support/ascii_map.h"
#include "tests/support/font_builder.h"
#include "tests/support/mission_fixture.h"
#include "world/player.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr int kSize = 160;
constexpr uint8_t kDot = 7;

Vec3i Px(int32_t x, int32_t y, int32_t z) { return Vec3i{x << 16, y << 16, z << 16}; }

class IndicatorTest : public ::testing::Test {
 protected:
  IndicatorTest() : pixels(size_t(kSize) * kSize, 0) {
    Gfx_InitSurface(&surface, kSize, kSize, kSize, pixels.data());
    // The view at (128, 32): a world point (x, y, z) lands on the surface at (x, z - y / 2).
    camera.viewX = 128;
    camera.viewY = 32;
    for (int i = 0; i < 16; ++i) g_gameState->selection.interfaceColours[i] = uint8_t(100 + i);
    g_gameState->selection.showRanges = 0;
    GameState& gs = *g_gameState;
    gs.localPlayer = gs.focusPlayer = 0;
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(5);
    for (int i = 1; i <= 5; ++i) w.unit(i).flags |= kUnitFlagExists;
    dotFrame = AnmFrame{1, 1, 0, 0, 0, 0, 0, 0, &dotPixel, nullptr, nullptr};
    dotEntry = AnmSequenceEntry{&dotFrame, 1};
    pathIcon = AnmSequence{1, 0, "pathicon", &dotEntry};
    gs.gameData.sequences.cursors[kCursorCount] = &pathIcon;
    w.SetTime(100);
  }
  ~IndicatorTest() override { g_gameState->gameData.sequences.cursors[kCursorCount] = nullptr; }

  uint8_t At(int x, int y) const { return pixels[size_t(y) * kSize + size_t(x)]; }
  int Count() const {
    int n = 0;
    for (uint8_t v : pixels) n += v != 0;
    return n;
  }
  void Clear() { std::fill(pixels.begin(), pixels.end(), 0); }
  // Every drawn pixel lies within [lo, hi] of (cx, cy).
  bool AllWithin(int cx, int cy, double lo, double hi) const {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (!At(x, y)) continue;
        const double d = std::hypot(x - cx, y - cy);
        if (d < lo || d > hi) return false;
      }
    return true;
  }

  MissionWorld w{6};
  Player& p = g_gameState->players[0];
  std::vector<uint8_t> pixels;
  Surface surface{};
  CameraState camera{};
  uint8_t dotPixel = kDot;
  AnmFrame dotFrame{};
  AnmSequenceEntry dotEntry{};
  AnmSequence pathIcon{};
};

TEST_F(IndicatorTest, ARangeCircleStandsAtItsRadiusAndDrawsNothingWithoutOne) {
  const Vec3i centre = Px(60, 0, 60);
  Mission_DrawRangeCircle(&surface, &camera, &centre, 0, 9, nullptr, 0);
  Mission_DrawRangeCircle(&surface, &camera, &centre, 1, 9, nullptr, 0);  // no whole segment
  EXPECT_EQ(Count(), 0);
  // Radius 21: n = 16 segments of 4096, so the quarter turns are segment ends, where sine and
  // cosine are exact.
  Mission_DrawRangeCircle(&surface, &camera, &centre, 21, 9, nullptr, 0);
  EXPECT_EQ(At(60, 81), 9);
  EXPECT_EQ(At(81, 60), 9);
  EXPECT_EQ(At(60, 39), 9);
  EXPECT_EQ(At(39, 60), 9);
  EXPECT_EQ(At(60, 60), 0);
  // Chords of 8 pixels bow in by less than half a pixel.
  EXPECT_TRUE(AllWithin(60, 60, 19.5, 22.5));
  EXPECT_GT(Count(), 100);  // about 2 pi 21 pixels
}

TEST_F(IndicatorTest, LabelsStandFourPixelsBelowTheEndOfSegmentThreeTimesTheirIndex) {
  // A one-pixel glyph "L" in colour 50; the circle's own colour is 9.
  FontDesc desc;
  desc.height = 1;
  desc.firstCode = desc.lastCode = 'L';
  desc.glyphs = {FontGlyphArt{'L', {"#"}}};
  const std::vector<uint8_t> bytes = BuildFontFile(desc);
  // Kept for the rest of the run: the text code holds on to the current font.
  static Font* const font = Gfx_ReadFont(bytes.data(), bytes.size());
  ASSERT_NE(font, nullptr);
  Gfx_SetFont(font);
  Gfx_SetTextColours(50, Gfx_GetTextTransparentColour());
  const Vec3i centre = Px(60, 0, 60);
  auto labelAt = [&](int index) {
    Clear();
    Mission_DrawRangeCircle(&surface, &camera, &centre, 21, 9, "L", index);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (At(x, y) == 50) return std::pair{x, y};
    return std::pair{-1, -1};
  };
  // 16 segments of a sixteenth turn, the first end at a sixteenth: (60 + 8, 60 + 19).
  EXPECT_EQ(labelAt(0), (std::pair{68, 83}));
  EXPECT_EQ(labelAt(1), (std::pair{81, 64}));  // end of segment 3: a quarter turn
  EXPECT_EQ(labelAt(5), (std::pair{60, 85}));  // end of segment 15: the full turn
  EXPECT_EQ(labelAt(6), (std::pair{68, 83}));  // past the 17 ends: below the last one
}

TEST_F(IndicatorTest, ACircleFollowsTheGroundUnlessItsCentreIsHigher) {
  AsciiMap map{16, 16, {}};  // flat ground at height 32
  const Vec3i low = Px(60, 0, 60);
  Mission_DrawRangeCircle(&surface, &camera, &low, 21, 9, nullptr, 0);
  EXPECT_EQ(At(60, 81 - 16), 9);  // height 32 raises the picture by 16 pixels
  EXPECT_EQ(At(81, 60 - 16), 9);
  EXPECT_EQ(At(60, 81), 0);
  EXPECT_TRUE(AllWithin(60, 44, 19.5, 22.5));
  Clear();
  const Vec3i high = Px(60, 64, 60);
  Mission_DrawRangeCircle(&surface, &camera, &high, 21, 9, nullptr, 0);
  EXPECT_TRUE(AllWithin(60, 28, 19.5, 22.5));
  EXPECT_EQ(At(60, 49), 9);
}

TEST_F(IndicatorTest, ABuildSiteSweepsInDuringTheFirstTenTicks) {
  w.unitTypes[1].box = UnitTypeBox{-8 << 16, 0, -8 << 16, 8 << 16, 10 << 16, 8 << 16, 16 << 16, 10 << 16, 16 << 16, 0};
  const Vec3i site = Px(40, 0, 40);  // the rectangle: left 32, right 48, top 32, bottom 48
  UnitMission* m = w.Give("MobileBuild", 1, 1, nullptr, &site, 1);
  ASSERT_NE(m, nullptr);
  struct Case {
    int32_t time;
    bool selected;
    int left, right, top, bottom;  // where the inner lines stand
  } cases[] = {
      {100, false, 32, 48, 32, 48},  // just given: on the rectangle's sides
      {105, false, 40, 40, 40, 40},  // half way: all in the middle
      {110, false, 48, 32, 48, 32},  // crossed over
      {130, true, 48, 32, 48, 32},   // and stay there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Clear();
    w.SetTime(uint32_t(c.time));
    if (c.selected) w.unit(1).flags |= kUnitFlagSelected;
    const uint8_t inner = c.selected ? 110 : 109, outer = c.selected ? 103 : 101;
    Vec3i point{};
    Mission_DrawBuildSite(&surface, &camera, m, &point, 0);
    EXPECT_EQ(point.x, site.x);
    EXPECT_EQ(point.z, site.z);
    // Between the lines' crossings, each line and its outer twin beside it.
    EXPECT_EQ(At(c.left, 35), inner);
    EXPECT_EQ(At(c.left - 1, 35), outer);
    EXPECT_EQ(At(c.right, 45), inner);
    EXPECT_EQ(At(c.right + 1, 45), outer);
    EXPECT_EQ(At(35, c.top), inner);
    EXPECT_EQ(At(35, c.top - 1), outer);
    EXPECT_EQ(At(45, c.bottom), inner);
    EXPECT_EQ(At(45, c.bottom + 1), outer);
    // The outer lines reach one pixel past each end of the rectangle.
    EXPECT_EQ(At(c.left - 1, 31), outer);
    EXPECT_EQ(At(c.left - 1, 49), outer);
    EXPECT_EQ(At(c.left - 1, 50), 0);
  }
  m->param1 = 0;  // no type to build: nothing
  Clear();
  Vec3i point = Px(1, 2, 3);
  Mission_DrawBuildSite(&surface, &camera, m, &point, 0);
  EXPECT_EQ(Count(), 0);
}

TEST_F(IndicatorTest, RoutesAreDottedFromEachTargetToTheNextAndDriftWithTime) {
  Unit& u = w.unit(1);
  u.position = Px(20, 0, 20);
  const Vec3i first = Px(20, 0, 120), second = Px(120, 0, 120);
  w.Give("Move_Ground", 1, 1, nullptr, &first);
  w.Give("Move_Ground", 1, 1, nullptr, &second);
  Mission_DrawIndicators(&u, 0x1F, &surface, &camera, 1);
  // A dot every 48 pixels from the start of each leg; the second leg starts at the first's end.
  for (auto [x, y] : {std::pair{20, 20}, {20, 68}, {20, 116}, {20, 120}, {68, 120}, {116, 120}})
    EXPECT_EQ(At(x, y), kDot) << x << "," << y;
  EXPECT_EQ(Count(), 6);
  Clear();
  Mission_DrawIndicators(&u, 0x1F, &surface, &camera, 0);  // without dots, no picture loaded: nothing
  EXPECT_EQ(Count(), 0);
  w.SetTime(115);  // half of the 30-tick cycle: the dots have moved on 24 pixels
  Mission_DrawIndicators(&u, 0x1F, &surface, &camera, 1);
  for (auto [x, y] : {std::pair{20, 44}, {20, 92}, {44, 120}, {92, 120}}) EXPECT_EQ(At(x, y), kDot) << x << "," << y;
  EXPECT_EQ(At(20, 20), 0);
  Clear();
  Mission_DrawIndicators(&u, kDrawBuildSite, &surface, &camera, 1);  // a mask without the route bit
  EXPECT_EQ(Count(), 0);
}

TEST_F(IndicatorTest, ATargetOutOfSightKeepsItsPictureWhereItWasLastSeen) {
  Unit& enemy = w.unit(4);
  enemy.owner = &g_gameState->players[1];  // another player's: hidden while cloaked
  enemy.position = Px(60, 3, 60);
  UnitMission* m = w.Give("Attack_Chase", 0, 1, &enemy);
  ASSERT_NE(m, nullptr);
  Vec3i point{};
  Mission_DrawTarget(&surface, &camera, m, &point, 0);
  EXPECT_EQ(point.x, enemy.position.x);
  EXPECT_TRUE(m->flags & MF_TARGET_SEEN);
  EXPECT_EQ(m->seenX, 60);
  enemy.position = Px(90, 5, 95);
  enemy.activity |= kActivityCloaked;  // out of sight
  Mission_DrawTarget(&surface, &camera, m, &point, 0);
  EXPECT_EQ(point.x, 60 << 16);
  EXPECT_EQ(point.z, 60 << 16);
  EXPECT_EQ(point.y, enemy.position.y);
  m->flags &= ~MF_TARGET_SEEN;  // never seen: where it is
  Mission_DrawTarget(&surface, &camera, m, &point, 0);
  EXPECT_EQ(point.x, 90 << 16);
}

TEST_F(IndicatorTest, ShowRangesDrawsWeaponCirclesAtTheTargetAndTheUnitsRanges) {
  WeaponType gun{};
  gun.areaOfEffect = 21;
  gun.range = 41;
  WeaponType unused{};
  unused.range = 44;
  Unit& u = w.unit(1);
  u.position = Px(50, 0, 50);
  u.weapons[0] = WeaponSlot{};
  u.weapons[0].weaponType = &gun;
  u.weapons[0].flags = kSlotHasWeapon;
  u.weapons[2].weaponType = &unused;  // no weapon held in the third slot
  Unit& enemy = w.unit(4);
  enemy.position = Px(110, 0, 110);
  UnitMission* m = w.Give("Attack_Chase", 0, 1, &enemy);
  g_gameState->selection.showRanges = 1;
  w.SetTime(100);  // an even tick: c[12]
  Vec3i point{};
  Mission_DrawTarget(&surface, &camera, m, &point, 0);
  EXPECT_EQ(At(110, 131), 112);  // the area of effect around the target
  EXPECT_EQ(At(131, 110), 112);
  EXPECT_TRUE(AllWithin(110, 110, 19.5, 22.5));
  Clear();
  w.SetTime(101);  // odd: c[4]
  Mission_DrawUnitRanges(&surface, &camera, m, &point, 0);
  EXPECT_EQ(At(50, 91), 104);  // weapon1 range 41
  EXPECT_TRUE(AllWithin(50, 50, 39.5, 42.5));  // no circle of 44 for the empty slot
  Clear();
  g_gameState->selection.showRanges = 0;  // off: an ordinary unit shows nothing
  Mission_DrawUnitRanges(&surface, &camera, m, &point, 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(point.x, enemy.position.x);  // the end point is the order's target
}

TEST_F(IndicatorTest, AKamikazeUnitPulsesItsBlastAndShowsItsTriggerDistance) {
  WeaponType blast{};
  blast.areaOfEffect = 60;  // h = 30
  w.unitType.flags = kUnitKamikaze;
  w.unitType.explodeas = &blast;
  w.unitType.kamikazedistance = 40;
  Unit& u = w.unit(1);
  u.position = Px(60, 0, 60);
  const Vec3i goal = Px(70, 0, 70);
  UnitMission* m = w.Give("Move_Ground", 0, 1, nullptr, &goal);
  Vec3i point{};
  struct Case {
    int32_t time;
    int pulse;
  } cases[] = {{60, 8}, {75, 15}, {89, 29}, {90, 30}, {119, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Clear();
    w.SetTime(uint32_t(c.time));
    Mission_DrawUnitRanges(&surface, &camera, m, &point, 0);
    EXPECT_EQ(At(60, 60 + c.pulse), 112);
    EXPECT_EQ(At(60, 60 + 40), 0);  // not mobile: the sight distance (0) instead
  }
  w.unitType.explodeas = nullptr;
}

TEST_F(IndicatorTest, ThePassDrawsFocusUnitsFullySelectedOnesWithoutDotsAndSitesWhileABuilderIsInFocus) {
  w.unitTypes[1].box = UnitTypeBox{-4 << 16, 0, -4 << 16, 4 << 16, 4 << 16, 4 << 16, 8 << 16, 4 << 16, 8 << 16, 0};
  uint16_t buildList[1] = {1};
  w.unitTypes[2].canbuildList = buildList;
  w.unitTypes[2].canbuildCount = 1;
  // Unit 1 a builder with a site at (20, 20); unit 2 with a route; unit 3 another site.
  Unit& builder = w.unit(1);
  builder.type = &w.unitTypes[2];
  builder.position = Px(10, 0, 10);
  const Vec3i site1 = Px(20, 0, 20), site3 = Px(100, 0, 100);
  w.Give("MobileBuild", 1, 1, nullptr, &site1, 1);
  w.Give("MobileBuild", 1, 3, nullptr, &site3, 1);
  w.unit(2).position = Px(60, 0, 20);
  const Vec3i goal = Px(60, 0, 120);
  w.Give("Move_Ground", 1, 2, nullptr, &goal);
  auto siteDrawn = [&](int cx, int cy) { return At(cx - 4, cy) != 0; };
  auto dotsDrawn = [&]() { return At(60, 68) == kDot; };

  Select_DrawOrderIndicators(&surface, &camera);  // nothing selected, nothing in focus
  EXPECT_EQ(Count(), 0);

  w.unit(2).flags |= kUnitFlagSelected;  // selected, not in focus: no dots
  Select_DrawOrderIndicators(&surface, &camera);
  EXPECT_FALSE(dotsDrawn());
  EXPECT_FALSE(siteDrawn(20, 20));

  camera.trackedUnit = &w.unit(2);  // in focus: dots
  Select_DrawOrderIndicators(&surface, &camera);
  EXPECT_TRUE(dotsDrawn());
  EXPECT_FALSE(siteDrawn(100, 100));  // no builder in focus

  Clear();
  camera.trackedUnit = nullptr;
  w.unit(2).flags &= ~kUnitFlagSelected;
  g_gameState->shownUnit = 1;  // the builder's menu is shown: every site of the player
  Select_DrawOrderIndicators(&surface, &camera);
  EXPECT_TRUE(siteDrawn(20, 20));
  EXPECT_TRUE(siteDrawn(100, 100));
  EXPECT_FALSE(dotsDrawn());

  Clear();
  w.unit(3).flags |= kUnitFlagDying;  // a dying unit shows nothing
  Select_DrawOrderIndicators(&surface, &camera);
  EXPECT_FALSE(siteDrawn(100, 100));
  g_gameState->shownUnit = 0;
}

}  // namespace
