// The script machine: every opcode, the scheduler, the engine entry points and the animation.
#include "world/script.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/fixedmath.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"

namespace {

// Park-Miller minimal standard step, written out here independently of the generator.
uint32_t ParkMillerNext(uint32_t state) { return uint32_t(uint64_t(state) * 16807 % 2147483647u); }
// The `| 1` makes the mixed seed odd before it is reduced modulo 2^31 - 1. The first draw after
// Math_SeedRandom(77) is expected to come from ParkMillerNext(SeededState(77)), which the random
// rows of the table rely on.
uint32_t SeededState(uint32_t seed) { return ((seed ^ 0x66E29572u) | 1u) % 2147483647u; }

// One row of the opcode table. The body is wrapped by OpFile, run once on a fresh machine, and
// then the stack, the recorded calls and, if given, the check are compared.
struct OpCase {
  // It becomes the suffix of the gtest test name, so it must be unique in the table and hold
  // nothing but letters, digits and underscores.
  const char* name;
  // Assembler text without a closing newline, which OpFile adds. That also lets a body end in a
  // label such as "out:".
  const char* body;
  // AddLocal raises the top without writing, so rows that end in it expose what popped entries
  // left behind. In StoreRunLeavesItsEntries, entry 0 is 7, then 7 and 5 are pushed to entries 1
  // and 2, Add leaves 12 in entry 1, and PopLocal copies it to entry 0. Two more AddLocals then
  // show 12, 12, 5.
  std::vector<int32_t> stack;       // entries 0..top after the body
  // Compared whole and in order, so an empty list also asserts that the body made no recorded
  // call.
  std::vector<std::string> calls;   // calls into the unit side
  std::function<void(const RecordingScriptMachine&)> check;  // state after, when it matters
};

// The body runs as function "F" of a file with pieces a and b and two statics, followed by a
// long sleep so that the thread stops with the body's stack intact.
std::string OpFile(const std::string& body) {
  // Sleep pops its own operand, so the stack seen afterwards is the body's. 100000 ms is 3000
  // ticks, far more than a test case runs. Pieces a and b become indices 0 and 1.
  return ".statics 2\n.piece a b\nfunc F\n" + body + "\n  Push 100000\n  Sleep\n";
}

// The reference points into the machine's own state, so it must not outlive the machine. In the
// arrays it leads to, axes x, y and z are entries 0, 1 and 2.
const PieceAnimState& Anim(const RecordingScriptMachine& m, int piece) { return m.PieceStates()[piece]; }

// Operands are pushed left to right: Subtract with 3 then 10 gives 3 - 10 = -7. The piece
// instructions take the speed or acceleration first and the target after it, both speeds in units
// per second, which the machine stores per tick at 30 ticks a second.
const OpCase kOpCases[] = {
    {"Push", "Push 5\nPush -3\nPush 0xFFFFFFFF", {5, -3, -1}, {}, nullptr},
    {"AddWraps", "Push 0x7FFFFFFF\nPush 1\nAdd", {INT_MIN}, {}, nullptr},
    {"Subtract", "Push 3\nPush 10\nSubtract", {-7}, {}, nullptr},
    {"MultiplyKeepsLow32", "Push 65536\nPush 65537\nMultiply", {65536}, {}, nullptr},
    {"DivideTruncates", "Push -7\nPush 2\nDivide", {-3}, {}, nullptr},
    {"DivideByZero", "Push 7\nPush 0\nDivide", {0}, {}, nullptr},
    {"DivideMinByMinusOne", "Push 0x80000000\nPush -1\nDivide", {INT_MIN}, {}, nullptr},
    {"BitAnd", "Push 12\nPush 10\nBitAnd", {8}, {}, nullptr},
    {"BitOr", "Push 12\nPush 10\nBitOr", {14}, {}, nullptr},
    {"BitXor", "Push 12\nPush 10\nBitXor", {6}, {}, nullptr},
    {"XorIsBitwise", "Push 12\nPush 10\nXor", {6}, {}, nullptr},
    {"BitNot", "Push 0\nBitNot\nPush 5\nBitNot", {-1, -6}, {}, nullptr},
    {"Less", "Push 2\nPush 3\nLess\nPush 3\nPush 2\nLess", {1, 0}, {}, nullptr},
    {"LessEqual", "Push 3\nPush 3\nLessEqual\nPush 4\nPush 3\nLessEqual", {1, 0}, {}, nullptr},
    {"Greater", "Push -1\nPush 3\nGreater\nPush 4\nPush 3\nGreater", {0, 1}, {}, nullptr},
    {"GreaterEqual", "Push 3\nPush 3\nGreaterEqual\nPush 2\nPush 3\nGreaterEqual", {1, 0}, {}, nullptr},
    {"Equal", "Push 3\nPush 3\nEqual\nPush 2\nPush 3\nEqual", {1, 0}, {}, nullptr},
    {"NotEqual", "Push 3\nPush 3\nNotEqual\nPush 2\nPush 3\nNotEqual", {0, 1}, {}, nullptr},
    {"And", "Push 2\nPush 0\nAnd\nPush 2\nPush -5\nAnd", {0, 1}, {}, nullptr},
    {"Or", "Push 0\nPush 0\nOr\nPush 0\nPush 7\nOr", {0, 1}, {}, nullptr},
    {"Not", "Push 0\nNot\nPush 5\nNot", {1, 0}, {}, nullptr},
    {"PushLocal", "Push 7\nPush 8\nPushLocal 0", {7, 8, 7}, {}, nullptr},
    {"PopLocal", "Push 7\nPush 8\nPush 9\nPopLocal 0", {9, 8}, {}, nullptr},
    {"Statics", "Push 4\nPopStatic 1\nPushStatic 1\nPushStatic 0", {4, 0}, {},
     [](const RecordingScriptMachine& m) {
       // Static 0 is not written by the body, so it still holds its starting zero, which is also
       // the second value the row expects on the stack.
       EXPECT_EQ(m.Statics()[0], 0);
       EXPECT_EQ(m.Statics()[1], 4);
     }},
    {"PopToOtherKindPopsNothing", "Push 1\n.word 0x10023000 0\n.word 0x10023001 0", {1}, {}, nullptr},
    {"PushOtherKindPushesZero", ".word 0x10021000 77", {0}, {}, nullptr},
    {"OpcodeBitsOutsideTheMaskIgnored", "Push 1\nPush 2\n.word 0x10031F07\n.word 0x10021FF9 42", {3, 42}, {}, nullptr},
    {"AddLocalKeepsTheEntry", "Push 5\nDrop\nAddLocal", {5}, {}, nullptr},
    {"Drop", "Push 1\nPush 2\nDrop", {1}, {}, nullptr},
    {"Discard", "Push 1\nPush 2\nPush 3\nDiscard 2", {1}, {}, nullptr},
    {"RandomEqualBoundsDrawsNothing", "Push 9\nPush 9\nRandom\nPush 9\nPush 8\nRandom", {9, 9}, {},
     [](const RecordingScriptMachine&) {
       // The generator has not moved: its next draw is the seed's first.
       EXPECT_EQ(uint32_t(Math_Random(1000000)), ParkMillerNext(SeededState(77)) % 1000000);
     }},
    {"Random", "Push 10\nPush 20\nRandom", {int32_t(10 + ParkMillerNext(SeededState(77)) % 11)}, {}, nullptr},
    {"GetValue", "Push 3\nGetValue", {55}, {"GetValue 3 0 0 0 0"}, nullptr},
    {"GetValueArgs", "Push 4\nPush 1\nPush 2\nPush 3\nPush 5\nGetValueArgs", {55}, {"GetValue 4 1 2 3 5"}, nullptr},
    {"IsCarrying", "Push 12\nIsCarrying", {55}, {"IsCarrying 12"}, nullptr},
    {"GetTransporter", "GetTransporter", {55}, {"GetTransporter"}, nullptr},
    {"Hook3", "Push 1\nPush 2\nHook3 9", {}, {"Hook3 9 1 2"}, nullptr},
    {"Hook1", "Hook1 4", {}, {"Hook1 4"}, nullptr},
    {"ShowAndHide", "ShowPiece b\nHidePiece a", {}, {"Flag0 1 1", "Flag0 0 0"}, nullptr},
    {"PieceFlag1", "SetPieceFlag1 b\nClearPieceFlag1 b", {}, {"Flag1 1 1", "Flag1 1 0"}, nullptr},
    {"PieceFlag2", "SetPieceFlag2 a\nClearPieceFlag2 b", {}, {"Flag2 0 1", "Flag2 1 0"}, nullptr},
    {"EmitAtPiece", "Push 7\nEmitAtPiece b", {}, {"Emit 1 7"}, nullptr},
    {"ExplodePiece", "Push 3\nExplodePiece a", {}, {"Explode 0 3"}, nullptr},
    {"SetValue", "Push 2\nPush 99\nSetValue", {}, {"SetValue 2 99"}, nullptr},
    {"AttachUnit", "Push 5\nPush 1\nPush 6\nAttachUnit", {}, {"Attach 5 1 6"}, nullptr},
    {"DropUnit", "Push 5\nDropUnit", {}, {"Drop 5"}, nullptr},
    {"Jump", "Jump skip\nPush 1\nskip:\nPush 2", {2}, {}, nullptr},
    {"JumpIfZeroTaken", "Push 0\nJumpIfZero s\nPush 1\ns:\nPush 2", {2}, {}, nullptr},
    {"JumpIfZeroNotTaken", "Push 3\nJumpIfZero s\nPush 1\ns:\nPush 2", {1, 2}, {}, nullptr},
    {"SetSignalMask", "Push 6\nSetSignalMask", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(m.Thread(0).signalMask, 6u); }},
    {"MovePieceForward", "Push 300\nPush 65536\nMovePiece a y", {}, {},
     [](const RecordingScriptMachine& m) {
       // The target is pushed after the speed. The piece starts at offset 0, so a target of 65536
       // lies ahead and the speed is positive. The next row has a target of -600 and gets the same
       // speed with its sign turned.
       EXPECT_EQ(Anim(m, 0).moveTarget[1], 65536);
       EXPECT_EQ(Anim(m, 0).moveSpeed[1], 10);  // 300 / 30 a tick
       // A move marks both the piece and the machine as having animation to do. StopSpin, further
       // down, is expected to set neither.
       EXPECT_EQ(Anim(m, 0).changed, 1);
       EXPECT_EQ(m.AnimationPending(), 1);
     }},
    {"MovePieceBackwards", "Push 300\nPush -600\nMovePiece b x", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(Anim(m, 1).moveSpeed[0], -10); }},
    {"MovePieceSlowSpeedTruncatesToZero", "Push 29\nPush 100\nMovePiece a z", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(Anim(m, 0).moveSpeed[2], 0); }},
    {"TurnPieceHalfTurnGoesForward", "Push 3000\nPush 0x18000\nTurnPiece a y", {}, {},
     [](const RecordingScriptMachine& m) {
       // 0x18000 is 98304, and 98304 - 65536 = 32768, exactly half a turn from angle 0. That tie
       // goes forward, while 40000 in the next row is shorter backwards (25536) and gets -100.
       EXPECT_EQ(Anim(m, 0).turnTarget[1], 32768);  // masked to 16 bits
       EXPECT_EQ(Anim(m, 0).turnSpeed[1], 100);
     }},
    {"TurnPiecePastHalfTurnGoesBack", "Push 3000\nPush 40000\nTurnPiece a y", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(Anim(m, 0).turnSpeed[1], -100); }},
    {"TurnPieceToCurrentAngleStops", "Push 3000\nPush 0\nTurnPiece a y", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(Anim(m, 0).turnSpeed[1], 0); }},
    {"SpinPieceWithAcceleration", "Push 60\nPush 900\nSpinPiece b z", {}, {},
     [](const RecordingScriptMachine& m) {
       // -1 stands for no end angle. It cannot be mistaken for a real target, because turn targets
       // are masked to 0..65535.
       EXPECT_EQ(Anim(m, 1).turnTarget[2], -1);
       EXPECT_EQ(Anim(m, 1).spinTargetSpeed[2], 30);
       // 60 / 30 = 2 a tick. With an acceleration the turn speed stays 0 until the animation has
       // run a tick; with an acceleration of 0, as in the next row, it takes the full 30 at once.
       EXPECT_EQ(Anim(m, 1).spinAcceleration[2], 2);
       EXPECT_EQ(Anim(m, 1).turnSpeed[2], 0);
     }},
    {"SpinPieceAtOnce", "Push 0\nPush 900\nSpinPiece b z", {}, {},
     [](const RecordingScriptMachine& m) { EXPECT_EQ(Anim(m, 1).turnSpeed[2], 30); }},
    {"StopSpinSetsNoFlags", "Push 90\nStopSpin a x", {}, {},
     [](const RecordingScriptMachine& m) {
       // 90 / 30 = 3, stored with a minus sign so that it works against a forward spin. The piece
       // here is at rest.
       EXPECT_EQ(Anim(m, 0).spinAcceleration[0], -3);
       EXPECT_EQ(Anim(m, 0).spinTargetSpeed[0], 0);
       EXPECT_EQ(Anim(m, 0).changed, 0);
       EXPECT_EQ(m.AnimationPending(), 0);
     }},
    {"MovePieceNow", "Push 1234\nMovePieceNow a z", {}, {},
     [](const RecordingScriptMachine& m) {
       // The offset changes within the instruction itself. The target is set to the same value and
       // the speed to 0, so no earlier move is left to carry the piece away again.
       EXPECT_EQ(m.pieces[0].offset[2], 1234);
       EXPECT_EQ(Anim(m, 0).moveTarget[2], 1234);
       EXPECT_EQ(Anim(m, 0).moveSpeed[2], 0);
     }},
    // Runs of push, push, operator, store or branch leave the same entries behind as single
    // steps do, and a jump into the middle of one runs the rest of it.
    {"StoreRunLeavesItsEntries", "AddLocal\nPush 7\nPopLocal 0\nPushLocal 0\nPush 5\nAdd\nPopLocal 0\nAddLocal\nAddLocal",
     {12, 12, 5}, {}, nullptr},
    {"StoreRunReadsTheEntryItJustPushed", "AddLocal\nPush 3\nPopLocal 0\nPushLocal 0\nPushLocal 1\nAdd\nPopLocal 0\nAddLocal\nAddLocal",
     {6, 6, 3}, {}, nullptr},
    {"StoreRunIntoTheSecondEntry", "AddLocal\nPush 3\nPopLocal 0\nPushLocal 0\nPush 4\nMultiply\nPopLocal 2\nAddLocal\nAddLocal",
     {3, 12, 12}, {}, nullptr},
    {"BranchRunNotTaken", "AddLocal\nPush 12\nPopLocal 0\nPushLocal 0\nPush 20\nLess\nJumpIfZero out\nAddLocal\nAddLocal\nout:",
     {12, 1, 20}, {}, nullptr},
    {"BranchRunTaken", "AddLocal\nPush 12\nPopLocal 0\nPushLocal 0\nPush 5\nLess\nJumpIfZero out\nPush 99\nout:\nAddLocal\nAddLocal",
     {12, 0, 5}, {}, nullptr},
    {"JumpIntoARun", "AddLocal\nPush 9\nJump mid\nPushLocal 0\nmid:\nPush 5\nAdd\nPopLocal 0\nAddLocal", {14, 14}, {}, nullptr},
    {"TurnPieceNowMasksTheAngle", "Push 70000\nTurnPieceNow b x", {}, {},
     [](const RecordingScriptMachine& m) {
       // 70000 - 65536 = 4464. Both the angle and its target hold the masked value, so the two
       // agree.
       EXPECT_EQ(m.pieces[1].angle[0], 70000 - 65536);
       EXPECT_EQ(Anim(m, 1).turnTarget[0], 70000 - 65536);
     }},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// OpCase. Without it a failing case would print the raw bytes of the struct.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state. Each case builds its own file and machine, so rows can be added or
// reordered freely.
class ScriptOpcodes : public testing::TestWithParam<OpCase> {};

TEST_P(ScriptOpcodes, StackAndStateAfter) {
  const OpCase& c = GetParam();
  ScriptFilePtr file = Fixture_LoadScript(OpFile(c.body));
  ASSERT_TRUE(file);
  // The generator is shared by the whole program, so it is seeded again for each case. The value
  // must stay equal to the one given to SeededState in the table.
  Math_SeedRandom(77);
  RecordingScriptMachine m(file.get());
  // The recorder's reply to queries, which is why the rows for GetValue, GetValueArgs, IsCarrying
  // and GetTransporter expect 55 on the stack.
  m.valueAnswer = 55;
  // The last argument, 1, runs the machine before the call returns, so the body has already
  // finished here.
  ASSERT_EQ(m.StartScriptNoArgs("F", nullptr, 1), 1);
  const ScriptThread& t = m.Thread(0);
  // Shows that the body reached the appended Sleep. A thread stopped by an unknown opcode or a
  // stack overflow would be free instead, and its stack would say nothing about the body.
  ASSERT_EQ(t.state, kThreadSleeping);
  // stackTop is the index of the last entry and -1 for an empty stack, so adding 1 gives the end
  // of the range and an empty vector in the empty case.
  std::vector<int32_t> stack(t.stack, t.stack + t.stackTop + 1);
  EXPECT_EQ(stack, c.stack);
  EXPECT_EQ(m.calls, c.calls);
  // A std::function made from nullptr tests false, so rows without a check end here.
  if (c.check) c.check(m);
}

INSTANTIATE_TEST_SUITE_P(All, ScriptOpcodes, testing::ValuesIn(kOpCases),
                         [](const testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// --- The scheduler ---------------------------------------------------------------------------

TEST(ScriptScheduler, SleepTicksAreMillisecondsTimesRateOverThousand) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 2\nfunc Long\nPush 1000\nSleep\nPush 1\nPopStatic 0\nReturn\n"
      "func Short\nPush 33\nSleep\nPush 1\nPopStatic 1\nReturn\n");
  RecordingScriptMachine m(file.get());
  // Long must start first. Each start with 1 also gives the other threads a pass with nothing
  // elapsed, which does not shorten Long's 30 ticks but would wake Short from its 0 tick sleep.
  m.StartScriptNoArgs("Long", nullptr, 1);
  m.StartScriptNoArgs("Short", nullptr, 1);
  // 1000 * 30 / 1000 = 30, while Short's 33 * 30 / 1000 is 0 in whole numbers.
  EXPECT_EQ(m.Thread(0).sleepTicks, 30);
  EXPECT_EQ(m.Thread(1).sleepTicks, 0);  // under one tick
  EXPECT_EQ(m.Statics()[1], 0);          // and it waits for the next pass all the same
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[1], 1);
  // These 28 passes bring the total to 29 ticks, one short of the end of the sleep, so the pass
  // after the next check is the one that wakes Long.
  for (int tick = 2; tick <= 29; ++tick) m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 0);
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 1);
  EXPECT_EQ(m.RunningCount(), 0);
}

TEST(ScriptScheduler, ChildInAHigherSlotRunsInTheSamePass) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\n"
      "func Starter\nStartScript Child 0\nPush 100000\nSleep\nReturn\n"
      "func Child\nPush 1\nPopStatic 0\nReturn\n");
  RecordingScriptMachine m(file.get());
  // Started with 0, the thread is set up but not yet run, so the pass below is the first for both
  // threads.
  m.StartScriptNoArgs("Starter", nullptr, 0);  // slot 0; the child goes to slot 1
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 1);
  // The child has returned and freed its slot; the starter is still asleep.
  EXPECT_EQ(m.RunningCount(), 1);
}

TEST(ScriptScheduler, ChildInALowerSlotRunsNextTick) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\n"
      "func Quick\nReturn\n"
      "func Starter\nStartScript Child 0\nPush 100000\nSleep\nReturn\n"
      "func Child\nPush 1\nPopStatic 0\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Quick", nullptr, 0);    // slot 0, frees itself in the first pass
  m.StartScriptNoArgs("Starter", nullptr, 0);  // slot 1 starts the child into slot 0
  // The pass goes through the slots upwards. Quick frees slot 0, then Starter in slot 1 puts the
  // child there, and slot 0 has already had its turn.
  m.RunAll(1);
  EXPECT_EQ(m.Thread(0).state, kThreadRunnable);
  EXPECT_EQ(m.Statics()[0], 0);
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 1);
}

TEST(ScriptScheduler, StartScriptPassesValuesAndTheSignalMask) {
  ScriptFilePtr file = Fixture_LoadScript(
      "func Parent\nPush 6\nSetSignalMask\nPush 10\nPush 20\nPush 30\nStartScript Child 3\n"
      "Push 100000\nSleep\n"
      "func Child\nAddLocal\nAddLocal\nAddLocal\nPush 100000\nSleep\n");
  RecordingScriptMachine m(file.get());
  // One pass covers both threads: the parent runs in slot 0 up to its Sleep, then the child in
  // slot 1 does the same.
  m.StartScriptNoArgs("Parent", nullptr, 1);
  EXPECT_EQ(m.Thread(0).stackTop, -1);  // the three values were popped
  const ScriptThread& child = m.Thread(1);
  EXPECT_EQ(child.signalMask, 6u);
  // The child starts with its top at -1 although the values are already in place. Its three
  // AddLocals take the top to 2 and so make them its locals.
  EXPECT_EQ(child.stackTop, 2);
  EXPECT_EQ(child.stack[0], 10);
  EXPECT_EQ(child.stack[1], 20);
  EXPECT_EQ(child.stack[2], 30);  // the last value pushed lands in entry count - 1
}

TEST(ScriptScheduler, SignalFreesMatchingThreadsItselfIncluded) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\n"
      "func Sleeper\nPush 100000\nSleep\nReturn\n"
      "func Masked\nPush 2\nSetSignalMask\nPush 100000\nSleep\nReturn\n"
      "func Signaller\nPush 1\nSignal\nPush 1\nPopStatic 0\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Sleeper", nullptr, 1);   // mask 1
  // It has to run at once, because its own code sets the mask. Left unrun, it would still have the
  // starting mask 1 and be freed by the signal below.
  m.StartScriptNoArgs("Masked", nullptr, 1);    // mask 2
  m.StartScriptNoArgs("Signaller", nullptr, 1); // mask 1: ends itself
  EXPECT_EQ(m.Thread(0).state, kThreadFree);
  // A thread is freed when the signal and its mask share a bit: 1 & 2 is 0, so this one stays.
  EXPECT_EQ(m.Thread(1).state, kThreadSleeping);
  EXPECT_EQ(m.Thread(2).state, kThreadFree);
  EXPECT_EQ(m.Statics()[0], 0);  // it stopped at its own signal
  EXPECT_EQ(m.RunningCount(), 1);
}

TEST(ScriptScheduler, CallWaitsForTheCalledThreadAndIsWokenByItsReturn) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 2\n"
      "func Caller\nCallScript Callee 0\nPush 1\nPopStatic 0\nReturn\n"
      "func Callee\nPush 100\nSleep\nPush 1\nPopStatic 1\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Caller", nullptr, 1);
  EXPECT_EQ(m.Thread(0).state, kThreadWaitCall);
  EXPECT_EQ(m.Thread(0).calledThread, 1);
  m.RunAll(1);  // 100 ms = 3 ticks
  m.RunAll(1);
  EXPECT_EQ(m.Thread(0).state, kThreadWaitCall);
  m.RunAll(1);  // the callee returns in slot 1, after the caller's turn in this pass
  EXPECT_EQ(m.Statics()[1], 1);
  // The return only makes the caller runnable. Slot 0 has had its turn, so the caller's next
  // instruction waits for the following pass and static 0 is still 0.
  EXPECT_EQ(m.Thread(0).state, kThreadRunnable);
  EXPECT_EQ(m.Statics()[0], 0);
  m.RunAll(1);
  EXPECT_EQ(m.Statics()[0], 1);
  EXPECT_EQ(m.RunningCount(), 0);
}

TEST(ScriptScheduler, CallThatStartsNothingWaitsUntilASignal) {
  ScriptFilePtr file = Fixture_LoadScript(
      "func Caller\nCallScript 99 0\nReturn\nfunc Stop\nPush 1\nSignal\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Caller", nullptr, 1);
  // The file has no function 99, so no thread exists whose return could wake the caller.
  EXPECT_EQ(m.Thread(0).calledThread, -1);
  for (int i = 0; i < 10; ++i) m.RunAll(1);
  EXPECT_EQ(m.Thread(0).state, kThreadWaitCall);
  m.StartScriptNoArgs("Stop", nullptr, 1);
  // The caller never set a mask, so it has mask 1 and matches Stop's signal. Stop matches too,
  // which leaves no thread running.
  EXPECT_EQ(m.Thread(0).state, kThreadFree);
  EXPECT_EQ(m.RunningCount(), 0);
}

TEST(ScriptScheduler, UnknownOpcodeFreesItsThreadWithoutWakingTheCaller) {
  ScriptFilePtr file = Fixture_LoadScript("func Caller\nCallScript Bad 0\nReturn\nfunc Bad\n.word 0x10099000\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Caller", nullptr, 1);
  // The thread ends here without a Return, and it is Return that wakes a waiting caller. The one
  // thread counted below is that caller.
  EXPECT_EQ(m.Thread(1).state, kThreadFree);
  EXPECT_EQ(m.Thread(0).state, kThreadWaitCall);  // kept on purpose: every machine does the same
  EXPECT_EQ(m.RunningCount(), 1);
}

TEST(ScriptScheduler, WaitForTurnWaitsUntilTheTurnEnds) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\n.piece p\nfunc F\nPush 1800\nPush 180\nTurnPiece p y\nWaitForTurn p y\n"
      "Push 1\nPopStatic 0\nReturn\n"
      "func G\nPush 1800\nPush 0\nTurnPiece p x\nWaitForTurn p x\nPush 1\nPopStatic 0\nReturn\n");
  {
    RecordingScriptMachine m(file.get());
    // 1800 / 30 = 60 a tick, and 180 / 60 = 3 ticks.
    m.StartScriptNoArgs("F", nullptr, 1);  // 60 a tick to 180: three ticks
    for (int tick = 1; tick <= 3; ++tick) {
      EXPECT_EQ(m.Statics()[0], 0) << tick;
      m.RunAll(1);
    }
    EXPECT_EQ(m.pieces[0].angle[1], 180);
    // The turn has ended, and one more pass lets the waiting thread go on to its PopStatic.
    m.RunAll(1);
    EXPECT_EQ(m.Statics()[0], 1);
  }
  {
    // A turn to the current angle does not make the wait wait past the next pass.
    RecordingScriptMachine m(file.get());
    // The target equals the current angle, so the turn speed is 0 from the start. The thread still
    // stops at the wait in its first pass and goes on in the next.
    m.StartScriptNoArgs("G", nullptr, 1);
    EXPECT_EQ(m.Statics()[0], 0);
    m.RunAll(1);
    EXPECT_EQ(m.Statics()[0], 1);
  }
}

TEST(ScriptScheduler, RunsOnANearlyFullStackStepAsSingleInstructions) {
  // Named after the entry the top ends on, not after the number of AddLocals: 30 of them take the
  // top from -1 to 29, and 31 take it to 30.
  std::string adds29, adds30;
  for (int i = 0; i < 30; ++i) adds29 += "AddLocal\n";
  adds30 = adds29 + "AddLocal\n";
  const std::string run = "PushLocal 0\nPush 1\nAdd\nPopLocal 0\nPush 100000\nSleep\n";
  // The stack has entries 0 to 31. In Fits the two pushes use entries 30 and 31. In Overflows the
  // first push takes 31 and the second has no entry left.
  ScriptFilePtr file = Fixture_LoadScript("func Fits\n" + adds29 + run + "func Overflows\n" + adds30 + run);
  RecordingScriptMachine m(file.get());
  testing::internal::CaptureStderr();
  m.StartScriptNoArgs("Fits", nullptr, 1);
  m.StartScriptNoArgs("Overflows", nullptr, 1);
  // Ends the capture, which must happen before another can begin. The text is dropped, so the test
  // does not depend on its wording.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.Thread(0).state, kThreadSleeping);
  EXPECT_EQ(m.Thread(0).stackTop, 29);
  EXPECT_EQ(m.Thread(0).stack[0], 1);
  EXPECT_EQ(m.Thread(0).stack[31], 1);  // the pushed constant, left in the top entry
  EXPECT_EQ(m.Thread(1).state, kThreadFree);  // its second push overflows
}

TEST(ScriptScheduler, RunsCountEveryInstructionAgainstTheBudget) {
  // Five instructions a pass, all one run; the count lives in local 0.
  ScriptFilePtr file = Fixture_LoadScript("func Spin\nAddLocal\nloop:\nPushLocal 0\nPush 1\nAdd\nPopLocal 0\nJump loop\n");
  RecordingScriptMachine m(file.get());
  testing::internal::CaptureStderr();
  // The function never sleeps, so the instruction budget is what makes this call return.
  m.StartScriptNoArgs("Spin", nullptr, 1);
  // 1 + 5n instructions fill 65,536 exactly for n = 13,107.
  EXPECT_EQ(m.Thread(0).stack[0], 13107);
  // The budget ran out just after a Jump, so nothing but the counter is on the stack.
  EXPECT_EQ(m.Thread(0).stackTop, 0);
  // The thread stays runnable with its position and stack kept, and the new pass starts with a
  // full budget.
  m.RunAll(1);
  testing::internal::GetCapturedStderr();
  // 13,107 passes (65,535), then the next pass's first instruction on its own.
  EXPECT_EQ(m.Thread(0).stack[0], 26214);
  // The single instruction left over is PushLocal 0, which puts a copy of the counter in entry 1.
  EXPECT_EQ(m.Thread(0).stackTop, 1);
}

// --- Entry points ----------------------------------------------------------------------------

TEST(ScriptEntryPoints, FindScriptIsCaseSensitiveAndTheFirstMatchWins) {
  ScriptFilePtr file = Fixture_LoadScript("func Create\nReturn\nfunc create\nReturn\n");
  RecordingScriptMachine m(file.get());
  EXPECT_EQ(m.FindScript("Create"), 0);
  EXPECT_EQ(m.FindScript("create"), 1);
  EXPECT_EQ(m.FindScript("CREATE"), -1);
  // A shortened name must not match, so the whole string has to be compared.
  EXPECT_EQ(m.FindScript("Creat"), -1);
}

TEST(ScriptEntryPoints, FindScriptFindsEveryNameOfALargeFileAndTheFirstOfEqualNames) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += "func F" + std::to_string(i) + "\nReturn\n";
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(source);
  // Function 39's name entry is made to point at function 7's name.
  const uint32_t names = ScriptFile_Word(bytes.data() + 0x1C);
  // The name table has one 4-byte entry per function. Copying entry 7 over entry 39 gives both
  // functions the name F7, and it has to be done before the bytes are loaded.
  std::memcpy(bytes.data() + names + 4 * 39, bytes.data() + names + 4 * 7, 4);
  ScriptFilePtr file(ScriptFile_LoadBytes(bytes.data(), bytes.size(), "many"));
  ASSERT_TRUE(file);
  RecordingScriptMachine m(file.get());
  // F7 now belongs to functions 7 and 39, and the lower index must be found.
  for (int i = 0; i < 39; ++i) EXPECT_EQ(m.FindScript(("F" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(m.FindScript("F39"), -1);
  EXPECT_EQ(m.FindScript("F40"), -1);
  EXPECT_EQ(m.FindScript(""), -1);
  EXPECT_EQ(m.FindScript(nullptr), -1);
}

TEST(ScriptEntryPoints, FailedStartsTellTheCallbackOnlyForStartScript) {
  ScriptFilePtr file = Fixture_LoadScript("func Wait\nPush 100000\nSleep\nReturn\n");
  RecordingScriptMachine m(file.get());
  RecordingCallback callback;
  // Of the start calls tried here with a bad name or index, StartScript alone reports the failure,
  // by giving the callback a 0. The callback's list stays at one value through the next two calls.
  EXPECT_EQ(m.StartScript("Missing", &callback, 1, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(callback.values, std::vector<int32_t>{0});
  EXPECT_EQ(m.StartScriptNoArgs("Missing", &callback, 1), 0);
  EXPECT_EQ(m.StartScriptByIndex(-1, nullptr, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(callback.values.size(), 1u);
  // StartThread returns the slot it took, lowest first, so this loop fills the machine.
  for (int i = 0; i < kScriptThreads; ++i) EXPECT_EQ(m.StartThread(0), i);
  EXPECT_EQ(m.StartThread(0), -1);  // all eight busy
  // The name exists this time but no slot is free, and the callback gets a second 0 just as for a
  // missing name.
  EXPECT_EQ(m.StartScript("Wait", &callback, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(callback.values, (std::vector<int32_t>{0, 0}));
}

TEST(ScriptEntryPoints, ReturnGivesTheCallbackTheTopValue) {
  ScriptFilePtr file = Fixture_LoadScript("func Aim\nAddLocal\nPushLocal 0\nPush 1\nAdd\nReturn\n");
  RecordingScriptMachine m(file.get());
  RecordingCallback callback;
  // The arguments after the callback are run now, a count of 1 and the value 41. The value is
  // local 0, so the function computes 41 + 1 and 42 is on top when it returns.
  EXPECT_EQ(m.StartScript("Aim", &callback, 1, 1, 41, 0, 0, 0), 1);
  EXPECT_EQ(callback.values, std::vector<int32_t>{42});
  EXPECT_EQ(m.RunningCount(), 0);
}

TEST(ScriptEntryPoints, StartCountSetsTheStackTopClampedToFour) {
  ScriptFilePtr file = Fixture_LoadScript("func F\nPush 100000\nSleep\n");
  const struct {
    int32_t count;
    int32_t top;
  } cases[] = {{0, -1}, {1, 0}, {4, 3}, {200, 3}, {-5, -1}};
  // None of these threads is run, so the checks see the stack just as the start left it. A count
  // of 200 is cut to 4, giving top 3, and -5 is raised to 0, giving top -1.
  for (const auto& c : cases) {
    RecordingScriptMachine m(file.get());
    ASSERT_EQ(m.StartScriptByIndex(0, nullptr, 0, c.count, 1, 2, 3, 4), 1);
    EXPECT_EQ(m.Thread(0).stackTop, c.top) << c.count;
    // The four values are written whatever the count, so entry 3 is 4 even when the top is -1.
    EXPECT_EQ(m.Thread(0).stack[3], 4);
  }
}

TEST(ScriptEntryPoints, RunNowRunsEverySlotOnce) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".statics 1\nfunc Count\nloop:\nPushStatic 0\nPush 1\nAdd\nPopStatic 0\nPush 0\nSleep\nJump loop\n"
      "func Other\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Count", nullptr, 1);
  EXPECT_EQ(m.Statics()[0], 1);
  // The counter sleeps for 0 ticks, so a pass with no time elapsed is enough to wake it for one
  // more round.
  m.StartScriptNoArgs("Other", nullptr, 1);  // also gives the counter a pass with 0 elapsed
  EXPECT_EQ(m.Statics()[0], 2);
  // With 0 the thread is set up without a pass, so the counter does not move.
  m.StartScriptNoArgs("Other", nullptr, 0);
  EXPECT_EQ(m.Statics()[0], 2);
}

TEST(ScriptEntryPoints, CallScriptWritesTheFirstFourEntriesBack) {
  ScriptFilePtr file = Fixture_LoadScript(
      "func Query\nAddLocal\nAddLocal\nAddLocal\nAddLocal\nPushLocal 1\nPush 10\nMultiply\nPopLocal 0\n"
      "Push 7\nPopLocal 3\nReturn\n"
      "func Slow\nAddLocal\nPush 5\nPopLocal 0\nPush 100\nSleep\nPush 6\nPopLocal 0\nReturn\n");
  RecordingScriptMachine m(file.get());
  // The variables go in as entries 0, 1 and 3, and the results come back through the same
  // pointers. A null pointer skips its entry.
  int32_t a = 1, b = 4, d = 9;
  EXPECT_EQ(m.CallScript("Query", &a, &b, nullptr, &d), 1);
  // Entry 1 times 10, stored in entry 0: 4 * 10 = 40. Entry 1 itself was not written, so b stays
  // 4.
  EXPECT_EQ(a, 40);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(m.RunningCount(), 0);
  int32_t s = 0;
  EXPECT_EQ(m.CallScript("Slow", &s, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(s, 5);  // the value at the moment it went to sleep
  // CallScript does not wait for a sleeping thread. It keeps its slot and finishes during the
  // three passes below, since 100 ms is 3 ticks.
  EXPECT_EQ(m.RunningCount(), 1);
  for (int i = 0; i < 3; ++i) m.RunAll(1);
  EXPECT_EQ(m.RunningCount(), 0);
  int32_t untouched = 3;
  EXPECT_EQ(m.CallScript("Missing", &untouched, nullptr, nullptr, nullptr), 0);
  // When the start fails nothing is written back, so the caller's own value can serve as a
  // default.
  EXPECT_EQ(untouched, 3);
}

TEST(ScriptEntryPoints, ForgetCallbackLeavesTheThreadSilent) {
  ScriptFilePtr file = Fixture_LoadScript("func F\nPush 40\nSleep\nPush 3\nReturn\n");
  RecordingScriptMachine m(file.get());
  RecordingCallback callback;
  m.StartScript("F", &callback, 1, 0, 0, 0, 0, 0);
  // The thread is still asleep here, with 40 ms giving 1 tick. It later returns 3 and frees its
  // slot as usual, but the callback object is no longer told.
  m.ForgetCallback(&callback);
  m.RunAll(1);
  m.RunAll(1);
  EXPECT_EQ(m.RunningCount(), 0);
  EXPECT_TRUE(callback.values.empty());
}

// --- Animation -------------------------------------------------------------------------------

TEST(ScriptAnimation, TurnTakesTheShortWayAndStopsAtTheTarget) {
  const struct {
    // The speed is per second; the two angles are in units of 65536 to a full turn.
    int32_t from, to, speed;
    std::vector<int32_t> angles;  // after each tick
  } cases[] = {
      // 100 to 65,500 is 136 backwards; 900 a second is 30 a tick.
      {100, 65500, 900, {70, 40, 10, 65516, 65500}},
      {65500, 100, 900, {65530, 24, 54, 84, 100}},
      {0, 90, 1200, {40, 80, 90}},
  };
  ScriptFilePtr file = Fixture_LoadScript(
      ".piece p\nfunc F\nAddLocal\nAddLocal\nAddLocal\nPushLocal 0\nTurnPieceNow p y\n"
      "PushLocal 2\nPushLocal 1\nTurnPiece p y\nReturn\n");
  for (const auto& c : cases) {
    RecordingScriptMachine m(file.get());
    int32_t from = c.from, to = c.to, speed = c.speed;
    // F reads the three values as locals 0 to 2, sets the angle at once and starts the turn. No
    // time elapses in this call, so the piece has not left its first angle yet.
    m.CallScript("F", &from, &to, &speed, nullptr);
    for (size_t tick = 0; tick < c.angles.size(); ++tick) {
      m.RunAll(1);
      // In the first case 10 - 30 wraps to 65516, which is 16 from the target, so the last step is
      // cut to 16 and ends on 65500.
      EXPECT_EQ(m.pieces[0].angle[1], c.angles[tick]) << c.from << " tick " << tick;
    }
    EXPECT_EQ(m.PieceStates()[0].turnSpeed[1], 0);
    // The speed is already 0 after the tick that reached the target. The pending mark is checked
    // after one further pass.
    m.RunAll(1);
    EXPECT_EQ(m.AnimationPending(), 0);
  }
}

TEST(ScriptAnimation, MoveEndsAtOrPastItsTarget) {
  // 1200 / 30 = 40 a tick. From 80 a full step would give 120, so the piece is held at 100; a
  // target of 80 is met exactly after two steps.
  ScriptFilePtr file = Fixture_LoadScript(
      ".piece p\nfunc F\nAddLocal\nAddLocal\nPushLocal 1\nPushLocal 0\nMovePiece p x\nReturn\n");
  const struct {
    int32_t target, speed;
    std::vector<int32_t> offsets;
  } cases[] = {{100, 1200, {40, 80, 100}}, {-100, 1200, {-40, -80, -100}}, {80, 1200, {40, 80}}};
  for (const auto& c : cases) {
    RecordingScriptMachine m(file.get());
    int32_t target = c.target, speed = c.speed;
    m.CallScript("F", &target, &speed, nullptr, nullptr);
    for (size_t tick = 0; tick < c.offsets.size(); ++tick) {
      m.RunAll(1);
      EXPECT_EQ(m.pieces[0].offset[0], c.offsets[tick]) << c.target << " tick " << tick;
    }
    EXPECT_EQ(m.PieceStates()[0].moveSpeed[0], 0);
  }
}

TEST(ScriptAnimation, SpinAcceleratesToItsSpeedAndStopSpinSlowsToRest) {
  ScriptFilePtr file = Fixture_LoadScript(
      ".piece p\nfunc Spin\nPush 300\nPush 1800\nSpinPiece p z\nReturn\n"
      "func Stop\nPush 600\nStopSpin p z\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("Spin", nullptr, 1);  // 10 a tick more each tick, up to 60
  int32_t angle = 0;
  const int32_t speeds[] = {10, 20, 30, 40, 50, 60, 60, 60};
  for (int32_t s : speeds) {
    m.RunAll(1);
    // The speed changes before it is applied, so the first tick already turns the piece by 10.
    angle += s;
    EXPECT_EQ(m.pieces[0].angle[2], angle);
    EXPECT_EQ(m.PieceStates()[0].turnSpeed[2], s);
  }
  m.StartScriptNoArgs("Stop", nullptr, 1);  // 20 a tick less each tick
  // From 60 the speed drops to 40 and then 20, and the piece still turns by those amounts: 330 +
  // 40 + 20 = 390.
  for (int32_t s : {40, 20}) {
    m.RunAll(1);
    angle += s;
    EXPECT_EQ(m.pieces[0].angle[2], angle);
  }
  // The third tick brings the speed to 0 before it is applied, so the angle stays where it was.
  m.RunAll(1);
  EXPECT_EQ(m.PieceStates()[0].turnSpeed[2], 0);
  EXPECT_EQ(m.pieces[0].angle[2], angle);
  m.RunAll(1);
  EXPECT_EQ(m.AnimationPending(), 0);
}

TEST(ScriptAnimation, PiecesOnBothSidesOfTheSixtyFourthMoveAndStop) {
  std::string source = ".piece";
  for (int i = 0; i < 70; ++i) source += " p" + std::to_string(i);
  // 1,200 a second is 40 a tick.
  source += "\nfunc F\n";
  // Each string starts with the target, which completes the "Push " put in front of it, and goes
  // on with the instruction. The "x" added at the end is the axis.
  for (const char* move : {"40\nMovePiece p1", "80\nMovePiece p63", "120\nMovePiece p64", "80\nMovePiece p69"})
    source += std::string("Push 1200\nPush ") + move + " x\n";
  source += "Return\n";
  ScriptFilePtr file = Fixture_LoadScript(source);
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("F", nullptr, 1);
  const int pieces[] = {1, 63, 64, 69};
  // One row per tick, one column per entry of the piece list. The targets are 40, 80, 120 and 80,
  // so pieces stop in different ticks and an early stop must not halt the others.
  const int32_t offsets[][4] = {{40, 40, 40, 40}, {40, 80, 80, 80}, {40, 80, 120, 80}};
  for (const auto& after : offsets) {
    m.RunAll(1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m.pieces[size_t(pieces[k])].offset[0], after[k]) << pieces[k];
  }
  // Pieces 62 and 65 lie next to the moving ones and were given no move, so a wrong piece index
  // would show here.
  EXPECT_EQ(m.pieces[62].offset[0], 0);
  EXPECT_EQ(m.pieces[65].offset[0], 0);
  m.RunAll(1);
  EXPECT_EQ(m.AnimationPending(), 0);
}

TEST(ScriptAnimation, NothingMovesWithZeroElapsed) {
  ScriptFilePtr file = Fixture_LoadScript(".piece p\nfunc F\nPush 900\nPush 900\nTurnPiece p x\nReturn\n");
  RecordingScriptMachine m(file.get());
  m.StartScriptNoArgs("F", nullptr, 1);
  // Animate is called directly, so no thread takes part. With 0 elapsed the turn must stay pending
  // rather than be dropped or finished.
  m.Animate(0);
  EXPECT_EQ(m.pieces[0].angle[0], 0);
  EXPECT_EQ(m.AnimationPending(), 1);
  m.Animate(2);  // two ticks at once
  // 900 / 30 = 30 a tick, times 2 ticks, is 60, well short of the target 900.
  EXPECT_EQ(m.pieces[0].angle[0], 60);
}

}  // namespace
