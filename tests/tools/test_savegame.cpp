#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "world/map.h"
#include "tests/support/demo_folder.h"
#include "tests/support/scenario.h"
#include "tests/support/world_digest.h"
#include "tests/support/world_save.h"

namespace {

std::string BattleText() {
  std::ifstream in(KELVANE_SOURCE_DIR "/demo/scenarios/savebattle.vks");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fields that a saved game does not hold, so that a loaded world may differ in them.
struct LeftOut {
  const char* record;  // a record name, or a prefix ending in '*'
  const char* field;
  const char* reason;
};
const LeftOut kLeftOut[] = {
    {"units[*", "motion.movedTick",
     "the motion box holds velocity, lean, speed, turn, footprint tick and state bits, not the tick of the last move"},
    {"units[*", "follower.count", "the path follower has no box: a loaded unit's follower starts with no path"},
    {"units[*", "follower.waypoints", "the same: the waypoints of the path are not saved"},
    {"units[*", "createdTick", "the mission record has no creation tick: a loaded mission is made at the load"},
    {"wind", "nextChangeTime", "the wind has no account: a load sets the next change from the game time"},
    {"wind", "changed", "and so it changes in the first tick after a load (to the same calm)"},
};

bool Matches(const std::string& name, const char* pattern) {
  const std::string p = pattern;
  if (!p.empty() && p.back() == '*') return name.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return name == p;
}

bool IsLeftOut(const WorldDigestField& f) {
  for (const LeftOut& l : kLeftOut)
    if (Matches(f.record, l.record) && Matches(f.field, l.field)) return true;
  return false;
}

std::vector<WorldDigestField> Kept(std::vector<WorldDigestField> all) {
  std::erase_if(all, IsLeftOut);
  return all;
}

// Every field that differs, for the failure message.
std::string Differences(const std::vector<WorldDigestField>& a, const std::vector<WorldDigestField>& b) {
  std::string out;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i].record != b[i].record || a[i].field != b[i].field || a[i].bytes != b[i].bytes)
      out += "  " + a[i].record + "." + a[i].field + "\n";
  if (a.size() != b.size()) out += "  and " + std::to_string(a.size()) + " fields against " + std::to_string(b.size()) + "\n";
  return out;
}

// Features on the map, counted at their origin cells.
int FeatureCount(const GameState& gs) {
  int n = 0;
  for (int i = 0; i < gs.map.widthCells * gs.map.heightCells; ++i) n += gs.map.cells[i].featureCode < kCellFirstCode;
  return n;
}

constexpr uint32_t kBranchSeed = 4242;
constexpr int kCheckEvery = 30, kBranchTicks = 600;

// Both generators anew, as each branch does at its start.
void Reseed() {
  Math_SeedRandom(kBranchSeed);
  Rand_Seed(kBranchSeed);
}

std::vector<std::vector<WorldDigestField>> RunBranch() {
  std::vector<std::vector<WorldDigestField>> out;
  Reseed();
  for (int t = kCheckEvery; t <= kBranchTicks; t += kCheckEvery) {
    Scenario_RunTicks(kCheckEvery);
    out.push_back(Kept(World_Snapshot(*g_gameState)));
  }
  return out;
}

TEST(SaveGame, ABattleSavedWithNoShotInFlightGoesOnAsTheUnsavedOne) {
  DemoDataFolder data;
  Scenario battle;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(BattleText(), &battle, &error)) << error;
  ASSERT_EQ(battle.units.size(), 12u);
  ASSERT_TRUE(Scenario_Load(battle, &error)) << error;
  GameState& gs = *g_gameState;
  int shots = 0;  // the most shots in flight at once: the battle is on
  for (int t = 0; t < 300; ++t) {
    Scenario_RunTicks(1);
    shots = std::max(shots, int(gs.projectiles.count));
  }
  ASSERT_GT(shots, 0);
  while (gs.projectiles.count != 0 && gs.clock.gameTime < 600) Scenario_RunTicks(1);
  ASSERT_EQ(gs.projectiles.count, 0);
  const int32_t savedAt = gs.clock.gameTime;
  int hurt = 0;
  for (uint32_t n = 1; n < gs.unitCount; ++n) hurt += gs.units[n].typeIndex && gs.units[n].health < 600;
  EXPECT_GT(hurt, 0);
  const uint32_t liveAtSave = gs.unitArray.liveUnitCount;
  const int featuresAtSave = FeatureCount(gs);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(Scenario_Save(&saved));
  const auto a = RunBranch();
  // The battle went on after the save: tanks died and left their wrecks.
  EXPECT_LT(gs.unitArray.liveUnitCount, liveAtSave);
  EXPECT_GT(FeatureCount(gs), featuresAtSave);
  Scenario_Free();

  ASSERT_TRUE(Scenario_Continue(battle, saved, &error)) << error;
  EXPECT_EQ(g_gameState->clock.gameTime, savedAt);
  const auto b = RunBranch();
  Scenario_Free();

  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string first = World_FirstDifference(a[i], b[i]);
    ASSERT_EQ(first, "") << "tick " << savedAt + kCheckEvery * int(i + 1) << " (the save at " << savedAt
                         << "): first difference " << first << ", all:\n"
                         << Differences(a[i], b[i]);
  }
}

}  // namespace
