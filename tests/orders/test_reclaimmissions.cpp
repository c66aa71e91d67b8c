/*
 * Exercises the work orders of a builder: reclaiming features and units, capturing, and raising
 * wrecks. The first group calls the number functions directly with tables of inputs. Most others
 * build a demo world, give or load an order, step the game one or more ticks with Run, and read
 * back mission state, health, replies and the network outbox. Two tests instead hand a mission
 * already in its working state to the mission function, so that one step can be checked alone. The
 * demo data folder is declared before the world in each scope, so it is destroyed after it, and
 * type flags are changed between building the world and issuing the order they affect.
 */
#include "orders/reclaimmissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "graphics/particles.h"
#include "tests/support/particle_probe.h"
#include "net/messages.h"
#include "orders/genericmissions.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "session/campaign.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/unit_world.h"
#include "world/features.h"
#include "world/map.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// Looks through all recorded replies, not just the last one, so a later reply cannot hide the
// text. The comparison is exact, capitals and spelling included.
bool Heard(const BuilderWorld& w, const std::string& text) {
  return std::find(w.replyTexts.begin(), w.replyTexts.end(), text) != w.replyTexts.end();
}

// Takes cells, not pixels; a cell is 16 pixels wide, so pixel (168, 648) lies in cell (10, 40).
// The result is a feature type number, and 0 can be a real one: an empty cell is told by a
// negative value.
int FeatureAt(int x, int z) { return Feature_GetIndexAtCell(Map_GetPlotCell(x, z)); }

// --- The numbers of the work -----------------------------------------------------------------

TEST(ReclaimNumbers, TheCaptureTimeComesFromCostsCappedThenHealthAndKills) {
  // The first name in the list becomes type number 1, which is why the table of types is indexed
  // from 1 in these tests.
  UnitWorld w({"TARGET"}, {{0, 1}});
  UnitType& t = w.types[1];
  // A maximum of 100 makes the health column a percentage: half health gives (100 + 50) / 200, the
  // three quarters named in the table.
  t.maxdamage = 100;
  struct Case {
    const char* what;
    float energy, metal;
    int16_t health;
    uint16_t kills;
    int32_t ticks;
  } cases[] = {
      // 0.015 x 1000 + 30/140 x 280 + 150 = 15 + 60 + 150.
      {"full health, no kills", 1000, 280, 100, 0, 225},
      {"half health: three quarters, 225 x 150 / 200", 1000, 280, 50, 0, 168},
      {"25 kills: 15/10, 225 x 15 x 10 / 100", 1000, 280, 100, 25, 337},
      {"4 kills count as none", 1000, 280, 100, 4, 225},
      {"both: 168 x 15 x 10 / 100", 1000, 280, 50, 25, 252},
      {"the costs' part never passes 1800", 200000, 280, 100, 0, 1800},
      {"the cap comes before the factors: 1800 x 150 / 200", 200000, 280, 50, 0, 1350},
      {"a unit that costs nothing", 0, 0, 100, 0, 150},
  };
  // Fractions are dropped after each factor, which the combined case pins down: 225 x 150 / 200 =
  // 168.75 is cut to 168 before the kills turn it into 252. Rounding only at the end would give
  // 253.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.buildcostenergy = c.energy;
    t.buildcostmetal = c.metal;
    Unit* u = w.Create(0, 1);
    u->health = c.health;
    u->kills = c.kills;
    EXPECT_EQ(Mission_CaptureTicks(u), c.ticks);
    // Each case creates its own unit, so the old one is destroyed and cleared out here, before the
    // next Create.
    Unit_ApplyDamage(nullptr, u, kDamageDestroy, kDamageSilent, 0);
    w.KillDying();
  }
}

// The part before the first underscore is compared without regard to case: "bravo_heap_2" yields
// "bravo" and so type 2. A name without an underscore is looked up whole, which is why
// "ALPHA-dead" finds nothing. The answer 0 means no type, also for the empty part in "_dead".
TEST(ReclaimNumbers, AWreckRaisesTheUnitTypeNamedBeforeItsFirstUnderscore) {
  UnitWorld w({"ALPHA", "BRAVO"}, {{0, 1}});
  // Seventy letters and no underscore, so the whole string is the candidate name. The table keeps
  // a pointer into this string, which must therefore outlive it.
  const std::string longName(70, 'A');
  struct Case {
    const char* name;
    uint32_t type;
  } cases[] = {
      {"ALPHA_dead", 1}, {"bravo_heap_2", 2}, {"BRAVO", 2}, {"CHARLIE_dead", 0}, {"_dead", 0},
      {"ALPHA-dead", 0}, {longName.c_str(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Mission_ResurrectType(c.name), c.type) << c.name;
}

TEST(ReclaimNumbers, AResurrectionTakesThreeTenthsOfTheBuildTimeOverTheWorkRate) {
  UnitWorld w({"BUILDER", "RAISED"}, {{0, 1}});
  // The build time comes from the type that is to rise, the work rate from the builder's type.
  // Three tenths of 1000 leaves 300 units of work for all the cases below.
  w.types[2].buildtime = 1000;
  Unit* builder = w.Create(0, 1);
  struct Case {
    int16_t workertime;
    int32_t ticks;
  } cases[] = {
      {300, 30},  // 300 / 10
      {45, 300},  // 45 / 30 = 1
      {29, 300},  // 29 / 30 = 0: worked as 1 instead of a division by 0
      {0, 300},
  };
  for (const Case& c : cases) {
    // The rate is read through the builder's type at the call, so one builder serves all cases.
    w.types[1].workertime = c.workertime;
    EXPECT_EQ(Mission_ResurrectTicks(builder, 2), c.ticks) << c.workertime;
  }
}

// The kills factor is 1 + kills / 5 in whole numbers: 5 and 9 kills both give 2, and 500 give 101.
// In the last case the product before the division is 6,060,000,000, more than 32 bits can hold,
// so the sum has to be done in a wider type.
TEST(ReclaimNumbers, AReclaimBlowGrowsWithWorkKillsAndToughnessAndShrinksWithMetalCost) {
  UnitWorld w({"RECLAIMER", "TARGET"}, {{0, 1}});
  Unit* by = w.Create(0, 1);
  Unit* of = w.Create(0, 2, 200, 200);
  struct Case {
    const char* what;
    int16_t workertime;
    uint16_t kills;
    int32_t maxdamage;
    float metal;
    int32_t blow;
  } cases[] = {
      {"300 x 1 x 600 x 15 / (120 x 300)", 300, 0, 600, 120, 75},
      {"5 kills double it", 300, 5, 600, 120, 150},
      {"9 kills still double it", 300, 9, 600, 120, 150},
      {"a metal cost below 10 counts as 10", 300, 0, 600, 5, 900},
      {"at least 1", 1, 0, 1, 1000, 1},
      {"past 32 bits: 200 x 101 x 20000 x 15 / 3000", 200, 500, 20000, 10, 2020000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.types[1].workertime = c.workertime;
    by->kills = c.kills;
    w.types[2].maxdamage = c.maxdamage;
    w.types[2].buildcostmetal = c.metal;
    // The last argument is the number of work ticks one blow stands for, the factor 15 in each
    // line of the table.
    EXPECT_EQ(Mission_ReclaimUnitAmount(by, of, 15), c.blow);
  }
}

// --- Reclaiming features ---------------------------------------------------------------------

// The builder stands east of the tree at cell (10, 40) of the demo map.
std::vector<PlacedUnit> BuilderByTheTree() { return {{0, "DEMOBUILDER", 230, 648}, {1, "DEMOTANK", 950, 950}}; }

TEST(Reclaim, ABuilderReclaimsATreeForItsEnergyInFifteenPlusHalfItsWorthTicks) {
  DemoDataFolder data;
  BuilderWorld w(BuilderByTheTree());
  // The timing below is worked out from these 50 units of energy, so a change in the demo data
  // fails here first and not as a puzzling tick count.
  ASSERT_EQ(Feature_GetType(FeatureAt(10, 40))->energy, 50.0f);
  Unit* builder = w.unit(0);
  const Vec3i at = BuilderPoint(168, 648);
  UnitMission* m = w.Give("Reclaim", 0, nullptr, &at);
  ASSERT_NE(m, nullptr);
  int32_t workStart = -1, doneAt = -1;
  // The limit of 400 ticks turns an order that never starts or never ends into a failed assertion
  // instead of an endless loop.
  for (int t = 0; t < 400 && doneAt < 0; ++t) {
    w.Run(1);
    // State 4 is the working state of this order. The head of the queue is compared with m before
    // m->state is read, because a finished mission leaves the queue and m must not be followed
    // after that.
    if (workStart < 0 && builder->missions == m && m->state == 4) workStart = g_gameState->clock.gameTime;
    if (workStart >= 0 && builder->missions != m) doneAt = g_gameState->clock.gameTime;
  }
  ASSERT_GE(workStart, 0);
  ASSERT_GE(doneAt, 0);
  // 15 + 50 / 2 = 40 ticks of work in steps of 2, then the step that reclaims. The last step
  // that worked (work left 4, then 2) blocked the cloak for 300 ticks.
  EXPECT_EQ(doneAt - workStart, 40);
  EXPECT_EQ(builder->cloakBlockTime, workStart + 36 + 300);
  // The working reply is given once for the whole job and not again at each step.
  EXPECT_EQ(std::count(w.replyCategories.begin(), w.replyCategories.end(), kReplyWorking), 1);
  // The tree plays its reclaiming animation, then it is gone.
  w.Run(30);
  EXPECT_EQ(FeatureAt(10, 40), -1);
}

// Each of these orders must leave the queue within two ticks and leave the tree standing. Only the
// cases without a feature speak the failure text; the forbidden type must not produce a "can't"
// reply either.
TEST(Reclaim, AReclaimWithoutAReclaimableFeatureEndsCleanly) {
  struct Case {
    const char* what;
    int32_t x, z;
    bool unreclaimable;
    const char* reply;
  } cases[] = {
      {"bare ground", 300, 300, false, "Reclamation failed"},
      {"a point west of the map", -4000, 300, false, "Reclamation failed"},
      {"a point far past the map's corner", 1 << 14, 1 << 14, false, "Reclamation failed"},
      {"a feature whose type may not be reclaimed", 168, 648, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoDataFolder data;
    BuilderWorld w(BuilderByTheTree());
    // The flag belongs to the feature type and not to the single tree, so it is cleared through
    // the type of whatever stands on the cell.
    if (c.unreclaimable) Feature_GetType(FeatureAt(10, 40))->flags &= ~kFeatureReclaimable;
    const Vec3i at = BuilderPoint(c.x, c.z);
    ASSERT_NE(w.Give("Reclaim", 0, nullptr, &at), nullptr);
    w.Run(2);
    // An empty queue counts as type 0 here, so the check passes whether the builder is left with
    // no orders or with some other one.
    EXPECT_NE(w.unit(0)->missions ? w.unit(0)->missions->type : 0, Mission_FindType("Reclaim"));
    if (c.reply) EXPECT_TRUE(Heard(w, c.reply));
    else EXPECT_EQ(std::count(w.replyCategories.begin(), w.replyCategories.end(), kReplyCant), 0);
    EXPECT_GE(FeatureAt(10, 40), 0);
  }
}

TEST(Reclaim, AUnitThatCannotReclaimLosesAllItsOrders) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOTANK", 230, 648}, {1, "DEMOTANK", 950, 950}});
  const Vec3i at = BuilderPoint(168, 648);
  ASSERT_NE(w.Give("Move_Ground", 0, nullptr, &at), nullptr);
  Mission_Give(Mission_FindType("Reclaim"), 1, w.unit(0), nullptr, &at, 0, 0);
  // This reclaim goes in front of the move and the queued reclaim, so it is the one that runs.
  // With two orders still behind it, an empty queue after one tick shows that the refusal dropped
  // everything and not just itself. The test never deletes the mission, which belongs to the queue
  // once pushed.
  Mission_PushFront(w.unit(0), new UnitMission(Mission_FindType("Reclaim"), nullptr, &at, 0, 0, 0));
  w.Run(1);
  // Result 7 clears the queue, the move and the queued reclaim with it (the demo tank has no
  // default order).
  EXPECT_EQ(w.unit(0)->missions, nullptr);
}

// --- Reclaiming units ------------------------------------------------------------------------

TEST(ReclaimUnit, TheBlowsComeEverySixteenTicksOfWorkUntilTheUnitIsGone) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 640, 200}, {1, "DEMOTANK", 950, 950}});
  Unit* builder = w.unit(0);
  Unit* tank = w.unit(1);
  const int32_t blow = Mission_ReclaimUnitAmount(builder, tank, 15);
  // The blow size fixes the whole schedule: a tank of 600 health takes 600 / 75 = 8 blows. If the
  // demo types change, this stops the test before the counts below mislead.
  ASSERT_EQ(blow, 75);  // 300 x 1 x 600 x 15 / (120 x 300)
  UnitMission* m = w.Give("ReclaimUnit", 0, tank, nullptr);
  ASSERT_NE(m, nullptr);
  int32_t workStart = -1, goneAt = -1;
  std::vector<int32_t> blows;
  for (int t = 0; t < 600 && goneAt < 0; ++t) {
    // Health is taken before the tick, so a blow shows up as the difference across one Run.
    const int16_t health = tank->health;
    w.Run(1);
    if (workStart < 0 && builder->missions == m && m->state == 5) workStart = g_gameState->clock.gameTime;
    // A type index of 0 marks an emptied slot. This is tested before the health, so the killing
    // blow sets goneAt and is not listed: seven entries in blows, not eight.
    if (!tank->typeIndex) goneAt = g_gameState->clock.gameTime;
    else if (tank->health < health) {
      EXPECT_EQ(health - tank->health, blow);
      blows.push_back(g_gameState->clock.gameTime);
    }
  }
  ASSERT_GE(workStart, 0);
  // Counted from the first step of the work: blows after 16, 32, ... ticks; the eighth kills
  // the tank (8 x 75 = 600) in the tick it lands.
  ASSERT_EQ(blows.size(), 7u);
  for (size_t i = 0; i < blows.size(); ++i) EXPECT_EQ(blows[i] - workStart, 16 * int32_t(i + 1)) << i;
  EXPECT_EQ(goneAt - workStart, 16 * 8);
}

TEST(ReclaimUnit, AUnitThatMayNotBeReclaimedIsRefusedWithBothReplies) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 640, 200}, {1, "DEMOTANK", 950, 950}});
  // A unit type that can capture may not be reclaimed, so this one flag is enough to have the
  // order refused.
  w.Type("DEMOTANK").flags2 |= kUnitCanCapture;
  ASSERT_NE(w.Give("ReclaimUnit", 0, w.unit(1), nullptr), nullptr);
  // Counted after the order is given, so that only the replies of the single tick that follows are
  // measured.
  const int32_t before = Sound_UnitReplyRecord().count;
  w.Run(1);
  EXPECT_EQ(Sound_UnitReplyRecord().count - before, 2);
  EXPECT_EQ(w.replyTexts.back(), "Reclamation failed");
  EXPECT_EQ(w.unit(1)->health, 600);
}

TEST(ReclaimUnit, AnOrderWhoseTargetIsGoneEndsQuietly) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 640, 200}, {1, "DEMOTANK", 950, 950}});
  for (const char* type : {"ReclaimUnit", "Capture"}) {
    SCOPED_TRACE(type);
    UnitMission* m = w.Give(type, 0, w.unit(1), nullptr);
    ASSERT_NE(m, nullptr);
    // Emptying the reference by hand leaves a mission that names a target order but has no target.
    // It must end in one tick without touching the tank that it was first given.
    m->target.Clear();  // as a loaded order whose unit number named no unit
    w.Run(1);
    EXPECT_NE(w.unit(0)->missions ? w.unit(0)->missions->type : 0, Mission_FindType(type));
  }
  EXPECT_EQ(w.unit(1)->health, 600);
}

// --- Capturing -------------------------------------------------------------------------------

TEST(Capture, ACaptureTakesTheTargetOverAfterItsTicksOfUninterruptedWork) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 640, 200}});
  w.Type("DEMOBUILDER").flags2 |= kUnitCanCapture;
  Unit* builder = w.unit(0);
  Unit* tank = w.unit(1);
  // Kept now because the slot's type index falls to 0 when the tank is taken, and the search for
  // its successor below needs the old number.
  const uint16_t type = tank->typeIndex;
  // 0.015 x 900 + 30/140 x 120 + 150 = 13.5 + 25.7 + 150.
  ASSERT_EQ(Mission_CaptureTicks(tank), 189);
  UnitMission* m = w.Give("Capture", 0, tank, nullptr);
  ASSERT_NE(m, nullptr);
  int32_t workStart = -1, takenAt = -1;
  for (int t = 0; t < 600 && takenAt < 0; ++t) {
    w.Run(1);
    if (workStart < 0 && builder->missions == m && m->state == 4) workStart = g_gameState->clock.gameTime;
    // A capture does not change the owner of the unit in place: this slot is emptied and a new
    // unit appears among player 0's slots.
    if (!tank->typeIndex) takenAt = g_gameState->clock.gameTime;
  }
  ASSERT_GE(workStart, 0);
  ASSERT_GE(takenAt, 0);
  // 95 steps of 2 ticks bring the work to 190, the first count not below 189.
  EXPECT_EQ(takenAt - workStart, 190);
  // The tank is made again in the capturer's range.
  int mine = 0;
  // The last unit is part of the range, hence the <=. Player 0 starts with a builder and no tank,
  // so a count of 1 can only be the captured one.
  for (Unit* u = g_gameState->players[0].firstUnit; u <= g_gameState->players[0].lastUnit; ++u)
    mine += u->typeIndex == type;
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(w.replyCategories.back(), kReplyCapture);
}

TEST(Capture, CapturersFinishedNothingAndUnitsOfItsOwnKindAreRefused) {
  struct Case {
    const char* what;
    int built;
    bool targetCaptures;
    const char* reply;
  } cases[] = {
      {"an unfinished target", 0, false, "That unit is a cloud of vapor and cannot be captured"},
      {"a target that can capture", 1, true, "That unit cannot be captured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoDataFolder data;
    // The fourth value says whether the unit is placed finished; with 0 the tank is still under
    // construction.
    BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 640, 200, c.built}});
    w.Type("DEMOBUILDER").flags2 |= kUnitCanCapture;
    if (c.targetCaptures) w.Type("DEMOTANK").flags2 |= kUnitCanCapture;
    ASSERT_NE(w.Give("Capture", 0, w.unit(1), nullptr), nullptr);
    w.Run(1);
    ASSERT_FALSE(w.replyTexts.empty());
    // Both refusals come in the first tick, before any work, and each has its own text. The target
    // must still be player 1's afterwards.
    EXPECT_EQ(w.replyTexts.back(), c.reply);
    EXPECT_EQ(w.unit(1)->ownerNumber, 1);
    EXPECT_NE(w.unit(0)->missions ? w.unit(0)->missions->type : 0, Mission_FindType("Capture"));
  }
}

// --- Resurrecting ----------------------------------------------------------------------------

// A tank wreck at cell (20, 40) of the demo map, its type renamed as a wreck of the demo tank.
void PlaceWreck(const char* name) {
  const int type = Feature_GetOrLoadType("DemoWreck");
  // Which unit a wreck becomes is read from the name of its feature type, so overwriting the name
  // in the loaded type is all it takes. The new name has to fit the type's fixed name buffer, as
  // strcpy does not check.
  std::strcpy(Feature_GetType(type)->name, name);
  Feature_Place(Map_GetPlotCell(20, 40), type, nullptr, nullptr, 10);
  ASSERT_EQ(FeatureAt(20, 40), type);
}

TEST(Resurrect, AWreckRisesAsItsUnitWithOnePointOfHealthAndIsRemovedEverywhere) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 380, 656}, {1, "DEMOTANK", 950, 950}}, 0);
  // The repair ability is needed as well: once the wreck has risen, the builder goes on to a
  // repair order on the new unit, which is checked at the end.
  w.Type("DEMOBUILDER").flags2 |= kUnitCanResurrect | kUnitCanRepair;
  g_gameState->campaign->gameType = kGameTypeMultiplayer;
  PlaceWreck("DEMOTANK_dead");
  // Emptied after the wreck is placed, so that nothing sent by the set-up can be taken for the
  // removal message.
  Net_Outbox().clear();
  Unit* builder = w.unit(0);
  // Pixel (328, 656) falls in cell (20, 41), while the wreck was placed at (20, 40). The message
  // checked below must still carry the cell it was placed at.
  const Vec3i at = BuilderPoint(328, 656);
  ASSERT_NE(w.Give("Resurrect", 0, nullptr, &at), nullptr);
  const uint32_t tank = UnitType_FindByName("DEMOTANK");
  Unit* raised = nullptr;
  for (int t = 0; t < 400 && !raised; ++t) {
    w.Run(1);
    for (Unit* u = g_gameState->players[0].firstUnit; u <= g_gameState->players[0].lastUnit; ++u)
      if (u->typeIndex == tank) raised = u;
  }
  ASSERT_NE(raised, nullptr);
  EXPECT_LT(FeatureAt(20, 40), 0);
  EXPECT_EQ(raised->typeIndex, UnitType_FindByName("DEMOTANK"));
  EXPECT_EQ(raised->ownerNumber, 0);
  EXPECT_EQ(raised->buildFractionLeft, 0.0f);
  // The unit is complete, with no build fraction left, yet has a single point of health.
  EXPECT_EQ(raised->health, 1);
  // The feature message that removes the wreck: {0x0f, 0xff, x, z} with the origin cell.
  bool sent = false;
  // The whole message is compared byte by byte; each coordinate takes two bytes, low byte first,
  // so 20 is sent as 20, 0.
  for (const NetMessage& n : Net_Outbox())
    sent |= n.bytes == std::vector<uint8_t>{kMsgFeature, 0xff, 20, 0, 40, 0};
  EXPECT_TRUE(sent);
  EXPECT_TRUE(Heard(w, "Resurrection complete"));
  ASSERT_NE(builder->missions, nullptr);
  EXPECT_EQ(builder->missions->type, Mission_FindType("RepairUnit"));
  EXPECT_EQ(builder->missions->target.target, raised);
}

TEST(Resurrect, AWreckWhoseNameIsNoUnitTypeStaysAndOnlyAMultiplayerGameHearsOfARemoval) {
  {
    DemoDataFolder data;
    BuilderWorld w({{0, "DEMOBUILDER", 380, 656}, {1, "DEMOTANK", 950, 950}});
    w.Type("DEMOBUILDER").flags2 |= kUnitCanResurrect;
    PlaceWreck("NOSUCHTANK_dead");
    const Vec3i at = BuilderPoint(328, 656);
    ASSERT_NE(w.Give("Resurrect", 0, nullptr, &at), nullptr);
    w.Run(300);
    // Heard compares the full text, so this string has to stay letter for letter what the order
    // replies.
    EXPECT_TRUE(Heard(w, "Ressurection failed"));
    EXPECT_GE(FeatureAt(20, 40), 0);
  }
  {
    // The braces end the first world before this one is built. Unlike the test above, the game
    // type is not set to multiplayer, so the wreck goes from the map but no feature message may
    // follow.
    DemoDataFolder data;
    BuilderWorld w({{0, "DEMOBUILDER", 380, 656}, {1, "DEMOTANK", 950, 950}}, 0);
    w.Type("DEMOBUILDER").flags2 |= kUnitCanResurrect;
    PlaceWreck("DEMOTANK_dead");
    Net_Outbox().clear();
    const Vec3i at = BuilderPoint(328, 656);
    ASSERT_NE(w.Give("Resurrect", 0, nullptr, &at), nullptr);
    w.Run(300);
    EXPECT_LT(FeatureAt(20, 40), 0);
    for (const NetMessage& n : Net_Outbox()) EXPECT_NE(n.bytes[0], kMsgFeature);  // a skirmish
  }
}

}  // namespace

namespace {

TEST(Reclaim, WhileMuchWorkIsLeftTwoStreamsFlowFromTheFeaturesBoxToTheBuilder) {
  DemoDataFolder data;
  BuilderWorld w(BuilderByTheTree());
  const Vec3i at = BuilderPoint(168, 648);
  auto* m = new UnitMission(Mission_FindType("Reclaim"), nullptr, &at, 0, 0, 0);
  // Starting in the working state skips the approach, so each direct call below is exactly one
  // step of work.
  m->state = 4;
  Mission_PushFront(w.unit(0), m);
  ParticleProbe probe;
  struct Case {
    int32_t left;
    size_t streams;
    int32_t result;
  } cases[] = {{40, 2, MR_CONTINUE}, {18, 2, MR_CONTINUE}, {17, 0, MR_CONTINUE}, {2, 0, MR_NEXT_STATE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    // Emitters of an earlier case would otherwise still be counted in the next.
    probe.Clear();
    m->param1 = c.left;
    EXPECT_EQ(Mission_Reclaim(w.unit(0), m, 0), c.result);
    // A step takes 2 off the work left, whether or not it sends out streams. The limit for the
    // streams lies between 17 and 18, judged by the count before the step; a step that starts with
    // 2 uses up the rest and moves the order on.
    EXPECT_EQ(m->param1, c.left - 2);
    ASSERT_EQ(probe.Total(), c.streams);
    for (const NanoEmitter* e : probe.Of<NanoEmitter>(6)) {
      // The tree's cell (10, 40) from the ground up its 30 pixels, narrowed to the middle part:
      // 16 pixels x 4 / 11 = 381300.4 and x 7 / 11 = 667275.6; 30 pixels: 714938.2 and 1251141.8.
      const Vec3i cellCorner{160 << 16, 0, 640 << 16};
      const int32_t ground = Map_GetGroundHeight(&cellCorner);
      EXPECT_EQ(e->sourceCorner.x, (160 << 16) + 381300);
      // The extent is a size and not a far corner, so it is the difference of the two cut points,
      // each cut down to a whole number first.
      EXPECT_EQ(e->sourceExtent.x, 667275 - 381300);
      EXPECT_EQ(e->sourceCorner.z, (640 << 16) + 381300);
      EXPECT_EQ(e->sourceCorner.y, (ground << 16) + 714938);
      EXPECT_EQ(e->sourceExtent.y, 1251141 - 714938);
      // Toward the builder's nano piece: a target box of no size.
      EXPECT_EQ(e->targetExtent.x, 0);
      EXPECT_EQ(e->targetExtent.z, 0);
    }
  }
}

TEST(Capture, ATargetThatDrivesOffStopsTheWorkWhichIsKeptForTheNextApproach) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 640, 200}});
  w.Type("DEMOBUILDER").flags2 |= kUnitCanCapture;
  // The two numbers are the work done so far, 50 ticks, and the work needed, 189. Here param1
  // counts up, unlike in a feature reclaim, where it counts down.
  auto* m = new UnitMission(Mission_FindType("Capture"), w.unit(1), nullptr, 50, 189, 0);
  m->state = 4;
  m->flags |= MF_BUILDING;
  Mission_PushFront(w.unit(0), m);
  w.unit(1)->flags |= 0x8;  // a move rate
  EXPECT_EQ(Mission_Capture(w.unit(0), m, 0), MR_RESTART);
  EXPECT_FALSE(m->flags & MF_BUILDING);
  EXPECT_EQ(m->param1, 50);
  // The builder waits 30 ticks before it tries again. The 50 ticks already worked stay in param1,
  // while the building flag is dropped.
  EXPECT_EQ(m->wakeTick, uint32_t(g_gameState->clock.gameTime) + 30);
  w.unit(1)->flags &= ~0xCu;
  // Put back to the working state by hand, so that the next call resumes the work instead of
  // approaching again: 50 + 2 = 52.
  m->state = 4;
  EXPECT_EQ(Mission_Capture(w.unit(0), m, 0), MR_CONTINUE);
  EXPECT_EQ(m->param1, 52);
  // Work equal to the need is enough; the order moves on at 189 and does not have to pass it.
  m->param1 = 189;
  EXPECT_EQ(Mission_Capture(w.unit(0), m, 0), MR_NEXT_STATE);
}

}  // namespace

namespace {

// Orders read from a damaged or hostile save: a unit number that names no unit, points far off
// the map. Every one ends cleanly at its first run and changes nothing.
TEST(HostileOrders, SavedWorkOrdersOnNoUnitOrOffTheMapEndCleanly) {
  DemoDataFolder data;
  // The tank is placed with 300 of its 600 health, so a repair by mistake would show as clearly as
  // damage.
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 640, 200, 1, 300}, {1, "DEMOTANK", 950, 950}});
  w.Type("DEMOBUILDER").flags2 |= kUnitCanCapture | kUnitCanResurrect;
  struct Saved {
    const char* type;
    uint16_t target;
    int32_t x, z;  // pixels
  } saved[] = {
      {"ReclaimUnit", 0xFFFF, 0, 0}, {"Capture", 0x7FFF, 0, 0},         {"RepairUnit", 4000, 0, 0},
      {"HelpBuild", 0xFFFF, 0, 0},   {"Reclaim", 0, -30000, 20},        {"Resurrect", 0, 20, 30000},
      {"Reclaim", 0, 32767, 32767},  {"RepairUnitNoMove", 0xFFFE, 0, 0},
  };
  OrbaBank bank;
  bank.SelectAccount("Units");
  int index = 0;
  for (const Saved& s : saved) {
    MissionBoxFields f;
    f.target = s.target;
    // Positions are 16.16 fixed point. The largest pixel used, 32767, gives 2,147,418,112, which
    // just fits a signed 32-bit value.
    f.position[0] = s.x * 65536;
    f.position[2] = s.z * 65536;
    char chunk[16];
    // Each mission gets its own chunk name with a running hexadecimal number: u0001m0000,
    // u0001m0001 and so on.
    std::snprintf(chunk, sizeof chunk, "u0001m%04x", index++);
    WriteMissionBox(&bank, chunk, f, s.type);
  }
  Unit* builder = w.unit(0);
  ASSERT_EQ(Mission_LoadQueues(builder, &bank), 1);
  // All eight orders must come through the load, so it is their first run, and not the loader,
  // that has to end them.
  ASSERT_EQ(MissionWorld::Missions(builder->missions).size(), std::size(saved));
  w.Run(5);
  for (const UnitMission* m = builder->missions; m; m = m->next)
    for (const Saved& s : saved) EXPECT_NE(m->type, Mission_FindType(s.type)) << s.type;
  EXPECT_EQ(w.unit(1)->health, 300);
  EXPECT_EQ(g_gameState->players[0].unitsAlive, 2);
  EXPECT_EQ(w.unit(2)->ownerNumber, 1);
}

}  // namespace

namespace {

TEST(Resurrect, AtTheUnitLimitTheWreckWaitsTenSecondsAndStays) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 380, 656}, {1, "DEMOTANK", 950, 950}});
  w.Type("DEMOBUILDER").flags2 |= kUnitCanResurrect;
  // A limit of 0 for the type makes creation fail after the resurrection work has been done, which
  // is the moment this test is about.
  w.Type("DEMOTANK").limit = 0;
  PlaceWreck("DEMOTANK_dead");
  const Vec3i at = BuilderPoint(328, 656);
  UnitMission* m = w.Give("Resurrect", 0, nullptr, &at);
  ASSERT_NE(m, nullptr);
  int32_t refusedAt = -1;
  for (int t = 0; t < 300 && refusedAt < 0; ++t) {
    w.Run(1);
    // The emptiness check comes first because back() on an empty vector is undefined.
    if (!w.replyTexts.empty() && w.replyTexts.back() == "Unable to create any more units")
      refusedAt = g_gameState->clock.gameTime;
  }
  ASSERT_GE(refusedAt, 0);
  EXPECT_EQ(m->state, 5);
  // The order stays alive in state 5 and sleeps for 300 ticks, ten seconds at 30 ticks a second,
  // before it tries again.
  EXPECT_EQ(m->wakeTick, uint32_t(refusedAt + 300));
  EXPECT_GE(FeatureAt(20, 40), 0);
  EXPECT_EQ(g_gameState->players[0].unitsAlive, 1);
}

}  // namespace
