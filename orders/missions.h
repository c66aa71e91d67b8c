// Unit missions: one queued order of one unit, its normal and background queues, every
// operation that makes, queues, changes or removes missions, their goals and their saved form.
// A mission destroyed while a handler runs is unlinked at once and freed when the outermost
// handler call returns, so no caller is left holding freed memory.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "world/unitrefs.h"

class MoveGoal;
class OrbaBank;
struct Unit;

class UnitMission : public UnitRefOwner {
 public:
  // A mission not yet queued; target and position may be null.
  UnitMission(uint8_t type, Unit* target, const Vec3i* position, int32_t param1, int32_t param2,
              int32_t param3);
  ~UnitMission() override;
  UnitMission(const UnitMission&) = delete;
  UnitMission& operator=(const UnitMission&) = delete;

  void Notify(uint32_t bits) override { events |= bits; }

  // Reads the mission saved under chunk for the unit; what it yields when anything fails is an
  // ownerless mission of type 0, which the executor drops.
  static UnitMission* LoadFromSave(Unit* unit, OrbaBank* bank, const char* chunk);
  // 1 written, 0 refused (a chunk name of 32 or more characters, or another unit's mission).
  int Save(Unit* unit, OrbaBank* bank, const char* chunk) const;

  uint32_t SleepFor(uint32_t ticks);
  // The first call after an unqueued order plays the owner's acknowledgement reply.
  void Acknowledge(const char* text);
  // Hands a goal (owned from now on) to the owner's follower; null drops the old one.
  void SetGoal(MoveGoal* newGoal);
  // A new goal of that shape; a unit that can fly only drops its old goal.
  void SetCircleGoal(const Vec3i& centre, int32_t radius);
  void SetRingGoal(const Vec3i& centre, int32_t maxRadius, int32_t minRadius);
  void SetRectBorderGoal(uint32_t cell, uint32_t size);
  // Hands the existing goal to the owner's follower (after loading).
  void ApplyGoal();
  void ChangeType(uint8_t newType);

  uint8_t type;
  uint8_t state = 0;
  uint32_t waitMask = 0;
  uint32_t wakeTick;
  Unit* owner = nullptr;
  UnitRef target;
  Vec3i position = {};
  int16_t originX = 0, originZ = 0;
  int16_t seenX = 0, seenZ = 0;
  int32_t param1, param2, param3;
  uint32_t flags;
  uint32_t createdTick;
  UnitMission* next = nullptr;
  uint32_t events = 0;
  MoveGoal* goal = nullptr;
  bool destroyed = false;  // the destruction steps have run; freed when no handler runs
};

// Unit reply categories.
constexpr int kReplyAcknowledge = 5;
constexpr int kReplyArrived = 6;
constexpr int kReplyCant = 7;  // a failure, with its text
constexpr int kReplyComplete = 8;
constexpr int kReplyBuild = 9;
constexpr int kReplyRepair = 10;
constexpr int kReplyWorking = 11;
constexpr int kReplyLoad = 12;
constexpr int kReplyUnload = 13;
constexpr int kReplyCapture = 16;

// A goal's cell pair: x in the low and z in the high 16 bits.
constexpr uint32_t Mission_PackCells(int32_t x, int32_t z) {
  return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16;
}

// The size of a mission's saved box.
constexpr int kMissionSaveSize = 58;
constexpr int kMissionChunkMax = 32;  // a chunk name must be shorter

// Whether a leashed order (param3, pixels) has taken the unit that far from where it began
// (originX, originZ, whole pixels).
bool Mission_LeashRanOut(const Unit* unit, const UnitMission* mission);
// The queue the mission belongs to: the background queue for MF_BACKGROUND.
UnitMission** Mission_QueueOf(Unit* unit, const UnitMission* mission);

void Mission_PushFront(Unit* unit, UnitMission* mission);
// In front of before (null: at the tail); takes before's MF_DEFAULT.
void Mission_InsertBefore(Unit* unit, UnitMission* mission, UnitMission* before);
void Mission_Append(Unit* unit, UnitMission* mission);
// Unlinks and destroys the mission; a mission in neither queue is left alone.
void Mission_Remove(Unit* unit, UnitMission* mission);
// Destroys the normal missions (only those without MF_KEEP unless all), then with all every
// background mission.
void Mission_ClearQueue(Unit* unit, int all);
bool Mission_IsQueued(const Unit* unit, const UnitMission* mission);

void Mission_Give(uint8_t type, int queued, Unit* unit, Unit* target, const Vec3i* position,
                  int32_t param1, int32_t param2);
void Mission_GiveOrToggle(uint8_t type, int queued, Unit* unit, Unit* target, const Vec3i* position,
                          int32_t param1, int32_t param2);
// Adds delta to (or takes -delta from) the count of the unit's build orders of the type for
// the unit type; a new count is queued behind the orders given before.
void Mission_ChangeBuildCount(uint8_t type, Unit* unit, int32_t unitTypeId, int32_t delta);
void Mission_StartBeingCarried(Unit* unit);
void Mission_AppendReturnLeg(Unit* unit, UnitMission* mission);
// The unit's standing move order (0 hold position, 1 manoeuvre, 2 roam) and standing fire
// order (0 hold fire, 1 return fire, 2 fire at will).
int Mission_StandingMoveOrder(const Unit* unit);
int Mission_StandingFireOrder(const Unit* unit);
// The reactions to an enemy (1 when an attack was queued) and to a damaged friend (1 when a
// repair was queued), by the unit's standing orders.
int Mission_Engage(Unit* unit, Unit* target, int force);
int Mission_EngageRepair(Unit* unit, Unit* target);
// With the standing fire order 2 (fire at will), the computer players' pick; otherwise null.
Unit* Mission_FindAutoTarget(Unit* unit);

Unit* Mission_GetCurrentTarget(const Unit* unit);
const char* Mission_GetStatusText(const Unit* unit);
uint32_t Mission_GetCurrentFlags(const Unit* unit);
UnitMission* Mission_FindOfType(Unit* unit, uint8_t type);
int32_t Mission_CountQueuedBuilds(const Unit* unit, int32_t unitTypeId);
int32_t Mission_GetWeaponBuildPercent(const Unit* unit);

// Handler calls go through this so that missions destroyed meanwhile stay allocated until the
// outermost call has returned and its caller has looked at them.
class MissionCallScope {
 public:
  MissionCallScope();
  ~MissionCallScope();
  MissionCallScope(const MissionCallScope&) = delete;
  MissionCallScope& operator=(const MissionCallScope&) = delete;
};

// Every mission of the unit saved as "u%04xm%04x" (normal queue, then background); 0 when one
// was refused.
int Mission_SaveQueues(Unit* unit, OrbaBank* bank);
// Loads the missions saved for the unit into its (empty) queues and hands the head its goal.
// A damaged mission refuses the whole set: 0, and the queues are left as they were.
int Mission_LoadQueues(Unit* unit, OrbaBank* bank);
