/*
 * Runs the economy step on worlds of one or two players with up to three units each, and compares
 * stocks, totals and unit accounts with values worked out by hand. The step tests set stocks,
 * storage and unit types, call Step to settle one tick, and read the outcome from the Player and
 * the units' accounts. A shortage left in an account decides what the next tick serves and
 * accepts, so several tests step more than once. Requests, immediate takes, the rollover of one
 * half and the saved box are tested by calling their functions directly, without a step.
 * Difficulty, wind and clock come from the global g_gameState.
 */
#include "world/economy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "tests/support/economy_fixture.h"

namespace {

// ---- demand, shortages and their shares ----

TEST(EconomyStep, TwoBuildingsAskingTwiceTheStockAreEachShortByHalfAndUnpoweredNextTick) {
  EconomyWorld w(1, 2);
  Player& p = w.player(0);
  // 100 in stock against a demand of 2 x 100 gives a ratio of 0.5, so 50 of each building's 100
  // stays unserved.
  p.energy = 100.0f;
  for (int i = 0; i < 2; ++i) {
    w.building(0, i, 100.0f);
    w.type(0, i).makesmetal = 1;  // makes metal only while powered
    w.type(0, i).energystorage = 500.0f;
  }
  w.Step();
  EXPECT_EQ(p.energy, 0.0f);
  EXPECT_EQ(p.energyUsed, 200.0f);
  // Both metal makers still ran: no shortage existed when they made their requests. The lack is
  // found when the tick is settled and stops them one tick later.
  EXPECT_EQ(p.metalProduced, 2.0f);
  EXPECT_EQ(p.energyStorage, 1000.0f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w.unit(0, i).account.energy.shortage, 50.0f) << i;
    EXPECT_EQ(w.unit(0, i).account.energy.requestedLast, 100.0f) << i;
    EXPECT_EQ(w.unit(0, i).account.energy.accepted, 0.0f) << i;
  }
  w.Step();  // nothing to serve the shortage with: it stays, and the requests are refused
  EXPECT_EQ(p.metalProduced, 0.0f);
  // The use counts what was asked for, so the two refused requests of 100 still show as 200.
  EXPECT_EQ(p.energyUsed, 200.0f);
  EXPECT_EQ(p.energy, 0.0f);
  // A refused request adds nothing to the debt. If it did, the shortage would have grown from 50
  // to 150.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(w.unit(0, i).account.energy.shortage, 50.0f) << i;
}

TEST(EconomyStep, AShortageIsSharedByRatioAndServedBeforeNewDemand) {
  EconomyWorld w(1, 3);
  Player& p = w.player(0);
  p.energy = 25.0f;
  // The stock is cut to the storage at the end of a tick. Without this base storage the 5 left
  // over by the second step would be wasted before the third could use them.
  p.flags = kPlayerAddStorage;
  p.baseEnergyStorage = 1000.0f;
  const float use[3] = {16.0f, 32.0f, 52.0f};
  for (int i = 0; i < 3; ++i) w.building(0, i, use[i]);
  // 25 of 100 served: ratio 0.25, each short by three quarters of its demand.
  w.Step();
  // 16 x 0.75 = 12, 32 x 0.75 = 24 and 52 x 0.75 = 39: together the 75 that the next tick has to
  // pay back.
  const float shortage[3] = {12.0f, 24.0f, 39.0f};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.unit(0, i).account.energy.shortage, shortage[i]) << i;
  EXPECT_EQ(p.energy, 0.0f);
  // 80 produced: the old shortage of 75 takes it first; the new requests were refused.
  p.account->energy.produced = 80.0f;
  w.Step();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.unit(0, i).account.energy.shortage, 0.0f) << i;
    // requestedLast records the demand even though the request was refused in this tick.
    EXPECT_EQ(w.unit(0, i).account.energy.requestedLast, use[i]) << i;
  }
  // 80 - 75 = 5. The new demand of 100 drew nothing, or the stock would be 0.
  EXPECT_EQ(p.energy, 5.0f);
  EXPECT_EQ(p.energyProduced, 80.0f);
  // Cleared, the buildings are served again: 100 asked of 5 + 95.
  p.account->energy.produced = 95.0f;
  w.Step();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.unit(0, i).account.energy.shortage, 0.0f) << i;
  EXPECT_EQ(p.energy, 0.0f);
  // Three ticks at 100 each, the refused one included. Production is 80 + 95.
  EXPECT_EQ(p.totalEnergyConsumed, 300.0);
  EXPECT_EQ(p.totalEnergyProduced, 175.0);
}

TEST(EconomyStep, AThousandTicksFillTheStorageAndThenWasteTheSurplus) {
  // A human player gains 3 - 2 a tick, a medium computer player 10 x 0.7 - 6.5: the stocks
  // reach the storage of 500 at ticks 500 and 1000.
  EconomyWorld w(2, 2);
  g_gameState->settings.difficulty = 1;
  w.player(1).controller = kControllerComputer;
  // A negative energyuse produces and a positive one consumes. The first index is the player, the
  // second the unit.
  const float use[2][2] = {{-3.0f, 2.0f}, {-10.0f, 6.5f}};
  for (int p = 0; p < 2; ++p) {
    w.player(p).flags = kPlayerAddStorage;
    w.player(p).baseEnergyStorage = 500.0f;
    for (int i = 0; i < 2; ++i) w.building(p, i, use[p][i]);
  }
  for (int t = 0; t < 1000; ++t) w.Step();
  EXPECT_EQ(w.player(0).energy, 500.0f);
  // The human player is full after 500 ticks, and the other 500 ticks waste 1 each: 3000 - 2000 =
  // 500 kept + 500 wasted.
  EXPECT_EQ(w.player(0).energyWasted, 500.0);
  EXPECT_EQ(w.player(0).totalEnergyProduced, 3000.0);
  EXPECT_EQ(w.player(0).totalEnergyConsumed, 2000.0);
  EXPECT_EQ(w.player(1).energy, 500.0f);
  // 7 - 6.5 = 0.5 a tick fills the 500 exactly with the last tick, so nothing spills over.
  EXPECT_EQ(w.player(1).energyWasted, 0.0);
  EXPECT_EQ(w.player(1).totalEnergyProduced, 7000.0);
  // The stocks start empty, so a shortage of 0 also shows that a tick's production serves the
  // demand of the same tick.
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(w.unit(p, i).account.energy.shortage, 0.0f) << p << i;
}

// ---- production of one unit in one tick ----

struct ProductionCase {
  const char* name;
  // Runs after the world of one player and one unit exists and before its single step. It changes
  // only what the case is about.
  std::function<void(EconomyWorld&)> setup;
  // The expected totals of the player. With one unit in the world, the two production values must
  // also appear in that unit's account.
  float energyProduced, energyUsed, metalProduced;
};

TEST(EconomyStep, ProductionOfOneUnitFollowsItsKindAndState) {
  const std::vector<ProductionCase> cases = {
      {"extractor with negative energyuse is never powered",
       [](EconomyWorld& w) {
         // The unit does produce its 5 energy, yet extracts nothing: a negative energyuse does not
         // count as being powered, unlike the 0 of the next case.
         w.building(0, 0, -5.0f).extractionRate = 3.0f;
         w.type(0, 0).extractsmetal = 0.5f;
       },
       5.0f, 0.0f, 0.0f},
      {"extractor with energyuse 0 always extracts",
       [](EconomyWorld& w) {
         // The yield equals the unit's extractionRate of 3. The type's extractsmetal of 0.5 does
         // not scale it.
         w.building(0, 0, 0.0f).extractionRate = 3.0f;
         w.type(0, 0).extractsmetal = 0.5f;
       },
       0.0f, 0.0f, 3.0f},
      {"extractor that is off extracts nothing",
       [](EconomyWorld& w) {
         w.building(0, 0, 0.0f).extractionRate = 3.0f;
         // building() leaves the unit switched on, so it has to be switched off afterwards.
         w.unit(0, 0).activity = 0;
         w.type(0, 0).extractsmetal = 0.5f;
       },
       0.0f, 0.0f, 0.0f},
      {"extraction comes before the metal maker",
       [](EconomyWorld& w) {
         // The result is 3, neither 7 nor 10: a type that extracts does not also work as a metal
         // maker.
         w.building(0, 0, 2.0f).extractionRate = 3.0f;
         w.type(0, 0).extractsmetal = 0.5f;
         w.type(0, 0).makesmetal = 7;
       },
       0.0f, 2.0f, 3.0f},
      {"metal maker",
       [](EconomyWorld& w) {
         w.building(0, 0, 10.0f);
         w.type(0, 0).makesmetal = 1;
       },
       0.0f, 10.0f, 1.0f},
      {"wind generator at strength 0.5",
       [](EconomyWorld& w) {
         w.building(0, 0, 0.0f);
         // 20 x 0.5 = 10. The strength is a factor on the type's value, as is the tidal strength
         // below: 12 x 0.25 = 3.
         w.type(0, 0).windgenerator = 20.0f;
         g_gameState->wind.strength = 0.5f;
       },
       10.0f, 0.0f, 0.0f},
      {"tidal generator at the map's strength 0.25",
       [](EconomyWorld& w) {
         w.building(0, 0, 0.0f);
         w.type(0, 0).tidalgenerator = 12.0f;
         g_gameState->map.tidalStrength = 0.25f;
       },
       3.0f, 0.0f, 0.0f},
      {"building that is off makes nothing from its energyuse",
       [](EconomyWorld& w) { w.building(0, 0, -10.0f).activity = 0; }, 0.0f, 0.0f, 0.0f},
      {"moving unit uses energy",
       [](EconomyWorld& w) {
         // Movement alone makes the unit pay its energyuse. The next case, without this flag, uses
         // nothing.
         w.unit(0, 0).flags |= 0x4;  // move rate 1
         w.type(0, 0).energyuse = 3.0f;
       },
       0.0f, 3.0f, 0.0f},
      {"standing unit that is off uses nothing",
       [](EconomyWorld& w) { w.type(0, 0).energyuse = 3.0f; }, 0.0f, 0.0f, 0.0f},
      {"mobile unit that is on with negative energyuse produces",
       [](EconomyWorld& w) {
         w.unit(0, 0).activity = kActivityActive;
         w.type(0, 0).energyuse = -4.0f;
       },
       4.0f, 0.0f, 0.0f},
      {"finished unit makes energy and metal",
       [](EconomyWorld& w) {
         w.type(0, 0).energymake = 4.0f;
         w.type(0, 0).metalmake = 0.5f;
       },
       4.0f, 0.0f, 0.5f},
      {"unfinished unit makes nothing",
       [](EconomyWorld& w) {
         w.type(0, 0).energymake = 4.0f;
         w.type(0, 0).metalmake = 0.5f;
         // Half of the construction is still to do. Production from energymake and metalmake needs
         // a finished unit.
         w.unit(0, 0).buildFractionLeft = 0.5f;
       },
       0.0f, 0.0f, 0.0f},
      {"easy computer player gets half",
       [](EconomyWorld& w) {
         w.player(0).controller = kControllerComputer;
         g_gameState->settings.difficulty = 0;
         // The handicap covers both sources of energy, the negative energyuse and energymake: (10
         // + 4) x 0.5 = 7.
         w.building(0, 0, -10.0f);
         w.type(0, 0).energymake = 4.0f;
       },
       7.0f, 0.0f, 0.0f},
      {"medium computer player gets 0.7",
       [](EconomyWorld& w) {
         w.player(0).controller = kControllerComputer;
         g_gameState->settings.difficulty = 1;
         w.building(0, 0, -10.0f);  // 10 x 0.7f rounds to 7 in float
       },
       7.0f, 0.0f, 0.0f},
      {"hard computer player gets all",
       [](EconomyWorld& w) {
         w.player(0).controller = kControllerComputer;
         g_gameState->settings.difficulty = 2;
         w.building(0, 0, -10.0f);
       },
       10.0f, 0.0f, 0.0f},
      {"a unit that does not exist is left out",
       [](EconomyWorld& w) {
         w.type(0, 0).energymake = 4.0f;
         // Clearing the flags removes the unit from the economy, although its type still has an
         // energymake of 4.
         w.unit(0, 0).flags = 0;
       },
       0.0f, 0.0f, 0.0f},
  };
  for (const ProductionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EconomyWorld w(1, 1);
    // The wind is global state. It is calmed before setup runs, so that the wind case can still
    // set its own strength.
    g_gameState->wind.strength = 0.0f;
    w.player(0).energy = 100.0f;
    c.setup(w);
    w.Step();
    EXPECT_EQ(w.player(0).energyProduced, c.energyProduced);
    EXPECT_EQ(w.player(0).energyUsed, c.energyUsed);
    EXPECT_EQ(w.player(0).metalProduced, c.metalProduced);
    // The unit's own record holds the amount after the handicap, such as 7 and not 14 for the easy
    // computer player.
    EXPECT_EQ(w.unit(0, 0).account.energy.producedLast, c.energyProduced);
    EXPECT_EQ(w.unit(0, 0).account.metal.producedLast, c.metalProduced);
  }
  g_gameState->wind.strength = 0.0f;
}

TEST(EconomyStep, TheHandicapIsHalfForAnEasyComputerPlayerAndWholeForAHuman) {
  EconomyWorld w(1, 0);
  w.player(0).controller = kControllerComputer;
  g_gameState->settings.difficulty = 0;
  EXPECT_EQ(Economy_GetHandicap(&w.player(0)), 0.5f);
  // The difficulty stays at easy here, so the whole handicap comes from the controller alone.
  w.player(0).controller = kControllerHuman;
  EXPECT_EQ(Economy_GetHandicap(&w.player(0)), 1.0f);
}

// ---- storage and waste ----

TEST(EconomyStep, StorageIsRebuiltEveryTickAndTheExcessIsWasted) {
  EconomyWorld w(1, 2);
  Player& p = w.player(0);
  p.energy = 90.0f;
  w.type(0, 0).energystorage = 100.0f;
  w.type(0, 1).energymake = 30.0f;
  w.Step();  // 90 + 30 against 100
  EXPECT_EQ(p.energyStorage, 100.0f);
  EXPECT_EQ(p.energy, 100.0f);
  EXPECT_EQ(p.energyWasted, 20.0);
  // The storage is summed anew from the existing units in each step, so losing this one drops the
  // limit to 0 at once.
  w.unit(0, 0).flags = 0;  // the storage building is gone
  w.Step();
  EXPECT_EQ(p.energyStorage, 0.0f);
  EXPECT_EQ(p.energy, 0.0f);
  // The 100 in stock and the 30 just made are both lost: 20 + 130 = 150.
  EXPECT_EQ(p.energyWasted, 150.0);
  p.flags = kPlayerAddStorage;  // the commander's base storage counts
  p.baseEnergyStorage = 50.0f;
  p.baseMetalStorage = 8.0f;
  w.Step();
  EXPECT_EQ(p.energyStorage, 50.0f);
  EXPECT_EQ(p.metalStorage, 8.0f);
  // The stock was 0, so the 30 made in this tick fit into the 50 and the waste stays at 150.
  EXPECT_EQ(p.energy, 30.0f);
  EXPECT_EQ(p.energyWasted, 150.0);
}

TEST(EconomyStep, NegativeStocksAndStoragesGiveNoInfinityOrNaN) {
  EconomyWorld w(1, 2);
  Player& p = w.player(0);
  p.energy = -50.0f;  // a stock driven below 0
  w.building(0, 0, 10.0f);
  p.metal = 50.0f;
  // The negative sum acts as a limit of 0: exactly the 50 in stock are wasted, not 150.
  w.type(0, 1).metalstorage = -100.0f;  // a type with a negative storage
  w.Step();
  EXPECT_EQ(w.unit(0, 0).account.energy.shortage, 10.0f);  // nothing served: ratio 0
  EXPECT_EQ(p.energy, 0.0f);
  EXPECT_EQ(p.metal, 0.0f);
  EXPECT_EQ(p.metalWasted, 50.0);
  w.Step();
  // The second step adds no new shortage, because a unit that is short has its request refused.
  EXPECT_EQ(w.unit(0, 0).account.energy.shortage, 10.0f);
  EXPECT_EQ(p.energy, 0.0f);
}

// ---- cloaking ----

struct CloakCase {
  const char* name;
  uint32_t flags;
  // The first tick at which cloaking is allowed again: 100 passes at tick 100, 101 does not.
  int32_t blockTime;
  float stockAfter;
  bool cloaked;
};

TEST(EconomyStep, CloakingIsPaidFromTheStockEachTickOrSwitchedOff) {
  // cloakcost 10.7 costs 10 (truncated), moving 20.9 costs 20; the stock holds 15 at tick 100.
  const std::vector<CloakCase> cases = {
      {"standing, paid", kUnitFlagCloakWanted, 100, 5.0f, true},
      {"moving, cannot pay", kUnitFlagCloakWanted | 0x8, 0, 15.0f, false},
      {"enemy near", kUnitFlagCloakWanted | kUnitFlagEnemyNear, 0, 15.0f, false},
      {"blocked for one more tick", kUnitFlagCloakWanted, 101, 15.0f, false},
      {"not wanted", 0, 0, 15.0f, false},
  };
  for (const CloakCase& c : cases) {
    SCOPED_TRACE(c.name);
    EconomyWorld w(1, 1);
    g_gameState->clock.gameTime = 100;
    Player& p = w.player(0);
    p.energy = 15.0f;
    // Without storage the rest of the stock would be cut to 0 at the end of the tick, and
    // stockAfter could not be told apart from waste.
    p.flags = kPlayerAddStorage;
    p.baseEnergyStorage = 1000.0f;
    Unit& u = w.unit(0, 0);
    u.flags |= c.flags;
    u.cloakBlockTime = c.blockTime;
    // The unit starts out cloaked, so the failing cases prove that the step clears the bit and
    // does not merely refrain from setting it.
    u.activity = kActivityCloaked;
    w.type(0, 0).cloakcost = 10.7f;
    w.type(0, 0).cloakcostmoving = 20.9f;
    w.Step();
    EXPECT_EQ(p.energy, c.stockAfter);
    // A cloak that is not paid for must not show up as use: 15 - 15 = 0 in the refused cases, 10
    // in the paid one.
    EXPECT_EQ(p.energyUsed, 15.0f - c.stockAfter);
    EXPECT_EQ(bool(u.activity & kActivityCloaked), c.cloaked);
  }
}

// ---- requests and immediate takes ----

TEST(EconomyAccount, RequestsAreAcceptedOnlyWithoutAShortage) {
  EconomyWorld w(1, 0);
  ResourceAccount a;
  Economy_InitAccount(&a, 0);
  EXPECT_EQ(a.owner, &w.player(0));
  EXPECT_EQ(Economy_UseEnergy(&a, 4.0f), 1);
  EXPECT_EQ(Economy_UseResources(&a, 1.0f, 2.0f), 1);
  EXPECT_EQ(a.energy.requested, 5.0f);
  EXPECT_EQ(a.energy.accepted, 5.0f);
  EXPECT_EQ(a.metal.accepted, 2.0f);
  a.metal.shortage = 0.5f;
  EXPECT_EQ(Economy_UseEnergy(&a, 1.0f), 1);  // only the energy shortage counts here
  // A request for both resources needs both halves without a shortage. Here the metal shortage
  // also keeps the energy part from being accepted.
  EXPECT_EQ(Economy_UseResources(&a, 1.0f, 2.0f), 0);
  // 4 + 1 + 1 + 1: the refused request is counted as requested, while accepted stays at 6.
  EXPECT_EQ(a.energy.requested, 7.0f);
  EXPECT_EQ(a.metal.requested, 4.0f);
  EXPECT_EQ(a.energy.accepted, 6.0f);
  EXPECT_EQ(a.metal.accepted, 2.0f);
  a.energy.shortage = 0.5f;
  EXPECT_EQ(Economy_UseEnergy(&a, 1.0f), 0);
  EXPECT_EQ(a.energy.requested, 8.0f);
  EXPECT_EQ(a.energy.accepted, 6.0f);
  // An index just past the player records gives an account without an owner, and its halves are
  // cleared as well.
  Economy_InitAccount(&a, kPlayerRecords);
  EXPECT_EQ(a.owner, nullptr);
  EXPECT_EQ(a.energy.requested, 0.0f);
}

TEST(EconomyAccount, ImmediateTakesNeedTheWholeAmountAndChangeNothingOtherwise) {
  EconomyWorld w(1, 0);
  Player& p = w.player(0);
  p.energy = 5.0f;
  p.metal = 3.0f;
  ResourceAccount a;
  Economy_InitAccount(&a, 0);
  EXPECT_EQ(Economy_TakeEnergy(&a, 6.0f), 0);
  // Energy would suffice but metal does not, and the next call is the reverse. Both amounts are
  // checked before either stock is touched.
  EXPECT_EQ(Economy_TakeResources(&a, 5.0f, 3.5f), 0);
  EXPECT_EQ(Economy_TakeResources(&a, 5.5f, 3.0f), 0);
  EXPECT_EQ(p.energy, 5.0f);
  EXPECT_EQ(p.metal, 3.0f);
  EXPECT_EQ(a.energy.requested, 0.0f);
  EXPECT_EQ(a.metal.requested, 0.0f);
  EXPECT_EQ(Economy_TakeResources(&a, 4.0f, 3.0f), 1);
  // A take of 0 succeeds on an empty metal stock, since the whole amount is there.
  EXPECT_EQ(Economy_TakeMetal(&a, 0.0f), 1);
  EXPECT_EQ(Economy_TakeEnergy(&a, 1.0f), 1);
  EXPECT_EQ(p.energy, 0.0f);
  EXPECT_EQ(p.metal, 0.0f);
  // 4 + 1: the failed takes left no trace in the account.
  EXPECT_EQ(a.energy.requested, 5.0f);
  EXPECT_EQ(a.metal.requested, 3.0f);
  // Without an owner there is no stock to take from, so even an amount of 0 is refused.
  ResourceAccount unbound{};
  EXPECT_EQ(Economy_TakeEnergy(&unbound, 0.0f), 0);
}

TEST(EconomyAccount, RollOverOfOneHalf) {
  // The ratio 0.5 serves half of the 6 and 0.25 a quarter of the 8. The unserved 3 and 6 add up to
  // the new shortage of 9, while 3 and 4 move to the Last fields.
  ResourceHalf h = {3.0f, 4.0f, 8.0f, 6.0f, 1.0f, 2.0f};
  Economy_RollOverHalf(&h, 0.5f, 0.25f);  // 6 - 3 + (8 - 2)
  EXPECT_EQ(h.shortage, 9.0f);
  EXPECT_EQ(h.producedLast, 3.0f);
  EXPECT_EQ(h.requestedLast, 4.0f);
  EXPECT_EQ(h.produced, 0.0f);
  EXPECT_EQ(h.requested, 0.0f);
  EXPECT_EQ(h.accepted, 0.0f);
}

// ---- the saved box ----

ResourceAccount SampleAccount() {
  // Twelve different values, negative ones among them, so that two swapped fields or halves cannot
  // pass unnoticed.
  ResourceAccount a{};
  a.energy = {1.0f, 2.5f, 0.25f, 100.0f, -3.0f, 7.0f};
  a.metal = {0.5f, 0.0f, 12.0f, 1e-3f, 65536.0f, -2.5f};
  return a;
}

// Compares the bits of the two halves, which is stricter than float equality, and leaves out the
// owner.
void ExpectSameHalves(const ResourceAccount& a, const ResourceAccount& b) {
  EXPECT_EQ(std::memcmp(&a.energy, &b.energy, sizeof a.energy), 0);
  EXPECT_EQ(std::memcmp(&a.metal, &b.metal, sizeof a.metal), 0);
}

// Returns the data of the first named box that matches, whatever its account, or null. The pointer
// leads into the bank, so it must not be used after the bank changes.
const std::vector<uint8_t>* Box(const OrbaBank& bank, const char* name) {
  for (const OrbaAccount& acc : bank.Data()->accounts)
    for (const OrbaBox& box : acc.boxes)
      if (box.named && box.name == name) return &box.data;
  return nullptr;
}

TEST(EconomySave, TheBoxHoldsBothHalvesAsLittleEndianFloatsAndLoadsBack) {
  EconomyWorld w(1, 0);
  Unit u;
  u.typeIndex = 1;
  u.unitNumber = 0x2a;
  const ResourceAccount saved = SampleAccount();
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Units");
  Economy_SaveAccount(&saved, &u, &bank);
  // The name is u, the unit number as four lower-case hex digits, then acc: 0x2a gives 002a.
  const std::vector<uint8_t>* box = Box(bank, "u002aacc");
  ASSERT_NE(box, nullptr);
  // Two halves of six 4-byte floats. Energy fills bytes 0 to 23 and metal bytes 24 to 47.
  ASSERT_EQ(box->size(), 48u);
  const std::vector<uint8_t> first = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0x40};  // 1.0, 2.5
  EXPECT_EQ(std::vector<uint8_t>(box->begin(), box->begin() + 8), first);
  const std::vector<uint8_t> metalFirst = {0x00, 0x00, 0x00, 0x3F};  // 0.5
  EXPECT_EQ(std::vector<uint8_t>(box->begin() + 24, box->begin() + 28), metalFirst);
  const std::vector<uint8_t> last = {0x00, 0x00, 0x20, 0xC0};  // -2.5
  EXPECT_EQ(std::vector<uint8_t>(box->begin() + 44, box->end()), last);

  // Through the bank's bytes and back.
  std::vector<uint8_t> bytes;
  ASSERT_EQ(bank.BuildBankBytes("Save", 0, &bytes), 1);
  OrbaBank back;
  ASSERT_EQ(back.LoadBankBytes(bytes.data(), bytes.size(), "Save", nullptr), 1);
  // The account has to be selected again, as this is a different bank object.
  back.SelectAccount("Units");
  ResourceAccount loaded;
  Economy_InitAccount(&loaded, 0);
  Economy_LoadAccount(&loaded, &u, &back);
  ExpectSameHalves(loaded, saved);
  EXPECT_EQ(loaded.owner, &w.player(0));  // the owner is not saved
}

TEST(EconomySave, HostileBoxesAreRefusedOrCleaned) {
  EconomyWorld w(1, 0);
  Unit u;
  u.typeIndex = 1;
  u.unitNumber = 7;
  const ResourceAccount before = SampleAccount();
  struct Case {
    const char* name;
    const char* boxName;
    size_t size;
  };
  // A box loads only under the unit's exact name and with exactly 48 bytes, so sizes 47 and 49
  // stand on either side of the limit. The names 0008 and 0070 stand for other units than 7.
  const Case refused[] = {
      {"absent", "u0008acc", 48}, {"empty", "u0007acc", 0},     {"one byte short", "u0007acc", 47},
      {"one byte long", "u0007acc", 49}, {"another unit's box", "u0070acc", 48},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    OrbaBank bank;
    bank.SelectAccount("Units");
    bank.SelectBoxByName(c.boxName);
    // Bytes of 0x41 form finite floats. If such a box were loaded, the values would differ from
    // the sample account.
    const std::vector<uint8_t> junk(c.size, 0x41);
    if (c.size) bank.WriteBox(junk.data(), int32_t(c.size));
    ResourceAccount a = before;
    Economy_LoadAccount(&a, &u, &bank);
    ExpectSameHalves(a, before);
  }
  // Values that are not finite load as 0; the others load.
  const float inf = std::numeric_limits<float>::infinity();
  ResourceAccount bad = SampleAccount();
  bad.energy.shortage = std::numeric_limits<float>::quiet_NaN();
  bad.metal.produced = -inf;
  bad.metal.requestedLast = inf;
  OrbaBank bank;
  bank.SelectAccount("Units");
  Economy_SaveAccount(&bad, &u, &bank);
  // Starts from zeros, so the values that match the sample must have come from the box.
  ResourceAccount a{};
  Economy_LoadAccount(&a, &u, &bank);
  ResourceAccount expected = SampleAccount();
  expected.energy.shortage = 0.0f;
  expected.metal.produced = 0.0f;
  expected.metal.requestedLast = 0.0f;
  ExpectSameHalves(a, expected);
}

}  // namespace
