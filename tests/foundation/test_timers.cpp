/*
 * Drives the timer table and the frame counter on a fake clock, then checks rectangle tests, line
 * skipping and thread start. The Timers fixture makes g_now the system time, so time passes only
 * when a test calls AdvanceMs. Periods are in timer units, milliseconds times rate divided by
 * 1000. Due timers fire inside Env_RunTimers, and Record notes the user value of each call in
 * g_fired, in firing order.
 */
#include "foundation/timers.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/environment.h"
#include "foundation/fixedmath.h"
#include "platform/threads.h"

namespace {
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

void AdvanceMs(uint64_t ms) { g_now += ms; }

std::vector<uintptr_t> g_fired;
void Record(uintptr_t user) { g_fired.push_back(user); }

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1'000'000;
    // The fake clock goes in before Env_InitTimers, so that the timers start on fake time.
    Sys_SetClock(FakeClock);
    g_fired.clear();
    Env_InitTimers(30);
  }
  void TearDown() override { Sys_SetClock(nullptr); }
};
}  // namespace

// 1,000,000 ms x 30 / 1000 gives 30,000 units, and 100 ms more add 3.
TEST_F(Timers, TimerTimeIsMillisecondsTimesRate) {
  EXPECT_EQ(Env_GetTickRate(), 30);
  EXPECT_EQ(Env_GetTicks(), 30'000u);
  AdvanceMs(100);
  EXPECT_EQ(Env_GetTicks(), 30'003u);
  EXPECT_EQ(Env_Get()->timerRate, 30);
}

TEST_F(Timers, TenSlotsThenEleventhRefusedAndFreedSlotReused) {
  for (int i = 0; i < kTimerSlots; ++i) EXPECT_EQ(Env_AddTimer(5, uintptr_t(i), Record), i);
  EXPECT_EQ(Env_AddTimer(5, 99, Record), -1);
  EXPECT_EQ(Env_RemoveTimer(3), 1);
  EXPECT_EQ(Env_TimerSlots()[3].period, -1);
  EXPECT_EQ(Env_AddTimer(7, 42, Record), 3);
  EXPECT_EQ(Env_TimerSlots()[3].user, 42u);
  EXPECT_EQ(Env_TimerSlots()[3].remaining, 7);
}

TEST_F(Timers, RemoveRefusesSlotsOutsideTheTable) {
  // Eleven adds: a count of adds would let slot 10 pass; the table has only 0 to 9.
  for (int i = 0; i < 11; ++i) Env_AddTimer(5, 0, Record);
  for (int slot : {-1, 10, 11, 1000}) EXPECT_EQ(Env_RemoveTimer(slot), 0) << slot;
  EXPECT_EQ(Env_RemoveTimer(9), 1);
  EXPECT_EQ(Env_RemoveTimer(0), 1);
}

TEST_F(Timers, RemoveRefusesSlotsNotYetHandedOut) {
  EXPECT_EQ(Env_RemoveTimer(0), 0);
  EXPECT_EQ(Env_AddTimer(5, 0, Record), 0);
  EXPECT_EQ(Env_AddTimer(5, 1, Record), 1);
  EXPECT_EQ(Env_RemoveTimer(2), 0);
  EXPECT_EQ(Env_RemoveTimer(1), 1);
  // The count is of adds, not of busy slots: a freed slot below it can be removed again.
  EXPECT_EQ(Env_RemoveTimer(1), 1);
  // Clearing also sets the count of adds back to zero, so slot 0 is refused again.
  Env_ClearTimers();
  EXPECT_EQ(Env_RemoveTimer(0), 0);
}

// No time has to pass: the first two runs happen at the same instant. The 3 units before the last
// run still give a single call.
TEST_F(Timers, PeriodZeroFiresOnEveryRun) {
  Env_AddTimer(0, 7, Record);
  Env_RunTimers();
  Env_RunTimers();
  AdvanceMs(100);
  Env_RunTimers();
  EXPECT_EQ(g_fired, (std::vector<uintptr_t>{7, 7, 7}));
}

TEST_F(Timers, NegativePeriodIsKeptAndNeverFires) {
  EXPECT_EQ(Env_AddTimer(-5, 3, Record), 0);
  EXPECT_EQ(Env_TimerSlots()[0].period, -5);
  EXPECT_EQ(Env_TimerSlots()[0].remaining, -5);
  for (int i = 0; i < 3; ++i) {
    AdvanceMs(1000);
    Env_RunTimers();
  }
  EXPECT_TRUE(g_fired.empty());
  // The slot reads as free, so the next timer takes it.
  EXPECT_EQ(Env_AddTimer(4, 8, Record), 0);
}

// 90 units pass at once. The timer fires once and starts again at 30; the 60 units beyond its
// period are dropped, not made up for with more calls.
TEST_F(Timers, SlowFrameFiresOnceAndRestartsWithFullPeriod) {
  Env_AddTimer(30, 1, Record);  // one second
  AdvanceMs(3000);              // three periods in one frame
  Env_RunTimers();
  EXPECT_EQ(g_fired.size(), 1u);
  EXPECT_EQ(Env_TimerSlots()[0].remaining, 30);
  AdvanceMs(900);  // 27 units: not yet
  Env_RunTimers();
  EXPECT_EQ(g_fired.size(), 1u);
  AdvanceMs(100);
  Env_RunTimers();
  EXPECT_EQ(g_fired.size(), 2u);
}

// If adding did not first charge the 6 units to slot 0, the next run would take 9 units off both
// timers, and the new one would fire 200 ms early.
TEST_F(Timers, AddRunsDueTimersFirstSoTheNewPeriodCountsFromNow) {
  Env_AddTimer(9, 1, Record);  // 300 ms
  AdvanceMs(200);              // 6 units
  Env_AddTimer(9, 2, Record);
  EXPECT_TRUE(g_fired.empty());
  EXPECT_EQ(Env_TimerSlots()[0].remaining, 3);
  EXPECT_EQ(Env_TimerSlots()[1].remaining, 9);
  AdvanceMs(100);
  Env_RunTimers();
  EXPECT_EQ(g_fired, (std::vector<uintptr_t>{1}));
  EXPECT_EQ(Env_TimerSlots()[1].remaining, 6);
}

namespace {
// -2 means that AddAnother has not run yet. -1 would not do, as Env_AddTimer returns it for a full
// table.
int g_addedSlot = -2;
void AddAnother(uintptr_t) {
  if (g_addedSlot == -2) g_addedSlot = Env_AddTimer(30, 5, Record);
}
void RemoveSlot(uintptr_t slot) { Env_RemoveTimer(int(slot)); }
}  // namespace

TEST_F(Timers, CallbackMayAddAndRemoveTimers) {
  g_addedSlot = -2;
  ASSERT_EQ(Env_AddTimer(3, 0, AddAnother), 0);
  ASSERT_EQ(Env_AddTimer(3, 1, RemoveSlot), 1);  // removes itself
  AdvanceMs(100);
  Env_RunTimers();
  // Slot 1 was still taken when slot 0's callback ran, so the new timer went to slot 2. The
  // removal came later, and the last add below gets slot 1.
  EXPECT_EQ(g_addedSlot, 2);
  EXPECT_EQ(Env_TimerSlots()[1].period, -1);
  EXPECT_EQ(Env_TimerSlots()[2].period, 30);
  EXPECT_EQ(Env_AddTimer(3, 0, Record), 1);
}

// The clock starts 100 ms below 2^32 and ends 100 ms above it; cut to 32 bits it would seem to
// jump back.
TEST_F(Timers, ClockPastThirtyTwoBitsKeepsTimersRunning) {
  g_now = (uint64_t(1) << 32) - 100;
  Env_InitTimers(30);
  Env_AddTimer(5, 1, Record);  // 166 ms
  AdvanceMs(200);
  Env_RunTimers();
  EXPECT_EQ(g_fired.size(), 1u);
}

TEST_F(Timers, ClearKeepsTheRate) {
  Env_InitTimers(60);
  Env_AddTimer(1, 0, Record);
  Env_ClearTimers();
  EXPECT_EQ(Env_GetTickRate(), 60);
  for (int i = 0; i < kTimerSlots; ++i) EXPECT_EQ(Env_TimerSlots()[i].period, -1);
}

// A second closes only when more than 1,000 ms are in, so the 25th frame, at exactly 1,000 ms,
// does not close it. 51 frames just reach the next report: 40 + 25 x 40 = 1,040.
TEST_F(Timers, FrameCounterReportsEachFullSecond) {
  Env_Get()->frames = {0, g_now, 0, 0};
  std::vector<int> reports;
  for (int i = 0; i < 51; ++i) {
    AdvanceMs(40);  // 25 frames a second
    int fps = Env_CountFrame();
    if (reports.empty() || fps != reports.back()) reports.push_back(fps);
  }
  // 26 frames reach 1,040 ms (the 26th crosses the second); then 25 a second, 40 ms carried.
  EXPECT_EQ(reports, (std::vector<int>{0, 26, 25}));
}

TEST_F(Timers, FrameCounterShowsNoSpikeAfterALongPause) {
  Env_Get()->frames = {0, g_now, 0, 0};
  for (int i = 0; i < 51; ++i) {
    AdvanceMs(40);
    Env_CountFrame();
  }
  ASSERT_EQ(Env_Get()->frames.framesPerSecond, 25);
  // The 40 ms carried over and the 2,500 ms are together held at 1,000, which does not close the
  // second. The next 40 ms make 1,040, so it closes and 40 are carried again.
  AdvanceMs(2500);
  EXPECT_EQ(Env_CountFrame(), 25);  // the pause counts as one second, not yet over
  AdvanceMs(40);
  // The second after the pause closes with the two frames counted since: no upward spike.
  EXPECT_EQ(Env_CountFrame(), 2);
  EXPECT_EQ(Env_Get()->frames.accumulated, 40);
}

TEST(EnvRects, EdgesBelongToTheRectangle) {
  EnvRect r{10, 20, 30, 40};
  struct Case {
    int x, y, in;
  } cases[] = {{10, 20, 1}, {30, 40, 1}, {30, 20, 1}, {31, 40, 0}, {9, 30, 0}, {20, 41, 0}, {20, 19, 0}};
  for (const Case& c : cases) EXPECT_EQ(Env_PointInRect(r, c.x, c.y), c.in) << c.x << "," << c.y;
  EXPECT_EQ(Env_RectInRect({10, 20, 30, 40}, r), 1);
  EXPECT_EQ(Env_RectInRect({11, 21, 31, 39}, r), 0);
  EXPECT_EQ(Env_RectsOverlap(r, {30, 40, 50, 60}), 1);  // one shared corner pixel
  EXPECT_EQ(Env_RectsOverlap(r, {31, 20, 50, 40}), 0);
  // The larger rectangle has no corner inside r, so looking only for its corners there would miss
  // this overlap.
  EXPECT_EQ(Env_RectsOverlap(r, {0, 0, 100, 100}), 1);
}

TEST(EnvSkipLines, NewlinesAndZerosEndLines) {
  const char twoLines[] = "first\nsecond";
  EXPECT_EQ(Env_SkipLines(twoLines, 1), twoLines + 6);
  EXPECT_EQ(Env_SkipLines(twoLines, 0), twoLines);
  // A zero ends a line here, not the text, so the caller must not ask for more lines than the
  // buffer holds.
  const char packed[] = "ab\0cde\0f";
  EXPECT_EQ(Env_SkipLines(packed, 1), packed + 3);
  EXPECT_EQ(Env_SkipLines(packed, 2), packed + 7);
}

namespace {
struct ThreadResult {
  SysEvent done;
  int firstRandom = -1;
};
void ThreadBody(void* argument) {
  auto* result = static_cast<ThreadResult*>(argument);
  result->firstRandom = Rand_Next();
  // Set last, so that the number is in place when the waiting thread reads it.
  result->done.Set();
}
}  // namespace

TEST(EnvStartThread, RunsWithItsOwnRandomGeneratorFromSeedOne) {
  // Seeds the testing thread's generator only; a generator shared with the new thread would not
  // give the first number of seed 1.
  Rand_Seed(999);
  ThreadResult result;
  ASSERT_EQ(Env_StartThread(ThreadBody, 32768, &result), 1);
  ASSERT_TRUE(result.done.WaitFor(5000));
  EXPECT_EQ(result.firstRandom, 41);  // (1 x 214013 + 2531011) >> 16
}
