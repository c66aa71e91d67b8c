// An economy for tests and benchmarks: in a fresh game state, players whose unit ranges are
// units of their own, each unit with a type of its own, existing, finished and bound to its
// player's account; each player gets its own account too.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "world/economy.h"
#include "world/unittypes.h"
#include "world/units.h"

class EconomyWorld {
 public:
  EconomyWorld(int players, int unitsPerPlayer, uint8_t controller = 1);
  EconomyWorld(const EconomyWorld&) = delete;
  EconomyWorld& operator=(const EconomyWorld&) = delete;

  Player& player(int p);
  Unit& unit(int p, int i);       // the i-th unit of player p
  UnitType& type(int p, int i);   // that unit's own type
  // A switched-on building of the player with the type's energyuse.
  Unit& building(int p, int i, float energyuse);
  // The economy step of every player in slot order.
  void Step();

 private:
  int unitsPerPlayer_;
  std::vector<Unit> units_;
  std::vector<UnitType> types_;
  std::vector<ResourceAccount> accounts_;
};
