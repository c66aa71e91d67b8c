/*
 * Runs the pick-up, unload and teleport missions against a small builder world. Some tests queue a
 * mission and let the world tick, attaching or dropping the tank by hand where a script would.
 * Others build a mission on the stack, set its owner, state and counters, and call the step
 * function once to check the result it returns. The rest covers how a drop point is packed into
 * one number and which units a teleport carries along.
 */
#include "orders/transportmissions.h"

#include <gtest/gtest.h>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "graphics/particles.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/movegoal.h"
#include "orders/orderflags.h"
#include "tests/support/builder_world.h"
#include "tests/support/demo_folder.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

uint8_t T(const char* name) { return Mission_FindType(name); }

// A builder that may carry units as wide as two cells, beside a tank of its own side. The demo
// builder has no transport script: the tests attach and drop as the script would.
class TransportTest : public ::testing::Test {
 protected:
  TransportTest() {
    // The type is shared by every unit made from it, so later changes through w.Type reach the
    // carrier too.
    UnitType& carrier = w.Type("DEMOBUILDER");
    carrier.flags2 |= kUnitCanLoad;
    carrier.transportsize = 2;
  }
  // The indices follow the order of the list that builds w: the builder first, then the tank of
  // its own side.
  Unit* carrier() { return w.unit(0); }
  Unit* tank() { return w.unit(1); }
  // Declared before w, so the data folder is set up first and is torn down after the world.
  DemoDataFolder data;
  BuilderWorld w{{{0, "DEMOBUILDER", 400, 400}, {0, "DEMOTANK", 480, 400}, {1, "DEMOTANK", 950, 950}}};
};

TEST_F(TransportTest, APickUpThatTheFirstScriptCallLoadsEndsWithoutMoving) {
  UnitMission* m = w.Give("Ground_Pickup", 0, tank(), nullptr);
  ASSERT_NE(m, nullptr);
  const Vec3i start = carrier()->position;
  // Ticks one at a time and stops as soon as state 3 is reached, so the attach below happens while
  // the mission waits; 60 ticks is the limit.
  for (int t = 0; t < 60 && m->state < 3; ++t) w.Run(1);
  ASSERT_EQ(m->state, 3);  // asked the script once, now waiting for it
  EXPECT_EQ(m->param1, 1);
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, kReplyLoad);
  Unit_AttachToTransport(tank(), carrier(), 255, kUnitLayerGround);
  ASSERT_EQ(tank()->transporter, carrier());
  w.Run(20);
  EXPECT_EQ(Mission_FindOfType(carrier(), T("Ground_Pickup")), nullptr);
  EXPECT_EQ(carrier()->position.x, start.x);
  EXPECT_EQ(carrier()->position.z, start.z);
}

TEST_F(TransportTest, APickUpGivesUpAfterThreeAttemptsAndDrivesUpBetweenThem) {
  UnitMission m(T("Ground_Pickup"), tank(), nullptr, 0, 0, 0);
  // This mission is in no unit's queue, so the test fills in its owner itself.
  m.owner = carrier();
  m.state = 4;
  // param1 counts the attempts made: after one the carrier gets a goal to drive to, after three
  // the mission gives up.
  m.param1 = 1;
  EXPECT_EQ(Mission_Ground_Pickup(carrier(), &m, 0), MR_NEXT_STATE);
  EXPECT_NE(m.goal, nullptr);
  EXPECT_EQ(m.waitMask, EV_TARGET_GONE | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED);
  m.SetGoal(nullptr);
  m.param1 = 3;
  EXPECT_EQ(Mission_Ground_Pickup(carrier(), &m, 0), MR_UNREACHABLE);
}

TEST_F(TransportTest, PickUpsThatCannotWorkEndWithTheirReason) {
  struct Case {
    const char* what;
    uint8_t size;
    uint32_t events;
    bool targetGone;
    const char* said;
    int32_t result;
  } cases[] = {
      {"a target wider than the transport size", 1, 0, false, "Unit is too large to transport", 8},
      {"the target gone", 2, 0, true, "Transport mission failed", 8},
      {"the target-gone event", 2, EV_TARGET_GONE, false, "Transport mission failed", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first row refuses a tank that the fixture's size of 2 accepts; the other rows put 2
    // back, so the size cannot be what ends them.
    w.Type("DEMOBUILDER").transportsize = c.size;
    // A null target stands for one already gone. The last row keeps the tank, so there the event
    // alone must end the mission.
    UnitMission m(T("Ground_Pickup"), c.targetGone ? nullptr : tank(), nullptr, 0, 0, 0);
    m.owner = carrier();
    EXPECT_EQ(Mission_Ground_Pickup(carrier(), &m, c.events), c.result);
    EXPECT_STREQ(Sound_UnitReplyRecord().lastText, c.said);
  }
  // A carrier that cannot load at all gets a different result from the table's cases: its orders
  // are cleared.
  w.Type("DEMOBUILDER").flags2 &= ~kUnitCanLoad;
  UnitMission m(T("Ground_Pickup"), tank(), nullptr, 0, 0, 0);
  m.owner = carrier();
  EXPECT_EQ(Mission_Ground_Pickup(carrier(), &m, 0), MR_CLEAR_ALL);
}

TEST_F(TransportTest, AnUnloadWithoutCargoEndsAtOnceAndQuietly) {
  // Taken before the call, since the reply record may already hold earlier replies; an equal count
  // afterwards means nothing was said.
  const int32_t said = Sound_UnitReplyRecord().count;
  UnitMission m(T("Ground_Unload"), nullptr, nullptr, 0, 0, 0);
  m.owner = carrier();
  EXPECT_EQ(Mission_Ground_Unload(carrier(), &m, 0), MR_DONE);
  EXPECT_EQ(Sound_UnitReplyRecord().count, said);
}

TEST_F(TransportTest, AnUnloadEndsWhenTheScriptHasDroppedTheCargo) {
  Unit_AttachToTransport(tank(), carrier(), 255, kUnitLayerGround);
  ASSERT_EQ(carrier()->firstCargo, tank());
  const Vec3i drop = BuilderPoint(500, 450);
  UnitMission* m = w.Give("Ground_Unload", 0, nullptr, &drop);
  ASSERT_NE(m, nullptr);
  // One tick is enough for the mission to take the first cargo as its target.
  w.Run(1);
  EXPECT_EQ(m->target.target, tank());
  EXPECT_EQ(m->param1, 1);
  // A null transporter lets the tank go, which the mission has to notice during the ticks that
  // follow.
  Unit_AttachToTransport(tank(), nullptr, 255, kUnitLayerGround);
  w.Run(20);
  EXPECT_EQ(Mission_FindOfType(carrier(), T("Ground_Unload")), nullptr);
  EXPECT_EQ(Sound_UnitReplyRecord().lastCategory, kReplyUnload);
}

TEST_F(TransportTest, AHovercraftDropsWithinOneAndAHalfDepthsOthersDriveOntoThePoint) {
  Unit_AttachToTransport(tank(), carrier(), 255, kUnitLayerGround);
  UnitType& type = w.Type("DEMOBUILDER");
  type.box.sizeZ = 21 << 16;
  for (bool hover : {false, true}) {
    SCOPED_TRACE(hover ? "hovercraft" : "ground transporter");
    // Sets or clears the bit on each pass, so neither pass depends on what the other left in the
    // shared type.
    type.flags = hover ? type.flags | kUnitCanHover : type.flags & ~kUnitCanHover;
    UnitMission m(T("Ground_Unload"), nullptr, nullptr, 1, 0, 0);
    m.owner = carrier();
    m.target.Set(tank());  // as the first step takes the cargo
    m.position = BuilderPoint(500, 450);
    m.state = 2;
    EXPECT_EQ(Mission_Ground_Unload(carrier(), &m, 0), MR_NEXT_STATE);
    ASSERT_NE(m.goal, nullptr);
    // The builder's anchor cell at (500, 450) is ((500 - 8) / 16, (450 - 8) / 16) = (30, 27); the
    // radius of 21 x 1.5 = 31 pixels takes in its neighbour 16 pixels away.
    EXPECT_TRUE(m.goal->ContainsCell(30, 27));
    EXPECT_EQ(bool(m.goal->ContainsCell(31, 27)), hover);
    // Drops the goal before the mission leaves scope at the end of the pass.
    m.SetGoal(nullptr);
  }
}

TEST(DropPoint, WholePixelsOfXGoHighAndOfZLow) {
  // The fractions are cut off, not rounded: x of almost 701 still packs as 700, and z of 300.5 as
  // 300.
  EXPECT_EQ(Mission_PackDropPoint((700 << 16) | 0xFFFF, (300 << 16) | 0x8000), 700 * 65536 + 300);
  // 32767 is the largest whole part a signed 16.16 value can hold, and it fits in the low half
  // without reaching x.
  EXPECT_EQ(Mission_PackDropPoint(0, 32767 << 16), 32767);
}

TEST(Teleport, EveryUnitInTheBoxMovesByTheSameStepTheTeleporterStays) {
  DemoDataFolder data;
  BuilderWorld w({{0, "DEMOBUILDER", 400, 400}, {0, "DEMOTANK", 420, 400}, {1, "DEMOTANK", 470, 400}});
  UnitTypeBox& box = w.Type("DEMOBUILDER").box;
  // The box reaches 32 pixels each way: the tank at 420 is 20 from the teleporter and inside, the
  // one at 470 is 70 away and outside.
  box.minX = box.minZ = -32 << 16;
  box.maxX = box.maxZ = 32 << 16;
  box.minY = -64 << 16;
  box.maxY = 64 << 16;
  // The request list is shared, so it is emptied first and the size checked below counts this
  // teleport alone.
  Particle_StandInRequests().clear();
  const Vec3i teleporter = w.unit(0)->position, inside = w.unit(1)->position, outside = w.unit(2)->position;
  UnitMission m(T("Teleport"), nullptr, nullptr, 0, 0, 0);
  m.owner = w.unit(0);
  // The target point lies 200 pixels across and 100 down from the teleporter, and that difference
  // is the step for each unit moved.
  m.position = {teleporter.x + (200 << 16), teleporter.y, teleporter.z + (100 << 16)};
  EXPECT_EQ(Mission_Teleport(w.unit(0), &m, 0), MR_DONE);
  // The tank keeps its offset from the teleporter: it shifts by the step and does not land on the
  // target point itself.
  EXPECT_EQ(w.unit(1)->position.x, inside.x + (200 << 16));
  EXPECT_EQ(w.unit(1)->position.z, inside.z + (100 << 16));
  EXPECT_EQ(w.unit(0)->position.x, teleporter.x);
  EXPECT_EQ(w.unit(2)->position.x, outside.x);
  // One unit moved, so there is one trail, running from its old place to its new one.
  ASSERT_EQ(Particle_StandInRequests().size(), 1u);
  const ParticleRequest& trail = Particle_StandInRequests()[0];
  EXPECT_EQ(trail.emitter, ParticleEmitter::TeleportStream);
  EXPECT_EQ(trail.from.x, inside.x);
  EXPECT_EQ(trail.to.x, inside.x + (200 << 16));
  EXPECT_EQ(trail.count, 30);
  EXPECT_EQ(trail.layer, 5);
}

}  // namespace
