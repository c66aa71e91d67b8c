#include "graphics/radar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/palette.h"
#include "graphics/surface.h"
#include "orders/selection.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/demo_folder.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/scenario.h"
#include "tests/support/session_fixture.h"
#include "world/map.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr uint8_t kFog = 7;        // GUI colour 0
constexpr uint8_t kCircle = 70;    // GUI colour 10
constexpr uint8_t kMissile = 140;  // GUI colour 14

// One-pixel frames of the given colours, for the logo sequences.
struct TestSequence {
  explicit TestSequence(const std::vector<uint8_t>& colours) : pixels(colours), frames(colours.size()),
                                                               entries(colours.size()) {
    for (size_t k = 0; k < colours.size(); ++k) {
      frames[k] = AnmFrame{1, 1, 0, 0, 0, 0, 0, 0, &pixels[k], nullptr, nullptr};
      entries[k] = {&frames[k], 1};
    }
    sequence = AnmSequence{uint16_t(colours.size()), 0, "test", entries.data()};
  }
  std::vector<uint8_t> pixels;
  std::vector<AnmFrame> frames;
  std::vector<AnmSequenceEntry> entries;
  AnmSequence sequence{};
};

// Every pixel of the surface against a rule; names the first that differs.
void ExpectPicture(const Surface* s, const std::function<uint8_t(int, int)>& expected) {
  ASSERT_NE(s, nullptr);
  for (int y = 0; y < s->height; ++y)
    for (int x = 0; x < s->width; ++x)
      if (s->pixels[size_t(y) * s->pitch + size_t(x)] != expected(x, y)) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(s->pixels[size_t(y) * s->pitch + size_t(x)])
                      << ", expected " << int(expected(x, y));
        return;
      }
}

uint8_t Pixel(const Surface* s, int x, int y) { return s->pixels[size_t(y) * s->pitch + size_t(x)]; }

class RadarTest : public testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    InstallArithmeticTables();  // alpha (s + d) / 2, gray c / 2
    GameState& gs = *g_gameState;
    gs.gui.remap[0] = kFog;
    gs.gui.remap[10] = kCircle;
    gs.gui.remap[14] = kMissile;
    gs.focusPlayer = 0;
    gs.players[0].playerNumber = 0;
    gs.players[1].playerNumber = 1;
  }
  void TearDown() override {
    Radar_Free();
    GameState& gs = *g_gameState;
    gs.map.tileMap = nullptr;
    gs.map.tileSet = nullptr;
    gs.map.minimap = nullptr;
    gs.map.mappedBits = nullptr;
    gs.units = nullptr;
    gs.unitCount = 0;
    gs.unitArray.hotRadarUnits = nullptr;
    for (auto& p : gs.players) p.losBuffer = nullptr;
    RemoveColourTables();
  }
  // A map of w x h cells whose picture is sampled from tiles of one colour each.
  void SetMap(int w, int h) {
    MapState& m = g_gameState->map;
    m.widthCells = w, m.heightCells = h;
    m.widthPixels = w * 16, m.heightPixels = h * 16;
    m.tilesX = w / 2, m.tilesY = h / 2;
  }
  void SetTiles(const std::vector<uint8_t>& tileColours, const std::vector<uint16_t>& map) {
    tileGraphics.clear();
    for (uint8_t c : tileColours) tileGraphics.insert(tileGraphics.end(), kTrnTileBytes, c);
    tiles = TileSet{uint32_t(tileColours.size()), tileGraphics.data()};
    tileMap = map;
    g_gameState->map.tileSet = &tiles;
    g_gameState->map.tileMap = tileMap.data();
  }
  std::vector<uint8_t> tileGraphics;
  TileSet tiles{};
  std::vector<uint16_t> tileMap;
};

struct FitCase {
  int cellsW, cellsH;
  int x, y, w, h;
};

TEST_F(RadarTest, TheMapIsFittedIntoTheSquareAndCentred) {
  const FitCase cases[] = {
      {128, 64, 0, 31, 126, 63},   // 2048 x 1024: 1024 x 126 / 2048 = 63, (126 - 63) / 2 = 31
      {64, 128, 31, 0, 63, 126},   // the same on its side
      {4, 4, 0, 0, 126, 126},      // square
      {100, 30, 0, 44, 126, 37},   // 480 x 126 / 1600 = 37.8, (126 - 37) / 2 = 44.5
      {2, 2000, 63, 0, 0, 126},    // 32 x 126 / 32000 = 0.126: no columns at all
  };
  for (const FitCase& c : cases) {
    SetMap(c.cellsW, c.cellsH);
    Radar_Create();
    const RadarState& r = g_gameState->radar;
    EXPECT_EQ(r.pictureX, c.x) << c.cellsW << " x " << c.cellsH;
    EXPECT_EQ(r.pictureY, c.y) << c.cellsW << " x " << c.cellsH;
    EXPECT_EQ(r.pictureWidth, c.w) << c.cellsW << " x " << c.cellsH;
    EXPECT_EQ(r.pictureHeight, c.h) << c.cellsW << " x " << c.cellsH;
    EXPECT_EQ(r.pictureRect.left, c.x);
    EXPECT_EQ(r.pictureRect.top, c.y);
    EXPECT_EQ(r.pictureRect.right, c.x + c.w - 1);
    EXPECT_EQ(r.pictureRect.bottom, c.y + c.h - 1);
    EXPECT_EQ(r.flags, kRadarFlagRebuildMapped);
    EXPECT_EQ(r.blinkCounter, 7);
    ASSERT_NE(r.finalPicture, nullptr);
    ASSERT_NE(r.mappedPicture, nullptr);
    EXPECT_EQ(r.finalPicture->width, c.w);
    EXPECT_EQ(r.mappedPicture->height, c.h);
  }
}

TEST_F(RadarTest, WithoutAMapPictureTheTilesAreSampledAndABadTileNumberUsesTileZero) {
  SetMap(4, 4);                                // 64 x 64 pixels, 2 x 2 tiles
  SetTiles({40, 80, 120}, {0, 1, 2, 5});       // tile 5 is past the count: tile 0
  Radar_Create();
  // The work picture is 252 wide: its column j samples map x = j x 64 / 252, which reaches the
  // second tile (x 32) at j = 126, so after the 2 x 2 reduction picture column 63 starts it.
  ExpectPicture(g_gameState->radar.picture, [](int x, int y) -> uint8_t {
    if (y < 63) return x < 63 ? 40 : 80;
    return x < 63 ? 120 : 40;
  });
}

TEST_F(RadarTest, TheMapsOwnPictureIsReducedByAveragingPairsOfPairs) {
  SetMap(4, 4);
  // 252 x 252: even rows alternate 10 and 20, odd rows 30 and 40. The upper pair averages to
  // 15, the lower to 35, and the two to 25.
  std::vector<uint8_t> pixels(252 * 252);
  for (int y = 0; y < 252; ++y)
    for (int x = 0; x < 252; ++x) pixels[size_t(y) * 252 + size_t(x)] = uint8_t((y % 2 ? 30 : 10) + (x % 2) * 10);
  AnmFrame pic{252, 252, 0, 0, 0, 0, 0, 0, pixels.data(), nullptr, nullptr};
  g_gameState->map.minimap = &pic;
  Radar_Create();
  ExpectPicture(g_gameState->radar.picture, [](int, int) -> uint8_t { return 25; });
}

TEST_F(RadarTest, AMapPictureSmallerThanTwiceThePictureRepeatsItsLastPixels) {
  SetMap(4, 4);
  std::vector<uint8_t> pixels = {10, 20, 30, 40};  // 2 x 2
  AnmFrame pic{2, 2, 0, 0, 0, 0, 0, 0, pixels.data(), nullptr, nullptr};
  g_gameState->map.minimap = &pic;
  Radar_Create();
  // Pixel (0, 0) averages the whole picture: (10 + 20) / 2 = 15, (30 + 40) / 2 = 35, 25. The
  // rest of row 0 reads 20, 20 over 40, 40: 30; the rest of column 0 reads 30, 40 twice: 35;
  // every other pixel reads the last pixel 40 four times.
  ExpectPicture(g_gameState->radar.picture, [](int x, int y) -> uint8_t {
    if (y == 0) return x == 0 ? 25 : 30;
    return x == 0 ? 35 : 40;
  });
}

// A 4 x 4-cell map (2 x 2 sight cells) of one colour, 60: the left half explored by player 0,
// its upper left cell in sight, the right half unexplored.
class RadarHalfExploredTest : public RadarTest {
 protected:
  void SetUp() override {
    RadarTest::SetUp();
    GameState& gs = *g_gameState;
    SetMap(4, 4);
    SetTiles({60}, {0, 0, 0, 0});
    mapped = {1, 0, 1, 0};  // row by row: cells (0, 0) and (0, 1) explored
    gs.map.mappedBits = mapped.data();
    gs.map.mappedBytes = 8;
    gs.map.flags = kMapFlagMapping | kMapFlagLineOfSight;
    sight = {1, 0, 0, 0};
    Player& p = gs.players[0];
    p.losBuffer = sight.data();
    p.losWidth = p.losHeight = 2;
    p.losSize = 4;
    Radar_Create();
    Radar_UpdateMapped();
    // Two units of the type, the first the focus player's at (16, 0, 16).
    type.typeIndex = 1;
    units.resize(3);
    for (uint16_t i = 1; i < 3; ++i) {
      Unit& u = units[i];
      u.type = &type;
      u.typeIndex = 1;
      u.unitNumber = i;
      u.flags = kUnitFlagExists;
    }
    Place(units[1], 0, 16, 16);
    Place(units[2], 1, 48, 48);
    gs.units = units.data();
    gs.unitCount = 3;
    gs.unitArray.unitsPerPlayer = 2;
    hot.assign(200, 0);
    gs.unitArray.hotRadarUnits = hot.data();
    gs.players[0].info[kNetInfoLogo] = 2;
    gs.players[1].info[kNetInfoLogo] = 1;
    gs.gameData.sequences.fx[kFxRadLogo] = &logos.sequence;
    gs.gameData.sequences.fx[kFxRadLogoHigh] = &high.sequence;
    gs.gameData.sequences.fx[kFxNucLogo] = &nukes.sequence;
  }
  void TearDown() override {
    for (auto& f : g_gameState->gameData.sequences.fx) f = nullptr;
    RadarTest::TearDown();
  }
  void Place(Unit& u, int player, int x, int z) {
    u.owner = &g_gameState->players[player];
    u.ownerNumber = uint8_t(player);
    u.position = {x << 16, 0, z << 16};
  }
  static uint8_t Mapped(int x, int y) {
    if (x >= 63) return kFog;
    return y < 63 ? 60 : 30;  // out of sight: through the gray table, 60 / 2
  }
  std::vector<HotRadarDot> HotDots() const {
    std::vector<HotRadarDot> dots(g_gameState->selection.hotRadarUnitCount);
    std::memcpy(dots.data(), hot.data(), dots.size() * sizeof(HotRadarDot));
    return dots;
  }
  std::vector<uint16_t> mapped, sight;
  UnitType type{};
  std::vector<Unit> units;
  std::vector<uint8_t> hot;
  TestSequence logos{{200, 201, 202}}, high{{250}}, nukes{{220, 221, 222}};
};

TEST_F(RadarHalfExploredTest, UnexploredGroundIsFogAndExploredGroundOutOfSightIsGrey) {
  const RadarState& r = g_gameState->radar;
  EXPECT_EQ(r.flags, kRadarFlagCopy);
  ExpectPicture(r.mappedPicture, Mapped);
}

TEST_F(RadarHalfExploredTest, TheMappedPictureIsRebuiltOnlyOnRequest) {
  sight[0] = 0;  // a change the radar was not told of
  Radar_UpdateMapped();
  ExpectPicture(g_gameState->radar.mappedPicture, Mapped);
  g_gameState->radar.flags |= kRadarFlagRebuildMapped;
  Radar_UpdateMapped();
  ExpectPicture(g_gameState->radar.mappedPicture, [](int x, int) -> uint8_t { return x >= 63 ? kFog : 30; });
}

TEST_F(RadarHalfExploredTest, TheFocusPlayersUnitIsADotAndAnUnseenEnemyIsNone) {
  Radar_DrawUnits();
  // (16 x 126 / 64, 16 x 126 / 64) = (31, 31), in the colour of frame 2, the owner's logo.
  ExpectPicture(g_gameState->radar.finalPicture,
                [](int x, int y) -> uint8_t { return x == 31 && y == 31 ? 202 : Mapped(x, y); });
  const std::vector<HotRadarDot> dots = HotDots();
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].unitNumber, 1);
  EXPECT_EQ(dots[0].x, 31);
  EXPECT_EQ(dots[0].y, 31);
  EXPECT_NE(g_gameState->radar.flags & kRadarFlagCopy, 0);
}

TEST_F(RadarHalfExploredTest, AnEnemyIsShownOnRadarOrSonarOrWithTheDeveloperSwitchOrWithoutSight) {
  struct Case {
    uint32_t flags;
    uint16_t settings, mapFlags;
    bool shown;
  } cases[] = {
      {0, 0, kMapFlagMapping | kMapFlagLineOfSight, false},
      {kUnitFlagOnRadar, 0, kMapFlagLineOfSight, true},
      {kUnitFlagOnSonar, 0, kMapFlagMapping, true},
      {kUnitFlagJammed, 0, kMapFlagMapping, false},
      {0, kSettingsRadar, kMapFlagMapping | kMapFlagLineOfSight, true},
      {0, 0, 0, true},
  };
  for (const Case& c : cases) {
    units[2].flags = kUnitFlagExists | c.flags;
    g_gameState->settings.flags = c.settings;
    g_gameState->map.flags = c.mapFlags;
    Radar_DrawUnits();
    // (48 x 126 / 64, 48 x 126 / 64) = (94, 94), frame 1 of player 1.
    EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 94, 94), c.shown ? 201 : kFog) << c.flags << " " << c.mapFlags;
    EXPECT_EQ(HotDots().size(), c.shown ? 2u : 1u) << c.flags << " " << c.mapFlags;
  }
}

TEST_F(RadarHalfExploredTest, ARecentlyHitUnitIsHiddenInBlinkPhaseZeroButStaysPickable) {
  Radar_SetBlip(&units[1]);
  Radar_SetBlip(nullptr);
  EXPECT_EQ(units[1].radarBlip, 240);
  Radar_DrawUnits();
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 31, 31), 60);
  EXPECT_EQ(HotDots().size(), 1u);
  g_gameState->radar.flags |= kRadarFlagBlink;
  Radar_DrawUnits();
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 31, 31), 202);
}

TEST_F(RadarHalfExploredTest, TheUnitUnderTheCursorGetsTheHighlightAndASelectedRadarItsCircle) {
  g_gameState->selection.unitUnderCursor = 1;
  Radar_DrawUnits();
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 31, 31), 250);
  type.radardistance = 16;  // 16 x 126 / 64 = 31 picture pixels
  units[1].flags |= kUnitFlagSelected;
  type.flags2 = 1u << 2;  // onoffable: only when active
  Radar_DrawUnits();
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 62, 31), 60) << "inactive on-off unit";
  units[1].activity = kActivityActive;
  Radar_DrawUnits();
  // The circle's point at angle 0 lies radius 31 to the right.
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 62, 31), kCircle);
}

TEST_F(RadarHalfExploredTest, MissilesShowTheirLogoAndOtherProjectilesAPixelWhereTheFocusPlayerSees) {
  GameState& gs = *g_gameState;
  WeaponType missile{}, shell{}, silent{};
  missile.flags = kWeaponTargetable;
  silent.flags = kWeaponNoRadar;
  ProjectilePool& pool = gs.projectiles;
  auto add = [&](WeaponType* w, uint8_t owner, int x, int z) {
    Projectile& p = pool.records[pool.count++];
    p = Projectile{};
    p.weapon = w;
    p.ownerPlayer = owner;
    p.position = {x << 16, 0, z << 16};
  };
  pool.count = 0;
  add(&missile, 0, 48, 48);  // our own, unexplored ground: shown, logo frame 2
  add(&shell, 1, 8, 8);      // in sight: a pixel at (15, 15)
  add(&shell, 1, 8, 48);     // explored but out of sight: nothing
  add(&silent, 1, 24, 8);    // no radar: nothing
  add(&missile, 1, 40, 8);   // enemy, unexplored: nothing
  Radar_DrawUnits();
  pool.count = 0;
  ExpectPicture(gs.radar.finalPicture, [](int x, int y) -> uint8_t {
    if (x == 31 && y == 31) return 202;
    if (x == 94 && y == 94) return 222;
    if (x == 15 && y == 15) return kMissile;
    return Mapped(x, y);
  });
}

TEST_F(RadarHalfExploredTest, UnitsAndProjectilesFarOffTheMapDrawNothingAndDoNotFault) {
  Place(units[1], 0, -30000, 30000);
  units[2].flags |= kUnitFlagOnRadar;
  units[2].ownerNumber = 200;  // no such player: no logo
  units[2].owner = nullptr;
  units[2].position = {INT32_MAX, INT32_MIN, INT32_MIN};
  units[2].flags |= kUnitFlagSelected;
  type.radardistance = type.sonardistancejam = 32767;
  units[2].activity = kActivityActive;
  g_gameState->unitArray.unitsPerPlayer = 0;  // no room for dots
  WeaponType shell{};
  g_gameState->projectiles.count = 1;
  g_gameState->projectiles.records[0] = Projectile{};
  g_gameState->projectiles.records[0].weapon = &shell;
  g_gameState->projectiles.records[0].position = {INT32_MIN, INT32_MAX, INT32_MAX};
  Radar_DrawUnits();
  g_gameState->projectiles.count = 0;
  EXPECT_EQ(g_gameState->selection.hotRadarUnitCount, 0);
  EXPECT_EQ(Pixel(g_gameState->radar.finalPicture, 0, 0), 60);
}

TEST_F(RadarTest, TheViewRectangleFollowsTheCameraAndIsDrawnAfterTheCopy) {
  SetMap(128, 64);  // 126 x 63 at (0, 31)
  GameState& gs = *g_gameState;
  gs.map.viewCellsX = 40;  // 640 pixels
  gs.map.viewCellsY = 28;  // 448 pixels
  Radar_Create();
  gs.camera.viewX = 512;
  gs.camera.viewY = 256;
  Radar_UpdateViewRect();
  // left 126 x 512 / 2048 = 31.5, top 63 x 256 / 1024 + 31 = 46.75, right 31 + 126 x 640 /
  // 2048 - 1 = 31 + 39 - 1, bottom 46 + 63 x 448 / 1024 - 1 = 46 + 27 - 1.
  const EnvRect& v = gs.radar.viewRect;
  EXPECT_EQ(v.left, 31);
  EXPECT_EQ(v.top, 46);
  EXPECT_EQ(v.right, 69);
  EXPECT_EQ(v.bottom, 72);

  Surface* screen = Gfx_CreateSurface("test screen", 160, 120);
  ASSERT_NE(screen, nullptr);
  Gfx_ClearSurface(screen, 100);
  Gfx_ClearSurface(gs.radar.finalPicture, 9);
  Radar_DrawMinimap(screen);  // no change asked for: nothing
  ExpectPicture(screen, [](int, int) -> uint8_t { return 100; });
  gs.radar.flags |= kRadarFlagCopy;
  Radar_DrawMinimap(screen);
  ExpectPicture(screen, [](int x, int y) -> uint8_t {
    const bool onRect = ((x == 31 || x == 69) && y >= 46 && y <= 72) || ((y == 46 || y == 72) && x >= 31 && x <= 69);
    if (onRect) return kMissile;
    return x < 126 && y >= 31 && y < 94 ? 9 : 100;
  });
  EXPECT_EQ(gs.radar.flags & kRadarFlagCopy, 0);
  Gfx_FreeSurface(screen);
}

TEST_F(RadarTest, TheBlinkPhaseChangesEveryEightTicks) {
  SetMap(4, 4);
  Radar_Create();
  std::vector<int> phases;
  for (int t = 1; t <= 17; ++t) {
    Radar_Blink();
    phases.push_back(g_gameState->radar.flags & kRadarFlagBlink);
  }
  const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  EXPECT_EQ(phases, expected);
}

TEST_F(RadarTest, AnEmptyMapGivesAnEmptyPictureAndNothingFaults) {
  Radar_Create();  // a map of 0 x 0
  Radar_UpdateMapped();
  Radar_DrawUnits();
  Radar_UpdateViewRect();
  Surface* screen = Gfx_CreateSurface("test screen", 4, 4);
  Gfx_ClearSurface(screen, 100);
  g_gameState->radar.flags |= kRadarFlagCopy;
  Radar_DrawMinimap(screen);
  EXPECT_EQ(g_gameState->radar.pictureWidth, 0);
  Gfx_FreeSurface(screen);
  Radar_Free();
  Radar_Free();
  EXPECT_EQ(g_gameState->radar.finalPicture, nullptr);
}

TEST_F(RadarTest, TheScaledPictureKeepsTheUsedPartCentredAndRefusesASmallFrame) {
  // 8 x 4, column k coloured k + 1; p = 1, q = 2: width 8 x 1 / 2 = 4 centred at 2, from the
  // first 8 x 1 / 2 = 4 source columns.
  std::vector<uint8_t> pixels(32);
  for (int i = 0; i < 32; ++i) pixels[size_t(i)] = uint8_t(i % 8 + 1);
  AnmFrame frame{8, 4, 0, 0, 0, 0, 0, 0, pixels.data(), nullptr, nullptr};
  EXPECT_EQ(Radar_ScalePicture(&frame, 9, 4, 33, 130), 0);   // 36 pixels do not fit in 32
  EXPECT_EQ(Radar_ScalePicture(&frame, 8, 4, 32, 130), 0);   // p = 0: no picture
  EXPECT_EQ(Radar_ScalePicture(nullptr, 8, 4, 33, 130), 0);
  EXPECT_EQ(pixels[0], 1);
  EXPECT_EQ(Radar_ScalePicture(&frame, 8, 4, 33, 130), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t c = pixels[size_t(y) * 8 + size_t(x)];
      // Polygons never draw the clip's bottom row: the last row keeps the clear colour.
      if (x < 2 || x >= 6 || y == 3) EXPECT_EQ(c, 0) << x << ", " << y;
      else EXPECT_TRUE(c >= 1 && c <= 4) << x << ", " << y << ": " << int(c);

    }
  EXPECT_EQ(pixels[2], 1);
}

// Coverage on flat ground at height 10 with the sea at 0: player 0 human (focus), 1 computer,
// 2 remote.
class RadarCoverageTest : public testing::Test {
 protected:
  enum { kRadar = 1, kTank, kJammer, kStealthy };
  RadarCoverageTest() : world({"radar", "tank", "jammer", "stealthy"}) {
    world.Type(kRadar).radardistance = 200;  // r = 200 + 2 x 10
    world.Type(kJammer).radardistancejam = 100;
    world.Type(kStealthy).flags |= 1u << 8;
    GameState& gs = *g_gameState;
    gs.playerCount = 3;
    gs.map.flags = kMapFlagMapping | kMapFlagLineOfSight;  // no sight buffers: nothing in sight
    radar = Active(world.Place(0, kRadar, 100, 100));
  }
  Unit* Active(Unit* u) {
    u->activity |= kActivityActive;
    return u;
  }
  uint32_t Bits(const Unit* u) const { return u->flags & (kUnitFlagOnRadar | kUnitFlagOnSonar | kUnitFlagJammed); }
  FixtureCombatWorld world;
  Unit* radar;
};

TEST_F(RadarCoverageTest, RadarSeesEnemiesInRangeButNotStealthyOnesOrThoseBeyond) {
  Unit* near = world.Place(1, kTank, 250, 100);
  Unit* far = world.Place(1, kTank, 100, 350);
  Unit* stealthy = world.Place(1, kStealthy, 150, 100);
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(radar), kUnitFlagOnRadar | kUnitFlagOnSonar);  // its own
  EXPECT_EQ(Bits(near), kUnitFlagOnRadar);                      // above the sea: no sonar
  EXPECT_EQ(Bits(far), 0u);
  EXPECT_EQ(Bits(stealthy), 0u);
  radar->activity = 0;
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(near), 0u) << "an inactive radar sees nothing";
}

TEST_F(RadarCoverageTest, InAOnePlayerGameNothingChanges) {
  Unit* near = world.Place(1, kTank, 250, 100);
  g_gameState->playerCount = 1;
  const uint32_t before = Bits(radar);
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(near), 0u);
  EXPECT_EQ(Bits(radar), before);
}

TEST_F(RadarCoverageTest, AJammerHidesAnEnemyInRadarRangeUnlessItIsInSight) {
  Unit* near = world.Place(1, kTank, 250, 100);
  Active(world.Place(1, kJammer, 260, 100));
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(near), kUnitFlagJammed);
  // In sight (explored bits on a map without sight buffers): bit 8 again.
  GameState& gs = *g_gameState;
  gs.map.flags = kMapFlagMapping;
  std::fill(gs.map.mappedBits, gs.map.mappedBits + gs.map.mappedBytes / 2, uint16_t(1));
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(near), kUnitFlagOnRadar | kUnitFlagJammed);
  near->activity |= kActivityCloaked;
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(near), kUnitFlagJammed) << "a cloaked unit is not seen";
}

TEST_F(RadarCoverageTest, AnAllySharingItsRadarAndAWatchingFocusPlayerSeeEverything) {
  Unit* other = world.Place(1, kTank, 1000, 1000);
  GameState& gs = *g_gameState;
  gs.players[0].alliances[1] = 1;
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(other), 0u) << "allied, not sharing";
  Player_SetInfoWord(&gs.players[1], kNetInfoOptions, 0x0040);
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(other), kUnitFlagOnRadar | kUnitFlagOnSonar);
  gs.players[0].alliances[1] = 0;
  Player_SetInfoWord(&gs.players[1], kNetInfoOptions, 0);
  Fixture_MakeWatcher(gs.players[0]);
  Radar_UpdateCoverage();
  EXPECT_EQ(Bits(other), kUnitFlagOnRadar | kUnitFlagOnSonar);
}

// The demo battle on the 64 x 64-cell demo map: the game start makes the minimap, every tick
// draws both tanks (the map has no sight), and the hit target blinks.
TEST(RadarInTheGame, TheGameStartMakesThePictureAndTheTicksDrawTheTanksAndTheHitOneBlips) {
  DemoDataFolder data;
  Scenario s;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("battle.vks"), &s, &error)) << error;
  ASSERT_TRUE(Scenario_Load(s, &error)) << error;
  GameState& gs = *g_gameState;
  const RadarState& r = gs.radar;
  EXPECT_EQ(r.pictureRect.left, 0);
  EXPECT_EQ(r.pictureRect.top, 0);
  EXPECT_EQ(r.pictureRect.right, 125);
  EXPECT_EQ(r.pictureRect.bottom, 125);
  ASSERT_NE(r.finalPicture, nullptr);
  const Unit& target = gs.units[21];
  for (int t = 0; t < 700 && target.radarBlip == 0; ++t) Scenario_RunTicks(1);
  EXPECT_EQ(target.radarBlip, 240);
  Scenario_RunTicks(1);
  ASSERT_EQ(gs.selection.hotRadarUnitCount, 2);
  HotRadarDot dots[2];
  std::memcpy(dots, gs.unitArray.hotRadarUnits, sizeof dots);
  EXPECT_EQ(dots[0].unitNumber, 1);
  EXPECT_EQ(dots[0].x, 18);  // 150 x 126 / 1024
  EXPECT_EQ(dots[1].unitNumber, 21);
  EXPECT_EQ(dots[1].x, 49);  // 400 x 126 / 1024 = 49.2
}

}  // namespace
