/*
 * These tests run meteor showers tick by tick and compare the projectiles launched with schedules
 * and positions worked out independently. A shower is set, optionally enabled and then
 * initialised; after that each update looks at the game clock, starts strikes and launches meteors
 * into the projectile pool. Randomness is checked by seeding the game's generator and drawing the
 * same numbers, in the same order, from a copy kept here. Further tests cover unsound settings,
 * saving and loading the shower clock, and reading default values from a data file.
 */
#include "world/meteor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "tests/support/data_folder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/vks_text.h"
#include "net/messages.h"
#include "world/projectiles.h"
#include "world/weapontypes.h"

namespace {

// Slot 7 carries the meteor flag and slot 9 does not, while slot 0 is the fallback for a name that
// cannot be used. The map's sides differ so that swapped axes would show.
constexpr int kMeteorSlot = 7;
constexpr int kRocketSlot = 9;
constexpr int kMapWidth = 64;
constexpr int kMapHeight = 48;

// The run-time generator written out again from its definition.
struct Lcg {
  explicit Lcg(uint32_t seed) : state(seed) {}
  // Scales a 15-bit draw to 0..n-1: the highest, 32767, with n = 30 gives 29. The product fits 32
  // bits for the largest n used here, since 32767 * 65536 is just below 2^31. The state advances
  // once per call whatever n is, and its unsigned wrap-around is part of the generator.
  int32_t Times(int32_t n) {
    state = state * 214013u + 2531011u;
    return int32_t(((state >> 16) & 0x7FFF)) * n / 32768;
  }
  uint32_t state;
};

// Copying one byte less than the field into a zeroed struct keeps the name terminated.
MeteorShower Shower(const char* weapon, int32_t radius, float density, float duration, float interval) {
  MeteorShower s{};
  std::strncpy(s.weaponName, weapon, sizeof s.weaponName - 1);
  s.radius = radius;
  s.density = density;
  s.duration = duration;
  s.interval = interval;
  return s;
}

class MeteorTest : public ::testing::Test {
 protected:
  // Each weapon type is given its own index as slot, since the fire message identifies the weapon
  // by that number. Tests that loop over cases call SetUp again to get an empty pool and a fresh
  // clock.
  void SetUp() override {
    Fixture_FreshGameState();
    g_gameState->map.widthCells = kMapWidth;
    g_gameState->map.heightCells = kMapHeight;
    for (int i = 0; i < kWeaponSlotCount; ++i) g_gameState->weaponTypes[i].slot = uint8_t(i);
    WeaponType& meteor = g_gameState->weaponTypes[kMeteorSlot];
    std::strcpy(meteor.idName, "METEOR1");
    meteor.flags = kWeaponMeteor;
    std::strcpy(g_gameState->weaponTypes[kRocketSlot].idName, "ROCKET");
    Weapon_AllocProjectiles();
    Net_Outbox().clear();
  }
  void TearDown() override { Net_Outbox().clear(); }
  // The meteors launched so far: the pool's records, nothing having flown.
  std::vector<Projectile> Launches() {
    const ProjectilePool& pool = g_gameState->projectiles;
    return std::vector<Projectile>(pool.records, pool.records + pool.count);
  }
  // The order matters: the settings come first, because initialising derives the time of the first
  // strike from the spacing they give.
  void Start(const MeteorShower& shower, bool enable) {
    Meteor_SetShower(&shower);
    if (enable) Meteor_Enable();
    Meteor_Init();
  }
  // Ticks first..last; the ticks in which a meteor was launched.
  std::vector<int32_t> Run(int32_t first, int32_t last) {
    // A launch is noticed by the growth of the pool, so a tick is listed once however many meteors
    // it adds. The clock is set before the update because the update decides by the current time.
    std::vector<int32_t> ticks;
    for (int32_t t = first; t <= last; ++t) {
      const int32_t before = g_gameState->projectiles.count;
      g_gameState->clock.gameTime = t;
      Meteor_Update();
      if (g_gameState->projectiles.count != before) ticks.push_back(t);
    }
    return ticks;
  }
  const MeteorState& S() { return g_gameState->meteor; }
};

// The last tick is included when the steps reach it, matching a strike that still launches at its
// end time.
std::vector<int32_t> Every(int32_t first, int32_t last, int32_t step) {
  std::vector<int32_t> out;
  for (int32_t t = first; t <= last; t += step) out.push_back(t);
  return out;
}

TEST_F(MeteorTest, TwoASecondFallEveryFifteenTicksWhileAStrikeLasts) {
  // Density 2: spacing 15, so the first strike comes at tick 15; 4 s last 120 ticks, and the
  // next strike comes 10 s (300 ticks) after the end.
  Start(Shower("METEOR1", 0, 2.0f, 4.0f, 10.0f), true);
  EXPECT_EQ(S().spacing, 15);
  EXPECT_EQ(S().nextStrikeTime, 15);
  // The first strike runs from 15 to 15 + 120 = 135 and launches at both ends, nine meteors in
  // all. The second starts at 135 + 300 = 435 and ends at 555.
  std::vector<int32_t> want = Every(15, 135, 15);
  const std::vector<int32_t> second = Every(435, 555, 15);
  want.insert(want.end(), second.begin(), second.end());
  EXPECT_EQ(Run(1, 600), want);
  EXPECT_EQ(S().nextStrikeTime, 555 + 300);
}

TEST_F(MeteorTest, AMeteorFallsFromHighAboveOntoTheTarget) {
  Rand_Seed(2026);
  Fixture_AddPlayer(0, kControllerHuman, 41);
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  // Density 1 gives a spacing of 30 ticks, so running to tick 30 yields exactly the strike's first
  // meteor.
  Start(Shower("METEOR1", 0, 1.0f, 1.0f, 60.0f), true);
  Run(1, 30);
  const std::vector<Projectile> launched = Launches();
  ASSERT_EQ(launched.size(), 1u);
  const Projectile& m = launched[0];
  const Vec3i start = m.position;
  Lcg lcg(2026);
  // The draws must be made in the game's order: target x, target z, origin x, origin z. The
  // origin's z offset is Times(10) - 15, from -15 to -6, so meteors come in from the low-z side,
  // while the x offset can have either sign.
  const int32_t tx = lcg.Times(kMapWidth), tz = lcg.Times(kMapHeight);
  const int32_t ox = tx + lcg.Times(30) - 15, oz = tz + lcg.Times(10) - 15;
  EXPECT_EQ(S().targetX, tx);
  EXPECT_EQ(S().targetZ, tz);
  EXPECT_EQ(S().originX, ox);
  EXPECT_EQ(S().originZ, oz);
  EXPECT_TRUE(ox - tx >= -15 && ox - tx <= 14);
  EXPECT_TRUE(oz - tz >= -15 && oz - tz <= -6);
  EXPECT_EQ(m.weapon, &g_gameState->weaponTypes[kMeteorSlot]);
  EXPECT_EQ(m.ownerUnit, nullptr);
  EXPECT_EQ(m.ownerPlayer, kProjectileNoOwner);
  // Sent to the other machines from the local player: the meteor's fire message.
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 41);
  EXPECT_EQ(Net_Outbox()[0].bytes.size(), size_t(kFireMessageLength));
  EXPECT_EQ(Net_Outbox()[0].bytes[0], kMsgFire);
  EXPECT_EQ(Net_Outbox()[0].bytes[25], kMeteorSlot);
  // Radius 0: no spread, the start is the origin cell's corner 1,350 pixels up.
  EXPECT_EQ(start.x, ox * 16 * 65536);
  EXPECT_EQ(start.z, oz * 16 * 65536);
  EXPECT_EQ(start.y, 1350 * 65536);
  // Cells are 16 pixels wide and positions are 16.16 fixed point. Dividing the distance by 90
  // spreads it over the fall: 1350 pixels at 0xF0000, which is 15 pixels a tick, also take 90
  // ticks, so the meteor reaches the ground as it reaches the target.
  EXPECT_EQ(m.velocity.x, (tx - ox) * 16 * 65536 / 90);
  EXPECT_EQ(m.velocity.z, (tz - oz) * 16 * 65536 / 90);
  EXPECT_EQ(m.velocity.y, -0xF0000);
  EXPECT_EQ(start.y + 90 * m.velocity.y, 0);  // ground height after 90 ticks
}

TEST_F(MeteorTest, MeteorsSpreadWithinTheRadius) {
  Rand_Seed(77);
  Start(Shower("METEOR1", 320, 30.0f, 5.0f, 60.0f), true);  // spacing 1
  Run(1, 40);
  const std::vector<Projectile> all = Launches();
  ASSERT_GE(all.size(), 30u);
  Lcg lcg(77);
  // The argument does not matter here; each call only moves the copy past one draw.
  for (int i = 0; i < 4; ++i) lcg.Times(1);  // the strike's four draws
  for (const Projectile& m : all) {
    // Each meteor takes two draws, the distance first and then the angle, where 65536 is a full
    // turn. Pool order is launch order, so the draws line up with the records.
    const int32_t r = lcg.Times(320), a = lcg.Times(65536);
    EXPECT_EQ(m.position.x, S().originX * 16 * 65536 - Math_SinMul(a, r << 16));
    EXPECT_EQ(m.position.z, S().originZ * 16 * 65536 - Math_CosMul(a, r << 16));
    const double dx = (m.position.x - S().originX * 16 * 65536) / 65536.0;
    const double dz = (m.position.z - S().originZ * 16 * 65536) / 65536.0;
    // The distance drawn is at most 319 pixels; the bound leaves a little room for fixed-point
    // rounding.
    EXPECT_LE(std::hypot(dx, dz), 321.0);
  }
}

TEST_F(MeteorTest, ADisabledShowerKeepsItsClockButLaunchesNothing) {
  Start(Shower("METEOR1", 100, 2.0f, 4.0f, 10.0f), false);
  EXPECT_TRUE(Run(1, 20).empty());
  EXPECT_EQ(S().active, 0);
  EXPECT_EQ(S().nextStrikeTime, 15 + 120 + 300);
  EXPECT_EQ(S().strikeEndTime, 135);
  Meteor_Enable();
  // The strike that began at tick 15 was skipped as a whole. Enabling at tick 20 does not revive
  // it, although its end time is 135, so the first meteor falls with the next strike at 435.
  EXPECT_EQ(Run(21, 435), std::vector<int32_t>{435});
  // Switching off lets the strike under way run out; the next one launches nothing.
  Meteor_Disable();
  EXPECT_EQ(Run(436, 1200), Every(450, 555, 15));
}

TEST_F(MeteorTest, OnlyAKnownMeteorWeaponIsUsed) {
  const struct {
    const char* name;
    // Names match without regard to case. A weapon that exists but lacks the meteor flag is
    // treated like an unknown name: both fall back to slot 0, and the shower still launches.
    int slot;
  } cases[] = {{"METEOR1", kMeteorSlot}, {"meteor1", kMeteorSlot}, {"ROCKET", 0}, {"NOSUCH", 0}, {"", 0}};
  for (const auto& c : cases) {
    SetUp();
    Start(Shower(c.name, 10, 2.0f, 1.0f, 1.0f), true);
    EXPECT_EQ(S().weapon, &g_gameState->weaponTypes[c.slot]) << c.name;
    Run(1, 15);
    ASSERT_EQ(Launches().size(), 1u) << c.name;
    EXPECT_EQ(Launches()[0].weapon, &g_gameState->weaponTypes[c.slot]) << c.name;
  }
}

// A sound shower is started first, so each case also shows that bad settings switch off one
// already running. Neither Meteor_Enable inside Start nor the explicit Meteor_StartStrike may
// bring it back. The zero density matters because the spacing is 30 divided by it.
TEST_F(MeteorTest, AnUnsoundMissionShowerLeavesShowersOff) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const MeteorShower cases[] = {
      Shower("METEOR1", 10, 0.0f, 4.0f, 10.0f),  Shower("METEOR1", 10, -2.0f, 4.0f, 10.0f),
      Shower("METEOR1", 10, nan, 4.0f, 10.0f),   Shower("METEOR1", 10, inf, 4.0f, 10.0f),
      Shower("METEOR1", 10, 2.0f, -1.0f, 10.0f), Shower("METEOR1", 10, 2.0f, 4.0f, -1.0f),
      Shower("METEOR1", 10, 2.0f, nan, 10.0f),
  };
  for (const MeteorShower& c : cases) {
    SetUp();
    Start(Shower("METEOR1", 10, 2.0f, 4.0f, 10.0f), true);
    Start(c, true);
    EXPECT_EQ(S().enabled, 0);
    Meteor_StartStrike();
    EXPECT_TRUE(Run(1, 1000).empty()) << c.density << " " << c.duration << " " << c.interval;
  }
}

TEST_F(MeteorTest, RadiusAndNameAreKeptInTheirFields) {
  const struct {
    // The radius is clamped to 0..32767. The upper limit lets a radius be shifted left by 16 for
    // the spread: 32767 << 16 still fits a signed 32-bit number, 32768 << 16 does not.
    int32_t radius, kept;
  } radii[] = {{-5, 0}, {0, 0}, {200, 200}, {32767, 32767}, {100000, 32767}};
  for (const auto& c : radii) {
    MeteorShower s = Shower("METEOR1", c.radius, 2.0f, 1.0f, 1.0f);
    Meteor_SetShower(&s);
    EXPECT_EQ(S().radius, c.kept);
  }
  MeteorShower s = Shower("", 0, 2.0f, 1.0f, 1.0f);
  std::memset(s.weaponName, 'A', sizeof s.weaponName);  // no end inside the field
  Meteor_SetShower(&s);
  EXPECT_EQ(std::string(S().weaponName), std::string(31, 'A'));
  // The largest radius still spreads without overflow.
  Rand_Seed(1);
  Start(Shower("METEOR1", 100000, 30.0f, 1.0f, 1.0f), true);
  Run(1, 40);
  EXPECT_FALSE(Launches().empty());
}

// Seconds become ticks at 30 a second. Rounding to nearest would give a spacing of 43 and an
// interval of 30, so these two values tell truncation from rounding.
TEST_F(MeteorTest, TimesAreTruncatedToTicks) {
  MeteorShower s = Shower("METEOR1", 0, 0.7f, 2.51f, 0.99f);
  Meteor_SetShower(&s);
  EXPECT_EQ(S().spacing, 42);  // 30 / 0.7 = 42.86
  EXPECT_EQ(S().duration, 75);  // 75.3
  EXPECT_EQ(S().interval, 29);  // 29.7
}

TEST_F(MeteorTest, SavedClockComesBack) {
  // The times and coordinates are all different, so two fields exchanged in saving or loading
  // would be noticed. The negative origin is a normal value, as a strike may start off the map.
  MeteorState& s = g_gameState->meteor;
  s.enabled = 1;
  s.active = 1;
  s.nextStrikeTime = 900;
  s.strikeEndTime = 600;
  s.nextMeteorTime = 515;
  s.originX = -7;
  s.originZ = 30;
  s.targetX = 5;
  s.targetZ = 41;
  OrbaBank bank;
  bank.NewBank();
  Meteor_Save(&bank);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bank.BuildBankBytes("Save", 1, &bytes));
  EXPECT_EQ(bank.GetInt("Next Strike Time", 0), 900);
  EXPECT_EQ(bank.GetInt("Origin X", 0), -7);
  // The state is wiped through the same reference, so the values checked below can only come from
  // the loaded bank.
  s = MeteorState{};
  OrbaBank loaded;
  ASSERT_TRUE(loaded.LoadBankBytes(bytes.data(), bytes.size(), "Save", nullptr));
  Meteor_Load(&loaded);
  EXPECT_EQ(s.enabled, 1);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.nextStrikeTime, 900);
  EXPECT_EQ(s.strikeEndTime, 600);
  EXPECT_EQ(s.nextMeteorTime, 515);
  EXPECT_EQ(s.originX, -7);
  EXPECT_EQ(s.originZ, 30);
  EXPECT_EQ(s.targetX, 5);
  EXPECT_EQ(s.targetZ, 41);
  // A bank without the account changes nothing.
  OrbaBank other;
  other.NewBank();
  Meteor_Load(&other);
  EXPECT_EQ(s.nextStrikeTime, 900);
}

TEST_F(MeteorTest, AStrikeFromALoadedClockFarOffTheMapStaysDefined) {
  // The spacing is 1 and the loaded next meteor time of 0 has already passed, so each of the five
  // ticks launches. The coordinates are 65535 cells apart; times 16 * 65536 that is far beyond 32
  // bits, so positions and velocities have to be worked out without signed overflow.
  Start(Shower("METEOR1", 32767, 30.0f, 10.0f, 10.0f), true);
  MeteorState& s = g_gameState->meteor;
  s.active = 1;
  s.nextStrikeTime = 1000;
  s.strikeEndTime = 1000;
  s.nextMeteorTime = 0;
  s.originX = -32768;
  s.targetX = 32767;
  s.originZ = 32767;
  s.targetZ = -32768;
  Run(1, 5);
  EXPECT_EQ(Launches().size(), 5u);
}

class MeteorDefaultsTest : public DataFolderTest {};

// A null weapon leaves its key out altogether, which is a different case from an empty name.
std::string DefaultsText(const char* weapon, const char* radius, const char* density) {
  VksWriter w;
  w.Open("Default");
  if (weapon) w.Set("MeteorWeapon", weapon);
  w.Set("MeteorRadius", radius).Set("MeteorDensity", density).Set("MeteorDuration", "2.5").Set("MeteorInterval", "40");
  return w.Close().Text();
}

TEST_F(MeteorDefaultsTest, ReadsTheDefaultSection) {
  Content("gamedata/meteor.vks", Fixture_Text(DefaultsText("METEOR1", "250", "1.5")));
  MeteorShower s{};
  Meteor_LoadDefaults(&s);
  EXPECT_STREQ(s.weaponName, "METEOR1");
  EXPECT_EQ(s.radius, 250);
  // Exact comparison is sound here, because 1.5, 2.5 and 40 have exact float representations.
  EXPECT_EQ(s.density, 1.5f);
  EXPECT_EQ(s.duration, 2.5f);
  EXPECT_EQ(s.interval, 40.0f);
}

// A zero radius is refused in the defaults, although Meteor_SetShower accepts it for a shower. The
// failure line is reached only if loading returns normally.
TEST_F(MeteorDefaultsTest, BogusDefaultsEndTheProgram) {
  const struct {
    const char* name;
    const char* weapon;
    const char* radius;
    const char* density;
  } cases[] = {{"zero density", "METEOR1", "250", "0"}, {"zero radius", "METEOR1", "0", "2"}, {"no weapon", nullptr, "250", "2"}};
  for (const auto& c : cases) {
    Content("gamedata/meteor.vks", Fixture_Text(DefaultsText(c.weapon, c.radius, c.density)));
    MeteorShower s{};
    try {
      Meteor_LoadDefaults(&s);
      ADD_FAILURE() << c.name << ": no fatal error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), "Hey, hoser!  The default meteor shower data was bogus!") << c.name;
    }
  }
}

TEST_F(MeteorDefaultsTest, AMissingFileOrSectionChangesNothing) {
  // The struct is filled beforehand because the loader leaves it untouched when it finds nothing,
  // so a caller must not rely on it to initialise the values. The first call has no file, the
  // second a file without the "Default" section.
  MeteorShower s = Shower("KEEP", 5, 3.0f, 4.0f, 5.0f);
  Meteor_LoadDefaults(&s);
  Content("gamedata/meteor.vks", Fixture_Text(VksWriter().Open("Other").Set("MeteorWeapon", "X").Close().Text()));
  Meteor_LoadDefaults(&s);
  EXPECT_STREQ(s.weaponName, "KEEP");
  EXPECT_EQ(s.radius, 5);
  EXPECT_EQ(s.density, 3.0f);
}

}  // namespace
