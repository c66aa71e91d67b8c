#include "world/unitscript.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/effects.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "tests/support/session_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/particle_probe.h"
#include "tests/support/trn_builder.h"
#include "tests/support/unit_fixture.h"
#include "world/map.h"
#include "world/model.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

constexpr int32_t U = 65536;  // one pixel, 16.16

std::tuple<int32_t, int32_t, int32_t> Xyz(const Vec3i& v) { return {v.x, v.y, v.z}; }

int DebrisCount() {
  int n = 0;
  for (int k = 0; k < kDebrisEntries; ++k) n += Effect_DebrisTable()[k] != nullptr;
  return n;
}

// "base" at (0, 5, 0) holds "turret" at (30, 0, 0), which holds "flare" at (0, 0, 10) (a line:
// two vertices); "dot" (one vertex) and "bare" (none) are the turret's siblings.
std::vector<K3dPieceDesc> Tank() {
  K3dPieceDesc base, turret, flare, dot, bare;
  base.name = "base";
  base.y = 5 * U;
  base.vertices = {{0, 0, 0}, {U, 0, 0}, {0, U, 0}};
  turret.name = "turret";
  turret.x = 30 * U;
  turret.vertices = {{2 * U, 3 * U, 4 * U}, {6 * U, -U, 8 * U}, {0, 0, 0}};
  flare.name = "flare";
  flare.z = 10 * U;
  flare.vertices = {{U, 0, 0}, {0, 2 * U, 0}};
  dot.name = "dot";
  dot.y = 7 * U;
  dot.vertices = {{3 * U, 3 * U, 3 * U}};
  bare.name = "bare";
  bare.x = -4 * U;
  turret.children = {flare};
  base.children = {turret, dot, bare};
  return {base};
}

// The script names a sixth piece the model lacks: piece 5 is past the object's pieces.
constexpr char kPieces[] = ".piece turret base flare dot bare ghost\n";
enum { kTurret, kBase, kFlare, kDot, kBare, kGhost };

class UnitScriptTest : public testing::Test {
 protected:
  UnitScriptTest() : units(6) {
    Unit& u = units[1];
    u.position = {1000 * U, 20 * U, 2000 * U};
    g_gameState->focusPlayer = 0;
    u.owner = &g_gameState->players[0];  // the viewer's own tank: its emissions are seen
    // 64 x 64 cells (1,024 pixels a side) of flat ground at height 42, the sea at 20.
    TrnDesc map = MakeTrnDesc(0x2000, 64, 64, [](int, int) { return 42; });
    map.seaLevel = 20;
    const TrnFile file = BuildTrnFile(map);
    Map_LoadFromMemory(file.bytes.data(), file.bytes.size(), MapLoadOptions{kMapSettingsNotGiven, 0, 640, 480});
    Fixture_SeeLoadedMap();
    Effect_Init();
  }
  void Make(const std::string& functions = "") {
    tank = std::make_unique<FixtureScriptedUnit>(&units[1], Tank(), kPieces + functions);
  }
  UnitScript& S() { return tank->script; }
  ObjectState& St() { return *tank->state; }
  ObjectPiece& P(int i) { return St().pieces[i]; }

  ~UnitScriptTest() override {
    Fixture_FreeSight();
    Effect_Free();
    Map_Free();
  }

  FatalTrap trap;
  FixtureUnitArray units;
  std::unique_ptr<FixtureScriptedUnit> tank;
};

TEST_F(UnitScriptTest, TheObjectFollowsTheScriptsPieceOrderWithTheRenderersFlags) {
  Make();
  ASSERT_EQ(St().pieceCount, 5);
  const char* names[] = {"turret", "base", "flare", "dot", "bare"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(P(i).piece->name, names[i]) << i;
  EXPECT_EQ(P(kTurret).parent, &P(kBase));
  EXPECT_EQ(P(kFlare).parent, &P(kTurret));
  EXPECT_EQ(P(kBase).parent, nullptr);
  EXPECT_EQ(St().owner, &units[1]);
  // Shown only with at least three vertices; flags 1 and 2 always.
  const struct {
    int piece;
    int shown;
  } cases[] = {{kTurret, 1}, {kBase, 1}, {kFlare, 0}, {kDot, 0}, {kBare, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(S().GetPieceFlag0(c.piece), c.shown) << c.piece;
    EXPECT_EQ(S().GetPieceFlag1(c.piece), 1) << c.piece;
    EXPECT_EQ(S().GetPieceFlag2(c.piece), 1) << c.piece;
  }
}

TEST(ScriptedObjectState, NamesMatchWithoutCaseAndUnnamedPiecesFillTheGaps) {
  K3dPieceDesc base, turret, flare;
  base.name = "base";
  turret.name = "turret";
  flare.name = "flare";
  turret.children = {flare};
  base.children = {turret};
  const std::vector<uint8_t> bytes = BuildK3dFile({base});
  ModelPtr model(Model_Parse(bytes.data(), bytes.size()));
  ScriptFilePtr file = Fixture_LoadScript(".piece TURRET nothing turret Base\n");
  ObjectState* s = ObjDraw_CreateScriptedObjectState(model.get(), file.get(), nullptr);
  ASSERT_EQ(s->pieceCount, 3);
  // "nothing" and the second "turret" take the pieces no name placed, in tree order: base, then
  // flare; "Base" is the fourth name of a three-piece model and places nothing.
  EXPECT_STREQ(s->pieces[0].piece->name, "turret");
  EXPECT_STREQ(s->pieces[1].piece->name, "base");
  EXPECT_STREQ(s->pieces[2].piece->name, "flare");
  EXPECT_EQ(s->pieces[0].parent, &s->pieces[1]);
  EXPECT_EQ(s->pieces[2].parent, &s->pieces[0]);
  ObjDraw_FreeObjectState(s);
}

// A cached picture for the change tests; never drawn.
AnmFrame g_cachedPicture{};

// Starting state for the change tests: no transform needed, a picture cached and in use, every
// piece fresh.
void Settle(ObjectState& s) {
  s.transformNeeded = 0;
  s.useCount = 0xAAAA;
  s.picture = &g_cachedPicture;
  for (int i = 0; i < s.pieceCount; ++i) s.pieces[i].verticesStale = 1;
}

TEST_F(UnitScriptTest, ChangesAreDetected) {
  const struct {
    const char* what;
    bool flag1;  // the piece has flag 1 (drawn into the cached picture)
    std::function<void(UnitScript&)> op;
    int32_t transformNeeded, useCount;
    bool pictureKept;
    int32_t stale;
  } cases[] = {
      {"move to the same offset", true, [](UnitScript& s) { s.MovePieceNow(kTurret, 1, 0); }, 0, 0xAAAA, true, 1},
      {"move", true, [](UnitScript& s) { s.MovePieceNow(kTurret, 1, 3 * U); }, 1, 0, true, 0},
      {"move without flag 1", false, [](UnitScript& s) { s.MovePieceNow(kTurret, 2, -U); }, 1, 0xAAAA, true, 0},
      {"turn to the same angle", true, [](UnitScript& s) { s.TurnPieceNow(kTurret, 0, 0x10000); }, 0, 0xAAAA,
       true, 1},
      {"turn", true, [](UnitScript& s) { s.TurnPieceNow(kTurret, 1, 16384); }, 1, 0, true, 0},
      {"turn without flag 1", false, [](UnitScript& s) { s.TurnPieceNow(kTurret, 2, 5); }, 1, 0xAAAA, true, 0},
      {"show a shown piece", true, [](UnitScript& s) { s.SetPieceFlag0(kTurret, 1); }, 0, 0xAAAA, true, 1},
      {"hide", true, [](UnitScript& s) { s.SetPieceFlag0(kTurret, 0); }, 0, 0, true, 0},
      {"hide without flag 1", false, [](UnitScript& s) { s.SetPieceFlag0(kTurret, 0); }, 0, 0xAAAA, true, 0},
      {"flag 1 to what it is", true, [](UnitScript& s) { s.SetPieceFlag1(kTurret, 1); }, 0, 0xAAAA, false, 1},
      {"flag 2 off", true, [](UnitScript& s) { s.SetPieceFlag2(kTurret, 0); }, 0, 0xAAAA, false, 1},
  };
  for (const auto& c : cases) {
    Make();
    if (!c.flag1) S().SetPieceFlag1(kTurret, 0);
    Settle(St());
    c.op(S());
    EXPECT_EQ(St().transformNeeded, c.transformNeeded) << c.what;
    EXPECT_EQ(St().useCount, c.useCount) << c.what;
    EXPECT_EQ(St().picture != nullptr, c.pictureKept) << c.what;
    EXPECT_EQ(P(kTurret).verticesStale, c.stale) << c.what;
    for (int i = 1; i < 5; ++i) EXPECT_EQ(P(i).verticesStale, 1) << c.what << " piece " << i;
  }
}

TEST_F(UnitScriptTest, PieceValuesAreStoredAndRead) {
  Make();
  S().MovePieceNow(kFlare, 0, -7);
  S().MovePieceNow(kFlare, 2, 9);
  S().TurnPieceNow(kFlare, 1, 0x12345);  // 16 bits kept
  S().SetPieceFlag0(kFlare, 1);
  S().SetPieceFlag2(kFlare, 0);
  EXPECT_EQ(std::make_tuple(P(kFlare).offsetX, P(kFlare).offsetY, P(kFlare).offsetZ), std::make_tuple(-7, 0, 9));
  EXPECT_EQ(S().GetMoveOffset(kFlare, 0), -7);
  EXPECT_EQ(S().GetMoveOffset(kFlare, 2), 9);
  EXPECT_EQ(P(kFlare).angleY, 0x2345);
  EXPECT_EQ(S().GetTurnAngle(kFlare, 1), 0x2345);
  EXPECT_EQ(S().GetPieceFlag0(kFlare), 1);
  EXPECT_EQ(S().GetPieceFlag1(kFlare), 1);
  EXPECT_EQ(S().GetPieceFlag2(kFlare), 0);
}

// Everything an operation could touch, to show that it touched nothing.
std::vector<int64_t> Snapshot(const ObjectState& s) {
  std::vector<int64_t> v = {s.transformNeeded, s.useCount, s.picture != nullptr};
  for (int i = 0; i < s.pieceCount; ++i) {
    const ObjectPiece& p = s.pieces[i];
    v.insert(v.end(), {p.offsetX, p.offsetY, p.offsetZ, p.angleX, p.angleY, p.angleZ, p.verticesStale, p.flags});
  }
  return v;
}

TEST_F(UnitScriptTest, HostilePieceNumbersTouchNothingAndReadZero) {
  Make();
  ParticleProbe probe;
  Settle(St());
  const std::vector<int64_t> before = Snapshot(St());
  const struct {
    int32_t piece, axis;
  } cases[] = {{kGhost, 0}, {-1, 0}, {1000, 1}, {INT_MIN, 2}, {INT_MAX, 0}, {kTurret, 3}, {kTurret, -1}};
  for (const auto& c : cases) {
    S().MovePieceNow(c.piece, c.axis, 5);
    S().TurnPieceNow(c.piece, c.axis, 5);
    EXPECT_EQ(S().GetMoveOffset(c.piece, c.axis), 0) << c.piece << " " << c.axis;
    EXPECT_EQ(S().GetTurnAngle(c.piece, c.axis), 0) << c.piece << " " << c.axis;
    if (c.axis != 0) continue;  // the flags have no axis
    S().SetPieceFlag0(c.piece, 0);
    S().SetPieceFlag1(c.piece, 0);
    S().SetPieceFlag2(c.piece, 0);
    S().EmitAtPiece(c.piece, 2);
    S().ExplodePiece(c.piece, 0x101);
    EXPECT_EQ(S().GetPieceFlag0(c.piece), 0) << c.piece;
    EXPECT_EQ(S().GetPieceFlag1(c.piece), 0) << c.piece;
    EXPECT_EQ(S().GetPieceFlag2(c.piece), 0) << c.piece;
  }
  EXPECT_EQ(Snapshot(St()), before);
  EXPECT_EQ(probe.Total(), 0u);
  EXPECT_EQ(DebrisCount(), 0);
  EXPECT_TRUE(Explosions().empty());
}

TEST_F(UnitScriptTest, AScriptPiecePastTheModelIsSkippedAndTheThreadGoesOn) {
  // The file has six pieces, the model five: the ghost's operations pass the machine's check
  // and reach the class, which leaves them alone; the thread carries on to the dot.
  Make(R"(
func Create
  Push 7
  MovePieceNow ghost x
  HidePiece ghost
  Push 4
  ExplodePiece ghost
  Push 9
  MovePieceNow dot x
  Return
)");
  EXPECT_EQ(S().GetMoveOffset(kDot, 0), 9);
  EXPECT_EQ(S().GetMoveOffset(kGhost, 0), 0);
  EXPECT_EQ(DebrisCount(), 0);
  EXPECT_EQ(S().RunningCount(), 0);
}

TEST_F(UnitScriptTest, APieceAfterAQuarterTurnOfItsParentIsAtTheRotatedOffset) {
  Make(R"(
func Create
  Push 16384
  TurnPieceNow base y
  Return
)");
  // The turret's (30, 0, 0) turns to (0, 0, 30) about y, the base adds (0, 5, 0), z is negated
  // and the unit's (1000, 20, 2000) added.
  EXPECT_EQ(Xyz(Piece_GetWorldPosition(&units[1], kTurret)), std::make_tuple(1000 * U, 25 * U, 1970 * U));
  // The flare's (0, 0, 10) plus the turret's (30, 0, 0) is (30, 0, 10); a quarter turn takes
  // (x, z) to (-z, x) = (-10, 30).
  EXPECT_EQ(Xyz(Piece_GetWorldPosition(&units[1], kFlare)), std::make_tuple(990 * U, 25 * U, 1970 * U));
  // The base's own turn does not move it.
  EXPECT_EQ(Xyz(Piece_GetWorldPosition(&units[1], kBase)), std::make_tuple(1000 * U, 25 * U, 2000 * U));
}

// ---- Unit values ----------------------------------------------------------------------------

TEST(UnitScriptPacking, XAndZRoundTripWithANegativeZ) {
  const struct {
    int32_t x, z;  // pixels
    uint32_t packed;
  } cases[] = {
      {300, -5, 0x012BFFFBu}, {300, 5, 0x012C0005u}, {0, -1, 0xFFFFFFFFu}, {-2, 3, 0xFFFE0003u}, {3, -4, 0x0002FFFCu},
  };
  for (const auto& c : cases) {
    const int32_t packed = UnitScript_PackXZ(c.x * U + 123, c.z * U);  // fractions are dropped
    EXPECT_EQ(uint32_t(packed), c.packed) << c.x << " " << c.z;
    int32_t x = 0, z = 0;
    UnitScript_UnpackXZ(packed, &x, &z);
    EXPECT_EQ(x, c.x * U) << c.x << " " << c.z;
    EXPECT_EQ(z, c.z * U) << c.x << " " << c.z;
  }
}

TEST_F(UnitScriptTest, ValuesRead) {
  Make();
  Unit& u = units[1];
  u.activity = kActivityActive | kActivityArmored;
  u.flags = (2u << 18) | (1u << 20);
  UnitType type{};
  type.maxdamage = 200;
  u.type = &type;
  u.health = 150;
  u.scriptBits = 0b1010;
  u.angles[1] = 16384;  // facing -x
  u.buildFractionLeft = 0.5f;
  Unit& other = units[2];
  other.position = {300 * U, 7 * U, -5 * U};
  UnitType otherType{};
  otherType.box.maxY = 12 * U;  // a model 12 pixels tall
  other.type = &otherType;
  units[3].typeIndex = 0;  // a free slot
  const struct {
    int32_t number, a1, a2, expected;
  } cases[] = {
      {1, 0, 0, 1},
      {2, 0, 0, 2},
      {3, 0, 0, 1},
      {4, 0, 0, 75},
      {5, 0, 0, 0},
      {6, 0, 0, 1},
      // The turret's (30, 0, 0) turns with the heading to (0, 0, 30): (1000, 25, 1970) after z
      // is negated.
      {7, kTurret, 0, int32_t(0x03E80000u + 1970)},
      {8, kTurret, 0, 25 * U},
      {7, kGhost, 0, int32_t(0x03E80000u + 2000)},  // past the object: the unit's own position
      {9, 2, 0, int32_t(0x012BFFFBu)},
      {10, 2, 0, 7 * U},
      {11, 2, 0, 12 * U},
      // Straight ahead (towards -x) the vector from the point to the unit is (d, 0).
      {12, UnitScript_PackXZ(40 * U, 0), 0, 0},
      {12, UnitScript_PackXZ(-40 * U, 0), 0, 32768},
      {12, UnitScript_PackXZ(0, 40 * U), 0, 49152},
      {13, UnitScript_PackXZ(3 * U, -4 * U), 0, 5 * U},
      {14, 1, 0, 16384},
      {14, -1, 0, 49152},
      {15, 3, 4, 5},
      {15, INT_MAX, INT_MAX, INT_MAX},  // saturates
      {16, UnitScript_PackXZ(10 * U, 10 * U), 0, 42 * U},
      {16, UnitScript_PackXZ(-10 * U, 10 * U), 0, -65536},
      {16, UnitScript_PackXZ(10 * U, 5000 * U), 0, -65536},
      {17, 0, 0, 50},
      {18, 0, 0, 0},
      {19, 0, 0, 1},
      {20, 0, 0, 1},
      {0, 0, 0, 0},
      {21, 0, 0, 0},
      {-1, 0, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(S().GetValue(c.number, c.a1, c.a2, 0, 0), c.expected) << c.number << " " << c.a1;
}

TEST_F(UnitScriptTest, OtherUnitsAreCheckedAgainstTheUnitArray) {
  Make();
  units[2].position = {300 * U, 7 * U, -5 * U};
  UnitType tall{};
  tall.box.maxY = 12;
  units[2].type = &tall;
  units[3].typeIndex = 0;
  for (int32_t a1 : {0, 3, 6, 7, 1000, -1, INT_MIN, INT_MAX, 0x10002}) {
    for (int32_t number : {9, 10, 11}) EXPECT_EQ(S().GetValue(number, a1, 0, 0, 0), 0) << number << " " << a1;
  }
}

TEST_F(UnitScriptTest, HealthAndBuildProgress) {
  Make();
  Unit& u = units[1];
  UnitType type{};
  u.type = &type;
  const struct {
    int16_t health;
    int32_t maxDamage;
    int32_t expected;
  } health[] = {{150, 200, 75}, {333, 1000, 33}, {200, 200, 100}, {0, 200, 0}, {50, 0, 0}};
  for (const auto& c : health) {
    u.health = c.health;
    type.maxdamage = c.maxDamage;
    EXPECT_EQ(S().GetValue(kValueHealth, 0, 0, 0, 0), c.expected) << c.health << "/" << c.maxDamage;
  }
  u.type = nullptr;
  EXPECT_EQ(S().GetValue(kValueHealth, 0, 0, 0, 0), 0);
  const struct {
    float left;
    int32_t expected;
  } build[] = {{0.5f, 50}, {0.0f, 0}, {1.0f, 100}, {0.01f, 1}, {0.25f, 25}};
  for (const auto& c : build) {
    u.buildFractionLeft = c.left;
    EXPECT_EQ(S().GetValue(kValueBuildProgress, 0, 0, 0, 0), c.expected) << c.left;
  }
}

TEST_F(UnitScriptTest, ValuesWrittenAndTheEventBitForEveryNumber) {
  Make();
  Unit& u = units[1];
  u.plotX = u.plotZ = 10;  // away from the map's edges, where a yard may change
  const struct {
    int32_t number, value;
    uint8_t activity, scriptBits;  // after, from 0
  } cases[] = {
      {1, 1, kActivityActive, 0},  {1, 0, 0, 0},   {20, 1, kActivityArmored, 0},
      {5, 3, 0, 0b0001},           {5, 2, 0, 0},   {6, 1, 0, 0b0010},
      {18, 1, 0, 0b0100},          {18, 0, 0, 0},  {19, 5, 0, 0b1000},
      {2, 1, 0, 0},                {3, 1, 0, 0},   {4, 1, 0, 0},
      {7, 1, 0, 0},                {11, 1, 0, 0},  {17, 1, 0, 0},
      {0, 1, 0, 0},                {21, 1, 0, 0},  {-5, 1, 0, 0},
  };
  for (const auto& c : cases) {
    u.activity = 0;
    u.scriptBits = 0;
    u.eventBits = 0x100;
    S().SetValue(c.number, c.value);
    EXPECT_EQ(u.activity, c.activity) << c.number << " = " << c.value;
    EXPECT_EQ(u.scriptBits, c.scriptBits) << c.number << " = " << c.value;
    EXPECT_EQ(u.eventBits, 0x104) << c.number << " = " << c.value;
  }
  // Every number without a write action still tells the orders.
  for (int32_t number : {2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}) {
    u.activity = 0x5;
    u.scriptBits = 0x9;
    u.eventBits = 0;
    S().SetValue(number, -1);
    EXPECT_EQ(u.activity, 0x5) << number;
    EXPECT_EQ(u.scriptBits, 0x9) << number;
    EXPECT_EQ(u.eventBits, kUnitEventScriptValue) << number;
  }
  // A bit switched off leaves the others.
  u.activity = kActivityActive | kActivityArmored;
  u.scriptBits = 0b1111;
  S().SetValue(kValueActivation, 0);
  S().SetValue(kValueScriptBit1, 0);
  EXPECT_EQ(u.activity, kActivityArmored);
  EXPECT_EQ(u.scriptBits, 0b1101);
}

TEST_F(UnitScriptTest, ScriptsReadAndWriteValues) {
  // Value 4 into static 0, then value 5 set to 1 and read back into static 1.
  Make(R"(
.statics 2
func Create
  Push 4
  GetValue
  PopStatic 0
  Push 5
  Push 1
  SetValue
  Push 5
  Push 0
  Push 0
  Push 0
  Push 0
  GetValueArgs
  PopStatic 1
  Return
)");
  // Health was 0 when "Create" ran.
  EXPECT_EQ(S().Statics()[0], 0);
  EXPECT_EQ(S().Statics()[1], 1);
  EXPECT_EQ(units[1].scriptBits, 1);
  EXPECT_EQ(units[1].eventBits, kUnitEventScriptValue);
}

// ---- Cargo ----------------------------------------------------------------------------------

TEST_F(UnitScriptTest, AttachDropAndCarrying) {
  Make();
  Unit& self = units[1];
  units[3].typeIndex = 0;
  UnitType walker{};  // one cell, on dry ground of any height
  walker.footprintx = walker.footprintz = 1;
  walker.bmcode = 1;
  walker.minwaterdepth = -255;
  units[2].type = &walker;
  // Unit 4 is carried by unit 5.
  Unit_AttachToTransport(&units[4], &units[5], 2, 0);
  ASSERT_EQ(units[4].transporter, &units[5]);
  for (int32_t n : {0, 3, 4, 6, -1, INT_MIN, 0x10002}) {
    S().AttachUnit(n, 1, 0);
    EXPECT_EQ(self.firstCargo, nullptr) << n;
    EXPECT_EQ(S().IsCarrying(n), 0) << n;
  }
  EXPECT_EQ(units[4].transporter, &units[5]);

  S().AttachUnit(2, 1, 0);
  EXPECT_EQ(units[2].transporter, &self);
  EXPECT_EQ(units[2].attachPiece, 1);
  EXPECT_EQ(S().IsCarrying(2), 1);
  EXPECT_EQ(S().IsCarrying(5), 0);
  // A unit already carried here may be attached again, at another piece.
  S().AttachUnit(2, 3, 0);
  EXPECT_EQ(units[2].attachPiece, 3);
  EXPECT_EQ(self.firstCargo, &units[2]);
  EXPECT_EQ(units[2].nextLink, nullptr);

  // The cargo's own script answers its transporter; this unit has none.
  UnitScript cargoScript;
  ObjectState cargoState{};
  cargoState.owner = &units[2];
  cargoScript.SetObjectState(&cargoState);
  EXPECT_EQ(cargoScript.GetTransporter(), 1);
  EXPECT_EQ(S().GetTransporter(), 0);

  // Not carried here, or unable to stand where it is: no drop.
  S().DropUnit(4);
  EXPECT_EQ(units[4].transporter, &units[5]);
  units[2].plotX = -1;
  S().DropUnit(2);
  EXPECT_EQ(units[2].transporter, &self);
  units[2].plotX = units[2].plotZ = 3;  // clear of the blocked map edge
  S().DropUnit(2);
  EXPECT_EQ(units[2].transporter, nullptr);
  EXPECT_EQ(units[2].attachPiece, 255);
  EXPECT_EQ(self.firstCargo, nullptr);
  EXPECT_EQ(S().IsCarrying(2), 0);
  EXPECT_EQ(cargoScript.GetTransporter(), 0);
}

// ---- Effects at pieces ----------------------------------------------------------------------

enum class Kind { Flames, RisingSpecks, FallingSpecks, Puff1, Puff2 };

// What an emitter was made from: its class, ends, the two numbers it was given and its layer.
struct Emitted {
  Kind kind;
  Vec3i from, to;
  int32_t count, duration, layer;
};

std::vector<Emitted> Describe() {
  std::vector<Emitted> out;
  const int32_t now = g_gameState->clock.gameTime;
  for (int layer = 0; layer < kParticleLayerCount; ++layer)
    for (ParticleEmitter* e : g_gameState->particles->layers[layer]) {
      if (auto* f = dynamic_cast<FlameStreamEmitter*>(e))
        out.push_back({Kind::Flames, f->from, f->to, f->ticksPerFrame, f->endTime - now, layer});
      else if (auto* k = dynamic_cast<SmokeStreamEmitter*>(e))
        out.push_back({k->rising ? Kind::RisingSpecks : Kind::FallingSpecks, k->from, k->to, k->ticksPerStep, 0, layer});
      else if (auto* p = dynamic_cast<SmokePuffEmitter*>(e))
        out.push_back({p->secondSequence ? Kind::Puff2 : Kind::Puff1, p->position, {}, 0, 0, layer});
    }
  return out;
}

TEST_F(UnitScriptTest, EmissionsByKind) {
  Make();
  // Unturned, the turret's vertices (2, 3, 4) and (6, -1, 8) lie at (32, 8, 4) and (36, 4, 8)
  // from the unit in model axes; the world subtracts z. Its origin is (30, 5, 0).
  const Vec3i a = {1032 * U, 28 * U, 1996 * U};
  const Vec3i b = {1036 * U, 24 * U, 1992 * U};
  const Vec3i p = {1030 * U, 25 * U, 2000 * U};
  const Vec3i sea = {1030 * U, 20 * U, 2000 * U};
  using E = Kind;
  ParticleProbe probe;
  const struct {
    int32_t kind;
    std::vector<Emitted> expected;
  } cases[] = {
      {0, {{E::Flames, a, b, 1, 6, 7}}},
      {1, {{E::Flames, a, b, 1, 7, 7}}},
      {2, {{E::RisingSpecks, a, b, 16, 0, 2}}},
      {3, {{E::RisingSpecks, a, b, 8, 0, 2}}},
      {4, {{E::RisingSpecks, b, a, 16, 0, 2}}},
      {5, {{E::RisingSpecks, b, a, 8, 0, 2}}},
      {0x101, {{E::Puff1, p, {}, 0, 0, 9}}},
      {0x102, {{E::Puff2, p, {}, 0, 0, 9}}},
      {0x103, {{E::FallingSpecks, p, sea, 8, 0, 7}}},
      {6, {}},
      {0x100, {}},
      {0x104, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    probe.Clear();
    S().EmitAtPiece(kTurret, c.kind);
    const std::vector<Emitted> got = Describe();
    ASSERT_EQ(got.size(), c.expected.size()) << c.kind;
    for (size_t i = 0; i < got.size(); ++i) {
      const Emitted& e = c.expected[i];
      EXPECT_EQ(got[i].kind, e.kind) << c.kind;
      EXPECT_EQ(Xyz(got[i].from), Xyz(e.from)) << c.kind;
      EXPECT_EQ(Xyz(got[i].to), Xyz(e.to)) << c.kind;
      EXPECT_EQ(got[i].count, e.count) << c.kind;
      EXPECT_EQ(got[i].duration, e.duration) << c.kind;
      EXPECT_EQ(got[i].layer, e.layer) << c.kind;
    }
  }
}

TEST_F(UnitScriptTest, EmissionsFollowTheTurnedPiecesAndUseThePositionForMissingVertices) {
  Make(R"(
func Create
  Push 16384
  TurnPieceNow base y
  Return
)");
  const struct {
    int piece;
    Vec3i from, to;
  } cases[] = {
      // The turret's first vertex (32, 3, 4) from the base turns to (-4, 3, 32), the base adds
      // (0, 5, 0); the second (36, -1, 8) to (-8, 4, 36).
      {kTurret, {996 * U, 28 * U, 1968 * U}, {992 * U, 24 * U, 1964 * U}},
      // One vertex (3, 3, 3) at the dot's (0, 7, 0): turned (-3, 10, 3), then the base's 5; the
      // missing second end is the dot's position (0, 12, 0).
      {kDot, {997 * U, 35 * U, 1997 * U}, {1000 * U, 32 * U, 2000 * U}},
      // No vertices: both ends at the position, (-4, 0, 0) turned to (0, 0, -4), raised by 5.
      {kBare, {1000 * U, 25 * U, 2004 * U}, {1000 * U, 25 * U, 2004 * U}},
  };
  ParticleProbe probe;
  for (const auto& c : cases) {
    probe.Clear();
    S().EmitAtPiece(c.piece, 2);
    const std::vector<Emitted> got = Describe();
    ASSERT_EQ(got.size(), 1u) << c.piece;
    EXPECT_EQ(Xyz(got[0].from), Xyz(c.from)) << c.piece;
    EXPECT_EQ(Xyz(got[0].to), Xyz(c.to)) << c.piece;
  }
}

TEST_F(UnitScriptTest, AUnitTheViewCannotSeeEmitsNothing) {
  Make();
  units[1].owner = &g_gameState->players[1];  // another player's cloaked tank
  units[1].activity = kActivityCloaked;
  ParticleProbe probe;
  for (int32_t kind : {0, 2, 4, 0x101, 0x103}) S().EmitAtPiece(kTurret, kind);
  EXPECT_EQ(probe.Total(), 0u);
}

// ---- Exploding pieces -----------------------------------------------------------------------

// The game-logic generator from its definition: state (seed XOR 0x66E29572) with its lowest bit
// set, each draw the next state 16807 x state mod (2^31 - 1), the result that modulo n.
struct ParkMiller {
  uint64_t state;
  explicit ParkMiller(uint32_t seed) : state((seed ^ 0x66E29572u) | 1u) {}
  int32_t Next(uint32_t n) {
    state = state * 16807u % 2147483647u;
    return int32_t(state % n);
  }
};

TEST_F(UnitScriptTest, DebrisDrawsTheGeneratorInOrderAndMapsTheFlags) {
  Make();
  AnmSequence sequences[kStandardExplosions] = {};
  for (int i = 0; i < kStandardExplosions; ++i) g_gameState->gameData.sequences.fx[kFxExplosion + i] = &sequences[i];
  const struct {
    int32_t flags;
    bool debris;
    int32_t word;
    uint32_t debrisFlags;
    std::vector<int> explosions;
  } cases[] = {
      {0x00, true, 0, 0x00, {}},
      {0x01, true, 1, 0x04, {}},
      {0x02, true, 0, 0x10, {}},
      {0x03, true, 1, 0x24, {}},
      {0x04, true, 0, 0x08, {}},
      {0x08, true, 0, 0x02, {}},
      {0x10, true, 0, 0x01, {}},
      {0x1F, true, 1, 0x2F, {}},
      {0x40 | 0x80, true, 0, 0x00, {}},
      {0x20, false, 0, 0, {}},
      {0x20 | 0x100, false, 0, 0, {0}},
      {0x2400 | 0x08, true, 0, 0x02, {2, 5}},
      {0x3F00 | 0x20, false, 0, 0, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    Effect_Init();
    P(kTurret).flags |= kPieceDrawable;
    Math_SeedRandom(777);
    ParkMiller expected(777);
    S().ExplodePiece(kTurret, c.flags);
    // A splintering piece (flag 0x01) leaves no debris object: its faces fly instead, and the
    // turret has none. Its draws are the template's all the same.
    const bool object = c.debris && !(c.flags & 0x01);
    EXPECT_EQ(S().GetPieceFlag0(kTurret), c.debris ? 0 : 1) << c.flags;
    if (!object) {
      EXPECT_EQ(DebrisCount(), 0) << c.flags;
      for (int i = 0; c.debris && i < 3; ++i) expected.Next(3000);
      if (c.debris) expected.Next(40), expected.Next(10), expected.Next(40);
    } else {
      ASSERT_EQ(DebrisCount(), 1) << c.flags;
      const DebrisPiece& d = Effect_DebrisTable()[0]->header;
      EXPECT_EQ(d.unit, &units[1]);
      EXPECT_EQ(d.piece, kTurret);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(d.spin[i], expected.Next(3000)) << c.flags << " spin " << i;
      EXPECT_EQ(d.velocityX, (20 - expected.Next(40)) * 16384) << c.flags;
      EXPECT_EQ(d.velocityY, expected.Next(10) * 65536) << c.flags;
      EXPECT_EQ(d.velocityZ, (20 - expected.Next(40)) * 16384) << c.flags;
      EXPECT_EQ(d.value, 900);
      EXPECT_EQ(d.word, c.word) << c.flags;
      EXPECT_EQ(d.flags, c.debrisFlags) << c.flags;
    }
    // Exactly those draws: the generator's next number is the model's next.
    EXPECT_EQ(Math_Random(1000000), expected.Next(1000000)) << c.flags;
    const std::vector<FlyingPiece> got = Explosions();
    ASSERT_EQ(got.size(), c.explosions.size()) << c.flags;
    for (size_t i = 0; i < got.size(); ++i) {
      // The fixture's sequences hold no frames: their cursors end at once.
      EXPECT_EQ(got[i].explosion.sequence, nullptr) << c.flags;
      EXPECT_EQ(std::make_tuple(got[i].x, got[i].y, got[i].z), std::make_tuple(1030 * U, 25 * U, 2000 * U)) << c.flags;
      EXPECT_EQ(got[i].disc.sequence, &g_gameState->effects.discs[2].sequence) << c.flags;
    }
  }
  for (auto& s : g_gameState->gameData.sequences.fx) s = nullptr;
}

TEST_F(UnitScriptTest, DebrisHidesItsPiece) {
  Make(R"(
func Create
  Push 0
  ExplodePiece turret
  Return
)");
  EXPECT_EQ(DebrisCount(), 1);
  EXPECT_EQ(S().GetPieceFlag0(kTurret), 0);
  EXPECT_EQ(S().GetPieceFlag0(kBase), 1);
}

// ---- Aim results and names ------------------------------------------------------------------

TEST_F(UnitScriptTest, AnAimScriptsReturnSetsTheAimedFlag) {
  Make(R"(
func AimPrimary
  PushLocal 0
  Return
)");
  const struct {
    int32_t before, result, after;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {0, -5, 1}, {1, 0, 1}, {1, 7, 1}};
  for (const auto& c : cases) {
    WeaponAimCallback aim;
    aim.aimed = c.before;
    EXPECT_EQ(S().StartScript(kScriptAimPrimary, &aim, 1, 1, c.result, 0, 0, 0), 1);
    EXPECT_EQ(aim.aimed, c.after) << c.before << " " << c.result;
    EXPECT_EQ(aim.Query(1, 2, 3, 4), 0);
    EXPECT_EQ(aim.aimed, c.after);
  }
  // An aim script the unit lacks answers 0 at once.
  WeaponAimCallback aim;
  EXPECT_EQ(S().StartScript(kScriptAimSecondary, &aim, 1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(aim.aimed, 0);
}

TEST(UnitScriptNames, TheEngineCallsTheseFunctions) {
  const std::pair<const char*, const char*> names[] = {
      {kScriptCreate, "Create"},
      {kScriptKilled, "Killed"},
      {kScriptHitByWeapon, "HitByWeapon"},
      {kScriptTakeDamage, "TakeDamage"},
      {kScriptTargetCleared, "TargetCleared"},
      {kScriptActivate, "Activate"},
      {kScriptDeactivate, "Deactivate"},
      {kScriptStartBuilding, "StartBuilding"},
      {kScriptStopBuilding, "StopBuilding"},
      {kScriptAimPrimary, "AimPrimary"},
      {kScriptAimSecondary, "AimSecondary"},
      {kScriptAimTertiary, "AimTertiary"},
      {kScriptFirePrimary, "FirePrimary"},
      {kScriptFireSecondary, "FireSecondary"},
      {kScriptFireTertiary, "FireTertiary"},
      {kScriptQueryPrimary, "QueryPrimary"},
      {kScriptQuerySecondary, "QuerySecondary"},
      {kScriptQueryTertiary, "QueryTertiary"},
      {kScriptAimFromPrimary, "AimFromPrimary"},
      {kScriptAimFromSecondary, "AimFromSecondary"},
      {kScriptAimFromTertiary, "AimFromTertiary"},
      {kScriptSweetSpot, "SweetSpot"},
      {kScriptQueryNanoPiece, "QueryNanoPiece"},
      {kScriptRockUnit, "RockUnit"},
      {kScriptSetMaxReloadTime, "SetMaxReloadTime"},
      {kScriptStartMoving, "StartMoving"},
      {kScriptStopMoving, "StopMoving"},
      {kScriptMoveRate1, "MoveRate1"},
      {kScriptMoveRate2, "MoveRate2"},
      {kScriptMoveRate3, "MoveRate3"},
      {kScriptSetSfxOccupy, "setSFXoccupy"},
      {kScriptSetSpeed, "SetSpeed"},
      {kScriptSetDirection, "SetDirection"},
      {kScriptQueryBuildInfo, "QueryBuildInfo"},
      {kScriptQueryTransport, "QueryTransport"},
      {kScriptBeginTransport, "BeginTransport"},
      {kScriptEndTransport, "EndTransport"},
      {kScriptTransportPickup, "TransportPickup"},
      {kScriptTransportDrop, "TransportDrop"},
      {kScriptQueryLandingPad, "QueryLandingPad"},
  };
  for (const auto& n : names) EXPECT_STREQ(n.first, n.second);
}

// ---- The demo tank --------------------------------------------------------------------------

const std::vector<uint8_t>& DemoFile(const std::vector<FixtureFile>& files, const std::string& path) {
  for (const FixtureFile& f : files)
    if (f.path == path) return f.data;
  ADD_FAILURE() << path << " is not in the demo data";
  static const std::vector<uint8_t> none;
  return none;
}

TEST_F(UnitScriptTest, TheDemoTankRunsItsScriptOnItsModel) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  FixtureScriptedUnit demo(&units[2], DemoFile(files, "objects3d\\DEMOTANK.K3D"), DemoFile(files, "scripts\\demotank.USC"));
  ASSERT_NE(demo.file, nullptr);
  ASSERT_NE(demo.model, nullptr);
  // Every piece the script names is the model piece of that name.
  ASSERT_EQ(demo.file->pieceCount, demo.state->pieceCount);
  for (int i = 0; i < demo.state->pieceCount; ++i)
    EXPECT_STREQ(demo.state->pieces[i].piece->name, demo.file->pieceNames[size_t(i)]) << i;
  enum { kTankTurret = 1, kTankBarrel = 2, kTankFlare = 3 };
  EXPECT_EQ(demo.script.GetPieceFlag0(kTankFlare), 0);  // "Create" hides the flare

  // Aim a quarter turn left at 10,920 a second: 364 a tick, there in tick 46 (4 short after
  // 45). Tick 47's pass sees the turret's turn ended and waits for the barrel's, which never
  // started (pitch 0); tick 48's pass sees that one ended too and the aim returns 1.
  WeaponAimCallback aim;
  ASSERT_EQ(demo.script.StartScript(kScriptAimPrimary, &aim, 1, 2, 16384, 0, 0, 0), 1);
  for (int tick = 1; tick <= 46; ++tick) {
    demo.script.RunAll(1);
    EXPECT_EQ(demo.script.GetTurnAngle(kTankTurret, 1), tick < 46 ? 364 * tick : 16384) << tick;
  }
  EXPECT_EQ(aim.aimed, 0);
  demo.script.RunAll(1);
  EXPECT_EQ(aim.aimed, 0);
  demo.script.RunAll(1);
  EXPECT_EQ(aim.aimed, 1);
  // The flare's (0, 0, 15) on the barrel at (0, 2, 6) is (0, 2, 21) from the turret; turned a
  // quarter, (-21, 2, 0), on the turret's (0, 8, -2): (-21, 10, -2), z negated.
  EXPECT_EQ(Piece_QueryWeaponPiece(&units[2], 0), kTankFlare);
  EXPECT_EQ(Xyz(Piece_GetWeaponPiecePosition(&units[2], 0, -1)), std::make_tuple(-21 * U, 10 * U, 2 * U));
  EXPECT_EQ(demo.script.GetTurnAngle(kTankBarrel, 0), 0);
}

}  // namespace
