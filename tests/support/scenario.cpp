#include "tests/support/scenario.h"

#include <cstdio>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/sessionend.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Reads the blocks "<prefix>0", "<prefix>1", ... in number order until one is missing.
template <typename F>
void ForNumbered(const VksNode* root, const char* prefix, F f) {
  for (int i = 0;; ++i) {
    const VksNode* n = Vks_FindChild(root, (prefix + std::to_string(i)).c_str());
    if (!n) return;
    f(i, n);
  }
}

}  // namespace

bool Scenario_Parse(const std::string& text, Scenario* out, std::string* error) {
  VksDocument doc;
  Vks_LoadMemory(&doc, text.data(), text.size(), 0, "scenario");
  const VksNode* root = doc.root ? Vks_FindChild(doc.root.get(), "SCENARIO") : nullptr;
  if (!root) return Fail(error, "no [SCENARIO] block");
  Scenario s;
  const char* map = Vks_GetString(root, "map");
  if (!map || !*map) return Fail(error, "the scenario names no map");
  s.map = map;
  s.seed = uint32_t(Vks_GetInt(root, "seed", 1));
  s.unitLimit = Vks_GetInt(root, "unitlimit", 0);
  if (s.unitLimit != 0 && (s.unitLimit < 20 || s.unitLimit > 500)) return Fail(error, "unitlimit must lie in 20..500");
  bool ok = true;
  ForNumbered(root, "PLAYER", [&](int i, const VksNode* n) {
    const int controller = Vks_GetInt(n, "controller", 2);
    if (i >= 10 || (controller != 1 && controller != 2))
      ok = Fail(error, "PLAYER" + std::to_string(i) + ": slot 0..9, controller 1 or 2");
    const float metal = float(Vks_GetDouble(n, "metal", 1000)), energy = float(Vks_GetDouble(n, "energy", 1000));
    s.players.push_back({i, controller, metal, energy});
  });
  ForNumbered(root, "UNIT", [&](int i, const VksNode* n) {
    const int player = Vks_GetInt(n, "player", -1);
    const char* type = Vks_GetString(n, "type");
    bool known = false;
    for (const ScenarioPlayer& p : s.players) known |= p.slot == player;
    if (!known || !type) ok = Fail(error, "UNIT" + std::to_string(i) + ": needs a scenario player and a type");
    s.units.push_back({player, type ? type : "", Vks_GetInt(n, "x", 0), Vks_GetInt(n, "z", 0),
                       Vks_GetInt(n, "built", 1)});
  });
  if (!ok) return false;
  if (s.players.empty()) return Fail(error, "the scenario has no players");
  *out = std::move(s);
  return true;
}

bool Scenario_Load(const Scenario& s, std::string* error) {
  Fixture_FreshGameState();
  GameStateHeader& header = g_gameState->header;  // the program's data version, as start-up sets it
  header.versionMajor = 3;
  header.versionMinor = 1;
  header.versionThird = 1;
  // Both generators from the scenario's seed, so two runs of one scenario are the same world.
  Math_SeedRandom(s.seed);
  Rand_Seed(s.seed);
  Game_ReadUnitLimit();
  if (s.unitLimit) g_gameState->settings.gameUnitLimit = uint16_t(s.unitLimit);
  Campaign_Create(kGameTypeSkirmish);
  if (!Campaign_SelectMission(s.map.c_str())) return Fail(error, "no map maps\\" + s.map + ".TRN");
  UnitType_LoadFirstPass();
  Player_ResetAll();
  for (const ScenarioPlayer& p : s.players) Player_InitSlot(p.slot, p.controller);
  Game_StartSession();
  for (const ScenarioPlayer& p : s.players) {
    g_gameState->players[p.slot].metal = p.metal;
    g_gameState->players[p.slot].energy = p.energy;
  }
  for (size_t i = 0; i < s.units.size(); ++i) {
    const ScenarioUnit& u = s.units[i];
    const uint32_t type = UnitType_FindByName(u.type.c_str());
    if (!type) return Fail(error, "UNIT" + std::to_string(i) + ": no unit type " + u.type);
    if (!Unit_Create(uint8_t(u.player), uint16_t(type), u.x << 16, 0, u.z << 16, u.built, 1, 0))
      return Fail(error, "UNIT" + std::to_string(i) + ": " + u.type + " cannot be created");
  }
  return true;
}

void Scenario_RunTicks(int ticks) {
  for (int i = 0; i < ticks; ++i) {
    g_gameState->clock.ticksDue = 1;
    Game_RunTick(0);
  }
}

std::string Scenario_Summary(const Scenario& s) {
  std::string out;
  char line[160];
  for (const ScenarioPlayer& sp : s.players) {
    const Player& p = g_gameState->players[sp.slot];
    std::snprintf(line, sizeof line, "player %d: %u units alive, metal %.1f, energy %.1f\n", sp.slot,
                  unsigned(p.unitsAlive), double(p.metal), double(p.energy));
    out += line;
  }
  return out;
}

void Scenario_Free() {
  if (!g_gameState) return;
  Game_EndSession();
  UnitType_FreeAll();
}
