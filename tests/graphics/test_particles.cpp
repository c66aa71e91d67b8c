/*
 * Runs particle effects against the global game state and checks emitters, particles and drawn
 * pixels tick by tick. The base fixture swaps in a small empty map, cleared effect sequences and
 * arithmetic colour tables, then puts the old map and sequences back. Tests add emitters to
 * numbered layers at game time 0, step the clock one tick at a time, and read results through a
 * probe or by drawing a layer into a picture. The pool, clock and effects switch are shared by the
 * tests, so the fixture resets the last two, while pool checks compare against a count read
 * beforehand. A derived fixture loads a built map with land and sea for the specks.
 */
#include "graphics/particles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/particle_probe.h"
#include "tests/support/pixels.h"
#include "tests/support/test_sequence.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"

namespace {

// One world pixel in 16.16 fixed point. Positions and steps are in these units, so expected values
// are written as pixels times U.
constexpr int32_t U = 65536;
// Differs from the effect colours used here, so an untouched pixel, a plain write (165) and a
// blend (75) can be told apart.
constexpr uint8_t kBackground = 100;

// Whole pixels to a fixed-point position. The product must fit 32 bits, so coordinates have to
// stay below 32768; the largest used here is 401.
Vec3i Px(int x, int y, int z) { return {x * U, y * U, z * U}; }

class Particles : public testing::Test {
 protected:
  void SetUp() override {
    if (!g_gameState) GameState_Allocate();
    GameState& gs = *g_gameState;
    savedMap = gs.map;
    for (int i = 0; i < kFxSequenceCount; ++i) {
      savedFx[i] = gs.gameData.sequences.fx[i];
      // With the slots cleared, a test sees just the sequences it installs itself, whatever was
      // loaded before.
      gs.gameData.sequences.fx[i] = nullptr;
    }
    gs.map = MapState{};
    gs.map.widthCells = gs.map.heightCells = 8;  // 4 x 4 sight cells
    mapped.assign(16, 1);                         // all explored by player 0
    gs.map.mappedBits = mapped.data();
    gs.map.mappedBytes = 32;
    gs.focusPlayer = 0;
    gs.players[0].playerNumber = 0;
    // Starting at 0 makes every spawn, expiry and end time in the tests equal to the number of
    // ticks run.
    gs.clock.gameTime = 0;
    gs.wind = WindState{};
    gs.camera = CameraState{};
    // The viewport's corner is the drawing offset: with the camera cleared, world (10, 0, 10)
    // lands at 128 + 10, 32 + 10.
    gs.view.viewport = GfxRect{128, 32, 255, 159};
    Particle_EffectsOff() = false;
    InstallArithmeticTables();  // alpha (s + d) / 2
  }
  void TearDown() override {
    GameState& gs = *g_gameState;
    // The switch outlives a test, and one test leaves it on.
    Particle_EffectsOff() = false;
    gs.map = savedMap;
    for (int i = 0; i < kFxSequenceCount; ++i) gs.gameData.sequences.fx[i] = savedFx[i];
    RemoveColourTables();
  }
  // The clock moves before the update, so the first call runs at time 1 and whatever a test adds
  // beforehand belongs to time 0.
  static void Tick() {
    ++g_gameState->clock.gameTime;
    Particle_UpdateAll();
  }
  // Stores a bare pointer, so the sequence must stay alive for as long as the test ticks or draws.
  static void Fx(int which, TestSequence& s) { g_gameState->gameData.sequences.fx[which] = &s.sequence; }

  // Members are constructed in declaration order and before SetUp runs, so this makes the game
  // state exist before the probe below is constructed.
  struct StateReady {
    StateReady() {
      if (!g_gameState) GameState_Allocate();
    }
  } ready;
  // Storage behind the map's mappedBits: 16 cells of two bytes are the 32 bytes given in SetUp.
  // Resizing it during a test would leave the map with a dangling pointer.
  std::vector<uint16_t> mapped;
  MapState savedMap{};
  AnmSequence* savedFx[kFxSequenceCount]{};
  ParticleProbe probe;
};

TEST_F(Particles, ThePoolLendsItsThousandBlocksLastInFirstOutAndAnEmptyPoolDropsEffects) {
  ParticlePool& pool = Particle_Pool();
  EXPECT_EQ(pool.capacity, kParticlePoolBlocks);
  EXPECT_GE(pool.blockSize, sizeof(TeleportEmitter));
  EXPECT_GE(pool.blockSize, sizeof(FeatureSmokeEmitter));
  // stackIndex counts the blocks out on loan. It need not be 0 here, so the checks below are
  // relative to it.
  const int32_t before = pool.stackIndex;
  void* a = Particle_TakeBlock();
  Particle_GiveBlock(a);
  EXPECT_EQ(Particle_TakeBlock(), a);
  Particle_GiveBlock(a);

  std::vector<void*> taken;
  while (void* b = Particle_TakeBlock()) taken.push_back(b);
  EXPECT_EQ(taken.size(), size_t(kParticlePoolBlocks - before));
  // With no block left, both adds must return without creating an emitter.
  const Vec3i at = Px(10, 0, 10);
  Particle_AddDefaultSmoke(&at, 3);
  Particle_AddFeatureSmoke(&at, 4);
  EXPECT_EQ(probe.Total(), 0u);
  // Giving back in the reverse order of taking restores the stack to the order it had before.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) Particle_GiveBlock(*it);
  EXPECT_EQ(pool.stackIndex, before);
  Particle_AddDefaultSmoke(&at, 3);
  EXPECT_EQ(probe.Layer(3).size(), 1u);
}

TEST_F(Particles, AFullLayerLosesItsOldestEmitter) {
  // Positions 0 to 400 make 401 emitters, the most a layer holds. Each x doubles as a serial
  // number that shows which emitter was evicted.
  for (int i = 0; i <= 400; ++i) {
    const Vec3i at = Px(i, 0, 0);
    Particle_AddDefaultSmoke(&at, 3);
  }
  ASSERT_EQ(probe.Layer(3).size(), 401u);
  const int32_t out = Particle_Pool().stackIndex;
  const Vec3i last = Px(401, 0, 0);
  Particle_AddDefaultSmoke(&last, 3);
  const std::vector<SmokePuffEmitter*> puffs = probe.Of<SmokePuffEmitter>(3);
  ASSERT_EQ(puffs.size(), 401u);
  // The emitter at x = 0 is gone; the rest keep their order and the new one is at the back.
  EXPECT_EQ(puffs.front()->position.x, 1 * U);
  EXPECT_EQ(puffs.back()->position.x, 401 * U);
  // The evicted emitter's block went back before the new one was counted out.
  EXPECT_EQ(Particle_Pool().stackIndex, out);
  EXPECT_TRUE(probe.Layer(2).empty());
  EXPECT_TRUE(probe.Layer(4).empty());
}

TEST_F(Particles, WithTheSwitchOnNothingIsMadeAndWhatRunsRunsOut) {
  TestSequence smoke({50, 51, 52});
  Fx(kFxSmoke1, smoke);
  const Vec3i at = Px(10, 0, 10);
  Particle_AddSmokePuff(&at, 2, 4, 9);
  // The puff emitter above was added before the switch, so it is the one that survives the adds
  // below and must still spawn at its interval of 2.
  Particle_EffectsOff() = true;
  const Vec3i to = Px(40, 0, 10);
  Particle_AddSmokePuff(&at, 2, 4, 9);
  Particle_AddNanoStream(&at, &to, &to, 6);
  Particle_AddTeleportStream(&at, &to, 30, 5);
  Particle_AddFlicker(&at, 9);
  ASSERT_EQ(probe.Total(), 1u);
  SmokePuffEmitter* e = probe.Of<SmokePuffEmitter>(9)[0];
  Tick();
  Tick();  // tick 2: the second puff
  EXPECT_EQ(e->particles.size(), 2u);
  for (int t = 3; t <= 40; ++t) Tick();
  EXPECT_EQ(probe.Total(), 0u);
}

TEST_F(Particles, ATeleportTrailSendsAParticleEveryTenTicksThatArrivesAfterItsSteps) {
  TestSequence flame({50, 51, 52});
  Fx(kFxFlameStream, flame);
  const Vec3i from = Px(0, 0, 0), to = Px(50, 0, 0);  // 10 steps of 5 pixels
  Particle_AddTeleportStream(&from, &to, 30, 5);
  const std::vector<TeleportEmitter*> e = probe.Of<TeleportEmitter>(5);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]->stepCount, 10);
  EXPECT_EQ(e[0]->step.x, 5 * U);
  // Creating the stream already makes one particle at time 0, before the loop can see a spawn.
  int spawned = 1;
  for (int t = 1; t <= 45; ++t) {
    // Read before the tick because a changed next spawn time is the sign that a particle was made.
    const int32_t next = e[0]->nextSpawnTime;
    Tick();
    // Once the emitter is removed its pointer must not be read, so the loop leaves before touching
    // e[0] again. The particle sent at tick 30 arrives at 40 and goes at 41, within the limit of
    // 45.
    if (probe.Total() == 0) break;
    if (e[0]->nextSpawnTime != next) ++spawned;
    if (t == 10) {
      ASSERT_EQ(e[0]->particles.size(), 2u);
      EXPECT_EQ(e[0]->particles[0].position.x, to.x);  // the first has arrived
      EXPECT_EQ(e[0]->particles[1].position.x, from.x);
    }
    // The first particle is kept for the tick of its arrival and dropped one tick later, leaving
    // the one sent at tick 10.
    if (t == 11) {
      EXPECT_EQ(e[0]->particles.size(), 1u);
    }
    // Frames cycle through frame count - 1 = 2 frames.
    for (const TeleportParticle& p : e[0]->particles) EXPECT_LT(p.frame, 2);
  }
  EXPECT_EQ(spawned, 4);  // at 0, 10, 20 and 30
  EXPECT_EQ(probe.Total(), 0u);
}

TEST_F(Particles, DegenerateTrailsAndStreamsMakeNoParticlesAndGoAtTheNextUpdate) {
  TestSequence one({50});  // frame modulus 0 would divide by zero
  Fx(kFxFlameStream, one);
  // Three pixels is less than one step of 5, so the trail to near has no whole step. The flame
  // stream below has a duration of 0 and the nano stream a distance of 0, which would be divisors
  // too.
  const Vec3i from = Px(10, 0, 10), near = Px(13, 0, 10), far = Px(40, 0, 10);
  Particle_AddTeleportStream(&from, &near, 30, 5);
  Particle_AddFlameStream(&from, &far, 1, 0, 7);
  Particle_AddNanoStream(&from, &from, &from, 6);
  EXPECT_TRUE(probe.Of<TeleportEmitter>(5)[0]->particles.empty());
  EXPECT_TRUE(probe.Of<FlameStreamEmitter>(7)[0]->particles.empty());
  EXPECT_TRUE(probe.Of<NanoEmitter>(6)[0]->particles.empty());
  // A one-frame sequence keeps its frame.
  Particle_AddTeleportStream(&from, &far, 30, 4);
  Tick();
  EXPECT_TRUE(probe.Layer(5).empty());
  EXPECT_TRUE(probe.Layer(7).empty());
  ASSERT_EQ(probe.Of<TeleportEmitter>(4).size(), 1u);
  EXPECT_EQ(probe.Of<TeleportEmitter>(4)[0]->particles[0].frame, 0);
}

TEST_F(Particles, ANanoStreamToABoxOfNoSizeSendsEveryParticleToOnePointInCyclingColours) {
  const Vec3i start = Px(10, 0, 10), target = Px(50, 0, 10);  // 40 pixels: 10 steps of 4
  Particle_AddNanoStream(&start, &target, &target, 6);
  NanoEmitter* e = probe.Of<NanoEmitter>(6)[0];
  ASSERT_EQ(e->particles.size(), 5u);
  // The five particles of a batch take successive colours, 161 to 165, so each starts at a
  // different place in the cycle.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(e->particles[k].colour, 161 + k);
    EXPECT_EQ(e->particles[k].step.x, 4 * U);
    EXPECT_EQ(e->particles[k].expiry, 10);
  }
  Tick();  // the second and last batch
  ASSERT_EQ(e->particles.size(), 10u);
  // Colours advance by one a tick in a cycle of seven: this particle has 165 at creation, 166 now,
  // 167 at tick 2 and 161 at tick 3.
  EXPECT_EQ(e->particles[4].colour, 166);
  Tick();
  Tick();
  EXPECT_EQ(e->particles[4].colour, 161);  // 167 wraps to 161
  // By tick 10 the first batch has made its ten steps of 4 pixels and stands on the target.
  for (int t = 4; t <= 10; ++t) Tick();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(e->particles[k].position.x, target.x);
  Tick();
  // At tick 11 the first batch is past its expiry of 10. The second, made at tick 1, has just
  // completed its own ten steps.
  ASSERT_EQ(e->particles.size(), 5u);
  for (const NanoParticle& p : e->particles) EXPECT_EQ(p.position.x, target.x);
  Tick();
  Tick();
  EXPECT_EQ(probe.Total(), 0u);
}

TEST_F(Particles, AFlameStreamStepsItsWholeWayInItsDurationAndAdvancesFramesEveryFewTicks) {
  TestSequence flame({50, 51, 52, 53});
  Fx(kFxFlameStream, flame);
  const Vec3i from = Px(0, 0, 0), to = Px(60, 12, 0);
  Particle_AddFlameStream(&from, &to, 2, 6, 7);
  FlameStreamEmitter* e = probe.Of<FlameStreamEmitter>(7)[0];
  // The whole way divided by the duration: 60 / 6 and 12 / 6 pixels a tick.
  EXPECT_EQ(e->step.x, 10 * U);
  EXPECT_EQ(e->step.y, 2 * U);
  for (int t = 1; t <= 6; ++t) Tick();
  // One particle a tick for ticks 0..6; the first has moved six steps, frame 6 / 2 mod 3 = 0.
  ASSERT_EQ(e->particles.size(), 7u);
  EXPECT_EQ(e->particles[0].position.x, 60 * U);
  EXPECT_EQ(e->particles[0].frame, 0);
  // Made one tick later than the first: 5 / 2 = 2 in whole numbers, and 2 mod 3 is 2.
  EXPECT_EQ(e->particles[1].frame, 2);  // five steps: frame 2
  Tick();  // tick 7: every particle expires with the emitter's end
  EXPECT_TRUE(e->particles.empty());
}

TEST_F(Particles, PuffsDriftWithTheWindAndRiseAndTheirEmitterEndsWhenEmptyAndPastItsTime) {
  TestSequence smoke({50, 51, 52});
  Fx(kFxSmoke1, smoke);
  GameState& gs = *g_gameState;
  gs.wind.vectorX = 100;
  gs.wind.vectorZ = -3;
  gs.map.gravity = 1000;
  const Vec3i at = Px(10, 20, 10);
  // An interval of 1000 against a duration of 100 means no second puff is made, so the emitter can
  // be empty long before its end time.
  Particle_AddSmokePuff(&at, 1000, 100, 9);
  Particle_AddFeatureSmoke(&at, 4);
  SmokePuffEmitter* puff = probe.Of<SmokePuffEmitter>(9)[0];
  FeatureSmokeEmitter* vent = probe.Of<FeatureSmokeEmitter>(4)[0];
  Tick();
  // One tick moves a puff by 8 times the wind (100 gives 800, -3 gives -24) and up by 4 times
  // gravity. The vent's smoke rises by 16 times gravity.
  EXPECT_EQ(puff->particles[0].position.x, at.x + 800);
  EXPECT_EQ(puff->particles[0].position.y, at.y + 4000);
  EXPECT_EQ(puff->particles[0].position.z, at.z - 24);
  EXPECT_EQ(vent->particles[0].position.y, at.y + 16000);
  // Frame 1 at tick 7, frame 2 (its last: 2 + r x 0) between ticks 10 and 14; then nothing
  // until the end time has passed.
  for (int t = 2; t <= 100; ++t) Tick();
  // At tick 100 the emitter has no particles but has not passed its end time, so it stays; the
  // update at 101 removes it. Both conditions are needed.
  ASSERT_EQ(probe.Layer(9).size(), 1u);
  EXPECT_TRUE(puff->particles.empty());
  Tick();
  EXPECT_TRUE(probe.Layer(9).empty());
}

TEST_F(Particles, AGeothermalVentSmokesEveryFiveTicksForTheWholeGame) {
  const Vec3i at = Px(10, 0, 10);
  Particle_AddFeatureSmoke(&at, 4);
  FeatureSmokeEmitter* vent = probe.Of<FeatureSmokeEmitter>(4)[0];
  // An end time is set, yet the loop below runs far past 150 and the vent must still be there.
  EXPECT_EQ(vent->endTime, 150);
  for (int t = 1; t <= 2000; ++t) {
    Tick();
    // The next multiple of 5 strictly after t: 5 at t = 4, but 10 at t = 5, because the spawn due
    // at 5 has then happened.
    ASSERT_EQ(vent->nextSpawnTime, t / 5 * 5 + 5) << t;
  }
  EXPECT_EQ(probe.Layer(4).size(), 1u);
}

// ---- Drawing ----------------------------------------------------------------------------------

TEST_F(Particles, NanoParticlesAreTwoByTwoSquaresWhereTheFocusPlayerSees) {
  TestPicture screen{256, 192, kBackground};
  // (10, 0, 10) projects to (138, 42); five particles there, the last drawn in 165.
  const Vec3i start = Px(10, 0, 10), target = Px(50, 0, 10);
  Particle_AddNanoStream(&start, &target, &target, 6);
  Particle_DrawLayer(&screen.surface, 5);
  EXPECT_EQ(screen.at(138, 42), kBackground);  // another layer
  Particle_DrawLayer(&screen.surface, 6);
  // Every pixel is compared, so a stray write elsewhere in the picture also fails. The projected
  // point is the square's top left corner.
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool square = x >= 138 && x <= 139 && y >= 42 && y <= 43;
      ASSERT_EQ(screen.at(x, y), square ? 165 : kBackground) << x << "," << y;
    }
  TestPicture hidden{256, 192, kBackground};
  mapped[0] = 0;  // sight cell (0, 0) unexplored
  Particle_DrawLayer(&hidden.surface, 6);
  EXPECT_EQ(hidden.at(138, 42), kBackground);
}

TEST_F(Particles, PuffsAreDrawnBlendedAndOnlyAVentsOutsideTheSight) {
  TestSequence smoke({50, 51, 52});
  Fx(kFxSmoke1, smoke);
  const Vec3i at = Px(10, 0, 10), other = Px(20, 0, 12);
  Particle_AddDefaultSmoke(&at, 9);
  Particle_AddFeatureSmoke(&other, 4);
  TestPicture screen{256, 192, kBackground};
  Particle_DrawLayer(&screen.surface, 9);
  Particle_DrawLayer(&screen.surface, 4);
  // Frame 0 (colour 50) over 100: (50 + 100) / 2 = 75, at (138, 42) and (148, 44).
  EXPECT_EQ(screen.at(138, 42), 75);
  EXPECT_EQ(screen.at(148, 44), 75);
  EXPECT_EQ(screen.at(139, 42), kBackground);
  mapped[0] = 0;
  // A fresh picture is needed: drawn over the first one, the vent's smoke would blend again and
  // give (50 + 75) / 2 = 62.
  TestPicture hidden{256, 192, kBackground};
  Particle_DrawLayer(&hidden.surface, 9);
  Particle_DrawLayer(&hidden.surface, 4);
  EXPECT_EQ(hidden.at(138, 42), kBackground);
  EXPECT_EQ(hidden.at(148, 44), 75);
}

// ---- Specks under water -----------------------------------------------------------------------

class Specks : public Particles {
 protected:
  void SetUp() override {
    Particles::SetUp();
    // mappedBits still points into the fixture's vector, which the map does not own, so it has to
    // be detached before loading.
    g_gameState->map = MapState{};  // the loader frees what the map holds
    // Land at height 42 on the left half, sea bed at 5 on the right; the sea at 20.
    TrnDesc map = MakeTrnDesc(0x2000, 16, 16, [](int x, int) { return x < 8 ? 42 : 5; });
    map.seaLevel = 20;
    const TrnFile file = BuildTrnFile(map);
    Map_LoadFromMemory(file.bytes.data(), file.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
  }
  void TearDown() override {
    // Must come before the base TearDown, which overwrites the map state and would lose the loaded
    // map's memory.
    Map_Free();
    Particles::TearDown();
  }
};

TEST_F(Specks, SpecksOverLandVanishAtTheNextUpdateAndUnderWaterRiseInColour) {
  const Vec3i land = Px(40, 30, 40), landTop = Px(40, 60, 40);
  const Vec3i sea = Px(200, 10, 40), seaTop = Px(200, 20, 40);
  Particle_AddSmokeStream(&land, &landTop, 2, 2);
  Particle_AddSmokeStream(&sea, &seaTop, 2, 2);
  const std::vector<SmokeStreamEmitter*> e = probe.Of<SmokeStreamEmitter>(2);
  ASSERT_EQ(e.size(), 2u);
  // Straight up: half a pixel a tick, 2^32 / (2 x 10 pixels) = 3276, times 10 pixels / 65536.
  EXPECT_EQ(e[1]->step.y, int32_t(int64_t(10 * U) * 3276 / 65536));
  EXPECT_EQ(e[1]->step.x, 0);
  const SmokeSpeck first = e[1]->particles[0];
  EXPECT_EQ(first.colour, kSpeckLowColour);
  // Specks start scattered around the given point, up to 3 pixels away in x, so the test checks a
  // range and remembers the actual start.
  EXPECT_LE(std::abs(first.position.x - sea.x), 3 * U);
  const Vec3i ground = Px(40, 0, 40);
  // The land case depends on this: ground at 42 stands above the sea level of 20.
  ASSERT_EQ(Map_GetGroundHeight(&ground), 42);
  Tick();
  // Over land only the speck just made at tick 1 is left (it expires at 1 + 6 x 2)...
  ASSERT_EQ(e[0]->particles.size(), 1u);
  EXPECT_EQ(e[0]->particles[0].expiry, 13);
  ASSERT_EQ(e[1]->particles.size(), 2u);  // the second is the one of tick 1
  Tick();
  // ... and it goes at the next update.
  EXPECT_TRUE(e[0]->particles.empty());
  // Every 2 ticks the colour rises by one: 97 to 98.
  EXPECT_EQ(e[1]->particles[0].colour, 98);
  // The rise is exact in fixed point: a step is 32760 units, a little under half a pixel (32768)
  // because 3276.8 was cut to 3276.
  EXPECT_EQ(e[1]->particles[0].position.y, first.position.y + 2 * e[1]->step.y);
}

TEST_F(Specks, FallingSpecksRunDownFromTheHighestColourForSixSteps) {
  const Vec3i sea = Px(200, 10, 40), up = Px(200, 20, 40);
  Particle_AddSmokeStreamAlt(&sea, &up, 1, 7);
  SmokeStreamEmitter* e = probe.Of<SmokeStreamEmitter>(7)[0];
  EXPECT_EQ(e->particles[0].colour, kSpeckHighColour);
  const std::vector<uint8_t> expected = {102, 101, 100, 99, 98, 97};
  // With one tick per colour step, expected[t] is the colour after tick t + 1. Index 0 stays the
  // oldest speck throughout.
  for (size_t t = 0; t < expected.size(); ++t) {
    Tick();
    ASSERT_EQ(e->particles.size(), 2u);  // made at ticks 0 and 1 (a duration of one tick)
    EXPECT_EQ(e->particles[0].colour, expected[t]) << t;
  }
  Tick();  // tick 7: the first has lived its 6 x 1 ticks
  ASSERT_EQ(e->particles.size(), 1u);
  // The remaining speck was made at tick 1, so at tick 7 it has taken the same six steps down.
  EXPECT_EQ(e->particles[0].colour, 97);
  Tick();
  Tick();
  EXPECT_TRUE(probe.Layer(7).empty());
}

// Neither the game-logic generator nor the run-time one that the wind and meteors draw from:
// effects depend on what this machine's player sees and on the frame rate.
TEST_F(Specks, EffectsMoveNeitherTheGameLogicNorTheSharedRunTimeGenerator) {
  TestSequence flame({50, 51, 52});
  Fx(kFxFlameStream, flame);
  // Both generators get a known state before any effect is made, so a single draw by an effect
  // would shift the numbers read after the loop.
  Math_SeedRandom(99);
  Rand_Seed(7);
  const Vec3i a = Px(10, 0, 10), b = Px(60, 9, 30);
  Particle_AddTeleportStream(&a, &b, 30, 5);
  Particle_AddNanoStreamReverse(&a, &b, &a, 6);
  Particle_AddSmokeStream(&a, &b, 8, 2);
  Particle_AddFlicker(&a, 9);
  Particle_AddSmokePuff(&a, 3, 40, 9);
  for (int t = 1; t <= 50; ++t) Tick();
  // One number is drawn from each generator after the effects have run. The first is compared with
  // a fresh draw from the same seed, the second with a value worked out by hand.
  const int32_t after = Math_Random(1000000);
  const int runTime = Rand_Next();
  Math_SeedRandom(99);
  EXPECT_EQ(after, Math_Random(1000000));
  // 7 x 214013 + 2531011 = 4029102, whose bits 16 to 30 are 61.
  EXPECT_EQ(runTime, 61);
}

}  // namespace
