// A small world of units for tests of deaths, captures and construction: its own game state
// with players in slots (network id 100 + slot), unit types the test can change, the unit
// array, and a network game whose sends collect in the outbox. Two of them make a two-machine
// test: each is made current before it is used.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"

class UnitWorld {
 public:
  // Types 1.. are the names (usable, no limit, mobile, a 2 x 2 footprint, maxdamage 100, no
  // corpse); players are (slot, controller) pairs.
  UnitWorld(const std::vector<std::string>& typeNames, const std::vector<std::pair<int, uint8_t>>& players,
            uint16_t unitLimit = 10);
  ~UnitWorld();
  UnitWorld(const UnitWorld&) = delete;
  UnitWorld& operator=(const UnitWorld&) = delete;

  void MakeCurrent() { g_gameState = state_; }
  // Lays out the unit array again after the types or players changed.
  void Reset();
  Unit& unit(uint32_t n) { return state_->units[n]; }
  Player& player(int slot) { return state_->players[slot]; }
  static int32_t Dpid(int slot) { return 100 + slot; }
  // A finished (or unbuilt) unit of the type for the player at (x, z) pixels; must succeed.
  Unit* Create(int slot, uint16_t type, int32_t x = 64, int32_t z = 64, int built = 1);
  // What the tick pass does with every unit flagged as dying.
  void KillDying();
  // Takes the messages sent so far, in order.
  std::vector<NetMessage> TakeSent();
  // Makes this world current and hands it each message as if it came from its sender.
  void Receive(const std::vector<NetMessage>& messages);

  std::vector<UnitType> types;

 private:
  GameState* state_;
};
