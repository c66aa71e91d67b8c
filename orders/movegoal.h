// Movement goals: where a unit should go and when it has arrived. The ground kinds (circle,
// ring, rectangle border) answer the path search in cells; the flying kinds (target, moving
// point) give a world position and a heading every tick. A goal reports to the mission that
// owns it through that mission's event word.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"
#include "orders/orderflags.h"  // the event bits a goal reports to its mission
#include "world/unitrefs.h"

class BitStream;
class OrbaBank;
class UnitMission;
struct Unit;

// Goal kinds as saved with a mission and sent on the wire.
constexpr uint32_t kGoalTarget = 2;
constexpr uint32_t kGoalMovingPoint = 3;
constexpr uint32_t kGoalCircle = 4;
constexpr uint32_t kGoalRing = 5;
constexpr uint32_t kGoalRectBorder = 6;

// Saved box sizes of the kinds.
constexpr int kCircleBoxSize = 16;
constexpr int kRingBoxSize = 24;
constexpr int kRectBoxSize = 20;
constexpr int kTargetBoxSize = 54;
constexpr int kMovingPointBoxSize = 42;

// A saved rectangle must lie within the map grown by this many cells on every side.
constexpr int32_t kRectSaveSlack = 256;

// The anchor cell of a footprint of f cells whose centre is at p (16.16), rounded down.
int32_t Move_AnchorCell(int32_t p, int f);
// The world position (16.16) of anchor cell c: the footprint's centre.
int32_t Move_AnchorCentre(int32_t c, int f);
// The heading from a toward b: atan2(a.x - b.x, a.z - b.z) in 16-bit angle units.
uint16_t Move_HeadingToward(const Vec3i& a, const Vec3i& b);
// Horizontal distance of two 16.16 points, 16.16 (truncated).
int64_t Move_HorizontalDistance(const Vec3i& a, const Vec3i& b);
// (cruise altitude + base) in 16.16 for a flying unit: the base is the sea level for types with
// flag bit 22, else the ground height under the unit.
int32_t Move_CruiseHeight(const Unit* unit);

class MoveGoal {
 public:
  explicit MoveGoal(UnitMission* owner = nullptr) : mission(owner) {}
  virtual ~MoveGoal() = default;
  MoveGoal(const MoveGoal&) = delete;
  MoveGoal& operator=(const MoveGoal&) = delete;

  // Writes the goal as a byte box under the name; 0 when the kind saves nothing.
  virtual int Save(OrbaBank* bank, const char* name) const;
  virtual uint32_t Kind() const { return 1; }
  virtual int IsCellGoal() const { return 1; }
  virtual int ContainsUnit(const Unit* unit);
  virtual int ContainsCell(int, int) const { return 0; }
  // Cells pack x in the low and z in the high 16 bits.
  virtual void SeedCells(std::vector<uint32_t>* cells) const { cells->clear(); }
  // Remaining cost from a cell, in path-cost units.
  virtual int32_t Estimate(int, int) const { return 0; }
  // 1 when a position results (x and z at least; y where the kind gives one).
  virtual int WorldPosition(Vec3i*) { return 0; }
  virtual int Heading(uint16_t*) const { return 0; }
  virtual void WriteBits(BitStream*) const {}
  virtual int HasTargetUnit() const { return 0; }
  // ORs bits into the owning mission's event word; nothing without an owner.
  void NotifyMission(uint32_t bits);

  UnitMission* mission;
};

// The mission's owner unit, or null.
Unit* Goal_OwnerUnit(const UnitMission* mission);

class CircleGoal : public MoveGoal {
 public:
  // The centre is the anchor cell of the mission's owner at the world point (16.16).
  CircleGoal(UnitMission* m, int32_t worldX, int32_t worldZ, int32_t radius);
  int Save(OrbaBank* bank, const char* name) const override;
  uint32_t Kind() const override { return kGoalCircle; }
  int ContainsCell(int x, int z) const override;
  void SeedCells(std::vector<uint32_t>* cells) const override;
  int32_t Estimate(int x, int z) const override;
  int WorldPosition(Vec3i* out) override;
  // Reads the fields of a saved box (a short box leaves them zero).
  void Load(const uint8_t* box, int size);

  uint32_t centre = 0;  // x low, z high 16 bits
  int32_t radius = 0;   // pixels
  int32_t radiusSquared = 0;  // cells, saturated
};

class RingGoal : public MoveGoal {
 public:
  RingGoal(UnitMission* m, int32_t worldX, int32_t worldZ, int32_t maxRadius, int32_t minRadius);
  int Save(OrbaBank* bank, const char* name) const override;
  uint32_t Kind() const override { return kGoalRing; }
  int ContainsCell(int x, int z) const override;
  void SeedCells(std::vector<uint32_t>* cells) const override;
  int32_t Estimate(int x, int z) const override;
  int WorldPosition(Vec3i* out) override;
  void Load(const uint8_t* box, int size);

  uint32_t centre = 0;
  int32_t minRadius = 0, maxRadius = 0;
  int32_t minSquared = 0, maxSquared = 0;
};

class RectBorderGoal : public MoveGoal {
 public:
  // cell and size: the target rectangle, x in the low and z in the high 16 bits.
  RectBorderGoal(UnitMission* m, uint32_t cell, uint32_t size);
  int Save(OrbaBank* bank, const char* name) const override;
  uint32_t Kind() const override { return kGoalRectBorder; }
  int ContainsCell(int x, int z) const override;
  void SeedCells(std::vector<uint32_t>* cells) const override;
  int32_t Estimate(int x, int z) const override;
  int WorldPosition(Vec3i* out) override;
  // 0 when the saved rectangle is inverted or lies outside the map grown by the slack.
  int Load(const uint8_t* box, int size);

  int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;  // border anchors, inclusive
};

// Target goal flags.
constexpr uint8_t kTargetIsUnit = 0x01;
constexpr uint8_t kTargetOffset = 0x02;
constexpr uint8_t kTargetMatchHeading = 0x04;
constexpr uint8_t kTargetHeight = 0x08;
constexpr uint8_t kTargetRadius = 0x10;
constexpr uint8_t kTargetPosition = 0x20;
constexpr uint8_t kTargetHeading = 0x40;
constexpr uint8_t kTargetHeadingOnly = 0x80;

class TargetGoal : public MoveGoal {
 public:
  // A unit to reach (a flying one is followed at a distance behind it).
  TargetGoal(UnitMission* m, Unit* target);
  TargetGoal(UnitMission* m, Unit* target, int16_t piece);
  TargetGoal(UnitMission* m, const Vec3i& point);
  // Go to the point and face the unit.
  TargetGoal(UnitMission* m, Unit* target, const Vec3i& point);
  // Rebuilt from a message for the owner; the target and piece come checked from the stream.
  TargetGoal(Unit* owner, BitStream* bits);

  void SetHeight(int16_t h);
  void SetHeading(uint16_t a);
  void SetRadius(int16_t r);

  int Save(OrbaBank* bank, const char* name) const override;
  uint32_t Kind() const override { return kGoalTarget; }
  int IsCellGoal() const override { return 0; }
  int ContainsUnit(const Unit* unit) override;
  int WorldPosition(Vec3i* out) override;
  int Heading(uint16_t* out) const override;
  void WriteBits(BitStream* bits) const override;
  int HasTargetUnit() const override { return (flags & kTargetIsUnit) && target.target; }
  void Load(const uint8_t* box, int size);

  uint8_t flags = 0;
  int16_t radius = 0, height = 0;
  uint16_t heading = 0;
  int16_t piece = -1;
  Unit* owner = nullptr;
  UnitRef target;
  Vec3i position = {};
  int32_t distance = 0;  // 16.16

 private:
  void SetTarget(Unit* unit);
};

class MovingPointGoal : public MoveGoal {
 public:
  MovingPointGoal(UnitMission* m, const Vec3i& position, const Vec3i& velocity);
  MovingPointGoal(Unit* owner, BitStream* bits);
  void SetHeading(uint16_t a);

  int Save(OrbaBank* bank, const char* name) const override;
  uint32_t Kind() const override { return kGoalMovingPoint; }
  int IsCellGoal() const override { return 0; }
  int ContainsUnit(const Unit* unit) override;
  int WorldPosition(Vec3i* out) override;
  int Heading(uint16_t* out) const override;
  void WriteBits(BitStream* bits) const override;
  void Load(const uint8_t* box, int size);

  uint16_t flags = 0;  // bit 0 heading given
  Vec3i position = {}, velocity = {};
  int16_t carried[2] = {};
  uint16_t heading = 0;
  Unit* owner = nullptr;
};

// Reads the goal of the kind saved under the name for a mission; null for a kind outside 2..6,
// a missing box or a rectangle that cannot be a goal.
MoveGoal* Goal_Load(UnitMission* mission, uint32_t kind, OrbaBank* bank, const char* name);
