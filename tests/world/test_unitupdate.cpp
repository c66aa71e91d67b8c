/*
 * Runs the per-tick unit pass, and the unit calls around it for position, ground height, cargo and
 * activity, against a small in-memory game with three player slots and two unit types. A test
 * creates units, sets the fields of interest, runs a pass or a single call, and reads back unit
 * fields, recorded steps or queued network messages. The game state, the outbox, the step trace
 * and the victim list are globals, so the fixture resets them around a test. Units must be freed
 * before the script file or model they use goes away, which is why some tests and the derived
 * fixture free them early.
 */
#include "world/unitupdate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "net/messages.h"
#include "net/unitsync.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "orders/orderflags.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "tests/support/ascii_map.h"
#include "tests/support/k3d_builder.h"
#include "tests/support/mission_fixture.h"
#include "tests/support/script_recorder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_fixture.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/unitdeath.h"
#include "world/units.h"

namespace {

constexpr int32_t U = 65536;  // one pixel, 16.16
constexpr uint16_t kLimit = 20;
// A freed unit slot has type index 0, so the real types start at 1 and a test can check typeIndex
// against 0 to see a death.
enum { kTank = 1, kPlant = 2 };
// Slots: 0 human, 1 computer (both local), 2 remote; each range holds 20 units from k x 20 + 1.
constexpr int kHuman = 0, kComputer = 1, kRemote = 2;

// One observed step. The defaulted equality lets a whole expected sequence be compared with one
// EXPECT_EQ. It holds the unit number and no pointer, so an entry keeps its meaning after the unit
// has died.
struct PassEntry {
  uint16_t unit;
  UnitPassStep step;
  bool operator==(const PassEntry&) const = default;
};
std::vector<PassEntry> g_pass;
// Called by the pass while it is set as the observer. Entries are appended in call order across
// units, so the trace shows both the steps of a unit and the order of the units.
void RecordStep(const Unit* unit, UnitPassStep step) { g_pass.push_back({unit->unitNumber, step}); }

// Filled by a test before the pass in which Strike runs. It holds plain pointers into the unit
// array, so it has to be emptied once one of those units has been freed.
std::vector<Unit*> g_strikeVictims;
// A mission that flags units as dying, as a hit earlier in the tick does.
int32_t Strike(Unit*, UnitMission*, uint32_t) {
  // The flag is set and nothing else: removing the unit is left to the pass, so when a victim dies
  // depends on whether the pass has already gone by it.
  for (Unit* v : g_strikeVictims) v->flags |= kUnitFlagDying;
  return MR_DONE;
}
// The last string is the key that tests pass to Mission_FindType; the fixture registers the table
// with a count of 1.
const MissionType kStrikeType[] = {{"Strike", Strike, nullptr, 0, 0, 0, "TestStrike"}};

// Static 0 holds the last of Activate (1) or Deactivate (2), static 1 the last of StartBuilding
// (3) or StopBuilding (4), and static 2 counts the handlers that ran. A handler run twice for an
// unchanged bit would leave statics 0 and 1 alone but show up in static 2.
constexpr char kActivityScript[] =
    ".statics 3\n"
    "func Create\n  Return\n"
    "func Activate\n  Push 1\n  PopStatic 0\n  PushStatic 2\n  Push 1\n  Add\n  PopStatic 2\n  Return\n"
    "func Deactivate\n  Push 2\n  PopStatic 0\n  PushStatic 2\n  Push 1\n  Add\n  PopStatic 2\n  Return\n"
    "func StartBuilding\n  Push 3\n  PopStatic 1\n  PushStatic 2\n  Push 1\n  Add\n  PopStatic 2\n  Return\n"
    "func StopBuilding\n  Push 4\n  PopStatic 1\n  PushStatic 2\n  Push 1\n  Add\n  PopStatic 2\n  Return\n";

// Builds a complete little game for a test and takes it down again. Slots 0 and 1 are run by this
// machine, slot 2 stands for a player elsewhere, whose units are replicas here.
class UnitPass : public testing::Test {
 protected:
  UnitPass() : types({"TANK", "PLANT"}), map(16, 16, {}) {
    Fixture_AddPlayer(kHuman, kControllerHuman, 0);
    Fixture_AddPlayer(kComputer, kControllerComputer, 1);
    Fixture_AddPlayer(kRemote, kControllerRemote, 2);
    // With bmcode 0 the plant is the building of these tests: it serves as an air base and is
    // refused as cargo.
    types[kPlant].bmcode = 0;
    // Set before Unit_AllocMemory, because tests count on ranges of 20: the first remote unit is 2
    // x 20 + 1 = 41, and several messages spell that number out.
    g_gameState->settings.gameUnitLimit = kLimit;
    Campaign_Create(kGameTypeSkirmish);
    Mission_RegisterTypes();
    // Added after the regular mission types so that Strike can be given like any other mission,
    // while BECARRIED and the rest stay available.
    Mission_AddTypeTable(kStrikeType, 1);
    Map_BuildGrids();
    // A fixed seed makes random draws repeat from run to run.
    Math_SeedRandom(1);
    Unit_AllocMemory();
    Net_Outbox().clear();
    g_pass.clear();
    g_strikeVictims.clear();
  }
  ~UnitPass() override {
    // The observer goes first, so that nothing done during teardown or by a later test is added to
    // the trace.
    Unit_SetPassObserver(nullptr);
    // The queues are emptied while the unit array is still there; Unit_FreeMemory comes after.
    // Some tests and the derived fixture have called Unit_FreeMemory already, so that call must
    // stand being made twice.
    for (uint32_t i = 0; i < g_gameState->unitCount; ++i) Mission_ClearQueue(&g_gameState->units[i], 1);
    Unit_FreeMemory();
    Map_FreeGrids();
    Los_FreeMap();
    Mission_ClearTypes();
    g_gameState->networkFlags = 0;
    Net_Outbox().clear();
  }
  // Coordinates are in pixels and are scaled to 16.16 here. Several units may be made at the
  // default spot. A failed creation is reported without stopping the test, and the null pointer is
  // still returned.
  Unit* Make(int slot, int type = kTank, int32_t x = 100, int32_t z = 100) {
    Unit* u = Unit_Create(uint8_t(slot), uint16_t(type), x * U, 0, z * U, 1, 1, 0);
    EXPECT_NE(u, nullptr);
    return u;
  }
  // Sets the clock and runs exactly one pass. Periodic steps look at the clock value, so a test
  // can jump straight to a due tick. Countdowns instead drop by one a pass, however far the clock
  // has jumped: a radarBlip of 2 is 1 after the pass at 31 and 0 after the one at 60.
  void PassAt(int32_t time) {
    g_gameState->clock.gameTime = time;
    Unit_UpdateAll();
  }
  // Picks one unit's entries out of the shared trace and keeps their order.
  static std::vector<PassEntry> StepsOf(uint16_t unit) {
    std::vector<PassEntry> out;
    for (const PassEntry& e : g_pass)
      if (e.unit == unit) out.push_back(e);
    return out;
  }

  // Members are built in the order they are declared, whatever the initializer list says. This one
  // stands first so that the game state is fresh before the types and the map attach themselves to
  // it; moved below them, it would wipe their work.
  struct FreshState {
    FreshState() { Fixture_FreshGameState(); }
  } fresh;
  FixtureUnitTypes types;
  AsciiMap map;
};

using S = UnitPassStep;

// ---- The pass ----------------------------------------------------------------------------

TEST_F(UnitPass, LocalUnitsRunEveryStepInOrderAndRemoteUnitsOnlyTheirOwnMachinesShare) {
  ScriptFilePtr file = Fixture_LoadScript(".statics 1\nfunc Create\n  Return\n");
  types[kTank].script = file.get();
  types[kTank].healtime = 30;
  types[kTank].buildtime = 800;  // a repair step of rate 8 heals 1 point
  Campaign* c = g_gameState->campaign;
  c->waterDoesDamage = 1;
  c->waterDamage = 20;  // 100 - 20 + 1 of repair at 240: still below the maximum at 248
  g_gameState->map.seaLevel = 40;  // every unit stands in water (ground at 32)
  Unit* local = Make(kHuman);
  Unit* remote = Make(kRemote);
  // 32 is below the sea level of 40, so both units qualify for water damage by height. The remote
  // one still gets no WaterDamage step, since its owner's machine deals with that.
  local->position.y = remote->position.y = 32 * U;
  Unit_SetPassObserver(RecordStep);

  struct Case {
    const char* name;
    int32_t time;
    std::vector<S> local, remote;
  };
  // The order of the cases matters: 240 has to run before 248, because its water damage is what
  // leaves something to repair (100 - 20 + 1 = 81). The last case steps the clock back to 241,
  // which works because the periodic steps depend on the tick's value and not on elapsed time.
  const Case cases[] = {
      // 240 is a multiple of 30 and of 8: health percents, water and repair all fall due.
      {"tick 240",
       240,
       {S::Count, S::Wind, S::Weapons, S::Scripts, S::Countdowns, S::Selection, S::HealthPercent, S::WaterDamage,
        S::Repair, S::Missions, S::Motion},
       {S::Count, S::Wind, S::Scripts, S::Countdowns, S::Selection, S::HealthPercent}},
      // 248: repair only (the water damage of 240 left the unit below its maximum).
      {"tick 248",
       248,
       {S::Count, S::Wind, S::Weapons, S::Scripts, S::Countdowns, S::Selection, S::Repair, S::Missions, S::Motion},
       {S::Count, S::Wind, S::Scripts, S::Countdowns, S::Selection}},
      {"tick 241",
       241,
       {S::Count, S::Wind, S::Weapons, S::Scripts, S::Countdowns, S::Selection, S::Missions, S::Motion},
       {S::Count, S::Wind, S::Scripts, S::Countdowns, S::Selection}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_pass.clear();
    PassAt(k.time);
    std::vector<PassEntry> wantLocal, wantRemote;
    for (S s : k.local) wantLocal.push_back({local->unitNumber, s});
    for (S s : k.remote) wantRemote.push_back({remote->unitNumber, s});
    EXPECT_EQ(StepsOf(local->unitNumber), wantLocal);
    EXPECT_EQ(StepsOf(remote->unitNumber), wantRemote);
    // The player slots go in order: every step of the local unit comes before the remote one's.
    ASSERT_FALSE(g_pass.empty());
    EXPECT_EQ(g_pass.front().unit, local->unitNumber);
    EXPECT_EQ(g_pass.back().unit, remote->unitNumber);
  }
  // Replicas count as live units too, so the total is 2 and not 1.
  EXPECT_EQ(g_gameState->unitArray.liveUnitCount, 2u);
  Unit_FreeMemory();  // before the script file goes
}

TEST_F(UnitPass, PlayingSlotsAreCountedAndLocalOnesReportTheirStateInANetworkGame) {
  Fixture_AddPlayer(3, kControllerHuman, 3).playerNumber = kNoPlayer;  // not playing
  Fixture_AddPlayer(4, kControllerHuman, 4);
  Make(kHuman);
  Make(kComputer);
  Make(kRemote);
  Make(3);
  Make(4);
  // Switched off after its unit was made, so that there is a unit to skip. Five units exist, but
  // slots 3 and 4 are not playing, which leaves a count of 3.
  g_gameState->players[4].inUse = 0;  // its unit is left alone
  PassAt(1);
  EXPECT_EQ(g_gameState->unitArray.liveUnitCount, 3u);
  EXPECT_TRUE(Net_Outbox().empty()) << "not a network game";
  // Both the network flag and the in-game mode are set before unit states are expected; the
  // earlier pass ran without them and left the outbox empty.
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  PassAt(2);
  // The outbox can hold other kinds of messages, so the first byte picks out the unit states. Slot
  // 2 is absent because its states come from its own machine.
  std::vector<int32_t> senders;
  for (const NetMessage& m : Net_Outbox())
    if (m.bytes[0] == kMsgUnitStateStream) senders.push_back(m.from);
  EXPECT_EQ(senders, (std::vector<int32_t>{0, 1})) << "the human's and the computer's unit states";
}

TEST_F(UnitPass, ADyingUnitDiesWhenThePassReachesItThisTickOrElseInTheNext) {
  // The pass goes through the slots in order 0, 1, 2. The owner's slot, not the order of these
  // calls, decides who is visited before the striker.
  Unit* early = Make(kHuman);     // visited before the striker
  Unit* striker = Make(kComputer);
  Unit* late = Make(kRemote);     // visited after it: dies in this pass
  Unit* flagged = Make(kRemote);  // flagged before the pass, as by a projectile
  flagged->flags |= kUnitFlagDying;
  g_strikeVictims = {early, late};
  Mission_Give(Mission_FindType("TestStrike"), 0, striker, nullptr, nullptr, 0, 0);
  PassAt(1);
  EXPECT_EQ(late->typeIndex, 0);
  EXPECT_EQ(flagged->typeIndex, 0);
  // Fatal, because the next line and the second pass make sense only while this unit still exists.
  ASSERT_NE(early->typeIndex, 0);
  EXPECT_TRUE(early->flags & kUnitFlagDying);
  // One of the listed units is a freed slot by now, so the list is emptied before another pass
  // could let Strike write to it.
  g_strikeVictims.clear();
  PassAt(2);
  EXPECT_EQ(early->typeIndex, 0);
  EXPECT_NE(striker->typeIndex, 0);
}

TEST_F(UnitPass, SelectionHealthAndCountdownsFollowTheirPeriods) {
  Unit* building = Make(kHuman);
  building->buildFractionLeft = 0.5f;
  Unit* onBase = Make(kHuman);
  Unit* inTransport = Make(kHuman);
  Unit* base = Make(kHuman, kPlant, 50, 50);
  Unit* carrier = Make(kHuman, kTank, 150, 150);
  base->flags |= kUnitFlagAirBase;
  Unit_AttachToTransport(onBase, base, 255, 1);
  Unit_AttachToTransport(inTransport, carrier, 255, 1);
  // Selected after the attaching, so that a cleared flag below is the work of the pass.
  for (Unit* u : {building, onBase, inTransport, carrier}) u->flags |= kUnitFlagSelected;
  carrier->radarBlip = 2;
  // The countdown runs first and leaves 1, which is still a lock, so the selection step deselects
  // the unit in this same pass.
  carrier->captureLock = 2;  // counted down to 1 before the selection step
  carrier->health = 37;
  PassAt(31);
  EXPECT_FALSE(building->flags & kUnitFlagSelected) << "under construction";
  EXPECT_TRUE(onBase->flags & kUnitFlagSelected) << "an air base keeps its cargo selectable";
  EXPECT_FALSE(inTransport->flags & kUnitFlagSelected);
  EXPECT_FALSE(carrier->flags & kUnitFlagSelected) << "capture-locked when the pass reached it";
  EXPECT_EQ(carrier->radarBlip, 1);
  EXPECT_EQ(carrier->captureLock, 1);
  EXPECT_EQ(carrier->healthPercent, 0) << "31 is no multiple of 30";
  PassAt(60);
  EXPECT_EQ(carrier->radarBlip, 0);
  EXPECT_EQ(carrier->healthPercent, 37);
  // The old percentage moves to previousHealthPercent before the new one is worked out. Negative
  // health without the dying flag does not take the unit out of the pass: the next due tick
  // computes 100 for it from a health of 250.
  carrier->health = -5;
  PassAt(90);
  EXPECT_EQ(carrier->previousHealthPercent, 37);
  EXPECT_EQ(carrier->healthPercent, 0) << "clamped";
  carrier->health = 250;
  PassAt(120);
  EXPECT_EQ(carrier->healthPercent, 100);
}

TEST_F(UnitPass, ACarrierLinkToAFreedSlotIsDroppedByThePass) {
  Unit* cargo = Make(kHuman);
  Unit* carrier = Make(kHuman, kTank, 150, 150);
  Unit_AttachToTransport(cargo, carrier, 255, 1);
  carrier->firstCargo = nullptr;  // as a death that forgot its cargo would leave it
  Unit_Kill(carrier, 8);
  ASSERT_EQ(carrier->typeIndex, 0);
  // Being carried would clear this flag, as it does for cargo in a transporter. It survives here
  // because the stale link is dropped before the selection step looks at it.
  cargo->flags |= kUnitFlagSelected;
  PassAt(1);
  EXPECT_EQ(cargo->transporter, nullptr);
  EXPECT_EQ(cargo->attachPiece, 255);
  EXPECT_FALSE(cargo->flags & kUnitFlagCarriedOutOfSight);
  EXPECT_TRUE(cargo->flags & kUnitFlagSelected) << "no longer carried, so still selectable";
}

// One row of the water test. Height is in pixels against a sea level of 20, and the comparison
// includes equality: 20 is hit and 21 is not. A hit takes 7 from 100 and leaves 93.
struct WaterCase {
  const char* name;
  int slot;
  int32_t height;
  bool hovers;
  int32_t time;
  int32_t doesDamage;
  int16_t health;  // after the pass, from 100
};

TEST_F(UnitPass, WaterDamageHitsLocalUnitsAtOrBelowTheSeaEveryThirtyTicks) {
  g_gameState->map.seaLevel = 20;
  g_gameState->campaign->waterDamage = 7;
  const WaterCase cases[] = {
      {"at sea level", kHuman, 20, false, 30, 1, 93},
      {"below, computer player", kComputer, 19, false, 60, 1, 93},
      {"one pixel above", kHuman, 21, false, 30, 1, 100},
      {"not a multiple of 30", kHuman, 10, false, 31, 1, 100},
      {"hovering", kHuman, 10, true, 30, 1, 100},
      {"remote owner", kRemote, 10, false, 30, 1, 100},
      {"water does no damage", kHuman, 10, false, 30, 0, 100},
  };
  for (const WaterCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_gameState->campaign->waterDoesDamage = c.doesDamage;
    UnitType& type = types[kTank];
    // The hover flag belongs to the type and so would carry over from one row to the next; it is
    // set or cleared afresh for each row.
    type.flags = c.hovers ? type.flags | kUnitCanHover : type.flags & ~kUnitCanHover;
    Unit* u = Make(c.slot);
    u->position.y = c.height * U;
    PassAt(c.time);
    EXPECT_EQ(u->health, c.health);
    // Each row gets a new unit at full health, so damage from one row cannot leak into the next.
    Unit_Kill(u, 8);
  }
}

TEST_F(UnitPass, TheTouringModeStepsAtOnceAndThenEveryNinetyTicks) {
  Make(kHuman);
  Make(kHuman, kTank, 150, 150);
  UnitArray& a = g_gameState->unitArray;
  // Each step hands the camera the newly selected unit; between steps nothing touches it.
  Unit*& tracked = g_gameState->camera.trackedUnit;
  // Cleared by hand so that a later non-null value proves that a step happened in between.
  tracked = nullptr;
  PassAt(1);
  EXPECT_EQ(tracked, nullptr) << "off";
  a.flags |= kUnitArrayBigBrother;
  // A countdown of 1 reaches zero in the very next pass, which makes that pass step at once and
  // reload the full period.
  a.bigBrotherCountdown = 1;  // as the console command sets it
  PassAt(2);
  EXPECT_EQ(tracked, &g_gameState->units[1]);
  EXPECT_EQ(a.bigBrotherCountdown, kBigBrotherPeriod);
  EXPECT_TRUE(g_gameState->units[1].flags & kUnitFlagSelected);
  tracked = nullptr;
  // 89 passes bring the countdown from 90 down to 1, one short of a step.
  for (int t = 0; t < 89; ++t) PassAt(3 + t);
  EXPECT_EQ(tracked, nullptr);
  // Holding Shift holds the countdown.
  Win_SetKeyHeld(WIN_KEY_SHIFT, true);
  // The countdown stays at 1 through these 200 passes. Without the hold, the first of them would
  // have selected the next unit.
  for (int t = 0; t < 200; ++t) PassAt(92 + t);
  Win_SetKeyHeld(WIN_KEY_SHIFT, false);
  EXPECT_EQ(tracked, nullptr);
  // The clock jumps from 291 to 300, but this is one pass and so one count: 1 becomes 0 and the
  // second unit is selected in place of the first.
  PassAt(300);
  EXPECT_EQ(tracked, &g_gameState->units[2]);
  EXPECT_TRUE(g_gameState->units[2].flags & kUnitFlagSelected);
  EXPECT_FALSE(g_gameState->units[1].flags & kUnitFlagSelected);
}

// ---- Position and height -----------------------------------------------------------------

TEST_F(UnitPass, ANewCellOrLayerStampsTheFootprintAgainAndTheSameCellOnlyMoves) {
  Unit* u = Make(kHuman);  // 2 x 2: cell ((100 - 16 + 8) >> 4, same) = (5, 5)
  ASSERT_EQ(u->plotX, 5);
  EXPECT_EQ(map.Cell(5, 5).groundOccupant, u->unitNumber);
  // Cleared first, so that the flag seen after the move was set by the move even though the cell
  // stayed the same.
  u->flags &= ~kUnitFlagMoved;
  Unit_SetPosition(u, 101 * U, 3 * U, 100 * U, kUnitLayerGround);  // 93 >> 4 = 5
  EXPECT_EQ(u->position.x, 101 * U);
  EXPECT_EQ(u->position.y, 3 * U);
  EXPECT_EQ(u->plotX, 5);
  EXPECT_TRUE(u->flags & kUnitFlagMoved);
  Unit_SetPosition(u, 104 * U, 0, 100 * U, kUnitLayerGround);  // 96 >> 4 = 6
  EXPECT_EQ(u->plotX, 6);
  EXPECT_EQ(map.Cell(5, 5).groundOccupant, 0);
  // The footprint covers cells 6 to 7 in x and 5 to 6 in z, so this checks the corner opposite to
  // the plot position and not just the origin.
  EXPECT_EQ(map.Cell(7, 6).groundOccupant, u->unitNumber);
  // The position is the same as before and only the layer differs. The ground stamp must still be
  // lifted, or the unit would block both layers.
  Unit_SetPosition(u, 104 * U, 0, 100 * U, kUnitLayerAir);
  EXPECT_EQ(map.Cell(6, 5).groundOccupant, 0);
  EXPECT_EQ(map.Cell(6, 5).airOccupant, u->unitNumber);
  EXPECT_EQ(u->flags & kUnitLayerMask, kUnitLayerAir);
}

// One row of the settling test. The flag named building does not change the type: it takes away
// the unit's motion record, which is enough to keep its height from being settled.
struct SettleCase {
  const char* name;
  uint32_t typeFlags;  // 1 << 20 upright, 1 << 19 floater
  bool hovers, moved, building;
  uint32_t layer;
  uint8_t seaLevel;
  int32_t height;  // pixels, from 99
};

TEST_F(UnitPass, SettlingTakesGroundOrWaterByTheType) {
  for (int z = 0; z < 16; ++z)
    for (int x = 0; x < 16; ++x) map.Cell(x, z).height = 12;
  // Something that floats rests at the sea level minus this depth: 30 - 4 = 26. A floater ignores
  // the ground, so with the sea at 5 it settles at 1, under the ground height of 12.
  types[kTank].waterline = 4;
  constexpr uint32_t kUpright = 1u << 20, kFloater = 1u << 19;
  const SettleCase cases[] = {
      {"upright on dry ground", kUpright, false, true, false, kUnitLayerGround, 5, 12},
      {"upright hovering on the water (30 - 4)", kUpright, true, true, false, kUnitLayerGround, 30, 26},
      {"upright hovering, water below the ground", kUpright, true, true, false, kUnitLayerGround, 10, 12},
      {"upright on the sea bed", kUpright, false, true, false, kUnitLayerGround, 30, 12},
      {"floater", kFloater, false, true, false, kUnitLayerGround, 30, 26},
      {"floater over dry ground", kFloater, false, true, false, kUnitLayerGround, 5, 1},
      {"in the air", kUpright, false, true, false, kUnitLayerAir, 5, 99},
      {"not moved", kUpright, false, false, false, kUnitLayerGround, 5, 99},
      {"hovering is settled unmoved", kUpright, true, false, false, kUnitLayerGround, 30, 26},
      {"no motion record", kUpright, false, true, true, kUnitLayerGround, 5, 99},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    types[kTank].flags = kUnitUsable | c.typeFlags | (c.hovers ? kUnitCanHover : 0);
    g_gameState->map.seaLevel = c.seaLevel;
    Unit* u = Make(kHuman);
    if (c.building) Move_FreeMotion(u);
    // Creation has already set a layer and may have set the moved flag, so both are replaced here
    // and the other flags kept.
    u->flags = (u->flags & ~(kUnitLayerMask | kUnitFlagMoved)) | c.layer | (c.moved ? kUnitFlagMoved : 0);
    // No rule yields 99 from a ground of 12 and the sea levels in the table, so finding 99
    // afterwards means that the height was left alone.
    u->position.y = 99 * U;
    Unit_SettleHeight(u);
    EXPECT_EQ(u->position.y, c.height * U);
    // The moved flag is cleared in each row, including those where the height stays at 99, such as
    // the unit in the air and the one with no motion record.
    EXPECT_FALSE(u->flags & kUnitFlagMoved);
    Unit_Kill(u, 8);
  }
}

// A square selection primitive: corners 0 and 1 in front (z 8), 2 and 3 behind, 16 pixels wide.
class GroundFollow : public UnitPass {
 protected:
  // Builds a one-piece model in memory and hooks it up to the tank type. The piece names primitive
  // 0 as its selection primitive, whose four vertices are the points where the unit touches the
  // ground.
  GroundFollow() {
    K3dPieceDesc root;
    root.selection = 0;
    root.vertices = {{8 * U, 0, 8 * U}, {-8 * U, 0, 8 * U}, {-8 * U, 0, -8 * U}, {8 * U, 0, -8 * U}};
    root.primitives.push_back({});
    root.primitives[0].indices = {0, 1, 2, 3};
    const std::vector<uint8_t> file = BuildK3dFile({root});
    model.reset(Model_Parse(file.data(), file.size()));
    // The table has an entry for each type, with null for those lacking a model. The game state
    // keeps a raw pointer into this vector, so it must not be resized while the tests run.
    models.assign(size_t(g_gameState->unitTypes.count), nullptr);
    models[kTank] = model.get();
    g_gameState->unitTypes.models = models.data();
    tank = Make(kHuman, kTank, 40, 40);
    // With heading 0 the corners line up with the map axes, which keeps the expected heights
    // simple. Model z runs against map z here: a corner at model z 8 lands at map z - 8.
    tank->angles[1] = 0;
  }
  // Runs before the members and the base class are destroyed, so the units go while their model
  // still exists, and the raw table pointer is cleared before the vector behind it disappears.
  ~GroundFollow() override {
    Unit_FreeMemory();
    g_gameState->unitTypes.models = nullptr;
  }
  // Takes a plain function pointer, so a lambda passed in cannot capture anything. Results are cut
  // to 8 bits and should lie between 0 and 255 for the whole 16 x 16 map.
  void Heights(int (*h)(int x, int z)) {
    for (int z = 0; z < 16; ++z)
      for (int x = 0; x < 16; ++x) map.Cell(x, z).height = uint8_t(h(x, z));
  }
  ModelPtr model;
  std::vector<Model*> models;
  Unit* tank = nullptr;
};

TEST_F(GroundFollow, TheFourCornersGiveHeightAndTilt) {
  // At (40, 40) the corners lie at 32 and 48, that is on cells 2 and 3. Rising in z gives 4 x 2 +
  // 10 = 18 and 22, a mean of 20. Falling gives 72 and 68, a mean of 70, and the tilt of -2555
  // wraps to 62981 in the unsigned angle. A full turn is 65536 units.
  struct Case {
    const char* name;
    int (*height)(int x, int z);
    int32_t x, z;  // pixels
    int32_t y;
    uint16_t aboutX, aboutZ;
  };
  // Corners of a unit at (x, z): (x + 8, z - 8), (x - 8, z - 8), (x - 8, z + 8), (x + 8, z + 8).
  const Case cases[] = {
      // 1:4 in z, 4 a cell: front 18, back 22; atan(4 / 16) = 0.24498 rad = 2555.2 units.
      {"rising in z", [](int, int z) { return 4 * z + 10; }, 40, 40, 20, 0, 2555},
      // Off the cell corners: (52, 34) lies 2 of 16 down a 4-step: 18 + 8 / 16 = 18.
      {"rising in z between corners", [](int, int z) { return 4 * z + 10; }, 44, 42, 20, 0, 2555},
      // 2 a cell in x: corner 0 at 6, corner 1 at 4; atan(2 / 16) = 0.12435 rad = 1297.1 units.
      {"rising in x", [](int x, int) { return 2 * x; }, 40, 40, 5, 1297, 0},
      {"falling in z", [](int, int z) { return 80 - 4 * z; }, 40, 40, 70, 0, uint16_t(-2555)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Heights(c.height);
    tank->position = {c.x * U, 0, c.z * U};
    Unit_FollowGround(tank);
    EXPECT_EQ(tank->position.y, c.y * U);
    EXPECT_EQ(tank->angles[0], c.aboutX);
    EXPECT_EQ(tank->angles[2], c.aboutZ);
  }
}

TEST_F(GroundFollow, ACornerBeyondTheLastRowOrColumnLeavesHeightAndTiltAlone) {
  // A slope in both directions, so that a corner wrongly accepted would change the height or a
  // tilt. A flat map could hide it.
  Heights([](int x, int z) { return x + z; });
  for (Vec3i at : {Vec3i{232 * U, 0, 40 * U}, Vec3i{40 * U, 0, 232 * U}, Vec3i{4 * U, 0, 40 * U}}) {
    // 232 + 8 = 240: cell 15, the last column (or row); 4 - 8 < 0: off the map.
    tank->position = {at.x, 77 * U, at.z};
    // Odd starting values, like the height of 77, make it visible if the call writes to a field
    // before it finds that a corner cannot be used.
    tank->angles[0] = 11;
    tank->angles[2] = 22;
    Unit_FollowGround(tank);
    EXPECT_EQ(tank->position.y, 77 * U);
    EXPECT_EQ(tank->angles[0], 11);
    EXPECT_EQ(tank->angles[2], 22);
  }
}

TEST_F(GroundFollow, AHoveringUnitBobsByItsSpeedAndTheTicksSinceItMoved) {
  Heights([](int, int) { return 10; });
  g_gameState->map.seaLevel = 30;  // the ground lies under water: raised to 30
  types[kTank].flags |= kUnitCanHover;
  // With this at zero the phase of the bobbing comes from the timer alone, so the corner offsets
  // can be predicted.
  tank->randomWord = 0;
  FakeClock_Install();
  // Advances to the next multiple of 32. With the timer at 5 in its cycle, 32 - 5 = 27 ticks are
  // added; the outer mask turns a step of 32 into 0 when it is already there.
  FakeClock_AdvanceUnits(int((32 - (Env_GetTicks() & 31)) & 31));  // timer ticks & 31 = 0
  // Corner angles 0, 90, 180 and 270 degrees: offsets +A, 0, -A, 0 for the amplitude A, so the
  // tilt about x is atan(A / 16): 1297 units for 2, 651 for 1, 0 for none.
  struct Case {
    const char* name;
    int32_t maxVelocity, speed, sinceMoved;
    uint16_t aboutX;
    int32_t y;  // 2: (31 + 29) / 2; 1: corners 31, 30, 29, 30 give (30 + 29) / 2
  };
  const Case cases[] = {
      {"slow, just moved: 2 pixels", 4 * U, U / 2, 0, 1297, 30},
      {"stopped 30 ticks ago: 2 - 60 / 60", 4 * U, 0, 30, 651, 29},
      {"stopped 59 ticks ago: 2 - 118 / 60", 4 * U, 0, 59, 651, 29},
      {"stopped 60 ticks ago", 4 * U, 0, 60, 0, 30},
      {"from a quarter of maxvelocity: 1 pixel", 4 * U, U, 0, 651, 29},
      {"from half of maxvelocity: none", 4 * U, 2 * U, 0, 0, 30},
      {"maxvelocity 1 has no band: as if standing", 1, 5 * U, 0, 1297, 30},
      {"maxvelocity 0", 0, 0, 30, 651, 29},
  };
  // Two clocks are at work: the fake timer sets the phase of the wave, while the game time minus
  // movedTick sets how far it has died down. Starting at 1000 keeps the movedTick values below
  // positive.
  g_gameState->clock.gameTime = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    types[kTank].maxvelocity = c.maxVelocity;
    tank->motion->speed = c.speed;
    tank->motion->movedTick = 1000 - c.sinceMoved;
    tank->position = {40 * U, 0, 40 * U};
    // For an amplitude of 1 the halves are rounded down twice: (31 + 30) / 2 = 30 and (29 + 30) /
    // 2 = 29, then (30 + 29) / 2 = 29. That is why the unit sits one pixel under the sea level of
    // 30.
    Unit_FollowGround(tank);
    EXPECT_EQ(tank->angles[0], c.aboutX);
    EXPECT_EQ(tank->position.y, c.y * U);
  }
  tank->flags |= kUnitFlagDying;  // a dying unit neither floats up nor bobs
  // A unit that has just moved would bob at the full 2 pixels, so the flat result at ground height
  // 10 comes from the dying flag and not from a wave that had run out.
  tank->motion->movedTick = 1000;
  Unit_FollowGround(tank);
  EXPECT_EQ(tank->position.y, 10 * U);
  EXPECT_EQ(tank->angles[0], 0);
  FakeClock_Remove();
}

// These calls need no game state, hence no fixture. The heading is atan2 of the x and z
// differences, with 65536 units to a turn, so a quarter the other way wraps to 49152. Two equal
// positions have no direction, and the between form then returns its third argument.
TEST(UnitHeading, TheHeadingOfTheFirstPositionMinusTheSecond) {
  const Vec3i origin = {0, 0, 0}, south = {0, 0, 10 * U}, east = {10 * U, 0, 0};
  EXPECT_EQ(Unit_HeadingTo(&origin, &south), 32768);  // atan2(0, -10): half a turn
  EXPECT_EQ(Unit_HeadingTo(&east, &origin), 16384);   // atan2(10, 0): a quarter
  EXPECT_EQ(Unit_HeadingTo(&origin, &east), uint16_t(-16384));
  EXPECT_EQ(Unit_HeadingBetween(&east, &east, 1234), 1234);
  EXPECT_EQ(Unit_HeadingBetween(&east, &origin, 1234), 16384);
}

// ---- Cargo -------------------------------------------------------------------------------

TEST_F(UnitPass, LoadingSendsTheMessageAndTakesTheUnitOffTheMapUntilItIsUnloaded) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* cargo = Make(kHuman);
  Unit* carrier = Make(kHuman, kTank, 150, 150);
  // The cargo starts with another order, so that finding BECARRIED alone in the queue later shows
  // that loading threw out what was there.
  Mission_Give(Mission_FindType("TestStrike"), 0, cargo, nullptr, nullptr, 0, 0);
  // Kept so that the test can search this list after loading and check that unloading returns the
  // unit to it.
  MapBucket* bucket = cargo->bucket;
  ASSERT_NE(bucket, nullptr);
  Net_Outbox().clear();
  Unit_AttachToTransport(cargo, carrier, 3, kUnitLayerAir);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  // The bytes are the message type, the cargo number and the carrier number with the low byte
  // first, then the piece and the layer.
  EXPECT_EQ(Net_Outbox()[0].bytes,
            (std::vector<uint8_t>{0x0a, uint8_t(cargo->unitNumber), 0, uint8_t(carrier->unitNumber), 0, 3, 2}));
  EXPECT_EQ(cargo->transporter, carrier);
  EXPECT_EQ(carrier->firstCargo, cargo);
  EXPECT_EQ(cargo->attachPiece, 3);
  // Attached to a real piece, the cargo stays visible. The second unit below uses 255, which
  // stands for no piece, and is hidden.
  EXPECT_FALSE(cargo->flags & kUnitFlagCarriedOutOfSight);
  EXPECT_EQ(cargo->bucket, nullptr);
  // The bucket list and the cargo list share nextLink. A unit therefore has to leave its bucket
  // before it joins a carrier, or following one list would run into the other.
  for (Unit* u = bucket->first; u; u = u->nextLink) EXPECT_NE(u, cargo);
  EXPECT_EQ(cargo->motion->state & 3, 2);
  EXPECT_EQ(MissionWorld::Types(cargo->missions), (std::vector<uint8_t>{Mission_FindType("BECARRIED")}));
  EXPECT_EQ(Unit_CountCargo(carrier), 1);

  Unit* second = Make(kHuman, kTank, 60, 60);
  Unit_AttachToTransport(second, carrier, 255, kUnitLayerGround);
  EXPECT_EQ(carrier->firstCargo, second) << "at the head of the list";
  EXPECT_EQ(second->nextLink, cargo);
  EXPECT_TRUE(second->flags & kUnitFlagCarriedOutOfSight);
  EXPECT_EQ(Unit_CountCargo(carrier), 2);

  // A null transporter means unload. The cargo sits behind the second unit in the list, so its
  // predecessor's link has to be mended as well; the unit then goes back to the head of its old
  // bucket.
  Unit_AttachToTransport(cargo, nullptr, -1, kUnitLayerGround);
  EXPECT_EQ(cargo->transporter, nullptr);
  EXPECT_EQ(cargo->nextLink, nullptr);
  EXPECT_EQ(second->nextLink, nullptr);
  EXPECT_EQ(cargo->bucket, bucket);
  EXPECT_EQ(bucket->first, cargo);
  EXPECT_EQ(cargo->motion->state & 3, 1);
  EXPECT_EQ(Unit_CountCargo(carrier), 1);
}

TEST_F(UnitPass, AnAirBaseOrARemoteOwnerGivesNoCarriedOrder) {
  Unit* base = Make(kHuman, kPlant, 50, 50);
  base->flags |= kUnitFlagAirBase;
  // The unit is attached as usual, but an air base does not put it under a carried order, so its
  // queue stays empty.
  Unit* pad = Make(kHuman);
  Unit_AttachToTransport(pad, base, 255, 1);
  EXPECT_EQ(pad->transporter, base);
  EXPECT_EQ(pad->missions, nullptr);
  // The link is made on this machine too, while orders for a remote unit are left to its owner.
  Unit* replica = Make(kRemote);
  Unit* carrier = Make(kHuman, kTank, 150, 150);
  Unit_AttachToTransport(replica, carrier, 255, 1);
  EXPECT_EQ(replica->transporter, carrier);
  EXPECT_EQ(replica->missions, nullptr);
}

TEST_F(UnitPass, LoadingIsRefusedWithoutAMessageInTheCasesThatMayNotLoad) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* a = Make(kHuman);
  Unit* b = Make(kHuman, kTank, 150, 150);
  Unit* c = Make(kHuman, kTank, 60, 60);
  Unit* d = Make(kHuman, kTank, 180, 60);
  Unit* plant = Make(kHuman, kPlant, 200, 200);
  // One valid load sets up two refusals: a unit with cargo cannot be loaded, and a unit being
  // carried cannot take cargo. Together they keep carrying one level deep.
  Unit_AttachToTransport(c, d, 255, 1);  // d carries c
  // Five human units are made, so number 19 of the range 1 to 20 is a slot without a unit.
  Unit* free = &g_gameState->units[19];
  struct Case {
    const char* name;
    Unit* unit;
    Unit* transporter;
  };
  const Case cases[] = {
      {"a unit that carries cargo", d, a},
      {"into a carried transporter", a, c},
      {"into itself", a, a},
      {"a building", plant, a},
      {"a free slot", free, a},
      {"into a free slot", a, free},
      {"no unit", nullptr, a},
  };
  // The load above may have queued its own message. After this, an empty outbox shows that a
  // refusal comes before anything is sent, so other machines do not hear of a load that did not
  // happen.
  Net_Outbox().clear();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Unit_AttachToTransport(k.unit, k.transporter, 255, 1);
    EXPECT_TRUE(Net_Outbox().empty());
  }
  EXPECT_EQ(a->transporter, nullptr);
  EXPECT_EQ(a->firstCargo, nullptr);
  EXPECT_EQ(d->transporter, nullptr);
  EXPECT_EQ(b->firstCargo, nullptr);
  EXPECT_EQ(plant->transporter, nullptr);
}

// Builds the 7-byte message as it travels, with the low byte of each unit number first. A carrier
// number of 0 asks for an unload.
std::vector<uint8_t> Transport(uint16_t cargo, uint16_t carrier, uint8_t piece, uint8_t layer) {
  return {0x0a, uint8_t(cargo), uint8_t(cargo >> 8), uint8_t(carrier), uint8_t(carrier >> 8), piece, layer};
}

TEST_F(UnitPass, AReceivedTransportMessageMustSpeakForTheSendersOwnCargo) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* own = Make(kRemote);                    // unit 41, the sender's
  Unit* carrier = Make(kRemote, kTank, 150, 150);  // unit 42
  Unit* mine = Make(kHuman);                    // unit 1, this machine's
  Unit* myCarrier = Make(kHuman, kTank, 60, 60);  // unit 2
  // Fatal, because the messages below name units 41 and 42 outright; with other numbers the cases
  // would test something else.
  ASSERT_EQ(own->unitNumber, 41);
  // Valid numbers stop one short of this, so it is the smallest number past the array.
  const uint16_t count = uint16_t(g_gameState->unitCount);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortOne = Transport(41, 42, 255, 1), longOne = shortOne;
  shortOne.pop_back();
  longOne.push_back(0);
  const Case cases[] = {
      {"6 bytes", shortOne},
      {"8 bytes", longOne},
      {"unit 0", Transport(0, 42, 255, 1)},
      {"past the array", Transport(count, 42, 255, 1)},
      {"the largest number", Transport(0xFFFF, 42, 255, 1)},
      {"another player's unit into its transporter", Transport(1, 2, 255, 1)},
      {"the sender's unit into another player's transporter, a lacking piece", Transport(41, 2, 0, 1)},
      {"a free slot of the sender", Transport(45, 42, 255, 1)},
      {"a transporter past the array", Transport(41, count, 255, 1)},
      {"a free transporter slot", Transport(41, 46, 255, 1)},
      {"a piece the transporter lacks", Transport(41, 42, 0, 1)},
      {"into itself", Transport(41, 41, 255, 1)},
  };
  // A refused message must leave no trace: no link on either side, and the named unit still in its
  // map bucket. Unit 1 into unit 2 is refused because neither belongs to the sender.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Net_Deliver(2, k.bytes.data(), int(k.bytes.size()));
    Net_ProcessMessages();
    EXPECT_EQ(own->transporter, nullptr);
    EXPECT_EQ(mine->transporter, nullptr);
    EXPECT_EQ(carrier->firstCargo, nullptr);
    EXPECT_EQ(myCarrier->firstCargo, nullptr);
    EXPECT_NE(own->bucket, nullptr);
  }
  const std::vector<uint8_t> good = Transport(41, 42, 255, 2);
  Net_Deliver(2, good.data(), int(good.size()));
  Net_ProcessMessages();
  EXPECT_EQ(own->transporter, carrier);
  EXPECT_TRUE(own->flags & kUnitFlagCarriedOutOfSight);
  EXPECT_EQ(own->missions, nullptr) << "a replica gets no orders here";
  EXPECT_TRUE(Net_Outbox().empty() || Net_Outbox().back().bytes[0] != 0x0a) << "nothing is sent back";

  // The sender's transporter may carry another player's unit (the load rule allows it), but the
  // sender may not unload a unit from a transporter of another player.
  Unit* other = Make(kHuman, kTank, 180, 60);  // unit 3
  Unit_AttachToTransport(other, myCarrier, 255, 1);
  ASSERT_EQ(other->transporter, myCarrier);
  // For a load it is enough that the transporter is the sender's, so unit 1 may go into unit 43.
  // Unloading unit 3 is different: both it and its transporter belong to this machine, and the
  // request is ignored.
  const std::vector<uint8_t> unloadMine = Transport(3, 0, 255, 1), loadMine = Transport(1, 43, 255, 1);
  Unit* second = Make(kRemote, kTank, 200, 200);  // unit 43
  ASSERT_EQ(second->unitNumber, 43);
  Net_Deliver(2, unloadMine.data(), int(unloadMine.size()));
  Net_Deliver(2, loadMine.data(), int(loadMine.size()));
  Net_ProcessMessages();
  EXPECT_EQ(other->transporter, myCarrier);
  EXPECT_EQ(mine->transporter, second);
  // The message came from elsewhere, but the cargo is a local unit, so its carried order is given
  // on this machine.
  EXPECT_EQ(MissionWorld::Types(mine->missions), (std::vector<uint8_t>{Mission_FindType("BECARRIED")}));
}

// ---- Activity ----------------------------------------------------------------------------

TEST_F(UnitPass, SwitchingActivityRunsTheScriptsRepliesAndMessageOfBitsThatChange) {
  ScriptFilePtr file = Fixture_LoadScript(kActivityScript);
  types[kTank].script = file.get();
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* u = Make(kHuman);
  // Lets Create finish first, so that the runs below contain just the activity handlers.
  u->script->RunAll(1);
  UnitReplyRecord& replies = Sound_UnitReplyRecord();
  struct Case {
    const char* name;
    uint8_t bits;
    int set;
    uint8_t activity;
    int32_t script0, script1, scriptRuns;
    int32_t reply;  // -1 none
    bool sent;
  };
  // The rows build on one another with a single unit, so their order matters. The activity goes
  // 0x1, 0x9, 0xD, 0xF, 0xB and, with 0x1 and 0x8 switched off together, 0x2. That last change
  // runs two handlers, taking the count from 2 to 4, yet sends one message.
  const Case cases[] = {
      {"on", kActivityActive, 1, 0x1, 1, 0, 1, 3, true},
      {"on again: nothing", kActivityActive, 1, 0x1, 1, 0, 1, -1, false},
      {"building", kActivityBuilding, 1, 0x9, 1, 3, 2, -1, true},
      {"cloak", kActivityCloaked, 1, 0xD, 1, 3, 2, 14, true},
      {"armored only stores the bit", kActivityArmored, 1, 0xF, 1, 3, 2, -1, true},
      {"uncloak", kActivityCloaked, 0, 0xB, 1, 3, 2, 15, true},
      {"off and stop building", kActivityActive | kActivityBuilding, 0, 0x2, 2, 4, 4, 4, true},
      {"off again: nothing", kActivityActive, 0, 0x2, 2, 4, 4, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net_Outbox().clear();
    const int32_t repliesBefore = replies.count;
    // Reset for each row, since the record keeps the last category and an old reply could
    // otherwise pass for a new one.
    replies.lastCategory = -1;
    Unit_SetActivityFlags(u, c.bits, c.set);
    // The handlers' effects on the statics are read after the scripts have been given a turn.
    u->script->RunAll(1);
    EXPECT_EQ(u->activity, c.activity);
    EXPECT_EQ(u->script->Statics()[0], c.script0);
    EXPECT_EQ(u->script->Statics()[1], c.script1);
    EXPECT_EQ(u->script->Statics()[2], c.scriptRuns);
    EXPECT_EQ(replies.lastCategory, c.reply);
    if (c.reply < 0) {
      EXPECT_EQ(replies.count, repliesBefore);
    }
    ASSERT_EQ(Net_Outbox().size(), c.sent ? 1u : 0u);
    if (c.sent) {
      // The message carries the complete activity byte and not just the bits that changed, so a
      // receiver can bring its copy in line from one message.
      EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x11, uint8_t(u->unitNumber), 0, c.activity}));
      EXPECT_EQ(Net_Outbox()[0].from, 0);
    }
  }
  Unit_FreeMemory();  // before the script file goes
}

// Switching a selected unit of the local player refreshes the orders panel; an unselected one
// does not.
TEST_F(UnitPass, TheOrdersPanelIsRefreshedBySwitchingASelectedUnit) {
  Unit* u = Make(kHuman);
  u->flags |= kUnitFlagSelected;
  // Zeroed before the call, so that the exact comparison shows that the refresh bit, and no other,
  // was raised.
  g_gameState->inGameFlags = 0;
  Unit_SetActivityFlags(u, kActivityActive, 1);
  EXPECT_EQ(g_gameState->inGameFlags, kInGameRefreshOrders);
  u->flags &= ~kUnitFlagSelected;
  g_gameState->inGameFlags = 0;
  Unit_SetActivityFlags(u, kActivityActive, 0);
  EXPECT_EQ(g_gameState->inGameFlags, 0);
}

TEST_F(UnitPass, AReceivedActivityMessageSetsTheReplicasBitsOnlyForTheSendersUnits) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* replica = Make(kRemote);  // 41
  Unit* mine = Make(kHuman);      // 1
  // Starts with a bit that the valid message below lacks, to show that receiving replaces the
  // state and does not merely add bits: 0x2 becomes 0x5.
  replica->activity = kActivityArmored;
  mine->activity = 0;
  const uint16_t count = uint16_t(g_gameState->unitCount);
  auto msg = [](uint16_t n, uint8_t bits) { return std::vector<uint8_t>{0x11, uint8_t(n), uint8_t(n >> 8), bits}; };
  std::vector<uint8_t> shortOne = msg(41, 0x5), longOne = msg(41, 0x5);
  shortOne.pop_back();
  longOne.push_back(0);
  // A valid message has 4 bytes; the first two here have 3 and 5. The rest name no unit, a number
  // past the array, a unit of this machine or a free slot. The value 0x5 differs from both
  // starting states, so an accepted message would show.
  const std::vector<std::vector<uint8_t>> hostile = {
      shortOne, longOne, msg(0, 0x5), msg(count, 0x5), msg(0xFFFF, 0x5), msg(mine->unitNumber, 0x5), msg(45, 0x5),
  };
  for (const std::vector<uint8_t>& m : hostile) {
    Net_Deliver(2, m.data(), int(m.size()));
    Net_ProcessMessages();
    EXPECT_EQ(replica->activity, kActivityArmored);
    EXPECT_EQ(mine->activity, 0);
  }
  Net_Outbox().clear();
  const std::vector<uint8_t> good = msg(41, kActivityActive | kActivityCloaked);
  Net_Deliver(2, good.data(), int(good.size()));
  Net_ProcessMessages();
  EXPECT_EQ(replica->activity, kActivityActive | kActivityCloaked) << "the armored bit is switched off";
  EXPECT_TRUE(Net_Outbox().empty()) << "a replica sends nothing back";
}

}  // namespace
