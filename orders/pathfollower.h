// Path followers: each mobile unit's one follower turns its goal into what the motion code
// steers by, and carries the unit's movement intent in the unit-state message. Local ground
// units follow paths from the path search, remote ground units the waypoints their owner sent,
// flying units steer straight at their goal (a remote one rebuilt from the owner's bits).
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

class BitStream;
struct Surface;
class MoveGoal;
struct Unit;

// A waypoint in pixels: the centre of the footprint anchored at a path cell.
struct PathPoint {
  int16_t x, z;
};

constexpr int kFollowerMaxWaypoints = 20;
constexpr int kRemoteWaypoints = 3;
// A follower asks the search at most once per this many ticks.
constexpr int32_t kFollowerRequestTicks = 60;
// A new goal this long after the last request is searched for at once.
constexpr int32_t kFollowerRetryTicks = 10;

// Air follower goal kinds on the wire.
constexpr uint32_t kWireGoalNone = 0;
constexpr uint32_t kWireGoalTarget = 1;
constexpr uint32_t kWireGoalMovingPoint = 2;

class PathFollower {
 public:
  explicit PathFollower(Unit* owner = nullptr) : unit(owner) {}
  virtual ~PathFollower() = default;
  PathFollower(const PathFollower&) = delete;
  PathFollower& operator=(const PathFollower&) = delete;

  // The old goal is told it was replaced; the new one (or none) is kept, not owned.
  virtual void SetGoal(MoveGoal* newGoal);
  virtual void Update() {}
  // Fills n 16.16 points (x, 0, z); the number filled (0 without a path).
  virtual int GetWaypoints(Vec3i*, int) { return 0; }
  virtual void GetSteering(Vec3i*, Vec3i*, uint16_t*) {}
  virtual int HasPath() { return goal != nullptr; }
  // This follower when it wants a path now, else null.
  virtual PathFollower* RequestDue() { return nullptr; }
  virtual int IsChanged() { return 0; }
  virtual void WriteBits(BitStream*) {}
  // 0 when the reading of the message must end here, as at the end of a truncated stream.
  virtual int ReadBits(BitStream*) { return 1; }
  virtual MoveGoal* Goal() { return goal; }
  // The path search's answer: count points from the start, none when there is no path.
  virtual void SetPath(const PathPoint*, int) {}
  // Draws what the follower steers by over the game view (a developer aid).
  virtual void DebugDraw(Surface*) {}

  MoveGoal* goal = nullptr;
  Unit* unit;
};

class LocalGroundFollower : public PathFollower {
 public:
  explicit LocalGroundFollower(Unit* owner) : PathFollower(owner) {}
  ~LocalGroundFollower() override;
  void SetGoal(MoveGoal* newGoal) override;
  void SetPath(const PathPoint* points, int count) override;
  void Update() override;
  int GetWaypoints(Vec3i* out, int n) override;
  int HasPath() override { return flags & kHasPath; }
  PathFollower* RequestDue() override;
  int IsChanged() override;
  void WriteBits(BitStream* s) override;
  // The footprint of the goal's first cell in GUI colour 15, then the waypoints joined, in GUI
  // colour 9 without a path and 12 with one.
  void DebugDraw(Surface* surface) override;
  // Drops n waypoints from the front.
  void DropWaypoints(int n);

  static constexpr uint8_t kHasPath = 0x1;
  static constexpr uint8_t kPathWanted = 0x2;
  static constexpr uint8_t kBlockedSent = 0x4;
  static constexpr uint8_t kChanged = 0x8;

  PathPoint waypoints[kFollowerMaxWaypoints] = {};
  int32_t count = 0;
  // A new follower's first request is due at tick 60 of the game: until then a unit given a
  // goal moves along the straight two-point path that SetGoal lays.
  int32_t lastRequest = 0;
  uint8_t flags = kChanged;
};

class RemoteGroundFollower : public PathFollower {
 public:
  explicit RemoteGroundFollower(Unit* owner) : PathFollower(owner) {}
  int ReadBits(BitStream* s) override;
  int HasPath() override { return count > 1; }
  int GetWaypoints(Vec3i* out, int n) override;

  PathPoint waypoints[kRemoteWaypoints] = {};
  int32_t count = 0;
};

// What both air followers steer by.
class AirFollower : public PathFollower {
 public:
  explicit AirFollower(Unit* owner);
  void Update() override;
  void GetSteering(Vec3i* position, Vec3i* delta, uint16_t* heading) override;

  Vec3i goalPosition = {};
  Vec3i delta = {};
  uint16_t heading = 0;
};

class LocalAirFollower : public AirFollower {
 public:
  explicit LocalAirFollower(Unit* owner) : AirFollower(owner) {}
  void SetGoal(MoveGoal* newGoal) override;
  void Update() override;
  int IsChanged() override { return flags & kChanged; }
  void WriteBits(BitStream* s) override;

  static constexpr uint8_t kChanged = 0x1;
  static constexpr int kSentStateShift = 1;  // bits 1-2
  uint8_t flags = 0;
};

class RemoteAirFollower : public AirFollower {
 public:
  explicit RemoteAirFollower(Unit* owner) : AirFollower(owner) {}
  ~RemoteAirFollower() override;
  // The goal it rebuilt is its own: replaced or dropped, it is deleted.
  void SetGoal(MoveGoal* newGoal) override;
  int ReadBits(BitStream* s) override;

 private:
  MoveGoal* rebuilt_ = nullptr;
};

// The follower a unit gets: by whether its owner is remote and whether its type can fly.
PathFollower* Follower_Create(Unit* unit);
