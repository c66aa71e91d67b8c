/*
 * Keeps the registry through which a mission's one-byte type reaches its handler, status text,
 * cursor and drawers. Tables are appended and the whole vector is sorted again, so a record's
 * index, which serves as its id, can move whenever a table is added. Mission_RegisterTypes must
 * therefore finish before Mission_FindType hands out ids that are to be kept. The idle record's
 * empty name sorts ahead of the others, which gives it id 0, the same value the lookup returns for
 * an unknown name.
 */
#include "orders/missiontypes.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "foundation/textcase.h"
#include "orders/genericmissions.h"
#include "orders/airattack.h"
#include "orders/airbuild.h"
#include "orders/airguard.h"
#include "orders/airmissions.h"
#include "orders/airpads.h"
#include "orders/airtransport.h"
#include "orders/aiprofile.h"
#include "orders/groundmissions.h"
#include "orders/missions.h"
#include "orders/orderflags.h"

// Kind n is entry n - 1, because kind 0 means no picture: kCursorAttack (1) is index 0 and
// kCursorNormal (19) is index 18. The order must stay in step with the cursor constants.
const char* const kCursorPictureNames[kCursorKinds] = {
    "cursorattack",  "cursorairstrike", "cursortoofar",   "cursorcapture",   "cursordefend",
    "cursorrepair",  "cursorpatrol",    "cursorpickup",   "cursorteleport",  "cursorrevive",
    "cursorreclamate", "cursorload",    "cursorunload",   "cursormove",      "cursorselect",
    "cursorfindsite", "cursorred",      "cursorgrn",      "cursornormal",    "cursorhourglass"};

namespace {

// Mission_AddTypeTable may reallocate and reorder this vector, so neither an id nor a reference
// from Mission_GetType survives a later table.
std::vector<MissionType> g_types;  // sorted by name; index = type id

// The primary drawer follows from the mask. For example, the 0x03 of VTOL_MobileBuild holds the
// build site and route bits, and the lower one wins, so its primary drawer is
// Mission_DrawBuildSite.
constexpr MissionType Row(const char* name, const char* status, uint8_t cursor, uint32_t flags, uint32_t mask,
                          MissionHandler handler) {
  return Mission_TypeRecord(name, status, cursor, flags, mask, handler);
}

// The empty name is what puts this record at id 0. With another name it could sort elsewhere, and
// unknown names would then resolve to a different type.
const MissionType kIdleType = Row("", "Ready", kCursorSelect, 0, 0, Mission_Idle);

// A new row needs kGenericMissionTypes raised with it: too many rows do not compile, while too few
// leave a zeroed record whose null name would reach the sort. Rows may share a handler and differ
// only in their data, as QMove and QPatrol do in cursor and SelfDestruct and SelfDestructFG in
// flags.
const MissionType kGenericTable[kGenericMissionTypes] = {
    Row("Stop", "Stopping", kCursorNormal, 0x0, 0x00, Mission_Stop),
    Row("Attack_NoMove", "Attacking", kCursorAttack, 0x280, 0x08, Mission_Attack_NoMove),
    Row("Activate", "Activate", kCursorNormal, 0x10060, 0x00, Mission_Activate),
    Row("Deactivate", "Deactivate", kCursorNormal, 0x10060, 0x00, Mission_Deactivate),
    Row("Cloak_On", "Cloaking", kCursorNormal, 0x10060, 0x00, Mission_Cloak_On),
    Row("Cloak_Off", "Decloaking", kCursorNormal, 0x10060, 0x00, Mission_Cloak_Off),
    Row("Standing_MoveOrder", "Acknowledged", kCursorNormal, 0x10060, 0x00, Mission_Standing_MoveOrder),
    Row("Standing_FireOrder", "Acknowledged", kCursorNormal, 0x10060, 0x00, Mission_Standing_FireOrder),
    Row("BuildingBuild", "Nanoforging", kCursorNormal, 0x10010c, 0x00, Mission_BuildingBuild),
    Row("BuildWeapon", "Nanoforging", kCursorNormal, 0xc0140, 0x00, Mission_BuildWeapon),
    Row("SelfDestruct", "SELF DESTRUCT ENGAGED", kCursorNormal, 0x40040, 0x00, Mission_SelfDestruct),
    Row("SelfDestructFG", "SELF DESTRUCT ENGAGED", kCursorNormal, 0x0, 0x00, Mission_SelfDestruct),
    Row("Paralyze", "Paralyzed", kCursorNormal, 0x24, 0x00, Mission_Paralyze),
    Row("GetBuilt", "Under construction", kCursorNormal, 0x224, 0x00, Mission_GetBuilt),
    Row("BeCarried", "Being transported", kCursorNormal, 0x24, 0x00, Mission_BeCarried),
    Row("MakeSelectable", "Unit is available", kCursorNormal, 0x4, 0x00, Mission_MakeSelectable),
    Row("Wait", "Waiting", kCursorNormal, 0x4, 0x00, Mission_Wait),
    Row("WaitForAttack", "Waiting for attack", kCursorNormal, 0x204, 0x00, Mission_WaitForAttack),
    Row("AttackUType", "Attacking", kCursorNormal, 0x4, 0x00, Mission_AttackUType),
    Row("Guard_NoMove", "Ready", kCursorNormal, 0x20, 0x00, Mission_Guard_NoMove),
    Row("SelfRepair", "Repairing", kCursorNormal, 0x1000204, 0x00, Mission_SelfRepair),
    Row("QMove", "Ready with orders", kCursorMove, 0x400, 0x02, Mission_QMove),
    Row("QPatrol", "Ready with orders", kCursorPatrol, 0x400, 0x02, Mission_QMove),
};

// The odd pictures are deliberate: "VTOL_Unload" shows the teleport picture and "VTOL_Pickup"
// the pickup one, where their ground twins show unload and load.
const MissionType kAirTable[kAirMissionTypes] = {
    Row("VTOL_Standby", "Standby", kCursorSelect, 0x20000, 0x00, Mission_VTOL_Standby),
    Row("VTOL_Move", "Moving", kCursorMove, 0x402, 0x02, Mission_VTOL_Move),
    Row("VTOL_Landing", "Landing", kCursorMove, 0x600, 0x08, Mission_VTOL_Landing),
    Row("VTOL_Pickup", "Loading", kCursorPickup, 0x200, 0x08, Mission_VTOL_Pickup),
    Row("VTOL_Unload", "Unloading", kCursorTeleport, 0x400, 0x08, Mission_VTOL_Unload),
    Row("VTOL_Follow", "Guarding", kCursorDefend, 0x200, 0x02, Mission_VTOL_Follow),
    Row("VTOL_Patrol", "Patrolling", kCursorPatrol, 0x412, 0x02, Mission_VTOL_Patrol),
    Row("AirStrike", "Airstrike", kCursorAirStrike, 0x600, 0x08, Mission_AirStrike),
    Row("AirToAir", "Engaging target", kCursorAttack, 0x200, 0x08, Mission_AirToAir),
    Row("AirToGround", "Engaging target", kCursorAttack, 0x200, 0x08, Mission_AirToGround),
    Row("AirToGroundHover", "Engaging target", kCursorAttack, 0x200, 0x08, Mission_AirToGroundHover),
    Row("VTOL_MobileBuild", "Nanoforging", kCursorNone, 0x100508, 0x03, Mission_VTOL_MobileBuild),
    Row("VTOL_HelpBuild", "Nanoforging", kCursorRepair, 0x100208, 0x08, Mission_VTOL_HelpBuild),
    Row("VTOL_RepairPatrol", "Repair patrol", kCursorPatrol, 0x412, 0x02, Mission_VTOL_RepairPatrol),
    Row("VTOL_RepairUnit", "Repairing", kCursorRepair, 0x100200, 0x02, Mission_VTOL_RepairUnit),
    Row("VTOL_Reclaim", "Reclaiming", kCursorReclaim, 0x100800, 0x02, Mission_VTOL_Reclaim),
    Row("VTOL_ReclaimUnit", "Reclaiming", kCursorReclaim, 0x100200, 0x02, Mission_VTOL_ReclaimUnit),
    Row("VTOL_Evade", "Evading", kCursorNormal, 0x0, 0x00, Mission_VTOL_Evade),
    Row("VTOL_SeekAttack", "Seeking to attack", kCursorNormal, 0x600, 0x00, Mission_VTOL_SeekAttack),
    Row("VTOL_SeekGuard", "Seeking to guard", kCursorNormal, 0x600, 0x00, Mission_VTOL_SeekGuard),
    Row("VTOL_GetRepaired", "Under repair", kCursorNormal, 0x200, 0x00, Mission_VTOL_GetRepaired),
    Row("VTOL_LandIfCan", "Seeking to land", kCursorNormal, 0x400, 0x00, Mission_VTOL_LandIfCan),
};

}  // namespace

bool Mission_CompareTypeNames(const MissionType& a, const MissionType& b) {
  // Sorting and lookup must fold case the same way, or the binary search in Mission_FindType would
  // miss names that are registered.
  return Text_CompareNoCase(a.name, b.name) < 0;
}

void Mission_AddTypeTable(const MissionType* records, int count) {
  g_types.insert(g_types.end(), records, records + count);
  // The whole registry is sorted, not just the new part, since the lookup needs one ordered range.
  // std::sort keeps no order among equal names, so a duplicate name would make its id
  // unpredictable.
  std::sort(g_types.begin(), g_types.end(), Mission_CompareTypeNames);
}

void Mission_RegisterAirTable() { Mission_AddTypeTable(kAirTable, kAirMissionTypes); }
void Mission_RegisterGenericTable() { Mission_AddTypeTable(kGenericTable, kGenericMissionTypes); }

void Mission_RegisterTypes() {
  Mission_ClearTypes();  // a second initialisation starts over instead of listing every name twice
  // The order of the tables does not affect the final ids, because each addition sorts everything
  // again.
  Mission_AddTypeTable(&kIdleType, 1);
  Mission_RegisterGroundTable();
  Mission_RegisterAirTable();
  Ai_RegisterProfileCommands();  // the computer players' profile commands share this step
  Mission_RegisterGenericTable();
}

// Ids held from before mean nothing afterwards, and Mission_GetType must not be called until the
// types are registered again.
void Mission_ClearTypes() { g_types.clear(); }

int Mission_TypeCount() { return int(g_types.size()); }

uint8_t Mission_FindType(const char* name) {
  if (!name) return 0;
  auto it = std::lower_bound(g_types.begin(), g_types.end(), name, [](const MissionType& t, const char* n) {
    // This finds the first name that does not sort before the wanted one, in logarithmic time.
    return Text_CompareNoCase(t.name, n) < 0;
  });
  // The search may stop at a different, later name or at the end, so equality is checked
  // separately. An empty registry also ends here with 0.
  if (it == g_types.end() || Text_CompareNoCase(it->name, name) != 0) return 0;
  // The id has eight bits, so the registry must not exceed 256 records; the idle, generic, ground
  // and air tables together make 1 + 23 + 22 + 22 = 68.
  return uint8_t(it - g_types.begin());
}

const MissionType& Mission_GetType(uint8_t id) {
  assert(id < g_types.size());
  return g_types[id];
}

// An order whose type name was not found gets id 0 and lands here, so it ends without touching its
// unit.
int32_t Mission_Idle(Unit*, UnitMission*, uint32_t) { return MR_DONE; }

