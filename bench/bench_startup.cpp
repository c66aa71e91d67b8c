// Start-up on the demo data with every colour-table cache present: the program from exec until
// it has ended after a close request sent at once (its start-up, first frames and shutdown),
// against the game data steps of the initialisation alone (loading and freeing), timed in
// alternating rounds. Reports both in milliseconds and the share of the data steps.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_data.h"
#include "tests/support/palette_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "world/colortables.h"
#include "world/gamedata.h"
#include "world/sides.h"
#include "world/sounds.h"

namespace {

using Clock = std::chrono::steady_clock;

struct DemoFolder {
  TempDir temp;
  std::string data = temp.File("data");
  std::string user = temp.File("user");
  DemoFolder() {
    std::string error;
    if (!DemoData_Generate(KELVANE_SOURCE_DIR "/demo/src", data, &error)) std::abort();
  }
};

// Runs the program to its end; its exit code.
int RunProgram(const DemoFolder& folder) {
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &old);
  const std::string program = KELVANE_BINARY_DIR "/kelvane";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.data.c_str()) != 0) _exit(101);
    setenv("KELVANE_CONFIG_DIR", folder.user.c_str(), 1);
    setenv("KELVANE_USER_DIR", folder.user.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.user.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(program.c_str(), program.c_str(), "-d", static_cast<char*>(nullptr));
    _exit(100);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The data steps of the game initialisation and their freeing at exit, in-process.
uint8_t RunDataSteps() {
  GameData_LoadCommonAnms();
  GameData_LoadFonts();
  GameData_LoadMainPalette();
  GameData_LoadSounds();
  const PaletteEntry* palette = g_gameState->gameData.palette;
  GameData_LoadBlendTable(palette);
  GameData_LoadShadeTable(palette);
  GameData_LoadLightTable(palette);
  GameData_MakeGrayRemap(palette);
  GameData_MakeTintRemap(palette);
  GameData_LoadSideData();
  GameData_LoadLogos();
  const uint8_t check = g_gameState->gameData.palette[63].red;
  GameData_FreeLogos();
  GameData_FreeSideData();
  GameData_FreeSounds();
  GameData_FreeFonts();
  GameData_FreeAnims();
  return check;
}

void BM_StartupOnDemoData(benchmark::State& state) {
  DemoFolder folder;
  if (RunProgram(folder) != 0) {  // the first run writes the caches
    state.SkipWithError("the program did not end with 0");
    return;
  }
  Fixture_FreshGameState();
  Files_SetContentRoot(folder.data);
  Fixture_SetUserDir(folder.user);
  InstallArithmeticTables();
  if (RunDataSteps() != 255) {
    state.SkipWithError("the data steps loaded another palette");
    return;
  }
  double best[2] = {1e300, 1e300};
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      const auto start = Clock::now();
      if (round == 0) {
        benchmark::DoNotOptimize(RunProgram(folder));
      } else {
        benchmark::DoNotOptimize(RunDataSteps());
      }
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (ms < best[round]) best[round] = ms;
    }
  }
  state.counters["program_ms"] = best[0];
  state.counters["data_steps_ms"] = best[1];
  state.counters["without_data_ms"] = best[0] - best[1];
  state.counters["data_share"] = best[1] / best[0];
  RemoveColourTables();
  Files_SetContentRoot(".");
}
BENCHMARK(BM_StartupOnDemoData)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
