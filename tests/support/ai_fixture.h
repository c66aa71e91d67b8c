// A small world for the computer players: the combat world (player 0 the local human, 1 a
// computer, 2 remote; flat 64 x 64 cells), the mission types and profile commands, squads, and
// for each local player an army and a computer-player state made as a game start makes them.
// The unit types' names must be given in sorted order (the look-up by name is a binary search).
#pragma once
#include <string>
#include <vector>

#include "tests/support/combat_fixture.h"

struct AiPlayerState;

class FixtureAiWorld {
 public:
  explicit FixtureAiWorld(const std::vector<std::string>& typeNames, int unitLimit = 20);
  ~FixtureAiWorld();
  FixtureAiWorld(const FixtureAiWorld&) = delete;
  FixtureAiWorld& operator=(const FixtureAiWorld&) = delete;

  // The states and armies again, after the test changed the types (vectors sized anew).
  void Remake();
  AiPlayerState& State(int slot);
  UnitType& Type(int i) { return combat.Type(i); }
  Unit* Place(int player, int type, int32_t x, int32_t z) { return combat.Place(player, type, x, z); }

  FixtureCombatWorld combat;

 private:
  void Make();
  void Free();
};
