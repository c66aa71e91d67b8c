/*
 * Keeps the orders of each unit in two linked lists, the normal and the background queue, and
 * covers their life from creation to saving and loading. A new order goes through Mission_Give,
 * which clears what it replaces and finds its place; automatic engagements are pushed in front of
 * the current order. Removal has two steps: the mission is unlinked first, then Destroy runs its
 * clean-up, detaches its goal and frees it. While a handler runs under a MissionCallScope,
 * destroyed missions are parked and freed when the outermost scope ends, so a handler may remove
 * its own mission.
 */
#include "orders/missions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/aistate.h"
#include "orders/genericmissions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderchoice.h"
#include "orders/orderflags.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unitdamage.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

namespace {

// Number of MissionCallScope objects alive. Above zero a handler may still hold a pointer to a
// mission, so Destroy must not free one.
int g_callDepth = 0;
std::vector<UnitMission*> g_parked;  // destroyed while a handler ran; freed when it returns

uint32_t Now() { return g_gameState ? uint32_t(g_gameState->clock.gameTime) : 0; }

// The destruction steps of a mission that is already unlinked; the memory goes when no handler
// call is running.
void Destroy(UnitMission* m) {
  if (m->destroyed) return;
  // Set before the clean-up call, so that a handler whose clean-up leads back to this mission
  // cannot destroy it a second time.
  m->destroyed = true;
  Unit* owner = m->owner;
  // Only a mission that waits for EV_CLEANUP gets the call. The scope round it parks whatever the
  // handler destroys in turn, until the handler has returned.
  if (m->waitMask & EV_CLEANUP) {
    MissionCallScope scope;
    Mission_GetType(m->type).handler(owner, m, EV_CLEANUP);
  }
  if (owner) {
    Mission_StopBuildScript(owner, m);
    // The follower may already hold a newer order's goal, which has to stay. The check must come
    // before the delete below, or the follower would keep a pointer to freed memory.
    if (m->goal && owner->motion && owner->motion->follower && owner->motion->follower->goal == m->goal)
      owner->motion->follower->SetGoal(nullptr);
    // Missions removed from behind the head carry MF_QUIET_REMOVAL: they were not the current
    // order, so their end leaves the unit's automatic targeting alone.
    if (!(m->flags & MF_QUIET_REMOVAL)) Unit_EnableAutoTarget(owner, 3);
  }
  delete m->goal;
  m->goal = nullptr;
  m->target.Clear();
  if (g_callDepth > 0) g_parked.push_back(m);
  else delete m;
}

// Unlinks from the queue every mission the test picks, in order, giving MF_QUIET_REMOVAL to
// each but the queue's first (and to the first too when quietFirst), then destroys them: the
// clean-up calls meet a consistent queue, and what they queue lands in the live one.
template <class Pick>
void ClearWhere(UnitMission** queue, bool quietFirst, Pick pick) {
  std::vector<UnitMission*> detached;
  bool first = true;
  // link is the address of the pointer that leads to the current mission, so the head and later
  // missions unlink the same way. After a removal it stays put, because it already leads to the
  // next one.
  for (UnitMission** link = queue; *link;) {
    UnitMission* m = *link;
    if (pick(m)) {
      if (quietFirst || !first) m->flags |= MF_QUIET_REMOVAL;
      *link = m->next;
      m->next = nullptr;
      detached.push_back(m);
    } else {
      link = &m->next;
    }
    // Cleared after the first mission even when that one stays. In a queue A, B, C where only A is
    // kept, B and C still count as not first and go quietly.
    first = false;
  }
  for (UnitMission* m : detached) Destroy(m);
}

// Takes the mission out without destroying it. False means it was not in this queue, and nothing
// has changed.
bool Unlink(UnitMission** queue, UnitMission* mission) {
  for (UnitMission** link = queue; *link; link = &(*link)->next) {
    if (*link != mission) continue;
    *link = mission->next;
    mission->next = nullptr;
    return true;
  }
  return false;
}

UnitMission* Tail(UnitMission* head) {
  while (head && head->next) head = head->next;
  return head;
}

bool Within16Pixels(const Vec3i& a, const Vec3i& b) {
  // The subtraction is done in 64 bits, since two far-apart 16.16 values can differ by more than
  // 32 bits hold. The test is a square, not a circle, and height plays no part.
  int64_t dx = int64_t(a.x) - b.x, dz = int64_t(a.z) - b.z;
  return std::llabs(dx) <= 0x100000 && std::llabs(dz) <= 0x100000;
}

}  // namespace

MissionCallScope::MissionCallScope() { ++g_callDepth; }

MissionCallScope::~MissionCallScope() {
  if (--g_callDepth > 0) return;
  std::vector<UnitMission*> parked;
  // The list is taken over before anything is freed, so the shared one is already empty and ready
  // while the deletes run.
  parked.swap(g_parked);
  for (UnitMission* m : parked) delete m;
}

UnitMission::UnitMission(uint8_t type_, Unit* targetUnit, const Vec3i* pos, int32_t p1, int32_t p2, int32_t p3)
    : type(type_), wakeTick(kNoWakeTick), param1(p1), param2(p2), param3(p3), createdTick(Now()) {
  if (pos) position = *pos;
  // MF_TARGET and MF_POSITION survive only when the type uses them and the caller supplied the
  // value. A target given to a type that takes none is dropped again below.
  flags = Mission_GetType(type).orderFlags;
  if (!targetUnit) flags &= ~MF_TARGET;
  if (!pos) flags &= ~MF_POSITION;
  target.Init(targetUnit, this);
  if (!(flags & MF_TARGET)) target.Clear();
}

// Frees the goal without telling the path follower; a queued mission must go through Destroy,
// which detaches it first.
UnitMission::~UnitMission() { delete goal; }

uint32_t UnitMission::SleepFor(uint32_t ticks) {
  // Adds the timer to whatever the mission already waits for. The wake time is absolute: sleeping
  // 30 ticks at tick 1000 sets 1030.
  waitMask |= EV_TIMER;
  wakeTick = Now() + ticks;
  return ticks;
}

void UnitMission::Acknowledge(const char* text) {
  // Mission_Give sets the flag on orders that are not queued, and the first call clears it, so the
  // unit answers once per order however often the handler calls.
  if (!(flags & MF_ACK_PENDING)) return;
  flags &= ~MF_ACK_PENDING;
  Sound_UnitReply(owner, kReplyAcknowledge, text);
}

// Takes ownership of newGoal in every case and deletes it at once when the unit has nothing to
// follow it with. Null just drops the present goal. newGoal must not be the goal already held,
// since that one is deleted first.
void UnitMission::SetGoal(MoveGoal* newGoal) {
  if (!owner || !owner->motion || !owner->motion->follower) {
    delete newGoal;
    return;
  }
  PathFollower& follower = *owner->motion->follower;
  if (goal) {
    // Only this mission's own goal is taken back; a newer order's goal stays with the follower.
    if (follower.goal == goal) follower.SetGoal(nullptr);
    delete goal;
    goal = nullptr;
  }
  if (!newGoal) return;
  // Movement events left over from the old goal would otherwise be read as the result of the new
  // one.
  events &= ~EV_MOVEMENT_MASK;
  goal = newGoal;
  goal->mission = this;
  follower.SetGoal(goal);
}

namespace {
bool CanFly(const Unit* unit) { return unit && unit->type && (unit->type->flags & kUnitCanFly); }
}  // namespace

// A flying unit gets no path goal; the null still makes SetGoal drop the goal it had. The ring and
// border versions work the same way.
void UnitMission::SetCircleGoal(const Vec3i& centre, int32_t radius) {
  SetGoal(CanFly(owner) ? nullptr : new CircleGoal(this, centre.x, centre.z, radius));
}

void UnitMission::SetRingGoal(const Vec3i& centre, int32_t maxRadius, int32_t minRadius) {
  SetGoal(CanFly(owner) ? nullptr : new RingGoal(this, centre.x, centre.z, maxRadius, minRadius));
}

void UnitMission::SetRectBorderGoal(uint32_t cell, uint32_t size) {
  SetGoal(CanFly(owner) ? nullptr : new RectBorderGoal(this, cell, size));
}

// Hands a goal the mission already owns to the follower, without clearing events as SetGoal does.
// Mission_LoadQueues uses it, where the restored events must survive.
void UnitMission::ApplyGoal() {
  if (goal && owner && owner->motion && owner->motion->follower) owner->motion->follower->SetGoal(goal);
}

// Target and position flags stay with the mission; all others come from the new type, so marks
// such as MF_GIVEN or MF_ACK_PENDING are lost unless that type has them. For a queued mission the
// new type must agree on MF_BACKGROUND, because that flag tells Mission_QueueOf where to look.
void UnitMission::ChangeType(uint8_t newType) {
  type = newType;
  flags = (Mission_GetType(newType).orderFlags & ~(MF_TARGET | MF_POSITION)) | (flags & (MF_TARGET | MF_POSITION));
}

bool Mission_LeashRanOut(const Unit* unit, const UnitMission* m) {
  // param3 is the leash in whole pixels, and zero means no leash. With the origin at 100, 100 and
  // the unit at 130, 140 the distance is 50, so a leash of 50 has just run out.
  if (m->param3 == 0) return false;
  const double dx = double(m->originX) - (unit->position.x >> 16);
  const double dz = double(m->originZ) - (unit->position.z >> 16);
  return std::sqrt(dx * dx + dz * dz) >= m->param3;
}

UnitMission** Mission_QueueOf(Unit* unit, const UnitMission* mission) {
  return (mission->flags & MF_BACKGROUND) ? &unit->backgroundMissions : &unit->missions;
}

// Reads the mission's flags to choose the queue, so the pointer must still be valid. A parked
// mission can be asked about and gives false.
bool Mission_IsQueued(const Unit* unit, const UnitMission* mission) {
  const UnitMission* head = (mission->flags & MF_BACKGROUND) ? unit->backgroundMissions : unit->missions;
  for (const UnitMission* m = head; m; m = m->next)
    if (m == mission) return true;
  return false;
}

void Mission_InsertBefore(Unit* unit, UnitMission* mission, UnitMission* before) {
  mission->owner = unit;
  UnitMission** link = Mission_QueueOf(unit, mission);
  while (*link && *link != before) link = &(*link)->next;
  // An order put in front of a default order becomes a default one too, so that Mission_Give later
  // drops both together. When before is null or not found, the mission goes to the end and
  // inherits nothing.
  if (*link) mission->flags |= (*link)->flags & MF_DEFAULT;
  mission->next = *link;
  *link = mission;
}

void Mission_PushFront(Unit* unit, UnitMission* mission) {
  Mission_InsertBefore(unit, mission, *Mission_QueueOf(unit, mission));
}

void Mission_Append(Unit* unit, UnitMission* mission) { Mission_InsertBefore(unit, mission, nullptr); }

void Mission_Remove(Unit* unit, UnitMission* mission) {
  if (!mission) return;
  // Must be read before the unlinking. A background mission is never the head in this sense and is
  // always removed quietly.
  bool head = unit->missions == mission;
  if (!Unlink(Mission_QueueOf(unit, mission), mission)) return;
  if (!head) mission->flags |= MF_QUIET_REMOVAL;
  Destroy(mission);
}

void Mission_ClearQueue(Unit* unit, int all) {
  // With all at zero the MF_KEEP missions and the whole background queue stay; otherwise both
  // queues are emptied.
  ClearWhere(&unit->missions, false, [all](const UnitMission* m) { return all || !(m->flags & MF_KEEP); });
  if (!all) return;
  ClearWhere(&unit->backgroundMissions, true, [](const UnitMission*) { return true; });
}

void Mission_Give(uint8_t type, int queued, Unit* unit, Unit* target, const Vec3i* position, int32_t param1,
                  int32_t param2) {
  auto* m = new UnitMission(type, target, position, param1, param2, 0);
  // An order that is not queued replaces the normal queue, apart from MF_KEEP missions and unless
  // its type has MF_NO_CLEAR.
  if (!queued && !(m->flags & MF_NO_CLEAR))
    ClearWhere(&unit->missions, false, [](const UnitMission* x) { return !(x->flags & MF_KEEP); });
  if (!(m->flags & MF_BACKGROUND)) {
    // Default orders at the front give way even to a queued order. The head is read afresh each
    // time, since the clean-up in Destroy may change the queue.
    while (UnitMission* head = unit->missions) {
      if (!(head->flags & MF_DEFAULT)) break;
      Unlink(&unit->missions, head);
      Destroy(head);
    }
  }
  m->flags |= MF_GIVEN;
  if (!queued) m->flags |= MF_ACK_PENDING;
  if (m->flags & (MF_BACKGROUND | MF_FRONT)) {
    Mission_PushFront(unit, m);
    return;
  }
  // The mark shows where the next order belongs, ahead of anything appended later by other means.
  // In A, B, R with the mark on B, a new C goes between B and R and takes the mark over.
  m->flags |= MF_LAST_QUEUED;
  for (UnitMission* x = unit->missions; x; x = x->next) {
    if (!(x->flags & MF_LAST_QUEUED)) continue;
    x->flags &= ~MF_LAST_QUEUED;
    Mission_InsertBefore(unit, m, x->next);
    return;
  }
  Mission_Append(unit, m);
}

void Mission_GiveOrToggle(uint8_t type, int queued, Unit* unit, Unit* target, const Vec3i* position,
                          int32_t param1, int32_t param2) {
  if (queued) {
    for (UnitMission* x = unit->missions; x; x = x->next) {
      // A null target matches any target, and a null position any position. The first match is
      // removed and no new order is given, so repeating a queued order cancels it.
      if (x->type != type || (target && x->target.target != target)) continue;
      if (position && !Within16Pixels(x->position, *position)) continue;
      Mission_Remove(unit, x);
      return;
    }
  }
  Mission_Give(type, queued, unit, target, position, param1, param2);
}

void Mission_ChangeBuildCount(uint8_t type, Unit* unit, int32_t unitTypeId, int32_t delta) {
  bool background = Mission_GetType(type).orderFlags & MF_BACKGROUND;
  UnitMission** queue = background ? &unit->backgroundMissions : &unit->missions;
  auto matches = [&](const UnitMission* m) { return m->type == type && m->param1 == unitTypeId; };
  if (delta > 0) {
    // Only the last order in the queue may grow. With A, B queued, another A becomes a new order
    // at the end, which keeps the building sequence as it was asked for.
    UnitMission* tail = Tail(*queue);
    if (tail && matches(tail)) tail->param2 = int32_t(uint32_t(tail->param2) + uint32_t(delta));  // wraps
    else Mission_Give(type, 1, unit, nullptr, nullptr, unitTypeId, delta);
    return;
  }
  // Takes builds away from the back. With orders of 3 and 2 and a delta of -4, the last order
  // goes, delta becomes -2, and the first drops to 1. The search starts anew each round because
  // Mission_Remove may change the queue.
  while (true) {
    UnitMission* last = nullptr;
    for (UnitMission* m = *queue; m; m = m->next)
      if (matches(m)) last = m;
    if (!last) return;
    // Strictly greater, so an order whose count would reach zero is removed instead of staying
    // with nothing to build. The 64-bit form allows a delta of INT32_MIN to be negated.
    if (int64_t(last->param2) > -int64_t(delta)) {
      last->param2 += delta;
      return;
    }
    delta = int32_t(std::max<int64_t>(int64_t(delta) + last->param2, INT32_MIN));
    Mission_Remove(unit, last);
  }
}

void Mission_StartBeingCarried(Unit* unit) {
  // The transporter must be set beforehand; without one the orders are left alone.
  if (!unit->transporter) return;
  ClearWhere(&unit->missions, false, [](const UnitMission* m) { return !(m->flags & MF_KEEP); });
  Mission_PushFront(unit, new UnitMission(Mission_FindType("BECARRIED"), unit->transporter, nullptr, 0, 0, 0));
}

void Mission_AppendReturnLeg(Unit* unit, UnitMission* mission) {
  // The mark sits on the mission that asked, not on the leg itself. As long as a marked mission is
  // queued, no second leg is added. The leg has the same type and leads to where the unit stands
  // now.
  bool appended = false;
  for (const UnitMission* m = unit->missions; m; m = m->next)
    if (m->flags & MF_RETURN_LEG) appended = true;
  if (!appended) Mission_Append(unit, new UnitMission(mission->type, nullptr, &unit->position, 0, 0, 0));
  mission->flags |= MF_RETURN_LEG;
}

// Both standing orders are two-bit fields in the unit's flags, so the results run from 0 to 3.
int Mission_StandingMoveOrder(const Unit* unit) { return int(unit->flags >> kUnitFlagStandingMoveShift) & 3; }
int Mission_StandingFireOrder(const Unit* unit) { return int(unit->flags >> kUnitFlagStandingFireShift) & 3; }

namespace {

// A move back to where the unit stands, then in front of it the order with its leash centred
// there: the unit works within the leash and then walks back.
void PushLeashed(Unit* unit, uint8_t type, Unit* target, int16_t leash) {
  Vec3i here = unit->position;
  // The move back is pushed first and so ends up behind the order. If no move type suits the unit,
  // the order goes in alone, still with its leash.
  if (uint8_t back = Order_ChooseMissionType(kActionMove, unit, nullptr, &here))
    Mission_PushFront(unit, new UnitMission(back, nullptr, &here, 0, 0, 0));
  auto* m = new UnitMission(type, target, nullptr, 0, 0, leash);
  m->originX = int16_t(here.x >> 16);
  m->originZ = int16_t(here.z >> 16);
  Mission_PushFront(unit, m);
}

}  // namespace

int Mission_Engage(Unit* unit, Unit* target, int force) {
  if (unit == target) return 0;
  // Without force, a move or fire order of 0 keeps the unit from engaging at all.
  if (!force && (Mission_StandingMoveOrder(unit) == 0 || Mission_StandingFireOrder(unit) == 0)) return 0;
  uint8_t type = Order_ChooseMissionType(kActionAttack, unit, target, nullptr);
  if (!type) return 0;
  // Only an unforced engagement under move order 1 gets a leash and a walk back; the rest push the
  // attack in front and leave the earlier orders behind it.
  if (Mission_StandingMoveOrder(unit) != 1 || force)
    Mission_PushFront(unit, new UnitMission(type, target, nullptr, 0, 0, 0));
  else
    PushLeashed(unit, type, target, unit->type ? unit->type->maneuverleashlength : 0);
  return 1;
}

int Mission_EngageRepair(Unit* unit, Unit* target) {
  uint8_t type = Order_ChooseMissionType(kActionRepair, unit, target, nullptr);
  if (!type) return 0;
  const UnitType* t = unit->type;
  switch (Mission_StandingMoveOrder(unit)) {
    // Move order 0 still lets the unit go out to repair, on a leash as long as its sight. Order 1
    // uses the maneuver leash, 2 none, and 3 declines.
    case 0: PushLeashed(unit, type, target, t ? t->sightdistance : 0); break;
    case 1: PushLeashed(unit, type, target, t ? t->maneuverleashlength : 0); break;
    case 2: Mission_PushFront(unit, new UnitMission(type, target, nullptr, 0, 0, 0)); break;
    default: return 0;
  }
  return 1;
}

Unit* Mission_FindAutoTarget(Unit* unit) {
  // Fire order 2 alone lets a unit pick targets by itself.
  return Mission_StandingFireOrder(unit) == 2 ? Ai_PickTarget(unit, 0, 0) : nullptr;
}

Unit* Mission_GetCurrentTarget(const Unit* unit) {
  return unit && unit->missions ? unit->missions->target.target : nullptr;
}

const char* Mission_GetStatusText(const Unit* unit) {
  if (!unit || !unit->missions) return "Ready";
  return Mission_GetType(unit->missions->type).statusText;
}

uint32_t Mission_GetCurrentFlags(const Unit* unit) {
  return unit && unit->missions ? unit->missions->flags : 0;
}

UnitMission* Mission_FindOfType(Unit* unit, uint8_t type) {
  bool background = Mission_GetType(type).orderFlags & MF_BACKGROUND;
  for (UnitMission* m = background ? unit->backgroundMissions : unit->missions; m; m = m->next)
    if (m->type == type) return m;
  return nullptr;
}

int32_t Mission_CountQueuedBuilds(const Unit* unit, int32_t unitTypeId) {
  uint32_t sum = 0;  // wraps like the 32-bit sum it is
  for (const UnitMission* head : {unit->missions, unit->backgroundMissions})
    for (const UnitMission* m = head; m; m = m->next)
      if ((m->flags & MF_BUILD_COUNT) && m->param1 == unitTypeId) sum += uint32_t(m->param2);
  return int32_t(sum);
}

int32_t Mission_GetWeaponBuildPercent(const Unit* unit) {
  // The first weapon order found decides the result; later ones do not count.
  for (const UnitMission* m = unit->backgroundMissions; m; m = m->next) {
    if (!(m->flags & MF_WEAPON_BUILD)) continue;
    // The slot comes from the order (and from saves): only a slot that holds a weapon with a
    // reload time counts. The slot's weapon is the one the unit type gives it.
    if (m->param1 < 0 || m->param1 > 2 || !unit->type) return 0;
    const WeaponType* weapon = unit->type->weapons[m->param1];
    if (!weapon || weapon == &g_gameState->weaponTypes[0] || weapon->reloadTime == 0) return 0;
    // param3 counts progress towards the reload time: 150 of 600 gives 25. The product is formed
    // in 64 bits so that it cannot overflow.
    return int32_t(int64_t(m->param3) * 100 / weapon->reloadTime);
  }
  return 0;
}

namespace {

// The byte layout of the saved box, little-endian.
struct SavedMission {
  // The fields add up to 58 bytes. They are written and read one by one, so padding in memory does
  // not matter, but Save and ReadRecord must keep this same order.
  uint16_t owner, target;
  uint32_t goalKind;
  uint8_t type, state;
  uint32_t waitMask, wakeTick;
  int32_t position[3];
  int16_t originX, originZ, seenX, seenZ;
  int32_t param1, param2, param3;
  uint32_t flags, events;
};

class BoxWriter {
 public:
  void U8(uint8_t v) { bytes_[size_++] = v; }
  void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
  const uint8_t* Data() const { return bytes_; }
  int Size() const { return size_; }

 private:
  // Nothing checks the room left, so the fields Save writes must not add up to more than
  // kMissionSaveSize.
  uint8_t bytes_[kMissionSaveSize];
  int size_ = 0;
};

class BoxReader {
 public:
  explicit BoxReader(const uint8_t* bytes) : p_(bytes) {}
  uint8_t U8() { return *p_++; }
  // The low byte is read in its own statement, because C++ does not fix the order of two calls
  // within one such expression.
  uint16_t U16() { uint16_t lo = U8(); return uint16_t(lo | U8() << 8); }
  uint32_t U32() { uint32_t lo = U16(); return lo | uint32_t(U16()) << 16; }

 private:
  const uint8_t* p_;
};

// Build orders keep a unit type in param1 and save its name beside the mission.
bool IsBuildType(uint8_t type) {
  const char* name = Mission_GetType(type).name;
  return !std::strcmp(name, "MobileBuild") || !std::strcmp(name, "VTOL_MobileBuild") ||
         !std::strcmp(name, "BuildingBuild");
}

std::string UnitTypeItemName(int32_t id) {
  char name[24];
  // The number is padded with blanks to four places: 7 gives three blanks and then 7. Save and
  // load build the item name here, so a change would lose the names in existing saves.
  std::snprintf(name, sizeof name, "UTYPENAME%4d", id);
  return name;
}

// Saves without "_name" items number the types in name order without the MF_LATE_TYPE ones.
uint8_t TypeFromOldNumber(uint32_t n) {
  for (int id = 0; id < Mission_TypeCount(); ++id) {
    if (Mission_GetType(uint8_t(id)).orderFlags & MF_LATE_TYPE) continue;
    // Counts n down over the types that existed in that numbering. If type 2 alone has
    // MF_LATE_TYPE, the old number 2 stands for type 3. Numbers past the end give 0, which the
    // loader treats as a failure.
    if (n-- == 0) return uint8_t(id);
  }
  return 0;
}

bool ValidUnitTypeId(int32_t id) { return id >= 0 && id < g_gameState->unitTypes.count; }

// The values a handler uses as indices: weapon slots and unit types. A mission holding a bad
// one is not restored.
bool ParamsValid(uint8_t type, const SavedMission& r) {
  const MissionType& t = Mission_GetType(type);
  if ((t.orderFlags & MF_WEAPON_BUILD) && (r.param1 < 0 || r.param1 > 2)) return false;
  // Build orders refuse unit type 0 as well, whereas Resurrect accepts it.
  if (IsBuildType(type)) return r.param1 != 0 && ValidUnitTypeId(r.param1);
  if (!std::strcmp(t.name, "Resurrect")) return ValidUnitTypeId(r.param1);
  return true;
}

bool ReadRecord(OrbaBank* bank, const char* chunk, SavedMission* r) {
  if (bank->FindBoxByName(chunk, 0) < 0 || !bank->SelectBoxByName(chunk)) return false;
  uint8_t bytes[kMissionSaveSize];
  bank->SeekBox(0);
  // A box shorter than the record fails here, before any field is taken from it.
  if (bank->ReadBox(bytes, kMissionSaveSize) != kMissionSaveSize) return false;
  BoxReader in(bytes);
  r->owner = in.U16();
  r->target = in.U16();
  r->goalKind = in.U32();
  r->type = in.U8();
  r->state = in.U8();
  r->waitMask = in.U32();
  r->wakeTick = in.U32();
  for (int32_t& v : r->position) v = int32_t(in.U32());
  r->originX = int16_t(in.U16());
  r->originZ = int16_t(in.U16());
  r->seenX = int16_t(in.U16());
  r->seenZ = int16_t(in.U16());
  r->param1 = int32_t(in.U32());
  r->param2 = int32_t(in.U32());
  r->param3 = int32_t(in.U32());
  r->flags = in.U32();
  r->events = in.U32();
  return true;
}

}  // namespace

int UnitMission::Save(Unit* unit, OrbaBank* bank, const char* chunk) const {
  // Refuses a chunk name that is missing or too long, and a mission that belongs to another unit.
  if (!chunk || std::strlen(chunk) >= size_t(kMissionChunkMax) || owner != unit) return 0;
  BoxWriter out;
  out.U16(unit->unitNumber);
  out.U16(target.target ? target.target->unitNumber : 0);
  out.U32(goal ? goal->Kind() : 0);
  out.U8(type);
  out.U8(state);
  out.U32(waitMask);
  out.U32(wakeTick);
  for (int32_t v : {position.x, position.y, position.z}) out.U32(uint32_t(v));
  for (int16_t v : {originX, originZ, seenX, seenZ}) out.U16(uint16_t(v));
  for (int32_t v : {param1, param2, param3}) out.U32(uint32_t(v));
  out.U32(flags);
  out.U32(events);
  bank->SelectBoxByName(chunk);
  bank->SeekBox(0);
  bank->WriteBox(out.Data(), out.Size());
  // The type's name is what the loader goes by, so the type numbers may change between saving and
  // loading.
  bank->SetString((std::string(chunk) + "_name").c_str(), Mission_GetType(type).name);
  const UnitTypeTable& types = g_gameState->unitTypes;
  std::string item = UnitTypeItemName(param1);
  // The item is shared by all missions that build this unit type, so it is written just once per
  // save.
  if (IsBuildType(type) && param1 > 0 && param1 < types.count && !bank->HasItem(item.c_str()))
    bank->SetString(item.c_str(), types.types[param1].unitname);
  if (goal) goal->Save(bank, (std::string(chunk) + "g").c_str());
  return 1;
}

UnitMission* UnitMission::LoadFromSave(Unit* unit, OrbaBank* bank, const char* chunk) {
  // Failure is reported as a mission of type 0, never as null. The caller owns the result either
  // way and has to look at its type.
  auto* failed = new UnitMission(0, nullptr, nullptr, 0, 0, 0);
  SavedMission r;
  if (!chunk || !ReadRecord(bank, chunk, &r)) return failed;
  std::string nameItem = std::string(chunk) + "_name";
  uint8_t type = bank->HasItem(nameItem.c_str()) ? Mission_FindType(bank->GetString(nameItem.c_str(), ""))
                                                 : TypeFromOldNumber(r.type);
  if (r.owner != unit->unitNumber || type == 0) return failed;
  if (IsBuildType(type))
    r.param1 = int32_t(UnitType_FindByName(bank->GetString(UnitTypeItemName(r.param1).c_str(), "")));
  if (!ParamsValid(type, r)) return failed;
  delete failed;
  // Target and position are passed as null, which strips their flags; the saved flags put back
  // below restore them.
  auto* m = new UnitMission(type, nullptr, nullptr, r.param1, r.param2, r.param3);
  m->owner = unit;
  m->target.Init(r.target ? Unit_FromNumber(r.target) : nullptr, m);
  m->state = r.state;
  m->waitMask = r.waitMask;
  m->wakeTick = r.wakeTick;
  m->position = Vec3i{r.position[0], r.position[1], r.position[2]};
  m->originX = r.originX;
  m->originZ = r.originZ;
  m->seenX = r.seenX;
  m->seenZ = r.seenZ;
  m->flags = r.flags;
  m->events = r.events;
  // Goal kinds 2 to 6 name a saved goal; it reaches the follower through ApplyGoal.
  m->goal = Goal_Load(m, r.goalKind, bank, (std::string(chunk) + "g").c_str());
  return m;
}

namespace {

std::string ChunkName(const Unit* unit, int index) {
  char name[kMissionChunkMax];
  // Unit 0x12 and index 3 give u0012m0003.
  std::snprintf(name, sizeof name, "u%04xm%04x", unit->unitNumber, index);
  return name;
}

}  // namespace

int Mission_SaveQueues(Unit* unit, OrbaBank* bank) {
  int index = 0;
  // The numbering runs on from the normal to the background queue without a mark between them; on
  // loading, each mission's own flags tell where it goes.
  for (UnitMission* head : {unit->missions, unit->backgroundMissions})
    for (UnitMission* m = head; m; m = m->next)
      if (!m->Save(unit, bank, ChunkName(unit, index++).c_str())) return 0;
  return 1;
}

int Mission_LoadQueues(Unit* unit, OrbaBank* bank) {
  std::vector<UnitMission*> loaded;
  for (int index = 0; index <= 0xFFFF; ++index) {
    std::string chunk = ChunkName(unit, index);
    // The first number without a box ends the list, so a unit with no saved missions loads
    // successfully with nothing added.
    if (bank->FindBoxByName(chunk.c_str(), 0) < 0) break;
    UnitMission* m = UnitMission::LoadFromSave(unit, bank, chunk.c_str());
    loaded.push_back(m);
    if (m->type != 0) continue;
    // One bad mission fails the whole unit. Nothing has been queued up to here, so a plain delete
    // is enough and no handler gets a clean-up call.
    for (UnitMission* x : loaded) delete x;  // never queued: nothing to undo
    return 0;
  }
  for (UnitMission* m : loaded) Mission_Append(unit, m);
  // Only the current order steers the unit; goals of later missions stay with them for now.
  if (unit->missions) unit->missions->ApplyGoal();
  return 1;
}
