// The unit-script machine with every run-time check on, against Lua 5.4 running the same
// loop-heavy functions (an integer sum loop, and a loop that turns and moves pieces through
// calls into the host), and one tick of 5,000 idle units. Counters: "x_lua" is Lua's time for
// the same work divided by ours (above 1 means faster than Lua), "Minstr_per_s" the machine's
// instructions per second in millions, "us_per_tick" the time of one tick of all machines.
// Goals: at least 100 million instructions a second, at least 1.5x Lua, one tick of 5,000
// machines in at most 300 us.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/side_by_side.h"
#include "tests/support/script_recorder.h"
#include "world/script.h"

namespace {

const char kScript[] = R"(
.piece base turret barrel
func Sum            ; local 0 = n; the sum of 0..n-1 comes back in local 1
  AddLocal
  AddLocal
  AddLocal
  Push 0
  PopLocal 1
  Push 0
  PopLocal 2
sum:
  PushLocal 2
  PushLocal 0
  Less
  JumpIfZero sumDone
  PushLocal 1
  PushLocal 2
  Add
  PopLocal 1
  PushLocal 2
  Push 1
  Add
  PopLocal 2
  Jump sum
sumDone:
  Return
func Animate        ; local 0 = n: turns the turret and moves the barrel n times
  AddLocal
  AddLocal
  AddLocal
  Push 0
  PopLocal 2
anim:
  PushLocal 2
  PushLocal 0
  Less
  JumpIfZero animDone
  PushLocal 2
  Push 91
  Multiply
  TurnPieceNow turret y
  PushLocal 2
  MovePieceNow barrel z
  PushLocal 2
  Push 1
  Add
  PopLocal 2
  Jump anim
animDone:
  Return
func Create         ; two sleeping threads and one spinning piece
  Push 0
  Push 1800
  SpinPiece turret y
  StartScript Idle 0
  StartScript Idle 0
  Return
func Idle
idle:
  Push 100000
  Sleep
  Jump idle
)";

const char kLua[] = R"(
function sum(n)
  local s, i = 0, 0
  while i < n do
    s = s + i
    i = i + 1
  end
  return s
end
function animate(n)
  local i = 0
  while i < n do
    turn(1, 1, i * 91)
    move(2, 2, i)
    i = i + 1
  end
end
)";

constexpr int32_t kSumN = 4000;   // 7 + 13n + 5 instructions, inside one run's budget
constexpr int32_t kAnimN = 3000;  // 5 + 15n + 5 instructions
constexpr double kSumInstructions = 7 + 13.0 * kSumN + 5;
constexpr double kAnimInstructions = 5 + 15.0 * kAnimN + 5;

// The host's pieces for Lua, as the recording machine keeps them.
std::vector<RecordedPiece> g_luaPieces(3);

int LuaTurn(lua_State* L) {
  auto piece = lua_tointeger(L, 1), axis = lua_tointeger(L, 2);
  if (piece >= 0 && piece < 3 && axis >= 0 && axis < 3)
    g_luaPieces[size_t(piece)].angle[axis] = int32_t(lua_tointeger(L, 3) & 0xFFFF);
  return 0;
}
int LuaMove(lua_State* L) {
  auto piece = lua_tointeger(L, 1), axis = lua_tointeger(L, 2);
  if (piece >= 0 && piece < 3 && axis >= 0 && axis < 3)
    g_luaPieces[size_t(piece)].offset[axis] = int32_t(lua_tointeger(L, 3));
  return 0;
}

struct Lua {
  lua_State* L = luaL_newstate();
  Lua() {
    luaL_openlibs(L);
    lua_register(L, "turn", LuaTurn);
    lua_register(L, "move", LuaMove);
    if (luaL_dostring(L, kLua) != LUA_OK) {
      std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
      std::abort();
    }
  }
  ~Lua() { lua_close(L); }
  lua_Integer Call(const char* name, lua_Integer n) {
    lua_getglobal(L, name);
    lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    lua_Integer r = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return r;
  }
};

ScriptFile* File() {
  static ScriptFilePtr file = Fixture_LoadScript(kScript);
  return file.get();
}

void BM_ScriptSumLoop(benchmark::State& state) {
  RecordingScriptMachine m(File());
  m.record = false;
  Lua lua;
  auto ours = [&] {
    int32_t n = kSumN, s = 0;
    m.CallScript("Sum", &n, &s, nullptr, nullptr);
    return s;
  };
  // The same answer first, and the one computed by hand.
  const int64_t expected = int64_t(kSumN) * (kSumN - 1) / 2;
  if (ours() != expected || lua.Call("sum", kSumN) != expected) {
    state.SkipWithError("the two sums differ");
    return;
  }
  bench::SideBySide(state, [&] { benchmark::DoNotOptimize(ours()); },
                    [&] { benchmark::DoNotOptimize(lua.Call("sum", kSumN)); });
  state.counters["Minstr_per_s"] = kSumInstructions / state.counters["us_ours"];
}

void BM_ScriptPieceLoop(benchmark::State& state) {
  RecordingScriptMachine m(File());
  m.record = false;
  Lua lua;
  auto ours = [&] {
    int32_t n = kAnimN;
    m.CallScript("Animate", &n, nullptr, nullptr, nullptr);
  };
  ours();
  lua.Call("animate", kAnimN);
  if (!(m.pieces == g_luaPieces) || m.pieces[1].angle[1] != ((kAnimN - 1) * 91 & 0xFFFF) ||
      m.pieces[2].offset[2] != kAnimN - 1) {
    state.SkipWithError("the two animations differ");
    return;
  }
  bench::SideBySide(state, ours, [&] { lua.Call("animate", kAnimN); });
  state.counters["Minstr_per_s"] = kAnimInstructions / state.counters["us_ours"];
}

void BM_ScriptTick5000IdleUnits(benchmark::State& state) {
  constexpr int kMachines = 5000;
  std::vector<std::unique_ptr<RecordingScriptMachine>> machines;
  for (int i = 0; i < kMachines; ++i) {
    machines.push_back(std::make_unique<RecordingScriptMachine>(File()));
    machines.back()->record = false;
    machines.back()->StartScriptNoArgs("Create", nullptr, 1);
  }
  if (machines[0]->RunningCount() != 2 || machines[0]->PieceStates()[1].turnSpeed[1] != 60) {
    state.SkipWithError("the idle units are not set up");
    return;
  }
  auto tick = [&] {
    for (auto& m : machines) m->RunAll(1);
  };
  for (auto _ : state) tick();
  double best = 1e300;
  for (int round = 0; round < 40; ++round) best = std::min(best, bench::NanosFor(tick, 10) / 10);
  state.counters["us_per_tick"] = best / 1e3;
}

BENCHMARK(BM_ScriptSumLoop);
BENCHMARK(BM_ScriptPieceLoop);
BENCHMARK(BM_ScriptTick5000IdleUnits);

}  // namespace
