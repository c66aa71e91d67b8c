#include "graphics/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "tests/support/particle_probe.h"
#include "tests/support/pixels.h"
#include "tests/support/test_sequence.h"
#include "tests/support/trn_builder.h"
#include "tests/support/unit_fixture.h"
#include "world/map.h"

namespace {

constexpr int32_t U = 65536;
constexpr uint8_t kBackground = 100;

Vec3i Px(int x, int y, int z) { return {x * U, y * U, z * U}; }

// A body whose faces are a textured quad in the plane z = 0, a second textured quad, a quad
// of plain colour, and a textured triangle: two of them can splinter.
std::vector<K3dPieceDesc> Body() {
  K3dPieceDesc body;
  body.name = "body";
  body.vertices = {{0, 0, 0}, {10 * U, 0, 0}, {10 * U, 10 * U, 0}, {0, 10 * U, 0}, {0, 0, 4 * U}};
  body.primitives = {{7, {0, 1, 2, 3}, "skin", 0}, {8, {0, 1, 4, 3}, "skin", 0}, {9, {3, 2, 1, 0}, "", 0},
                     {6, {0, 1, 4}, "skin", 0}};
  return {body};
}

class Effects : public testing::Test {
 protected:
  Effects() : units(4) {
    GameState& gs = *g_gameState;
    for (int i = 0; i < kFxSequenceCount; ++i) {
      savedFx[i] = gs.gameData.sequences.fx[i];
      gs.gameData.sequences.fx[i] = nullptr;
    }
    gs.gameData.sequences.fx[kFxH2oBoom2] = &splash.sequence;
    gs.gameData.sequences.fx[kFxExplosion] = &blast.sequence;
    // Land at height 42 on the left half, the sea bed at 5 on the right; the sea at 20.
    TrnDesc map = MakeTrnDesc(0x2000, 16, 16, [](int x, int) { return x < 8 ? 42 : 5; });
    map.seaLevel = 20;
    const TrnFile file = BuildTrnFile(map);
    Map_LoadFromMemory(file.bytes.data(), file.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    gs.campaign = nullptr;
    gs.clock.gameTime = 0;
    gs.camera = CameraState{};
    gs.view.viewport = GfxRect{128, 32, 255, 159};
    Effect_Init();
  }
  ~Effects() override {
    Effect_Free();
    Map_Free();
    for (int i = 0; i < kFxSequenceCount; ++i) g_gameState->gameData.sequences.fx[i] = savedFx[i];
  }
  // A unit of the body's model at a point (pixels).
  Unit* Place(int x, int y, int z) {
    Unit* u = &units[1];
    u->position = Px(x, y, z);
    body.reset();  // its end detaches the unit's model instance
    body = std::make_unique<FixtureScriptedUnit>(u, Body(), ".piece body\n");
    // Binding the textures would find none for the third face: it is of plain colour.
    ModelPrimitive* p = body->model->pieces[0].primitives;
    for (int k = 0; k < 4; ++k) p[k].flags = p[k].colour == 9 ? kPrimitivePlainColour : 0;
    return u;
  }
  DebrisPiece Template(Unit* u, uint32_t flags) {
    DebrisPiece d{};
    d.unit = u;
    d.piece = 0;
    d.value = 900;
    d.flags = flags;
    return d;
  }
  static int Debris() {
    int n = 0;
    for (int k = 0; k < kDebrisEntries; ++k) n += Effect_DebrisTable()[k] != nullptr;
    return n;
  }
  static DebrisObject& First() { return *Effect_DebrisTable()[0]; }

  FixtureUnitArray units;
  std::unique_ptr<FixtureScriptedUnit> body;
  // Two frames each: an explosion started in an update is stepped once in the same update.
  TestSequence splash{{60, 63}}, blast{{61, 62}};
  AnmSequence* savedFx[kFxSequenceCount]{};
  ParticleProbe probe;
};

TEST(ExplosionDisc, BrightInTheMiddleDimAtTheRimFlattenedUpAndDownAndTransparentOutside) {
  Math_SeedRandom(5);
  AnmFrame* f = Effect_MakeExplosionFrame(200);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->width, 200);
  EXPECT_EQ(f->originX, 100);
  EXPECT_EQ(f->originY, 100);
  EXPECT_EQ(f->transparent, 255);
  auto at = [&](int j, int i) { return f->pixels[size_t(i) * 200 + size_t(j)]; };
  // a = 100. The centre: (0 + noise 0..9) / 100 x 32 = 0..2: h = 32..30, colours 110, 110, 109.
  EXPECT_GE(at(100, 100), 109);
  EXPECT_LE(at(100, 100), 110);
  // 90 pixels to the side: (90 + noise) / 100 x 32 = 28..31, h = 4..1, colours 83..80.
  EXPECT_GE(at(10, 100), 80);
  EXPECT_LE(at(10, 100), 83);
  // 90 pixels up: sqrt(1.33) x 90 = 103.8, g >= 33: outside.
  EXPECT_EQ(at(100, 10), 255);
  EXPECT_EQ(at(0, 0), 255);
  for (size_t k = 0; k < size_t(200 * 200); ++k) {
    const uint8_t c = f->pixels[k];
    ASSERT_TRUE(c == 255 || (c >= 79 && c <= 110)) << k;
  }
  Mem_Free(f);
  // The noise is the run-time generator's.
  const int32_t next = Math_Random(1000000);
  Math_SeedRandom(5);
  EXPECT_EQ(next, Math_Random(1000000));
}

TEST_F(Effects, GameStartMakesTheThreeDiscSetsTheLensAndFreeFaces) {
  const EffectState& fx = g_gameState->effects;
  const struct {
    int frames, first, last;
  } sets[] = {{12, 64, 20}, {15, 128, 30}, {15, 200, 46}};
  for (int k = 0; k < kExplosionDiscSets; ++k) {
    const AnmSequence& s = fx.discs[k].sequence;
    ASSERT_EQ(s.frameCount, sets[k].frames) << k;
    EXPECT_EQ(s.loop, 0);
    EXPECT_EQ(s.frames[0].frame->width, sets[k].first) << k;
    EXPECT_EQ(s.frames[s.frameCount - 1].frame->width, sets[k].last) << k;
    for (int i = 0; i < s.frameCount; ++i) EXPECT_EQ(s.frames[i].duration, 2);
  }
  EXPECT_EQ(g_gameState->loading.explosionsProgress, 100);
  ASSERT_NE(Effect_LensFrame(), nullptr);
  EXPECT_EQ(Effect_LensFrame()->width, 22);
  for (const ExplodePiece& f : fx.faces) ASSERT_EQ(f.freeMark, 0xFF);
  EXPECT_STREQ(fx.faces[0].piece.name, "explodepiece");
  EXPECT_EQ(fx.faces[0].primitives[1].indices[2], 6);
  EXPECT_EQ(fx.slotCount, 0);
}

TEST_F(Effects, ThreeHundredExplosionsAtOnceAndTheNextIsNotShown) {
  for (int i = 0; i < kFlyingPieceSlots; ++i) {
    const Vec3i at = Px(i, 30, 10);
    Effect_AddExplosion(&at, &blast.sequence, 0, 1);
  }
  const Vec3i late = Px(5, 30, 20);
  Effect_AddExplosion(&late, &blast.sequence, 0, 0);
  EXPECT_EQ(g_gameState->effects.slotCount, kFlyingPieceSlots);
  EXPECT_EQ(g_gameState->effects.slots[kFlyingPieceSlots - 1].x, 299 * U);
  EXPECT_EQ(probe.Total(), 0u);  // nor its smoke
}

TEST_F(Effects, AnExplosionSmokesOnlyAboveTheSeaAndWhenAllowed) {
  const struct {
    int y, noSmoke;
    size_t puffs;
  } cases[] = {{30, 0, 1}, {30, 1, 0}, {20, 0, 0}, {10, 0, 0}};
  for (const auto& c : cases) {
    probe.Clear();
    const Vec3i at = Px(40, c.y, 40);
    Effect_AddExplosion(&at, &blast.sequence, -1, c.noSmoke);
    ASSERT_EQ(probe.Total(), c.puffs) << c.y << " " << c.noSmoke;
    if (c.puffs) {
      const SmokePuffEmitter* e = probe.Of<SmokePuffEmitter>(9)[0];
      EXPECT_EQ(e->interval, 7);
      EXPECT_EQ(e->endTime, 15);
    }
  }
}

TEST_F(Effects, SlotsWhoseAnimationsHaveEndedGoAndTheRestKeepTheirOrder) {
  TestSequence once({70});  // one frame of one tick
  const Vec3i a = Px(1, 30, 1), b = Px(2, 30, 1), c = Px(3, 30, 1), d = Px(4, 30, 1);
  Effect_AddExplosion(&a, &once.sequence, -1, 1);
  Effect_AddExplosion(&b, &blast.sequence, -1, 1);
  Effect_AddExplosion(&c, nullptr, 0, 1);  // a disc of 12 frames of 2 ticks
  Effect_AddExplosion(&d, &once.sequence, -1, 1);
  Effect_Update();
  std::vector<FlyingPiece> left = Explosions();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].x, b.x);
  EXPECT_EQ(left[1].x, c.x);
  Effect_Update();  // the blast's second frame ends it
  left = Explosions();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].x, c.x);
  for (int t = 0; t < 22; ++t) Effect_Update();
  EXPECT_TRUE(Explosions().empty());
}

TEST_F(Effects, TheExplosionsFrameIsDrawnAtItsPointInTheView) {
  const Vec3i in = Px(10, 0, 10), out = Px(300, 0, 10);  // (138, 42); x 428 is off the view
  Effect_AddExplosion(&in, &blast.sequence, -1, 1);
  Effect_AddExplosion(&out, &blast.sequence, -1, 1);
  TestPicture screen{512, 192, kBackground};
  Effect_Draw(&screen.surface);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 512; ++x) ASSERT_EQ(screen.at(x, y), x == 138 && y == 42 ? 61 : kBackground) << x << "," << y;
}

// ---- Debris -----------------------------------------------------------------------------------

TEST_F(Effects, ADebrisPieceHidesItsPieceAndCopiesTheTemplate) {
  Unit* u = Place(40, 100, 40);
  DebrisPiece t = Template(u, kDebrisSmoke);
  t.velocityX = 3 * U;
  Effect_AddDebrisPiece(&t);
  EXPECT_FALSE(body->state->pieces[0].flags & kPieceDrawable);
  ASSERT_EQ(Debris(), 1);
  EXPECT_EQ(First().header.velocityX, 3 * U);
  EXPECT_EQ(First().origin.y, 100 * U);
  EXPECT_EQ(First().vertexCount, 5);
  Effect_Update();
  EXPECT_EQ(First().origin.x, 43 * U);
  EXPECT_EQ(First().header.value, 899);
  // While it smokes, every frame drawn leaves a puff.
  TestPicture screen{256, 192, kBackground};
  Effect_Draw(&screen.surface);
  Effect_Draw(&screen.surface);
  EXPECT_EQ(probe.Of<SmokePuffEmitter>(9).size(), 2u);
}

// A team texture on a debris piece is drawn in its owner's colour: the frame of the owner's
// logo number, whatever frame the texture's cursor stands at. The unit at (40, 100, 60) puts
// the piece's origin at screen (168, 42) and its faces over x 168..178, y 37..42.
TEST_F(Effects, DebrisTakesTheTeamTextureOfItsOwner) {
  TestSequence logos{{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 8, 8};
  std::vector<uint8_t> info(kPlayerNetInfoSize, 0);
  for (const int logo : {3, 7}) {
    SCOPED_TRACE(logo);
    Effect_Init();
    Unit* u = Place(40, 100, 60);
    const ModelPiece& piece = body->model->pieces[0];
    for (int k = 0; k < piece.primitiveCount; ++k) {
      ModelPrimitive& p = piece.primitives[k];
      if (p.colour == 9) {  // the face (3, 2, 1, 0), turned toward the view
        p.flags = kPrimitiveAnimated | kPrimitiveLogo;
        p.slot = TextureSlot::Cursor;
        p.textureCursor = AnmCursor{1, 1, 1, &logos.sequence};
      } else {
        p.flags = 0;  // the others have no texture: only the team face shows
      }
    }
    Player& owner = g_gameState->players[2];
    uint8_t* savedInfo = owner.info;
    owner.info = info.data();
    info[kNetInfoLogo] = uint8_t(logo);
    u->owner = &owner;
    DebrisPiece t = Template(u, 0);
    Effect_AddDebrisPiece(&t);
    ASSERT_EQ(Debris(), 1);
    TestPicture screen{256, 192, kBackground};
    Effect_Draw(&screen.surface);
    EXPECT_EQ(screen.at(173, 40), 20 + logo);
    int other = 0;
    for (int y = 0; y < 192; ++y)
      for (int x = 0; x < 256; ++x) other += screen.at(x, y) != kBackground && screen.at(x, y) != 20 + logo;
    EXPECT_EQ(other, 0);
    u->owner = nullptr;
    owner.info = savedInfo;
  }
}

TEST_F(Effects, DebrisEndsWhenItsLifetimeRunsOut) {
  Unit* u = Place(40, 100, 40);
  DebrisPiece t = Template(u, 0);
  t.value = 2;
  Effect_AddDebrisPiece(&t);
  Effect_Update();
  Effect_Update();
  EXPECT_EQ(Debris(), 1);
  Effect_Update();  // its lifetime was 0
  EXPECT_EQ(Debris(), 0);
}

TEST_F(Effects, LandingDebrisStopsWhenSlowAndBouncesWhenFast) {
  const struct {
    int32_t velocityY;
    uint32_t flags;
    bool ends;
    int32_t bouncedY;
    size_t explosions;
  } cases[] = {
      // 43 pixels above ground 42: any downward step lands.
      {-2 * U, 0, true, 0, 0},
      {-2 * U, kDebrisBurstOnLanding, true, 0, 1},
      {-0x3FFFE, 0, true, 0, 0},
      {-0x3FFFF, 0, false, 0x1FFFF, 0},
      {-5 * U, kDebrisBurstOnLanding, false, 5 * U / 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.velocityY);
    Effect_Init();
    Unit* u = Place(40, 43, 40);
    DebrisPiece t = Template(u, c.flags);
    t.velocityX = 4 * U;
    t.velocityY = c.velocityY;
    Effect_AddDebrisPiece(&t);
    Effect_Update();
    ASSERT_EQ(Debris(), c.ends ? 0 : 1);
    if (!c.ends) {
      EXPECT_EQ(First().header.velocityY, c.bouncedY);
      EXPECT_EQ(First().header.velocityX, 2 * U);
      EXPECT_EQ(First().origin.y, 43 * U);  // it does not move in the tick it bounces
    }
    const std::vector<FlyingPiece> e = Explosions();
    ASSERT_EQ(e.size(), c.explosions);
    if (c.explosions) {
      EXPECT_EQ(e[0].explosion.sequence, &blast.sequence);
      EXPECT_EQ(e[0].disc.sequence, &g_gameState->effects.discs[0].sequence);
    }
  }
}

TEST_F(Effects, DebrisFallingIntoTheSeaSplashesOnlyWhenItBurstsOnLanding) {
  for (uint32_t flags : {0u, uint32_t(kDebrisBurstOnLanding)}) {
    Effect_Init();
    probe.Clear();
    Unit* u = Place(200, 19, 40);  // over the sea bed, below the sea level
    DebrisPiece t = Template(u, flags);
    Effect_AddDebrisPiece(&t);
    Effect_Update();
    EXPECT_EQ(Debris(), 0);
    const std::vector<FlyingPiece> e = Explosions();
    ASSERT_EQ(e.size(), flags ? 1u : 0u);
    if (flags) {
      EXPECT_EQ(e[0].explosion.sequence, &splash.sequence);
      EXPECT_EQ(e[0].disc.sequence, nullptr);
    }
    EXPECT_EQ(probe.Total(), 0u);  // a splash does not smoke
  }
}

// ---- Splinters --------------------------------------------------------------------------------

TEST_F(Effects, ASplinteringPieceSendsEachTexturedQuadAsASlabOfItsThickness) {
  Unit* u = Place(40, 100, 40);
  DebrisPiece t = Template(u, kDebrisSplinter | kDebrisFacesBurst);
  t.word = 2;
  Effect_AddDebrisPiece(&t);
  EXPECT_EQ(Debris(), 0);
  EXPECT_FALSE(body->state->pieces[0].flags & kPieceDrawable);
  const std::vector<FlyingPiece> slots = Explosions();
  ASSERT_EQ(slots.size(), 2u);  // the plain quad and the triangle stay behind
  const ExplodePiece& f = *slots[0].face;
  EXPECT_EQ(f.freeMark, 0);
  EXPECT_EQ(slots[0].flags, kFlyingBurstOnLanding);
  EXPECT_EQ(slots[0].y, 100 * U);
  for (const ModelPrimitive& p : f.primitives) EXPECT_EQ(p.colour, 7u);
  EXPECT_EQ(slots[1].face->primitives[0].colour, 8u);
  // The face (0, 0) (10, 0) (10, 10) (0, 10) in the plane z = 0: its normal is (0, 0, +-1),
  // so the back lies 2 x 65535 away in z, and the eight vertices are centred on their mean.
  const int32_t front = f.vertices[0].z, back = f.vertices[4].z;
  EXPECT_EQ(std::abs(front - back), 2 * 65535);
  EXPECT_LE(std::abs(front + back), 1);
  EXPECT_EQ(f.vertices[0].x, f.vertices[7].x);
  EXPECT_EQ(f.vertices[1].x - f.vertices[0].x, 10 * U);
  EXPECT_EQ(f.vertices[0].x + f.vertices[1].x, 0);  // x centred: 0 and 10 pixels about 5
  int used = 0;
  for (const ExplodePiece& e : g_gameState->effects.faces) used += e.freeMark == 0;
  EXPECT_EQ(used, 2);
}

TEST_F(Effects, AFaceThatLandsSlowlyEndsAndBurstsAndAFastOneBounces) {
  const int32_t g = g_gameState->map.gravity;
  const struct {
    int32_t launchY;
    bool ends;
  } cases[] = {{-U, true}, {-3 * U, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launchY);
    Effect_Init();
    Unit* u = Place(40, 43, 40);
    DebrisPiece t = Template(u, kDebrisSplinter | kDebrisFacesBurst);
    Effect_AddDebrisPiece(&t);
    EffectState& fx = g_gameState->effects;
    ASSERT_EQ(fx.slotCount, 2);
    fx.slotCount = 1;
    FlyingPiece& s = fx.slots[0];
    s.driftX = s.driftY = s.driftZ = s.launchX = s.launchZ = 0;
    s.launchY = c.launchY;
    Effect_Update();
    // The step takes it to or below the ground at 42: it goes back to 43 pixels.
    EXPECT_EQ(fx.slots[0].y, 43 * U);
    if (c.ends) {
      // (U + g) / 2 is below 2 pixels a tick: the face ends with a burst.
      ASSERT_EQ(fx.slotCount, 1);
      EXPECT_EQ(fx.slots[0].face, nullptr);
      EXPECT_EQ(fx.slots[0].explosion.sequence, &blast.sequence);
    } else {
      ASSERT_NE(fx.slots[0].face, nullptr);
      EXPECT_EQ(fx.slots[0].launchY, (3 * U + g) / 2);
    }
  }
}

}  // namespace
