// The scenario runner: loads a data folder and a scenario, runs its world headless as fast as
// it can and prints the world digest every K ticks, a summary and the ticks per second.
//
//   kelvane_sim <data folder> <scenario.vks> [ticks (default 1000)] [digest every (default 100)]
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/scenario.h"
#include "tests/support/world_digest.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: kelvane_sim <data folder> <scenario.vks> [ticks] [digest every]\n");
  return 2;
}

bool ReadCount(const char* text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text, &end, 10);
  return end != text && *end == 0 && *out > 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) return Usage();
  long ticks = 1000, every = 100;
  if ((argc > 3 && !ReadCount(argv[3], &ticks)) || (argc > 4 && !ReadCount(argv[4], &every))) return Usage();
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kelvane_sim: cannot read %s\n", argv[2]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  Scenario scenario;
  std::string error;
  if (!Scenario_Parse(text.str(), &scenario, &error)) {
    std::fprintf(stderr, "kelvane_sim: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  Files_SetContentRoot(argv[1]);
  if (!Scenario_Load(scenario, &error)) {
    std::fprintf(stderr, "kelvane_sim: %s\n", error.c_str());
    return 1;
  }
  std::printf("tick 0 digest %016" PRIx64 "\n", World_Digest(*g_gameState));
  const auto start = std::chrono::steady_clock::now();
  double simulated = 0;  // seconds spent in ticks, digests left out
  for (long done = 0; done < ticks;) {
    const long step = std::min(every, ticks - done);
    const auto t0 = std::chrono::steady_clock::now();
    Scenario_RunTicks(int(step));
    simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done += step;
    std::printf("tick %ld digest %016" PRIx64 "\n", done, World_Digest(*g_gameState));
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fputs(Scenario_Summary(scenario).c_str(), stdout);
  std::printf("%ld ticks in %.3f s: %.0f ticks per second (%.3f s with the digests)\n", ticks, simulated,
              simulated > 0 ? double(ticks) / simulated : 0.0, total);
  Scenario_Free();
  return 0;
}
