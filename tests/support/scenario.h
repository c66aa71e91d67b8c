// Scenarios: a world set up from a data folder and a VKS text naming the map, the players and
// their placed units, run headless tick by tick. The scenario runner kelvane_sim, the scenario
// tests and the whole-world benchmarks share it.
//
//   [SCENARIO]
//   {
//     map=greenvale;          maps\<map>.TRN of the data folder
//     seed=1;                 the game-logic generator's seed
//     unitlimit=20;           optional: else the preference "UnitLimit"
//     minwind=0; maxwind=0;   optional: the wind's range instead of the map's
//     [PLAYER0] { controller=1; metal=1000; energy=1000; }    block number = slot 0..9
//                             optional metalstorage, energystorage: the base storage a
//                             commander would give (else room for the stock; at least 200);
//                             optional team=0..4: the players of one team are allies
//     [UNIT0]                 x, z in pixels
//     {
//       player=0; type=DEMOTANK; x=200; z=300; built=1;
//       aim=1;                optional: its first weapon's target is scenario unit 1
//       [ORDER0] { mission=Move_Ground; x=400; z=300; }   first orders, queued in number order:
//       [ORDER1] { mission=Wait; after=40; }              a mission type by name; optional point,
//     }                                                   target=<UNIT number>, param1, param2,
//   }                                                     after: no call before that game tick,
//                                                         build=<unit type>: param1 is its index
//   A unit's optional health=N starts it damaged (at most its type's maxdamage); fire=0..2 sets
//   its standing fire order (0 hold fire, 1 return fire, 2 fire at will).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScenarioPlayer {
  int slot;
  int controller;  // 1 human, 2 computer
  float metal, energy;
  float metalStorage = 0, energyStorage = 0;  // 0: room for the stock
  int team = -1;  // 0..4; -1 none
};

struct ScenarioOrder {
  std::string mission;  // a mission type's name
  bool hasPosition;
  int32_t x, z;  // pixels
  int target;    // index of a scenario unit, -1 none
  int32_t param1, param2;
  int32_t after;  // game tick before which the mission is not called, 0 at once
  std::string build;  // a unit type's name for param1, "" none
};

struct ScenarioUnit {
  int player;
  std::string type;
  int32_t x, z;  // pixels
  int built;
  int aim = -1;  // index of a scenario unit its first weapon aims at, -1 none
  std::vector<ScenarioOrder> orders = {};
  int32_t health = 0;  // 0: the type's maxdamage
  int fire = -1;       // the standing fire order 0..2; -1 the type's
};

struct Scenario {
  std::string map;
  uint32_t seed = 1;
  int unitLimit = 0;  // 0: the preference
  int32_t minWind = -1, maxWind = -1;  // -1: the map's
  std::vector<ScenarioPlayer> players;
  std::vector<ScenarioUnit> units;
};

// The scenario of the text; false with the reason in *error.
bool Scenario_Parse(const std::string& text, Scenario* out, std::string* error);
// Builds the world from the content root as a skirmish starts: a fresh game state, the unit
// types' first pass, the players, the game start's world, the unit array, the sight (mapping
// off: the whole map is known), then the placed units and their orders. False with the reason
// when the map is missing, a unit cannot be placed or an order names no mission type.
// With a machine slot of 0..9 the world is that player's machine in a network game: the other
// players are remote (network id = slot), their units run from the messages this machine
// receives, and what it sends collects in the outbox. The new world is left current
// (g_gameState); a test keeps its pointer to make it current again beside another.
bool Scenario_Load(const Scenario& scenario, std::string* error, int machineSlot = -1);
// Builds the scenario's world as a saved game's start does (its players, no units and no map
// features), then reads the saved game into it. False with the reason when the bytes are not
// a saved game or the world cannot be built.
bool Scenario_Continue(const Scenario& scenario, const std::vector<uint8_t>& saved, std::string* error);
// The running world as the bytes of a saved-game file.
bool Scenario_Save(std::vector<uint8_t>* out);
// Seeds both generators from the scenario's seed again. A saved game does not hold them, so a
// run that saves and the run that continues from its file reseed at the save to share a future.
void Scenario_Reseed(const Scenario& scenario);
// Runs that many simulation ticks.
void Scenario_RunTicks(int ticks);
// Units alive, orders queued, resources, kills and losses of every player in the scenario, one
// line each, then the projectiles in flight.
std::string Scenario_Summary(const Scenario& scenario);
// Frees the world Scenario_Load built, as a session ends.
void Scenario_Free();
