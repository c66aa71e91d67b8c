/*
 * Checks that the world digest and snapshot notice a change in the game state and can name it. A
 * digest tells whether two worlds differ; comparing two snapshots gives the first differing field
 * as a path such as players[3].energy, or an empty string. Tests take a snapshot, change one thing
 * and compare with a new snapshot. Player_FreeAll closes each game made by SetUpGame before the
 * next one replaces the state.
 */
#include "tests/support/world_digest.h"

#include <gtest/gtest.h>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/orderflags.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/session_fixture.h"
#include "world/economy.h"
#include "world/player.h"

namespace {

// Two games set up the same way.
void SetUpGame() {
  // The state is made new before the players are set up in it. Player 3 then gets a sight buffer
  // and some energy, so that the tests have contents to change there.
  Fixture_FreshGameState();
  Player_ResetAll();
  Player_InitSlot(0, kControllerHuman);
  Player_InitSlot(3, kControllerComputer);
  Player_InitAllForGame();
  Player_ResizeSightBuffer(&g_gameState->players[3], 8, 8);
  g_gameState->players[3].energy = 250;
}

// The second game allocates its buffers and accounts anew, so the digest must follow what they
// hold and not where they lie in memory.
TEST(WorldDigest, TheSameSetUpGivesTheSameDigest) {
  SetUpGame();
  const uint64_t first = World_Digest(*g_gameState);
  const auto snapshot = World_Snapshot(*g_gameState);
  Player_FreeAll();
  SetUpGame();
  EXPECT_EQ(World_Digest(*g_gameState), first);
  EXPECT_EQ(World_FirstDifference(snapshot, World_Snapshot(*g_gameState)), "");
  Player_FreeAll();
}

// Small parts are reported under the field they belong to: targetZ as meteor.target, a metal
// shortage as account.metal. Player 9 was not set up, yet its record counts too.
TEST(WorldDigest, AChangeIsNamedByItsRecordAndField) {
  struct Case {
    const char* where;
    void (*change)(GameState&);
  } cases[] = {
      {"players[3].energy", [](GameState& s) { s.players[3].energy += 1; }},
      {"players[0].info", [](GameState& s) { s.players[0].info[kNetInfoSide] = 1; }},
      {"players[3].losBuffer", [](GameState& s) { s.players[3].losBuffer[5] = 1; }},
      {"players[3].account.metal", [](GameState& s) { s.players[3].account->metal.shortage = 2; }},
      {"players[0].alliances", [](GameState& s) { s.players[0].alliances[3] = 1; }},
      {"players[9].playerNumber", [](GameState& s) { s.players[9].playerNumber = 9; }},
      {"wind.direction", [](GameState& s) { s.wind.direction = 16384; }},
      {"meteor.nextStrikeTime", [](GameState& s) { s.meteor.nextStrikeTime = 15; }},
      {"meteor.target", [](GameState& s) { s.meteor.targetZ = 4; }},
      {"projectiles.count", [](GameState& s) { s.projectiles.count = 1; }},
  };
  for (const Case& c : cases) {
    // Each case starts from a new game, so the change of one case cannot be the first difference
    // in the next.
    SetUpGame();
    const uint64_t before = World_Digest(*g_gameState);
    const auto snapshot = World_Snapshot(*g_gameState);
    c.change(*g_gameState);
    EXPECT_NE(World_Digest(*g_gameState), before) << c.where;
    EXPECT_EQ(World_FirstDifference(snapshot, World_Snapshot(*g_gameState)), c.where);
    Player_FreeAll();
  }
}

TEST(WorldDigest, AProjectileIsNamedByItsPlaceInThePool) {
  SetUpGame();
  GameState& s = *g_gameState;
  s.projectiles.count = 2;
  // Gives the record real links, a weapon in the type table and another projectile in the pool, so
  // the snapshot has to describe pointers as well as plain values.
  s.projectiles.records[1].weapon = &s.weaponTypes[3];
  s.weaponTypes[3].slot = 3;
  s.projectiles.records[1].chased = &s.projectiles.records[0];
  const auto snapshot = World_Snapshot(s);
  s.projectiles.records[1].velocity.z = 5;
  EXPECT_EQ(World_FirstDifference(snapshot, World_Snapshot(s)), "projectiles[1].velocity");
  // A new starting point is needed, or the velocity change would still be among the differences.
  const auto moved = World_Snapshot(s);
  s.projectiles.records[1].chased = nullptr;
  EXPECT_EQ(World_FirstDifference(moved, World_Snapshot(s)), "projectiles[1].chased");
  // A record past the count is not part of the world.
  const auto live = World_Snapshot(s);
  // With a count of 2 the live records are 0 and 1, so record 2 may hold anything.
  s.projectiles.records[2].position.x = 7;
  EXPECT_EQ(World_FirstDifference(live, World_Snapshot(s)), "");
  Player_FreeAll();
}

// Freeing the players changes many fields at once. Only the earliest in the fixed order is
// reported, here one of player 0, before the buffer and account of player 3.
TEST(WorldDigest, TheFirstDifferenceInOrderIsNamed) {
  SetUpGame();
  const auto with = World_Snapshot(*g_gameState);
  Player_FreeAll();  // the sight buffer and the account go
  const auto without = World_Snapshot(*g_gameState);
  EXPECT_EQ(World_FirstDifference(with, without), "players[0].hasArmy");
}

}  // namespace

namespace {

// Unit 2 gets two missions in its main queue and one in the background queue. Places count from 0
// along the next links, separately in each queue, so ScriptB is missions[1] and ScriptBg is
// background[0].
TEST(WorldDigest, MissionQueuesAreNamedByUnitQueueAndPlace) {
  MissionWorld w(4);
  Mission_Give(MissionWorld::Type("ScriptA"), 1, &w.unit(2), nullptr, nullptr, 0, 0);
  Mission_Give(MissionWorld::Type("ScriptB"), 1, &w.unit(2), nullptr, nullptr, 0, 0);
  Mission_Give(MissionWorld::Type("ScriptBg"), 1, &w.unit(2), nullptr, nullptr, 0, 0);
  struct Case {
    const char* where;
    void (*change)(Unit&);
  } cases[] = {
      {"units[2].missions[1].param2", [](Unit& u) { u.missions->next->param2 = 7; }},
      {"units[2].missions[0].wakeTick", [](Unit& u) { u.missions->wakeTick = 5; }},
      {"units[2].background[0].state", [](Unit& u) { u.backgroundMissions->state = 1; }},
      {"units[2].missions[0].events", [](Unit& u) { u.missions->Notify(EV_ARRIVED); }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case because the changes pile up in one world.
    const auto snapshot = World_Snapshot(*g_gameState);
    c.change(w.unit(2));
    EXPECT_EQ(World_FirstDifference(snapshot, World_Snapshot(*g_gameState)), c.where);
  }
}

}  // namespace
