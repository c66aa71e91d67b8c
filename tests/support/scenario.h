// Scenarios: a world set up from a data folder and a VKS text naming the map, the players and
// their placed units, run headless tick by tick. The scenario runner kelvane_sim, the scenario
// tests and the whole-world benchmarks share it.
//
//   [SCENARIO]
//   {
//     map=greenvale;          maps\<map>.TRN of the data folder
//     seed=1;                 the game-logic generator's seed
//     unitlimit=20;           optional: else the preference "UnitLimit"
//     [PLAYER0] { controller=1; metal=1000; energy=1000; }    block number = slot 0..9
//     [UNIT0] { player=0; type=DEMOTANK; x=200; z=300; built=1; }    x, z in pixels
//   }
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScenarioPlayer {
  int slot;
  int controller;  // 1 human, 2 computer
  float metal, energy;
};

struct ScenarioUnit {
  int player;
  std::string type;
  int32_t x, z;  // pixels
  int built;
};

struct Scenario {
  std::string map;
  uint32_t seed = 1;
  int unitLimit = 0;  // 0: the preference
  std::vector<ScenarioPlayer> players;
  std::vector<ScenarioUnit> units;
};

// The scenario of the text; false with the reason in *error.
bool Scenario_Parse(const std::string& text, Scenario* out, std::string* error);
// Builds the world from the content root as a skirmish starts: a fresh game state, the unit
// types' first pass, the players, the game start's world, the unit array, then the placed
// units. False with the reason when the map is missing or a unit cannot be placed.
bool Scenario_Load(const Scenario& scenario, std::string* error);
// Runs that many simulation ticks.
void Scenario_RunTicks(int ticks);
// Units alive and resources of every player in the scenario, one line each.
std::string Scenario_Summary(const Scenario& scenario);
// Frees the world Scenario_Load built, as a session ends.
void Scenario_Free();
