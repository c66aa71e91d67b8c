#include "world/ballistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "foundation/gamestate.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "world/map.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr int32_t kPx = 65536;  // one pixel in 16.16
constexpr double kDefaultMinAngle = -0.19634954084936207;  // -11.25 degrees
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

class BallisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    g_gameState->map.gravity = kDefaultGravity;
  }
  void TearDown() override { Map_Free(); }
  void SetGravity(int32_t g) { g_gameState->map.gravity = g; }
  void SetSea(uint8_t level) { g_gameState->map.seaLevel = level; }
  // A weapon of the table in slot id, with a range in pixels, a speed in pixels per tick.
  WeaponType* Weapon(int id, uint32_t flags, int32_t range, int32_t speedPx = 5, float minAngle = -0.19634954f) {
    WeaponType* w = &g_gameState->weaponTypes[id];
    w->flags = flags;
    w->range = range;
    w->weaponVelocity = speedPx * kPx;
    w->minBarrelAngle = minAngle;
    return w;
  }
  FatalTrap trap_;
};

Vec3i AtPixels(double x, double y, double z) {
  return Vec3i{int32_t(std::lround(x * kPx)), int32_t(std::lround(y * kPx)), int32_t(std::lround(z * kPx))};
}

// --- The solver ------------------------------------------------------------------------------

// Expected angles computed outside the code in 50-digit arithmetic from the tangent form of the
// trajectory, tan(a) = (V^2 -+ sqrt(V^4 - g (g H^2 + 2 y V^2))) / (g H) with y the target's
// height over the shooter, each elevation taken by its size, truncated to angle units.
TEST_F(BallisticsTest, SolverAnglesMatchAnIndependentTable) {
  struct Case {
    const char* what;
    int dx, dy, dz;  // shooter minus target, pixels
    int speed;       // pixels per tick
    int32_t gravity;
    double minAngle;
    uint16_t expected;
  } cases[] = {
      {"no gravity, level: the direct elevation 0", 100, 0, 0, 5, 0, kDefaultMinAngle, 0},
      {"no gravity, target above: the direct elevation", 100, -50, 0, 5, 0, kDefaultMinAngle, 4836},
      {"level at 100 pixels", 100, 0, 0, 5, 8155, kDefaultMinAngle, 2717},
      {"the same distance split over x and z", 60, 0, 80, 5, 8155, kDefaultMinAngle, 2717},
      {"level near the maximum range", 200, 0, 0, 5, 8155, kDefaultMinAngle, 7696},
      {"level beyond the maximum range", 202, 0, 0, 5, 8155, kDefaultMinAngle, kBallisticNoSolution},
      {"exactly the maximum range: 45 degrees", 1, 0, 0, 1, 65536, kDefaultMinAngle, 8192},
      {"a minimum angle above the flat shot, the steep one above 45", 100, 0, 0, 5, 8155, 0.3,
       kBallisticNoSolution},
      {"a minimum angle of 0 refuses nothing above it", 100, 0, 0, 5, 8155, 0.0, 2717},
      {"uphill", 100, -50, 0, 5, 8155, kDefaultMinAngle, 8168},
      {"uphill beyond reach", 190, -12, 0, 5, 8155, kDefaultMinAngle, kBallisticNoSolution},
      {"downhill", 150, 100, 0, 5, 8155, kDefaultMinAngle, 2719},
      {"downhill, steep shot above 45", 150, 100, 0, 5, 8155, 0.4, kBallisticNoSolution},
      {"far downhill, flat shot", 400, 300, 0, 5, 8155, kDefaultMinAngle, 4208},
      {"far downhill, minimum angle takes the steep shot", 400, 300, 0, 5, 8155, 0.45, 5463},
      // The true flat shot points 44.1 degrees down; the solver answers with elevations only.
      {"a shot that needs a depression gets its mirror", 100, 100, 0, 20, 8155, kDefaultMinAngle, 8032},
      {"a fast shell", 300, 0, 0, 20, 8155, kDefaultMinAngle, 487},
      {"low gravity", 300, 0, 0, 5, 2000, 0.0, 1955},
  };
  for (const Case& c : cases) {
    SetGravity(c.gravity);
    EXPECT_EQ(Weapon_SolveBallistic(int64_t(c.dx) * kPx, int64_t(c.dy) * kPx, int64_t(c.dz) * kPx,
                                    c.speed * kPx, c.minAngle),
              c.expected)
        << c.what;
  }
}

TEST_F(BallisticsTest, SolverGuardsItsDivisions) {
  struct Case {
    const char* what;
    int64_t dx, dy, dz;
    int32_t speed, gravity;
    double minAngle;
    uint16_t expected;
  } cases[] = {
      {"target at the muzzle: a level shot", 0, 0, 0, 5 * kPx, 8155, kDefaultMinAngle, 0},
      {"target at the muzzle, minimum angle 0 refuses the level shot", 0, 0, 0, 5 * kPx, 8155, 0.0,
       kBallisticNoSolution},
      {"speed 0 at the muzzle: nothing is launched", 0, 0, 0, 0, 0, kDefaultMinAngle, kBallisticNoSolution},
      {"speed 0", 100 * kPx, 0, 0, 0, 8155, kDefaultMinAngle, kBallisticNoSolution},
      {"speed 0 without gravity", 100 * kPx, 0, 0, 0, 0, kDefaultMinAngle, kBallisticNoSolution},
      {"speed 0, target almost straight below", 1, 1000 * kPx, 0, 0, 8155, kDefaultMinAngle,
       kBallisticNoSolution},
      {"negative speed", 100 * kPx, 0, 0, -5 * kPx, 8155, kDefaultMinAngle, kBallisticNoSolution},
      // The exact cosine is 1; in double sqrt(P) / V comes out a step above it.
      {"no gravity, level, a cosine rounded above 1", 68467, 0, 0, 106526, 0, kDefaultMinAngle, 0},
      {"straight above", 0, -10 * kPx, 0, 5 * kPx, 8155, kDefaultMinAngle, kBallisticNoSolution},
      {"straight below", 0, 10 * kPx, 0, 5 * kPx, 8155, kDefaultMinAngle, kBallisticNoSolution},
  };
  for (const Case& c : cases) {
    SetGravity(c.gravity);
    EXPECT_EQ(Weapon_SolveBallistic(c.dx, c.dy, c.dz, c.speed, c.minAngle), c.expected) << c.what;
  }
}

// Whatever the data, the answer is an elevation of 0..45 degrees or none: never a NaN or an
// overflow turned into an angle.
TEST_F(BallisticsTest, ExtremeValuesGiveAnElevationOrNone) {
  const int64_t spans[] = {1, kPx, int64_t(INT32_MAX), int64_t(UINT32_MAX), -int64_t(UINT32_MAX)};
  const int32_t speeds[] = {1, kPx, INT32_MAX};
  const int32_t gravities[] = {0, 1, 8155, INT32_MAX, -8155};
  for (int64_t dx : spans)
    for (int64_t dy : spans)
      for (int32_t v : speeds)
        for (int32_t g : gravities) {
          SetGravity(g);
          uint16_t a = Weapon_SolveBallistic(dx, dy, 0, v, kDefaultMinAngle);
          EXPECT_TRUE(a <= 8192 || a == kBallisticNoSolution) << dx << " " << dy << " " << v << " " << g << " -> " << a;
        }
}

// The exact elevations of the shot in long double from the tangent form, by size; false when
// the target is out of reach.
struct Exact {
  bool reachable;
  long double low, high;  // radians, both >= 0
  long double mirrored;   // the mirror of a flat shot that truly points down, else -1
};
Exact ExactElevations(long double h, long double dy, long double v, long double g) {
  const long double y = -dy;  // the target's height over the shooter
  const long double d = v * v * v * v - g * (g * h * h + 2 * y * v * v);
  if (d < 0) return {false, 0, 0, -1};
  const long double t1 = std::atan((v * v - std::sqrt(d)) / (g * h));
  const long double t2 = std::atan((v * v + std::sqrt(d)) / (g * h));
  const long double a1 = std::fabs(t1), a2 = std::fabs(t2);
  return {true, std::min(a1, a2), std::max(a1, a2), t1 < 0 ? a1 : -1};
}

// Height (16.16) of a shell launched from height 0 at angle units `angle` and speed v when it
// has flown h horizontally, stepped one tick at a time (exact within a tick: gravity changes the
// speed by g per tick) and read between the two ticks around h.
long double SimulatedHeightAt(long double h, int angle, long double v, long double g) {
  const long double a = angle * kPiL / 32768;
  const long double vx = v * std::cos(a);
  long double vy = v * std::sin(a), x = 0, y = 0;
  for (int tick = 0; tick < 100000; ++tick) {
    const long double nx = x + vx, ny = y + vy - g / 2;
    if (nx >= h) return y + (ny - y) * (h - x) / (nx - x);
    x = nx;
    y = ny;
    vy -= g;
  }
  return std::numeric_limits<long double>::quiet_NaN();
}

// Across speeds, distances, heights, gravities and minimum angles: the solver picks the same
// solution as the exact closed form, truncated; and a shell launched at its angle under the
// same gravity passes within a quarter pixel of the target. (Truncation loses less than one
// angle unit, 9.6e-5 radians, which moves the shell at 640 pixels and 45 degrees by about
// 640 x 2 x 9.6e-5 = 0.12 pixels, twice that on a steep shot.)
TEST_F(BallisticsTest, SweepAgreesWithClosedFormAndLandsOnTarget) {
  int compared = 0, flown = 0;
  for (int32_t g : {2000, 8155, 16384})
    for (int speedPx : {3, 5, 8, 12})
      for (int hPx = 10; hPx <= 640; hPx += 35)
        for (int dyPx : {-120, -40, 0, 30, 90, 200})
          for (double minAngle : {kDefaultMinAngle, 0.0, 0.35}) {
            SetGravity(g);
            const long double v = (long double)speedPx * kPx, h = (long double)hPx * kPx,
                              dy = (long double)dyPx * kPx;
            const uint16_t got = Weapon_SolveBallistic(int64_t(hPx) * kPx, int64_t(dyPx) * kPx, 0, speedPx * kPx, minAngle);
            const std::string at = "g " + std::to_string(g) + " v " + std::to_string(speedPx) + " h " +
                                   std::to_string(hPx) + " dy " + std::to_string(dyPx) + " min " + std::to_string(minAngle);
            const Exact e = ExactElevations(h, dy, v, g);
            long double chosen = -1;
            bool nearEdge = false;
            if (e.reachable) {
              for (long double t : {e.low, e.high}) {
                // Too close to a limit for double and long double to be sure to agree.
                if (std::fabs(t - minAngle) < 1e-9L || std::fabs(t - kPiL / 4) < 1e-9L) nearEdge = true;
                if (minAngle < t && t <= kPiL / 4) {
                  chosen = t;
                  break;
                }
              }
            }
            const long double units = chosen * 32768 / kPiL;
            if (nearEdge || (chosen >= 0 && units - std::floor(units) < 1e-6L)) continue;
            ++compared;
            if (chosen < 0) {
              EXPECT_EQ(got, kBallisticNoSolution) << at;
              continue;
            }
            ASSERT_EQ(got, uint16_t(units)) << at;
            if (chosen == e.mirrored) continue;  // the mirror flies elsewhere
            ++flown;
            const long double miss = SimulatedHeightAt(h, got, v, g) - (-dy);
            EXPECT_LE(std::fabs(miss), (long double)kPx / 4) << at << " misses by " << miss / kPx << " px";
          }
  // The sweep must have exercised both outcomes.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(flown, 300);
}

// --- Range against a point -------------------------------------------------------------------

TEST_F(BallisticsTest, ReachPointOnFlatGround) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t range;
    Vec3i from, target;
    int32_t boxMaxY;
    uint8_t sea;
    int expected;
  } cases[] = {
      {"in range", kWeaponLineOfSight, 100, AtPixels(50, 10, 50), AtPixels(150, 10, 50), 8 * kPx, 0, 1},
      {"exactly at the range", kWeaponLineOfSight, 100, AtPixels(50, 10, 50), AtPixels(50, 10, 150), 8 * kPx, 0, 1},
      // 100 pixels and one fraction step: the square's fraction is dropped.
      {"a fraction past the range still counts as in", kWeaponLineOfSight, 100, Vec3i{0, 10 * kPx, 0},
       Vec3i{100 * kPx + 1, 10 * kPx, 0}, 8 * kPx, 0, 1},
      {"half a pixel past the range", kWeaponLineOfSight, 100, AtPixels(0, 10, 0), AtPixels(100.5, 10, 0), 8 * kPx, 0, 0},
      {"the distance is horizontal: height does not count", kWeaponLineOfSight, 100, AtPixels(0, 200, 0),
       AtPixels(60, 10, 80), 8 * kPx, 0, 1},
      {"diagonal beyond the range", kWeaponLineOfSight, 100, AtPixels(0, 10, 0), AtPixels(71, 10, 71), 8 * kPx, 0, 0},
      {"shooter's top at the sea", kWeaponLineOfSight, 100, AtPixels(0, 10, 0), AtPixels(50, 10, 0), 8 * kPx, 18, 0},
      {"shooter's top a pixel above the sea", kWeaponLineOfSight, 100, AtPixels(0, 10, 0), AtPixels(50, 10, 0), 8 * kPx, 17, 1},
      {"a submerged water weapon in range", kWeaponWater, 100, AtPixels(0, 10, 0), AtPixels(50, 10, 0), 8 * kPx, 40, 1},
      {"a submerged water weapon out of range", kWeaponWater, 100, AtPixels(0, 10, 0), AtPixels(150, 10, 0), 8 * kPx, 40, 0},
      {"ballistic within its reach", kWeaponBallistic, 1000, AtPixels(0, 10, 0), AtPixels(150, 10, 0), 8 * kPx, 0, 1},
      {"ballistic in range but beyond its reach", kWeaponBallistic, 1000, AtPixels(0, 10, 0), AtPixels(250, 10, 0), 8 * kPx, 0, 0},
      {"a direct weapon has no ballistic reach", kWeaponLineOfSight, 1000, AtPixels(0, 10, 0), AtPixels(250, 10, 0), 8 * kPx, 0, 1},
      {"a submerged ballistic weapon", kWeaponBallistic, 1000, AtPixels(0, 10, 0), AtPixels(150, 10, 0), 8 * kPx, 18, 0},
      // Differences that wrap in 32 bits: 2^32 - 1 fraction steps is 65536 pixels less a step.
      {"a span past 32 bits, range 65535", kWeaponLineOfSight, 65535, Vec3i{INT32_MIN, 10 * kPx, 0},
       Vec3i{INT32_MAX, 10 * kPx, 0}, 8 * kPx, 0, 0},
      {"a span past 32 bits, range 65536", kWeaponLineOfSight, 65536, Vec3i{INT32_MIN, 10 * kPx, 0},
       Vec3i{INT32_MAX, 10 * kPx, 0}, 8 * kPx, 0, 1},
  };
  for (const Case& c : cases) {
    UnitType type{};
    type.box.maxY = c.boxMaxY;
    Unit shooter{};
    shooter.type = &type;
    shooter.weapons[1].weaponType = Weapon(7, c.flags, c.range);
    SetSea(c.sea);
    EXPECT_EQ(Weapon_CanReachPoint(&shooter, &c.from, &c.target, 1), c.expected) << c.what;
  }
}

// A ramp along x (2 pixels up for every 16, ground heights in whole pixels) and level along z:
// with a shell of speed 5 and the default gravity the flat reach R is 327680^2 / 8155 fraction
// steps, 200.9 pixels; at a distance H the shell climbs at most (R - H^2 / R) / 2: 10.6 pixels
// at 190, 44.5 at 150; at 210 it must fall at least 9.3 pixels.
TEST_F(BallisticsTest, ReachPointOnSlopedGround) {
  TrnDesc d = MakeTrnDesc(0x2000, 64, 48, [](int x, int) { return 2 * x; });
  TrnFile f = BuildTrnFile(d);
  Map_LoadFromMemory(f.bytes.data(), f.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
  ASSERT_EQ(g_gameState->map.gravity, kDefaultGravity);
  auto ground = [](int x, int z) {
    Vec3i p{x * kPx, 0, z * kPx};
    p.y = Map_GetGroundHeight(&p) * kPx;
    return p;
  };
  struct Case {
    const char* what;
    Vec3i from, target;
    int expected;
  } cases[] = {
      {"level along the slope's contour at 190", ground(40, 40), ground(40, 230), 1},
      {"level at 210, beyond the flat reach", ground(40, 40), ground(40, 250), 0},
      {"190 uphill, 23 pixels up", ground(40, 40), ground(230, 40), 0},
      {"150 uphill, 18 pixels up", ground(40, 40), ground(190, 40), 1},
      {"210 downhill, 27 pixels down", ground(600, 40), ground(390, 40), 1},
  };
  UnitType eightHigh{};
  eightHigh.box.maxY = 8 * kPx;
  Unit shooter{};
  shooter.type = &eightHigh;
  shooter.weapons[0].weaponType = Weapon(3, kWeaponBallistic, 1000);
  for (const Case& c : cases) {
    ASSERT_GE(c.from.y, 0) << c.what;
    ASSERT_GE(c.target.y, 0) << c.what;
    EXPECT_EQ(Weapon_CanReachPoint(&shooter, &c.from, &c.target, 0), c.expected) << c.what;
  }
  // The same targets for a unit standing there: the slope decides the same way.
  for (const Case& c : cases) {
    shooter.position = c.from;
    Unit target{};
    target.position = c.target;
    target.type = &eightHigh;
    EXPECT_EQ(Weapon_CanReachUnit(&shooter, &target, 0), c.expected) << c.what;
  }
}

// --- Range against a unit --------------------------------------------------------------------

TEST_F(BallisticsTest, ReachUnitRules) {
  enum Kind { Ground, Air, Floater, Hover };
  struct Case {
    const char* what;
    uint32_t flags;
    int shooterY;  // pixels; both boxes are 8 pixels high
    Kind kind;
    int targetY;
    int distance;  // pixels along x
    uint8_t sea;
    int expected;
  } cases[] = {
      {"in range", kWeaponLineOfSight, 20, Ground, 20, 100, 0, 1},
      {"out of range", kWeaponLineOfSight, 20, Ground, 20, 301, 0, 0},
      {"water weapon at a unit on land", kWeaponWater, 5, Ground, 20, 100, 10, 0},
      {"water weapon at a unit at the sea level", kWeaponWater, 5, Ground, 10, 100, 10, 1},
      {"water weapon at a submerged unit, out of range", kWeaponWater, 5, Ground, 2, 301, 10, 0},
      {"water weapon at a floater above the sea", kWeaponWater, 5, Floater, 20, 100, 10, 1},
      {"water weapon at a hovercraft, half its box above the sea", kWeaponWater, 5, Hover, 7, 100, 10, 0},
      {"water weapon at a hovercraft, half its box at the sea", kWeaponWater, 5, Hover, 6, 100, 10, 1},
      {"water weapon from a submerged shooter", kWeaponWater, 0, Ground, 0, 100, 10, 1},
      {"shooter's top at the sea", kWeaponLineOfSight, 2, Ground, 20, 100, 10, 0},
      {"target's top at the sea", kWeaponLineOfSight, 20, Ground, 2, 100, 10, 0},
      {"both tops a pixel above the sea", kWeaponLineOfSight, 3, Ground, 3, 100, 10, 1},
      {"anti-air at a ground unit", kWeaponToAir, 20, Ground, 20, 100, 0, 0},
      {"anti-air at an air unit", kWeaponToAir, 20, Air, 120, 100, 0, 1},
      {"anti-air at an air unit out of range", kWeaponToAir, 20, Air, 120, 301, 0, 0},
      {"a ground weapon at an air unit", kWeaponLineOfSight, 20, Air, 120, 100, 0, 1},
      {"ballistic within its reach", kWeaponBallistic, 20, Ground, 20, 150, 0, 1},
      {"ballistic near its reach", kWeaponBallistic, 20, Ground, 20, 200, 0, 1},
      {"ballistic beyond its reach", kWeaponBallistic, 20, Ground, 20, 202, 0, 0},
  };
  for (const Case& c : cases) {
    SetSea(c.sea);
    UnitType shooterType{}, targetType{};
    shooterType.box.maxY = targetType.box.maxY = 8 * kPx;
    targetType.flags = c.kind == Floater ? kUnitFloater : c.kind == Hover ? kUnitCanHover : 0;
    Unit shooter{};
    shooter.type = &shooterType;
    shooter.position = AtPixels(100, c.shooterY, 100);
    shooter.flags = 1;
    shooter.weapons[2].weaponType = Weapon(9, c.flags, 300);
    Unit target{};
    target.type = &targetType;
    target.position = AtPixels(100 + c.distance, c.targetY, 100);
    target.flags = c.kind == Air ? kUnitLayerAir : 1;
    EXPECT_EQ(Weapon_CanReachUnit(&shooter, &target, 2), c.expected) << c.what;
  }
}

TEST_F(BallisticsTest, SlotRangeIsTheSlotsWeapons) {
  Unit u{};
  u.weapons[0].weaponType = Weapon(1, kWeaponLineOfSight, 350);
  u.weapons[1].weaponType = Weapon(2, kWeaponBallistic, 900);
  u.weapons[2].weaponType = &g_gameState->weaponTypes[0];
  EXPECT_EQ(Weapon_GetSlotRange(&u, 0), 350);
  EXPECT_EQ(Weapon_GetSlotRange(&u, 1), 900);
  EXPECT_EQ(Weapon_GetSlotRange(&u, 2), 0);
}

}  // namespace
