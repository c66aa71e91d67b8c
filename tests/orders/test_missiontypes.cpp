/*
 * Checks the shared registry of mission types against hand-written expectations. A fixture
 * registers the full set before each test and empties the registry afterwards, so a test may clear
 * or refill it freely. Two tables hold what is expected, one for the data fields and one for the
 * handlers, and both are joined to the registry by name through Mission_FindType and
 * Mission_GetType. The remaining tests cover how ids follow from the sorted names, how lookup
 * treats letter case and unknown names, and how drawers, cursor kinds and the late flag relate to
 * the records.
 */
#include "orders/missiontypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/textcase.h"
#include "orders/airattack.h"
#include "orders/airbuild.h"
#include "orders/airguard.h"
#include "orders/airmissions.h"
#include "orders/airpads.h"
#include "orders/airtransport.h"
#include "orders/attackmissions.h"
#include "orders/buildmissions.h"
#include "orders/genericmissions.h"
#include "orders/groundmissions.h"
#include "orders/transportmissions.h"
#include "orders/indicators.h"
#include "orders/orderflags.h"
#include "orders/reclaimmissions.h"

namespace {

// One expected record without its handler, which kBuilt holds under the same name. A new mission
// type therefore needs a row in both tables, and the fixed counts and ids in the tests below move
// with it.
struct Expected {
  const char* name;
  // Compared with EXPECT_STREQ, so letter case counts: "SELF DESTRUCT ENGAGED" has to match in
  // capitals.
  const char* status;
  // Cursor kinds that have a picture start at 1 and use entry kind - 1 of kCursorPictureNames, so
  // kind 19 uses entry 18. The 0 in the MobileBuild and VTOL_MobileBuild rows has no entry there
  // and must not be used as an index in this way.
  int cursor;
  // Compared as a whole word, so one extra or missing bit fails the row.
  uint32_t flags;
  // A set of bits, of which the primary drawer test shows the effect: 0x01 goes with the build
  // site, 0x02 with the route, 0x08 with the target, and 0x10 alone gives no primary drawer.
  // MobileBuild's 0x13 is 0x10 + 0x02 + 0x01.
  uint32_t mask;
};

// The types as the order tables list them: generic, ground, air.
const Expected kTable[] = {
    {"Stop", "Stopping", 19, 0x0, 0x00},
    {"Attack_NoMove", "Attacking", 1, 0x280, 0x08},
    {"Activate", "Activate", 19, 0x10060, 0x00},
    {"Deactivate", "Deactivate", 19, 0x10060, 0x00},
    {"Cloak_On", "Cloaking", 19, 0x10060, 0x00},
    {"Cloak_Off", "Decloaking", 19, 0x10060, 0x00},
    {"Standing_MoveOrder", "Acknowledged", 19, 0x10060, 0x00},
    {"Standing_FireOrder", "Acknowledged", 19, 0x10060, 0x00},
    {"BuildingBuild", "Nanoforging", 19, 0x10010c, 0x00},
    {"BuildWeapon", "Nanoforging", 19, 0xc0140, 0x00},
    {"SelfDestruct", "SELF DESTRUCT ENGAGED", 19, 0x40040, 0x00},
    {"SelfDestructFG", "SELF DESTRUCT ENGAGED", 19, 0x0, 0x00},
    {"Paralyze", "Paralyzed", 19, 0x24, 0x00},
    {"GetBuilt", "Under construction", 19, 0x224, 0x00},
    {"BeCarried", "Being transported", 19, 0x24, 0x00},
    {"MakeSelectable", "Unit is available", 19, 0x4, 0x00},
    {"Wait", "Waiting", 19, 0x4, 0x00},
    {"WaitForAttack", "Waiting for attack", 19, 0x204, 0x00},
    {"AttackUType", "Attacking", 19, 0x4, 0x00},
    {"Guard_NoMove", "Ready", 19, 0x20, 0x00},
    {"SelfRepair", "Repairing", 19, 0x1000204, 0x00},
    {"QMove", "Ready with orders", 14, 0x400, 0x02},
    {"QPatrol", "Ready with orders", 7, 0x400, 0x02},
    {"Standby", "Standby", 15, 0x20000, 0x10},
    {"Standby_Mine", "Standby", 15, 0x1020000, 0x10},
    {"Move_Ground", "Moving", 14, 0x402, 0x12},
    {"Follow_Ground", "Guarding", 5, 0x200, 0x12},
    {"Suppress", "Suppressing fire", 1, 0x410, 0x08},
    {"Attack_Chase", "Attacking", 1, 0x280, 0x08},
    {"Attack_Kamikaze", "Attacking", 1, 0x600, 0x08},
    {"AttackSpecial", "Annihilating", 1, 0x680, 0x08},
    {"Park", "Parking", 14, 0x0, 0x00},
    {"Patrol", "Patrolling", 7, 0x412, 0x12},
    {"Ground_Pickup", "Loading", 12, 0x200, 0x08},
    {"Ground_Unload", "Unloading", 13, 0x400, 0x08},
    {"Teleport", "Teleporting", 9, 0x600, 0x08},
    {"MobileBuild", "Nanoforging", 0, 0x100508, 0x13},
    {"HelpBuild", "Nanoforging", 6, 0x100208, 0x18},
    {"RepairPatrol", "Repair patrol", 7, 0x412, 0x12},
    {"RepairUnit", "Repairing", 6, 0x100200, 0x12},
    {"Capture", "Capturing", 4, 0x200, 0x08},
    {"Resurrect", "Resurrecting", 11, 0x200, 0x12},
    {"Reclaim", "Reclaiming", 11, 0x100800, 0x12},
    {"ReclaimUnit", "Reclaiming", 11, 0x100200, 0x12},
    {"RepairUnitNoMove", "Repairing", 6, 0x200, 0x18},
    {"VTOL_Standby", "Standby", 15, 0x20000, 0x00},
    {"VTOL_Move", "Moving", 14, 0x402, 0x02},
    {"VTOL_Landing", "Landing", 14, 0x600, 0x08},
    {"VTOL_Pickup", "Loading", 8, 0x200, 0x08},
    {"VTOL_Unload", "Unloading", 9, 0x400, 0x08},
    {"VTOL_Follow", "Guarding", 5, 0x200, 0x02},
    {"VTOL_Patrol", "Patrolling", 7, 0x412, 0x02},
    {"AirStrike", "Airstrike", 2, 0x600, 0x08},
    {"AirToAir", "Engaging target", 1, 0x200, 0x08},
    {"AirToGround", "Engaging target", 1, 0x200, 0x08},
    {"AirToGroundHover", "Engaging target", 1, 0x200, 0x08},
    {"VTOL_MobileBuild", "Nanoforging", 0, 0x100508, 0x03},
    {"VTOL_HelpBuild", "Nanoforging", 6, 0x100208, 0x08},
    {"VTOL_RepairPatrol", "Repair patrol", 7, 0x412, 0x02},
    {"VTOL_RepairUnit", "Repairing", 6, 0x100200, 0x02},
    {"VTOL_Reclaim", "Reclaiming", 11, 0x100800, 0x02},
    {"VTOL_ReclaimUnit", "Reclaiming", 11, 0x100200, 0x02},
    {"VTOL_Evade", "Evading", 19, 0x0, 0x00},
    {"VTOL_SeekAttack", "Seeking to attack", 19, 0x600, 0x00},
    {"VTOL_SeekGuard", "Seeking to guard", 19, 0x600, 0x00},
    {"VTOL_GetRepaired", "Under repair", 19, 0x200, 0x00},
    {"VTOL_LandIfCan", "Seeking to land", 19, 0x400, 0x00},
};

// Ties a type name to the function expected in its record. The name is matched with strcmp, so it
// must be spelled exactly as in kTable, letter case included.
struct BuiltHandler {
  const char* name;
  MissionHandler handler;
};
// Order does not matter here, since rows are found by name. Two functions serve two types each:
// Mission_SelfDestruct for SelfDestruct and SelfDestructFG, and Mission_QMove for QMove and
// QPatrol.
const BuiltHandler kBuilt[] = {{"Standby", Mission_Standby},         {"Standby_Mine", Mission_Standby_Mine},
                               {"Move_Ground", Mission_Move_Ground}, {"Follow_Ground", Mission_Follow_Ground},
                               {"Patrol", Mission_Patrol},           {"Park", Mission_Park},
                               {"Attack_Chase", Mission_Attack_Chase},
                               {"MobileBuild", Mission_MobileBuild},     {"HelpBuild", Mission_HelpBuild},
                               {"RepairUnit", Mission_RepairUnit},       {"RepairUnitNoMove", Mission_RepairUnitNoMove},
                               {"RepairPatrol", Mission_RepairPatrol},   {"Reclaim", Mission_Reclaim},
                               {"ReclaimUnit", Mission_ReclaimUnit},     {"Resurrect", Mission_Resurrect},
                               {"Capture", Mission_Capture},             {"Suppress", Mission_Suppress},
                               {"Attack_Kamikaze", Mission_Attack_Kamikaze},
                               {"AttackSpecial", Mission_AttackSpecial},
                               {"Stop", Mission_Stop},                   {"Attack_NoMove", Mission_Attack_NoMove},
                               {"Activate", Mission_Activate},           {"Deactivate", Mission_Deactivate},
                               {"Cloak_On", Mission_Cloak_On},           {"Cloak_Off", Mission_Cloak_Off},
                               {"Standing_MoveOrder", Mission_Standing_MoveOrder},
                               {"Standing_FireOrder", Mission_Standing_FireOrder},
                               {"BuildingBuild", Mission_BuildingBuild}, {"BuildWeapon", Mission_BuildWeapon},
                               {"SelfDestruct", Mission_SelfDestruct},   {"SelfDestructFG", Mission_SelfDestruct},
                               {"Paralyze", Mission_Paralyze},           {"GetBuilt", Mission_GetBuilt},
                               {"BeCarried", Mission_BeCarried},         {"MakeSelectable", Mission_MakeSelectable},
                               {"Wait", Mission_Wait},                   {"WaitForAttack", Mission_WaitForAttack},
                               {"AttackUType", Mission_AttackUType},     {"Guard_NoMove", Mission_Guard_NoMove},
                               {"SelfRepair", Mission_SelfRepair},       {"QMove", Mission_QMove},
                               {"QPatrol", Mission_QMove},
                               {"Ground_Pickup", Mission_Ground_Pickup}, {"Ground_Unload", Mission_Ground_Unload},
                               {"Teleport", Mission_Teleport},
                               {"VTOL_Standby", Mission_VTOL_Standby},   {"VTOL_Move", Mission_VTOL_Move},
                               {"VTOL_LandIfCan", Mission_VTOL_LandIfCan}, {"VTOL_Evade", Mission_VTOL_Evade},
                               {"VTOL_Patrol", Mission_VTOL_Patrol},     {"VTOL_Landing", Mission_VTOL_Landing},
                               {"VTOL_GetRepaired", Mission_VTOL_GetRepaired}, {"VTOL_Follow", Mission_VTOL_Follow},
                               {"VTOL_SeekGuard", Mission_VTOL_SeekGuard}, {"VTOL_SeekAttack", Mission_VTOL_SeekAttack},
                               {"AirStrike", Mission_AirStrike},         {"AirToGround", Mission_AirToGround},
                               {"AirToAir", Mission_AirToAir},           {"AirToGroundHover", Mission_AirToGroundHover},
                               {"VTOL_Pickup", Mission_VTOL_Pickup},     {"VTOL_Unload", Mission_VTOL_Unload},
                               {"VTOL_MobileBuild", Mission_VTOL_MobileBuild}, {"VTOL_HelpBuild", Mission_VTOL_HelpBuild},
                               {"VTOL_RepairPatrol", Mission_VTOL_RepairPatrol}, {"VTOL_RepairUnit", Mission_VTOL_RepairUnit},
                               {"VTOL_Reclaim", Mission_VTOL_Reclaim},   {"VTOL_ReclaimUnit", Mission_VTOL_ReclaimUnit}};

// The registry outlives a single test, so the fixture controls its contents at both ends of each
// one.
class MissionTypesTest : public ::testing::Test {
 protected:
  // Clears first because registration adds to whatever is present; records left by earlier code in
  // the same process would otherwise upset the exact count of 68 and the expected ids.
  void SetUp() override {
    Mission_ClearTypes();
    Mission_RegisterTypes();
  }
  // Also runs after a test that has already emptied the registry or refilled it by hand, so
  // clearing has to work on an empty registry too.
  void TearDown() override { Mission_ClearTypes(); }
};

// Walks from the expectations to the registry, while the two counts close the other direction: 67
// rows plus the idle record make 68, so a type registered without a row in kTable fails here.
TEST_F(MissionTypesTest, EveryTypeCarriesItsRecord) {
  ASSERT_EQ(std::size(kTable), 67u);
  ASSERT_EQ(Mission_TypeCount(), 68);
  for (const Expected& e : kTable) {
    // Adds the type's name to any failure message inside the loop, which would otherwise show only
    // the differing values.
    SCOPED_TRACE(e.name);
    uint8_t id = Mission_FindType(e.name);
    // Id 0 is the answer for a name that was not found. Stopping here keeps the idle record from
    // being compared with the row of another type.
    ASSERT_NE(id, 0);
    const MissionType& t = Mission_GetType(id);
    EXPECT_STREQ(t.name, e.name);
    EXPECT_STREQ(t.statusText, e.status);
    EXPECT_EQ(t.cursorKind, e.cursor);
    EXPECT_EQ(t.orderFlags, e.flags);
    EXPECT_EQ(t.drawerMask, e.mask);
    // Stays null when kBuilt has no row for the name, and the assertion after the scan then
    // reports the missing row instead of comparing against null.
    MissionHandler handler = nullptr;
    for (const BuiltHandler& b : kBuilt)
      if (!std::strcmp(b.name, e.name)) handler = b.handler;
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(t.handler, handler);
  }
}

// When several drawer bits are set, the lowest one that has a primary drawer wins. For 0x13 the
// bits are 0x01, 0x02 and 0x10, so the build site is chosen over the route; for 0x18 they are 0x08
// and 0x10, which gives the target.
TEST_F(MissionTypesTest, ThePrimaryDrawerIsTheLowestOfBuildSiteRouteAndTarget) {
  struct Case {
    const char* name;
    MissionDrawer drawer;
  } cases[] = {
      {"MobileBuild", Mission_DrawBuildSite},      // 0x13
      {"VTOL_MobileBuild", Mission_DrawBuildSite}, // 0x03
      {"Move_Ground", Mission_DrawRoute},          // 0x12
      {"HelpBuild", Mission_DrawTarget},           // 0x18
      {"Attack_NoMove", Mission_DrawTarget},       // 0x08
      {"Standby", nullptr},                        // 0x10: ranges only
      {"Stop", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(Mission_GetType(Mission_FindType(c.name)).primaryDrawer, c.drawer) << c.name;
}

TEST_F(MissionTypesTest, TheIdleRecordIsFirst) {
  const MissionType& idle = Mission_GetType(0);
  EXPECT_STREQ(idle.name, "");
  EXPECT_STREQ(idle.statusText, "Ready");
  EXPECT_EQ(idle.handler, &Mission_Idle);
  // The idle handler is called with null for both pointers, so it has to report MR_DONE without
  // reading through either.
  EXPECT_EQ(idle.handler(nullptr, nullptr, 0), MR_DONE);
  EXPECT_EQ(idle.cursorKind, kCursorSelect);
  EXPECT_EQ(idle.orderFlags, 0u);
  EXPECT_EQ(idle.drawerMask, 0u);
  EXPECT_EQ(idle.primaryDrawer, nullptr);
}

TEST_F(MissionTypesTest, TheRegistryIsSortedWithLettersFoldedToLowerCase) {
  // Starts at 1 because each record is compared with the one before it. The result must be
  // strictly below zero, which also rules out two names that differ only in letter case.
  for (int id = 1; id < Mission_TypeCount(); ++id)
    EXPECT_LT(Text_CompareNoCase(Mission_GetType(uint8_t(id - 1)).name, Mission_GetType(uint8_t(id)).name), 0) << id;
  // '_' (0x5F) comes before every lower-case letter.
  EXPECT_LT(Mission_FindType("Attack_NoMove"), Mission_FindType("AttackSpecial"));
  // Both names share "vtol_mo" once folded, so the next letters decide: 'b' sorts before 'v'.
  EXPECT_LT(Mission_FindType("VTOL_MobileBuild"), Mission_FindType("VTOL_Move"));
  EXPECT_EQ(Mission_FindType("Activate"), 1);  // the first name after the idle record
  // The highest id, as 68 records are numbered 0 to 67. "Wait" is a prefix of this name and
  // therefore sorts just ahead of it. Adding or removing any type shifts this number.
  EXPECT_EQ(Mission_FindType("WaitForAttack"), 67);
}

// The name read back through the id must have the registered spelling, which shows that lookup
// folds case only for comparing and leaves the stored name as it was.
TEST_F(MissionTypesTest, LookUpIgnoresLetterCase) {
  struct Case {
    const char* name;
    const char* canonical;
  } cases[] = {
      {"vtol_landifcan", "VTOL_LandIfCan"}, {"VTOL_LANDIFCAN", "VTOL_LandIfCan"},
      {"VTOL_LandIfCan", "VTOL_LandIfCan"}, {"getbuilt", "GetBuilt"},
      {"PARK", "Park"},                     {"BECARRIED", "BeCarried"},
      {"selfdestructfg", "SelfDestructFG"}, {"STANDING_FIREORDER", "Standing_FireOrder"},
  };
  for (const Case& c : cases) {
    uint8_t id = Mission_FindType(c.name);
    ASSERT_NE(id, 0) << c.name;
    EXPECT_STREQ(Mission_GetType(id).name, c.canonical);
  }
}

TEST_F(MissionTypesTest, UnknownAndEmptyNamesGiveTheIdleType) {
  // Near misses show that only a whole name matches: "Stopp" is one letter too long, "Sto" is a
  // mere prefix of "Stop", "VTOL_" begins many names, "zzz" sorts past the last one, and "Attack
  // NoMove" has a space for the underscore.
  for (const char* name : {"", "NoSuchOrder", "Stopp", "Sto", "VTOL_", "zzz", "Attack NoMove"})
    EXPECT_EQ(Mission_FindType(name), 0) << name;
  // A null name is accepted and treated like an unknown one.
  EXPECT_EQ(Mission_FindType(nullptr), 0);
}

TEST_F(MissionTypesTest, AnEmptyRegistryFindsNothing) {
  Mission_ClearTypes();
  EXPECT_EQ(Mission_TypeCount(), 0);
  // With no records, lookup still returns 0, although no idle record stands behind that id now.
  // The result means "not found" and must not be passed on to Mission_GetType in this state.
  EXPECT_EQ(Mission_FindType("Stop"), 0);
}

// Takes the ids from the normal registration as the reference, then registers the same records in
// shuffled order and expects each name back at its old id.
TEST_F(MissionTypesTest, IdsDoNotDependOnTheOrderOfRegistration) {
  // Held as std::string so that the reference names do not depend on the registry, which is
  // cleared in every round.
  std::vector<std::string> names;
  for (int id = 0; id < Mission_TypeCount(); ++id) names.push_back(Mission_GetType(uint8_t(id)).name);
  std::vector<MissionType> records;
  // Copies whole records, since the references from Mission_GetType lead into a registry that is
  // about to be cleared.
  for (int id = 0; id < Mission_TypeCount(); ++id) records.push_back(Mission_GetType(uint8_t(id)));
  // The fixed seed makes a failing order repeatable with the same standard library. The generator
  // carries on between rounds, so they do not all start from the same random numbers.
  std::mt19937 rng(7);
  for (int round = 0; round < 3; ++round) {
    std::shuffle(records.begin(), records.end(), rng);
    Mission_ClearTypes();
    // Hands the records over as tables of five, so sorting has to work across separate calls and
    // not just within one table. For 68 records that makes 13 full tables and a last one of 3,
    // which the std::min trims. The idle record is shuffled too and may arrive in any of them, yet
    // has to end up at id 0.
    for (size_t i = 0; i < records.size(); i += 5)
      Mission_AddTypeTable(&records[i], int(std::min<size_t>(5, records.size() - i)));
    // Stops before the ids are read if a record was lost, or if clearing left some of the previous
    // round behind.
    ASSERT_EQ(Mission_TypeCount(), 68);
    for (int id = 0; id < Mission_TypeCount(); ++id) EXPECT_EQ(names[size_t(id)], Mission_GetType(uint8_t(id)).name);
  }
}

// Samples kinds by name to pin the order of the picture list. Kinds count from 1 and the array
// from 0, hence the - 1 in each index.
TEST_F(MissionTypesTest, CursorKindsNameTheCursorSetInOrder) {
  EXPECT_STREQ(kCursorPictureNames[kCursorAttack - 1], "cursorattack");
  EXPECT_STREQ(kCursorPictureNames[kCursorTeleport - 1], "cursorteleport");
  EXPECT_STREQ(kCursorPictureNames[kCursorReclaim - 1], "cursorreclamate");
  EXPECT_STREQ(kCursorPictureNames[kCursorSelect - 1], "cursorselect");
  EXPECT_STREQ(kCursorPictureNames[kCursorNormal - 1], "cursornormal");
  EXPECT_STREQ(kCursorPictureNames[kCursorKinds - 1], "cursorhourglass");
}

TEST_F(MissionTypesTest, OnlySelfRepairAndStandbyMineAreLateTypes) {
  // Collected in id order, so the expected list has to follow the folded name order: "selfrepair"
  // comes before "standby_mine". In kTable these are the two rows with bit 0x1000000 set.
  std::vector<std::string> late;
  for (int id = 0; id < Mission_TypeCount(); ++id)
    if (Mission_GetType(uint8_t(id)).orderFlags & MF_LATE_TYPE) late.push_back(Mission_GetType(uint8_t(id)).name);
  EXPECT_EQ(late, (std::vector<std::string>{"SelfRepair", "Standby_Mine"}));
}

}  // namespace
