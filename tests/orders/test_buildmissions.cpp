/*
 * Checks the orders that build, help to build, repair and patrol for repairs. Some tests give an
 * order and run the game tick by tick until a reply text, a state or a health value shows how it
 * went; others push an order to the queue's head in a chosen state and call its handler directly
 * for the result code. Snapping a site to cells and measuring a builder's reach are checked apart
 * from any queue, with tables of numbers. Loops that push orders by hand also take them off again,
 * since a direct call to a handler leaves its order in the queue.
 */
#include "orders/buildmissions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/particles.h"
#include "tests/support/particle_probe.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "world/features.h"
#include "world/map.h"
#include "world/player.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

uint8_t T(const char* name) { return Mission_FindType(name); }
// An empty queue reads as 0, so a check that an order has gone holds both when nothing is left and
// when another order has moved up.
uint8_t HeadType(const Unit* u) { return u->missions ? u->missions->type : 0; }

// --- Sites and reach -------------------------------------------------------------------------

TEST(BuildSite, AnOddFootprintIsCentredOnACellCentreAndAnEvenOneOnACellCorner) {
  // The cell is (x - 8w + 8) / 16 rounded down, and the centre is the cell x 16 + 8w. For x 10 and
  // w 3 that is -6 / 16, so cell -1 and centre -16 + 24 = 8. For x -20 and w 1 it is -20 / 16 =
  // -1.25, so cell -2 and centre -32 + 8 = -24; rounding towards zero would give cell -1.
  struct Case {
    int32_t x;
    int w;
    int32_t cell, centre;
  } cases[] = {
      {600, 3, 36, 600},  // (600 - 24 + 8) / 16 = 36.5: cell 36, centre 36 x 16 + 24
      {605, 3, 36, 600},
      {591, 3, 35, 584},  // 575 / 16 = 35.9
      {600, 2, 37, 608},  // (600 - 16 + 8) / 16 = 37: the corner of cells 37 and 38
      {607, 2, 37, 608},
      {600, 1, 37, 600},  // 600 / 16 = 37.5
      {10, 3, -1, 8},     // rounded down past the map's edge
      {-20, 1, -2, -24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " w " << c.w);
    Vec3i site = {c.x << 16, 7 << 16, 300 << 16};
    int32_t cellX, cellZ;
    Mission_SnapBuildSite(&site, c.w, c.w, &cellX, &cellZ);
    EXPECT_EQ(cellX, c.cell);
    EXPECT_EQ(site.x, c.centre << 16);
    EXPECT_EQ(site.y, 7 << 16);  // the height is kept
  }
}

TEST(BuildReach, TheDistanceLessBothFootprintsDiagonalsMustBeWithinTheBuildDistance) {
  UnitType type{};
  type.builddistance = 120;
  Unit builder{};
  builder.type = &type;
  builder.footprintX = builder.footprintZ = 2;  // 8 x sqrt(8) = 22.6: 22
  struct Case {
    const char* what;
    // The offsets carry a fraction: 0xE000 is 0.875 of a pixel, which is dropped before the
    // comparison. The diagonal cases come out even, as 105 x 105 + 140 x 140 = 30625 = 175 x 175.
    // Without a footprint the site adds nothing: 120 + 22 = 142.
    int32_t dx, dz;  // 16.16
    int fx, fz;
    bool inReach;
  } cases[] = {
      // 8 x sqrt(18) = 33.9: 33; 120 + 22 + 33 = 175.
      {"175 pixels from a 3 x 3 site", 175 << 16, 0, 3, 3, true},
      {"175.9 pixels: the whole pixels count", (175 << 16) + 0xE000, 0, 3, 3, true},
      {"176 pixels", 176 << 16, 0, 3, 3, false},
      {"along both axes: 105, 140 is 175", 105 << 16, 140 << 16, 3, 3, true},
      {"the other way: -105, -140", -105 << 16, -140 << 16, 3, 3, true},
      {"a site without a footprint: 142", 142 << 16, 0, 0, 0, true},
      {"143", 143 << 16, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    builder.position = {500 << 16, 40 << 16, 500 << 16};
    // The two heights differ by 10 pixels and must not count. With them the case of 175.875 pixels
    // would measure 176.16 and fall out of reach.
    const Vec3i at = {(500 << 16) + c.dx, 50 << 16, (500 << 16) + c.dz};
    EXPECT_EQ(Mission_InBuildReach(&builder, at, c.fx, c.fz), c.inReach);
  }
}

// --- Building --------------------------------------------------------------------------------

TEST(MobileBuild, ABlockedSiteIsWaitedForElevenTimesThenGivenUp) {
  DemoDataFolder data;
  // The site at (700, 200) holds a tank of the builder's own side, which stays put.
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 700, 200}, {1, "DEMOTANK", 950, 950}});
  const Vec3i site = BuilderPoint(700, 200);
  UnitMission* m = w.Give("MobileBuild", 0, nullptr, &site, int32_t(UnitType_FindByName("DEMOPLANT")));
  ASSERT_NE(m, nullptr);
  int32_t waitingAt = -1, gaveUpAt = -1;
  // One tick at a time, so that the game time of each reply is known exactly; the 800 only bounds
  // the loop if the order never gives up.
  for (int t = 0; t < 800 && gaveUpAt < 0; ++t) {
    const size_t heard = w.replyTexts.size();
    w.Run(1);
    for (size_t i = heard; i < w.replyTexts.size(); ++i) {
      // The first look speaks and the later ones wait in silence, so hearing this text a second
      // time is a failure.
      if (w.replyTexts[i] == "Waiting for target area to clear") {
        EXPECT_LT(waitingAt, 0) << "said twice";
        waitingAt = g_gameState->clock.gameTime;
      }
      if (w.replyTexts[i] == "Target area was blocked") gaveUpAt = g_gameState->clock.gameTime;
    }
  }
  ASSERT_GE(waitingAt, 0);
  ASSERT_GE(gaveUpAt, 0);
  EXPECT_EQ(gaveUpAt - waitingAt, 11 * 30);  // the twelfth look
  EXPECT_NE(HeadType(w.unit(0)), T("MobileBuild"));
}

TEST(MobileBuild, ANewUnitDestroyedWhileBuiltEndsTheOrderAsTerminated) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 950, 950}});
  const Vec3i site = BuilderPoint(680, 200);
  UnitMission* m = w.Give("MobileBuild", 0, nullptr, &site, int32_t(UnitType_FindByName("DEMOPLANT")));
  ASSERT_NE(m, nullptr);
  // The state is read only while m is at the head of the queue, as the order may end and be taken
  // off during any of these ticks. In state 3 the new unit exists, unfinished, as the order's
  // target.
  for (int t = 0; t < 300 && !(w.unit(0)->missions == m && m->state == 3); ++t) w.Run(1);
  ASSERT_EQ(m->state, 3);
  Unit* plant = m->target.target;
  ASSERT_NE(plant, nullptr);
  EXPECT_GT(plant->buildFractionLeft, 0.0f);
  // Cell 41 puts the centre of a 3 x 3 site at 41 x 16 + 24 = 680, and cell 11 puts it at 11 x 16
  // + 24 = 200, so snapping leaves this point where it was given.
  EXPECT_EQ(m->position.x, 680 << 16);  // 3 x 3 at (680 - 16) / 16 = 41.5: cell 41
  EXPECT_EQ(m->position.z, 200 << 16);  // (200 - 16) / 16 = 11.5: cell 11
  // From here on neither plant nor m is used: the unit is destroyed and the order is expected to
  // end, so the outcome is read from the builder's queue and the replies.
  Unit_ApplyDamage(nullptr, plant, kDamageDestroy, kDamageWeapon, 0);
  w.Run(3);
  EXPECT_NE(HeadType(w.unit(0)), T("MobileBuild"));
  EXPECT_NE(std::find(w.replyTexts.begin(), w.replyTexts.end(), "Construction terminated"), w.replyTexts.end());
}

TEST(HelpBuild, AHelperBuildsAnUnfinishedUnitToTheEndAndFindsAFinishedOneDone) {
  DemoDataFolder data;
  // A fifth number of 0 makes the first tank start unbuilt, with its whole build fraction left;
  // the second is left finished for the later half of the test.
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 660, 200, 0}, {0, "DEMOTANK", 600, 280},
                  {1, "DEMOTANK", 950, 950}});
  Unit* tank = w.unit(1);
  ASSERT_EQ(tank->buildFractionLeft, 1.0f);
  ASSERT_NE(w.Give("HelpBuild", 0, tank, nullptr), nullptr);
  // The tank's build time 1500 at 300 / 30 = 10 a tick: 150 steps.
  w.Run(250);
  // The 150 building steps fit into the 250 ticks with 100 to spare for the way to the tank.
  EXPECT_EQ(tank->buildFractionLeft, 0.0f);
  EXPECT_NE(HeadType(w.unit(0)), T("HelpBuild"));
  EXPECT_EQ(w.replyTexts.back(), "Building complete");

  const size_t heard = w.replyTexts.size();
  ASSERT_NE(w.Give("HelpBuild", 0, w.unit(2), nullptr), nullptr);
  w.Run(120);
  EXPECT_NE(HeadType(w.unit(0)), T("HelpBuild"));
  EXPECT_EQ(w.replyTexts.size(), heard);  // quietly
}

// --- Repairing -------------------------------------------------------------------------------

// A builder beside a damaged tank of its own side, the repair order at its head at a sub-state.
class RepairTest : public ::testing::Test {
 protected:
  // The tank is built but has 300 of its 600 health, and it stands 40 pixels away, well inside the
  // builder's build distance of 120. A handler called in a working state can thus heal it at once.
  RepairTest() : w({{0, "DEMOBUILDER", 600, 200}, {0, "DEMOTANK", 640, 200, 1, 300}, {1, "DEMOTANK", 950, 950}}) {}
  UnitMission* AtHead(const char* type, uint8_t state) {
    auto* m = new UnitMission(T(type), w.unit(1), nullptr, 0, 0, 0);
    m->state = state;
    Mission_PushFront(w.unit(0), m);
    return m;
  }
  // The folder is declared before the world, so it is set up first and goes last; the world needs
  // the demo data from its construction on.
  DemoDataFolder data;
  BuilderWorld w;
};

TEST_F(RepairTest, AMovingTargetIsNeverHealedTheApproachStartsAgain) {
  UnitMission* m = AtHead("RepairUnit", 3);
  m->flags |= MF_BUILDING;
  w.unit(1)->flags |= 0x4;  // a move rate: the tank drives
  // The movement is noticed before any healing is done. The order drops its building mark and asks
  // for a restart, and the tank's health stays as it was.
  EXPECT_EQ(Mission_RepairUnit(w.unit(0), m, 0), MR_RESTART);
  EXPECT_EQ(w.unit(1)->health, 300);
  EXPECT_FALSE(m->flags & MF_BUILDING);
  w.unit(1)->flags &= ~0x4u;
  EXPECT_EQ(Mission_RepairUnit(w.unit(0), m, 0), MR_CONTINUE);
  // The step is the full health times the builder's 10 a tick over the tank's build time: the
  // share of the whole work done in one tick, applied to the health.
  EXPECT_EQ(w.unit(1)->health, 304);  // 600 x 10 / 1500, rounded up
}

TEST_F(RepairTest, ARepairWalksUpHealsToFullAndSaysSo) {
  ASSERT_NE(w.Give("RepairUnit", 0, w.unit(1), nullptr), nullptr);
  // 75 steps of 4.
  w.Run(200);
  // The missing 300 health takes 300 / 4 = 75 paid ticks, so 125 of the 200 are free for the
  // approach.
  EXPECT_EQ(w.unit(1)->health, 600);
  EXPECT_NE(HeadType(w.unit(0)), T("RepairUnit"));
  EXPECT_EQ(w.replyTexts.back(), "Unit repaired");
}

TEST_F(RepairTest, AStationaryRepairerWorksOnlyWhenSwitchedOnAndOnFinishedUnits) {
  struct Case {
    const char* what;
    bool builder, active, targetFinished;
    int32_t result;
  } cases[] = {
      {"switched on", true, true, true, MR_NEXT_STATE},
      {"switched off", true, false, true, 8},
      {"an unfinished target", true, true, false, 8},
      {"no builder", false, true, true, MR_CLEAR_ALL},
  };
  UnitType& type = w.Type("DEMOBUILDER");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitMission* m = AtHead("RepairUnitNoMove", 0);
    // The type is the world's own and keeps its changes from case to case, so the builder flag is
    // set or cleared each time and not merely cleared when needed.
    type.flags = c.builder ? type.flags | kUnitBuilder : type.flags & ~kUnitBuilder;
    w.unit(0)->activity = c.active ? kActivityActive : 0;
    w.unit(1)->buildFractionLeft = c.targetFinished ? 0.0f : 0.5f;
    EXPECT_EQ(Mission_RepairUnitNoMove(w.unit(0), m, 0), c.result);
    Mission_Remove(w.unit(0), m);
  }
}

TEST_F(RepairTest, RepairOrdersWithoutTheirUnitEndUnsuccessfully) {
  for (const char* type : {"RepairUnit", "RepairUnitNoMove", "HelpBuild"}) {
    SCOPED_TRACE(type);
    UnitMission* m = AtHead(type, 1);
    m->target.Clear();  // as a loaded order whose unit number named no unit
    // Goes through the type table, so one loop can reach three different handlers; each has to
    // cope with an empty target even past its first state.
    const int32_t result = Mission_GetType(m->type).handler(w.unit(0), m, 0);
    EXPECT_TRUE(result == MR_DONE || result == 8) << result;
    EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, kReplyCant);
    Mission_Remove(w.unit(0), m);
  }
}

// --- The repair patrol -----------------------------------------------------------------------

TEST_F(RepairTest, TheCollectorTakesDamagedOrUnfinishedAlliesOnTheGroundOnly) {
  Unit* tank = w.unit(1);
  struct Case {
    const char* what;
    int16_t health;
    float left;
    uint32_t layer;
    // The two values count only as a pair: kDamageReclaimed from player 0, the repairer's own
    // side, keeps the tank out, while the same kind from player 1 does not.
    uint8_t attacker, kind;
    bool taken;
  } cases[] = {
      {"damaged", 300, 0, kUnitLayerGround, 10, 1, true},
      {"unfinished at full health", 600, 0.5f, kUnitLayerGround, 10, 1, true},
      {"whole", 600, 0, kUnitLayerGround, 10, 1, false},
      {"in the air", 300, 0, kUnitLayerAir, 10, 1, false},
      {"being reclaimed by its own side", 300, 0, kUnitLayerGround, 0, kDamageReclaimed, false},
      {"reclaimed by the enemy", 300, 0, kUnitLayerGround, 1, kDamageReclaimed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tank->health = c.health;
    tank->buildFractionLeft = c.left;
    // Only the layer bits are replaced; the tank's other flags stay as the world set them.
    tank->flags = (tank->flags & ~kUnitLayerMask) | c.layer;
    tank->attackerPlayer = c.attacker;
    tank->damageKind = c.kind;
    // A collector adds to its list with each visit, so every case takes a new one.
    RepairCandidateCollector collector(w.unit(0)->owner, w.unit(0));
    collector.Visit(tank);
    collector.Visit(w.unit(0));  // never the repairer itself
    EXPECT_EQ(collector.units.size(), c.taken ? 1u : 0u);
  }
  tank->flags = (tank->flags & ~kUnitLayerMask) | kUnitLayerGround;
  RepairCandidateCollector enemy(w.unit(0)->owner, w.unit(0));
  enemy.Visit(w.unit(2));
  // The other side's tank is refused both whole and badly damaged, so its owner decides and not
  // its health.
  w.unit(2)->health = 10;
  enemy.Visit(w.unit(2));
  EXPECT_TRUE(enemy.units.empty());
}

// A repair patroller by the tree at cell (10, 40) of the demo map, with a metal rock at cell
// (13, 37) when asked for. The search looks at every third cell of the square of side 300
// round (170, 650): cells 1, 4, ... 19 across and 31, 34, ... 49 down, which meets both.
class PatrolTest : public ::testing::Test {
 protected:
  PatrolTest() : w({{0, "DEMOBUILDER", 200, 648}, {1, "DEMOTANK", 950, 950}}) {}
  // The patrol's look at its point with the player's stock; its result.
  int32_t Look(float energy, float metal) {
    // The search is centred on where the unit stands, not on the patrol point. Across, 170 - 150 =
    // 20 lies in cell 1 and 170 + 150 = 320 in cell 20, so steps of 3 end at 19. Down, 500 lies in
    // cell 31 and 800 in cell 50, so they end at 49.
    w.unit(0)->position = BuilderPoint(170, 650);
    Player& p = *w.unit(0)->owner;
    p.energyStorage = p.metalStorage = 1000;
    p.energy = energy;
    p.metal = metal;
    const Vec3i at = BuilderPoint(200, 648);
    auto* m = new UnitMission(T("RepairPatrol"), nullptr, &at, 0, 0, 0);
    m->state = 1;
    Mission_PushFront(w.unit(0), m);
    return Mission_RepairPatrol(w.unit(0), m, 0);
  }
  // The feature type the order pushed in front reclaims, or "" when the patrol is at the head.
  std::string Reclaims() {
    // The reclaimed thing is found through the head order's position. An order aimed at a cell
    // without a feature gives "?", which no case expects, so it cannot pass for a patrol that
    // found nothing.
    const UnitMission* head = w.unit(0)->missions;
    if (!head || head->type != T("RECLAIM")) return "";
    const FeatureType* t = Feature_GetType(Feature_GetAtPosition(&head->position, nullptr, nullptr));
    return t ? t->name : "?";
  }
  DemoDataFolder data;
  BuilderWorld w;
};

TEST_F(PatrolTest, ItReclaimsWhatItsPlayerLacksOrWhatFitsItsStorage) {
  // With storage of 1000 a stock of 200 is enough and 199 is low. MR_SLEEP goes with a reclaim
  // order pushed in front, MR_CONTINUE with none. When metal is low and no rock is found, a tree
  // will do if its 50 energy fits: 950 + 50 = 1000 does, 951 + 50 = 1001 does not.
  struct Case {
    const char* what;
    bool rock;
    float energy, metal;
    int32_t result;
    const char* reclaims;
  } cases[] = {
      {"full storage of both: neither reclaims nor stops", true, 1000, 1000, MR_CONTINUE, ""},
      {"enough of both", true, 200, 200, MR_CONTINUE, ""},
      {"low energy, enough metal: the tree", true, 199, 1000, MR_SLEEP, "tree"},
      {"both low: the metal first", true, 100, 100, MR_SLEEP, "metalrock"},
      {"low metal: the rock", true, 1000, 100, MR_SLEEP, "metalrock"},
      {"low metal, no rock, full energy: nothing fits", false, 1000, 100, MR_CONTINUE, ""},
      {"low metal, no rock, room for a tree's 50", false, 950, 100, MR_SLEEP, "tree"},
      {"low metal, no rock, room for 49", false, 951, 100, MR_CONTINUE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlotCell* rockCell = Map_GetPlotCell(13, 37);
    // All cases use the same map, and the rock outlasts the case that placed it, so it is put down
    // only when the cell is empty.
    if (c.rock && Feature_GetIndexAtCell(rockCell) < 0)
      Feature_Place(rockCell, Feature_GetOrLoadType("metalrock"), nullptr, nullptr, 10);
    if (!c.rock) Feature_Remove(rockCell, 1);
    EXPECT_EQ(Look(c.energy, c.metal), c.result);
    EXPECT_EQ(Reclaims(), c.reclaims);
    Mission_ClearQueue(w.unit(0), 1);
  }
}

TEST_F(PatrolTest, ADamagedAllyInSightIsRepairedFirstUnlessItsOwnSideReclaimsIt) {
  w.Type("DEMOBUILDER").flags2 |= kUnitCanRepair;
  Unit* tank = Unit_Create(0, uint16_t(UnitType_FindByName("DEMOTANK")), 260 << 16, 0, 600 << 16, 1, 1, 0);
  ASSERT_NE(tank, nullptr);
  tank->health = 100;
  // With both stores full there is nothing to reclaim, so the damaged tank alone decides. A repair
  // put in front returns MR_ROTATE, where a reclaim returns MR_SLEEP.
  EXPECT_EQ(Look(1000, 1000), MR_ROTATE);
  EXPECT_EQ(HeadType(w.unit(0)), T("RepairUnit"));
  EXPECT_EQ(w.unit(0)->missions->target.target, tank);
  Mission_ClearQueue(w.unit(0), 1);

  // The tank is still damaged, but its own player is now reclaiming it. Repairing would work
  // against that, so the patrol stays at the head.
  tank->attackerPlayer = 0;
  tank->damageKind = kDamageReclaimed;
  EXPECT_EQ(Look(1000, 1000), MR_CONTINUE);
  EXPECT_EQ(HeadType(w.unit(0)), T("RepairPatrol"));
}

}  // namespace

namespace {

TEST(MobileBuild, AtTheUnitLimitTheBuilderSaysSoAndLooksAgainAfterTenSeconds) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 950, 950}});
  UnitType& plant = w.Type("DEMOPLANT");
  plant.limit = 0;  // none of them may be made
  const Vec3i site = BuilderPoint(680, 200);
  UnitMission* m = w.Give("MobileBuild", 0, nullptr, &site, plant.typeIndex);
  ASSERT_NE(m, nullptr);
  int32_t refusedAt = -1;
  for (int t = 0; t < 300 && refusedAt < 0; ++t) {
    w.Run(1);
    if (!w.replyTexts.empty() && w.replyTexts.back() == "Unable to create any more units")
      refusedAt = g_gameState->clock.gameTime;
  }
  ASSERT_GE(refusedAt, 0);
  // A refusal at the limit does not end the order: it stays in state 1 and sleeps until its wake
  // tick, 300 ticks on at 30 a second.
  EXPECT_EQ(m->state, 1);
  EXPECT_EQ(m->wakeTick, uint32_t(refusedAt + 300));
  // Lifting the limit does not wake the order. After 299 ticks it has still made nothing, and the
  // next tick brings it to its wake time and to the new unit.
  plant.limit = -1;
  w.Run(299);
  EXPECT_EQ(m->target.target, nullptr);  // still asleep
  w.Run(1);
  ASSERT_NE(m->target.target, nullptr);
  EXPECT_EQ(m->target.target->typeIndex, plant.typeIndex);
}

TEST(MobileBuild, AnOrderForATypeNoMenuGivesIsRefused) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 600, 200}, {1, "DEMOTANK", 950, 950}});
  const Vec3i site = BuilderPoint(680, 200);
  // The type number travels as a signed 32-bit value, so a negative one, or one too large for 16
  // bits such as 70000, can reach the handler. Each of them ends the order within a single tick.
  for (int32_t type : {0, -3, 511, 70000}) {
    SCOPED_TRACE(type);
    ASSERT_NE(w.Give("MobileBuild", 0, nullptr, &site, type), nullptr);
    w.Run(1);
    EXPECT_NE(HeadType(w.unit(0)), T("MobileBuild"));
    EXPECT_EQ(w.replyCategories.back(), kReplyCant);
  }
  // The builder is still its player's only unit, so none of the refused orders made anything.
  EXPECT_EQ(g_gameState->players[0].unitsAlive, 1);
}

}  // namespace

namespace {

TEST_F(RepairTest, AHelperRingsItsTargetAtTheBuildDistanceBeyondAHalfOfItsOddMeasure) {
  Unit* tank = w.unit(1);
  tank->buildFractionLeft = 0.5f;
  UnitMission* m = AtHead("HelpBuild", 0);
  EXPECT_EQ(Mission_HelpBuild(w.unit(0), m, 0), MR_NEXT_STATE);
  // The cast gives null if the order holds no goal or one of another kind, so the check below also
  // proves that the goal is a ring.
  const auto* ring = dynamic_cast<const RingGoal*>(m->goal);
  ASSERT_NE(ring, nullptr);
  // The 2 x 2 tank: 16 x sqrt(2 x 2 + 2 x 2) = 45.25, so 45 / 2 = 22; 120 + 22 outside.
  EXPECT_EQ(ring->minRadius, 22);
  // The builder's own diagonal counts towards its reach but is left out of the ring, so a builder
  // that stops on the outer edge has the target in reach.
  EXPECT_EQ(ring->maxRadius, 142);
  EXPECT_EQ(m->waitMask, EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED | EV_TARGET_GONE);
}

TEST_F(RepairTest, EachPaidStepShowsANanoStreamFromTheNanoPieceToTheTargetsBox) {
  UnitMission* m = AtHead("RepairUnitNoMove", 1);
  // A repairer that does not move works only while active, so without this the call would end the
  // order and show no stream.
  w.unit(0)->activity = kActivityActive;
  ParticleProbe probe;
  EXPECT_EQ(Mission_RepairUnitNoMove(w.unit(0), m, 0), MR_CONTINUE);
  // A paid step also holds off cloaking, until 150 ticks from now.
  EXPECT_EQ(w.unit(0)->cloakBlockTime, int32_t(g_gameState->clock.gameTime) + 150);
  ASSERT_EQ(probe.Total(), 1u);
  const std::vector<NanoEmitter*> streams = probe.Of<NanoEmitter>(6);
  ASSERT_EQ(streams.size(), 1u);
  // The tank's box: its position plus the corners of its 2 x 2 footprint (16 pixels each way),
  // narrowed to its middle part: 32 pixels x 4 / 11 = 762600.7 in, 32 x 7 / 11 = 1334551.3.
  const Vec3i& p = w.unit(1)->position;
  const NanoEmitter& e = *streams[0];
  EXPECT_EQ(e.targetCorner.x, p.x - (16 << 16) + 762600);
  // Both ends of the middle part are cut to whole units before they are subtracted, which gives
  // 571951. Taking 3 / 11 of the box in one go would give 571950, one less.
  EXPECT_EQ(e.targetExtent.x, 1334551 - 762600);
  EXPECT_EQ(e.targetCorner.z, p.z - (16 << 16) + 762600);
  EXPECT_EQ(e.targetExtent.z, 1334551 - 762600);
  // The stream starts from one point: a source box of no size.
  EXPECT_EQ(e.sourceExtent.x, 0);
  EXPECT_EQ(e.sourceExtent.y, 0);
  EXPECT_EQ(e.sourceExtent.z, 0);
}

TEST_F(PatrolTest, APatrolPointOnAUnitIsWhereThatUnitStands) {
  const Vec3i at = BuilderPoint(100, 100);
  auto* m = new UnitMission(T("RepairPatrol"), nullptr, &at, 0, 0, 0);
  m->target.Init(w.unit(1), m);  // the order's flags give it none; a loaded one may hold one
  Mission_PushFront(w.unit(0), m);
  // State 0 replaces the given point (100, 100) with the tank's place, so the patrol that follows
  // goes by the unit and not by the point it was ordered to.
  EXPECT_EQ(Mission_RepairPatrol(w.unit(0), m, 0), MR_NEXT_STATE);
  EXPECT_EQ(m->position.x, w.unit(1)->position.x);
  EXPECT_EQ(m->position.z, w.unit(1)->position.z);
}

}  // namespace

namespace {

TEST_F(RepairTest, ALeashedRepairEndsOnceTheRepairerIsItsLengthFromWhereItBegan) {
  // The distance from the origin is compared with the leash, and reaching it is enough: 600 - 500
  // = 100 ends the order, 600 - 501 = 99 does not. A leash of 0 means none, so an origin 600
  // pixels away does no harm. The z values agree, which leaves x to decide.
  struct Case {
    int32_t leash;
    int16_t originX;  // the repairer stands at x 600
    int32_t result;
  } cases[] = {{100, 500, MR_DONE}, {100, 501, MR_NEXT_STATE}, {0, 0, MR_NEXT_STATE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leash << " from " << c.originX);
    UnitMission* m = AtHead("RepairUnit", 0);
    m->param3 = c.leash;
    m->originX = c.originX;
    m->originZ = 200;
    EXPECT_EQ(Mission_RepairUnit(w.unit(0), m, 0), c.result);
    Mission_Remove(w.unit(0), m);
  }
}

}  // namespace
