#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "session/savegame.h"
#include "world/map.h"
#include "tests/support/archive_builder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/scenario.h"
#include "tests/support/tempdir.h"
#include "tests/support/world_digest.h"

namespace {

// Fields that a saved game does not hold, so that a loaded world may differ in them. Neither
// are the two generators (both branches reseed) nor shots in flight (the save waits for none).
// A unit on the move plans its path anew after a load, as its follower has no box, and moves
// differently from the first tick: the battle's tanks stand when it is saved and move again
// only on orders that were saved waiting.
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

std::vector<std::vector<WorldDigestField>> RunBranch(bool loaded) {
  std::vector<std::vector<WorldDigestField>> out;
  Reseed();
  Scenario_RunTicks(1);
  const WindState& wind = g_gameState->wind;
  const int32_t ahead = wind.nextChangeTime - g_gameState->clock.gameTime;
  if (loaded) {
    // The loaded world's next change lay in the past: the wind changes once and its next change
    // is set from the game time, 150 to 420 ticks on in steps of 30, as a new change sets it.
    EXPECT_EQ(wind.changed, 1);
    EXPECT_TRUE(ahead >= 150 && ahead <= 420 && ahead % 30 == 0) << ahead;
  } else {
    EXPECT_TRUE(ahead >= 0 && ahead <= 420) << ahead;
  }
  Scenario_RunTicks(kCheckEvery - 1);
  out.push_back(Kept(World_Snapshot(*g_gameState)));
  for (int t = 2 * kCheckEvery; t <= kBranchTicks; t += kCheckEvery) {
    Scenario_RunTicks(kCheckEvery);
    out.push_back(Kept(World_Snapshot(*g_gameState)));
  }
  return out;
}

TEST(SaveGame, ABattleSavedWithNoShotInFlightGoesOnAsTheUnsavedOne) {
  DemoDataFolder data;
  Scenario battle;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("savebattle.vks"), &battle, &error)) << error;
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
  const auto a = RunBranch(false);
  // The battle went on after the save: tanks died and left their wrecks.
  EXPECT_LT(gs.unitArray.liveUnitCount, liveAtSave);
  EXPECT_GT(FeatureCount(gs), featuresAtSave);
  Scenario_Free();

  ASSERT_TRUE(Scenario_Continue(battle, saved, &error)) << error;
  EXPECT_EQ(g_gameState->clock.gameTime, savedAt);
  EXPECT_EQ(g_gameState->wind.nextChangeTime, 0);  // the fresh world's, long past
  const auto b = RunBranch(true);
  Scenario_Free();

  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string first = World_FirstDifference(a[i], b[i]);
    ASSERT_EQ(first, "") << "tick " << savedAt + kCheckEvery * int(i + 1) << " (the save at " << savedAt
                         << "): first difference " << first << ", all:\n"
                         << Differences(a[i], b[i]);
  }
}

// The accounts in the order the session's save writes them, each player's after "Players".
TEST(SaveGame, TheWorldIsWrittenInTheSessionsOrderAndAForeignFileIsRefused) {
  DemoDataFolder data;
  Scenario battle;
  std::string error;
  ASSERT_TRUE(Scenario_Parse(DemoScenarioText("savebattle.vks"), &battle, &error)) << error;
  ASSERT_TRUE(Scenario_Load(battle, &error)) << error;
  Scenario_RunTicks(5);
  OrbaBank bank;
  SaveGame_WriteBank(&bank, nullptr, 0);
  std::vector<std::string> names;
  for (const OrbaAccount& a : bank.Data()->accounts) names.push_back(a.name);
  const std::vector<std::string> want = {"Summary",  "Camera",   "Players",        "Player0", "Player1", "Units",
                                         "Mapping",  "Features", "PlayerFeatures", "Metal",   "Meteor"};
  EXPECT_EQ(names, want);
  bank.SelectAccount("Summary");
  EXPECT_EQ(bank.GetInt("Game Time", -1), 5);
  EXPECT_EQ(bank.GetInt("maxunits", -1), g_gameState->settings.configuredUnitLimit);

  std::vector<uint8_t> other;  // a sound bank under another name
  ASSERT_TRUE(bank.BuildBankBytes("Another Bank", 1, &other));
  std::vector<uint8_t> good;
  ASSERT_TRUE(Scenario_Save(&good));
  Scenario_Free();
  std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
  for (const std::vector<uint8_t>* bytes : {&other, &cut}) {
    error.clear();
    EXPECT_FALSE(Scenario_Continue(battle, *bytes, &error));
    EXPECT_EQ(error, "not a saved game of Kelvane 3.0");
  }
}

// The runner saves a battle at its first calm tick from 300 on and a second run goes on from
// the file into the same future: the same units, orders and resources at the same game tick.
TEST(SaveGame, KelvaneSimSavesABattleAndContinuesItFromTheFile) {
  DemoDataFolder data;
  TempDir dir;
  const std::string tool = std::string(KELVANE_BINARY_DIR) + "/kelvane_sim";
  const std::string scenario = KELVANE_SOURCE_DIR "/demo/scenarios/savebattle.vks";
  const std::string save = dir.File("battle.sav"), whole = dir.File("whole.txt"), rest = dir.File("rest.txt");
  const std::string root = data.Content("");
  ASSERT_EQ(std::system((tool + " --save 300 " + save + " " + root + " " + scenario + " 900 100 >" + whole).c_str()), 0);
  const std::string wholeText = ReadWholeFile(whole);
  const size_t at = wholeText.find("saved at tick ");
  ASSERT_NE(at, std::string::npos) << wholeText;
  const int savedAt = std::atoi(wholeText.c_str() + at + 14);
  ASSERT_GE(savedAt, 300);
  ASSERT_TRUE(FileExists(save));
  const std::string ticks = std::to_string(900 - savedAt);
  ASSERT_EQ(std::system((tool + " --continue " + save + " " + root + " " + scenario + " " + ticks + " 100 >" + rest).c_str()), 0);
  const std::string restText = ReadWholeFile(rest);
  EXPECT_EQ(restText.rfind("tick " + std::to_string(savedAt) + " digest ", 0), 0u) << restText;
  EXPECT_NE(restText.find("\ntick 900 digest "), std::string::npos) << restText;
  // The summary: one line a player, after the last digest.
  const auto summary = [](const std::string& text) {
    const size_t from = text.find("player 0:");
    if (from == std::string::npos) return std::string();
    return text.substr(from, text.rfind('\n', text.find(" ticks in ", from)) - from);
  };
  EXPECT_NE(summary(wholeText), "");
  EXPECT_EQ(summary(restText), summary(wholeText));

  // A file that is not a saved game is refused with the reason.
  ASSERT_TRUE(Fixture_WriteHostFile(dir.File("bad.sav"), Fixture_Text("not a bank")));
  EXPECT_NE(std::system((tool + " --continue " + dir.File("bad.sav") + " " + root + " " + scenario + " 2>/dev/null").c_str()), 0);
}

}  // namespace
