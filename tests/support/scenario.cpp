#include "tests/support/scenario.h"

#include <cstdio>
#include <memory>

#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "platform/files.h"
#include "session/game.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"
#include "world/features.h"
#include "world/map.h"
#include "world/model.h"
#include "world/scriptfile.h"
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

// The full parse, script file and model of every type after the front end's first pass: the
// unit types' game-start step done here in its simplest form, names from unitname and objectname.
void LoadTypes() {
  UnitTypeTable& t = g_gameState->unitTypes;
  t.models = new Model*[size_t(t.count)]();
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < t.count; ++i) {
    UnitType& type = t.types[i];
    const std::string name = type.unitname;
    UnitType_ParseDefinition(("units\\" + name + ".UDF").c_str(), &type);
    type.script = ScriptFile_Load(("scripts\\" + name + ".USC").c_str());
    if (type.objectname[0]) t.models[i] = Model_Load(("objects3d\\" + std::string(type.objectname) + ".K3D").c_str());
  }
  UnitType_ProtectTable();
}

// What the full parse and LoadTypes added, then the table.
void FreeTypes() {
  UnitTypeTable& t = g_gameState->unitTypes;
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < t.count; ++i) {
    ScriptFile_Unload(t.types[i].script);
    Mem_Free(t.types[i].yardMap);
    if (t.models) Model_Free(t.models[i]);
  }
  delete[] t.models;
  t.models = nullptr;
  UnitType_FreeCategories();
  UnitType_FreeAll();
}

bool LoadMap(const std::string& name, std::string* error) {
  if (!Files_IsPlainName(name)) return Fail(error, "the map name is not a plain name: " + name);
  const std::string path = "maps\\" + name + ".TRN";
  int64_t length = -1;
  void* data = File_LoadWhole(path.c_str(), &length);
  if (!data || length <= 0) {
    Mem_Free(data);
    return Fail(error, "cannot read " + path);
  }
  const MapLoadOptions options{kMapSettingsNotGiven, 0, 640, 480};
  Map_LoadFromMemory(static_cast<const uint8_t*>(data), size_t(length), options);
  Mem_Free(data);
  return true;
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
  Math_SeedRandom(s.seed);
  Game_ReadUnitLimit();
  if (s.unitLimit) g_gameState->settings.gameUnitLimit = uint16_t(s.unitLimit);
  UnitType_LoadFirstPass();
  Feature_LoadDefinitions();
  if (!LoadMap(s.map, error)) return false;
  LoadTypes();  // after the map: a type's corpse is one of the map's feature types
  Player_ResetAll();
  for (const ScenarioPlayer& p : s.players) Player_InitSlot(p.slot, p.controller);
  Player_InitAllForGame();
  for (const ScenarioPlayer& p : s.players) {
    g_gameState->players[p.slot].metal = p.metal;
    g_gameState->players[p.slot].energy = p.energy;
  }
  Unit_AllocMemory();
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
  Unit_FreeMemory();
  Player_FreeAll();
  Map_Free();
  Feature_FreeDefinitions();
  FreeTypes();
}
