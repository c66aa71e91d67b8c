/*
 * Steers units towards their goals, with one follower class for each mix of local or remote
 * control and ground or air movement. A local ground follower asks for a path, stores the answer
 * as waypoints and uses them up as the unit moves; air followers steer straight at the goal.
 * Progress goes back to the mission as events sent through the goal. Local followers mark changes
 * and write them to a bit stream, and the remote ones rebuild the same state from it, so each
 * WriteBits and its ReadBits must agree bit for bit.
 */
#include "orders/pathfollower.h"

#include <algorithm>
#include <new>

#include "foundation/bitstream.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "orders/pathsearch.h"
#include "graphics/view.h"
#include "session/overlays.h"
#include "world/player.h"
#include "world/unittypes.h"
#include "world/units.h"

namespace {

constexpr int32_t kPixel = 1 << 16;

int32_t Now() { return g_gameState->clock.gameTime; }

// A missing unit or motion record reads as 0, which means not blocked.
uint8_t MotionState(const Unit* u) { return u && u->motion ? u->motion->state : 0; }
bool Blocked(const Unit* u) { return MotionState(u) & kMotionBlocked; }

// Multiplies instead of shifting so that negative coordinates stay well defined. Height is not
// part of a path point and becomes 0.
Vec3i PointAt(const PathPoint& p) { return Vec3i{p.x * kPixel, 0, p.z * kPixel}; }

PathPoint PixelsOf(const Vec3i& v) { return PathPoint{int16_t(v.x >> 16), int16_t(v.z >> 16)}; }

// Fills all n places by repeating the last point: 2 points asked for 4 come out as first, second,
// second, second. With no points it returns 0 and leaves out untouched.
int FillWaypoints(const PathPoint* points, int count, Vec3i* out, int n) {
  if (count <= 0) return 0;
  for (int i = 0; i < n; ++i) out[i] = PointAt(points[std::min(i, count - 1)]);
  return n;
}

// Runs before a goal is replaced and from the destructor, the moments when an earlier request by
// this follower no longer holds.
void ForgetInSearch(PathFollower* f) {
  if (PathSearch* s = g_gameState->movement.pathSearch) s->ForgetFollower(f);
}

}  // namespace

void PathFollower::SetGoal(MoveGoal* newGoal) {
  // The old goal is called here, so it must still be alive when its successor is set. It is not
  // deleted.
  if (goal) goal->NotifyMission(EV_GOAL_REPLACED);
  goal = newGoal;
}

// --- Local ground -------------------------------------------------------------------------------

LocalGroundFollower::~LocalGroundFollower() { ForgetInSearch(this); }

void LocalGroundFollower::SetGoal(MoveGoal* newGoal) {
  ForgetInSearch(this);
  PathFollower::SetGoal(newGoal);
  flags &= ~kHasPath;
  if (!goal) {
    flags &= ~kPathWanted;
  } else {
    flags |= kPathWanted;
    // Only a path of three or more points is worth keeping; two points may be just the straight
    // stopgap made below.
    const PathPoint* last = count > 2 ? &waypoints[count - 1] : nullptr;
    Vec3i target;
    // Waypoints are in pixels and cells are 16 pixels wide, so 170 lies in cell 10. A path that
    // already ends inside the new goal is kept and no search is asked for.
    if (last && goal->ContainsCell(last->x / 16, last->z / 16)) {
      flags = uint8_t((flags | kHasPath) & ~kPathWanted);
    } else if (goal->WorldPosition(&target)) {
      // The old path still leads most of the way: follow it while a new one is searched.
      if (last && 2 * Move_HorizontalDistance(PointAt(*last), target) < Move_HorizontalDistance(unit->position, target)) {
        // With the old end 100 pixels from the target and the unit 300 away, 200 < 300 keeps the
        // path; at 150 pixels it does not. kPathWanted stays set either way.
        flags |= kHasPath;
      } else if (!(unit->missions && (unit->missions->flags & MF_UNREACHABLE))) {
        // A straight line gets the unit moving until the search answers. It is left out when the
        // mission is already marked unreachable.
        waypoints[0] = PixelsOf(unit->position);
        waypoints[1] = PixelsOf(target);
        count = 2;
        flags |= kHasPath;
      }
    }
  }
  // Zeroing the stamp lets RequestDue answer at once, provided the game clock itself is past the
  // request interval. Goals that change in quick succession keep the old stamp and so still wait.
  if (int64_t(Now()) - lastRequest >= kFollowerRetryTicks) lastRequest = 0;
  flags |= kChanged;
}

void LocalGroundFollower::SetPath(const PathPoint* points, int n) {
  if (n > 0 && points) {
    count = std::min(n, kFollowerMaxWaypoints);
    std::copy(points, points + count, waypoints);
    flags |= kHasPath;
  } else {
    // An empty answer is no failure when the unit already stands inside the goal.
    if (goal && !goal->ContainsUnit(unit)) goal->NotifyMission(EV_NO_ROUTE);
    flags &= ~kHasPath;
  }
  // The request is settled by success and failure alike; Update raises it again if the unit is
  // blocked or has no leg left.
  flags = uint8_t((flags & ~kPathWanted) | kChanged);
}

void LocalGroundFollower::DropWaypoints(int n) {
  n = std::clamp(n, 0, int(count));
  // Copies front to back into lower places, so the overlap does no harm: dropping 2 of 5 moves
  // points 2 to 4 into 0 to 2.
  std::copy(waypoints + n, waypoints + count, waypoints);
  count -= n;
}

void LocalGroundFollower::Update() {
  if (goal && goal->ContainsUnit(unit)) {
    goal->NotifyMission(EV_ARRIVED);
    // A goal with a target unit is kept, since that unit may move on. Otherwise the mission
    // receives EV_ARRIVED and then EV_GOAL_REPLACED, because SetGoal notifies the goal it drops.
    if (!goal->HasTargetUnit()) SetGoal(nullptr);
  }
  if (count > 1) {
    const int32_t dx = (unit->position.x >> 16) - waypoints[1].x, dz = (unit->position.z >> 16) - waypoints[1].z;
    // Point 1 is the end of the current leg and counts as reached within 5 pixels: offsets 3 and 4
    // give 25 and pass, 4 and 4 give 32 and do not. The squares are 64-bit because large offsets
    // would overflow 32.
    if (int64_t(dx) * dx + int64_t(dz) * dz <= 25) {
      DropWaypoints(1);
      flags |= kChanged;
      if (count < 2) flags &= ~kHasPath;
    }
  }
  if (goal && (Blocked(unit) || count < 2)) flags |= kPathWanted;
}

int LocalGroundFollower::GetWaypoints(Vec3i* out, int n) {
  return (flags & kHasPath) ? FillWaypoints(waypoints, count, out, n) : 0;
}

PathFollower* LocalGroundFollower::RequestDue() {
  if (!(flags & kPathWanted) || int64_t(Now()) - lastRequest < kFollowerRequestTicks) return nullptr;
  // Stamped when handed out, while kPathWanted stays set, so an unanswered request is repeated
  // after the interval.
  lastRequest = Now();
  return this;
}

// The blocked bit lives in the motion record and can change without this class being told, so it
// is compared with the value last sent.
int LocalGroundFollower::IsChanged() { return (flags & kChanged) || Blocked(unit) != bool(flags & kBlockedSent); }

void LocalGroundFollower::DebugDraw(Surface* surface) {
  const uint8_t* gui = g_gameState->selection.interfaceColours;
  if (goal) {
    std::vector<uint32_t> cells;
    goal->SeedCells(&cells);
    if (!cells.empty() && unit->type)
      View_DrawFootprintBox(surface, cells.front(),
                            uint32_t(uint16_t(unit->type->footprintx)) | uint32_t(uint16_t(unit->type->footprintz)) << 16, 15);
  }
  const uint8_t colour = gui[(flags & kHasPath) ? 12 : 9];
  for (int i = 0; i + 1 < std::min(count, kFollowerMaxWaypoints); ++i) {
    const PathPoint& a = waypoints[i];
    const PathPoint& b = waypoints[i + 1];
    Console_DrawLineBetween(surface, a.x, a.z, b.x - a.x, b.z - a.z, colour);
  }
}

void LocalGroundFollower::WriteBits(BitStream* s) {
  const bool blocked = Blocked(unit);
  const int n = (flags & kHasPath) ? std::min<int>(count, kRemoteWaypoints) : 0;
  s->WriteBits(blocked, 1);
  // Two bits hold at most 3, so kRemoteWaypoints must not exceed that. Without a path the whole
  // message is 3 bits.
  s->WriteBits(uint32_t(n), 2);
  for (int i = 0; i < n; ++i) {
    s->WriteBits(uint16_t(waypoints[i].x), 16);
    s->WriteBits(uint16_t(waypoints[i].z), 16);
  }
  flags = uint8_t((flags & ~(kChanged | kBlockedSent)) | (blocked ? kBlockedSent : 0));
}

// --- Remote ground ------------------------------------------------------------------------------

int RemoteGroundFollower::ReadBits(BitStream* s) {
  const bool blocked = s->ReadBits(1);
  const int n = int(s->ReadBits(2));
  PathPoint read[kRemoteWaypoints];
  // Braces fix the order of evaluation from left to right, so x is read before z as it was
  // written; a plain function call would not promise that.
  for (int i = 0; i < n; ++i) read[i] = PathPoint{int16_t(s->ReadBits(16)), int16_t(s->ReadBits(16))};
  // Everything is read into locals first, so a message that ends early leaves the unit and the old
  // waypoints unchanged.
  if (s->Overrun()) return 0;
  if (unit && unit->motion)
    unit->motion->state = uint8_t((unit->motion->state & ~kMotionBlocked) | (blocked ? kMotionBlocked : 0));
  std::copy(read, read + n, waypoints);
  count = n;
  return 1;
}

int RemoteGroundFollower::GetWaypoints(Vec3i* out, int n) { return FillWaypoints(waypoints, count, out, n); }

// --- Air ----------------------------------------------------------------------------------------

AirFollower::AirFollower(Unit* owner) : PathFollower(owner) {
  if (owner) {
    goalPosition = owner->position;
    heading = owner->angles[1];
  }
}

void AirFollower::Update() {
  if (!goal) return;
  Vec3i p = goalPosition;
  goal->WorldPosition(&p);
  // Subtracts as unsigned because a signed difference could overflow, which is undefined.
  delta = Vec3i{int32_t(uint32_t(p.x) - uint32_t(goalPosition.x)), int32_t(uint32_t(p.y) - uint32_t(goalPosition.y)),
                int32_t(uint32_t(p.z) - uint32_t(goalPosition.z))};
  goalPosition = p;
  const int64_t d = Move_HorizontalDistance(unit->position, goalPosition);
  if (d > 160 * kPixel) goalPosition.y = Move_CruiseHeight(unit);
  uint16_t wanted;
  const bool goalHeading = goal->Heading(&wanted);
  // Far away the nose points at the goal. Within 320 pixels a heading set by the goal takes over;
  // without one the unit keeps turning towards the goal until 16 pixels and then holds its
  // heading, which would swing wildly on top of the point.
  if (d > 320 * kPixel || (!goalHeading && d > 16 * kPixel)) heading = Move_HeadingToward(unit->position, goalPosition);
  else if (goalHeading) heading = wanted;
  if (goal->ContainsUnit(unit)) {
    goal->NotifyMission(EV_ARRIVED);
    if (!goal->HasTargetUnit()) SetGoal(nullptr);
  }
}

void AirFollower::GetSteering(Vec3i* position, Vec3i* d, uint16_t* h) {
  *position = goalPosition;
  *d = delta;
  *h = heading;
}

void LocalAirFollower::SetGoal(MoveGoal* newGoal) {
  PathFollower::SetGoal(newGoal);
  flags |= kChanged;
}

void LocalAirFollower::Update() {
  // The flight state last sent is packed into flags, so a change made elsewhere is noticed here.
  if ((MotionState(unit) & kMotionFlightMask) != ((flags >> kSentStateShift) & kMotionFlightMask)) flags |= kChanged;
  AirFollower::Update();
}

void LocalAirFollower::WriteBits(BitStream* s) {
  // Only two kinds of goal travel; others are sent as none, and the remote follower then has no
  // goal.
  const uint32_t kind = !goal                              ? kWireGoalNone
                        : goal->Kind() == kGoalTarget      ? kWireGoalTarget
                        : goal->Kind() == kGoalMovingPoint ? kWireGoalMovingPoint
                                                           : kWireGoalNone;
  s->WriteBits(kind, 2);
  if (kind != kWireGoalNone) goal->WriteBits(s);
  const uint8_t state = MotionState(unit) & kMotionFlightMask;
  s->WriteBits(state, 2);
  flags = uint8_t((flags & ~(kChanged | kMotionFlightMask << kSentStateShift)) | state << kSentStateShift);
}

RemoteAirFollower::~RemoteAirFollower() { delete rebuilt_; }

void RemoteAirFollower::SetGoal(MoveGoal* newGoal) {
  // Must come before the delete, because the base class still notifies the old goal, which may be
  // rebuilt_ itself.
  PathFollower::SetGoal(newGoal);
  if (rebuilt_ && rebuilt_ != newGoal) {
    delete rebuilt_;
    rebuilt_ = nullptr;
  }
}

int RemoteAirFollower::ReadBits(BitStream* s) {
  // Drops the old goal before reading, so unlike the ground follower a failed read leaves this one
  // without a goal.
  SetGoal(nullptr);
  const uint32_t kind = s->ReadBits(2);
  MoveGoal* built = nullptr;
  if (kind == kWireGoalTarget) {
    built = new (std::nothrow) TargetGoal(unit, s);
  } else if (kind == kWireGoalMovingPoint) {
    built = new (std::nothrow) MovingPointGoal(unit, s);
  } else if (kind != kWireGoalNone) {
    // The sender never writes kind 3; the bits behind it cannot be skipped.
    s->StopReading();
    return 0;
  }
  const int state = int(s->ReadBits(2));
  if (s->Overrun()) {
    // Not yet installed as the goal, so deleting it leaves no pointer behind.
    delete built;
    return 0;
  }
  SetGoal(built);
  // Marks the goal as owned by this follower, which deletes it on replacement or destruction;
  // goals handed in from outside are not deleted here.
  rebuilt_ = built;
  if (unit) Move_SetFlightState(unit, state);
  return 1;
}

// --- Choice -------------------------------------------------------------------------------------

PathFollower* Follower_Create(Unit* unit) {
  // A unit without an owner counts as local, and one without a type as a ground unit. The result
  // is null when memory runs out.
  const bool remote = unit->owner && unit->owner->controller == kControllerRemote;
  const bool flies = unit->type && (unit->type->flags & kUnitCanFly);
  if (remote && flies) return new (std::nothrow) RemoteAirFollower(unit);
  if (remote) return new (std::nothrow) RemoteGroundFollower(unit);
  if (flies) return new (std::nothrow) LocalAirFollower(unit);
  return new (std::nothrow) LocalGroundFollower(unit);
}
