#include "orders/airtransport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "orders/airmissions.h"
#include "tests/support/air_fixture.h"
#include "tests/support/ascii_map.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"
#include "world/scriptfile.h"
#include "world/unitupdate.h"

namespace {

using namespace airfixture;

// Aircraft 1 carries at the piece its script names (piece 3, "hook", unless told otherwise);
// unit 2 is a ground unit of its own side to lift.
class AirTransportTest : public AirTest {
 protected:
  AirTransportTest() {
    flyer.transportsize = 2;
    tank = gw.world.unitType;
    tank.bmcode = 1;  // mobile: it stands wherever its cells allow
    cargo.type = &tank;
    gw.Place(1, 300, 300);
    gw.Place(2, 400, 300);
    cargo.position.y = 32 << 16;
    tank.box.maxY = 12 << 16;
    Fly();
  }
  ~AirTransportTest() override {
    for (int i = 1; i < 8; ++i) Mission_ClearQueue(&gw.unit(i), 1);
    if (cargo.transporter) Unit_AttachToTransport(&cargo, nullptr, -1, 1);
    u.script = nullptr;
    script.reset();
    if (file) ScriptFile_Unload(file);
  }
  void GiveScript(int32_t piece) {
    bytes = ScriptAsm_AssembleOrDie(".piece base rotor flare hook\nfunc QueryTransport\n  AddLocal\n  Push " +
                                    std::to_string(piece) + "\n  PopLocal 0\n  Return\n");
    file = ScriptFile_LoadBytes(bytes.data(), bytes.size(), "lifter");
    script = std::make_unique<RecordingScriptMachine>(file);
    u.script = script.get();
  }
  Unit& cargo = gw.unit(2);
  UnitType tank{};
  std::vector<uint8_t> bytes;
  ScriptFile* file = nullptr;
  std::unique_ptr<RecordingScriptMachine> script;
};

TEST_F(AirTransportTest, APickUpAsksForThePieceDescendsAttachesAndClimbsBack) {
  GiveScript(3);
  UnitMission* m = AtHead("VTOL_Pickup", 1, &cargo);
  EXPECT_EQ(Mission_VTOL_Pickup(&u, m, 0), MR_NEXT_STATE);
  ASSERT_NE(Goal(), nullptr);
  EXPECT_EQ(Goal()->target.target, &cargo);
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(Goal()->radius, 48);
  EXPECT_EQ(m->waitMask, 0x100e8u);
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Pickup(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  EXPECT_EQ(m->param1, 3);
  m->state = 3;
  EXPECT_EQ(Mission_VTOL_Pickup(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  EXPECT_EQ(Goal()->target.target, &cargo);
  EXPECT_EQ(Goal()->height, 0);  // the piece has no offset here
  EXPECT_EQ(m->waitMask, 0x100eau);
  m->state = 4;
  const int32_t replied = replies.count;
  {
    MissionCallScope scope;
    EXPECT_EQ(Mission_VTOL_Pickup(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  }
  EXPECT_EQ(cargo.transporter, &u);
  EXPECT_EQ(cargo.attachPiece, 3);
  EXPECT_EQ(replies.count, replied + 1);
  EXPECT_EQ(replies.lastCategory, 12);
  // Back up to cruise altitude over where it is.
  EXPECT_EQ(Goal()->position.x, 300 * kPx);
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(m->waitMask & kMoveEvents, kMoveEvents);
  // Loaded, it takes no second unit and says nothing.
  m->state = 5;
  EXPECT_EQ(Mission_VTOL_Pickup(&u, m, 0), 8);
  EXPECT_EQ(replies.count, replied + 1);
}

TEST_F(AirTransportTest, APickUpFailsForATargetThatIsGoneUnderWaterTooWideOrNamedNoPiece) {
  struct Case {
    const char* what;
    int32_t boxTop;  // over the cargo's position at height 32; the sea level is 40
    uint16_t footprint;
    uint8_t state;
    int32_t piece;
    uint32_t events;
    const char* text;
  } cases[] = {
      {"under water", 8, 2, 1, 3, 0, "Transport mission failed"},
      {"target gone", 12, 2, 1, 3, EV_TARGET_GONE, "Transport mission failed"},
      {"no route", 12, 2, 1, 3, EV_NO_ROUTE, "Transport mission failed"},
      {"too wide", 12, 3, 0, 3, 0, "Unit is too heavy to transport"},
      {"no piece named", 12, 2, 3, -1, 0, "Transport mission failed"},
      {"a piece the aircraft lacks", 12, 2, 3, 999, 0, "Transport mission failed"},
  };
  g_gameState->map.seaLevel = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mission_ClearQueue(&u, 1);
    tank.box.maxY = c.boxTop << 16;
    cargo.footprintX = c.footprint;
    UnitMission* m = AtHead("VTOL_Pickup", c.state, &cargo);
    m->param1 = c.piece;
    EXPECT_EQ(Mission_VTOL_Pickup(&u, m, c.events), 8);
    EXPECT_STREQ(replies.lastText, c.text);
  }
  g_gameState->map.seaLevel = 0;
  cargo.footprintX = 2;
}

TEST_F(AirTransportTest, AnUnloadTestsTheDropPointBeforeTheDescentAndAtTouchDown) {
  AsciiMap map(std::vector<std::string>(64, std::string(64, '.')));
  Unit_AttachToTransport(&cargo, &u, 3, 0);
  ASSERT_EQ(u.firstCargo, &cargo);
  const Vec3i drop = Px(600, 600);
  UnitMission* m = AtHead("VTOL_Unload", 0, nullptr, &drop);
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, 0), MR_NEXT_STATE);
  EXPECT_EQ(m->target.target, &cargo);
  EXPECT_TRUE(Same(GoalPoint(), Vec3i{600 * kPx, Goal()->position.y, 600 * kPx}));
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(Goal()->radius, 320);
  EXPECT_EQ(m->waitMask, 0xe8u);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  EXPECT_EQ(Goal()->height, 12);  // the cargo's box top touches the ground
  // Something stands on the drop point meanwhile: the cargo's cells are (600 - 16 + 8) / 16 =
  // 37 and 38 on each axis, and the last of them is taken.
  map.Cell(38, 38).featureCode = kCellBlocked;
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, EV_ARRIVED), MR_UNREACHABLE);
  EXPECT_STREQ(replies.lastText, "Unable to unload unit");
  EXPECT_EQ(cargo.transporter, &u);
  m->state = 1;
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, EV_ARRIVED), MR_UNREACHABLE);
  // Free again, and the cell just before the footprint is no part of it: it lets the cargo go
  // onto the ground and climbs.
  map.Cell(38, 38).featureCode = kCellFree;
  map.Cell(36, 36).featureCode = kCellBlocked;
  m->state = 2;
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, EV_ARRIVED), MR_NEXT_STATE);
  EXPECT_EQ(cargo.transporter, nullptr);
  EXPECT_EQ(cargo.flags & kUnitLayerMask, kUnitLayerGround);
  EXPECT_EQ(Goal()->height, 100);
  EXPECT_EQ(m->waitMask, kMoveEvents);
  // Without cargo the order is over.
  m->state = 3;
  EXPECT_EQ(Mission_VTOL_Unload(&u, m, 0), MR_DONE);
}

}  // namespace
