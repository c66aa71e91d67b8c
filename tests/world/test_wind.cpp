/*
 * Predicts the wind tick by tick and compares the game with the prediction, then checks what
 * generators and metal extractors make of it. The wind draws from two random generators: one sets
 * the time to the next change, the other the speed and direction, so a test must seed both to know
 * the outcome. Game_UpdateWind works from the clock in g_gameState and raises the changed flag for
 * the tick of a change, which is when generator scripts are told. Game_InitWind must have run, or
 * the strength stays zero.
 */
#include "world/wind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "tests/support/script_recorder.h"
#include "tests/support/session_fixture.h"
#include "world/map.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// The two generators written out again from their definitions, to predict every draw.
struct ParkMiller {
  // Setting the lowest bit keeps the starting state from being zero, from which every draw would
  // be zero.
  explicit ParkMiller(uint32_t seed) : state((seed ^ 0x66E29572u) | 1u) {}
  int32_t Draw(uint32_t n) {
    // With fewer than two outcomes nothing is drawn and the state does not advance. The calm and
    // equal-bounds cases below depend on this.
    if (n < 2) return 0;
    // The product needs more than 32 bits, hence the wider type before the remainder is taken.
    state = uint32_t(uint64_t(state) * 16807u % 2147483647u);
    return int32_t(state % n);
  }
  uint32_t state;
};
struct Lcg {
  explicit Lcg(uint32_t seed) : state(seed) {}
  int Draw() {
    state = state * 214013u + 2531011u;
    // Gives 15 bits, 0 to 32767; the caller scales by 32768 for that reason.
    return int((state >> 16) & 0x7FFF);
  }
  uint32_t state;
};

// One change as seen in its own tick: when it came, when the next is due, and the values it set.
struct WindChange {
  int32_t tick, next, speed;
  uint16_t direction;
};

// The changes a game from tick `first` to `last` should see, by the rules of the wind.
std::vector<WindChange> PredictChanges(int32_t minWind, int32_t maxWind, uint32_t pmSeed,
                                       uint32_t lcgSeed, int32_t first, int32_t last) {
  ParkMiller pm(pmSeed);
  Lcg lcg(lcgSeed);
  std::vector<WindChange> out;
  int32_t next = 0;
  uint16_t direction = 0;
  for (int32_t t = first; t <= last; ++t) {
    // A change comes in the first tick after the due time, not in it: due at 150 means a change at
    // 151.
    if (next >= t) continue;
    // The draw is scaled to 0..9, which gives 150 to 420 ticks in steps of 30. With seed 1 the
    // first draw is 41, and 41 x 10 / 32768 is 0, so the interval is 150.
    const int32_t interval = 150 + 30 * (lcg.Draw() * 10 / 32768);
    // The interval counts from the old due time, which keeps the gaps exact. If that is already
    // past, as when a game starts at tick 54000 with a due time of 0, it counts from the present
    // tick.
    next = next + interval < t ? t + interval : next + interval;
    // The upper bound is left out: 100 to 2000 gives at most 1999. The speed has to be drawn
    // before the direction, since both take from the same generator.
    const int32_t speed = minWind + pm.Draw(uint32_t(maxWind - minWind));
    if (speed) direction = uint16_t(pm.Draw(65536));
    out.push_back({t, next, speed, direction});
  }
  return out;
}

class WindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fresh state comes first, because Game_InitWind stores its values in it.
    Fixture_FreshGameState();
    Game_InitWind();
  }
  // Has to follow SetUp, which replaces the game state along with the map bounds.
  void Range(int32_t minWind, int32_t maxWind) {
    g_gameState->map.minWindSpeed = minWind;
    g_gameState->map.maxWindSpeed = maxWind;
  }
  // Runs ticks first..last as the tick does (the game time advances, then the wind).
  std::vector<WindChange> Run(int32_t first, int32_t last) {
    std::vector<WindChange> out;
    for (int32_t t = first; t <= last; ++t) {
      g_gameState->clock.gameTime = t;
      Game_UpdateWind();
      const WindState& w = g_gameState->wind;
      if (w.changed) out.push_back({t, w.nextChangeTime, w.speed, w.direction});
    }
    return out;
  }
};

struct WindCase {
  const char* name;
  int32_t minWind, maxWind;
  uint32_t pmSeed, lcgSeed;
};

// Compares 3000 ticks of each case with the prediction, draw for draw. An extra or missing draw in
// the game would shift all later values.
TEST_F(WindTest, ChangesAtTheirIntervalsWithTheirDraws) {
  const WindCase cases[] = {
      {"map defaults", 100, 2000, 12345, 1},
      {"equal bounds keep the speed", 300, 300, 777, 99},
      {"calm map", 0, 0, 5, 5},
      {"stormy map", 5000, 9000, 2026, 31337},
  };
  for (const WindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Called again for each case so that the due time starts from zero and the first change comes
    // at tick 1.
    SetUp();
    Range(c.minWind, c.maxWind);
    Math_SeedRandom(c.pmSeed);
    Rand_Seed(c.lcgSeed);
    const std::vector<WindChange> got = Run(1, 3000);
    const std::vector<WindChange> want = PredictChanges(c.minWind, c.maxWind, c.pmSeed, c.lcgSeed, 1, 3000);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].tick, 1);  // a new game's first change is due at once
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tick, want[i].tick) << i;
      EXPECT_EQ(got[i].next, want[i].next) << i;
      EXPECT_EQ(got[i].speed, want[i].speed) << i;
      EXPECT_EQ(got[i].direction, want[i].direction) << i;
      EXPECT_GE(got[i].speed, c.minWind);
      // With equal bounds max - 1 would lie below min, so the larger of the two is the limit.
      EXPECT_LE(got[i].speed, std::max(c.minWind, c.maxWind - 1));
      if (i > 0) {
        const int32_t gap = got[i].tick - got[i - 1].tick;
        EXPECT_TRUE(gap >= 150 && gap <= 420 && gap % 30 == 0) << gap;
      }
    }
  }
}

// Widths of 0 and 1 both leave a single possible speed: 1000 to 1001 gives 1000, as the upper
// bound is not reached.
TEST_F(WindTest, EqualBoundsKeepTheSpeedAndACalmDrawsNothing) {
  const int32_t bounds[][2] = {{300, 300}, {0, 0}, {1000, 1001}};
  for (const auto& b : bounds) {
    SetUp();
    Range(b[0], b[1]);
    Math_SeedRandom(42);
    g_gameState->wind.direction = 1234;
    Run(1, 2000);
    const WindState& w = g_gameState->wind;
    EXPECT_EQ(w.speed, b[0]);
    // Only a moving wind draws its direction; a calm one keeps it.
    ParkMiller pm(42);
    if (b[0] == 0) {
      EXPECT_EQ(w.direction, 1234);
      EXPECT_EQ(w.strength, 0.0f);
      // The next number from the game equals the first draw of a new generator with the same seed,
      // so 2000 calm ticks took nothing from it.
      EXPECT_EQ(Math_Random(1000000), pm.Draw(1000000));
    }
  }
}

// Equal bounds fix the speed, and one tick is enough because the first change is due at once.
TEST_F(WindTest, StrengthIsSpeedOverFiveThousandCappedAtOne) {
  const struct {
    int32_t speed;
    float strength;
  } cases[] = {{0, 0.0f}, {1250, 0.25f}, {2500, 0.5f}, {4999, 4999.0f / 5000.0f}, {5000, 1.0f}, {8000, 1.0f}};
  for (const auto& c : cases) {
    SetUp();
    Range(c.speed, c.speed);
    Run(1, 1);
    EXPECT_EQ(g_gameState->wind.strength, c.strength) << c.speed;
  }
  // Ticks before any game start set the divisor earn nothing, not a division by zero.
  Fixture_FreshGameState();
  Range(2500, 2500);
  Run(1, 1);
  EXPECT_EQ(g_gameState->wind.speed, 2500);
  EXPECT_EQ(g_gameState->wind.strength, 0.0f);
}

TEST_F(WindTest, VectorPointsAgainstTheDirectionTwiceTheSpeed) {
  Range(1000, 1000);
  Math_SeedRandom(9);
  Run(1, 1);
  const WindState& w = g_gameState->wind;
  ParkMiller pm(9);
  // Equal bounds take no draw for the speed, so the direction is the first number of this
  // generator.
  ASSERT_EQ(w.direction, pm.Draw(65536));
  EXPECT_EQ(w.vectorX, -2 * Math_SinMul(w.direction, 1000));
  EXPECT_EQ(w.vectorZ, -2 * Math_CosMul(w.direction, 1000));
  // Heading 0 is -z: the sine part is 0 and the cosine part full, whatever the table.
  g_gameState->wind = {};
  // Clearing the wind removed the divisor too, so it is set again. The wind is calm from here on,
  // and the direction of 0 is kept because none is drawn.
  Game_InitWind();
  Range(0, 0);
  g_gameState->wind.direction = 0;
  Run(1, 1);
  EXPECT_EQ(g_gameState->wind.vectorX, 0);
}

// A due time of 0 lies far behind tick 54000, yet the missed intervals are not made up for: there
// is one change, and the next is due at 54150 at the earliest. The clock carries on in the second
// run, so its changes match the prediction from the second entry on.
TEST_F(WindTest, ALoadedGameChangesOnceAndThenAtItsIntervals) {
  Range(100, 2000);
  Math_SeedRandom(3);
  Rand_Seed(11);
  const std::vector<WindChange> got = Run(54000, 54149);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tick, 54000);
  Lcg lcg(11);
  EXPECT_EQ(got[0].next, 54000 + 150 + 30 * (lcg.Draw() * 10 / 32768));
  const std::vector<WindChange> later = Run(54150, 60000);
  const std::vector<WindChange> want = PredictChanges(100, 2000, 3, 11, 54000, 60000);
  ASSERT_EQ(later.size() + 1, want.size());
  for (size_t i = 0; i < later.size(); ++i) EXPECT_EQ(later[i].tick, want[i + 1].tick);
}

// Records what the script is told: SetDirection as value 1, SetSpeed as value 2.
constexpr char kGeneratorScript[] =
    "func SetDirection\nAddLocal\nPush 1\nPushLocal 0\nSetValue\nReturn\n"
    "func SetSpeed\nAddLocal\nPush 2\nPushLocal 0\nSetValue\nReturn\n";

// Three units share the wind: a generator with a script, a unit whose type makes no wind energy,
// and a generator without a script, which must be passed over without a crash. The count is
// compared in every tick, so a call outside a change tick is caught when it happens.
TEST_F(WindTest, GeneratorScriptsAreToldOnlyInChangeTicks) {
  Range(100, 2000);
  Math_SeedRandom(77);
  Rand_Seed(8);
  ScriptFilePtr file = Fixture_LoadScript(kGeneratorScript);
  UnitType generatorType{}, plainType{};
  generatorType.windgenerator = 25.0f;
  RecordingScriptMachine generatorScript(file.get()), plainScript(file.get());
  Unit generator{}, plain{}, unscripted{};
  generator.type = &generatorType;
  generator.script = &generatorScript;
  plain.type = &plainType;
  plain.script = &plainScript;
  unscripted.type = &generatorType;
  std::vector<std::string> want;
  for (int32_t t = 1; t <= 1200; ++t) {
    g_gameState->clock.gameTime = t;
    Game_UpdateWind();
    for (Unit* u : {&generator, &plain, &unscripted}) Unit_UpdateWindGenerator(u);
    // The scripts run after the update, so what they were told this tick is recorded before the
    // counts are compared.
    generatorScript.RunAll(1);
    plainScript.RunAll(1);
    const WindState& w = g_gameState->wind;
    if (w.changed) {
      want.push_back("SetValue 1 " + std::to_string(w.direction));
      // The direction is told first, then the speed times 16: a speed of 1999 arrives as 31984.
      want.push_back("SetValue 2 " + std::to_string(w.speed * 16));
    }
    EXPECT_EQ(generatorScript.calls.size(), want.size()) << "tick " << t;
  }
  // Gaps are at most 420 ticks, so changes fall by ticks 1, 421 and 841 at the latest: three
  // changes with two calls each.
  EXPECT_GE(want.size(), 6u);
  EXPECT_EQ(generatorScript.calls, want);
  EXPECT_TRUE(plainScript.calls.empty());
}

struct ExtractionCase {
  const char* name;
  int16_t plotX, plotZ, width, depth;
  uint8_t metal;
  float extracts;
  uint16_t sum;  // what the script hears
};

// Each cell under the footprint adds its metal plus one, and cells beyond the map edge add
// nothing. The 16-bit sum goes to the script through SetSpeed, and the rate is that sum times
// extractsmetal: six cells of metal 9 give 60, and 60 x 0.25 is 15.
TEST_F(WindTest, ExtractorsSumMetalPlusOneOverTheirFootprint) {
  constexpr int kSide = 20;
  std::vector<PlotCell> cells(kSide * kSide);
  MapState& m = g_gameState->map;
  m.widthCells = m.heightCells = kSide;
  // The map only borrows this memory, so the pointer is cleared at the end, before the vector
  // goes.
  m.cells = cells.data();
  const ExtractionCase cases[] = {
      {"bare cells count one each", 2, 3, 2, 2, 0, 0.5f, 4},
      {"metal 9 under 3 x 2", 0, 0, 3, 2, 9, 0.25f, 60},
      {"half off the map adds nothing there", 18, 19, 4, 4, 1, 1.0f, 2 * 2 * 1},
      {"a wider footprint wraps at 16 bits", 0, 0, 16, 16, 255, 1.0f, 0},
      {"no footprint", 5, 5, 0, 0, 50, 2.0f, 0},
  };
  ScriptFilePtr file = Fixture_LoadScript(kGeneratorScript);
  for (const ExtractionCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (PlotCell& cell : cells) cell.metal = c.metal;
    UnitType type{};
    type.extractsmetal = c.extracts;
    type.footprintx = c.width;
    type.footprintz = c.depth;
    RecordingScriptMachine script(file.get());
    Unit u{};
    u.type = &type;
    u.script = &script;
    u.plotX = c.plotX;
    u.plotZ = c.plotZ;
    Unit_InitExtraction(&u);
    script.RunAll(1);
    EXPECT_EQ(u.extractionRate, c.extracts * float(c.sum));
    // The script is told even when the sum is 0, as with no footprint or after 256 cells x 256 =
    // 65536 has wrapped.
    EXPECT_EQ(script.calls, std::vector<std::string>{"SetValue 2 " + std::to_string(c.sum)});
  }
  // Has a footprint but extracts nothing, so its rate stays 0 and its script hears nothing.
  UnitType notExtractor{};
  notExtractor.footprintx = notExtractor.footprintz = 2;
  RecordingScriptMachine script(file.get());
  Unit u{};
  u.type = &notExtractor;
  u.script = &script;
  Unit_InitExtraction(&u);
  script.RunAll(1);
  EXPECT_EQ(u.extractionRate, 0.0f);
  EXPECT_TRUE(script.calls.empty());
  m.cells = nullptr;
}

}  // namespace
