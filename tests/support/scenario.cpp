/*
 * Turns a scenario text into a running world and drives it without a display. Parsing checks the
 * text and fills a plain description; loading builds a fresh game state from it, places the units
 * in order, then sets aims and orders, which refer to units by their index. Continuing builds the
 * same world but reads a saved game into it instead of placing units. Everything after the parse
 * works on the current g_gameState, so a world must be loaded before ticks, saving or a summary.
 */
#include "tests/support/scenario.h"

#include <algorithm>
#include <cstdio>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "session/savegame.h"
#include "session/sessionend.h"
#include "session/tick.h"
#include "tests/support/session_fixture.h"
#include "world/los.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// Returning false lets callers write both "return Fail(...)" and "ok = Fail(...)". Where parsing
// goes on after a failure, a later message replaces the earlier one.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Reads the blocks "<prefix>0", "<prefix>1", ... in number order until one is missing.
template <typename F>
void ForNumbered(const VksNode* root, const char* prefix, F f) {
  for (int i = 0;; ++i) {
    const VksNode* n = Vks_FindChild(root, (prefix + std::to_string(i)).c_str());
    // Numbers must have no gap: with UNIT0, UNIT1 and UNIT3, the last is never read.
    if (!n) return;
    f(i, n);
  }
}

bool ParseOrders(const VksNode* unitNode, const std::string& unitName, size_t unitCount,
                 std::vector<ScenarioOrder>* out, std::string* error) {
  bool ok = true;
  ForNumbered(unitNode, "ORDER", [&](int j, const VksNode* n) {
    ScenarioOrder o;
    const char* mission = Vks_GetString(n, "mission");
    o.mission = mission ? mission : "";
    // One coordinate is enough to make a point; the one left out is then 0.
    o.hasPosition = Vks_GetString(n, "x") || Vks_GetString(n, "z");
    o.x = Vks_GetInt(n, "x", 0);
    o.z = Vks_GetInt(n, "z", 0);
    o.target = Vks_GetInt(n, "target", -1);
    o.param1 = Vks_GetInt(n, "param1", 0);
    o.param2 = Vks_GetInt(n, "param2", 0);
    o.after = Vks_GetInt(n, "after", 0);
    const char* build = Vks_GetString(n, "build");
    o.build = build ? build : "";
    const std::string name = unitName + " ORDER" + std::to_string(j);
    if (o.mission.empty()) ok = Fail(error, name + ": names no mission");
    // The sign is tested before the cast, as -1 would become a huge size_t. With three units the
    // valid targets are 0..2, and -1 for none.
    if (o.target < -1 || (o.target >= 0 && size_t(o.target) >= unitCount))
      ok = Fail(error, name + ": the target must be a scenario unit");
    if (o.after < 0) ok = Fail(error, name + ": after must not be negative");
    out->push_back(o);
  });
  return ok;
}

// The mission that Mission_Give has just queued for the unit.
UnitMission* JustGiven(Unit* unit, uint8_t type) {
  // Where a new mission sits depends on its type's flags: at the head of the background list, at
  // the head of the main list, or wherever the last-queued mark is. Background is tested first.
  // The result is null when no mission carries the mark.
  const uint32_t flags = Mission_GetType(type).orderFlags;
  if (flags & MF_BACKGROUND) return unit->backgroundMissions;
  if (flags & MF_FRONT) return unit->missions;
  for (UnitMission* m = unit->missions; m; m = m->next)
    if (m->flags & MF_LAST_QUEUED) return m;
  return nullptr;
}

// Here placed runs parallel to s.units, so the same index finds a unit's description and its live
// object. A failure stops at once, leaving the orders given so far in place.
bool GiveOrders(const Scenario& s, const std::vector<Unit*>& placed, std::string* error) {
  for (size_t i = 0; i < s.units.size(); ++i) {
    const std::vector<ScenarioOrder>& orders = s.units[i].orders;
    for (size_t j = 0; j < orders.size(); ++j) {
      const ScenarioOrder& o = orders[j];
      const uint8_t type = Mission_FindType(o.mission.c_str());
      const std::string name = "UNIT" + std::to_string(i) + " ORDER" + std::to_string(j);
      if (!type) return Fail(error, name + ": no mission type " + o.mission);
      // Pixels become 16.16 by a shift: x=400 gives 26214400.
      const Vec3i at = {o.x << 16, 0, o.z << 16};
      Unit* target = o.target >= 0 ? placed[size_t(o.target)] : nullptr;
      // Index 0 means no such type, so a misspelt name fails here instead of being passed on. A
      // type that is found takes the place of param1.
      const uint32_t built = o.build.empty() ? 0 : UnitType_FindByName(o.build.c_str());
      if (!o.build.empty() && !built) return Fail(error, name + ": no unit type " + o.build);
      // Only the first order passes false for j > 0; the later ones pass true so they queue behind
      // it.
      Mission_Give(type, j > 0, placed[i], target, o.hasPosition ? &at : nullptr,
                   built ? int32_t(built) : o.param1, o.param2);
      UnitMission* m = JustGiven(placed[i], type);
      // The wake time is an absolute game tick, not a delay after the previous order: after=40
      // means tick 40. The timer bit is added to whatever events the mission already waits for.
      if (m && o.after > 0) {
        m->waitMask |= EV_TIMER;
        m->wakeTick = uint32_t(o.after);
      }
    }
  }
  return true;
}

}  // namespace

bool Scenario_Parse(const std::string& text, Scenario* out, std::string* error) {
  VksDocument doc;
  Vks_LoadMemory(&doc, text.data(), text.size(), 0, "scenario");
  const VksNode* root = doc.root ? Vks_FindChild(doc.root.get(), "SCENARIO") : nullptr;
  if (!root) return Fail(error, "no [SCENARIO] block");
  // Results gather in a local scenario, so *out is untouched when the parse fails.
  Scenario s;
  const char* map = Vks_GetString(root, "map");
  if (!map || !*map) return Fail(error, "the scenario names no map");
  s.map = map;
  s.seed = uint32_t(Vks_GetInt(root, "seed", 1));
  s.unitLimit = Vks_GetInt(root, "unitlimit", 0);
  s.minWind = Vks_GetInt(root, "minwind", -1);
  s.maxWind = Vks_GetInt(root, "maxwind", -1);
  // Here -1 means not given, so one bound may be set alone and the map supplies the other. They
  // are compared only when both are given: 10 with 5 is refused.
  if (s.minWind < -1 || s.maxWind < -1 || (s.minWind >= 0 && s.maxWind >= 0 && s.maxWind < s.minWind))
    return Fail(error, "minwind and maxwind must not be negative, nor maxwind below minwind");
  if (s.unitLimit != 0 && (s.unitLimit < 20 || s.unitLimit > 500)) return Fail(error, "unitlimit must lie in 20..500");
  bool ok = true;
  ForNumbered(root, "PLAYER", [&](int i, const VksNode* n) {
    const int controller = Vks_GetInt(n, "controller", 2);
    if (i >= 10 || (controller != 1 && controller != 2))
      ok = Fail(error, "PLAYER" + std::to_string(i) + ": slot 0..9, controller 1 or 2");
    const float metal = float(Vks_GetDouble(n, "metal", 1000)), energy = float(Vks_GetDouble(n, "energy", 1000));
    const float metalStorage = float(Vks_GetDouble(n, "metalstorage", 0));
    const float energyStorage = float(Vks_GetDouble(n, "energystorage", 0));
    // Written as a negated comparison so that a NaN is refused as well.
    if (!(metalStorage >= 0 && energyStorage >= 0))
      ok = Fail(error, "PLAYER" + std::to_string(i) + ": storage must not be negative");
    const int team = Vks_GetInt(n, "team", -1);
    if (team < -1 || team > 4) ok = Fail(error, "PLAYER" + std::to_string(i) + ": team 0..4");
    s.players.push_back({i, controller, metal, energy, metalStorage, energyStorage, team});
  });
  ForNumbered(root, "UNIT", [&](int i, const VksNode* n) {
    const int player = Vks_GetInt(n, "player", -1);
    const char* type = Vks_GetString(n, "type");
    bool known = false;
    // A missing player reads as -1, which matches no slot, so it fails the same check as an
    // undeclared one.
    for (const ScenarioPlayer& p : s.players) known |= p.slot == player;
    if (!known || !type) ok = Fail(error, "UNIT" + std::to_string(i) + ": needs a scenario player and a type");
    // A faulty unit is still added, which keeps each unit's index equal to its block number for
    // the checks below.
    s.units.push_back({player, type ? type : "", Vks_GetInt(n, "x", 0), Vks_GetInt(n, "z", 0),
                       Vks_GetInt(n, "built", 1), Vks_GetInt(n, "aim", -1), {}, Vks_GetInt(n, "health", 0),
                       Vks_GetInt(n, "fire", -1)});
    if (s.units.back().health < 0) ok = Fail(error, "UNIT" + std::to_string(i) + ": health must not be negative");
    if (s.units.back().fire < -1 || s.units.back().fire > 2)
      ok = Fail(error, "UNIT" + std::to_string(i) + ": fire must be 0, 1 or 2");
  });
  // Aims are checked after all units are read, because a unit may aim at one with a higher number.
  for (size_t i = 0; i < s.units.size(); ++i)
    if (s.units[i].aim < -1 || (s.units[i].aim >= 0 && size_t(s.units[i].aim) >= s.units.size()))
      ok = Fail(error, "UNIT" + std::to_string(i) + ": aim must name a scenario unit");
  // Orders may name any unit of the scenario as their target, so they are read once all are.
  ForNumbered(root, "UNIT", [&](int i, const VksNode* n) {
    // Once something has failed, the remaining orders are skipped, so the message already set
    // survives.
    if (ok) ok = ParseOrders(n, "UNIT" + std::to_string(i), s.units.size(), &s.units[size_t(i)].orders, error);
  });
  if (!ok) return false;
  if (s.players.empty()) return Fail(error, "the scenario has no players");
  *out = std::move(s);
  return true;
}

namespace {

// The world as a skirmish start builds it, for the scenario's players (as one player's machine
// of a network game with a machine slot of 0..9); with a saved game the map's own features are
// left for the save to place.
bool BuildWorld(const Scenario& s, OrbaBank* save, int machineSlot, std::string* error) {
  Fixture_FreshGameState();
  GameStateHeader& header = g_gameState->header;  // the program's data version, as start-up sets it
  header.versionMajor = 3;
  header.versionMinor = 1;
  header.versionThird = 1;
  Scenario_Reseed(s);  // so two runs of one scenario are the same world
  Game_ReadUnitLimit();
  // The scenario's limit is written after the preference is read, so it wins; 0 leaves the
  // preference.
  if (s.unitLimit) g_gameState->settings.gameUnitLimit = uint16_t(s.unitLimit);
  Campaign_Create(kGameTypeSkirmish);
  if (!Campaign_SelectMission(s.map.c_str())) return Fail(error, "no map maps\\" + s.map + ".TRN");
  Mission_RegisterTypes();  // before the types, which name their default missions
  UnitType_LoadFirstPass();
  Player_ResetAll();
  const bool machine = machineSlot >= 0 && machineSlot < kPlayerSlots;
  // On a machine slot each other player becomes remote whatever its controller says. With -1 all
  // keep their own controllers.
  for (const ScenarioPlayer& p : s.players)
    Player_InitSlot(p.slot, machine && p.slot != machineSlot ? kControllerRemote : p.controller);
  if (machine) g_gameState->localPlayer = g_gameState->focusPlayer = uint8_t(machineSlot);
  g_gameState->playerCount = uint16_t(s.players.size());  // the path search shares its budget among them
  // Set before the session starts, which reads it; null means an ordinary start. It points at the
  // caller's bank, so the caller has to clear it before that bank goes away.
  g_gameState->loadSaveBank = save;
  g_gameState->endCountdown = -1;  // as the loading mode's first frame leaves it
  Game_StartSession();
  g_gameState->gameMode = kModeInGame;  // a running game, as a save from it expects
  if (machine) g_gameState->networkFlags |= kNetFlagNetworkGame;  // the start leaves none
  // A network session's ids: DPID 0 is the session itself, so slot numbers will not do.
  for (const ScenarioPlayer& p : s.players)
    if (machine) g_gameState->players[p.slot].dpid = 100 + p.slot;
  Los_RebuildAll(1);  // as the load thread does: with mapping off, every square counts as explored
  MapState& map = g_gameState->map;
  // Zero is a real wind speed, so only -1 leaves the map's own value.
  if (s.minWind >= 0) map.minWindSpeed = s.minWind;
  if (s.maxWind >= 0) map.maxWindSpeed = s.maxWind;
  return true;
}

}  // namespace

bool Scenario_Load(const Scenario& s, std::string* error, int machineSlot) {
  if (!BuildWorld(s, nullptr, machineSlot, error)) return false;
  for (const ScenarioPlayer& p : s.players) {
    // A skirmish's start: the base storage a commander would give (the given one, else room for
    // the stock; at least 200 each), then the stock.
    Player& player = g_gameState->players[p.slot];
    Game_SetPlayerStorage(&player, int32_t(p.metalStorage > 0 ? p.metalStorage : p.metal),
                          int32_t(p.energyStorage > 0 ? p.energyStorage : p.energy));
    // The stock is set as given, even above the storage: metal=1000 with metalstorage=300 still
    // starts with 1000.
    player.metal = p.metal;
    player.energy = p.energy;
    if (p.team < 0) continue;
    player.team = uint8_t(p.team);
    // The loop includes the player itself, so a teamed player is also its own ally. Each pass
    // fills one player's side only; the other side is filled when the outer loop reaches that
    // player.
    for (const ScenarioPlayer& q : s.players)
      if (q.team == p.team) player.alliances[q.slot] = 1;
  }
  std::vector<Unit*> placed;
  for (size_t i = 0; i < s.units.size(); ++i) {
    const ScenarioUnit& u = s.units[i];
    const uint32_t type = UnitType_FindByName(u.type.c_str());
    if (!type) return Fail(error, "UNIT" + std::to_string(i) + ": no unit type " + u.type);
    Unit* unit = Unit_Create(uint8_t(u.player), uint16_t(type), u.x << 16, 0, u.z << 16, u.built, 1, 0);
    if (!unit) return Fail(error, "UNIT" + std::to_string(i) + ": " + u.type + " cannot be created");
    // Zero keeps the health the unit was created with. Larger values are capped, so 500 on a type
    // with maxdamage 300 gives 300.
    if (u.health > 0) unit->health = int16_t(std::min(u.health, unit->type->maxdamage));
    // The two-bit field is cleared before the new value goes in; otherwise fire=0 could not
    // replace a type's default of 2.
    if (u.fire >= 0)
      unit->flags = (unit->flags & ~(3u << kUnitFlagStandingFireShift)) | uint32_t(u.fire) << kUnitFlagStandingFireShift;
    placed.push_back(unit);
  }
  // Aiming waits until every unit exists, since a target may be placed later than the unit that
  // aims at it.
  for (size_t i = 0; i < s.units.size(); ++i)
    if (s.units[i].aim >= 0) Unit_SetWeaponTargetUnit(placed[i], placed[size_t(s.units[i].aim)], 0);
  return GiveOrders(s, placed, error);
}

bool Scenario_Continue(const Scenario& s, const std::vector<uint8_t>& saved, std::string* error) {
  OrbaBank bank;
  if (!bank.LoadBankBytes(saved.data(), saved.size(), kSaveBankName, nullptr))
    return Fail(error, std::string("not a saved game of ") + kSaveBankName);
  if (!BuildWorld(s, &bank, -1, error)) return false;
  SaveGame_LoadAccounts(&bank);
  // The bank is a local object, so the global pointer to it must be cleared before returning.
  g_gameState->loadSaveBank = nullptr;
  return true;
}

bool Scenario_Save(std::vector<uint8_t>* out) {
  OrbaBank bank;
  SaveGame_WriteBank(&bank, nullptr, 0);
  return bank.BuildBankBytes(kSaveBankName, 1, out) != 0;
}

void Scenario_Reseed(const Scenario& s) {
  Math_SeedRandom(s.seed);
  Rand_Seed(s.seed);
}

void Scenario_RunTicks(int ticks) {
  for (int i = 0; i < ticks; ++i) {
    // One tick is made due for each call, so the run depends on the count asked for and not on
    // real time.
    g_gameState->clock.ticksDue = 1;
    Game_RunTick((g_gameState->networkFlags & kNetFlagNetworkGame) ? 1 : 0);  // a machine reads its inbox
  }
}

std::string Scenario_Summary(const Scenario& s) {
  std::string out;
  char line[160];
  for (const ScenarioPlayer& sp : s.players) {
    const Player& p = g_gameState->players[sp.slot];
    int orders = 0;
    // A player's units lie side by side in the array and lastUnit is included. Slots with type
    // index 0 are empty and add nothing. Background missions are not counted.
    for (const Unit* u = p.firstUnit; u && u <= p.lastUnit; ++u)
      for (const UnitMission* m = u->typeIndex ? u->missions : nullptr; m; m = m->next) ++orders;
    std::snprintf(line, sizeof line,
                  "player %d: %u units alive, %d orders queued, metal %.1f, energy %.1f, kills %u, losses %u\n",
                  sp.slot, unsigned(p.unitsAlive), orders, double(p.metal), double(p.energy), unsigned(p.kills),
                  unsigned(p.losses));
    out += line;
  }
  const ProjectilePool& pool = g_gameState->projectiles;
  int flying = 0;
  // The clamp keeps the loop inside the record array. Finished records can still occupy places in
  // the pool, so they are left out of the count.
  for (int i = 0; i < std::clamp(pool.count, 0, kProjectilePoolSize); ++i)
    flying += !(pool.records[i].flags & kProjectileFinished);
  std::snprintf(line, sizeof line, "projectiles in flight: %d\n", flying);
  return out + line;
}

void Scenario_Free() {
  // Without a game state there is nothing to end. The unit types go last because units point at
  // them.
  if (!g_gameState) return;
  Game_EndSession();
  UnitType_FreeAll();
}
