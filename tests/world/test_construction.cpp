/*
 * Drives building, unbuilding, repairing and finishing units step by step and checks the three
 * things they touch: the unit's remaining fraction and health, the resource account of the unit
 * doing or undergoing the work, and the messages for other machines. A unit starts with a fraction
 * of 1 and is finished at 0; the steps move it between the two, and BuildMenu_FinishConstruction
 * takes it to 0 at once. Tests empty the sent messages before the action they measure, and use
 * world snapshots where nothing at all may change.
 */
#include "world/construction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/game.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/unit_world.h"
#include "tests/support/world_digest.h"
#include "ui/gui/manager.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/unitupdate.h"

namespace {

// These are indices into the world's type table and must follow the order of the names given to
// UnitWorld below, counted from 1. Index 0 is what a removed unit's slot shows.
enum { kFactory = 1, kTank = 2, kRock = 3 };

// Player 0 is this machine's human, 1 its computer player, 2 plays elsewhere.
class Construction : public testing::Test {
 protected:
  Construction() {
    UnitType& factory = w.types[kFactory];
    factory.bmcode = 0;
    factory.canbuildList = canbuild;
    factory.canbuildCount = 1;
    UnitType& tank = w.types[kTank];
    // With these numbers a step of 10 is a tenth of the work and costs 20 energy and 5 metal.
    tank.buildtime = 100;
    tank.buildcostenergy = 200.0f;
    tank.buildcostmetal = 50.0f;
    w.types[kRock].buildtime = 10;
    w.types[kRock].flags |= kUnitIsFeature;
    builder = w.Create(0, kFactory);
    // Creating the builder sends messages of its own; they are dropped so that tests count only
    // what they cause.
    w.TakeSent();
  }

  // The factory type keeps a pointer to this array. It is declared before the world so that it is
  // destroyed after it.
  uint16_t canbuild[1] = {kTank};
  UnitWorld w{{"FACTORY", "TANK", "ROCK"}, {{0, kControllerHuman}, {1, kControllerComputer}, {2, kControllerRemote}}};
  Unit* builder = nullptr;
};

TEST_F(Construction, TenStepsOfTenFinishAUnitOfBuildTime100AndTellTheOthers) {
  // The last argument 0 makes the unit unbuilt, with its whole fraction left; Create without it
  // gives a finished unit.
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  w.TakeSent();
  for (int step = 1; step <= 10; ++step) {
    ASSERT_EQ(BuildMenu_BuildStep(builder, tank, 10.0f), 1) << step;
    EXPECT_TRUE(tank->eventBits & 0x8000) << step;
    EXPECT_TRUE(tank->flags & kUnitFlagBuildStep) << step;
    if (step == 5) {
      EXPECT_NEAR(tank->buildFractionLeft, 0.5f, 1e-6f);
      // Health is a whole number while the fraction is not, so halfway it may be off by one point.
      EXPECT_NEAR(tank->health, 50, 1);  // health follows the fraction
    }
    if (step < 10) {
      EXPECT_GT(tank->buildFractionLeft, 0.0f) << step;
    }
  }
  // Compared exactly, because 0 is what marks a unit as finished. Ten float steps of 0.1 need not
  // add up to 1, so the last step has to land on 0 and not merely near it.
  EXPECT_EQ(tank->buildFractionLeft, 0.0f);
  EXPECT_EQ(tank->health, 100);  // the steps' changes add up to the whole maximum
  // Every step booked its share as accepted demand: 200 energy and 50 metal in all.
  EXPECT_NEAR(builder->account.energy.accepted, 200.0f, 1e-3f);
  EXPECT_NEAR(builder->account.metal.accepted, 50.0f, 1e-3f);
  const auto sent = w.TakeSent();
  // The nine steps before the last send nothing; other machines are told only of the completion.
  ASSERT_EQ(sent.size(), 1u);
  // Unit numbers travel as 16 bits, low byte first; both are below 256 here, so their high bytes
  // are 0.
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{kMsgUnitBuilt, uint8_t(tank->unitNumber), 0,
                                                 uint8_t(builder->unitNumber), 0}));
  EXPECT_EQ(BuildMenu_BuildStep(builder, tank, 10.0f), 0);  // finished: nothing more
}

TEST_F(Construction, AShortBuilderMakesNoProgressUntilItsShortageIsServed) {
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  const struct {
    const char* why;
    float energyShortage, metalShortage;
    int result;
  } cases[] = {{"energy short", 5.0f, 0.0f, 0}, {"metal short", 0.0f, 0.5f, 0}, {"served", 0.0f, 0.0f, 1}};
  for (const auto& c : cases) {
    builder->account.energy.shortage = c.energyShortage;
    builder->account.metal.shortage = c.metalShortage;
    // Read again for every case, since the cases share one tank and each is measured against the
    // state the previous one left.
    const float before = tank->buildFractionLeft;
    const int16_t health = tank->health;
    EXPECT_EQ(BuildMenu_BuildStep(builder, tank, 10.0f), c.result) << c.why;
    EXPECT_EQ(tank->buildFractionLeft < before, c.result == 1) << c.why;
    EXPECT_EQ(tank->health > health, c.result == 1) << c.why;
  }
}

TEST_F(Construction, AStepOfNothingOnlyMarksTheUnitAndAFinishedOneIsLeftAlone) {
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  // A rate of 0 still sets the event bit but returns 0 and books no demand, unlike a finished
  // unit, which does not even get the bit.
  EXPECT_EQ(BuildMenu_BuildStep(builder, tank, 0.0f), 0);
  EXPECT_TRUE(tank->eventBits & 0x8000);
  EXPECT_EQ(tank->buildFractionLeft, 1.0f);
  EXPECT_EQ(builder->account.energy.requested, 0.0f);
  Unit* done = w.Create(0, kTank);
  EXPECT_EQ(BuildMenu_BuildStep(builder, done, 10.0f), 0);
  EXPECT_EQ(done->eventBits & 0x8000, 0);
  EXPECT_EQ(BuildMenu_BuildStep(nullptr, tank, 10.0f), 0);
}

TEST_F(Construction, ABuildTimeOfZeroCountsAsOne) {
  w.types[kTank].buildtime = 0;
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  // 0.25 / 1 takes a quarter off. The values are exact in binary, so they can be compared without
  // a tolerance.
  EXPECT_EQ(BuildMenu_BuildStep(builder, tank, 0.25f), 1);
  EXPECT_EQ(tank->buildFractionLeft, 0.75f);
  EXPECT_EQ(tank->health, 25);
}

// The two calls undo the built half of a unit costing 50 metal, worth 25. The human gets all of it
// even at difficulty 0; the computer player gets 50, 70 or 100 percent at difficulty 0, 1 and 2:
// 12.5, 17.5 or 25.
TEST_F(Construction, UnbuildingCreditsTheMetalByDifficultyAndRemovesTheUnitAtTheStart) {
  const struct {
    int player;
    int difficulty;
    float credit;
  } cases[] = {{0, 0, 25.0f}, {1, 0, 12.5f}, {1, 1, 17.5f}, {1, 2, 25.0f}};
  for (const auto& c : cases) {
    g_gameState->settings.difficulty = c.difficulty;
    Unit* tank = w.Create(c.player, kTank, 64, 64, 0);
    // Fraction and health are set together, as a unit built halfway would have them, because
    // unbuilding lowers health from its current value.
    tank->buildFractionLeft = 0.5f;
    tank->health = 50;
    // 50 energy of 200 is a quarter of the build time, and the health goes with it.
    BuildMenu_UnbuildSelf(tank, 50.0f);
    EXPECT_EQ(tank->buildFractionLeft, 0.75f);
    EXPECT_EQ(tank->health, 25);
    EXPECT_FALSE(tank->flags & kUnitFlagDying);
    // The second quarter brings the fraction to 1, and only then is the unit marked as dying. It
    // keeps its slot until the dying units are processed.
    BuildMenu_UnbuildSelf(tank, 50.0f);
    EXPECT_EQ(tank->account.metal.produced, c.credit) << c.player << " " << c.difficulty;
    EXPECT_EQ(tank->buildFractionLeft, 1.0f);
    EXPECT_TRUE(tank->flags & kUnitFlagDying);
    EXPECT_EQ(tank->damageKind, kDamageUnbuilt);
    w.KillDying();
    EXPECT_EQ(tank->typeIndex, 0);
    EXPECT_EQ(w.player(c.player).losses, 0);  // no statistics
  }
}

TEST_F(Construction, UnbuildingAUnitThatCostsNoEnergyDoesNothing) {
  // The energy cost is the divisor that turns energy into a share of the work, so 0 has no answer
  // and a negative cost would turn unbuilding into building.
  w.types[kTank].buildcostenergy = 0.0f;
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  tank->buildFractionLeft = 0.5f;
  const auto before = World_Snapshot(*g_gameState);
  BuildMenu_UnbuildSelf(tank, 100.0f);
  w.types[kTank].buildcostenergy = -5.0f;
  BuildMenu_UnbuildSelf(tank, 100.0f);
  EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "");
}

TEST_F(Construction, ARepairStepHealsItsRoundedUpShareForItsShareOfTheEnergy) {
  UnitType& tank = w.types[kTank];
  tank.maxdamage = 1000;
  tank.buildcostenergy = 500.0f;
  // Traced for a rate of 2.5: healing is 2499 / 100 + 1 = 25.99, cut to 25, and energy is 1249 /
  // 100 + 1 = 13.49, cut to 13. A rate of -4 gives about -39 for healing, which the lower limit
  // raises to 1.
  const struct {
    float rate;
    int heal, energy;
  } cases[] = {
      // heal = trunc((1000 r - 1) / 100 + 1), energy = trunc((500 r - 1) / 100 + 1), each at least 1.
      {0.0f, 1, 1}, {0.1f, 1, 1}, {0.5f, 5, 3}, {1.0f, 10, 5}, {2.5f, 25, 13}, {10.0f, 100, 50}, {-4.0f, 1, 1},
  };
  for (const auto& c : cases) {
    Unit* target = w.Create(0, kTank);
    target->health = 300;
    // Demand adds up in the builder's account, so it is cleared for each case. Clearing also wipes
    // the owner, which must be set again.
    builder->account = ResourceAccount{};
    builder->account.owner = &w.player(0);
    EXPECT_EQ(BuildMenu_RepairStep(builder, target, c.rate), 1) << c.rate;
    EXPECT_EQ(target->health, 300 + c.heal) << c.rate;
    EXPECT_EQ(builder->account.energy.requested, float(c.energy)) << c.rate;
    EXPECT_EQ(builder->account.metal.requested, 0.0f) << c.rate;
    Unit_Kill(target, kDamageSilent);
  }
}

TEST_F(Construction, RepairStopsAtTheMaximumAndWithoutEnergy) {
  Unit* target = w.Create(0, kTank);
  EXPECT_EQ(BuildMenu_RepairStep(builder, target, 10.0f), 0);  // at full health
  target->health = 95;
  // The formula gives 1000 points at this rate and a maximum of 100, but only the 5 missing ones
  // may be added.
  EXPECT_EQ(BuildMenu_RepairStep(builder, target, 1000.0f), 1);
  EXPECT_EQ(target->health, 100);  // healed up to the maximum, no further
  target->health = 50;
  builder->account.energy.shortage = 1.0f;
  EXPECT_EQ(BuildMenu_RepairStep(builder, target, 10.0f), 0);
  EXPECT_EQ(target->health, 50);
}

TEST_F(Construction, CompletionStartsTheUnitsBehaviour) {
  w.types[kTank].flags |= kUnitActivateWhenBuilt;
  Unit* tank = w.Create(0, kTank, 64, 64, 0);
  Unit_AttachToTransport(tank, builder, 255, 1);  // built inside the factory
  tank->flags |= kUnitFlagSelected;
  // Cleared so that the refresh bit checked below can only have been set while this selected unit
  // was being finished.
  g_gameState->inGameFlags = 0;
  w.TakeSent();
  // The unit has had no build step: finishing does not ask how much is left, it completes the unit
  // from any fraction.
  BuildMenu_FinishConstruction(builder, tank);
  EXPECT_EQ(tank->buildFractionLeft, 0.0f);
  EXPECT_TRUE(tank->activity & kActivityActive);
  EXPECT_EQ(tank->transporter, nullptr);
  EXPECT_EQ(builder->firstCargo, nullptr);
  EXPECT_TRUE(g_gameState->inGameFlags & kInGameRefreshOrders);
  // The other machines hear of the unload, the activation and the finished unit, in that order.
  std::vector<uint8_t> kinds;
  for (const NetMessage& m : w.TakeSent()) kinds.push_back(m.bytes.at(0));
  EXPECT_EQ(kinds, (std::vector<uint8_t>{kMsgTransport, kMsgActivity, kMsgUnitBuilt}));

  // A feature type turns into its corpse in the next pass.
  Unit* rock = w.Create(0, kRock, 64, 64, 0);
  BuildMenu_FinishConstruction(builder, rock);
  EXPECT_TRUE(rock->flags & kUnitFlagDying);
  EXPECT_EQ(rock->damageKind, kDamageCorpse);

  // Only a builder with a build list finishes anything.
  Unit* other = w.Create(0, kTank, 64, 64, 0);
  // The tank type has no build list, so as a builder it is refused just like a null one, and the
  // unit stays unbuilt.
  BuildMenu_FinishConstruction(tank, other);
  BuildMenu_FinishConstruction(nullptr, other);
  EXPECT_EQ(other->buildFractionLeft, 1.0f);
}

// A building finished for a player of this machine asks for a redraw of the builder panel, and
// only when that panel is the one on top; mobile units and other machines' buildings do not.
TEST_F(Construction, AFinishedBuildingRedrawsTheBuilderPanelOnTop) {
  GuiLayoutFolder guis;
  // Both panels share one layout, since only the name of the panel on top matters here.
  FixtureLayout layout;
  layout.gadgets = {GuiFixture_Button("DONE", 10, 10, 60, 20)};
  ASSERT_TRUE(guis.Write("BUILDER.GUI", layout));
  ASSERT_TRUE(guis.Write("ORDERS.GUI", layout));
  const std::vector<uint8_t> created = {kMsgUnitCreated, kFactory, 0, 21, 0, 0, 0, 64, 0, 0, 0, 0,
                                        0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
  // Unit 21 arrives as a message from player 2's machine, which makes it a replica here and not a
  // unit this machine decides about.
  w.Receive({{UnitWorld::Dpid(2), -1, created}});
  Unit* replica = &w.unit(21);
  ASSERT_EQ(replica->typeIndex, kFactory);
  GuiManager* gui = &g_gameState->gui;
  const struct {
    const char* what;
    std::vector<const char*> panels;  // opened in this order: the last is on top
    int slot;                          // the owner of the finished unit, -1 the replica
    uint16_t type;
    uint32_t redraw;
  } cases[] = {
      {"the human's building under the builder panel", {"BUILDER.GUI"}, 0, kFactory, 1},
      {"the computer player's building", {"BUILDER.GUI"}, 1, kFactory, 1},
      {"letter case does not matter", {"builder.gui"}, 0, kFactory, 1},
      {"another panel over the builder panel", {"BUILDER.GUI", "ORDERS.GUI"}, 0, kFactory, 0},
      {"no panel open", {}, 0, kFactory, 0},
      {"a mobile unit", {"BUILDER.GUI"}, 0, kTank, 0},
      {"another machine's building", {"BUILDER.GUI"}, -1, kFactory, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* panel : c.panels) ASSERT_NE(Gui_OpenPanel(gui, panel, 0), nullptr);
    // Drops any request left from opening the panels, so the count below comes from the completion
    // alone.
    Gui_CancelRedraw(gui);
    Unit* unit = c.slot < 0 ? replica : w.Create(c.slot, c.type, 64, 64, 0);
    // Needed for the replica, which is not created afresh for the case; new units already start at
    // 1.
    unit->buildFractionLeft = 1.0f;
    BuildMenu_FinishConstruction(builder, unit);
    EXPECT_EQ(unit->buildFractionLeft, 0.0f);
    EXPECT_EQ(gui->redrawRequest, c.redraw);
    while (Gui_IsPanelOpen(gui)) Gui_ClosePanel(gui);
  }
}

TEST_F(Construction, AReceivedCompletionFinishesTheReplicaAndHostileOnesChangeNothing) {
  // Player 2's factory (unit 21) builds unit 22 there.
  for (uint16_t n : {21, 22}) {
    // The bytes after the message kind are the type and the unit number, each low byte first, so
    // the loop gives a factory as 21 and a tank as 22.
    const std::vector<uint8_t> created = {kMsgUnitCreated, uint8_t(n == 21 ? kFactory : kTank), 0, uint8_t(n), 0,
                                          0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0};
    w.Receive({{UnitWorld::Dpid(2), -1, created}});
  }
  Unit* mine = w.Create(0, kTank, 64, 64, 0);  // unit 2, unbuilt
  w.TakeSent();
  auto built = [](int unit, int builder) {
    return std::vector<uint8_t>{kMsgUnitBuilt, uint8_t(unit), uint8_t(unit >> 8), uint8_t(builder),
                                uint8_t(builder >> 8)};
  };
  // A correct message with one byte too many: the length has to match exactly, even when all the
  // fields are valid.
  auto longMessage = built(22, 21);
  longMessage.push_back(0);
  const struct {
    const char* why;
    int32_t from;
    std::vector<uint8_t> bytes;
  } hostile[] = {
      {"another player's unit", UnitWorld::Dpid(2), built(mine->unitNumber, 21)},
      {"a free slot of its own", UnitWorld::Dpid(2), built(23, 21)},
      {"the null unit", UnitWorld::Dpid(2), built(0, 21)},
      {"past the array", UnitWorld::Dpid(2), built(0xFFFF, 21)},
      {"a builder past the array", UnitWorld::Dpid(2), built(22, 0xFFFF)},
      {"no builder", UnitWorld::Dpid(2), built(22, 0)},
      {"a stranger", 999, built(22, 21)},
      {"another player speaking", UnitWorld::Dpid(1), built(22, 21)},
      {"long", UnitWorld::Dpid(2), longMessage},
  };
  // One snapshot serves all the cases because none may change the world. Once a case does change
  // it, the later ones fail too, so the first failure is the one to look at.
  const auto before = World_Snapshot(*g_gameState);
  for (const auto& c : hostile) {
    w.Receive({{c.from, -1, c.bytes}});
    EXPECT_EQ(World_FirstDifference(before, World_Snapshot(*g_gameState)), "") << c.why;
  }
  // The same bytes were refused from a stranger and from player 1. Accepting them from the owner
  // shows that the sender made the difference there, not the contents.
  w.Receive({{UnitWorld::Dpid(2), -1, built(22, 21)}});
  EXPECT_EQ(w.unit(22).buildFractionLeft, 0.0f);
  EXPECT_TRUE(w.TakeSent().empty());  // a replica's completion is not told again
}

}  // namespace
