#include "graphics/objdraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "graphics/camera.h"
#include "orders/motion.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/unit_fixture.h"

namespace {

constexpr int32_t U = 65536;
constexpr uint8_t kBackground = 100;
constexpr uint8_t kColour = 20;

// A flat square of side `side` pixels on the ground of the piece (y = height), its corners at
// object x 0..side and z 0..side, wound clockwise as seen from above. Flat colour (flag 1).
K3dPieceDesc Square(uint8_t colour, int side, int height = 0) {
  K3dPieceDesc p;
  const int32_t s = side * U, y = height * U;
  p.vertices = {{0, y, s}, {s, y, s}, {s, y, 0}, {0, y, 0}};
  K3dPrimitiveDesc face;
  face.colour = colour;
  face.indices = {0, 1, 2, 3};
  face.flags = kPrimitivePlainColour;
  p.primitives = {face};
  return p;
}

ModelPtr Parse(const std::vector<K3dPieceDesc>& top) {
  const std::vector<uint8_t> bytes = BuildK3dFile(top);
  return ModelPtr(Model_Parse(bytes.data(), bytes.size()));
}

class ObjDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    GameState& gs = *g_gameState;
    savedMap = gs.map;
    savedOptions = gs.settings.displayOptions;
    gs.map = MapState{};
    gs.map.widthCells = gs.map.heightCells = 16;
    cells.assign(16 * 16, PlotCell{});
    gs.map.cells = cells.data();
    gs.settings.displayOptions = 0;
    gs.focusPlayer = 0;
    gs.clock.gameTime = 0;
    InstallArithmeticTables();  // alpha (s + d) / 2, shade c + row, blue 255 - c
    ASSERT_EQ(composite.Init(1 << 20), 1);
    gs.unitTypes.composite = &composite;
    g_gameState->camera = CameraState{};
    g_gameState->view.viewport = GfxRect{128, 32, 255, 159};
    unit.type = &type;
    unit.typeIndex = 1;
    unit.unitNumber = 3;
    unit.owner = &gs.players[0];
    unit.flags = kUnitLayerGround;
    unit.position = {20 * U, 0, 40 * U};  // screen point (148, 72)
  }
  void TearDown() override {
    ObjDraw_FreeObjectState(unit.objectState);
    GameState& gs = *g_gameState;
    gs.unitTypes.composite = nullptr;
    composite.Free();
    RemoveColourTables();
    gs.map = savedMap;
    gs.settings.displayOptions = savedOptions;
  }
  void Use(const std::vector<K3dPieceDesc>& top) {
    model = Parse(top);
    ASSERT_NE(model, nullptr);
    unit.objectState = ObjDraw_CreateObjectState(model.get());
    unit.objectState->owner = &unit;
  }
  // Every pixel of the picture against the expected colour at it.
  static void Expect(const TestPicture& p, const std::function<uint8_t(int, int)>& expected) {
    for (int y = 0; y < p.surface.height; ++y)
      for (int x = 0; x < p.surface.width; ++x) ASSERT_EQ(p.at(x, y), expected(x, y)) << x << "," << y;
  }
  // The 8 x 8 square at the screen point: columns 148..155, rows 64..71.
  static bool InSquare(int x, int y) { return x >= 148 && x <= 155 && y >= 64 && y <= 71; }

  std::vector<PlotCell> cells;
  MapState savedMap{};
  uint16_t savedOptions = 0;
  CompositeBuffer composite;
  UnitType type{};
  Unit unit{};
  ModelPtr model;
  TestPicture screen{256, 256, kBackground};
};

TEST_F(ObjDrawTest, CreationFlagsAndTreeLinks) {
  K3dPieceDesc root = Square(kColour, 8), arm, tip;
  arm.vertices = {{0, 0, 0}, {U, 0, 0}};  // two vertices: never drawable
  tip = Square(kColour, 2);
  arm.children = {tip};
  root.children = {arm};
  Use({root});
  const ObjectState& s = *unit.objectState;
  ASSERT_EQ(s.pieceCount, 3);
  EXPECT_EQ(s.transformNeeded, 1);
  EXPECT_EQ(s.root, &s.pieces[0]);
  EXPECT_EQ(s.pieces[0].flags, kPieceDrawable | kPieceCached | kPieceLit);
  EXPECT_EQ(s.pieces[1].flags, kPieceCached | kPieceLit);
  EXPECT_EQ(s.pieces[2].flags, kPieceDrawable | kPieceCached | kPieceLit);
  EXPECT_EQ(s.pieces[0].child, &s.pieces[1]);
  EXPECT_EQ(s.pieces[1].child, &s.pieces[2]);
  EXPECT_EQ(s.pieces[2].parent, &s.pieces[1]);
  EXPECT_EQ(s.pieces[0].sibling, nullptr);
  // The Point Lists start as copies of the model's vertices.
  EXPECT_EQ(s.pieces[2].vertices.size(), 4u);
  EXPECT_EQ(s.pieces[2].vertices[0].z, 2 * U);
}

TEST_F(ObjDrawTest, AFlatSquareSeenFromAbove) {
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  // Object x 0..8 lies at world x 20..28, screen 148..155; object z 0..8 at world z 40..32,
  // screen rows 64..71 (the fill leaves the last column and row out).
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
  EXPECT_EQ(unit.objectState->useCount, 1);
  ASSERT_NE(unit.objectState->picture, nullptr);
  // 12 x 12 with 2 pixels of margin; the picture has no height plane for a plain mobile unit.
  EXPECT_EQ(unit.objectState->picture->width, 12);
  EXPECT_EQ(unit.objectState->picture->height, 12);
  EXPECT_EQ(unit.objectState->picture->plane, nullptr);
  // Scrolled by (8, 4) the square moves up and left by as much.
  g_gameState->camera.viewX = 8, g_gameState->camera.viewY = 4;
  TestPicture moved(256, 256, kBackground);
  ObjDraw_DrawUnit(&moved.surface, &unit);
  Expect(moved, [](int x, int y) { return InSquare(x + 8, y + 4) ? kColour : kBackground; });
  EXPECT_EQ(unit.objectState->useCount, 2);
}

TEST_F(ObjDrawTest, TurningByMoreThanSevenUnitsRebuildsThePicture) {
  const struct {
    uint16_t heading;
    bool rebuilt;
  } cases[] = {{7, false}, {8, true}, {0xFFF9, false}, {0xFFF8, true}};
  for (const auto& c : cases) {
    Use({Square(kColour, 8)});
    ObjDraw_DrawUnit(&screen.surface, &unit);
    ObjDraw_DrawUnit(&screen.surface, &unit);
    ASSERT_EQ(unit.objectState->useCount, 2);
    unit.angles[1] = c.heading;
    ObjDraw_DrawUnit(&screen.surface, &unit);
    EXPECT_EQ(unit.objectState->useCount, c.rebuilt ? 1 : 3) << c.heading;
    EXPECT_EQ(unit.objectState->heading, int16_t(c.rebuilt ? c.heading : 0)) << c.heading;
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
    unit.angles[1] = 0;
  }
}

TEST_F(ObjDrawTest, TheSelectionPrimitiveIsNeverDrawn) {
  // The first primitive covers the left half, the second the right half.
  K3dPieceDesc p = Square(kColour, 8);
  K3dPrimitiveDesc left = p.primitives[0], right = p.primitives[0];
  p.vertices.push_back({4 * U, 0, 8 * U});
  p.vertices.push_back({4 * U, 0, 0});
  left.indices = {0, 4, 5, 3};
  left.colour = 30;
  right.indices = {4, 1, 2, 5};
  right.colour = 40;
  p.primitives = {left, right};
  for (int selection : {-1, 0}) {
    p.selection = selection;
    Use({p});
    TestPicture s(256, 256, kBackground);
    ObjDraw_DrawUnit(&s.surface, &unit);
    Expect(s, [selection](int x, int y) {
      if (!InSquare(x, y)) return kBackground;
      if (x >= 152) return uint8_t(40);
      return selection == -1 ? uint8_t(30) : kBackground;
    });
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
  }
}

TEST_F(ObjDrawTest, HiddenPiecesAndCarriedUnitsAreNotDrawn) {
  Use({Square(kColour, 8)});
  unit.objectState->pieces[0].flags &= uint16_t(~kPieceDrawable);
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int, int) { return kBackground; });
  unit.objectState->pieces[0].flags |= kPieceDrawable;
  unit.objectState->useCount = 0;
  Unit transporter{};
  unit.transporter = &transporter;
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int, int) { return kBackground; });
  unit.transporter = nullptr;
}

TEST_F(ObjDrawTest, ACloakedUnitIsDrawnTranslucent) {
  Use({Square(kColour, 8)});
  unit.activity = kActivityCloaked;
  ObjDraw_DrawUnit(&screen.surface, &unit);
  // (20 + 100) / 2 through the arithmetic ALPHA TABLE.
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? uint8_t(60) : kBackground; });
}

TEST_F(ObjDrawTest, EveryObjectIsDrawnTranslucentWhileADebugDisplayIsOn) {
  Use({Square(kColour, 8)});
  g_gameState->inGameFrame.debugDisplay = 3;
  ObjDraw_DrawUnit(&screen.surface, &unit);
  g_gameState->inGameFrame.debugDisplay = 0;
  // (20 + 100) / 2 through the arithmetic ALPHA TABLE, as for a cloaked unit.
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? uint8_t(60) : kBackground; });
}

TEST_F(ObjDrawTest, UnderTheSeaOwnAndSonarUnitsAreTintedOthersCut) {
  g_gameState->map.seaLevel = 10;  // 10 pixels below: heights up to 60 are under water
  type.flags = kUnitZBuffer;       // a picture with a height plane
  Player& enemy = g_gameState->players[1];
  const struct {
    Player* owner;
    uint32_t flags;
    uint8_t inside;
  } cases[] = {{&g_gameState->players[0], 0, 255 - kColour},
               {&enemy, 0, kBackground},
               {&enemy, kUnitFlagOnSonar, 255 - kColour}};
  for (const auto& c : cases) {
    Use({Square(kColour, 8)});
    unit.owner = c.owner;
    unit.flags = kUnitLayerGround | c.flags;
    TestPicture s(256, 256, kBackground);
    ObjDraw_DrawUnit(&s.surface, &unit);
    Expect(s, [&c](int x, int y) { return InSquare(x, y) ? c.inside : kBackground; });
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
  }
  // Above the water nothing changes.
  g_gameState->map.seaLevel = 0;
  Use({Square(kColour, 8)});
  unit.owner = &enemy;
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
}

TEST_F(ObjDrawTest, BuildEffectByTheFractionLeft) {
  // Unit 3 at game time 0: c1 = 3 ^ 5 = 6 -> index 166, c2 = 3 ^ 9 = 10 -> 170. The square lies
  // at height 0 + 50; the outline marks the ends of each row, columns 148 and 156.
  const struct {
    float left;
    uint8_t inside;  // what the square's inner pixels become
  } cases[] = {
      {1.0f, kBackground},  // g 255, level 255: below the band, transparent
      {0.5f, 166},          // g 127, level 219: below the band, the first colour
      {0.1f, kColour},      // g 25, level 212: below the band, unchanged
  };
  for (const auto& c : cases) {
    Use({Square(kColour, 8)});
    unit.buildFractionLeft = c.left;
    TestPicture s(256, 256, kBackground);
    ObjDraw_DrawUnit(&s.surface, &unit);
    ASSERT_NE(unit.objectState->picture->plane, nullptr);
    Expect(s, [&c](int x, int y) {
      if (y < 64 || y > 71) return kBackground;
      if (x == 148 || x == 156) return uint8_t(170);
      return x > 148 && x < 156 ? c.inside : kBackground;
    });
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
  }
  unit.buildFractionLeft = 0.0f;
}

TEST_F(ObjDrawTest, LitBuildingsAreShadedByTheLightVector) {
  unit.flags |= kUnitFlagBuilding;
  unit.activity = kActivityActive;
  g_gameState->settings.displayOptions = kDisplayShading;
  // The square's face normal is (D - C) x (B - C) = (-8, 0, 0) x (0, 0, -8) = (0, -64, 0),
  // normalised (0, -1, 0). Against (-0.8, 1, 0.25): -1, times 5 is -5, low 5 bits 27; the
  // arithmetic SHADE TABLE adds the row.
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? uint8_t(kColour + 27) : kBackground; });
  // Light from below: (0, -1, 0) gives 1 x 5 = 5 once the cache is emptied.
  ObjDraw_SetLightVector(0, -100, 0);
  composite.cache.Flush();
  TestPicture again(256, 256, kBackground);
  ObjDraw_DrawUnit(&again.surface, &unit);
  ObjDraw_SetLightVector(-80, 100, 25);
  Expect(again, [](int x, int y) { return InSquare(x, y) ? uint8_t(kColour + 5) : kBackground; });
  // A piece that is not lit takes row 15.
  composite.cache.Flush();
  unit.objectState->pieces[0].flags &= uint16_t(~kPieceLit);
  TestPicture unlit(256, 256, kBackground);
  ObjDraw_DrawUnit(&unlit.surface, &unit);
  Expect(unlit, [](int x, int y) { return InSquare(x, y) ? uint8_t(kColour + 15) : kBackground; });
}

TEST_F(ObjDrawTest, TheLightVectorIsSetInHundredths) {
  ObjDraw_SetLightVector(50, -25, 300);
  const float* l = ObjDraw_GetLightVector();
  EXPECT_FLOAT_EQ(l[0], 0.5f);
  EXPECT_FLOAT_EQ(l[1], -0.25f);
  EXPECT_FLOAT_EQ(l[2], 3.0f);
  ObjDraw_SetLightVector(-80, 100, 25);
  EXPECT_FLOAT_EQ(l[0], -0.8f);
}

TEST_F(ObjDrawTest, ABuildingCastsItsShadowBesideItself) {
  unit.flags |= kUnitFlagBuilding;
  g_gameState->settings.displayOptions = kDisplayShadows;
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  // At height 0 the shadow is the square itself, drawn 5 pixels to the right (153..160) with
  // the picture's own pixels cut out of it, blended: (0 + 100) / 2 = 50 on columns 156..160.
  Expect(screen, [](int x, int y) {
    if (InSquare(x, y)) return kColour;
    if (y >= 64 && y <= 71 && x >= 156 && x <= 160) return uint8_t(50);
    return kBackground;
  });
  ASSERT_NE(unit.objectState->shadow, nullptr);
  EXPECT_EQ(unit.objectState->shadow->compressed, 1);
}

TEST_F(ObjDrawTest, AVehicleShadowIsABlackCopyWhenTheOptionIsOn) {
  g_gameState->settings.displayOptions = kDisplayShadows | kDisplayVehicleShadows;
  Use({Square(kColour, 8, 10)});  // 10 pixels up: the picture sits 5 rows higher, rows 59..66
  unit.objectState->useCount = 0;
  ObjDraw_DrawUnit(&screen.surface, &unit);
  // The shadow point is (148 + 5, 72 - 0): the black copy's rows 59..66 land on the same rows,
  // its columns on 153..160, blended to 50; the picture covers 148..155 after it.
  Expect(screen, [](int x, int y) {
    if (y < 59 || y > 66) return kBackground;
    if (x >= 148 && x <= 155) return kColour;
    return x >= 156 && x <= 160 ? uint8_t(50) : kBackground;
  });
  // A hovercraft casts none.
  type.flags = kUnitCanHover;
  TestPicture hover(256, 256, kBackground);
  ObjDraw_DrawUnit(&hover.surface, &unit);
  Expect(hover, [](int x, int y) { return x >= 148 && x <= 155 && y >= 59 && y <= 66 ? kColour : kBackground; });
}

TEST_F(ObjDrawTest, DiggersLoseWhatIsBelowTheGroundAndNoShadowMeansNone) {
  // A digger's heights start at 125 and everything at or below 125 is cut away: a square on
  // the ground vanishes, one 10 pixels up (135) stays, its black copy cut the same way.
  type.flags = kUnitDigger | kUnitZBuffer;
  g_gameState->settings.displayOptions = kDisplayShadows;
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int, int) { return kBackground; });
  ObjDraw_FreeObjectState(unit.objectState);
  Use({Square(kColour, 8, 10)});
  TestPicture raised(256, 256, kBackground);
  ObjDraw_DrawUnit(&raised.surface, &unit);
  Expect(raised, [](int x, int y) {
    if (y < 59 || y > 66) return kBackground;
    if (x >= 148 && x <= 155) return kColour;
    return x >= 156 && x <= 160 ? uint8_t(50) : kBackground;
  });
  // A building whose type says "noshadow" casts none.
  ObjDraw_FreeObjectState(unit.objectState);
  type.flags = kUnitNoShadow;
  unit.flags |= kUnitFlagBuilding;
  Use({Square(kColour, 8)});
  TestPicture building(256, 256, kBackground);
  ObjDraw_DrawUnit(&building.surface, &unit);
  Expect(building, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
  EXPECT_EQ(unit.objectState->shadow, nullptr);
}

TEST_F(ObjDrawTest, AnEvictedPictureOfAMobileUnitIsDrawnDirectly) {
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  composite.cache.Flush();  // the cache clears the picture pointer
  ASSERT_EQ(unit.objectState->picture, nullptr);
  TestPicture direct(256, 256, kBackground);
  ObjDraw_DrawUnit(&direct.surface, &unit);
  // The same pixels, projected straight onto the surface.
  Expect(direct, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
  EXPECT_EQ(unit.objectState->picture, nullptr);
}

TEST_F(ObjDrawTest, TheTransformTurnsChildrenByTheirAncestors) {
  // The root turned a quarter heading takes the child's offset (100, 0, 0) to (0, 0, 100); the
  // child's own quarter about x takes its vertex (0, 0, 10) to (0, -10, 0) first.
  K3dPieceDesc root, child;
  child.x = 100 * U;
  child.vertices = {{0, 0, 10 * U}};
  root.children = {child};
  Use({root});
  ObjectState& s = *unit.objectState;
  s.pieces[0].angleY = 16384;
  s.pieces[1].angleX = 16384;
  ObjDraw_UpdateUnitObject(&unit);
  EXPECT_EQ(s.transformNeeded, 0);
  EXPECT_EQ(s.pieces[1].position.x, 0);
  EXPECT_EQ(s.pieces[1].position.z, 100 * U);
  EXPECT_EQ(s.pieces[1].vertices[0].x, 0);
  EXPECT_EQ(s.pieces[1].vertices[0].y, -10 * U);
  EXPECT_EQ(s.pieces[1].vertices[0].z, 100 * U);
  // Without the flag nothing is recomputed.
  s.pieces[0].angleY = 0;
  ObjDraw_UpdateUnitObject(&unit);
  EXPECT_EQ(s.pieces[1].position.z, 100 * U);
}

TEST_F(ObjDrawTest, AttachedUnitsAreMergedByHeight) {
  // The transporter has a height plane (zbuffer); its cargo, a 4 x 4 square, sits dx = 2 pixels
  // right of it and dy up or down. Its picture lands dy / 2 rows higher, its heights raised by
  // dy: 4 up it is nearer (54 against 50) and covers the transporter; 4 down (46) it is hidden
  // where they overlap and shows below the transporter's last row.
  type.flags = kUnitZBuffer;
  UnitType cargoType{};
  const struct {
    int32_t dy;
    std::function<uint8_t(int, int)> expected;
  } cases[] = {
      {4, [](int x, int y) {
         if (x >= 150 && x <= 153 && y >= 66 && y <= 69) return uint8_t(30);
         return InSquare(x, y) ? kColour : kBackground;
       }},
      {-4, [](int x, int y) {
         if (InSquare(x, y)) return kColour;
         return x >= 150 && x <= 153 && y >= 72 && y <= 73 ? uint8_t(30) : kBackground;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dy);
    Use({Square(kColour, 8)});
    ModelPtr cargoModel = Parse({Square(30, 4)});
    Unit cargo{};
    cargo.type = &cargoType;
    cargo.typeIndex = 1;
    cargo.owner = unit.owner;
    cargo.objectState = ObjDraw_CreateObjectState(cargoModel.get());
    cargo.objectState->owner = &cargo;
    cargo.transporter = &unit;
    cargo.position = {unit.position.x + 2 * U, unit.position.y + c.dy * U, unit.position.z};
    unit.firstCargo = &cargo;
    TestPicture s(256, 256, kBackground);
    ObjDraw_DrawUnit(&s.surface, &unit);
    ObjDraw_DrawUnit(&s.surface, &cargo);  // drawn only with its transporter
    Expect(s, c.expected);
    // Carried inside, it is not drawn at all.
    cargo.flags = kUnitFlagCarriedOutOfSight;
    unit.objectState->useCount = 0;
    TestPicture inside(256, 256, kBackground);
    ObjDraw_DrawUnit(&inside.surface, &unit);
    Expect(inside, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
    unit.firstCargo = nullptr;
    ObjDraw_FreeObjectState(cargo.objectState);
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
  }
}

TEST_F(ObjDrawTest, TextureChoice) {
  // Textures of one colour each: a frame (41) and a sequence of three (50, 51, 52) whose
  // cursor stands at frame 2; the owner's logo is 1.
  std::vector<uint8_t> plain(64, 41), s0(64, 50), s1(64, 51), s2(64, 52);
  auto frame = [](std::vector<uint8_t>& px) { return AnmFrame{8, 8, 0, 0, 0, 0, 0, 0, px.data(), nullptr, nullptr}; };
  AnmFrame texture = frame(plain), f0 = frame(s0), f1 = frame(s1), f2 = frame(s2);
  AnmSequenceEntry entries[3] = {{&f0, 1}, {&f1, 1}, {&f2, 1}};
  AnmSequence seq{3, 1, "team", entries};
  std::vector<uint8_t> info(kPlayerNetInfoSize, 0);
  info[kNetInfoLogo] = 1;
  Player& owner = g_gameState->players[0];
  uint8_t* savedInfo = owner.info;
  owner.info = info.data();
  UnitMotion motion;
  unit.motion = &motion;
  const struct {
    uint32_t flags;
    bool cached;    // the piece is in the cached picture
    int32_t speed;  // 0: static textures
    uint8_t expected;
  } cases[] = {
      {0, true, 0, 41},                                     // its own frame
      {kPrimitiveAnimated, true, 5, 50},                    // the cached picture takes frame 0
      {kPrimitiveAnimated, false, 5, 52},                   // a per-frame piece the cursor's frame
      {kPrimitiveAnimated, false, 0, 50},                   // ... frame 0 while static
      {kPrimitiveAnimated | kPrimitiveLogo, true, 5, 51},   // the owner's logo frame
      {kPrimitiveAnimated | kPrimitiveLogo, false, 5, 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.cached << " " << c.speed);
    Use({Square(kColour, 8)});
    ModelPrimitive& pr = model->pieces[0].primitives[0];
    pr.flags = c.flags;
    pr.slot = c.flags ? TextureSlot::Cursor : TextureSlot::Frame;
    pr.textureFrame = &texture;
    pr.textureCursor = AnmCursor{2, 1, 1, &seq};
    if (!c.cached) unit.objectState->pieces[0].flags &= uint16_t(~kPieceCached);
    motion.speed = c.speed;
    TestPicture s(256, 256, kBackground);
    ObjDraw_DrawUnit(&s.surface, &unit);
    Expect(s, [&c](int x, int y) { return InSquare(x, y) ? c.expected : kBackground; });
    ObjDraw_FreeObjectState(unit.objectState);
    unit.objectState = nullptr;
  }
  unit.motion = nullptr;
  owner.info = savedInfo;
}

TEST_F(ObjDrawTest, AntiAliasingRendersAtDoubleSizeAndReduces) {
  // A building's picture is rendered at twice the size in the work frame and reduced pixel by
  // pixel through the ALPHA TABLE's means. An axis-aligned square on whole pixels covers whole
  // 2 x 2 blocks, so it comes back as it was; a triangle's slanted edge gets means of the
  // square's colour and the transparent colour 1 ((20 + 1) / 2 = 10, (10 + 20) / 2 = 15, ...).
  unit.flags |= kUnitFlagBuilding;
  g_gameState->settings.displayOptions = kDisplayAntiAlias;
  type.flags = kUnitZBuffer;  // with a height plane, reduced by taking every second value
  Use({Square(kColour, 8)});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  Expect(screen, [](int x, int y) { return InSquare(x, y) ? kColour : kBackground; });
  const AnmFrame* p = unit.objectState->picture;
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->plane, nullptr);
  EXPECT_EQ(p->plane[2 * 12 + 2], 50);
  EXPECT_EQ(p->plane[1 * 12 + 1], 0);
  ObjDraw_FreeObjectState(unit.objectState);
  K3dPieceDesc triangle = Square(kColour, 8);
  triangle.primitives[0].indices = {0, 1, 2};
  Use({triangle});
  TestPicture slanted(256, 256, kBackground);
  ObjDraw_DrawUnit(&slanted.surface, &unit);
  bool blended = false;
  for (int y = 64; y <= 71; ++y)
    for (int x = 148; x <= 155; ++x) {
      const uint8_t v = slanted.at(x, y);
      ASSERT_TRUE(v == kColour || v == kBackground || v == 10 || v == 15 || v == 5) << x << "," << y;
      blended = blended || (v != kColour && v != kBackground);
    }
  EXPECT_TRUE(blended);
}

TEST_F(ObjDrawTest, HostileModelsNeverFault) {
  // Vertices far apart: the picture cannot be cached and the direct draw clips to the surface.
  K3dPieceDesc huge = Square(kColour, 8);
  huge.vertices = {{-30000 * U, 0, 30000 * U}, {30000 * U, 0, 30000 * U}, {30000 * U, 0, -30000 * U},
                   {-30000 * U, 0, -30000 * U}};
  Use({huge});
  ObjDraw_DrawUnit(&screen.surface, &unit);
  EXPECT_EQ(unit.objectState->picture, nullptr);
  // A textured primitive without a texture and a many-cornered one draw nothing and nothing bad.
  K3dPieceDesc odd = Square(kColour, 8);
  K3dPrimitiveDesc bare = odd.primitives[0];
  bare.flags = 0;
  K3dPrimitiveDesc many = odd.primitives[0];
  many.indices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  odd.primitives = {bare, many};
  ObjDraw_FreeObjectState(unit.objectState);
  Use({odd});
  unit.buildFractionLeft = 0.3f;
  TestPicture s(256, 256, kBackground);
  ObjDraw_DrawUnit(&s.surface, &unit);
  unit.buildFractionLeft = 0.0f;
  // No model, no renderer, no state.
  ObjectState* empty = ObjDraw_CreateObjectState(nullptr);
  EXPECT_EQ(empty->pieceCount, 0);
  Unit none{};
  none.objectState = empty;
  empty->owner = &none;
  ObjDraw_DrawUnit(&s.surface, &none);
  ObjDraw_FreeObjectState(empty);
  g_gameState->unitTypes.composite = nullptr;
  ObjDraw_DrawUnit(&s.surface, &unit);
  ObjDraw_DrawUnit(&s.surface, nullptr);
  g_gameState->unitTypes.composite = &composite;
}

}  // namespace
