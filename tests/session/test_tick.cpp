/*
 * Pins down how real time becomes game ticks and what each tick then does. The first fixture
 * drives a fake timer through Game_CountDueTicks, which turns elapsed units, speed, remote lag and
 * a fractional carry into ticksDue. The second replaces the tick passes with recorders, so
 * Game_RunTick and Game_RunFrame can be checked for the exact order of their steps. The third
 * covers changes of speed and pause, made locally or received as a message. All three work on the
 * shared g_gameState, so each test starts from a fresh one, and whatever is faked outside it has
 * to be undone.
 */
#include "session/tick.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/surface.h"
#include "graphics/view.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "session/campaign.h"
#include "session/frame.h"
#include "tests/support/session_fixture.h"

namespace {

// At speed s one timer unit is worth s / 10 ticks. The whole part of the sum becomes ticksDue and
// the fraction waits in tickCarry for the next count.
class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    FakeClock_Install();
    // Counting starts from the fake clock's present reading. Without this the first Frame would
    // also count the distance from whatever lastTimerTime held before.
    g_gameState->clock.lastTimerTime = int32_t(Env_GetTicks());
  }
  void TearDown() override { FakeClock_Remove(); }

  GameClock& clock() { return g_gameState->clock; }
  // Both speeds are set together because a current speed below the requested one sets
  // kClockBelowRequested and can be raised during a test.
  void SetSpeeds(int speed) {
    clock().requestedSpeed = uint16_t(speed);
    clock().currentSpeed = uint16_t(speed);
  }
  // One frame of the given length; the ticks that frame runs.
  int Frame(int units) {
    // The clock moves first, since a count covers only the time already passed since the previous
    // one. No ticks are run here, so gameTime stays where the test put it.
    FakeClock_AdvanceUnits(units);
    Game_CountDueTicks();
    return clock().ticksDue;
  }
};

TEST_F(Scheduler, ElapsedTimeIsMeasuredFromTheLastCount) {
  FakeClock_AdvanceUnits(7);
  Game_CountDueTicks();
  EXPECT_EQ(clock().elapsedTimerUnits, 7);
  EXPECT_EQ(clock().lastTimerTime, int32_t(Env_GetTicks()));
  // The first count moved lastTimerTime up to now, so counting again at the same instant finds
  // nothing. Time is consumed once.
  Game_CountDueTicks();
  EXPECT_EQ(clock().elapsedTimerUnits, 0);
  EXPECT_EQ(clock().ticksDue, 0);
}

// Thirty units at speed 10 are worth 30 ticks. Five run and the other 25 are dropped, which is why
// the carry ends at 0 and the frame counts as one overload.
TEST_F(Scheduler, LongFrameAtNormalSpeedIsCappedAtFive) {
  EXPECT_EQ(Frame(30), 5);
  EXPECT_EQ(clock().overloadCounter, 1);
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.0f);
}

// The ticks above the cap are lost, not owed: the second frame gives 2, where a kept backlog of 5
// would have brought it to the cap again.
TEST_F(Scheduler, CapDropsWholeTicksButKeepsTheFraction) {
  SetSpeeds(15);
  EXPECT_EQ(Frame(7), 5);  // 10.5 ticks due
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.5f);
  EXPECT_EQ(Frame(1), 2);  // 1.5 + 0.5
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.0f);
}

// The expected total is speed * frames / 10, for example 7 * 3000 / 10 = 2100.
struct RateCase {
  int speed;
  int frames;  // one timer unit each
  int expectedTicks;
};

class SchedulerRate : public Scheduler, public ::testing::WithParamInterface<RateCase> {};

// The carry is added to in every frame, so a rounding error that built up over thousands of frames
// would show here as a tick too many or too few.
TEST_P(SchedulerRate, OneUnitFramesGiveExactlySpeedTenthsOfATickPerUnit) {
  const RateCase& c = GetParam();
  SetSpeeds(c.speed);
  int total = 0;
  for (int i = 0; i < c.frames; ++i) {
    int due = Frame(1);
    EXPECT_LE(due, kMaxTicksPerFrame);
    total += due;
  }
  EXPECT_EQ(total, c.expectedTicks);
  EXPECT_EQ(clock().currentSpeed, c.speed);
}

// Speeds 1, 7, 9, 17 and 19 give tenths that a binary float can't hold exactly, so they get long
// runs. For 10 and 15 the step is exact and a short run is enough.
INSTANTIATE_TEST_SUITE_P(Speeds, SchedulerRate,
                         ::testing::Values(RateCase{10, 30, 30}, RateCase{1, 3000, 300}, RateCase{7, 3000, 2100},
                                           RateCase{9, 3000, 2700}, RateCase{15, 40, 60},
                                           RateCase{17, 3000, 5100}, RateCase{19, 3000, 5700},
                                           RateCase{20, 3000, 6000}));

// Each unit adds 0.1, so nine leave about 0.9 and the tenth completes a tick. The sum must count
// as a whole tick although ten float steps of 0.1 need not add up to exactly 1. Later rounds show
// that the rhythm does not shift.
TEST_F(Scheduler, SpeedOneRunsATickEveryTenUnits) {
  SetSpeeds(1);
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Frame(1), 0) << "round " << round << " unit " << i;
    EXPECT_EQ(Frame(1), 1) << "round " << round;
  }
}

// The first unit gives 1.5, so one tick runs and 0.5 stays. The second gives 1.5 + 0.5 = 2 and
// leaves nothing, and the pattern starts over.
TEST_F(Scheduler, SpeedFifteenAlternatesOneAndTwo) {
  SetSpeeds(15);
  std::vector<int> got;
  for (int i = 0; i < 6; ++i) got.push_back(Frame(1));
  EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2, 1, 2}));
}

// The counter has to pass 10, not just reach it: ten overloads change nothing, the eleventh takes
// one off currentSpeed and restarts the count. The requested speed is kept as the level to climb
// back to.
TEST_F(Scheduler, ElevenOverloadedFramesLowerTheSpeedByOne) {
  for (int i = 0; i < 10; ++i) Frame(30);
  EXPECT_EQ(clock().overloadCounter, 10);
  EXPECT_EQ(clock().currentSpeed, 10);
  Frame(30);
  EXPECT_EQ(clock().overloadCounter, 0);
  EXPECT_EQ(clock().currentSpeed, 9);
  EXPECT_EQ(clock().requestedSpeed, 10);
  EXPECT_EQ(clock().clockFlags & kClockBelowRequested, 0) << "bit 2 follows at the next count";
  Frame(1);
  EXPECT_NE(clock().clockFlags & kClockBelowRequested, 0);
}

// A hundred units at speed 1 are 10 ticks, over the cap, so every frame is an overload. The
// eleventh still resets the counter even though the speed has no room to fall.
TEST_F(Scheduler, OverloadNeverLowersBelowOne) {
  SetSpeeds(1);
  for (int i = 0; i < 11; ++i) Frame(100);
  EXPECT_EQ(clock().currentSpeed, 1);
  EXPECT_EQ(clock().overloadCounter, 0);
}

// Relaxed frames count the same balance downwards. Recovery is slower than slowing down: it takes
// 101 frames to gain a step and 11 to lose one.
TEST_F(Scheduler, HundredAndOneRelaxedFramesRaiseTheSpeedUpToTheRequested) {
  clock().requestedSpeed = 10;
  clock().currentSpeed = 9;
  for (int i = 0; i < 100; ++i) Frame(0);
  EXPECT_EQ(clock().overloadCounter, -100);
  EXPECT_EQ(clock().currentSpeed, 9);
  EXPECT_NE(clock().clockFlags & kClockBelowRequested, 0);
  Frame(0);
  EXPECT_EQ(clock().overloadCounter, 0);
  EXPECT_EQ(clock().currentSpeed, 10);
  // A second full run reaches the threshold again, this time with both speeds equal, so the raise
  // has to stop at requestedSpeed.
  for (int i = 0; i < 101; ++i) Frame(0);
  EXPECT_EQ(clock().currentSpeed, 10) << "never above the requested speed";
  EXPECT_EQ(clock().clockFlags & kClockBelowRequested, 0);
}

TEST_F(Scheduler, PauseRunsNothingAndKeepsTheBalanceButUpdatesTheCarry) {
  SetSpeeds(15);
  clock().overloadCounter = 3;
  clock().clockFlags |= kClockPaused;
  EXPECT_EQ(Frame(1), 0);
  EXPECT_EQ(clock().overloadCounter, 3);
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.5f);
  EXPECT_EQ(Frame(30), 0);
  EXPECT_EQ(clock().overloadCounter, 3);
}

// With the last count 50 units in the future the elapsed time is negative. It is stored as it is,
// but ticksDue must not go below 0 and the carry must stay within [0, 1), or later frames would
// have to pay the debt off.
TEST_F(Scheduler, ClockGoingBackRunsNoTicks) {
  clock().lastTimerTime = int32_t(Env_GetTicks()) + 50;
  Game_CountDueTicks();
  EXPECT_EQ(clock().ticksDue, 0);
  EXPECT_EQ(clock().elapsedTimerUnits, -50);
  EXPECT_GE(clock().tickCarry, 0.0f);
  EXPECT_LT(clock().tickCarry, 1.0f);
}

// The expected values fit a factor of (3600 - lag) / 2700, at most 1 and at least 0.01. A lag of
// 2250 gives 0.5, so 4 units run 2 ticks. From 3573 on the floor holds: 4 * 0.01 = 0.04 of a tick.
// At 900 the slowed flag is already set while the factor is still 1.
struct LagCase {
  int32_t lag;
  bool slowed;
  int expectedTicks;  // over 4 units at speed 10
  float expectedCarry;
};

class SchedulerLag : public Scheduler, public ::testing::WithParamInterface<LagCase> {};

// One count is enough to see the effect, so the lag is measured before the rate is worked out in
// that same count.
TEST_P(SchedulerLag, RemoteLagScalesTheRate) {
  const LagCase& c = GetParam();
  clock().gameTime = 10000;
  Player& remote = Fixture_AddPlayer(3, kControllerRemote, 300);
  remote.unitsAlive = 1;
  remote.reportedGameTime = 10000 - c.lag;
  EXPECT_EQ(Frame(4), c.expectedTicks);
  EXPECT_NEAR(clock().tickCarry, c.expectedCarry, 1e-5);
  EXPECT_EQ(g_gameState->remoteLag, c.lag);
  EXPECT_EQ(g_gameState->slowestRemotePlayer, &remote);
  EXPECT_EQ((clock().clockFlags & kClockLagSlowed) != 0, c.slowed);
}

INSTANTIATE_TEST_SUITE_P(Lags, SchedulerLag,
                         ::testing::Values(LagCase{899, false, 4, 0.0f}, LagCase{900, true, 4, 0.0f},
                                           LagCase{2250, true, 2, 0.0f}, LagCase{3573, true, 0, 0.04f},
                                           LagCase{3600, true, 0, 0.04f}, LagCase{5000, true, 0, 0.04f}));

// The two players to be ignored report time 0, a lag of 5000, so counting either by mistake would
// beat the 1000 of the two valid ones.
TEST_F(Scheduler, SlowestRemotePlayerIgnoresPlayersWithoutUnitsAndLocalOnesAndTakesTheFirstOnTies) {
  clock().gameTime = 5000;
  Player& noUnits = Fixture_AddPlayer(0, kControllerRemote, 100);
  noUnits.reportedGameTime = 0;
  Player& local = Fixture_AddPlayer(1, kControllerComputer, 101);
  local.unitsAlive = 3;
  local.reportedGameTime = 0;
  Player& first = Fixture_AddPlayer(2, kControllerRemote, 102);
  first.unitsAlive = 1;
  first.reportedGameTime = 4000;
  Player& second = Fixture_AddPlayer(5, kControllerRemote, 105);
  second.unitsAlive = 1;
  second.reportedGameTime = 4000;
  Game_CountDueTicks();
  EXPECT_EQ(g_gameState->slowestRemotePlayer, &first);
  EXPECT_EQ(g_gameState->remoteLag, 1000);

  // Once nobody qualifies, the pointer and the lag must be cleared, not left at the last result,
  // or the game would go on waiting for a player without units.
  first.unitsAlive = 0;
  second.unitsAlive = 0;
  Game_CountDueTicks();
  EXPECT_EQ(g_gameState->slowestRemotePlayer, nullptr);
  EXPECT_EQ(g_gameState->remoteLag, 0);
}

// The true lag, 100 - INT32_MIN, is 2147483748 and does not fit in 32 bits. It has to saturate at
// INT32_MAX, since a wrapped, negative lag would look like a player who is ahead.
TEST_F(Scheduler, AnAbsurdReportedTimeSlowsTheGameToTheFloorWithoutOverflow) {
  clock().gameTime = 100;
  Player& remote = Fixture_AddPlayer(3, kControllerRemote, 300);
  remote.unitsAlive = 1;
  remote.reportedGameTime = INT32_MIN;
  EXPECT_EQ(Frame(4), 0);
  EXPECT_EQ(g_gameState->remoteLag, INT32_MAX);
  EXPECT_NE(clock().clockFlags & kClockLagSlowed, 0);
}

// Slowed and normal frames share one carry, so the half tick gathered during the lag counts
// towards the first normal frame.
TEST_F(Scheduler, CarryLeftByTheLagPathCarriesOnWhenTheLagEnds) {
  clock().gameTime = 10000;
  Player& remote = Fixture_AddPlayer(3, kControllerRemote, 300);
  remote.unitsAlive = 1;
  remote.reportedGameTime = 10000 - 2250;  // factor 0.5: 0.5 ticks per unit at speed 10
  EXPECT_EQ(Frame(1), 0);
  EXPECT_NEAR(clock().tickCarry, 0.5f, 1e-6);
  remote.reportedGameTime = 10000;  // caught up
  EXPECT_EQ(Frame(1), 1);           // 1 + 0.5
  EXPECT_NEAR(clock().tickCarry, 0.5f, 1e-6);
  EXPECT_EQ(clock().clockFlags & kClockLagSlowed, 0);
}

// ---- one tick's passes ----

std::vector<std::string> g_calls;

// The replacement passes capture nothing, so they log to the namespace-level g_calls. A test
// compares the whole log, which catches a missing, repeated or misplaced pass alike.
class TickOrder : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    // The pass table and g_sendPacing live outside the game state, so a fresh state does not
    // restore them. They are copied here and put back in TearDown, or later tests would run the
    // recorders.
    saved_ = Game_TickPasses();
    savedPacing_ = g_sendPacing;
    TickPasses& p = Game_TickPasses();
    p.processMessages = [] { g_calls.push_back("messages"); return 0; };
    p.updateUnits = [] { g_calls.push_back("units"); };
    p.updateProjectiles = [] { g_calls.push_back("projectiles"); };
    p.updateEffects = [] { g_calls.push_back("effects"); };
    p.updatePlayers = [] { g_calls.push_back("players"); };
    p.updateFeatures = [] { g_calls.push_back("features"); };
    p.updateAnims = [] { g_calls.push_back("anims"); };
    p.updateWind = [] { g_calls.push_back("wind"); };
    p.updateMeteors = [] { g_calls.push_back("meteors"); };
    p.updateCamera = [] { g_calls.push_back("camera"); };
    p.updateParticles = [] { g_calls.push_back("particles"); };
    p.blinkRadar = [] { g_calls.push_back("radar"); };
    p.shareAlliedResources = [](int player) { g_calls.push_back("share " + std::to_string(player)); };
    p.pumpQueues = [](int force) { g_calls.push_back("pump " + std::to_string(force)); return 1; };
    p.scrollMessages = [] { g_calls.push_back("scroll"); return 0; };
    p.expireSightSources = [] { g_calls.push_back("sight"); };
    g_calls.clear();
  }
  void TearDown() override {
    Game_TickPasses() = saved_;
    g_sendPacing = savedPacing_;
  }
  TickPasses saved_;
  int32_t savedPacing_;
};

// The order matters as much as the names, since the logs are compared element by element.
const std::vector<std::string> kWorldPasses = {"units",   "projectiles", "effects", "players", "features",
                                               "anims",   "wind",        "meteors", "camera",  "particles",
                                               "radar"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// With two ticks due the full set of passes runs twice in sequence, not each pass twice, and the
// closing steps follow once. Game time grows by one per tick: 41 + 2 = 43.
TEST_F(TickOrder, SinglePlayerTickRunsTheWorldPassesThenTheAfterTicksSteps) {
  g_gameState->clock.ticksDue = 2;
  g_gameState->clock.gameTime = 41;
  Game_RunTick(0);
  EXPECT_EQ(g_calls, Concat({kWorldPasses, kWorldPasses, {"scroll", "sight"}}));
  EXPECT_EQ(g_gameState->clock.gameTime, 43);
}

// Messages come in before the world moves, and sharing and sending follow it. The share step is
// handed the local player's index, here 4.
TEST_F(TickOrder, NetworkTickReceivesFirstAndSharesAndPumpsLastWhilePacingIsOn) {
  g_gameState->localPlayer = 4;
  g_gameState->clock.ticksDue = 1;
  g_sendPacing = 1;
  Game_RunTick(1);
  EXPECT_EQ(g_calls, Concat({{"messages"}, kWorldPasses, {"share 4", "pump 0", "scroll", "sight"}}));
}

TEST_F(TickOrder, NetworkTickWithPacingOffNeitherSharesNorPumps) {
  g_gameState->clock.ticksDue = 1;
  g_sendPacing = 0;
  Game_RunTick(1);
  EXPECT_EQ(g_calls, Concat({{"messages"}, kWorldPasses, {"scroll", "sight"}}));
}

// Receiving messages belongs to a tick, so a network game with none due does not process them
// here, and game time stands still.
TEST_F(TickOrder, AfterTicksStepsRunAlsoWhenNoTickIsDue) {
  g_gameState->clock.ticksDue = 0;
  g_gameState->clock.gameTime = 8;
  Game_RunTick(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"scroll", "sight"}));
  EXPECT_EQ(g_gameState->clock.gameTime, 8);
}

// The frame, not the tick driver: the steps after the ticks run in every in-game frame, once,
// whether ticks ran, none was due, the game is paused or a menu holds it.
TEST_F(TickOrder, EveryFrameRunsTheAfterTicksStepsOnce) {
  // The paused and held cases let 3 units pass, worth 3 ticks at speed 10, so an empty world log
  // proves that the ticks were held back and not simply absent.
  struct Case {
    const char* name;
    uint16_t inGameFlags;
    uint16_t clockFlags;
    uint16_t networkFlags;
    int units;  // timer units since the last count; at speed 10 one unit is one tick
    std::vector<std::string> calls;
  };
  const std::vector<std::string> after = {"scroll", "sight"};
  const Case cases[] = {
      {"no tick due", 0, 0, 0, 0, after},
      {"paused", 0, kClockPaused, 0, 3, after},
      {"a menu holds the game", kInGameMenuHolds, 0, 0, 3, after},
      {"paused network game", 0, kClockPaused, kNetFlagNetworkGame, 3, after},
      {"network game, no tick due", 0, 0, kNetFlagNetworkGame, 0, after},
      {"one tick", 0, 0, 0, 1, Concat({kWorldPasses, after})},
  };
  FakeClock_Install();
  GameState& gs = *g_gameState;
  for (const Case& k : cases) {
    gs.inGameFlags = k.inGameFlags;
    gs.clock.clockFlags = k.clockFlags;
    gs.networkFlags = k.networkFlags;
    // The cases share one game state. Clearing the carry and moving the last count up to now
    // leaves k.units as the only source of ticks.
    gs.clock.tickCarry = 0.0f;
    gs.clock.lastTimerTime = int32_t(Env_GetTicks());
    FakeClock_AdvanceUnits(k.units);
    g_calls.clear();
    Game_RunFrame();
    EXPECT_EQ(g_calls, k.calls) << k.name;
  }
  // This fixture's TearDown does not remove the fake clock, so each test that installs it has to
  // do so itself.
  FakeClock_Remove();
}

// The frame scrolls the view by the arrow keys unless a menu holds the game, then draws it: the
// top bar's energy figure steps an eighth of the way to the stock in every frame.
TEST_F(TickOrder, EveryFrameScrollsTheViewUnlessAMenuHoldsTheGameAndDrawsIt) {
  GameState& gs = *g_gameState;
  Surface* screen = Gfx_CreateSurface("OFFSCREEN", 640, 480);
  gs.offscreen = screen;
  View_SetViewport(640, 480);
  gs.map.widthPixels = gs.map.heightPixels = 2048;
  gs.scrollspeed = 10;
  gs.players[0].energy = 800;
  gs.players[0].energyStorage = 1000;
  FakeClock_Install();
  gs.clock.lastTimerTime = int32_t(Env_GetTicks());
  Input_SetMouseState(MouseEvent{320, 240, 0, 0, 512, 0});
  Win_SetKeyHeld(WIN_KEY_RIGHT, true);
  // The energy figure is cut to whole numbers: 800 / 8 = 100, then 100 + 700 / 8 = 187.5 shows as
  // 187, then 187 + 613 / 8 gives 263. It moves in the held frame too, which shows that this frame
  // is still drawn. The last frame scrolls 4 units, 40 pixels, from 20 to 60.
  struct Case {
    uint16_t inGameFlags;
    int32_t viewX;
    float energyShown;
  } cases[] = {{0, 20, 100},
               {kInGameMenuHolds, 20, 187},
               // The held frame counted no timer units, so this frame's count takes both frames'.
               {0, 60, 263}};
  for (const Case& c : cases) {
    gs.inGameFlags = c.inGameFlags;
    FakeClock_AdvanceUnits(2);  // 2 timer units at scroll speed 10: 20 pixels
    Game_RunFrame();
    EXPECT_EQ(gs.camera.viewX, c.viewX);
    EXPECT_EQ(gs.view.hud.energyShown, c.energyShown);
  }
  Win_SetKeyHeld(WIN_KEY_RIGHT, false);
  Input_SetMouseState(MouseEvent{});
  FakeClock_Remove();
  // The game state and the draw target let go of the surface before it is freed, so neither is
  // left pointing at released memory.
  gs.offscreen = nullptr;
  Gfx_ResetDrawTarget();
  Gfx_FreeSurface(screen);
}

TEST_F(TickOrder, PassesBookTheirTimeToTheProfiler) {
  FakeClock_Install();
  // The fake clock stands still during the tick, so the 12 counts set up here are all there is to
  // book. Units is the first pass of a single-player tick and takes them.
  g_gameState->profiler.timeStamp = Sys_GetTickCount() - 12;
  g_gameState->clock.ticksDue = 1;
  Game_RunTick(0);
  EXPECT_EQ(g_gameState->profiler.accumulators[kProfileUnits], 12) << "the first booking takes the time since the stamp";
  EXPECT_EQ(g_gameState->profiler.timeStamp, Sys_GetTickCount());
  FakeClock_Remove();
}

// ---- game speed ----

class Speed : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    Net_Outbox().clear();
  }
  GameClock& clock() { return g_gameState->clock; }
  // Head is the next slot to write and tail the oldest entry. Adding the ring size keeps the
  // difference from going negative after head wraps: head 1 and tail size - 1 give 2.
  int MessageCount() {
    const PlayerMessageRing& r = g_gameState->messages;
    return (r.head - r.tail + kMessageRingSize) % kMessageRingSize;
  }
  // The newest entry lies one slot behind head, and the added size turns head 0 into the last
  // slot. Use it only after a message was posted, since it does not check for an empty ring.
  const char* LastMessage() {
    const PlayerMessageRing& r = g_gameState->messages;
    return r.entries[(r.head + kMessageRingSize - 1) % kMessageRingSize].text;
  }
  // The 77 is the id that outgoing messages must carry as their sender.
  void MakeNetworkGame() {
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    Fixture_AddPlayer(0, kControllerHuman, 77);
  }
};

// Negative input needs the clamp before the value is narrowed: -7 as a uint16_t is 65529, which
// would end up at the top limit instead of 1.
TEST_F(Speed, SetSpeedClampsToOneToTwenty) {
  Game_SetSpeed(25, 0);
  EXPECT_EQ(clock().requestedSpeed, 20);
  EXPECT_EQ(clock().currentSpeed, 20);
  Game_SetSpeed(0, 0);
  EXPECT_EQ(clock().requestedSpeed, 1);
  Game_SetSpeed(-7, 0);
  EXPECT_EQ(clock().requestedSpeed, 1);
}

// The number shown is the distance from normal speed 10, so 13 reads +3 and 7 reads -3. The
// padding and the trailing newline are part of the expected text, and the normal text has no
// newline.
TEST_F(Speed, SpeedMessageTexts) {
  char text[64];
  Game_FormatSpeedText(10, text, sizeof text);
  EXPECT_STREQ(text, "Game Speed Normal");
  Game_FormatSpeedText(13, text, sizeof text);
  EXPECT_STREQ(text, "Game Speed  +3\n");
  Game_FormatSpeedText(7, text, sizeof text);
  EXPECT_STREQ(text, "Game Speed   -3\n");
}

// Asking for the speed already requested posts nothing, but it still undoes an automatic slowdown
// by lifting the current speed from 8 back to 13.
TEST_F(Speed, ChangePostsTheMessageSameSpeedOnlyResetsTheCurrentSpeed) {
  Game_SetSpeed(13, 0);
  EXPECT_EQ(MessageCount(), 1);
  EXPECT_STREQ(LastMessage(), "Game Speed  +3\n");
  EXPECT_EQ(g_gameState->messages.entries[0].flags & kMessageKindMask, 2);
  clock().currentSpeed = 8;
  Game_SetSpeed(13, 0);
  EXPECT_EQ(MessageCount(), 1);
  EXPECT_EQ(clock().currentSpeed, 13);
}

// The second argument decides whether the change is sent. In the message the second byte 1 marks a
// speed change and the third holds the new speed.
TEST_F(Speed, BroadcastSendsOneSpeedMessageFromTheLocalPlayer) {
  MakeNetworkGame();
  Game_SetSpeed(12, 1);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].from, 77);
  EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x19, 1, 12}));
  Game_SetSpeed(12, 0);
  EXPECT_EQ(Net_Outbox().size(), 1u);
}

// At a limit the step changes nothing and so must not send either. Only the one real step down, 20
// to 19, reaches the outbox before the last call.
TEST_F(Speed, SpeedUpAndDownStopAtTheLimitsAndSendNothingThere) {
  MakeNetworkGame();
  Game_SetSpeed(20, 0);
  Game_SpeedUp();
  EXPECT_TRUE(Net_Outbox().empty());
  EXPECT_EQ(clock().requestedSpeed, 20);
  Game_SpeedDown();
  EXPECT_EQ(clock().requestedSpeed, 19);
  ASSERT_EQ(Net_Outbox().size(), 1u);
  EXPECT_EQ(Net_Outbox()[0].bytes, (std::vector<uint8_t>{0x19, 1, 19}));
  Game_SetSpeed(1, 0);
  Game_SpeedDown();
  EXPECT_EQ(clock().requestedSpeed, 1);
  EXPECT_EQ(Net_Outbox().size(), 1u);
  Game_SpeedUp();
  EXPECT_EQ(clock().requestedSpeed, 2);
}

// Sending a received change on again would make the machines answer each other, so the outbox must
// stay empty. The value from the wire passes through the same clamp: 200 becomes 20.
TEST_F(Speed, ReceivedSpeedChangeIsAppliedWithoutEcho) {
  MakeNetworkGame();
  const uint8_t change[3] = {0x19, 1, 14};
  Game_ApplySpeedMessage(change);
  EXPECT_EQ(clock().requestedSpeed, 14);
  EXPECT_EQ(clock().currentSpeed, 14);
  EXPECT_TRUE(Net_Outbox().empty());
  const uint8_t tooFast[3] = {0x19, 1, 200};
  Game_ApplySpeedMessage(tooFast);
  EXPECT_EQ(clock().requestedSpeed, 20);
}

// A second byte of 0 marks a pause change, so the third byte must not be taken for a speed:
// requestedSpeed stays 10. Resuming with 2 instead of 0 shows that the higher bits are ignored.
TEST_F(Speed, ReceivedPauseChangeSetsAndClearsThePauseBit) {
  const uint8_t pause[3] = {0x19, 0, 1};
  const uint8_t resume[3] = {0x19, 0, 2};  // only bit 0 counts
  Game_ApplySpeedMessage(pause);
  EXPECT_NE(clock().clockFlags & kClockPaused, 0);
  EXPECT_EQ(clock().requestedSpeed, 10);
  Game_ApplySpeedMessage(resume);
  EXPECT_EQ(clock().clockFlags & kClockPaused, 0);
}

// The skirmish half keeps the chosen speed 4 and loses only the carry. The multiplayer half puts
// both speeds back to 10, including a current speed that had dropped to 2.
TEST_F(Speed, NetworkResetSetsNormalSpeedOnlyInMultiplayerAndAlwaysClearsTheCarry) {
  Campaign_Create(kGameTypeSkirmish);
  Game_SetSpeed(4, 0);
  clock().tickCarry = 0.7f;
  Game_ResetClockForNetwork();
  EXPECT_EQ(clock().requestedSpeed, 4);
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.0f);
  Campaign_Create(kGameTypeMultiplayer);
  clock().tickCarry = 0.3f;
  clock().currentSpeed = 2;
  Game_ResetClockForNetwork();
  EXPECT_EQ(clock().requestedSpeed, 10);
  EXPECT_EQ(clock().currentSpeed, 10);
  EXPECT_FLOAT_EQ(clock().tickCarry, 0.0f);
}

}  // namespace
