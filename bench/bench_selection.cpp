// The cursor for a command over 500 selected units (the goal is at most 100 microseconds) and a
// group move to 500 units with formation offsets (at most 1 ms). There is no peer to run beside
// them, so each reports "us_per_call" and "goal_ratio", the goal over that time (above 1 meets
// the goal).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/player.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

constexpr int kSelected = 500;
constexpr int kEnemy = kSelected + 1;

// 500 armed, mobile, selected units of the local player in a 25 x 20 block and one enemy.
struct Army {
  Army() {
    Player& own = g_gameState->players[0];
    Player& enemy = Fixture_AddPlayer(1, kControllerComputer, 2);
    own.firstUnit = &w.unit(1);
    own.lastUnit = &w.unit(kSelected);
    enemy.firstUnit = enemy.lastUnit = &w.unit(kEnemy);
    g_gameState->localPlayer = g_gameState->focusPlayer = 0;
    w.unitType.flags2 = kUnitCanAttack | kUnitCanMove | kUnitCanGuard | kUnitCanPatrol;
    for (int i = 1; i <= kEnemy; ++i) {
      Unit& u = w.unit(i);
      u.flags |= kUnitFlagExists | kUnitFlagSelectable | kUnitLayerGround | kUnitFlagHasWeapons;
      u.motion = &motion;
      u.weapons[0].weaponType = &gun;
      u.weapons[0].flags = kSlotHasWeapon;
      u.position = Vec3i{(500 + 16 * ((i - 1) % 25)) << 16, 0, (500 + 16 * ((i - 1) / 25)) << 16};
      if (i <= kSelected) u.flags |= kUnitFlagSelected;
    }
    Unit& e = w.unit(kEnemy);
    e.owner = &enemy;
    e.ownerNumber = 1;
    e.flags &= ~kUnitFlagSelected;
    g_gameState->selection.unitUnderCursor = kEnemy;
  }
  ~Army() {
    for (int i = 1; i <= kEnemy; ++i) w.unit(i).motion = nullptr;
  }
  MissionWorld w{kEnemy + 1, false};
  UnitMotion motion;
  WeaponType gun{};
};

void Report(benchmark::State& state, double seconds, double goalMicroseconds) {
  const double perCall = state.iterations() ? 1e6 * seconds / double(state.iterations()) : 0;
  state.counters["us_per_call"] = perCall;
  state.counters["goal_ratio"] = perCall > 0 ? goalMicroseconds / perCall : 0;
}

void BM_CursorOver500Selected(benchmark::State& state) {
  Army army;
  // Every selected tank would attack the enemy under the mouse.
  if (Select_GetCursorAction(kActionDefault) != 1) std::abort();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Select_GetCursorAction(kActionDefault));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, seconds, 100);
}
BENCHMARK(BM_CursorOver500Selected)->Unit(benchmark::kMicrosecond);

void BM_GroupMoveTo500(benchmark::State& state) {
  Army army;
  g_gameState->selection.unitUnderCursor = 0;
  const MouseEvent click{0, 0, 0, 0, MOUSE_RBUTTONDOWN, 0};
  const Vec3i point{3000 << 16, 0, 3000 << 16};
  Select_GiveOrder(&click, kActionMove, 0, &point, 0, 0);
  // The block's centre is (692, 652): the first unit, 192 and 152 pixels off, keeps its offset
  // (59,968 <= 1,500,000).
  const UnitMission* first = army.w.unit(1).missions;
  if (!first || first->position.x != (3000 - 192) << 16 || first->position.z != (3000 - 152) << 16) std::abort();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Select_GiveOrder(&click, kActionMove, 0, &point, 0, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, seconds, 1000);
}
BENCHMARK(BM_GroupMoveTo500)->Unit(benchmark::kMicrosecond);

}  // namespace
