// A tank's script end to end: the hand-computed animation, the save box and its restore, and
// hostile code that must stop only its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/fixedmath.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"
#include "world/script.h"

namespace {

// "Create" snaps the turret to 100 and turns it to 65,500 at 900 a second, spins the dish up
// at 300 a second per second to 1,800 a second, starts the smoke loop, and once the turret is
// there rocks the barrel back and forth for ever.
const char kTank[] = R"(
.statics 2
.piece base turret barrel dish flare
func Create
  Push 100
  TurnPieceNow turret y
  Push 900
  Push 65500
  TurnPiece turret y
  Push 300
  Push 1800
  SpinPiece dish y
  StartScript Smoke 0
  WaitForTurn turret y
rock:
  Push 600        ; 20 a tick
  Push -400
  MovePiece barrel z
  WaitForMove barrel z
  Push 600
  Push 0
  MovePiece barrel z
  WaitForMove barrel z
  PushStatic 0
  Push 1
  Add
  PopStatic 0
  Jump rock
func Smoke
  AddLocal
loop:
  Push 2
  EmitAtPiece flare
  PushLocal 0
  Push 1
  Add
  PopLocal 0
  PushLocal 0
  PopStatic 1
  Push 250        ; 7 ticks
  Sleep
  Jump loop
func Killed
  Push 1
  Signal
  Push 0
  Return
)";

int32_t DishAngle(int tick) { return tick <= 6 ? 5 * tick * (tick + 1) : 210 + 60 * (tick - 6); }
// The turret arrives in tick 5; from tick 6 the barrel goes back 20 a tick to -400 (tick 25),
// then forward to 0 (tick 45).
int32_t BarrelOffset(int tick) {
  if (tick < 6) return 0;
  if (tick <= 25) return -20 * (tick - 5);
  return -400 + 20 * (tick - 25);
}

class TankScript : public testing::Test {
 protected:
  void SetUp() override {
    bytes_ = ScriptAsm_AssembleOrDie(kTank);
    file_.reset(ScriptFile_LoadBytes(bytes_.data(), bytes_.size(), "tank"));
    ASSERT_TRUE(file_);
  }
  // The machine's whole state as the save box holds it.
  static std::vector<uint8_t> Box(RecordingScriptMachine& m) {
    OrbaBank bank;
    bank.SelectAccount("Units");
    bank.FindBoxByName("Script1", 1);
    bank.SelectBoxByName("Script1");
    EXPECT_EQ(m.SaveState(&bank), 1);
    return bank.Data()->accounts[0].boxes[0].data;
  }
  static int Load(RecordingScriptMachine& m, const std::vector<uint8_t>& box) {
    OrbaBank bank;
    bank.SelectAccount("Units");
    bank.FindBoxByName("Script1", 1);
    bank.SelectBoxByName("Script1");
    if (!box.empty()) bank.WriteBox(box.data(), int32_t(box.size()));
    return m.LoadState(&bank);
  }
  std::vector<uint8_t> bytes_;
  ScriptFilePtr file_;
};

enum Piece { kBase, kTurret, kBarrel, kDish, kFlare };

TEST_F(TankScript, CreateTurnsTheTurretTheShortWayAndSpinsTheDishUp) {
  RecordingScriptMachine m(file_.get());
  ASSERT_EQ(m.StartScriptNoArgs("Create", nullptr, 1), 1);
  EXPECT_EQ(m.pieces[kTurret].angle[1], 100);
  const int32_t turret[] = {70, 40, 10, 65516, 65500, 65500, 65500};
  for (int tick = 1; tick <= 45; ++tick) {
    m.RunAll(1);
    EXPECT_EQ(m.pieces[kTurret].angle[1], tick <= 7 ? turret[tick - 1] : 65500) << tick;
    EXPECT_EQ(m.pieces[kDish].angle[1], DishAngle(tick)) << tick;
    EXPECT_EQ(m.pieces[kBarrel].offset[2], BarrelOffset(tick)) << tick;
  }
  EXPECT_EQ(m.Statics()[0], 0);  // the second stroke ended in tick 45; the count follows in 46
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 1);
  // The smoke thread emitted at start and after every 7 ticks: at 0, 7, ..., 42.
  EXPECT_EQ(m.Statics()[1], 7);
}

TEST_F(TankScript, SaveAtTick45RestoresIntoAFreshMachineThatRunsTheSame) {
  RecordingScriptMachine a(file_.get());
  a.StartScriptNoArgs("Create", nullptr, 1);
  for (int tick = 1; tick <= 45; ++tick) a.RunAll(1);
  std::vector<uint8_t> box = Box(a);
  ASSERT_EQ(box.size(), size_t(1320 + 4 * 2 + 108 * 5));

  // The layout: checksum, thread records, running count, statics, piece records.
  auto word = [&](size_t at) { return int32_t(ScriptFile_Word(box.data() + at)); };
  EXPECT_EQ(uint32_t(word(0)), Math_Checksum(bytes_.data(), bytes_.size()));
  EXPECT_EQ(uint32_t(word(4)), kThreadWaitMove);             // thread 0: the rocking barrel
  EXPECT_EQ(uint32_t(word(4 + 164)), kThreadSleeping);       // thread 1: smoke
  EXPECT_EQ(word(4 + 164 + 36), 7);                          // its local 0, the emit count
  EXPECT_EQ(word(1316), 2);
  EXPECT_EQ(word(1320 + 4), 7);                              // static 1
  const size_t turretRecord = 1328 + 108 * kTurret;
  EXPECT_EQ(word(turretRecord + 4 * (21 + 1)), 65500);       // current angle y
  const size_t dishRecord = 1328 + 108 * kDish;
  EXPECT_EQ(word(dishRecord + 4 * 7), -1);                   // turn target y: an endless spin
  EXPECT_EQ(word(dishRecord + 4 * (21 + 1)), DishAngle(45));

  RecordingScriptMachine b(file_.get());
  ASSERT_EQ(Load(b, box), 1);
  EXPECT_EQ(b.pieces, a.pieces);
  a.calls.clear();
  b.calls.clear();
  for (int tick = 46; tick <= 105; ++tick) {
    a.RunAll(1);
    b.RunAll(1);
    ASSERT_EQ(b.pieces, a.pieces) << tick;
  }
  EXPECT_EQ(b.calls, a.calls);
  EXPECT_EQ(std::memcmp(b.PieceStates(), a.PieceStates(), sizeof(PieceAnimState) * 5), 0);
  EXPECT_EQ(Box(b), Box(a));
  EXPECT_EQ(b.pieces[kDish].angle[1], DishAngle(105));
}

TEST_F(TankScript, RestoredThreadsNotifyNobody) {
  RecordingScriptMachine a(file_.get());
  RecordingCallback callback;
  a.StartScript("Smoke", &callback, 1, 0, 0, 0, 0, 0);
  RecordingScriptMachine b(file_.get());
  ASSERT_EQ(Load(b, Box(a)), 1);
  EXPECT_EQ(b.Thread(0).callback, nullptr);
}

// Each damage, at a byte offset of a good box, must be refused and change nothing.
struct BoxDamage {
  const char* name;
  size_t offset;  // of a 32-bit word; SIZE_MAX means the box is cut short by 4 bytes
  int32_t value;
};

const size_t kThread0 = 4, kThread1 = 4 + 164;
const BoxDamage kDamages[] = {
    {"short box", SIZE_MAX, 0},
    {"other checksum", 0, 12345},
    {"unknown state", kThread0, 0x3000000},
    {"pc past the code", kThread0 + 4, 100000},
    {"negative pc", kThread0 + 4, -1},
    {"stack top 32", kThread0 + 8, 32},
    {"stack top -2", kThread0 + 8, -2},
    {"called thread 8", kThread1 + 24, 8},
    {"waited piece past the pieces", kThread0 + 16, 5},
    {"waited axis 3", kThread0 + 20, 3},
    {"running count not the busy slots", 1316, 3},
    {"piece flag 2", 1328 + 108 * 4 + 4 * 24, 2},
};

TEST_F(TankScript, DamagedBoxesAreRefusedWhole) {
  RecordingScriptMachine source(file_.get());
  source.StartScriptNoArgs("Create", nullptr, 1);
  for (int tick = 1; tick <= 45; ++tick) source.RunAll(1);
  const std::vector<uint8_t> good = Box(source);
  for (const BoxDamage& d : kDamages) {
    std::vector<uint8_t> box = good;
    if (d.offset == SIZE_MAX) {
      box.resize(box.size() - 4);
    } else {
      uint32_t v = uint32_t(d.value);
      std::memcpy(box.data() + d.offset, &v, 4);
    }
    // A machine with a state of its own, which the refusal must leave exactly as it was.
    RecordingScriptMachine m(file_.get());
    m.StartScriptNoArgs("Create", nullptr, 1);
    m.RunAll(1);
    const std::vector<uint8_t> before = Box(m);
    const std::vector<RecordedPiece> pieces = m.pieces;
    m.calls.clear();
    EXPECT_EQ(Load(m, box), 0) << d.name;
    EXPECT_EQ(Box(m), before) << d.name;
    EXPECT_EQ(m.pieces, pieces) << d.name;
    EXPECT_TRUE(m.calls.empty()) << d.name;
  }
  RecordingScriptMachine m(file_.get());
  EXPECT_EQ(Load(m, good), 1);  // the undamaged box loads
}

TEST_F(TankScript, BoxOfAnotherVersionOfTheFileIsRefused) {
  RecordingScriptMachine a(file_.get());
  a.StartScriptNoArgs("Create", nullptr, 1);
  std::string changed = kTank;
  changed.replace(changed.find("Push 250"), 8, "Push 260");
  ScriptFilePtr other = Fixture_LoadScript(changed);
  RecordingScriptMachine b(other.get());
  EXPECT_EQ(Load(b, Box(a)), 0);
  EXPECT_EQ(b.RunningCount(), 0);
}

// --- Hostile code ----------------------------------------------------------------------------

struct HostileCase {
  const char* name;
  const char* body;
  bool frees;  // false: the thread goes on (and sleeps at the end)
  bool tail = true;  // false: the body is the last code of the file
};

const HostileCase kHostile[] = {
    {"stack overflow", "loop:\nPush 1\nJump loop", true},
    {"add local overflow", "loop:\nAddLocal\nJump loop", true},
    {"underflow", "Drop", true},
    {"binary underflow", "Push 1\nAdd", true},
    {"return underflow with a callback", "Return", true},
    {"local 40", "PushLocal 40", true},
    {"pop to local 40", "Push 1\nPopLocal 40", true},
    {"negative local", "PushLocal -1", true},
    {"static past S", "PushStatic 2", true},
    {"pop to static past S", "Push 1\nPopStatic 2", true},
    {"jump outside", "Jump 100000", true},
    {"jump if zero outside", "Push 0\nJumpIfZero -3", true},
    {"start count beyond the stack", "Push 1\nStartScript Idle 2", true},
    {"start count 200", "StartScript Idle 200", true},
    {"negative call count", "CallScript Idle -1", true},
    {"discard beyond the stack", "Discard 1", true},
    {"runs off the end", "Push 1\nDrop", true, false},
    {"operand past the end", ".word 0x10021001", true, false},
    {"unknown opcode", ".word 0x1009F000", true},
    {"piece past P", "ShowPiece 7\nPush 1\nPush 2\nMovePiece 9 y\nPush 5\nEmitAtPiece 100\n"
                     "Push 1\nPush 1\nTurnPiece -1 x\nWaitForTurn 8 y\nWaitForMove 0 3", false},
    {"axis past z", "Push 1\nPush 2\nMovePiece a 3\nPush 3\nTurnPieceNow a -1", false},
    {"division by 0", "Push 5\nPush 0\nDivide\nDrop", false},
    {"INT_MIN / -1", "Push 0x80000000\nPush -1\nDivide\nDrop", false},
};

TEST(ScriptHostile, BadCodeStopsOnlyItsOwnThread) {
  for (const HostileCase& c : kHostile) {
    std::string source = std::string(".statics 2\n.piece a b\nfunc Idle\nPush 100000\nSleep\nReturn\n") +
                         "func Bad\n" + c.body + "\n" + (c.tail ? "Push 100000\nSleep\nReturn\n" : "");
    ScriptFilePtr file = Fixture_LoadScript(source);
    RecordingScriptMachine m(file.get());
    m.StartScriptNoArgs("Idle", nullptr, 1);  // slot 0, asleep: must stay so
    RecordingCallback callback;
    testing::internal::CaptureStderr();
    ASSERT_EQ(m.StartScript("Bad", &callback, 1, 0, 0, 0, 0, 0), 1) << c.name;
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m.Thread(0).state, kThreadSleeping) << c.name;
    EXPECT_EQ(m.Thread(0).stackTop, -1) << c.name;
    EXPECT_EQ(m.Statics()[0], 0) << c.name;
    EXPECT_EQ(m.Statics()[1], 0) << c.name;
    EXPECT_EQ(m.pieces, std::vector<RecordedPiece>(2)) << c.name;
    EXPECT_TRUE(m.calls.empty()) << c.name << ": " << (m.calls.empty() ? "" : m.calls[0]);
    EXPECT_TRUE(callback.values.empty()) << c.name;
    if (c.frees) {
      EXPECT_EQ(m.Thread(1).state, kThreadFree) << c.name;
      EXPECT_EQ(m.RunningCount(), 1) << c.name;
      EXPECT_NE(report.find("Unit script"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(m.Thread(1).state, kThreadSleeping) << c.name;
      EXPECT_EQ(m.Thread(1).stackTop, -1) << c.name;
      EXPECT_TRUE(report.empty()) << c.name;
    }
  }
}

TEST(ScriptHostile, FaultsAreReportedOncePerFile) {
  ScriptFilePtr file = Fixture_LoadScript("func Bad\nDrop\n");
  RecordingScriptMachine a(file.get()), b(file.get());
  testing::internal::CaptureStderr();
  a.StartScriptNoArgs("Bad", nullptr, 1);
  a.StartScriptNoArgs("Bad", nullptr, 1);
  b.StartScriptNoArgs("Bad", nullptr, 1);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_EQ(a.RunningCount(), 0);
  EXPECT_EQ(b.RunningCount(), 0);
}

TEST(ScriptHostile, EndlessLoopStopsAtTheBudgetAndGoesOnNextTick) {
  // Each pass adds one to static 0: the loop is four instructions.
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\nfunc Spin\nloop:\nPushStatic 0\nPush 1\nAdd\nPopStatic 0\nJump loop\n"
      "func Idle\nPush 100000\nSleep\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Idle", nullptr, 0);
  testing::internal::CaptureStderr();
  m.StartScriptNoArgs("Spin", nullptr, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.Statics()[0], kScriptInstructionBudget / 5);
  EXPECT_EQ(m.Thread(1).state, kThreadRunnable);
  EXPECT_EQ(m.Thread(0).state, kThreadSleeping);
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 2 * kScriptInstructionBudget / 5);
}

TEST(ScriptHostile, StaticsStartAtZero) {
  ScriptFilePtr file = Fixture_LoadScript(".statics 3\nfunc F\nPushStatic 2\nPushStatic 0\nPush 100000\nSleep\n");
  for (int round = 0; round < 2; ++round) {
    RecordingScriptMachine m(file.get());
    m.StartScriptNoArgs("F", nullptr, 1);
    EXPECT_EQ(m.Thread(0).stack[0], 0);
    EXPECT_EQ(m.Thread(0).stack[1], 0);
  }
}

}  // namespace
