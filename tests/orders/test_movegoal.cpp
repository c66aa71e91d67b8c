// Movement goals: containment, seeds, estimates and positions per kind, saved boxes and bit
// forms read back, and the boxes a damaged save may hold.
#include "orders/movegoal.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "foundation/bank.h"
#include "foundation/bitstream.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "tests/support/ascii_map.h"
#include "tests/support/path_fixtures.h"
#include "tests/support/unit_fixture.h"

namespace {

// One pixel in 16.16 fixed point, so 100 * P is the world coordinate of pixel 100.
constexpr int32_t P = 65536;

// Packs a cell with x in the low half and z in the high half: Cell(5, 10) is 0x000A0005. Going
// through uint16_t keeps the sign bits of a negative x out of z.
uint32_t Cell(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }

// A 64 x 64 map (sea 16, ground 32), unit 1 owns the goals' mission (footprint f), unit 2 is
// a target.
class GoalTest : public testing::Test {
 protected:
  // The 2 x 2 footprint set here matters to the cell goals, which turn a world point into the
  // anchor cell of the owner's footprint. A test that wants another size has to change it before
  // it builds its goal.
  GoalTest() : map(64, 64, {}), units(4), mission(EventMission()) {
    owner().footprintX = owner().footprintZ = 2;
    owner().type = &ownerType;
    target().type = &targetType;
    mission->owner = &owner();
  }
  Unit& owner() { return units[1]; }
  Unit& target() { return units[2]; }
  // The goal saved and read back as its kind.
  std::unique_ptr<MoveGoal> RoundTrip(const MoveGoal& g) {
    OrbaBank bank;
    bank.SelectAccount("Units");
    EXPECT_EQ(g.Save(&bank, "u0001m0000goal"), 1);
    // The caller supplies the kind and the mission, and the loaded goal is attached to that
    // mission. The result is a raw pointer that the caller must delete, hence the unique_ptr.
    return std::unique_ptr<MoveGoal>(Goal_Load(mission.get(), g.Kind(), &bank, "u0001m0000goal"));
  }

  // Members are destroyed in reverse order, so the mission goes before the unit types, units and
  // map that it refers to. Keep it declared last.
  AsciiMap map;
  FixtureUnitArray units;
  UnitType ownerType{}, targetType{};
  std::unique_ptr<UnitMission> mission;
};

TEST_F(GoalTest, ACircleHoldsTheCellsWithinItsRadiusSquaredInCells) {
  // (100 - 16 + 8) / 16 = 5 and (180 - 8) / 16 = 10: the owner's 2 x 2 anchor at that point.
  CircleGoal g(mission.get(), 100 * P, 180 * P, 40);
  EXPECT_EQ(g.centre, Cell(5, 10));
  // The radius is cut to whole cells before squaring: 40 / 16 gives 2, and 2 squared is 4.
  // Squaring the pixels first would give 1600 / 256 = 6.
  EXPECT_EQ(g.radiusSquared, 4);
  // Containment compares squared cell distances and includes the rim: (7, 10) has 4 <= 4, while
  // (7, 11) has 5. The estimate is 18 per cell on the longer axis plus 7 per cell on the shorter,
  // less the radius in pixels, and not below 0: (7, 10) gives 36 - 40, hence 0.
  struct Case {
    int x, z, in, estimate;
  } cases[] = {
      {5, 10, 1, 0},   {7, 10, 1, 0},  {5, 8, 1, 0},   {6, 11, 1, 0},
      {7, 11, 0, 3},   {8, 10, 0, 14},  // 18 x 2 + 7 - 40, 18 x 3 - 40
      {15, 13, 0, 161},                 // 18 x 10 + 7 x 3 - 40
      {-5, 0, 0, 180 + 70 - 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.ContainsCell(c.x, c.z), c.in) << c.x << "," << c.z;
    EXPECT_EQ(g.Estimate(c.x, c.z), c.estimate) << c.x << "," << c.z;
  }
  std::vector<uint32_t> seeds;
  g.SeedCells(&seeds);
  // One seed stands for all 13 cells of the circle.
  EXPECT_EQ(seeds, std::vector<uint32_t>{Cell(5, 10)});
  Vec3i p = {1, 2, 3};
  ASSERT_EQ(g.WorldPosition(&p), 1);
  // The point comes from the snapped cell and not from the coordinates given: the corner at 80
  // plus half the 32 px footprint is 96, although the goal was made at 100. Only x and z are
  // written, so y keeps the 2 it held before the call.
  EXPECT_EQ(p.x, (5 * 16 + 16) * P);
  EXPECT_EQ(p.z, (10 * 16 + 16) * P);
  EXPECT_EQ(p.y, 2);
  // The owner on a goal cell contains it through its plot cell.
  owner().plotX = 6;
  owner().plotZ = 9;
  // The plot cell decides here, not the unit's position: (6, 9) is one cell off on each axis, and
  // 1 + 1 <= 4.
  EXPECT_EQ(g.ContainsUnit(&owner()), 1);
}

TEST_F(GoalTest, AHugeRadiusSaturatesItsSquareInsteadOfWrapping) {
  CircleGoal g(mission.get(), 0, 0, INT32_MAX);
  EXPECT_EQ(g.radiusSquared, INT32_MAX);
  // Both axes are 30001 cells from the centre, which squares and sums to 1800120002, still below
  // INT32_MAX.
  EXPECT_EQ(g.ContainsCell(30000, 30000), 1);
  RingGoal r(mission.get(), 0, 0, INT32_MAX, 16 * 50000);
  EXPECT_EQ(r.maxSquared, INT32_MAX);
  EXPECT_EQ(r.minSquared, INT32_MAX);  // 50000^2 passes 32 bits
  // The estimate works from the radius in pixels, so the saturated square does not distort it: at
  // the centre it is the full inner radius.
  EXPECT_EQ(r.Estimate(-1, -1), 16 * 50000);  // the anchor of (0, 0) for a 2 x 2 footprint
}

TEST_F(GoalTest, ARingHoldsItsBandAndSeedsItsMiddleStraightAlongZ) {
  RingGoal g(mission.get(), 100 * P, 180 * P, 96, 32);  // centre (5, 10), band 2..6 cells
  EXPECT_EQ(g.minSquared, 4);
  EXPECT_EQ(g.maxSquared, 36);
  // Here e is the 18 and 7 weighted distance. The estimate is 32 - e inside the hole, e - 96
  // beyond the outer radius and 0 between. Because a straight cell weighs 18 and not 16, the rim
  // cell (11, 10) belongs to the ring (36 <= 36) and still estimates 108 - 96 = 12.
  struct Case {
    int x, z, in, estimate;
  } cases[] = {
      {5, 10, 0, 32},                 // e = 0: 32 - 0
      {6, 10, 0, 14},                 // e = 18
      {7, 10, 1, 0},  {11, 10, 1, 12},  // e = 108
      {9, 14, 1, 4},                  // 4^2 + 4^2 = 32, e = 72 + 28
      {12, 10, 0, 30},                // e = 126
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.ContainsCell(c.x, c.z), c.in) << c.x << "," << c.z;
    EXPECT_EQ(g.Estimate(c.x, c.z), c.estimate) << c.x << "," << c.z;
  }
  std::vector<uint32_t> seeds;
  g.SeedCells(&seeds);
  EXPECT_EQ(seeds, std::vector<uint32_t>{Cell(5, 10 + 4)});  // (96 + 32) / 32 cells
}

TEST_F(GoalTest, ARingsPositionLiesHalfwayIntoItsBandTowardTheOwnerOrOnTheCentre) {
  RingGoal g(mission.get(), 100 * P, 180 * P, 96, 32);
  const int32_t cx = 96 * P, cz = 176 * P;  // the centre cell's footprint centre
  owner().position = Vec3i{cx + 300 * P, 0, cz};
  Vec3i p{};
  ASSERT_EQ(g.WorldPosition(&p), 1);
  // The offset is the middle of the band, 32 + (96 - 32) / 2 = 64 px, along the line from the
  // centre to the owner.
  EXPECT_EQ(p.x, cx + 64 * P);
  EXPECT_EQ(p.z, cz);
  // Only the direction counts: an owner 10 px from the centre, inside the hole, gets the same 64
  // px offset as one 300 px away.
  owner().position = Vec3i{cx, 0, cz - 10 * P};
  g.WorldPosition(&p);
  EXPECT_EQ(p.x, cx);
  EXPECT_EQ(p.z, cz - 64 * P);
  // An owner standing on the centre: no direction, no offset.
  owner().position = Vec3i{cx, 0, cz};
  g.WorldPosition(&p);
  EXPECT_EQ(p.x, cx);
  EXPECT_EQ(p.z, cz);
}

TEST_F(GoalTest, ARectangleBorderRingsATwoByTwoBuildingForAOneByOneFootprint) {
  owner().footprintX = owner().footprintZ = 1;
  // The arguments are the building's first cell and its size. It covers cells 10 and 11, so a
  // one-cell unit beside it stands at 9 or at 10 + 2 = 12 on either axis.
  RectBorderGoal g(mission.get(), Cell(10, 10), Cell(2, 2));
  EXPECT_EQ(g.x0, 9);
  EXPECT_EQ(g.x1, 12);
  EXPECT_EQ(g.z0, 9);
  EXPECT_EQ(g.z1, 12);
  std::vector<uint32_t> seeds;
  g.SeedCells(&seeds);
  // The vector comparison makes the order part of the test: first both z edges for each x, corners
  // included, then both x edges for the z values between them. That gives 8 + 4 = 12 cells with no
  // corner listed twice.
  const std::vector<uint32_t> want = {Cell(9, 9),   Cell(9, 12),  Cell(10, 9), Cell(10, 12),
                                      Cell(11, 9),  Cell(11, 12), Cell(12, 9), Cell(12, 12),
                                      Cell(9, 10),  Cell(12, 10), Cell(9, 11), Cell(12, 11)};
  EXPECT_EQ(seeds, want);
  // The int16_t casts undo the packing and restore the sign of each half.
  for (uint32_t s : seeds) EXPECT_EQ(g.ContainsCell(int16_t(s), int16_t(s >> 16)), 1);
  // The weights differ from the circle's: 16 per cell on the longer axis and 6 on the shorter,
  // measured to the border. (5, 5) is 4 cells off on both axes, 64 + 24 = 88. Cells inside the
  // rectangle are not part of the goal either, so (10, 10) is one cell away, 16.
  struct Case {
    int x, z, in, estimate;
  } cases[] = {
      {10, 10, 0, 16}, {11, 10, 0, 16}, {9, 13, 0, 16}, {5, 10, 0, 64}, {10, 20, 0, 128},
      {5, 5, 0, 88},   {20, 14, 0, 16 * 8 + 6 * 2},     {12, 9, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(g.ContainsCell(c.x, c.z), c.in) << c.x << "," << c.z;
    EXPECT_EQ(g.Estimate(c.x, c.z), c.estimate) << c.x << "," << c.z;
  }
  Vec3i p{};
  g.WorldPosition(&p);
  // This is the centre of border cell (10, 12); the 8 is half of the one-cell footprint.
  EXPECT_EQ(p.x, (10 * 16 + 8) * P);
  EXPECT_EQ(p.z, (12 * 16 + 8) * P);
}

TEST_F(GoalTest, CellGoalsSurviveTheirBoxes) {
  CircleGoal c(mission.get(), 100 * P, 180 * P, -40);
  auto c2 = RoundTrip(c);
  ASSERT_NE(c2, nullptr);
  auto* cc = static_cast<CircleGoal*>(c2.get());
  EXPECT_EQ(cc->centre, c.centre);
  EXPECT_EQ(cc->radius, -40);
  // The division rounds toward zero, so -40 / 16 is -2 and its square 4. Rounding down would give
  // -3 and 9.
  EXPECT_EQ(cc->radiusSquared, 4);
  EXPECT_EQ(cc->mission, mission.get());
  // A negative x gives a centre cell with a negative x half, so this also checks that the packed
  // sign survives the box.
  RingGoal r(mission.get(), -100 * P, 180 * P, 96, 32);
  auto r2 = RoundTrip(r);
  ASSERT_NE(r2, nullptr);
  auto* rr = static_cast<RingGoal*>(r2.get());
  EXPECT_EQ(rr->centre, r.centre);
  EXPECT_EQ(rr->minRadius, 32);
  EXPECT_EQ(rr->maxRadius, 96);
  EXPECT_EQ(rr->minSquared, 4);
  EXPECT_EQ(rr->maxSquared, 36);
  RectBorderGoal b(mission.get(), Cell(3, 60), Cell(4, 2));
  auto b2 = RoundTrip(b);
  ASSERT_NE(b2, nullptr);
  auto* bb = static_cast<RectBorderGoal*>(b2.get());
  EXPECT_EQ(bb->x0, b.x0);
  EXPECT_EQ(bb->x1, b.x1);
  EXPECT_EQ(bb->z0, b.z0);
  EXPECT_EQ(bb->z1, b.z1);
}

// A box of the bytes under the name, in a bank of its own.
struct SavedBox {
  explicit SavedBox(const std::vector<uint8_t>& bytes) {
    bank.SelectAccount("Units");
    bank.SelectBoxByName("g");
    // Without bytes the box is selected but never written. The empty target case below still
    // expects a goal from such a box, unlike a name that was never selected.
    if (!bytes.empty()) bank.WriteBox(bytes.data(), int32_t(bytes.size()));
  }
  OrbaBank bank;
};

std::vector<uint8_t> RectBox(int32_t x0, int32_t x1, int32_t z0, int32_t z1) {
  // Four leading bytes come before the fields, which follow as x0, x1, z0, z1, low byte first. The
  // cast to unsigned keeps the shifts well defined for negative values.
  std::vector<uint8_t> b(4, 0);
  for (int32_t v : {x0, x1, z0, z1})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return b;
}

TEST_F(GoalTest, DamagedGoalBoxesGiveNoGoalOrZeroFields) {
  // Kinds 2 to 6 are goals. A rectangle may reach 256 cells past the 64-cell map on each side, so
  // -256 and 320 are accepted while -257 and 321 are refused. Border cells become seeds, so an
  // unlimited rectangle would mean billions of them. A box that is merely too short still yields a
  // goal.
  struct Case {
    const char* what;
    uint32_t kind;
    std::vector<uint8_t> box;
    bool goal;
  } cases[] = {
      {"a kind below the goals", 1, RectBox(0, 1, 0, 1), false},
      {"a kind past them", 7, RectBox(0, 1, 0, 1), false},
      {"a rectangle spanning the whole plane", 6, RectBox(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX), false},
      {"a rectangle just past the grown map", 6, RectBox(0, 64 + 257, 0, 4), false},
      {"a rectangle before it", 6, RectBox(-257, 3, 0, 4), false},
      {"a rectangle on the grown edge", 6, RectBox(-256, 64 + 256, -256, 64 + 256), true},
      {"a short rectangle", 6, {1, 2, 3}, true},
      {"a short circle", 4, {0, 0, 0, 0, 5, 0}, true},
      {"an empty target", 2, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavedBox saved(c.box);
    std::unique_ptr<MoveGoal> g(Goal_Load(mission.get(), c.kind, &saved.bank, "g"));
    EXPECT_EQ(g != nullptr, c.goal);
  }
  // A short box leaves every field zero.
  SavedBox shortCircle({0, 0, 0, 0, 5, 0});
  std::unique_ptr<MoveGoal> g(Goal_Load(mission.get(), 4, &shortCircle.bank, "g"));
  ASSERT_NE(g, nullptr);
  // The 5 in the short box must not reach a field: a record is not filled from part of its bytes.
  EXPECT_EQ(static_cast<CircleGoal*>(g.get())->centre, 0u);
  EXPECT_EQ(static_cast<CircleGoal*>(g.get())->radius, 0);
  SavedBox none({});
  EXPECT_EQ(Goal_Load(mission.get(), 4, &none.bank, "missing"), nullptr);
}

TEST_F(GoalTest, AFlyingTargetIsFollowedAHundredPixelsBehindWithoutAWeapon) {
  targetType.flags = kUnitCanFly;
  target().position = Vec3i{500 * P, 100 * P, 500 * P};
  target().angles[1] = 0;  // faces -z: behind it is +z
  owner().position = Vec3i{100 * P, 80 * P, 100 * P};
  TargetGoal g(mission.get(), &target());
  EXPECT_EQ(g.flags, kTargetIsUnit | kTargetOffset | kTargetMatchHeading);
  EXPECT_EQ(g.distance, 100 * P);
  // Until WorldPosition is first called the goal holds the owner's position; that call then stores
  // the point it worked out, as the z check below shows.
  EXPECT_EQ(g.position.x, owner().position.x);
  Vec3i p{};
  ASSERT_EQ(g.WorldPosition(&p), 1);
  EXPECT_EQ(p.x, 500 * P);
  EXPECT_EQ(p.z, 600 * P);
  EXPECT_EQ(p.y, 100 * P);
  EXPECT_EQ(g.position.z, 600 * P);
  // Its heading is the owner's toward the target: from (100, 100) toward (500, 500).
  uint16_t h = 0;
  ASSERT_EQ(g.Heading(&h), 1);
  // A full turn is 65536, with 0 facing -z, -16384 facing +x and -32768 facing +z. The diagonal
  // between +x and +z is therefore -24576.
  EXPECT_EQ(h, uint16_t(-24576));
  // A target that is not on the map gives no position.
  target().position.x = -P;
  EXPECT_EQ(g.WorldPosition(&p), 0);
  // The target is still held although it has no position now, so a caller must test the result of
  // WorldPosition and not rely on HasTargetUnit.
  EXPECT_EQ(g.HasTargetUnit(), 1);
}

TEST_F(GoalTest, APointGoalTakesItsHeightFromTheGroundOrTheSeaCappedAtFiveHundredEleven) {
  TargetGoal g(mission.get(), Vec3i{100 * P, 0, 100 * P});
  EXPECT_EQ(g.flags, kTargetPosition);
  g.SetHeight(40);
  EXPECT_EQ(g.position.y, (32 + 40) * P);  // the ground (32) lies above the sea (16)
  g.SetHeight(600);
  // 32 + 600 would be 632, so the cap applies to the final height and not to the value passed in.
  EXPECT_EQ(g.position.y, 511 * P);
  g.SetRadius(20);
  owner().position = Vec3i{100 * P + 19 * P, 0, 100 * P};
  // The radius is exclusive, unlike the circle goal's: 19 px is inside and 20 px is not.
  EXPECT_EQ(g.ContainsUnit(&owner()), 1);
  owner().position.x += P;
  EXPECT_EQ(g.ContainsUnit(&owner()), 0);
  // Without a height the point is flown at cruise altitude over the owner's ground.
  ownerType.cruisealt = 50;
  TargetGoal h(mission.get(), Vec3i{100 * P, 0, 100 * P});
  owner().position = Vec3i{100 * P, 0, 100 * P};
  Vec3i p{};
  h.WorldPosition(&p);
  EXPECT_EQ(p.y, (50 + 32) * P);
  // With bit 22 of the type's flags set, the cruise height counts from the sea at 16 and not from
  // the ground at 32.
  ownerType.flags |= 1u << 22;
  h.WorldPosition(&p);
  EXPECT_EQ(p.y, (50 + 16) * P);
}

TEST_F(GoalTest, TargetGoalsSurviveTheirBitsAndTheirBoxes) {
  const uint8_t flagSets[] = {0x01, 0x05, 0x07, 0x20, 0x28, 0x30, 0x60, 0xA3, 0xFF};
  for (uint8_t flags : flagSets) {
    SCOPED_TRACE(int(flags));
    TargetGoal g(mission.get(), &target(), Vec3i{-7 * P, 300 * P, 12345});
    // The flags are overwritten directly to reach combinations the constructors need not produce.
    // The values that follow probe the encoding: -9 needs its sign kept, and 0xBEEF has its top
    // bit set and must come back unsigned.
    g.flags = flags;
    g.piece = 3;
    g.radius = -9;
    g.height = 44;
    g.heading = 0xBEEF;
    g.distance = 77 * P;
    BitStream s;
    g.WriteBits(&s);
    std::vector<uint8_t> bytes(s.ByteLength());
    s.CopyBytes(bytes.data());
    BitStream r(bytes.data(), bytes.size());
    TargetGoal back(&owner(), &r);
    // The reader must consume no more than the writer produced for the same flags, or every field
    // after the mismatch would be misread.
    EXPECT_FALSE(r.Overrun());
    EXPECT_EQ(back.flags, flags);
    EXPECT_EQ(back.owner, &owner());
    // A goal read from bits is given its owner directly and has no mission, while one loaded from
    // a box gets its owner through the mission.
    EXPECT_EQ(back.mission, nullptr);
    // In the bit form a field is promised only when its flag is set, so the other fields are not
    // compared.
    if (flags & kTargetIsUnit) {
      EXPECT_EQ(back.piece, 3);
      EXPECT_EQ(back.target.target, &target());
    }
    if (flags & kTargetRadius) {
      EXPECT_EQ(back.radius, -9);
    }
    if (flags & kTargetHeight) {
      EXPECT_EQ(back.height, 44);
    }
    if (flags & kTargetHeading) {
      EXPECT_EQ(back.heading, 0xBEEF);
    }
    if (flags & kTargetPosition) {
      EXPECT_EQ(back.position.x, -7 * P);
      EXPECT_EQ(back.position.y, 300 * P);
      // 12345 is less than one pixel, so this fails if the fraction is dropped.
      EXPECT_EQ(back.position.z, 12345);
    }
    auto saved = RoundTrip(g);
    ASSERT_NE(saved, nullptr);
    auto* t = static_cast<TargetGoal*>(saved.get());
    // The box keeps the fields whatever the flags say, so these checks have no conditions.
    EXPECT_EQ(t->flags, flags);
    EXPECT_EQ(t->owner, &owner());
    EXPECT_EQ(t->target.target, &target());
    EXPECT_EQ(t->radius, -9);
    EXPECT_EQ(t->height, 44);
    EXPECT_EQ(t->heading, 0xBEEF);
    EXPECT_EQ(t->piece, 3);
    EXPECT_EQ(t->position.x, -7 * P);
    EXPECT_EQ(t->distance, 77 * P);
  }
}

TEST_F(GoalTest, TargetBitsNamingNoUnitOrABadPieceLeaveNoTarget) {
  BitStream s;
  // Written by hand in the order the constructor reads it: 8 bits of flags, then 16 of piece and
  // 16 of unit number. The fixture has only a handful of units, so 9999 names none.
  s.WriteBits(kTargetIsUnit, 8);
  s.WriteBits(uint16_t(-300), 16);  // piece -300
  s.WriteBits(9999, 16);            // no such unit
  std::vector<uint8_t> bytes(s.ByteLength());
  s.CopyBytes(bytes.data());
  BitStream r(bytes.data(), bytes.size());
  TargetGoal g(&owner(), &r);
  EXPECT_EQ(g.piece, -1);
  EXPECT_EQ(g.target.target, nullptr);
  EXPECT_EQ(g.HasTargetUnit(), 0);
  Vec3i p{};
  // The flags announced a unit but there is none, so both queries have to answer 0 and not follow
  // the null target.
  EXPECT_EQ(g.WorldPosition(&p), 0);
  EXPECT_EQ(g.ContainsUnit(&owner()), 0);
}

TEST_F(GoalTest, AMovingPointAdvancesTurnsAtAnEighthOfTheTurnRateAndCountsWhenAligned) {
  ownerType.turnrate = 32760;  // 4095 per call
  owner().position = Vec3i{0, 0, 0};
  // Moving along +z is heading 32768: wanting that heading it is reached however far away.
  MovingPointGoal aligned(mission.get(), Vec3i{1000 * P, 50 * P, 1000 * P}, Vec3i{0, 0, 4 * P});
  EXPECT_EQ(aligned.ContainsUnit(&owner()), 0);
  aligned.SetHeading(32768);
  EXPECT_EQ(aligned.ContainsUnit(&owner()), 1);
  MovingPointGoal g(mission.get(), Vec3i{1000 * P, 50 * P, 1000 * P}, Vec3i{0, 7, -4 * P});  // heading 0
  Vec3i p{};
  // WorldPosition has a side effect: it returns the current point and then advances it by the
  // velocity, so p is at 1000 while the goal is already at 996. The 7 in the velocity's y never
  // reaches the position, which stays at height 50.
  ASSERT_EQ(g.WorldPosition(&p), 1);
  EXPECT_EQ(p.z, 1000 * P);
  EXPECT_EQ(g.position.z, 996 * P);
  EXPECT_EQ(g.position.y, 50 * P);
  g.SetHeading(16384);
  g.WorldPosition(&p);
  EXPECT_EQ(p.z, 996 * P);
  // One call turns the velocity by 4095 at most (to the sine table's step).
  const int32_t first = Math_Atan2Angle(-double(g.velocity.x), -double(g.velocity.z));
  EXPECT_GT(first, 3900);
  EXPECT_LT(first, 4300);
  EXPECT_EQ(g.velocity.y, 0);
  EXPECT_EQ(g.ContainsUnit(&owner()), 0);
  // At 4095 a call, four turns reach 16380 and a fifth covers the rest of 16384, so seven calls in
  // all are enough.
  for (int i = 0; i < 6; ++i) g.WorldPosition(&p);
  // Now along -x; each turn keeps the truncated length of the turned velocity.
  EXPECT_EQ(g.velocity.z, 0);
  // Truncation may shorten the vector slightly but not lengthen it, hence a margin of 16 on one
  // side and none on the other.
  EXPECT_LT(g.velocity.x, -4 * P + 16);
  EXPECT_GE(g.velocity.x, -4 * P);
  EXPECT_EQ(g.ContainsUnit(&owner()), 1);
  // Within 48 pixels counts too.
  MovingPointGoal near(mission.get(), Vec3i{47 * P, 0, 0}, Vec3i{});
  EXPECT_EQ(near.ContainsUnit(&owner()), 1);
  MovingPointGoal far(mission.get(), Vec3i{48 * P, 0, 0}, Vec3i{});
  EXPECT_EQ(far.ContainsUnit(&owner()), 0);
  // Bits and box.
  BitStream s;
  g.WriteBits(&s);
  // One flag bit, position and velocity as six 32-bit values and a 16-bit heading make 209 bits.
  EXPECT_EQ(s.BitCount(), 1u + 6 * 32 + 16);
  std::vector<uint8_t> bytes(s.ByteLength());
  s.CopyBytes(bytes.data());
  BitStream r(bytes.data(), bytes.size());
  MovingPointGoal back(&owner(), &r);
  EXPECT_EQ(back.flags, 1);
  EXPECT_EQ(back.heading, 16384);
  EXPECT_EQ(back.position.z, g.position.z);
  EXPECT_EQ(back.velocity.x, g.velocity.x);
  auto saved = RoundTrip(g);
  ASSERT_NE(saved, nullptr);
  auto* m = static_cast<MovingPointGoal*>(saved.get());
  EXPECT_EQ(m->owner, &owner());
  EXPECT_EQ(m->heading, 16384);
  EXPECT_EQ(m->velocity.z, g.velocity.z);
  EXPECT_EQ(m->position.y, 50 * P);
}

TEST_F(GoalTest, AGoalReportsToItsOwnMissionOnly) {
  CircleGoal g(mission.get(), 0, 0, 16);
  g.NotifyMission(EV_ARRIVED);
  EXPECT_EQ(mission->events, EV_ARRIVED);
  // Without a mission there is no owner to take a footprint from, so the constructor has to cope
  // with that as well as NotifyMission.
  CircleGoal orphan(nullptr, 0, 0, 16);
  orphan.NotifyMission(EV_ARRIVED);  // nothing to tell
  EXPECT_EQ(orphan.mission, nullptr);
}

}  // namespace
