// The mission's condition keys and the conditions' accounts on hostile input. An input whose
// first byte is even is a mission text: its "GlobalHeader" block makes between 1 and 16
// conditions of each kind, which then hear kills, captures and creations and answer the checks.
// Otherwise it is a saved game's bank whose condition accounts are read into a campaign that has
// every condition: a condition whose account is absent keeps its state.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/savegame.h"  // the bank name
#include "tests/support/combat_fixture.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/session_fixture.h"
#include "world/unitdeath.h"
#include "world/units.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every key of the mission table with a value its condition reads.
const char kEveryCondition[] =
    "[GlobalHeader]{KillEnemyCommander=1;DestroyAllUnits=1;KillAllMobileUnits=1;BuildUnitType=TANK;"
    "CaptureUnitType=TANK;KillAllOfType=TANK;KillUnitType=TANK,2;MoveUnitToRadius=ANYTYPE,100,100,50;"
    "UnitTypePassesX=TANK,300;UnitTypePassesZ=ANYTYPE,300;VictoryTimerRunsOut=60;CommanderKilled=1;"
    "AllUnitsKilled=1;AllUnitsKilledOfType=COMMANDER;UnitTypeKilled=TANK,3;DeathTimerRunsOut=90;"
    "AnyUnitPassesX=40;AnyUnitPassesZ=0;}";

FixtureCombatWorld& World() {
  static FixtureCombatWorld* world = [] {
    auto* w = new FixtureCombatWorld({"COMMANDER", "TANK"});
    w->Type(1).bmcode = 0;
    Campaign_Create(kGameTypeCampaign);
    return w;
  }();
  return *world;
}

// False when the text is not a document (the parser's fatal error).
bool ReadMission(const char* text, size_t size) {
  Fixture_NewConditions();
  VksDocument doc;
  FatalTrap trap;
  try {
    Vks_LoadMemory(&doc, text, size, 0, "mission");
  } catch (const FatalError&) {
    return false;
  }
  const VksNode* header = doc.root ? Vks_FindChild(doc.root.get(), "GlobalHeader") : nullptr;
  Condition_ReadMission(g_gameState->conditions, header ? header : doc.root.get());
  return true;
}

void RunMission(const uint8_t* data, size_t size) {
  if (!ReadMission(reinterpret_cast<const char*>(data), size)) return;
  ConditionManager* m = g_gameState->conditions;
  Check(m->victoryCount >= 1 && m->victoryCount <= kMaxConditions);
  Check(m->defeatCount >= 1 && m->defeatCount <= kMaxConditions);
  Unit* ours = World().Place(0, 2, 100, 100);
  Unit* theirs = World().Place(1, 1, 300, 300);
  Condition_OnUnitCaptured(m, theirs);
  Condition_CheckVictory(m);
  Condition_CheckDefeat(m);
  Unit_Kill(theirs, kDamageWeapon);
  Unit_Kill(ours, kDamageWeapon);
  g_gameState->clock.gameTime = 100000;
  Condition_CheckVictory(m);
  Condition_CheckDefeat(m);
  g_gameState->clock.gameTime = 0;
}

// Each account of the bank with its items, as text, for a comparison.
std::vector<std::pair<std::string, std::string>> Accounts(const OrbaBank& bank) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const OrbaAccount& a : bank.Data()->accounts) {
    std::string items;
    for (const OrbaItem& i : a.items) items += i.name + "=" + std::to_string(i.intValue) + ";";
    out.emplace_back(a.name, items);
  }
  return out;
}

void RunBank(const uint8_t* data, size_t size) {
  OrbaBank saved;
  if (!saved.LoadBankBytes(data, size, nullptr, nullptr)) return;
  Check(ReadMission(kEveryCondition, sizeof kEveryCondition - 1));
  ConditionManager* m = g_gameState->conditions;
  OrbaBank before, after;
  before.NewBank();
  Condition_SaveAll(m, &before);
  Condition_LoadAll(m, &saved);
  after.NewBank();
  Condition_SaveAll(m, &after);
  const auto a = Accounts(before), b = Accounts(after);
  Check(a.size() == b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (!saved.HasAccount(a[i].first.c_str())) Check(a[i] == b[i]);
  Condition_CheckVictory(m);
  Condition_CheckDefeat(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World();
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    RunMission(data + 1, size - 1);
  } else {
    RunBank(data + 1, size - 1);
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  World();
  std::vector<uint8_t> mission = {0};
  mission.insert(mission.end(), kEveryCondition, kEveryCondition + sizeof kEveryCondition - 1);
  seeds->push_back(mission);
  // A campaign's saved game with every condition, some of them part way.
  ReadMission(kEveryCondition, sizeof kEveryCondition - 1);
  Unit* tank = World().Place(1, 2, 200, 200);
  Unit_Kill(tank, kDamageWeapon);
  OrbaBank bank;
  bank.NewBank();
  Condition_SaveAll(g_gameState->conditions, &bank);
  for (int pack : {0, 1}) {
    std::vector<uint8_t> bytes = {1};
    std::vector<uint8_t> body;
    bank.BuildBankBytes(kSaveBankName, pack, &body);
    bytes.insert(bytes.end(), body.begin(), body.end());
    seeds->push_back(bytes);
  }
  return seeds->size();
}
