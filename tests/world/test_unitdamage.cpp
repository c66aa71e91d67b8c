/*
 * Checks weapon targets, the rules for reclaiming, repairing and loading, and the path of damage
 * from a hit to health, scripts, orders and network messages. Tests place units in a small combat
 * world, call one function, and read the unit fields or the outbox. Script handlers are queued, so
 * RunScripts must run before Statics shows their effect. Units of player 2 count as remote once
 * the network flag and game mode are set, which decides whether damage kills here or is sent as a
 * message. The received-message tests feed the same bytes back in and vary who sent them.
 */
#include "world/unitdamage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "audio/music.h"
#include "foundation/gamestate.h"
#include "net/messages.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/motion.h"
#include "session/modes.h"
#include "tests/support/combat_fixture.h"
#include "world/units.h"
#include "world/weapontypes.h"

namespace {

// One whole unit in 16.16 fixed point, used for pixels, speeds and the damage modifier, where U /
// 2 is one half.
constexpr int32_t U = 65536;
// Indices follow the names passed to the world, starting at 1, because type index 0 marks a free
// unit slot.
enum { kTank = 1, kTower = 2 };
constexpr uint32_t kImmuneToParalyzer = 1u << 26;

// Statics 0-1 the arguments of the last "HitByWeapon", 2 of "TakeDamage", 3 the slot of the last
// "TargetCleared", 4 how many times it ran.
constexpr char kRecorder[] = R"(
.statics 5
func HitByWeapon
  PushLocal 0
  PopStatic 0
  PushLocal 1
  PopStatic 1
  Return
func TakeDamage
  PushLocal 0
  PopStatic 2
  Return
func TargetCleared
  PushLocal 0
  PopStatic 3
  PushStatic 4
  Push 1
  Add
  PopStatic 4
  Return
)";

class UnitDamage : public testing::Test {
 protected:
  UnitDamage() : world({"TANK", "TOWER"}) {
    world.SetScript(kTank, kRecorder);
    // Units of this type start with 500 health, and the sums and percentages below build on that.
    world.Type(kTank).maxdamage = 500;
    // Cleared before registering, so types left by an earlier test are not registered twice.
    Mission_ClearTypes();
    Mission_RegisterTypes();
    Net_Outbox().clear();
  }
  ~UnitDamage() override {
    // Orders go before the mission types they refer to. Slot 0 and free slots are skipped, and the
    // world member still exists here because members are destroyed after this body.
    for (uint32_t n = 1; n < g_gameState->unitCount; ++n)
      if (g_gameState->units[n].typeIndex) Mission_ClearQueue(&g_gameState->units[n], 1);
    Mission_ClearTypes();
    // Some tests switch the network game on; leaving the flag set would make later tests send
    // messages.
    g_gameState->networkFlags = 0;
  }
  // Runs the unit's queued script threads.
  static void RunScripts(Unit* u) { u->script->RunAll(1); }
  // Handlers write these values, so call RunScripts first; before that they show the previous
  // state.
  static const int32_t* Statics(Unit* u) { return u->script->Statics(); }

  FixtureCombatWorld world;
};

// --- Targets --------------------------------------------------------------------------------

TEST_F(UnitDamage, SettingATargetStoresItsWordsAndClearsTheWeaponEventBits) {
  // A target is held as two 16-bit words: unit number and tag for a unit, whole x and z for a
  // point on the ground.
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(1, kTank, 200, 100);
  // All 16 bits are set, so the check shows which ones go: 0xFFFF & ~0x7C00 = 0x83FF, that is bits
  // 10 to 14 cleared.
  a->eventBits = 0xFFFF;
  Unit_SetWeaponTargetUnit(a, b, 1);
  EXPECT_EQ(a->weapons[1].target[0], int16_t(b->unitNumber));
  EXPECT_EQ(a->weapons[1].target[1], kTargetUnitTag);
  EXPECT_EQ(a->eventBits, 0xFFFF & ~0x7C00);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(a, 1), b);
  EXPECT_EQ(Unit_IsTargetingUnit(a, b), 1);
  EXPECT_EQ(Unit_IsTargetingUnit(b, a), 0);

  a->eventBits = 0x7C00;
  // The extra 5 is a fraction of a pixel and is dropped, so x is stored as 300.
  const Vec3i point = {300 * U + 5, 0, -20 * U};
  Unit_SetWeaponTargetPoint(a, &point, 2);
  EXPECT_EQ(a->weapons[2].target[0], 300);
  EXPECT_EQ(a->weapons[2].target[1], -20);
  EXPECT_EQ(a->eventBits, 0);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(a, 2), nullptr);
}

TEST_F(UnitDamage, AGroundTargetAtZMinus32768ReadsBackAsMinus32767) {
  Unit* a = world.Place(0, kTank, 100, 100);
  // -32768 x 65536 is the lowest 32-bit value. The second word is also where a unit target keeps
  // its tag, so this z is stored one higher and the slot still reads as a ground target.
  const Vec3i point = {10 * U, 0, -32768 * U};
  Unit_SetWeaponTargetPoint(a, &point, 0);
  EXPECT_EQ(a->weapons[0].target[1], -32767);
  EXPECT_EQ(Unit_GetWeaponTargetUnit(a, 0), nullptr);
}

TEST_F(UnitDamage, AGroundTargetLiesOnTheGroundOrTheSeaWhicheverIsHigher) {
  Unit* a = world.Place(0, kTank, 100, 100);
  // The y of 0 is not kept; the height is worked out when the position is asked for.
  const Vec3i point = {300 * U, 0, 200 * U};
  Unit_SetWeaponTargetPoint(a, &point, 0);
  Vec3i out;
  ASSERT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 1);
  EXPECT_EQ(out.x, 300 * U);
  EXPECT_EQ(out.y, kFixtureGroundHeight * U);
  EXPECT_EQ(out.z, 200 * U);
  // The target is not set again, so the second query must take the new sea level into account by
  // itself.
  g_gameState->map.seaLevel = 25;
  ASSERT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 1);
  EXPECT_EQ(out.y, 25 * U);
}

TEST_F(UnitDamage, NoTargetGivesNoPositionAndATargetWhoseSlotIsFreeIsClearedWithTheScript) {
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(1, kTower, 200, 100);
  Vec3i out;
  // With no target the function returns 0, and the output is not to be read.
  EXPECT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 0);
  Unit_SetWeaponTargetUnit(a, b, 0);
  b->typeIndex = 0;  // the slot became free
  // Asking for the position has a side effect: finding the slot free, it drops the target and
  // queues TargetCleared.
  EXPECT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 0);
  EXPECT_EQ(a->weapons[0].target[0], 0);
  EXPECT_EQ(a->weapons[0].target[1], kTargetUnitTag);
  RunScripts(a);
  // The count proves that the handler ran, since slot number 0 alone could be the untouched
  // initial value.
  EXPECT_EQ(Statics(a)[4], 1);
  EXPECT_EQ(Statics(a)[3], 0);
  // Restored so that the fixture's destructor sees a used slot and clears this unit's orders too.
  b->typeIndex = kTower;
}

TEST_F(UnitDamage, AVeteranWithSixKillsLeadsAMovingTargetAndOneWithFiveDoesNot) {
  WeaponType& w = world.Weapon(1);
  w.weaponVelocity = 10 * U;
  world.Type(kTank).weapons[0] = &w;
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(1, kTank, 200, 100);  // 100 pixels away on the ground
  ASSERT_NE(b->motion, nullptr);
  // The target moves along z alone, so any lead shows in z while x stays at 200.
  b->motion->velocity = {0, 0, 2 * U};
  Unit_SetWeaponTargetUnit(a, b, 0);
  Vec3i out;
  a->kills = 5;
  ASSERT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 1);
  EXPECT_EQ(out.x, 200 * U);
  EXPECT_EQ(out.z, 100 * U);
  a->kills = 6;
  ASSERT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 1);
  // d = 100 pixels = 6553600; t = (d << 16) / (10 << 16) = 655360 (10 ticks in 16.16), 80 per
  // cent of it (x 0xCCCC >> 16) is 524284; the lead is 2 px/tick x that = 1048568 (about 16 px).
  const int64_t t = (int64_t(655360) * 0xCCCC) >> 16;
  // Repeats the fixed-point steps with their truncation, so the comparison is exact and needs no
  // tolerance.
  EXPECT_EQ(out.z, 100 * U + int32_t((int64_t(2 * U) * t) >> 16));
  EXPECT_EQ(out.x, 200 * U);
  w.flags = kWeaponCruise;  // bit 25: no lead
  ASSERT_EQ(Unit_GetWeaponTargetPosition(a, &out, 0), 1);
  EXPECT_EQ(out.z, 100 * U);
}

TEST_F(UnitDamage, ClearingAndTheAutoTargetSwitchesRunTargetClearedOnlyWhenATargetIsHeld) {
  // Slots 0 and 2 get weapons and slot 1 stays empty, which the switches below must respect.
  world.Type(kTank).weapons[0] = &world.Weapon(1);
  world.Type(kTank).weapons[2] = &world.Weapon(2);
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(1, kTank, 200, 100);
  EXPECT_EQ(Unit_GetFirstWeaponSlot(a), 0);
  Unit_ClearWeaponTarget(a, 0);  // nothing held: no script
  RunScripts(a);
  EXPECT_EQ(Statics(a)[4], 0);

  Unit_SetWeaponTargetUnit(a, b, 2);
  // Both armed slots are switched off, but just slot 2 held a target, so TargetCleared runs once
  // with argument 2.
  Unit_DisableAutoTarget(a, kAllWeaponSlots);
  EXPECT_FALSE(a->weapons[0].flags & kSlotAutoTarget);
  EXPECT_FALSE(a->weapons[2].flags & kSlotAutoTarget);
  EXPECT_TRUE(a->weapons[1].flags & kSlotAutoTarget);  // no weapon: the switch leaves it
  EXPECT_EQ(a->weapons[2].target[0], 0);
  RunScripts(a);
  EXPECT_EQ(Statics(a)[4], 1);
  EXPECT_EQ(Statics(a)[3], 2);

  Unit_SetWeaponTargetUnit(a, b, 2);
  // Dropping the target belongs to the change of the switch, not to the call, so repeating the
  // call keeps a target set in between.
  Unit_DisableAutoTarget(a, 2);  // already off: the target stays
  EXPECT_EQ(a->weapons[2].target[0], int16_t(b->unitNumber));
  Unit_SetWeaponTargetUnit(a, b, 1);
  Unit_DisableAutoTarget(a, 1);  // slot 1 holds no weapon: nothing happens
  EXPECT_TRUE(a->weapons[1].flags & kSlotAutoTarget);
  EXPECT_EQ(a->weapons[1].target[0], int16_t(b->unitNumber));
  // Switching back on is a change as well: it drops the target and queues the handler a second
  // time.
  Unit_EnableAutoTarget(a, 2);
  EXPECT_TRUE(a->weapons[2].flags & kSlotAutoTarget);
  EXPECT_EQ(a->weapons[2].target[0], 0);
  Unit_ResetWeaponTarget(a, 1);
  EXPECT_EQ(a->weapons[1].target[0], 0);
  RunScripts(a);
  // One run came from the disabling call and one from the enabling call.
  EXPECT_EQ(Statics(a)[4], 2);  // the reset ran no script
}

// Slots are marked from 2 downwards to show that the lowest index wins. A result of 0 can mean
// slot 0 or no weapon, so callers that care have to check the slot.
TEST_F(UnitDamage, TheFirstWeaponSlotIsTheFirstThatHoldsAWeaponElseZero) {
  Unit* a = world.Place(0, kTank, 100, 100);
  EXPECT_EQ(Unit_GetFirstWeaponSlot(a), 0);
  a->weapons[2].flags |= kSlotHasWeapon;
  EXPECT_EQ(Unit_GetFirstWeaponSlot(a), 2);
  a->weapons[1].flags |= kSlotHasWeapon;
  EXPECT_EQ(Unit_GetFirstWeaponSlot(a), 1);
}

// --- The order rules ------------------------------------------------------------------------

TEST_F(UnitDamage, AReclaimerNeedsTheFlagAGroundTargetAndOneThatCannotCapture) {
  // One condition is changed at a time from a state that passes, so a refusal has a single cause.
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(1, kTower, 200, 100);
  EXPECT_EQ(Unit_CanReclaimUnit(a, b), 0);
  world.Type(kTank).flags2 |= kUnitCanReclamate;
  EXPECT_EQ(Unit_CanReclaimUnit(a, b), 1);
  world.Type(kTower).flags2 |= 1u << 12;  // cancapture
  EXPECT_EQ(Unit_CanReclaimUnit(a, b), 0);
  // Capture is taken away again so that the air layer alone causes the next refusal.
  world.Type(kTower).flags2 &= ~(1u << 12);
  b->flags = (b->flags & ~kUnitLayerMask) | kUnitLayerAir;
  EXPECT_EQ(Unit_CanReclaimUnit(a, b), 0);
}

TEST_F(UnitDamage, ARepairerNeedsTheCapabilityAndADamagedTargetOnTheGround) {
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* b = world.Place(0, kTower, 200, 100);
  world.Type(kTank).flags2 |= kUnitCanRepair;
  EXPECT_EQ(Unit_CanRepairUnit(a, b), 0);  // full health
  // Half of the tower's 100 health, so there is something to repair.
  b->health = 50;
  EXPECT_EQ(Unit_CanRepairUnit(a, b), 1);
  g_gameState->map.seaLevel = 11;  // the target's top (10 pixels) lies below the sea
  EXPECT_EQ(Unit_CanRepairUnit(a, b), 0);
  // The same sunken target becomes reachable through the repairer's type, not through a change to
  // the target.
  world.Type(kTank).maxwaterdepth = 5;  // a repairer that wades that deep reaches it
  EXPECT_EQ(Unit_CanRepairUnit(a, b), 1);
  EXPECT_EQ(Unit_CanRepairUnit(a, nullptr), 0);
}

TEST_F(UnitDamage, ALoadNeedsRoomSizeAMobileFinishedTargetAboveTheSea) {
  // References into the world's types, so the changes below act on units that are already placed.
  UnitType& carrier = world.Type(kTank);
  UnitType& cargo = world.Type(kTower);
  carrier.flags2 |= 1u << 8;  // canload
  carrier.flags |= kUnitCanFly;
  carrier.transportcapacity = 1;
  carrier.transportsize = 2;
  Unit* t = world.Place(0, kTank, 100, 100);
  Unit* c = world.Place(0, kTower, 200, 100);
  ASSERT_NE(c->motion, nullptr);
  cargo.box.maxY = 5 * U;  // a model 5 pixels tall: the top at 15 pixels
  EXPECT_EQ(Unit_CanLoadUnit(t, c), 1);
  // Each entry breaks one condition of a pair that can be loaded. Width 3 exceeds the transport
  // size of 2, and sea level 15 equals the cargo's top, which already counts as under the sea.
  const std::vector<std::pair<const char*, std::function<void()>>> failing = {
      {"cantbetransported", [&] { cargo.flags2 |= 1u << 19; }},
      {"no canload", [&] { carrier.flags2 &= ~(1u << 8); }},
      {"full", [&] { t->firstCargo = world.Place(0, kTower, 300, 100); }},
      {"too wide", [&] { cargo.footprintx = 3; }},
      {"in the air", [&] { c->flags = (c->flags & ~kUnitLayerMask) | kUnitLayerAir; }},
      {"a ship for a ground transporter", [&] { carrier.flags &= ~kUnitCanFly; }},
      {"under the sea", [&] { g_gameState->map.seaLevel = 15; }},
      {"not finished", [&] { c->buildFractionLeft = 0.5f; }},
  };
  for (const auto& [name, change] : failing) {
    // Whole copies are taken, and then the fields that the entries change are put back by hand. A
    // new entry that touches another unit field needs its own restore below.
    const UnitType carrierBefore = carrier, cargoBefore = cargo;
    const Unit cargoUnit = *c;
    Unit* firstCargo = t->firstCargo;
    change();
    EXPECT_EQ(Unit_CanLoadUnit(t, c), 0) << name;
    carrier = carrierBefore;
    cargo = cargoBefore;
    c->flags = cargoUnit.flags;
    c->buildFractionLeft = cargoUnit.buildFractionLeft;
    t->firstCargo = firstCargo;
    g_gameState->map.seaLevel = 0;
    // Confirms the restore, so that the next entry starts from a pair that loads.
    EXPECT_EQ(Unit_CanLoadUnit(t, c), 1) << name;
  }
}

// --- Damage ----------------------------------------------------------------------------------

struct ScalingCase {
  // Used as the test's name suffix, so it may hold letters, digits and underscores and must be
  // unique in the table.
  const char* name;
  int kills;
  bool armored;
  int32_t modifier;  // 16.16
  int32_t amount;
  int kind;
  int32_t healthBefore;
  int32_t healthAfter;
};

// Joins the unit fixture with the table, so each case starts from a newly built world.
class DamageScaling : public UnitDamage, public testing::WithParamInterface<ScalingCase> {};

TEST_P(DamageScaling, ArmourAndVeterancyScaleTheAmount) {
  const ScalingCase& c = GetParam();
  // The largest 16-bit value, leaving room for 32767 health and for the repair that must stop at
  // the maximum.
  world.Type(kTower).maxdamage = 32767;
  world.Type(kTower).damagemodifier = c.modifier;
  Unit* v = world.Place(0, kTower, 100, 100);
  v->kills = uint16_t(c.kills);
  if (c.armored) v->activity |= kActivityArmored;
  // Set after placing, because the cases need starting health other than the type's maximum.
  v->health = int16_t(c.healthBefore);
  Unit_ApplyDamage(nullptr, v, c.amount, c.kind, 0);
  EXPECT_EQ(v->health, c.healthAfter);
}

// The veterancy factor is 25 with no kills, 23 at 10 and 20 at 25, where it stays. At 25 kills 20
// x 100 x 4 / 100 = 80, so 1000 becomes 920. An amount of 30000 skips both scalings: 32767 - 30000
// = 2767. The repair from 32700 would reach 32800 and is held at 32767.
INSTANTIATE_TEST_SUITE_P(
    Table, DamageScaling,
    testing::Values(
        ScalingCase{"NoKills", 0, false, U, 100, kDamageWeapon, 1000, 900},
        ScalingCase{"TenKillsTake92", 10, false, U, 100, kDamageWeapon, 1000, 908},
        ScalingCase{"TwentyFiveKillsTake80", 25, false, U, 100, kDamageWeapon, 1000, 920},
        ScalingCase{"FortyKillsStillTake80", 40, false, U, 100, kDamageWeapon, 1000, 920},
        ScalingCase{"ArmourHalves", 0, true, U / 2, 100, kDamageWeapon, 1000, 950},
        // 100 x 0.5 = 50, then 23 x 50 x 4 / 100 = 46.
        ScalingCase{"ArmourThenVeterancy", 10, true, U / 2, 100, kDamageWeapon, 1000, 954},
        ScalingCase{"ArmourWithoutTheBitDoesNothing", 0, false, U / 2, 100, kDamageWeapon, 1000, 900},
        ScalingCase{"OutrightIgnoresArmourAndVeterancy", 25, true, U / 2, 30000, kDamageWeapon, 32767, 2767},
        ScalingCase{"ARepairIsNeverScaled", 25, true, U / 2, 100, kDamageRepair, 1000, 1100},
        ScalingCase{"ARepairStopsAtTheMaximum", 0, false, U, 100, kDamageRepair, 32700, 32767},
        ScalingCase{"ANegativeAmountDoesNothing", 0, false, U, -50, kDamageWeapon, 1000, 1000}),
    [](const testing::TestParamInfo<ScalingCase>& i) { return std::string(i.param.name); });

TEST_F(UnitDamage, AVeteranWith25KillsIsDestroyedBy30000) {
  // Health equals the amount exactly. If scaled, half of 30000 and then 80 per cent of that would
  // take 12000 and leave the unit alive.
  world.Type(kTower).maxdamage = 30000;
  Unit* v = world.Place(0, kTower, 100, 100);
  v->kills = 25;
  v->activity |= kActivityArmored;
  world.Type(kTower).damagemodifier = U / 2;
  Unit_ApplyDamage(nullptr, v, kDamageDestroy, kDamageWeapon, 0);
  EXPECT_EQ(v->health, 0);
  EXPECT_TRUE(v->flags & kUnitFlagDying);
  EXPECT_EQ(v->damageKind, kDamageWeapon);
}

TEST_F(UnitDamage, ADamageOf40000DoesNotWrapAndTheMessageCarries32767) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* a = world.Place(0, kTank, 100, 100);
  Unit* local = world.Place(0, kTower, 100, 100);
  Unit* remote = world.Place(2, kTower, 200, 200);
  // Dropped so that the outbox count below covers just the two damage calls.
  Net_Outbox().clear();
  Unit_ApplyDamage(a, local, 40000, kDamageWeapon, 0);
  // Cast to 16 bits, 40000 would turn into -25536 and heal the unit. Capped at 32767 it leaves
  // -32667, which still fits.
  EXPECT_EQ(local->health, 100 - 32767);
  EXPECT_TRUE(local->flags & kUnitFlagDying);
  Unit_ApplyDamage(a, remote, 40000, kDamageWeapon, 0x1234);
  // The remote copy's health stops at 0 and it is not marked as dying.
  EXPECT_EQ(remote->health, 0);  // a replica waits for its owner's word
  EXPECT_FALSE(remote->flags & kUnitFlagDying);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  const NetMessage& m = Net_Outbox()[0];
  EXPECT_EQ(m.from, 0);  // from the attacker's owner
  // Words go low byte first, so 32767 is FF 7F. Of the direction 0x1234 just the high byte 0x12 is
  // sent.
  const std::vector<uint8_t> expected = {kMsgDamage, uint8_t(remote->unitNumber), uint8_t(remote->unitNumber >> 8),
                                         uint8_t(a->unitNumber), uint8_t(a->unitNumber >> 8), 0xFF, 0x7F, 0x12,
                                         kDamageWeapon};
  EXPECT_EQ(m.bytes, expected);
}

TEST_F(UnitDamage, WaterDamageToARemoteUnitIsNeverSentAndOtherDamageIs) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* remote = world.Place(2, kTower, 200, 200);
  Unit* local = world.Place(1, kTower, 100, 100);
  Net_Outbox().clear();
  // The water damage still lowers the local copy, as the health of 95 shows; it is the message
  // that is left out.
  Unit_ApplyDamage(nullptr, remote, 5, kDamageWater, 0);
  // A unit that is not remote needs no message either, so the outbox stays empty after both calls.
  Unit_ApplyDamage(nullptr, local, 5, kDamageWeapon, 0);
  EXPECT_TRUE(Net_Outbox().empty());
  EXPECT_EQ(remote->health, 95);
  Unit_ApplyDamage(nullptr, remote, 5, kDamageWeapon, 0);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 0);  // without an attacker, the local player's id
}

TEST_F(UnitDamage, AWeaponHitRunsHitByWeaponAndTakeDamageAndRecordsTheAttacker) {
  Unit* a = world.Place(1, kTower, 100, 100);
  Unit* v = world.Place(0, kTank, 200, 100);
  // The activity value is compared with its earlier reading, because it need not start at zero.
  const int before = Game_GetBattleActivity();
  // The direction is a 16-bit angle in which 0x4000 is a quarter turn.
  Unit_ApplyDamage(a, v, 125, kDamageWeapon, 0x4000);
  EXPECT_EQ(v->health, 375);
  // Attacker and owning player are stored separately; player 1 is the owner given when the
  // attacker was placed.
  EXPECT_EQ(v->lastAttacker, a);
  EXPECT_EQ(v->attackerPlayer, 1);
  EXPECT_EQ(Game_GetBattleActivity(), before + 1);
  RunScripts(v);
  // The direction byte 0x40 is a quarter turn: cos 0, sin 1.
  EXPECT_EQ(Statics(v)[0], Math_CosMul(0x4000, 400));
  EXPECT_EQ(Statics(v)[1], Math_SinMul(0x4000, 400));
  EXPECT_EQ(Statics(v)[1], 400);
  EXPECT_EQ(Statics(v)[2], 75);  // 375 x 100 / 500
  // Any other kind runs neither script.
  Unit_ApplyDamage(a, v, 100, kDamageSelfDestruct, 0);
  RunScripts(v);
  // Health is now 275, so a run of TakeDamage would have left 275 x 100 / 500 = 55 here.
  EXPECT_EQ(Statics(v)[2], 75);
}

TEST_F(UnitDamage, DamageToADyingUnitIsDropped) {
  Unit* v = world.Place(0, kTank, 200, 100);
  v->flags |= kUnitFlagDying;
  Unit_ApplyDamage(nullptr, v, 100, kDamageWeapon, 0);
  // Neither health nor anything derived from it may change once the dying flag is set.
  EXPECT_EQ(v->health, 500);
}

TEST_F(UnitDamage, ParalysisOfAParalysedUnitExtendsTheSameOrder) {
  Unit* v = world.Place(0, kTank, 200, 100);
  // For this kind the amount is a duration: it becomes the order's first parameter and takes
  // nothing from health.
  Unit_ApplyDamage(nullptr, v, 30, kDamageParalysis, 0);
  ASSERT_NE(v->missions, nullptr);
  EXPECT_EQ(v->missions->type, Mission_FindType("paralyze"));
  EXPECT_EQ(v->missions->param1, 30);
  Unit_Paralyze(v, 20);
  EXPECT_EQ(v->missions->param1, 50);
  // A null next shows that the 20 was added to the running order, 30 + 20 = 50, and no second
  // order was queued.
  EXPECT_EQ(v->missions->next, nullptr);
  EXPECT_EQ(v->health, 500);  // health does not change
}

TEST_F(UnitDamage, AnImmuneOrRemoteUnitIsNotParalysed) {
  Unit* remote = world.Place(2, kTank, 200, 100);
  // The remote unit is tried through the general damage path and the immune one through the direct
  // call, so both ways in are covered.
  Unit_ApplyDamage(nullptr, remote, 30, kDamageParalysis, 0);
  EXPECT_EQ(remote->missions, nullptr);
  world.Type(kTower).flags |= kImmuneToParalyzer;
  Unit* immune = world.Place(0, kTower, 100, 100);
  Unit_Paralyze(immune, 30);
  EXPECT_EQ(immune->missions, nullptr);
}

// --- Received messages -----------------------------------------------------------------------

std::vector<uint8_t> DamageMessage(uint16_t victim, uint16_t attacker, uint16_t amount, uint8_t kind) {
  // Nine bytes: the message type, then victim, attacker and amount as words with the low byte
  // first, a direction of 0, and the damage kind.
  return {kMsgDamage, uint8_t(victim), uint8_t(victim >> 8), uint8_t(attacker), uint8_t(attacker >> 8),
          uint8_t(amount), uint8_t(amount >> 8), 0, kind};
}

struct HostileCase {
  const char* name;
  int32_t from;  // sender DPID
  // Victim and attacker are indices into the arrays built in the test body, not unit numbers.
  int victim;    // 0 own, 1 the sender's, 2 outside the array, 3 zero
  int attacker;  // 0 none, 1 the sender's unit, 2 another player's unit, 3 outside the array
  uint8_t kind;
  // Bytes added to or cut from a well-formed message.
  int lengthDelta;
  bool applied;
};

class HostileDamage : public UnitDamage, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileDamage, OnlyAWellFormedMessageFromTheAttackersOwnerIsApplied) {
  const HostileCase& c = GetParam();
  Unit* own = world.Place(0, kTank, 100, 100);
  Unit* senders = world.Place(2, kTank, 300, 100);
  Unit* third = world.Place(1, kTank, 500, 100);
  // 300 of 500 lets a hit lower the health and a repair raise it, so both effects are visible.
  own->health = 300;
  senders->health = 300;
  // unitCount itself is the first number past the end of the unit array.
  const uint16_t victims[] = {own->unitNumber, senders->unitNumber, uint16_t(g_gameState->unitCount), 0};
  const uint16_t attackers[] = {0, senders->unitNumber, third->unitNumber, 0xFFFF};
  std::vector<uint8_t> m = DamageMessage(victims[c.victim], attackers[c.attacker], 40, c.kind);
  // Growing by one appends a zero byte; shrinking by one removes the damage kind.
  m.resize(size_t(int(m.size()) + c.lengthDelta));
  const int32_t before[] = {own->health, senders->health};
  Unit_ReceiveDamageMessage(c.from, m.data(), int(m.size()));
  // For the two invalid victims this falls back to the own unit, which does no harm because the
  // rejecting branch checks both units.
  Unit* victim = c.victim == 1 ? senders : own;
  const int32_t was = before[c.victim == 1 ? 1 : 0];
  if (c.applied) {
    // Any change counts, because the accepted cases include a repair as well as hits.
    EXPECT_NE(victim->health, was);
  } else {
    EXPECT_EQ(own->health, before[0]);
    EXPECT_EQ(senders->health, before[1]);
    EXPECT_EQ(own->lastAttacker, nullptr);
    // Needed for the paralysis case, which would add an order and leave health as it was.
    EXPECT_EQ(own->missions, nullptr);
  }
}

// A hit may arrive without an attacker, but a repair needs one. An attacker that is named must
// belong to the sender, whatever the kind. The last case has no attacker to object to, so the
// unknown sender alone must cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileDamage,
    testing::Values(HostileCase{"HitFromTheSendersUnit", 2, 0, 1, kDamageWeapon, 0, true},
                    HostileCase{"HitWithoutAttacker", 2, 0, 0, kDamageWeapon, 0, true},
                    HostileCase{"RepairFromTheSendersUnit", 2, 0, 1, kDamageRepair, 0, true},
                    HostileCase{"AttackerOfAnotherPlayer", 2, 0, 2, kDamageWeapon, 0, false},
                    HostileCase{"AttackerOutsideTheArray", 2, 0, 3, kDamageWeapon, 0, false},
                    HostileCase{"RepairWithoutAttacker", 2, 0, 0, kDamageRepair, 0, false},
                    HostileCase{"RepairByAnotherPlayersUnit", 2, 0, 2, kDamageRepair, 0, false},
                    HostileCase{"ParalysisByAnotherPlayersUnit", 2, 0, 2, kDamageParalysis, 0, false},
                    HostileCase{"VictimOutsideTheArray", 2, 2, 1, kDamageWeapon, 0, false},
                    HostileCase{"VictimZero", 2, 3, 1, kDamageWeapon, 0, false},
                    HostileCase{"ShortMessage", 2, 0, 1, kDamageWeapon, -1, false},
                    HostileCase{"LongMessage", 2, 0, 1, kDamageWeapon, 1, false},
                    HostileCase{"UnknownSender", 77, 0, 0, kDamageWeapon, 0, false}),
    [](const testing::TestParamInfo<HostileCase>& i) { return std::string(i.param.name); });

TEST_F(UnitDamage, TheDispatcherAppliesAReceivedDamageMessage) {
  g_gameState->networkFlags |= kNetFlagNetworkGame;
  g_gameState->gameMode = kModeInGame;
  Unit* own = world.Place(0, kTank, 100, 100);
  Unit* senders = world.Place(2, kTank, 300, 100);
  const std::vector<uint8_t> m = DamageMessage(own->unitNumber, senders->unitNumber, 40, kDamageWeapon);
  // Goes through delivery and dispatch in place of the direct call used above, with 2 as the
  // sender, who owns the attacking unit.
  Net_Deliver(2, m.data(), int(m.size()));
  Net_ProcessMessages();
  // 500 - 40 = 460: without kills or armour the amount arrives unscaled.
  EXPECT_EQ(own->health, 460);
  EXPECT_EQ(own->lastAttacker, senders);
}

}  // namespace
