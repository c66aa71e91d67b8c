// The scenario runner: loads a data folder and a scenario, runs its world headless as fast as
// it can and prints the world digest every K ticks, a summary and the ticks per second.
//
//   kelvane_sim [--save <tick> <file>] [--continue <file>] <data folder> <scenario.vks>
//               [ticks (default 1000)] [digest every (default 100)]
//
// --save writes the running world as a saved game at the first tick from <tick> on with no
// projectile in flight (a saved game does not hold shots in flight) and says at which tick.
// --continue builds the scenario's world without its units and reads the saved game into it,
// so the run goes on from there; the ticks printed are the game's ticks. Both reseed the
// generators from the scenario's seed at the save, so a continued run has the same future as
// the run that saved: the same units, orders and resources. Its digests still differ in what a
// saved game does not hold (the wind's next change, the missions' creation ticks, the path
// followers).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "platform/files.h"
#include "tests/support/scenario.h"
#include "tests/support/world_digest.h"

namespace {
int Usage() {
  std::fprintf(stderr,
               "usage: kelvane_sim [--save <tick> <file>] [--continue <file>] <data folder> <scenario.vks> "
               "[ticks] [digest every]\n");
  return 2;
}

bool ReadCount(const char* text, long* out) {
  char* end = nullptr;
  *out = std::strtol(text, &end, 10);
  return end != text && *end == 0 && *out > 0;
}

bool ReadFile(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  *out = text.str();
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  return bool(out);
}

struct Options {
  long saveTick = -1;  // -1: no save
  std::string savePath, continuePath;
  std::vector<const char*> args;
};

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--save")) {
      if (i + 2 >= argc || !ReadCount(argv[i + 1], &o->saveTick)) return false;
      o->savePath = argv[i + 2];
      i += 2;
    } else if (!std::strcmp(argv[i], "--continue")) {
      if (i + 1 >= argc) return false;
      o->continuePath = argv[++i];
    } else {
      o->args.push_back(argv[i]);
    }
  }
  return o->args.size() >= 2 && o->args.size() <= 4;
}

// Saves when the game has reached the save tick and no shot is in flight; true once saved.
bool SaveWhenCalm(const Options& o, const Scenario& scenario) {
  const GameState& gs = *g_gameState;
  if (gs.clock.gameTime < o.saveTick || gs.projectiles.count != 0) return false;
  std::vector<uint8_t> bytes;
  if (!Scenario_Save(&bytes) || !WriteFile(o.savePath, bytes)) {
    std::fprintf(stderr, "kelvane_sim: cannot write %s\n", o.savePath.c_str());
    std::exit(1);
  }
  std::printf("saved at tick %d to %s\n", gs.clock.gameTime, o.savePath.c_str());
  Scenario_Reseed(scenario);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  long ticks = 1000, every = 100;
  if ((o.args.size() > 2 && !ReadCount(o.args[2], &ticks)) || (o.args.size() > 3 && !ReadCount(o.args[3], &every)))
    return Usage();
  std::string text, saved;
  if (!ReadFile(o.args[1], &text)) {
    std::fprintf(stderr, "kelvane_sim: cannot read %s\n", o.args[1]);
    return 1;
  }
  if (!o.continuePath.empty() && !ReadFile(o.continuePath.c_str(), &saved)) {
    std::fprintf(stderr, "kelvane_sim: cannot read %s\n", o.continuePath.c_str());
    return 1;
  }
  Scenario scenario;
  std::string error;
  if (!Scenario_Parse(text, &scenario, &error)) {
    std::fprintf(stderr, "kelvane_sim: %s: %s\n", o.args[1], error.c_str());
    return 1;
  }
  Files_SetContentRoot(o.args[0]);
  const bool loaded = o.continuePath.empty()
                          ? Scenario_Load(scenario, &error)
                          : Scenario_Continue(scenario, std::vector<uint8_t>(saved.begin(), saved.end()), &error);
  if (!loaded) {
    std::fprintf(stderr, "kelvane_sim: %s\n", error.c_str());
    return 1;
  }
  if (!o.continuePath.empty()) Scenario_Reseed(scenario);
  const GameState& gs = *g_gameState;
  std::printf("tick %d digest %016" PRIx64 "\n", gs.clock.gameTime, World_Digest(gs));
  bool toSave = o.saveTick >= 0;
  const auto start = std::chrono::steady_clock::now();
  double simulated = 0;  // seconds spent in ticks, digests and the save left out
  for (long done = 0; done < ticks;) {
    // One tick at a time while a save is due, so that it lands on the first calm tick.
    const long step = toSave ? 1 : std::min(every - done % every, ticks - done);
    const auto t0 = std::chrono::steady_clock::now();
    Scenario_RunTicks(int(step));
    simulated += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    done += step;
    if (toSave) toSave = !SaveWhenCalm(o, scenario);
    if (done % every == 0 || done == ticks)
      std::printf("tick %d digest %016" PRIx64 "\n", gs.clock.gameTime, World_Digest(gs));
  }
  if (toSave) std::printf("not saved: no calm tick from tick %ld on\n", o.saveTick);
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fputs(Scenario_Summary(scenario).c_str(), stdout);
  std::printf("%ld ticks in %.3f s: %.0f ticks per second (%.3f s with the digests)\n", ticks, simulated,
              simulated > 0 ? double(ticks) / simulated : 0.0, total);
  Scenario_Free();
  return 0;
}
