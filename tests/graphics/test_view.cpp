#include "graphics/view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "orders/missions.h"
#include "orders/orderchoice.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "session/frame.h"
#include "session/ingamepanels.h"
#include "graphics/text.h"
#include "tests/support/session_fixture.h"
#include "tests/support/font_builder.h"
#include "tests/support/mission_fixture.h"
#include "ui/gui/manager.h"
#include "ui/gui/records.h"
#include "world/features.h"
#include "world/model.h"
#include "world/player.h"
#include "world/units.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr uint8_t kGui0 = 100;  // GUI colour k is palette entry 100 + k here

Vec3i Px(int32_t x, int32_t y, int32_t z) { return Vec3i{x << 16, y << 16, z << 16}; }

uint64_t g_now = 1000;
uint64_t FakeClock() { return g_now; }

// A picture drawn by hand: the expected pixels of a frame.
class Picture {
 public:
  Picture() : pixels_(size_t(kWidth) * kHeight, 0) {}
  void Fill(int l, int t, int r, int b, uint8_t c) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) pixels_[size_t(y) * kWidth + size_t(x)] = c;
  }
  void Outline(int l, int t, int r, int b, uint8_t c) {
    Fill(l, t, r, t, c);
    Fill(l, b, r, b, c);
    Fill(l, t, l, b, c);
    Fill(r, t, r, b, c);
  }
  void Dot(int x, int y, uint8_t c) { Fill(x, y, x, y, c); }
  // "" when the surface shows this picture, else the first pixel that differs.
  std::string Differs(const Surface* s) const {
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t got = s->pixels[size_t(y) * s->pitch + size_t(x)];
        const uint8_t want = pixels_[size_t(y) * kWidth + size_t(x)];
        if (got != want)
          return "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(got) + ", not " +
                 std::to_string(want);
      }
    return "";
  }

 private:
  std::vector<uint8_t> pixels_;
};

// The game on a 640 x 480 screen: the view from (128, 32) to (639, 447) over a 2048-pixel map,
// looking at map pixel (100, 50). Unit 2 of the focus player stands in view.
class ViewTest : public ::testing::Test {
 protected:
  ViewTest() {
    GameState& gs = *g_gameState;
    Sys_SetClock(FakeClock);
    screen = Gfx_CreateSurface("OFFSCREEN", kWidth, kHeight);
    Gfx_ClearSurface(screen, 0);
    gs.offscreen = screen;
    gs.view = ViewState{};
    View_SetViewport(kWidth, kHeight);
    gs.camera = CameraState{};
    gs.camera.viewX = 100;
    gs.camera.viewY = 50;
    for (int i = 0; i < 16; ++i) gs.selection.interfaceColours[i] = uint8_t(kGui0 + i);
    gs.localPlayer = gs.focusPlayer = 0;
    gs.settings.displayOptions = 0;
    MapState& m = gs.map;
    m.widthCells = m.heightCells = 128;
    m.widthPixels = m.heightPixels = 2048;
    m.viewCellsX = kWidth / 16;
    m.viewCellsY = kHeight / 16;
    sortList.assign(size_t(m.viewCellsY + 32) * size_t(m.viewCellsX + 12), 0);
    sortIndices.assign(size_t(m.viewCellsY + 32), 0);
    sortCounts.assign(size_t(m.viewCellsY + 32), 0);
    m.sortUnitList = sortList.data();
    m.sortIndices = sortIndices.data();
    m.sortLineCount = sortCounts.data();
    p.firstUnit = &w.unit(1);
    p.lastUnit = &w.unit(5);
    for (int i = 1; i <= 5; ++i) {
      w.unit(i).flags |= kUnitFlagExists | kUnitLayerGround;
      w.unit(i).owner = &p;
    }
    UnitType& t = w.unitTypes[1];
    t.maxdamage = 100;
    Unit& u = w.unit(2);
    u.type = &t;
    u.typeIndex = 1;
    u.position = Px(200, 20, 150);  // on the screen at (200 - 100 + 128, 150 - 10 - 50 + 32)
    u.health = 50;
    // A flat square model 16 pixels across, centred on the unit.
    corners[0] = Px(-8, 0, -8);
    corners[1] = Px(8, 0, -8);
    corners[2] = Px(8, 0, 8);
    corners[3] = Px(-8, 0, 8);
    model.pieces.resize(1);
    ModelPiece& piece = model.pieces[0];
    piece.vertexCount = 4;
    piece.vertices = corners;
    piece.selection = -1;
    models.assign(size_t(gs.unitTypes.count), nullptr);
    models[1] = &model;
    gs.unitTypes.models = models.data();
    gs.unitArray.unitsPerPlayer = 4;
    gs.unitArray.hotUnits = reinterpret_cast<uint8_t*>(hot);
    Hot({2});
  }
  ~ViewTest() override {
    GameState& gs = *g_gameState;
    gs.unitTypes.models = nullptr;
    gs.unitArray.hotUnits = nullptr;
    gs.unitArray.hotUnitCount = 0;
    gs.map = MapState{};
    gs.offscreen = nullptr;
    gs.camera = CameraState{};
    gs.view = ViewState{};
    gs.selection.unitUnderCursor = 0;
    gs.settings.displayOptions = 0;
    gs.settings.flags = 0;
    gs.gameData.sequences.cursors[kCursorCount] = nullptr;
    Gfx_ResetDrawTarget();
    Gfx_FreeSurface(screen);
    Sys_SetClock(nullptr);
  }
  void Hot(std::initializer_list<uint16_t> units) {
    uint16_t n = 0;
    for (uint16_t u : units) hot[n++] = u;
    g_gameState->unitArray.hotUnitCount = n;
  }
  void Frame(int drawWorld = 1) {
    Gfx_ClearSurface(screen, 0);
    View_DrawFrame(drawWorld, 0);
  }

  MissionWorld w{6};
  Player& p = g_gameState->players[0];
  Surface* screen = nullptr;
  std::vector<uint32_t> sortList, sortIndices;
  std::vector<uint16_t> sortCounts;
  Vec3i corners[4];
  Model model;
  std::vector<Model*> models;
  uint16_t hot[40] = {};
};

TEST_F(ViewTest, ASelectedUnitShowsItsBoxAndHealthBarAtItsProjection) {
  // The unit stands at screen (228, 122). Its box corners (+-8, +-8) land at x 220 and 236, and
  // at y 130 (z - 8, model z pointing up the screen) and 114. The health bar is centred 10
  // pixels below: its dark back (211, 130)..(245, 134) over the box's lower edge, then 50 of
  // 100 in 32 pixels from x 212 to 228, in the middle colour (50 <= 2 x 33, 50 > 33).
  struct Case {
    const char* what;
    bool selected, boxes, damageBars;
  } cases[] = {{"selected, both on", true, true, true},
               {"not selected", false, true, true},
               {"boxes off", true, false, true},
               {"damage bars off", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = w.unit(2);
    u.flags = c.selected ? (u.flags | kUnitFlagSelected) : (u.flags & ~kUnitFlagSelected);
    g_gameState->settings.flags = c.boxes ? kSettingsSelectionBoxes : 0;
    g_gameState->settings.displayOptions = c.damageBars ? kDisplayDamageBars : 0;
    Frame();
    Picture want;
    if (c.selected && c.boxes) want.Outline(220, 114, 236, 130, kGui0 + 10);
    if (c.damageBars) {
      want.Fill(211, 130, 245, 134, kGui0 + 0);
      want.Fill(212, 131, 228, 133, kGui0 + 14);
    }
    EXPECT_EQ(want.Differs(screen), "");
  }
}

TEST_F(ViewTest, HealthBarsTakeTheirColourFromThirdsOfTheMaximumAndNeedHealth) {
  struct Case {
    int16_t health;
    int right;  // x - 16 + health x 32 / 100
    uint8_t colour;
  } cases[] = {{100, 16, kGui0 + 10}, {67, 5, kGui0 + 10}, {66, 5, kGui0 + 14}, {34, -6, kGui0 + 14},
               {33, -6, kGui0 + 12}, {1, -16, kGui0 + 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    w.unit(2).health = c.health;
    Gfx_ClearSurface(screen, 0);
    View_DrawHealthBar(screen, &w.unit(2), 300, 200);
    Picture want;
    want.Fill(283, 198, 317, 202, kGui0);
    want.Fill(284, 199, 300 + c.right, 201, c.colour);
    EXPECT_EQ(want.Differs(screen), "");
  }
  for (int16_t none : {int16_t(0), int16_t(-5)}) {
    w.unit(2).health = none;
    Gfx_ClearSurface(screen, 0);
    View_DrawHealthBar(screen, &w.unit(2), 300, 200);
    EXPECT_EQ(Picture().Differs(screen), "");
  }
}

TEST_F(ViewTest, NoHealthBarIsDrawnWithoutTheWorldOrWithoutHealth) {
  g_gameState->settings.displayOptions = kDisplayDamageBars;
  Frame(0);  // drawWorld 0: no health bars
  EXPECT_EQ(Picture().Differs(screen), "");
  w.unit(2).health = 0;
  Frame();  // no health: no bar
  EXPECT_EQ(Picture().Differs(screen), "");
}

TEST_F(ViewTest, ShiftShowsTheRouteOfTheUnitUnderTheCursor) {
  // A one-pixel path dot in colour 7; a move from (150, 0, 100) to (150, 0, 200) with the view
  // at (0, 0) runs on the screen from (278, 132) to (278, 232), dotted every 48 pixels.
  uint8_t dot = 7;
  AnmFrame dotFrame{1, 1, 0, 0, 0, 0, 0, 0, &dot, nullptr, nullptr};
  AnmSequenceEntry entry{&dotFrame, 1};
  AnmSequence pathIcon{1, 0, "pathicon", &entry};
  g_gameState->gameData.sequences.cursors[kCursorCount] = &pathIcon;
  g_gameState->camera.viewX = g_gameState->camera.viewY = 0;
  w.SetTime(100);
  Unit& u = w.unit(3);
  u.position = Px(150, 0, 100);
  u.flags |= kUnitFlagSelected;
  const Vec3i goal = Px(150, 0, 200);
  w.Give("Move_Ground", 1, 3, nullptr, &goal);
  g_gameState->selection.unitUnderCursor = 3;
  Hot({});
  Frame();
  EXPECT_EQ(Picture().Differs(screen), "") << "without Shift";
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  Frame();
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  Picture want;
  want.Dot(278, 132, 7);
  want.Dot(278, 180, 7);
  want.Dot(278, 228, 7);
  EXPECT_EQ(want.Differs(screen), "");
}

TEST_F(ViewTest, TheGaugeFiguresStepAnEighthOfTheWayAndNeverPassTheStorage) {
  struct Case {
    float stock, storage;
    std::vector<float> shown;
  } cases[] = {{5, 100, {1, 2, 3, 4, 5, 5}},
               {1000, 2000, {125, 234, 329}},
               {1000, 200, {125, 200, 200}},
               {0, 100, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    g_gameState->view.hud = HudState{};
    p.energy = p.metal = c.stock;
    p.energyStorage = p.metalStorage = c.storage;
    for (float want : c.shown) {
      Frame(0);
      EXPECT_EQ(g_gameState->view.hud.energyShown, want);
      EXPECT_EQ(g_gameState->view.hud.metalShown, want);
    }
  }
  // Falling stock steps down the same way: 329 toward 0 by 41, then 36.
  g_gameState->view.hud.energyShown = 329;
  p.energyStorage = 2000;
  p.energy = 0;
  Frame(0);
  EXPECT_EQ(g_gameState->view.hud.energyShown, 288);
  Frame(0);
  EXPECT_EQ(g_gameState->view.hud.energyShown, 252);
}

TEST_F(ViewTest, HoldingSpaceSlidesTheStatusPanelOutAndReleasingItSlidesItBack) {
  Sound_PlayRecord() = {};
  const int32_t out[] = {-10, -17, -21, -24, -26, -27, -28, -29, -30, -31, -31};
  const int32_t back[] = {-21, -14, -10, -7, -5, -4, -3, -2, -1, 0, 0};
  Win_SetKeyHeld(WIN_KEY_SPACE, true);
  for (size_t i = 0; i < std::size(out); ++i) {
    g_now += 15;
    View_DrawStatusPanel(screen);
    EXPECT_EQ(g_gameState->view.unitInfo.slide, out[i]) << i;
    if (i == 0) {
      EXPECT_STREQ(Sound_PlayRecord().lastName, "Panel");
    }
  }
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
  EXPECT_EQ(Sound_PlayRecord().count, 2);
  // Faster than every 15 milliseconds the panel does not move.
  Win_SetKeyHeld(WIN_KEY_SPACE, false);
  g_now += 14;
  View_DrawStatusPanel(screen);
  EXPECT_EQ(g_gameState->view.unitInfo.slide, -31);
  g_now += 1;
  for (size_t i = 0; i < std::size(back); ++i) {
    View_DrawStatusPanel(screen);
    EXPECT_EQ(g_gameState->view.unitInfo.slide, back[i]) << i;
    g_now += 15;
  }
  EXPECT_EQ(Sound_PlayRecord().count, 4);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
}

TEST_F(ViewTest, SpaceTypedIntoATextFieldLeavesTheStatusPanelAlone) {
  GameState& gs = *g_gameState;
  auto panel = std::make_unique<GuiPanel>();
  panel->gadgets = panel->records;
  panel->records[0].header.count = 1;
  panel->records[1].kind = GADGET_TEXTINPUT;
  gs.gui.top = panel.get();
  gs.gui.engaged = 1;
  gs.view.unitInfo.slide = 0;
  Win_SetKeyHeld(WIN_KEY_SPACE, true);
  g_now += 15;
  View_DrawStatusPanel(screen);
  EXPECT_EQ(gs.view.unitInfo.slide, 0) << "typing";
  gs.gui.engaged = -1;
  g_now += 15;
  View_DrawStatusPanel(screen);
  EXPECT_EQ(gs.view.unitInfo.slide, -10) << "not typing";
  Win_SetKeyHeld(WIN_KEY_SPACE, false);
  gs.gui.top = nullptr;
  gs.gui.engaged = 0;
  gs.view.unitInfo.slide = 0;
}

TEST_F(ViewTest, TheStatusPanelWritesInTheGuisSecondFontAndGoesBackToTheFirst) {
  // The second font's only glyph is a 1 x 1 'T' in colour 77: the 'T' of "Game Time" and of
  // "Total Units" land at x 25 and x 190, 10 rows below the panel's top at 479 - 21.
  GameState& gs = *g_gameState;
  Gui_Init(&gs.gui);
  uint8_t dot = 77;
  AnmFrame glyph{1, 1, 0, 0, 0xFF, 0, 0, 0, &dot, nullptr, nullptr};
  AnmFile first, second;
  for (AnmFile* f : {&first, &second}) {
    f->entries.emplace_back(128, AnmSequenceEntry{nullptr, 0});
    f->sequences.push_back(AnmSequence{128, 0, "font", f->entries.back().data()});
  }
  second.entries[0]['T'].frame = &glyph;
  AnmFile* saved[3] = {gs.gui.fonts[0], gs.gui.fonts[1], gs.gui.currentFont};
  gs.gui.fonts[0] = gs.gui.currentFont = &first;
  gs.gui.fonts[1] = &second;
  gs.view.unitInfo.slide = -31;
  g_now += 15;
  View_DrawStatusPanel(screen);  // Space is up: the panel steps back by 31 / 3 to -21
  ASSERT_EQ(gs.view.unitInfo.slide, -21);
  const int32_t y = 479 + gs.view.unitInfo.slide + 10;
  EXPECT_EQ(screen->pixels[size_t(y) * screen->pitch + 25], 77);
  EXPECT_EQ(screen->pixels[size_t(y) * screen->pitch + 190], 77);
  EXPECT_EQ(gs.gui.currentFont, &first);
  gs.gui.fonts[0] = saved[0];
  gs.gui.fonts[1] = saved[1];
  gs.gui.currentFont = saved[2];
  gs.view.unitInfo.slide = 0;
}

TEST_F(ViewTest, DebugDisplayTwoMarksTheGroundPointUnderTheMouseWithAPlus) {
  // The order point (200, 0, 150) is on the screen at (228, 132).
  GameState& gs = *g_gameState;
  gs.selection.orderPoint = Px(200, 0, 150);
  for (uint8_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(mode));
    gs.inGameFrame.debugDisplay = mode;
    Frame(0);
    const uint8_t mark = mode == 2 ? kGui0 + 15 : 0;
    for (int d = -2; d <= 2; ++d) {
      EXPECT_EQ(screen->pixels[size_t(132) * screen->pitch + size_t(228 + d)], mark) << d;
      EXPECT_EQ(screen->pixels[size_t(132 + d) * screen->pitch + 228], mark) << d;
    }
    EXPECT_EQ(screen->pixels[size_t(131) * screen->pitch + 227], 0);
    EXPECT_EQ(screen->pixels[size_t(132) * screen->pitch + 231], 0);
  }
  gs.inGameFrame.debugDisplay = 0;
  gs.selection.orderPoint = Vec3i{};
}

TEST_F(ViewTest, FootprintBoxesOutlineTheirCellsAndStyleFourIsInset) {
  // Cell (13, 7) of a flat map, 2 x 3 cells: from (208 - 100 + 128, 112 - 50 + 32) = (236, 94),
  // 32 wide and 48 high.
  const uint32_t cell = 13u | (7u << 16), size = 2u | (3u << 16);
  View_DrawFootprintBox(screen, cell, size, 10);
  Picture want;
  want.Outline(236, 94, 267, 141, kGui0 + 10);
  EXPECT_EQ(want.Differs(screen), "");
  Gfx_ClearSurface(screen, 0);
  View_DrawFootprintBox(screen, cell, size, 4);
  Picture inset;
  inset.Outline(237, 95, 266, 140, kGui0 + 4);
  EXPECT_EQ(inset.Differs(screen), "");
}

TEST_F(ViewTest, TheDragBoxShowsWhileARectangleIsDraggedOrABuildingIsPlacedOverTheView) {
  // Corners (260, 20, 190) and (200, 20, 150), given in reverse order, project to (288, 162)
  // and (228, 122).
  int32_t(&c)[2][3] = g_gameState->selection.dragCorners;
  const int32_t corners[2][3] = {{260, 20, 190}, {200, 20, 150}};
  std::memcpy(c, corners, sizeof corners);
  struct Case {
    const char* what;
    uint8_t armed, flags;
    int drawWorld;
    int outer, inner;  // GUI colours, -1 nothing drawn
  } cases[] = {
      {"rectangle drag", 1, kCursorRectDrag, 1, 15, 0},
      {"placing on a valid site", kActionBuild, kCursorOverView | kCursorSiteValid, 1, 10, 10},
      {"placing on an invalid site", kActionBuild, kCursorOverView, 1, 4, 4},
      {"placing, mouse off the view", kActionBuild, kCursorSiteValid, 1, -1, -1},
      {"no drag", 1, kCursorOverView | kCursorSiteValid, 1, -1, -1},
      {"without the world", 1, kCursorRectDrag, 0, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_gameState->selection.armedAction = k.armed;
    g_gameState->viewMouse.cursorFlags = k.flags;
    Frame(k.drawWorld);
    Picture want;
    if (k.outer >= 0) {
      want.Outline(228, 122, 288, 162, uint8_t(kGui0 + k.outer));
      want.Outline(229, 123, 287, 161, uint8_t(kGui0 + k.inner));
    }
    EXPECT_EQ(want.Differs(screen), "");
  }
  g_gameState->selection.armedAction = 1;
  g_gameState->viewMouse = ViewMouseState{};
}

TEST_F(ViewTest, AFrameIsPlacedByItsOwnOrigin) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  AnmFrame frame{3, 2, 7, -4, 0xFF, 0, 0, 0, pixels, nullptr, nullptr};
  View_DrawFrameAt(screen, &frame, 40, 50);
  Picture want;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) want.Dot(40 + x, 50 + y, pixels[y * 3 + x]);
  EXPECT_EQ(want.Differs(screen), "");
}

TEST_F(ViewTest, AModelPieceIsFilledInItsColourAtItsProjection) {
  // A plain square of the piece at world (300, 0, 200): (300 - 100 + 128, 200 - 50 + 32) =
  // (328, 182); vertices at +-8 across, model z up the screen, so the corners go round
  // clockwise on the screen: (320, 174), (336, 174), (336, 190), (320, 190). The fill covers
  // rows [174, 190) and columns [320, 336).
  Vec3i square[4] = {Px(-8, 0, 8), Px(8, 0, 8), Px(8, 0, -8), Px(-8, 0, -8)};
  uint16_t indices[4] = {0, 1, 2, 3};
  ModelPrimitive prim{};
  prim.colour = 33;
  prim.indexCount = 4;
  prim.indices = indices;
  prim.flags = kPrimitivePlainColour;
  ModelPiece piece{};
  piece.vertexCount = 4;
  piece.vertices = square;
  piece.primitiveCount = 1;
  piece.primitives = &prim;
  piece.selection = -1;
  const Vec3i at = Px(300, 0, 200);
  const int16_t angles[3] = {0, 0, 0};
  View_DrawModel(screen, &at, &piece, angles);
  Picture want;
  want.Fill(320, 174, 335, 189, 33);
  EXPECT_EQ(want.Differs(screen), "");
  // The selection primitive is never drawn.
  Gfx_ClearSurface(screen, 0);
  piece.selection = 0;
  View_DrawModel(screen, &at, &piece, angles);
  EXPECT_EQ(Picture().Differs(screen), "");
}

TEST_F(ViewTest, TheProfileStampChargesTheTimeSinceTheLastStamp) {
  FrameProfiler& prof = g_gameState->profiler;
  prof = FrameProfiler{};
  g_now = 5000;
  EXPECT_EQ(Profiler_Stamp(&prof, kProfileMisc), 5000u);
  g_now = 5012;
  Profiler_Stamp(&prof, kProfileRenderFog);
  g_now = 5020;
  Profiler_Stamp(&prof, kProfileRenderFog);
  EXPECT_EQ(prof.accumulators[kProfileRenderFog], 20);
  EXPECT_EQ(prof.timeStamp, 5020u);
  prof = FrameProfiler{};
}

TEST_F(ViewTest, TheGameStartsWithTheViewportBetweenTheBars) {
  View_SetViewport(800, 600);
  const GfxRect& v = g_gameState->view.viewport;
  EXPECT_EQ(v.left, 128);
  EXPECT_EQ(v.top, 32);
  EXPECT_EQ(v.right, 799);
  EXPECT_EQ(v.bottom, 567);
  EXPECT_EQ(View_GetWidth(), 672);
  EXPECT_EQ(View_GetHeight(), 536);
}

}  // namespace

namespace {

// A tree of one cell at cell (2, 3) with the view at the map's top-left corner: its picture,
// 24 x 40 with origin (0, 30), stands at (2 x 16 + 8 + 128, 3 x 16 + 8 + 32) = (168, 88) and
// covers (168, 58)..(191, 97).
class FeatureOrderTest : public ViewTest {
 protected:
  FeatureOrderTest() : cells(128 * 128), treePixels(24 * 40, 50) {
    GameState& gs = *g_gameState;
    for (PlotCell& c : cells) c.featureCode = kCellFree;
    gs.map.cells = cells.data();
    tree = FeatureType{};
    tree.footprintX = tree.footprintZ = 1;
    treeFrame = AnmFrame{24, 40, 0, 30, 0xFF, 0, 0, 0, treePixels.data(), nullptr, nullptr};
    treeEntry = AnmSequenceEntry{&treeFrame, 1};
    treeSequence = AnmSequence{1, 0, "tree", &treeEntry};
    tree.sequences[kFeatureSeqNormal] = &treeSequence;
    saved = gs.features;
    gs.features.types = &tree;
    gs.features.typeCount = 1;
    cells[3 * 128 + 2].featureCode = 0;
    gs.camera.viewX = gs.camera.viewY = 0;
    gs.settings.flags = kSettingsSelectionBoxes;
  }
  ~FeatureOrderTest() override { g_gameState->features = saved; }

  std::vector<PlotCell> cells;
  std::vector<uint8_t> treePixels;
  FeatureType tree{};
  AnmFrame treeFrame{};
  AnmSequenceEntry treeEntry{};
  AnmSequence treeSequence{};
  FeatureState saved{};
};

TEST_F(FeatureOrderTest, ATallFeatureHidesTheUnitNorthOfItAndIsHiddenByTheUnitSouthOfIt) {
  // A unit at x 56 draws its box 16 pixels across from screen x 176 to 192. North of the tree, in
  // map row 2 (z 40), the box spans rows 64..80; south of it, in row 4 (z 72), rows 96..112.
  struct Case {
    const char* what;
    uint8_t height;
    int32_t z, top;
    bool treeOnTop;
  } cases[] = {{"tall, unit north", 20, 40, 64, true},
               {"tall, unit south", 20, 72, 96, false},
               {"flat, unit north", 9, 40, 64, false}};
  Unit& u = w.unit(2);
  u.flags |= kUnitFlagSelected;
  Hot({2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.height = c.height;
    u.position = Px(56, 0, c.z);
    Frame();
    Picture want;
    if (!c.treeOnTop) want.Fill(168, 58, 191, 97, 50);
    want.Outline(176, c.top, 192, c.top + 16, kGui0 + 10);
    if (c.treeOnTop) want.Fill(168, 58, 191, 97, 50);
    EXPECT_EQ(want.Differs(screen), "");
  }
}

TEST_F(FeatureOrderTest, AFeatureHiddenUnderTheFogIsDrawnOnlyWhereTheFocusPlayerSeesIt) {
  tree.flags = kFeatureNoDrawUnderGray;
  cells[3 * 128 + 2].flags = uint8_t(3 << kCellOwnerShift);  // another player's feature
  Fixture_FreeSight();  // the focus player sees nothing
  Hot({});
  Frame();
  EXPECT_EQ(Picture().Differs(screen), "") << "the focus player has no sight of the cell";
  cells[3 * 128 + 2].flags = 0;  // the focus player's own
  Frame();
  Picture want;
  want.Fill(168, 58, 191, 97, 50);
  EXPECT_EQ(want.Differs(screen), "");
}

}  // namespace

namespace {

// Side 0 with a 200-pixel PANELTOP and a 150-pixel PANELBOT frame, each 4 rows high.
class HudTest : public ViewTest {
 protected:
  HudTest() : topPixels(200 * 4, 20), bottomPixels(150 * 4, 21) {
    GameState& gs = *g_gameState;
    savedSides = gs.gameData.sides;
    savedPanels = gs.gameData.sidePanels[0];
    savedBase = gs.gameData.baseHeight;
    SideTable& sides = gs.gameData.sides;
    sides = SideTable{};
    sides.count = 1;
    SideData& side = sides.records[0];
    side.energycolor = 60;
    side.metalcolor = 61;
    Set(side, "ENERGYBAR", {200, 5, 263, 9});
    Set(side, "METALBAR", {300, 5, 363, 9});
    Set(side, "DAMAGEBAR", {150, 455, 249, 458});
    top = AnmFrame{200, 4, 0, 0, 0xFF, 0, 0, 0, topPixels.data(), nullptr, nullptr};
    bottom = AnmFrame{150, 4, 0, 0, 0xFF, 0, 0, 0, bottomPixels.data(), nullptr, nullptr};
    topEntry = AnmSequenceEntry{&top, 1};
    bottomEntry = AnmSequenceEntry{&bottom, 1};
    topSequence = AnmSequence{1, 0, "PANELTOP", &topEntry};
    bottomSequence = AnmSequence{1, 0, "PANELBOT", &bottomEntry};
    gs.gameData.sidePanels[0] = SidePanels{&topSequence, nullptr, &bottomSequence};
    gs.gameData.baseHeight = 480;
    p.info = info;
    p.energy = 1000;
    p.energyStorage = 2000;
    p.energyShareThreshold = 500;
    p.metal = 40;
    p.metalStorage = 80;
    p.metalShareThreshold = 0;
  }
  ~HudTest() override {
    GameState& gs = *g_gameState;
    gs.gameData.sides = savedSides;
    gs.gameData.sidePanels[0] = savedPanels;
    gs.gameData.baseHeight = savedBase;
    p.info = nullptr;
  }
  static void Set(SideData& side, const char* name, SideRect r) {
    for (int i = 0; i < kSideRectCount; ++i)
      if (std::strcmp(kSideRectNames[i], name) == 0) side.rects[i] = r;
  }
  // The top strip: PANELTOP from x 129, then PANELBOT frames to the right edge.
  static void TopStrip(Picture& want) {
    want.Fill(129, 0, 328, 3, 20);
    want.Fill(329, 0, 639, 3, 21);
  }

  uint8_t info[kPlayerNetInfoSize] = {};
  std::vector<uint8_t> topPixels, bottomPixels;
  AnmFrame top{}, bottom{};
  AnmSequenceEntry topEntry{}, bottomEntry{};
  AnmSequence topSequence{}, bottomSequence{};
  SideTable savedSides{};
  SidePanels savedPanels{};
  int32_t savedBase = 0;
};

TEST_F(HudTest, TheBarsDrawTheirPanelsAndGaugesOnlyWhenTheirFiguresChange) {
  // First frame: energy shown 125 of 2000 fills 63 x 125 / 2000 = 3 pixels past x1, the share
  // level 500 ticks at 200 + 63 x 500 / 2000 = 215; metal 5 of 80 fills 3 pixels, no share.
  // The bottom strip is PANELBOT from x 129 at y 480 - 32.
  Frame(0);
  Picture first;
  TopStrip(first);
  first.Fill(200, 5, 203, 9, 60);
  first.Fill(215, 5, 217, 9, kGui0 + 12);
  first.Fill(300, 5, 303, 9, 61);
  first.Fill(129, 448, 639, 451, 21);
  EXPECT_EQ(first.Differs(screen), "");
  // Second frame: energy 234 fills 7 pixels, metal 9 of 80 7 pixels; the bottom bar's inputs
  // did not change, so it is not drawn again.
  Frame(0);
  Picture second;
  TopStrip(second);
  second.Fill(200, 5, 207, 9, 60);
  second.Fill(215, 5, 217, 9, kGui0 + 12);
  second.Fill(300, 5, 307, 9, 61);
  EXPECT_EQ(second.Differs(screen), "");
  // Once the figures settle nothing of either bar is drawn.
  for (int i = 0; i < 60; ++i) Frame(0);
  EXPECT_EQ(Picture().Differs(screen), "");
}

TEST_F(HudTest, TheUnitUnderTheCursorShowsItsHealthInTheDamageBarMovedByTheScreenHeight) {
  // Health 50 of 100 over x2 - x1 = 99 pixels: 150..199 in GUI colour 10, the rest in GUI
  // colour 4. Laid out for a 400-row screen, the bar moves down by 480 - 400.
  for (int32_t base : {480, 400}) {
    SCOPED_TRACE(base);
    g_gameState->gameData.baseHeight = base;
    SideRect& bar = g_gameState->gameData.sides.records[0].rects[17];
    ASSERT_STREQ(kSideRectNames[17], "DAMAGEBAR");
    bar = SideRect{150, 455 - (480 - base), 249, 458 - (480 - base)};
    g_gameState->view.hud = HudState{};
    g_gameState->view.unitInfo = UnitInfoState{};
    g_gameState->selection.unitUnderCursor = 2;
    Frame(0);
    Picture want;
    TopStrip(want);
    want.Fill(200, 5, 203, 9, 60);
    want.Fill(215, 5, 217, 9, kGui0 + 12);
    want.Fill(300, 5, 303, 9, 61);
    want.Fill(129, 448, 639, 451, 21);
    want.Fill(150, 455, 249, 458, kGui0 + 4);
    want.Fill(150, 455, 199, 458, kGui0 + 10);
    EXPECT_EQ(want.Differs(screen), "");
  }
}

// The gadget under the mouse names a unit type: its name and costs go to NAME and its
// description to DESCRIPTION, in place of the unit under the cursor; a feature under the
// cursor shows its description and worth at NAME when there is neither.
TEST_F(HudTest, TheBottomBarDescribesTheBuildButtonOrTheFeatureUnderTheMouse) {
  GameState& gs = *g_gameState;
  // Each printable character a one-pixel glyph in a two-pixel cell, the space blank; kept for
  // the run, as the text code holds on to the current font.
  static const std::vector<uint8_t> font = BuildBoxFont(2, 1);
  const Font* fontBefore = Gfx_GetFont();
  SideData& side = gs.gameData.sides.records[0];
  side.font = const_cast<uint8_t*>(font.data());
  side.fontSize = int64_t(font.size());
  Set(side, "NAME", {140, 460, 639, 460});
  Set(side, "DESCRIPTION", {140, 470, 639, 470});
  UnitType& bravo = gs.unitTypes.types[2];
  ASSERT_STREQ(bravo.unitname, "BRAVO");
  std::snprintf(bravo.name, sizeof bravo.name, "Bravo");
  std::snprintf(bravo.description, sizeof bravo.description, "Rolls on");
  bravo.buildcostmetal = 125.9f;
  bravo.buildcostenergy = 40.0f;
  Gadget gadgets[3] = {};
  gadgets[0].header.count = 2;
  std::snprintf(gadgets[1].name, sizeof gadgets[1].name, "ORDERS");
  std::snprintf(gadgets[2].name, sizeof gadgets[2].name, "BRAVO");
  GuiPanel panel{};
  panel.gadgets = gadgets;
  FeatureType rock{};
  std::snprintf(rock.description, sizeof rock.description, "Rock");
  rock.metal = 30.0f;
  rock.energy = 0.0f;
  FeatureType* savedTypes = gs.features.types;
  const int32_t savedCount = gs.features.typeCount;
  gs.features.types = &rock;
  gs.features.typeCount = 1;
  auto pixelsInRow = [&](int32_t y) {
    int n = 0;
    for (int32_t x = 129; x < kWidth; ++x) n += screen->pixels[y * screen->pitch + x] != 0 && screen->pixels[y * screen->pitch + x] != 21;
    return n;
  };
  struct Case {
    int hover;       // -1: no gadget under the mouse
    uint16_t unit;   // under the cursor, 0 none
    uint16_t feature;
    int nameRow, descriptionRow;  // pixels drawn: one a character that is not a space
  } cases[] = {
      {2, 2, kFeatureNone, 14, 7},  // "Bravo  M:125 E:40", "Rolls on"
      {1, 0, 0, 0, 0},              // a gadget that is no unit type: nothing
      {-1, 0, 0, 8, 0},             // "Rock  M:30"
      {-1, 0, kFeatureNone, 0, 0},
  };
  gs.gui.top = &panel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hover * 100 + c.feature);
    gs.gui.hover = c.hover;
    gs.selection.unitUnderCursor = c.unit;
    gs.viewMouse.featureUnderCursor = c.feature;
    gs.view.unitInfo = UnitInfoState{};
    Frame(0);
    EXPECT_EQ(pixelsInRow(460), c.nameRow);
    EXPECT_EQ(pixelsInRow(470), c.descriptionRow);
  }
  gs.gui.top = nullptr;
  gs.gui.hover = -1;
  gs.viewMouse.featureUnderCursor = kFeatureNone;
  gs.features.types = savedTypes;
  gs.features.typeCount = savedCount;
  side.font = nullptr;
  side.fontSize = 0;
  Gfx_SetFont(fontBefore);
}

}  // namespace

namespace {

// A font of the given height whose only glyph is '#', so that the texts drawn take their rows
// but leave no pixels.
const Font* BlankFont(uint8_t height) {
  FontDesc desc;
  desc.height = height;
  desc.firstCode = desc.lastCode = '#';
  desc.glyphs = {FontGlyphArt{'#', {"#"}}};
  const std::vector<uint8_t> bytes = BuildFontFile(desc);
  // Kept for the rest of the run: the text code holds on to the current font.
  return Gfx_ReadFont(bytes.data(), bytes.size());
}

TEST_F(ViewTest, TrafficRatesShowBarsOfTheirShareOf5600BytesASecond) {
  // With a font 10 rows high: "Send" at y 480 - 95, its bar outlined from (129, 395) to
  // (193, 403); "Receive" at 405, its bar from y 415. 2800 bytes a second fill half of the 64
  // pixels, 8000 all of them; 0 fills nothing, and 56 (one percent) only the first column.
  static const Font* font = BlankFont(10);
  ASSERT_NE(font, nullptr);
  Gfx_SetFont(font);
  struct Case {
    float send, receive;
    int sendRight, receiveRight;  // -1: no fill
  } cases[] = {{2800, 8000, 161, 193}, {0, 56, -1, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.send);
    g_gameState->view.sendRate = c.send;
    g_gameState->view.receiveRate = c.receive;
    Gfx_ClearSurface(screen, 0);
    View_DrawTrafficRates(screen);
    Picture want;
    want.Outline(129, 395, 193, 403, kGui0 + 15);
    if (c.sendRight >= 0) want.Fill(129, 395, c.sendRight, 403, kGui0 + 15);
    want.Outline(129, 415, 193, 423, kGui0 + 15);
    if (c.receiveRight >= 0) want.Fill(129, 415, c.receiveRight, 423, kGui0 + 15);
    EXPECT_EQ(want.Differs(screen), "");
  }
}

TEST_F(ViewTest, AProfileLineIsABarOfTwicePercentOfTheFrameEndingNinetyPixelsFromTheRight) {
  // With a font 4 rows high the frame is (350, 38)..(639, 9 x 4 + 41) and line 1 stands at
  // y 44; a section of 25 of 100 milliseconds is a bar of 50 pixels ending at 640 - 90, in
  // colour index + 1.
  static const Font* font = BlankFont(4);
  ASSERT_NE(font, nullptr);
  Gfx_SetFont(font);
  FrameProfiler& prof = g_gameState->profiler;
  prof = FrameProfiler{};
  prof.frameSum = 100;
  prof.shown[kProfileUnits] = 25;
  View_DrawProfileLine(screen, "Units", kProfileUnits);
  Picture want;
  want.Outline(350, 38, 639, 77, 255);
  want.Fill(500, 44, 550, 47, 2);
  EXPECT_EQ(want.Differs(screen), "");
  prof = FrameProfiler{};
}

TEST_F(ViewTest, WhileTheClockIsSlowedForLagTheHourglassShows) {
  uint8_t pixel = 77;
  AnmFrame frame{1, 1, 0, 0, 0, 0, 0, 0, &pixel, nullptr, nullptr};
  AnmSequenceEntry entry{&frame, 1};
  AnmSequence hourglass{1, 0, "cursorhourglass", &entry};
  g_gameState->gameData.sequences.cursors[20] = &hourglass;
  Hot({});
  Frame();
  EXPECT_EQ(Picture().Differs(screen), "");
  g_gameState->clock.clockFlags |= kClockLagSlowed;
  Frame();
  g_gameState->clock.clockFlags &= uint16_t(~kClockLagSlowed);
  g_gameState->gameData.sequences.cursors[20] = nullptr;
  Picture want;
  want.Dot(640 - 16, 480 - 80, 77);
  EXPECT_EQ(want.Differs(screen), "");
}

}  // namespace

namespace {

TEST_F(HudTest, TheEmptyFrameIsClearedAndShowsTheSidePanels) {
  Gfx_ClearSurface(screen, 9);
  View_DrawEmptyFrame();
  Picture want;
  want.Fill(129, 0, 328, 3, 20);
  want.Fill(129, 448, 278, 451, 21);
  EXPECT_EQ(want.Differs(screen), "");
}

}  // namespace

namespace {

TEST_F(HudTest, TheTopBarFiguresStandAtTheirRectanglesInTheirColours) {
  // A font whose only glyph is a one-pixel '0': each '0' of a figure leaves one pixel, the other
  // characters take no room.
  FontDesc desc;
  desc.height = 1;
  desc.firstCode = desc.lastCode = '0';
  desc.glyphs = {FontGlyphArt{'0', {"#"}}};
  std::vector<uint8_t> bytes = BuildFontFile(desc);
  SideData& side = g_gameState->gameData.sides.records[0];
  side.font = bytes.data();
  side.fontSize = int64_t(bytes.size());
  const struct {
    const char* name;
    int32_t x;
  } at[] = {{"ENERGYNUM", 230}, {"ENERGY0", 210}, {"ENERGYMAX", 260}, {"ENERGYPRODUCED", 280},
            {"ENERGYCONSUMED", 300}, {"METALNUM", 340}, {"METAL0", 320}, {"METALMAX", 360},
            {"METALPRODUCED", 380}, {"METALCONSUMED", 400}};
  for (const auto& a : at) Set(side, a.name, {a.x, 12, a.x + 10, 13});
  w.SetTime(100);
  p.displayTimer = 0;  // the rates are refreshed in this frame
  p.energyProduced = 100000;  // "100K"
  p.energyUsed = -50;         // its magnitude "50"
  p.metalProduced = 2;        // "2.0"
  p.metalUsed = -0.04f;       // "0.0"
  Frame(0);
  EXPECT_EQ(p.displayTimer, 30);
  Picture want;
  TopStrip(want);
  want.Fill(200, 5, 203, 9, 60);
  want.Fill(215, 5, 217, 9, kGui0 + 12);
  want.Fill(300, 5, 303, 9, 61);
  want.Fill(129, 448, 639, 451, 21);
  want.Dot(210, 12, kGui0 + 15);                        // "0"
  want.Fill(257, 12, 259, 12, kGui0 + 15);              // "2000" ending at x1 of ENERGYMAX
  want.Fill(280, 12, 281, 12, kGui0 + 10);              // "100K"
  want.Dot(300, 12, kGui0 + 12);                        // "50"
  want.Dot(320, 12, kGui0 + 15);                        // "0"
  want.Dot(359, 12, kGui0 + 15);                        // "80"
  want.Dot(380, 12, kGui0 + 10);                        // "2.0"
  want.Fill(400, 12, 401, 12, kGui0 + 12);              // "0.0"
  EXPECT_EQ(want.Differs(screen), "");
  side.font = nullptr;
  side.fontSize = 0;
}

}  // namespace

namespace {

TEST_F(HudTest, FiveKillsMakeAVeteranUnderTheDamageBar) {
  // A font whose only glyph is a one-pixel 'V': only the "Veteran" form leaves a pixel, at
  // (x1, y2 + 2) of DAMAGEBAR since the characters before it take no room.
  FontDesc desc;
  desc.height = 1;
  desc.firstCode = desc.lastCode = 'V';
  desc.glyphs = {FontGlyphArt{'V', {"#"}}};
  std::vector<uint8_t> bytes = BuildFontFile(desc);
  SideData& side = g_gameState->gameData.sides.records[0];
  side.font = bytes.data();
  side.fontSize = int64_t(bytes.size());
  Unit& u = w.unit(2);
  u.flags |= kUnitFlagHasWeapons;
  g_gameState->selection.unitUnderCursor = 2;
  const struct {
    uint16_t kills;
    bool veteran;
  } cases[] = {{0, false}, {1, false}, {4, false}, {5, true}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kills);
    u.kills = c.kills;
    g_gameState->view.unitInfo = UnitInfoState{};
    Frame(0);
    EXPECT_EQ(screen->pixels[size_t(458 + 2) * screen->pitch + 150], c.veteran ? kGui0 + 15 : 0);
  }
  side.font = nullptr;
  side.fontSize = 0;
}

// A side font whose only glyph is a one-pixel `glyph`; the other characters take no room.
class OneGlyphSideFont {
 public:
  explicit OneGlyphSideFont(char glyph) {
    FontDesc desc;
    desc.height = 1;
    desc.firstCode = desc.lastCode = uint8_t(glyph);
    desc.glyphs = {FontGlyphArt{uint8_t(glyph), {"#"}}};
    bytes_ = BuildFontFile(desc);
    SideData& side = g_gameState->gameData.sides.records[0];
    side.font = bytes_.data();
    side.fontSize = int64_t(bytes_.size());
  }
  ~OneGlyphSideFont() {
    SideData& side = g_gameState->gameData.sides.records[0];
    side.font = nullptr;
    side.fontSize = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
};

uint8_t PixelAt(const Surface* s, int x, int y) { return s->pixels[size_t(y) * s->pitch + size_t(x)]; }

TEST_F(HudTest, AHoveredBuildButtonShowsItsTypeCostsAndDescriptionInsteadOfTheUnit) {
  // Only 'M' leaves a pixel: "Bravo  M:120 E:800" puts it at x1 of NAME, the description
  // "Makes roads" at x1 of DESCRIPTION.
  OneGlyphSideFont font('M');
  Set(g_gameState->gameData.sides.records[0], "NAME", {140, 460, 240, 461});
  Set(g_gameState->gameData.sides.records[0], "DESCRIPTION", {140, 470, 240, 471});
  UnitType& bravo = w.unitTypes[2];
  std::strcpy(bravo.name, "Bravo");
  std::strcpy(bravo.description, "Makes roads");
  bravo.buildcostmetal = 120;
  bravo.buildcostenergy = 800;
  auto panel = std::make_unique<GuiPanel>();
  panel->gadgets = panel->records;
  panel->records[0].header.count = 1;
  GameState& gs = *g_gameState;
  gs.gui.top = panel.get();
  gs.selection.unitUnderCursor = 2;
  const struct {
    const char* gadget;
    int32_t hover;
    bool described, unitShown;
  } cases[] = {{"BRAVO", 1, true, false}, {"CORBUILD", 1, false, false}, {"NOSUCH", 1, false, false},
               {"BRAVO", -1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gadget << " " << c.hover);
    std::strcpy(bravo.unitname, c.gadget[0] == 'C' ? "CORBUILD" : "BRAVO");
    std::strcpy(panel->records[1].name, c.gadget);
    gs.gui.hover = c.hover;
    gs.view.unitInfo = UnitInfoState{};
    Frame(0);
    EXPECT_EQ(PixelAt(screen, 140, 460), c.described ? kGui0 + 15 : 0);
    EXPECT_EQ(PixelAt(screen, 140, 470), c.described ? kGui0 + 15 : 0);
    EXPECT_EQ(PixelAt(screen, 150, 455), c.unitShown ? kGui0 + 10 : 0) << "the unit's damage bar";
  }
  gs.gui.top = nullptr;
  gs.gui.hover = 0;
}

TEST_F(HudTest, TheFeatureUnderTheCursorShowsWhatItYieldsInColour83) {
  // Only ':' leaves a pixel, one pixel wide: " M:%d" and " E:%d" each put one after the text.
  OneGlyphSideFont font(':');
  Set(g_gameState->gameData.sides.records[0], "NAME", {140, 460, 240, 461});
  GameState& gs = *g_gameState;
  FeatureType types[1] = {};
  std::strcpy(types[0].name, "rock1");
  std::strcpy(types[0].description, "Rock");
  const FeatureState saved = gs.features;
  gs.features.types = types;
  gs.features.typeCount = 1;
  gs.viewMouse.featureUnderCursor = 0;
  const struct {
    float metal, energy;
    uint16_t flags, gameFlags;
    int pixels;  // at x 140 and on
  } cases[] = {{5, 0, 0, 0, 1},
               {5, 30, 0, 0, 2},
               {0, 0, 0, 0, 0},
               {5, 30, kFeatureIndestructible, 0, 0},
               {5, 0, kFeatureNoDisplayInfo, 0, 0},
               {5, 0, kFeatureNoDisplayInfo, kGameFlagDebug, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.metal << " " << c.energy << " " << c.flags << " " << c.gameFlags);
    types[0].metal = c.metal;
    types[0].energy = c.energy;
    types[0].flags = c.flags;
    gs.gameFlags = c.gameFlags;
    gs.view.unitInfo = UnitInfoState{};
    Frame(0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PixelAt(screen, 140 + i, 460), i < c.pixels ? 83 : 0) << i;
  }
  gs.gameFlags = 0;
  gs.viewMouse.featureUnderCursor = 0xFFFF;
  gs.features = saved;
}

TEST_F(HudTest, AWeaponBeingBuiltShowsItsProgressWhereTheTargetWouldStand) {
  // Slot 0 reloads in 90 ticks and is 45 ticks on: 50 %, 49 of the bar's 99 pixels in GUI
  // colour 10, the rest in GUI colour 4; "Weapon" (its 'W') centred at (150 + 249) / 2.
  OneGlyphSideFont font('W');
  SideData& side = g_gameState->gameData.sides.records[0];
  Set(side, "UNITNAME2", {150, 465, 249, 466});
  Set(side, "DAMAGEBAR2", {150, 470, 249, 473});
  WeaponType* gun = &g_gameState->weaponTypes[5];
  gun->reloadTime = 90;
  Unit& u = w.unit(2);
  u.type->weapons[0] = gun;
  g_gameState->selection.unitUnderCursor = 2;
  Mission_Give(MissionWorld::Type("BuildWeapon"), 1, &u, nullptr, nullptr, 0, 1);
  ASSERT_NE(u.backgroundMissions, nullptr);
  u.backgroundMissions->param3 = 45;
  Frame(0);
  EXPECT_NE(PixelAt(screen, 199, 465), 0);
  EXPECT_EQ(PixelAt(screen, 198, 465), 0);
  for (int x : {150, 199}) EXPECT_EQ(PixelAt(screen, x, 471), kGui0 + 10) << x;
  for (int x : {200, 249}) EXPECT_EQ(PixelAt(screen, x, 471), kGui0 + 4) << x;
  // Someone else's unit shows neither its weapon nor a target there.
  Player& other = g_gameState->players[1];
  u.owner = &other;
  g_gameState->view.unitInfo = UnitInfoState{};
  Gfx_ClearSurface(screen, 0);
  Frame(0);
  EXPECT_EQ(PixelAt(screen, 199, 465), 0);
  EXPECT_EQ(PixelAt(screen, 150, 471), 0);
  u.owner = &p;
  Mission_ClearQueue(&u, 1);
  u.type->weapons[0] = nullptr;
}

// The kills and losses board belongs to skirmish and multiplayer games: with its display bit on,
// each frame slides it further in there, while a campaign's frames leave it hidden.
TEST_F(ViewTest, TheKillsBoardSlidesInOnlyInSkirmishAndMultiplayerGames) {
  GameState& gs = *g_gameState;
  gs.settings.displayOptions = kDisplayKillsBoard;
  const struct {
    int type;
    bool slides;
  } cases[] = {{kGameTypeCampaign, false}, {kGameTypeSkirmish, true}, {kGameTypeMultiplayer, true}};
  for (const auto& c : cases) {
    Campaign_Create(c.type);
    Game_ClearPanelCounters();
    Frame();
    const int32_t first = gs.panels.slide;
    Frame();
    EXPECT_EQ(first > 0, c.slides) << c.type;
    EXPECT_EQ(gs.panels.slide > first, c.slides) << c.type;
  }
  Campaign_Create(kGameTypeNone);
  Game_ClearPanelCounters();
}

TEST_F(ViewTest, EveryOpenPanelIsCopiedOverTheFreshWorldEachFrameChangedOrNot) {
  GameState& gs = *g_gameState;
  auto panel = std::make_unique<GuiPanel>();
  panel->gadgets = panel->records;
  Gadget& header = panel->records[0];
  header.xpos = 300, header.ypos = 200, header.width = 10, header.height = 10;
  header.header.surface = Gfx_CreateSurface("PANEL TEST", 10, 10);
  Gfx_ClearSurface(header.header.surface, 9);
  gs.gui.top = panel.get();
  for (int frame = 0; frame < 2; ++frame) {
    Frame();
    EXPECT_EQ(screen->pixels[size_t(205) * screen->pitch + 305], 9) << "frame " << frame;
    EXPECT_EQ(panel->dirty, 0u);
  }
  gs.gui.top = nullptr;
  Gfx_FreeSurface(header.header.surface);
}

}  // namespace
