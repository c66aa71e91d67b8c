// Mission types: the constant records that bind a type name to its handler, status text,
// indicator drawers, cursor picture and initial order flags, joined at start-up into one
// registry sorted by name. A type's id is its index there; ids live only in memory.
#pragma once
#include <cstdint>

#include "orders/indicators.h"

struct Unit;
class UnitMission;
struct Surface;
struct CameraState;
struct Vec3i;

// handler(unit, mission, events) -> an executor result code (orders/orderflags.h).
using MissionHandler = int32_t (*)(Unit* unit, UnitMission* mission, uint32_t events);
// drawer(surface, camera, mission, point in/out, drawDots): draws and leaves the mission's end
// point.
using MissionDrawer = void (*)(Surface* surface, const CameraState* camera, UnitMission* mission, Vec3i* point,
                               int drawDots);

// Drawer-mask bits.
constexpr uint32_t kDrawBuildSite = 0x01;
constexpr uint32_t kDrawRoute = 0x02;
constexpr uint32_t kDrawTargetEllipse = 0x04;
constexpr uint32_t kDrawTarget = 0x08;
constexpr uint32_t kDrawUnitRanges = 0x10;

// Cursor kinds: n selects the n-th picture of the cursor set; 0 none.
constexpr uint8_t kCursorNone = 0;
constexpr uint8_t kCursorAttack = 1;
constexpr uint8_t kCursorAirStrike = 2;
constexpr uint8_t kCursorTooFar = 3;
constexpr uint8_t kCursorCapture = 4;
constexpr uint8_t kCursorDefend = 5;
constexpr uint8_t kCursorRepair = 6;
constexpr uint8_t kCursorPatrol = 7;
constexpr uint8_t kCursorPickup = 8;
constexpr uint8_t kCursorTeleport = 9;
constexpr uint8_t kCursorRevive = 10;
constexpr uint8_t kCursorReclaim = 11;
constexpr uint8_t kCursorLoad = 12;
constexpr uint8_t kCursorUnload = 13;
constexpr uint8_t kCursorMove = 14;
constexpr uint8_t kCursorSelect = 15;
constexpr uint8_t kCursorFindSite = 16;
constexpr uint8_t kCursorRed = 17;
constexpr uint8_t kCursorGreen = 18;
constexpr uint8_t kCursorNormal = 19;
constexpr int kCursorKinds = 20;
// The pictures of the cursor set, kind 1 first.
extern const char* const kCursorPictureNames[kCursorKinds];


struct MissionType {
  const char* statusText;
  MissionHandler handler;
  MissionDrawer primaryDrawer;  // drawer of the lowest of the mask bits 0x01, 0x02, 0x08; or null
  uint32_t drawerMask;
  uint8_t cursorKind;
  uint32_t orderFlags;
  const char* name;  // unique without regard to case; "" for the idle record
};

// The drawer of the lowest of the mask bits 0x01, 0x02, 0x08, or null.
constexpr MissionDrawer Mission_PrimaryDrawer(uint32_t mask) {
  if (mask & kDrawBuildSite) return Mission_DrawBuildSite;
  if (mask & kDrawRoute) return Mission_DrawRoute;
  if (mask & kDrawTarget) return Mission_DrawTarget;
  return nullptr;
}

// One record of a table, its primary drawer taken from the mask.
constexpr MissionType Mission_TypeRecord(const char* name, const char* status, uint8_t cursor, uint32_t flags,
                                         uint32_t mask, MissionHandler handler) {
  return MissionType{status, handler, Mission_PrimaryDrawer(mask), mask, cursor, flags, name};
}

constexpr int kGenericMissionTypes = 23;
constexpr int kGroundMissionTypes = 22;
constexpr int kAirMissionTypes = 22;
constexpr int kMissionTypeCount = 1 + kGenericMissionTypes + kGroundMissionTypes + kAirMissionTypes;

// Builds the registry: the idle record, then the ground, air and generic tables.
void Mission_RegisterTypes();
void Mission_RegisterAirTable();
void Mission_RegisterGenericTable();
// Appends the records and sorts the whole registry by name again.
void Mission_AddTypeTable(const MissionType* records, int count);
// True when a's name sorts before b's, letters folded to lower case.
bool Mission_CompareTypeNames(const MissionType& a, const MissionType& b);
// The id of the type named name without regard to case, or 0 (the idle type).
uint8_t Mission_FindType(const char* name);
// The record of an id from Mission_FindType or a mission (not range checked in release).
const MissionType& Mission_GetType(uint8_t id);
int Mission_TypeCount();
// Empties the registry (program exit).
void Mission_ClearTypes();

// The idle record's handler: done at once.
int32_t Mission_Idle(Unit* unit, UnitMission* mission, uint32_t events);
