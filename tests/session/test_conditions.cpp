/*
 * Plays tiny missions to check how victory and defeat conditions are made from mission keys, how
 * they come to hold, and how they end the game. A test fills a condition manager from a
 * "GlobalHeader" block, places units in a fixture world, kills or moves them or sets the clock,
 * then asks single conditions or the two overall checks. Kills reach the manager through
 * Unit_Kill, while positions, buildings and timers are looked at when a condition is asked. The
 * game state is shared by all rows of a test, so rows remove their units before the next one
 * starts.
 */
#include "session/conditions.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "foundation/vks.h"
#include "session/campaign.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/vks_text.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/units.h"

namespace {

GameState& gs() { return *g_gameState; }
Player& P(int i) { return g_gameState->players[i]; }

// Types in name order, as the look-up by name searches them.
enum Type { kAlphaCmdr = 1, kAlphaTank, kCrimsonCmdr, kFactory, kTransport };

using Keys = std::vector<std::pair<std::string, std::string>>;

// Player 0 (human, side 0 with the commander ALPHACMDR) against player 1 (computer, side 1 with
// CRIMSONCMDR) on flat ground at height 10; a campaign game with a fresh condition manager.
class Conditions : public ::testing::Test {
 protected:
  // The enum above counts these names from 1, so kAlphaCmdr = 1 is "ALPHACMDR" and kTransport = 5
  // is "TRANSPORT". A new type has to go into both lists at the same place, in name order.
  FixtureCombatWorld world{{"ALPHACMDR", "ALPHATANK", "CRIMSONCMDR", "FACTORY", "TRANSPORT"}};
  // The manager in use. TearDown frees it through the game state, not through this pointer.
  ConditionManager* m = nullptr;

  void SetUp() override {
    world.Type(kFactory).bmcode = 0;  // a building: it has no motion record
    SideTable& sides = gs().gameData.sides;
    std::snprintf(sides.records[0].commander, sizeof sides.records[0].commander, "ALPHACMDR");
    std::snprintf(sides.records[1].commander, sizeof sides.records[1].commander, "CRIMSONCMDR");
    sides.count = 2;
    // Points player 1 at side record 1, which makes CRIMSONCMDR its commander type; an ALPHACMDR
    // owned by player 1 is then just another unit.
    P(1).info[kNetInfoSide] = 1;
    UseGameType(kGameTypeCampaign);
  }
  void TearDown() override {
    // Frees the conditions while the manager that lists them still exists; the manager itself goes
    // next.
    Condition_FreeAll(gs().conditions);
    delete gs().conditions;
    gs().conditions = nullptr;
  }
  void UseGameType(int type) {
    gs().campaign = nullptr;
    Campaign_Create(type);
    // The new manager is empty: no mission has been read, so even the default conditions are
    // absent until a read or a check adds them.
    m = Fixture_NewConditions();
  }
  // A new manager filled from a "GlobalHeader" block of the keys.
  ConditionManager* Read(const Keys& keys) {
    m = Fixture_NewConditions();
    ReadMore(keys);
    return m;
  }
  // Adds to the manager m already points to without clearing it, so reading the same key twice
  // gives two conditions.
  void ReadMore(const Keys& keys) {
    VksWriter w;
    w.Open("GlobalHeader");
    for (const auto& [k, v] : keys) w.Set(k, v);
    w.Close();
    VksDocument doc;
    Vks_LoadMemory(&doc, w.Text().data(), w.Text().size(), 0, "mission");
    ASSERT_TRUE(doc.root);
    const VksNode* header = Vks_FindChild(doc.root.get(), "GlobalHeader");
    ASSERT_NE(header, nullptr);
    Condition_ReadMission(m, header);
  }
  Unit* Place(int player, int type, int32_t x, int32_t z) { return world.Place(player, type, x, z); }
  static std::vector<std::string> Names(GameCondition* const* list, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(list[i]->ClassName());
    return out;
  }
  // A running total that is not reset between rows, so tests take it before and after and compare
  // the difference.
  int Plays() const { return Sound_PlayRecord().count; }
};

TEST_F(Conditions, TheMissionKeysCreateTheirConditionsInTheTablesOrderWithTheDefaultsWhereAListIsEmpty) {
  const std::vector<std::string> kDefaultVictory = {"VictoryCondition_DestroyAllUnits"};
  const std::vector<std::string> kDefaultDefeat = {"DefeatCondition_AllUnitsKilled"};
  const struct {
    Keys keys;
    std::vector<std::string> victory, defeat;
  } cases[] = {
      {{}, kDefaultVictory, kDefaultDefeat},
      // Integer keys count when non-zero, the timers when above 0, the two "Pass" keys from 0.
      {{{"KillEnemyCommander", "0"}, {"VictoryTimerRunsOut", "0"}, {"DeathTimerRunsOut", "-5"}},
       kDefaultVictory,
       kDefaultDefeat},
      {{{"AnyUnitPassesX", "-1"}, {"AnyUnitPassesZ", "-1"}}, kDefaultVictory, kDefaultDefeat},
      {{{"AnyUnitPassesX", "0"}}, kDefaultVictory, {"DefeatCondition_AnyUnitPassesX"}},
      {{{"VictoryTimerRunsOut", "60"}}, {"VictoryCondition_VictoryTimerRunsOut"}, kDefaultDefeat},
      {{{"DestroyAllUnits", "1"}, {"KillEnemyCommander", "2"}},
       {"VictoryCondition_KillEnemyCommander", "VictoryCondition_DestroyAllUnits"},
       kDefaultDefeat},
      {{{"CommanderKilled", "1"}}, kDefaultVictory, {"DefeatCondition_CommanderKilled"}},
      // A text key counts whatever its value.
      {{{"BuildUnitType", ""}}, {"VictoryCondition_BuildUnitType"}, kDefaultDefeat},
      {{{"AnyUnitPassesZ", "40"},
        {"DeathTimerRunsOut", "9"},
        {"UnitTypeKilled", "ALPHATANK,1"},
        {"AllUnitsKilledOfType", "ALPHACMDR"},
        {"AllUnitsKilled", "1"},
        {"CommanderKilled", "1"},
        {"AnyUnitPassesX", "40"},
        {"VictoryTimerRunsOut", "9"},
        {"UnitTypePassesZ", "ANYTYPE,40"},
        {"UnitTypePassesX", "ANYTYPE,40"},
        {"MoveUnitToRadius", "ANYTYPE,1,2,3"},
        {"KillUnitType", "ALPHATANK,1"},
        {"KillAllOfType", "ALPHATANK"},
        {"CaptureUnitType", "ALPHATANK"},
        {"BuildUnitType", "FACTORY"},
        {"KillAllMobileUnits", "1"},
        {"DestroyAllUnits", "1"},
        {"KillEnemyCommander", "1"}},
       {"VictoryCondition_KillEnemyCommander", "VictoryCondition_DestroyAllUnits",
        "VictoryCondition_KillAllMobileUnits", "VictoryCondition_BuildUnitType", "VictoryCondition_CaptureUnitType",
        "VictoryCondition_KillAllOfType", "VictoryCondition_KillUnitType", "VictoryCondition_MoveUnitToRadius",
        "VictoryCondition_UnitTypePassesX", "VictoryCondition_UnitTypePassesZ",
        "VictoryCondition_VictoryTimerRunsOut"},
       {"DefeatCondition_CommanderKilled", "DefeatCondition_AllUnitsKilled", "DefeatCondition_AllUnitsKilledOfType",
        "DefeatCondition_UnitTypeKilled", "DefeatCondition_DeathTimerRunsOut", "DefeatCondition_AnyUnitPassesX",
        "DefeatCondition_AnyUnitPassesZ"}},
  };
  // The last row lists all 18 keys out of order and still gets 11 victories and 7 defeats in fixed
  // order: the reader goes by its own table, not by the block. Later tests rely on that order when
  // they pick a condition by index.
  for (const auto& c : cases) {
    Read(c.keys);
    EXPECT_EQ(Names(m->victory, m->victoryCount), c.victory) << c.keys.size();
    EXPECT_EQ(Names(m->defeat, m->defeatCount), c.defeat) << c.keys.size();
    // Reading arms the manager even when no key counted and it holds only defaults.
    EXPECT_EQ(m->armed, 1);
  }
}

TEST_F(Conditions, ALongerNameIsCutTo31LettersAndTheListsHoldSixteenAtMost) {
  // 40 letters then the number: the name kept is the first 31, which no type has, so a kill
  // of a type named by the first 31 letters counts.
  const std::string longName(40, 'A');
  // The tank is renamed to exactly the 31 letters that survive the cut. If 32 or more were kept,
  // the names would differ and the kill would not count.
  std::snprintf(world.Type(kAlphaTank).unitname, sizeof world.Type(kAlphaTank).unitname, "%s",
                std::string(31, 'A').c_str());
  Read({{"KillUnitType", longName + ",1"}});
  Unit* tank = Place(1, kAlphaTank, 200, 200);
  // The event is sent by hand, so the tank itself stays alive.
  Condition_OnUnitKilled(m, tank);
  EXPECT_EQ(m->victory[0]->IsSatisfied(), 1);

  Read({});
  // Each of the 20 blocks adds a victory to the default one, 21 in all. None has a defeat key, so
  // each also adds the default defeat again, although that list is no longer empty; both lists
  // then stop at kMaxConditions.
  for (int i = 0; i < 20; ++i) ReadMore({{"KillEnemyCommander", "1"}});
  EXPECT_EQ(m->victoryCount, kMaxConditions);
  EXPECT_EQ(m->defeatCount, kMaxConditions);
}

// One condition, units placed for players, one of them killed: whether the condition then
// holds, and whether the victory sound was played for it.
TEST_F(Conditions, KillsSatisfyTheConditionsThatCountThem) {
  // The KillUnitType rows also pin how the value is parsed: ", +1" and "0x1" both read as 1, so
  // one kill is enough, and "0x10" is 16, so it is not. "ALPHATANK2,1" and "ALPHATANK ,1" do not
  // hold after the same kill.
  const struct {
    const char* name;
    Keys keys;
    bool defeat;  // the condition tested is the first defeat (else the first victory)
    std::vector<std::pair<int, int>> units;  // player, type
    int killed;  // index into units
    int holds;
  } cases[] = {
      {"the enemy commander", {{"KillEnemyCommander", "1"}}, false, {{1, kCrimsonCmdr}, {1, kAlphaTank}}, 0, 1},
      {"an enemy tank", {{"KillEnemyCommander", "1"}}, false, {{1, kCrimsonCmdr}, {1, kAlphaTank}}, 1, 0},
      {"an enemy of another side's commander type", {{"KillEnemyCommander", "1"}}, false, {{1, kAlphaCmdr}}, 0, 0},
      {"our own commander", {{"KillEnemyCommander", "1"}}, false, {{0, kAlphaCmdr}}, 0, 0},
      {"one of two mobile units", {{"KillAllMobileUnits", "1"}}, false, {{1, kAlphaTank}, {1, kAlphaTank}, {1, kFactory}}, 0, 0},
      {"the last mobile unit", {{"KillAllMobileUnits", "1"}}, false, {{1, kAlphaTank}, {1, kFactory}, {0, kAlphaTank}}, 0, 1},
      {"a building", {{"KillAllMobileUnits", "1"}}, false, {{1, kAlphaTank}, {1, kFactory}}, 1, 0},
      {"one of two of the type", {{"KillAllOfType", "ALPHATANK"}}, false, {{1, kAlphaTank}, {1, kAlphaTank}}, 0, 0},
      {"the last of the type", {{"KillAllOfType", "alphatank"}}, false, {{1, kAlphaTank}, {0, kAlphaTank}}, 0, 1},
      {"our own of the type", {{"KillAllOfType", "ALPHATANK"}}, false, {{0, kAlphaTank}}, 0, 0},
      {"the first of one to kill", {{"KillUnitType", "ALPHATANK,1"}}, false, {{1, kAlphaTank}}, 0, 1},
      {"our own of one to kill", {{"KillUnitType", "ALPHATANK,1"}}, false, {{0, kAlphaTank}}, 0, 0},
      {"the first of two to kill", {{"KillUnitType", "ALPHATANK,2"}}, false, {{1, kAlphaTank}, {1, kAlphaTank}}, 0, 0},
      {"a name with a digit reads no number", {{"KillUnitType", "ALPHATANK2,1"}}, false, {{1, kAlphaTank}}, 0, 0},
      {"a signed count after a blank", {{"KillUnitType", "ALPHATANK, +1"}}, false, {{1, kAlphaTank}}, 0, 1},
      {"a hexadecimal count", {{"KillUnitType", "ALPHATANK,0x1"}}, false, {{1, kAlphaTank}}, 0, 1},
      {"a count of 0x10", {{"KillUnitType", "ALPHATANK,0x10"}}, false, {{1, kAlphaTank}}, 0, 0},
      {"a blank before the comma", {{"KillUnitType", "ALPHATANK ,1"}}, false, {{1, kAlphaTank}}, 0, 0},
      {"our commander", {{"CommanderKilled", "1"}}, true, {{0, kAlphaCmdr}}, 0, 1},
      {"the enemy commander (defeat)", {{"CommanderKilled", "1"}}, true, {{1, kCrimsonCmdr}}, 0, 0},
      {"our own of one to lose", {{"UnitTypeKilled", "ALPHATANK,1"}}, true, {{0, kAlphaTank}}, 0, 1},
      {"an enemy of one to lose", {{"UnitTypeKilled", "ALPHATANK,1"}}, true, {{1, kAlphaTank}}, 0, 1},
      {"one of two to lose", {{"UnitTypeKilled", "ALPHATANK,2"}}, true, {{1, kAlphaTank}}, 0, 0},
      {"the last of the type anywhere", {{"AllUnitsKilledOfType", "ALPHATANK"}}, true, {{1, kAlphaTank}, {1, kCrimsonCmdr}}, 0, 1},
      {"one of the type left with player 0", {{"AllUnitsKilledOfType", "ALPHATANK"}}, true, {{1, kAlphaTank}, {0, kAlphaTank}}, 0, 0},
  };
  // A single kill is made per row, so an "all" condition holds only if the units left do not
  // matter to it. A factory or a tank of player 0 does not keep KillAllMobileUnits open, but a
  // tank of player 0 does keep AllUnitsKilledOfType open, because that one looks at every player.
  // UnitTypeKilled likewise counts losses on both sides.
  for (const auto& c : cases) {
    Read(c.keys);
    std::vector<Unit*> units;
    int32_t x = 100;
    // x grows inside the call, so the first unit stands at 200 and each next one 100 further on.
    for (const auto& [player, type] : c.units) units.push_back(Place(player, type, x += 100, 300));
    const int before = Plays();
    Unit_Kill(units[size_t(c.killed)], kDamageWeapon);
    GameCondition* condition = c.defeat ? m->defeat[0] : m->victory[0];
    // Compared as true or false, because IsSatisfied may return any non-zero number, as the
    // damaged-account test shows with -7.
    EXPECT_EQ(condition->IsSatisfied() != 0, c.holds != 0) << c.name;
    EXPECT_EQ(Plays() - before, c.holds && !c.defeat ? 1 : 0) << c.name;
    // Survivors would count in the next row's "all" conditions. The unit already killed has type
    // index 0 and is skipped; the silent damage kind is used for this clearing up.
    for (Unit* u : units)
      if (u->typeIndex) Unit_Kill(u, kDamageSilent);
  }
}

TEST_F(Conditions, AVictoryIsCelebratedOnceAndACapturedTypeCountsOnlyFromPlayerOne) {
  Read({{"CaptureUnitType", "ALPHATANK"}, {"KillUnitType", "CRIMSONCMDR,1"}});
  Unit* ours = Place(0, kAlphaTank, 200, 200);
  Unit* theirs = Place(1, kAlphaTank, 400, 200);
  const int before = Plays();
  // Who owned the unit when the event arrives decides: a tank of player 0 changes nothing, one of
  // player 1 satisfies the condition.
  Condition_OnUnitCaptured(m, ours);
  EXPECT_EQ(m->victory[0]->IsSatisfied(), 0);
  Condition_OnUnitCaptured(m, theirs);
  EXPECT_EQ(m->victory[0]->IsSatisfied(), 1);
  // A repeated event finds the condition already celebrated, so the sound count stays at 1.
  Condition_OnUnitCaptured(m, theirs);
  EXPECT_EQ(Plays() - before, 1);
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Victory Condition");
  // All victories must hold: the commander still lives.
  EXPECT_EQ(Condition_CheckVictory(m), 0);
  Unit* commander = Place(1, kCrimsonCmdr, 600, 200);
  Unit_Kill(commander, kDamageWeapon);
  EXPECT_EQ(Condition_CheckVictory(m), 1);
  // Each condition celebrates for itself: one sound for the capture and one for the commander's
  // death.
  EXPECT_EQ(Plays() - before, 2);
}

TEST_F(Conditions, PolledConditionsHoldByWhereUnitsStandAndWhatIsBuilt) {
  const struct {
    const char* name;
    Keys keys;
    bool defeat;
    int player, type;
    int16_t plotX, plotZ;
    float buildLeft;
    int holds;
  } cases[] = {
      {"a finished factory", {{"BuildUnitType", "FACTORY"}}, false, 0, kFactory, 20, 20, 0.0f, 1},
      {"an unfinished factory", {{"BuildUnitType", "FACTORY"}}, false, 0, kFactory, 20, 20, 0.5f, 0},
      {"the enemy's factory", {{"BuildUnitType", "FACTORY"}}, false, 1, kFactory, 20, 20, 0.0f, 0},
      // x = 160 pixels: column 10; within 2 cells counts.
      {"the type two columns on", {{"UnitTypePassesX", "ALPHATANK,160"}}, false, 0, kAlphaTank, 12, 30, 0.0f, 1},
      {"the type three columns on", {{"UnitTypePassesX", "ALPHATANK,160"}}, false, 0, kAlphaTank, 13, 30, 0.0f, 0},
      {"another type at the column", {{"UnitTypePassesX", "ALPHATANK,160"}}, false, 0, kAlphaCmdr, 10, 30, 0.0f, 0},
      {"any type two columns back", {{"UnitTypePassesX", "ANYTYPE,160"}}, false, 0, kAlphaCmdr, 8, 30, 0.0f, 1},
      {"the enemy at the column", {{"UnitTypePassesX", "ANYTYPE,160"}}, false, 1, kAlphaCmdr, 10, 30, 0.0f, 0},
      {"the type at the row", {{"UnitTypePassesZ", "ALPHATANK,175"}}, false, 0, kAlphaTank, 40, 9, 0.0f, 1},
      {"the type three rows on", {{"UnitTypePassesZ", "ALPHATANK,175"}}, false, 0, kAlphaTank, 10, 13, 0.0f, 0},
      {"an enemy at column 2", {{"AnyUnitPassesX", "0"}}, true, 1, kAlphaTank, 2, 30, 0.0f, 1},
      {"an enemy at column 3", {{"AnyUnitPassesX", "0"}}, true, 1, kAlphaTank, 3, 30, 0.0f, 0},
      {"our unit at column 0", {{"AnyUnitPassesX", "0"}}, true, 0, kAlphaTank, 0, 30, 0.0f, 0},
      {"an enemy at the row", {{"AnyUnitPassesZ", "320"}}, true, 1, kAlphaTank, 30, 22, 0.0f, 1},
  };
  // Rows and columns are 16 pixels wide. 175 / 16 is cut to 10, so row 9 holds and row 13 is 3
  // away; rounding up to 11 would wrongly let row 13 in. For 320 the row is 20, and 22 is the last
  // one that counts.
  for (const auto& c : cases) {
    Read(c.keys);
    Unit* u = Place(c.player, c.type, 400, 400);
    // The plot fields are what the conditions look at, so they are set directly and the place
    // given to Place does not matter.
    u->plotX = c.plotX;
    u->plotZ = c.plotZ;
    u->buildFractionLeft = c.buildLeft;
    GameCondition* condition = c.defeat ? m->defeat[0] : m->victory[0];
    const int before = Plays();
    // Nobody reports a move to these conditions: this call looks at the units, remembers a hit and
    // plays the sound. It has to come before the unit is sent away below.
    EXPECT_EQ(condition->IsSatisfied() != 0, c.holds != 0) << c.name;
    EXPECT_EQ(Plays() - before, c.holds && !c.defeat ? 1 : 0) << c.name;
    // Once held it stays held, wherever the unit goes.
    u->plotX = u->plotZ = 60;
    // At (60, 60) the unit is out of reach of every line in the table, so a 1 here can only be the
    // remembered result.
    EXPECT_EQ(condition->IsSatisfied() != 0, c.holds != 0) << c.name;
    Unit_Kill(u, kDamageSilent);
  }
}

TEST_F(Conditions, TheTimersRunOutAtTheirTick) {
  const struct {
    Keys keys;
    bool defeat;
    int32_t tick;
    int holds;
  } cases[] = {
      {{{"VictoryTimerRunsOut", "60"}}, false, 1799, 0},
      {{{"VictoryTimerRunsOut", "60"}}, false, 1800, 1},
      {{{"DeathTimerRunsOut", "1"}}, true, 29, 0},
      {{{"DeathTimerRunsOut", "1"}}, true, 30, 1},
      // Far past the ticks a game time can count: the limit saturates, it never runs out.
      {{{"VictoryTimerRunsOut", "2000000000"}}, false, INT32_MAX - 1, 0},
  };
  for (const auto& c : cases) {
    Read(c.keys);
    // The limit is a point in game time, not a span from the reading: the second row is read with
    // the clock still at 1799 and holds at 60 * 30 = 1800. For the last row 2000000000 * 30 does
    // not fit 32 bits; wrapped, it would be negative and count as already passed.
    gs().clock.gameTime = c.tick;
    EXPECT_EQ((c.defeat ? m->defeat[0] : m->victory[0])->IsSatisfied(), c.holds) << c.tick;
  }
}

// The centre is the ground point drawn at pixel (320, 320): on flat ground at height 10 that
// is (320, 10, 325). Units stand at x = 320 and the given z.
TEST_F(Conditions, AUnitOfPlayerZeroReachesTheRadiusUnlessItIsCarriedOutOfSight) {
  const struct {
    const char* name;
    const char* value;
    int player, type;
    int32_t z;
    int carried;  // 0 not carried, 1 by a transporter that hides its cargo, 2 one that does not
    int holds;
  } cases[] = {
      {"any type inside", "ANYTYPE,320,320,40", 0, kAlphaCmdr, 340, 0, 1},
      {"any type outside", "ANYTYPE,320,320,40", 0, kAlphaCmdr, 370, 0, 0},
      {"the type inside", "ALPHATANK,320,320,40", 0, kAlphaTank, 300, 0, 1},
      {"another type inside", "ALPHATANK,320,320,40", 0, kAlphaCmdr, 300, 0, 0},
      {"the enemy inside", "ANYTYPE,320,320,40", 1, kAlphaTank, 330, 0, 0},
      {"carried out of sight", "ANYTYPE,320,320,40", 0, kAlphaTank, 330, 1, 0},
      {"carried by a transporter that lets it count", "ANYTYPE,320,320,40", 0, kAlphaTank, 330, 2, 1},
  };
  for (const auto& c : cases) {
    // With the centre at z = 325 and a radius of 40, the units at 340, 300 and 330 are 15, 25 and
    // 5 away and count; the one at 370 is 45 away and does not.
    Read({{"MoveUnitToRadius", c.value}});
    Unit* u = Place(c.player, c.type, 320, c.z);
    // The transport belongs to player 0 too and would match ANYTYPE, so it is placed far outside
    // the circle.
    Unit* transport = Place(0, kTransport, 900, 900);
    // Only the link is set and the unit keeps its place inside the circle, so the transporter
    // alone makes the difference between the two carried rows.
    if (c.carried) u->transporter = transport;
    if (c.carried == 2) transport->flags |= kUnitFlagAirBase;
    EXPECT_EQ(m->victory[0]->IsSatisfied(), c.holds) << c.name;
    // The link is undone first, so neither kill meets a unit that is still being carried.
    u->transporter = nullptr;
    Unit_Kill(u, kDamageSilent);
    Unit_Kill(transport, kDamageSilent);
  }
}

TEST_F(Conditions, AMissionWithoutKeysIsWonByDestroyingPlayerOneAndLostWithoutACommandableUnit) {
  const struct {
    const char* name;
    // Captureless lambdas turn into plain function pointers, so each row can carry its own change
    // to the two units.
    void (*change)(Unit* own, Unit* transport);
    int lost;
  } cases[] = {
      {"a finished selectable unit", [](Unit*, Unit*) {}, 0},
      {"unfinished", [](Unit* u, Unit*) { u->buildFractionLeft = 0.25f; }, 1},
      {"not selectable", [](Unit* u, Unit*) { u->flags &= ~kUnitFlagSelectable; }, 1},
      {"just captured away", [](Unit* u, Unit*) { u->captureLock = 150; }, 1},
      {"carried out of sight", [](Unit* u, Unit* t) { u->transporter = t; }, 1},
      {"carried where it counts",
       [](Unit* u, Unit* t) {
         u->transporter = t;
         t->flags |= kUnitFlagAirBase;
       },
       0},
  };
  for (const auto& c : cases) {
    // No keys at all, so both checks rest on the defaults: destroy all units of player 1, or lose
    // all of one's own.
    Read({});
    Unit* own = Place(0, kAlphaTank, 200, 200);
    Unit* transport = Place(1, kTransport, 600, 600);  // the enemy's: it does not count for player 0
    c.change(own, transport);
    // The unit is alive in every row, even the lost ones: the default defeat asks for a unit that
    // player 0 can command now, not just one that exists.
    EXPECT_EQ(Condition_CheckDefeat(m), c.lost) << c.name;
    EXPECT_EQ(Condition_CheckVictory(m), 0) << c.name;  // player 1 has a unit
    own->transporter = nullptr;
    Unit_Kill(own, kDamageSilent);
    Unit_Kill(transport, kDamageSilent);
    // Makes sure the silent kills brought the count down, since the victory expected next rests on
    // player 1 having nothing left.
    EXPECT_EQ(P(1).unitsAlive, 0);
    EXPECT_EQ(Condition_CheckVictory(m), 1) << c.name;
    EXPECT_EQ(Condition_CheckDefeat(m), 1) << c.name;  // the defeat is recomputed
  }
}

TEST_F(Conditions, TheChecksFollowTheGameType) {
  // Player 0 has a unit; player 1 (not allied) has none; player 2 (allied) has one.
  const struct {
    int type;
    int victory, defeat;
  } cases[] = {{kGameTypeNone, 0, 0}, {kGameTypeCampaign, 1, 0}, {kGameTypeSkirmish, 1, 0}};
  Place(0, kAlphaTank, 200, 200);
  Place(2, kAlphaTank, 500, 200);
  // The alliance is set from player 0's side only, which is enough for the skirmish check to leave
  // player 2 out of the enemies.
  P(0).alliances[2] = 1;
  for (const auto& c : cases) {
    // Gives every row a fresh manager without conditions. The skirmish answers come from the
    // players' units and alliances, while the campaign falls back on its default conditions.
    UseGameType(c.type);
    EXPECT_EQ(Condition_CheckVictory(m), c.victory) << c.type;
    EXPECT_EQ(Condition_CheckDefeat(m), c.defeat) << c.type;
  }
  // An empty campaign manager gets its defaults at the first check.
  UseGameType(kGameTypeCampaign);
  ASSERT_EQ(m->victoryCount, 0);
  Condition_CheckVictory(m);
  Condition_CheckDefeat(m);
  EXPECT_EQ(Names(m->victory, m->victoryCount), std::vector<std::string>{"VictoryCondition_DestroyAllUnits"});
  EXPECT_EQ(Names(m->defeat, m->defeatCount), std::vector<std::string>{"DefeatCondition_AllUnitsKilled"});
  // In a skirmish an enemy with units keeps the victory away.
  UseGameType(kGameTypeSkirmish);
  // The units are the same as in the rows above; without the alliance, player 2's tank now belongs
  // to an enemy and the victory is gone.
  P(0).alliances[2] = 0;
  EXPECT_EQ(Condition_CheckVictory(m), 0);
}

TEST_F(Conditions, ADisarmedOrMissingManagerAnswersNothing) {
  Read({{"VictoryTimerRunsOut", "1"}, {"DeathTimerRunsOut", "1"}});
  // Both limits are 1 * 30 = 30 ticks, long past at 100.
  gs().clock.gameTime = 100;
  EXPECT_EQ(Condition_CheckVictory(m), 1);
  EXPECT_EQ(Condition_CheckDefeat(m), 1);
  // Both conditions held a moment ago, but a disarmed manager answers 0 without regard to them.
  Condition_Disarm(m);
  EXPECT_EQ(Condition_CheckVictory(m), 0);
  EXPECT_EQ(Condition_CheckDefeat(m), 0);
  EXPECT_EQ(Condition_CheckVictory(nullptr), 0);
  EXPECT_EQ(Condition_CheckDefeat(nullptr), 0);
  Unit* u = Place(0, kAlphaTank, 200, 200);
  Condition_OnUnitKilled(nullptr, u);  // no manager: nothing to tell
}

// Player 0 is local; players 1 and 2 are remote. Each row sets the state of the game.
TEST_F(Conditions, AMultiplayerGameIsWonWhenEveryOtherPlayerIsOutOrSharesAnAlliedVictory) {
  struct State {
    int32_t created[3], alive[3];
    bool allied;              // 0 and 1 allied both ways in both arrays, and 1 with 0
    bool victoryBits[2];      // allied victory wanted by 0 and by 1
    bool oneAlliedWithTwo;
    int rule;
  };
  const struct {
    const char* name;
    State s;
    int won;
  } cases[] = {
      {"both others out", {{1, 1, 1}, {1, 0, 0}, false, {false, false}, false, 0}, 1},
      {"one never made a unit", {{1, 0, 1}, {1, 0, 0}, false, {false, false}, false, 0}, 0},
      {"one still fights", {{1, 1, 1}, {1, 1, 0}, false, {false, false}, false, 0}, 0},
      {"an ally in an allied victory", {{1, 1, 1}, {1, 1, 0}, true, {true, true}, false, 0}, 1},
      {"the ally does not want it", {{1, 1, 1}, {1, 1, 0}, true, {true, false}, false, 0}, 0},
      {"we do not want it", {{1, 1, 1}, {1, 1, 0}, true, {false, true}, false, 0}, 0},
      {"the commander respawns", {{1, 1, 1}, {1, 0, 0}, false, {false, false}, false, 2}, 0},
  };
  // A player is out once he has made at least one unit and has none alive. Created 0 with alive 0
  // is therefore not out, and the second row is not won. Row four is won with a living ally
  // because both want the allied victory, and player 2, being out, needs no alliance.
  for (const auto& c : cases) {
    UseGameType(kGameTypeMultiplayer);
    Fixture_AddPlayer(2, kControllerRemote, 2);
    for (int i = 0; i < 3; ++i) {
      P(i).unitsCreated = c.s.created[i];
      P(i).unitsAlive = uint16_t(c.s.alive[i]);
      // Leaves every player allied only with himself, in both arrays, which wipes out what the row
      // before set.
      for (int j = 0; j < 3; ++j) P(i).alliances[j] = P(i).netSlots[j] = i == j;
    }
    // Player 1's netSlots entry for player 0 is not set, and the allied row is won all the same.
    if (c.s.allied) P(0).alliances[1] = P(0).netSlots[1] = P(1).alliances[0] = 1;
    P(1).alliances[2] = c.s.oneAlliedWithTwo;
    // The setting lives in the word at 157 of the player's info; the value 2 is what the table
    // calls wanting the allied victory.
    for (int i = 0; i < 2; ++i) Player_SetInfoWord(&P(i), 157, c.s.victoryBits[i] ? 2 : 0);
    // With rule 2 the game is not won although both others have no units left; the same state
    // under rule 0 is the first row, which is won.
    gs().settings.commanderDeathRule = c.s.rule;
    EXPECT_EQ(Condition_CheckVictory(m), c.won) << c.name;
  }
  // Player 2 still fights and shares the allied victory; the ally must be allied with it too.
  P(1).alliances[2] = 0;
  P(0).alliances[2] = P(0).netSlots[2] = 1;
  for (int j = 0; j < 3; ++j) P(2).alliances[j] = 1;
  Player_SetInfoWord(&P(2), 157, 2);
  P(1).unitsAlive = P(2).unitsAlive = 1;
  Player_SetInfoWord(&P(0), 157, 2);
  Player_SetInfoWord(&P(1), 157, 2);
  P(0).alliances[1] = P(0).netSlots[1] = P(1).alliances[0] = 1;
  gs().settings.commanderDeathRule = 0;
  // Player 0 is allied with both others and all three want the allied victory, but player 1 has no
  // alliance with player 2. Every pair among those still in the game has to agree, not just the
  // pairs with player 0.
  EXPECT_EQ(Condition_CheckVictory(m), 0);
  P(1).alliances[2] = 1;
  EXPECT_EQ(Condition_CheckVictory(m), 1);
  // A player who has not made a unit yet keeps everyone from winning; as a watcher it is not
  // asked, but the allies must still be allied with it, as with every player not yet out.
  Fixture_AddPlayer(3, kControllerRemote, 3);
  EXPECT_EQ(Condition_CheckVictory(m), 0);
  Fixture_MakeWatcher(P(3));
  EXPECT_EQ(Condition_CheckVictory(m), 0);
  // Only the entries of players 1 and 2 are added. Player 3's own wish for an allied victory is
  // never set, because a watcher is not asked for it.
  P(1).alliances[3] = P(2).alliances[3] = 1;
  EXPECT_EQ(Condition_CheckVictory(m), 1);
}

TEST_F(Conditions, ConditionsSaveIntoTheirClassAccountsAndLoadBackInACampaign) {
  Read({{"KillUnitType", "ALPHATANK,3"}, {"KillAllMobileUnits", "1"}, {"UnitTypeKilled", "CRIMSONCMDR,2"}});
  Unit* tank = Place(1, kAlphaTank, 200, 200);
  Place(1, kAlphaTank, 300, 200);
  Unit_Kill(tank, kDamageWeapon);  // KillUnitType: 2 left; KillAllMobileUnits counted 2
  OrbaBank bank;
  bank.NewBank();
  Condition_SaveAll(m, &bank);
  std::vector<std::string> accounts;
  for (const OrbaAccount& a : bank.Data()->accounts) accounts.push_back(a.name);
  // In the table's order; the mission has a defeat of its own, so no default.
  EXPECT_EQ(accounts, (std::vector<std::string>{"VictoryCondition_KillAllMobileUnits", "VictoryCondition_KillUnitType",
                                                "DefeatCondition_UnitTypeKilled"}));
  ASSERT_TRUE(bank.SelectAccount("VictoryCondition_KillUnitType"));
  // The -1 passed along is the answer for a missing entry, so an absent value cannot pass for a
  // saved 0.
  EXPECT_EQ(bank.GetInt("NumLeftToKill", -1), 2);
  EXPECT_EQ(bank.GetInt("Satisfied", -1), 0);
  EXPECT_EQ(bank.GetInt("Celebrated", -1), 0);
  ASSERT_TRUE(bank.SelectAccount("VictoryCondition_KillAllMobileUnits"));
  // Two tanks were placed and one killed, yet 2 is saved: the dying tank was still included when
  // the condition counted.
  EXPECT_EQ(bank.GetInt("NumUnits", -1), 2);
  ASSERT_TRUE(bank.SelectAccount("DefeatCondition_UnitTypeKilled"));
  EXPECT_EQ(bank.GetInt("NumLeftToKill", -1), 2);

  // The same mission loaded: two more kills of the type win.
  Read({{"KillUnitType", "ALPHATANK,3"}, {"KillAllMobileUnits", "1"}, {"UnitTypeKilled", "CRIMSONCMDR,2"}});
  // The mission is read before the load, so the conditions already exist and the load fills in
  // their progress. The count set to 3 by the key becomes 2 again, so the second kill below wins
  // and not the third.
  Condition_LoadAll(m, &bank);
  Unit* a = Place(1, kAlphaTank, 400, 200);
  Unit* b = Place(1, kAlphaTank, 500, 200);
  Unit_Kill(a, kDamageWeapon);
  // Index 1, because the table puts KillAllMobileUnits before KillUnitType whatever the order of
  // the keys.
  EXPECT_EQ(m->victory[1]->IsSatisfied(), 0);
  Unit_Kill(b, kDamageWeapon);
  EXPECT_EQ(m->victory[1]->IsSatisfied(), 1);

  // Other games keep no conditions in a saved game.
  UseGameType(kGameTypeSkirmish);
  Read({{"KillUnitType", "ALPHATANK,3"}});
  OrbaBank skirmish;
  skirmish.NewBank();
  // The manager does hold a condition here, so the empty bank is due to the game type and not to
  // an empty list.
  Condition_SaveAll(m, &skirmish);
  EXPECT_TRUE(skirmish.Data()->accounts.empty());
}

TEST_F(Conditions, TwoConditionsOfOneClassShareTheAccountAndBothLoadTheLaterOnesValues) {
  Read({{"KillUnitType", "ALPHATANK,3"}});
  ReadMore({{"KillUnitType", "CRIMSONCMDR,1"}});
  ASSERT_EQ(m->victoryCount, 2);
  OrbaBank bank;
  bank.NewBank();
  Condition_SaveAll(m, &bank);
  ASSERT_TRUE(bank.SelectAccount("VictoryCondition_KillUnitType"));
  // The account is named after the class, so the second condition writes over the first one's 3
  // with its own 1.
  EXPECT_EQ(bank.GetInt("NumLeftToKill", -1), 1);

  Read({{"KillUnitType", "ALPHATANK,3"}});
  ReadMore({{"KillUnitType", "CRIMSONCMDR,1"}});
  Condition_LoadAll(m, &bank);
  // The first condition also took the shared 1, so this one tank satisfies it.
  Unit_Kill(Place(1, kAlphaTank, 200, 200), kDamageWeapon);  // one left after the load, not three
  EXPECT_EQ(m->victory[0]->IsSatisfied(), 1);
}

// Accounts written by hand: a damaged one is not taken; values no game writes do no harm.
TEST_F(Conditions, ADamagedConditionAccountChangesNothing) {
  const struct {
    const char* name;
    void (*write)(OrbaBank*);
  } damaged[] = {
      {"no account", [](OrbaBank*) {}},
      {"no count",
       [](OrbaBank* b) {
         b->SelectAccount("VictoryCondition_KillUnitType");
         b->SetInt("Satisfied", 0);
         b->SetInt("Celebrated", 0);
       }},
      {"a count that is text",
       [](OrbaBank* b) {
         b->SelectAccount("VictoryCondition_KillUnitType");
         b->SetInt("Satisfied", 0);
         b->SetInt("Celebrated", 0);
         b->SetString("NumLeftToKill", "1");
       }},
      {"satisfied as a real",
       [](OrbaBank* b) {
         b->SelectAccount("victorycondition_killunittype");
         b->SetDouble("Satisfied", 1.0);
         b->SetInt("Celebrated", 0);
         b->SetInt("NumLeftToKill", 1);
       }},
  };
  // The last two rows offer a count of 1. Had any of it been taken, the first of the two kills
  // would already win, so an account with one bad entry is refused as a whole and the 2 from the
  // mission key stands.
  for (const auto& d : damaged) {
    Read({{"KillUnitType", "ALPHATANK,2"}});
    OrbaBank bank;
    bank.NewBank();
    d.write(&bank);
    Condition_LoadAll(m, &bank);
    Unit_Kill(Place(1, kAlphaTank, 200, 200), kDamageWeapon);
    EXPECT_EQ(m->victory[0]->IsSatisfied(), 0) << d.name;  // still two to kill: one left
    Unit_Kill(Place(1, kAlphaTank, 300, 200), kDamageWeapon);
    EXPECT_EQ(m->victory[0]->IsSatisfied(), 1) << d.name;
  }

  // The lowest count goes no lower; any non-zero "Satisfied" holds.
  Read({{"UnitTypeKilled", "ALPHATANK,2"}, {"CommanderKilled", "1"}});
  OrbaBank bank;
  bank.NewBank();
  // Selecting a name that the new bank does not hold yet also makes the account, so the values set
  // next have a place to go.
  bank.SelectAccount("DefeatCondition_UnitTypeKilled");
  bank.SetInt("Satisfied", 0);
  bank.SetInt("Celebrated", 0);
  // Counting down from the lowest integer would overflow, and a wrapped count would look like a
  // huge number still to kill. The kill below has to satisfy the condition all the same.
  bank.SetInt("NumLeftToKill", INT_MIN);
  bank.SelectAccount("DefeatCondition_CommanderKilled");
  bank.SetInt("Satisfied", -7);
  bank.SetInt("Celebrated", 12);
  Condition_LoadAll(m, &bank);
  // Index 0 is CommanderKilled, which comes first in the table though its key was given second.
  // The saved value is handed back unchanged, so callers must test for non-zero and not for 1.
  EXPECT_EQ(m->defeat[0]->IsSatisfied(), -7);
  Unit_Kill(Place(1, kAlphaTank, 200, 200), kDamageWeapon);
  EXPECT_EQ(m->defeat[1]->IsSatisfied(), 1);
}

// The player pass asks the checks every 30 ticks; the game ends five checks after the first hit.
TEST_F(Conditions, ACampaignMissionWithAVictoryAndADefeatEndsByWhicheverHoldsVictoryFirst) {
  const struct {
    const char* name;
    bool killTheirs, killOurs;
    int endTick;
    uint16_t flags;
  } cases[] = {
      {"their commander falls", true, false, 150, kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo},
      {"ours falls", false, true, 150, kGameFlagGameOver | kGameFlagLost},
      {"both fall: the victory is tested first", true, true, 150, kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo},
      {"neither", false, false, -1, 0},
  };
  for (const auto& c : cases) {
    // One key of each kind, so neither list gets a default and the result rests on the two
    // commanders alone.
    Read({{"KillEnemyCommander", "1"}, {"CommanderKilled", "1"}});
    gs().gameFlags = 0;
    // Undoes the countdown that an ended row leaves behind, as the line above does for its flags.
    gs().endCountdown = -1;
    // The clock starts again at 0 in every row. Update times left from the previous row would lie
    // ahead of it and hold back the player pass.
    for (int i = 0; i < 3; ++i) P(i).updateTime = 0;
    Unit* ours = Place(0, kAlphaCmdr, 200, 200);
    Unit* theirs = Place(1, kCrimsonCmdr, 600, 600);
    if (c.killTheirs) Unit_Kill(theirs, kDamageWeapon);
    if (c.killOurs) Unit_Kill(ours, kDamageWeapon);
    int end = -1;
    // The commanders fall before tick 0, so the check at 0 is the first to hit and the game ends
    // five checks later, at 5 * 30 = 150. Running on to 300 gives the "neither" row twice that
    // time to end wrongly.
    for (int t = 0; t <= 300 && end < 0; ++t) {
      gs().clock.gameTime = t;
      Player_UpdateAll();
      if (gs().gameFlags & kGameFlagGameOver) end = t;
    }
    EXPECT_EQ(end, c.endTick) << c.name;
    // The mask leaves other game flags out of the comparison. In the row where both fall, the lost
    // flag must be absent as well as the won flags present.
    EXPECT_EQ(gs().gameFlags & (kGameFlagGameOver | kGameFlagWon | kGameFlagWonToo | kGameFlagLost), c.flags)
        << c.name;
    for (Unit* u : {ours, theirs})
      if (u->typeIndex) Unit_Kill(u, kDamageSilent);
  }
}

}  // namespace
