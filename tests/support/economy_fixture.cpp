/*
 * Sets up players, units, unit types and accounts in vectors sized once by the constructor and
 * ties them together with raw pointers, so those vectors must never grow. The players themselves
 * live in g_gameState, and Step runs the economy update over them.
 */
#include "tests/support/economy_fixture.h"

#include "foundation/gamestate.h"
#include "tests/support/session_fixture.h"

// Element 0 of units_ and types_ is left out of the ranges, so unit numbers start at 1. With 2
// players of 3 units, player 0 holds 1..3 and player 1 holds 4..6, both ends included.
EconomyWorld::EconomyWorld(int players, int unitsPerPlayer, uint8_t controller)
    : unitsPerPlayer_(unitsPerPlayer),
      units_(size_t(players) * unitsPerPlayer + 1),
      types_(units_.size()),
      accounts_(size_t(players)) {
  Fixture_FreshGameState();
  for (int p = 0; p < players; ++p) {
    Player& pl = Fixture_AddPlayer(p, controller, p + 1);
    pl.firstUnit = &units_[size_t(p) * unitsPerPlayer + 1];
    pl.lastUnit = &units_[size_t(p + 1) * unitsPerPlayer];
    pl.firstUnitNumber = uint16_t(p * unitsPerPlayer + 1);
    pl.lastUnitNumber = uint16_t((p + 1) * unitsPerPlayer);
    pl.account = &accounts_[size_t(p)];
    Economy_InitAccount(pl.account, p);
    for (int i = 0; i < unitsPerPlayer; ++i) {
      Unit& u = unit(p, i);
      u.typeIndex = 1;
      u.unitNumber = uint16_t(&u - units_.data());
      u.type = &type(p, i);
      u.owner = &pl;
      u.flags = kUnitFlagExists;
      Economy_InitAccount(&u.account, p);
    }
  }
}

Player& EconomyWorld::player(int p) { return g_gameState->players[p]; }
Unit& EconomyWorld::unit(int p, int i) { return units_[size_t(p) * unitsPerPlayer_ + i + 1]; }
UnitType& EconomyWorld::type(int p, int i) { return types_[size_t(p) * unitsPerPlayer_ + i + 1]; }

Unit& EconomyWorld::building(int p, int i, float energyuse) {
  Unit& u = unit(p, i);
  // Or-ing keeps the kUnitFlagExists set by the constructor.
  u.flags |= kUnitFlagBuilding;
  u.activity |= kActivityActive;
  type(p, i).energyuse = energyuse;
  return u;
}

void EconomyWorld::Step() {
  for (size_t p = 0; p < accounts_.size(); ++p) Economy_UpdatePlayer(&player(int(p)));
}
