#include "audio/music.h"

#include <gtest/gtest.h>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "platform/threads.h"
#include "session/ingamepanels.h"
#include "tests/support/session_fixture.h"

namespace {
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

class MusicMood : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    g_now = 5000000;
    Sys_SetClock(FakeClock);
    Env_InitTimers(30);
    g_gameState->header.audioManager = &audio_;
    g_gameState->networkFlags = kNetFlagStartRequested;
    g_gameState->players[g_gameState->localPlayer].unitsAlive = 31;
    Game_ClearPanelCounters();
    Music_GetState() = {0, 20, 0};  // long since the last change, normal music chosen
  }
  void TearDown() override {
    g_gameState->header.audioManager = nullptr;
    g_gameState->networkFlags = 0;
    Game_LoadFlags().store(0);
    Sys_SetClock(nullptr);
  }
  // One run: a little more than a second later.
  void Run(int runs = 1) {
    for (int i = 0; i < runs; ++i) {
      g_now += 1100;
      Music_UpdateMood();
    }
  }
  AudioManager audio_;
};

TEST_F(MusicMood, ThirtyInTheLastFiveRunsIsNotABattleButThirtyOneIs) {
  Game_AddBattleActivity(30);  // six of our units lost in this run
  Run();
  Game_AddBattleActivity(1);
  Run();  // the 30 is in the last five runs now, the 1 still in the current one
  EXPECT_EQ(audio_.GetMusicMood(), 0);
  Run();
  EXPECT_EQ(audio_.GetMusicMood(), 1);
  EXPECT_EQ(Music_GetState().lastChosenMood, 1);
  EXPECT_EQ(Music_GetState().runsSinceChange, 0);
}

TEST_F(MusicMood, ThirtyUnitsNeverGetBattleMusic) {
  g_gameState->players[g_gameState->localPlayer].unitsAlive = 30;
  for (int i = 0; i < 10; ++i) {
    Game_AddBattleActivity(40);
    Run();
  }
  EXPECT_EQ(audio_.GetMusicMood(), 0);
}

TEST_F(MusicMood, AllThirtyRunsAbove50StartBattleMusicToo) {
  for (int i = 0; i < 8; ++i) {  // 6 a run: never above 30 in five runs, 48 in all
    Game_AddBattleActivity(6);
    Run();
  }
  EXPECT_EQ(audio_.GetMusicMood(), 0);
  Game_AddBattleActivity(6);
  Run();  // 54 in all
  EXPECT_EQ(audio_.GetMusicMood(), 1);
}

TEST_F(MusicMood, BattleMusicEndsAfterMoreThanSixtyQuietRuns) {
  audio_.SetMusicMood(1);
  Music_GetState() = {0, 0, 1};
  Run(60);
  EXPECT_EQ(audio_.GetMusicMood(), 1);
  Run();
  EXPECT_EQ(audio_.GetMusicMood(), 0);
}

TEST_F(MusicMood, RecentActivityKeepsTheBattleGoing) {
  audio_.SetMusicMood(1);
  Music_GetState() = {0, 0, 1};
  Run(59);
  Game_AddBattleActivity(1);
  Run(2);  // the 1 is in the last five runs at runs 61 to 65
  EXPECT_EQ(audio_.GetMusicMood(), 1);
  Run(4);
  EXPECT_EQ(audio_.GetMusicMood(), 1);
  Run();
  EXPECT_EQ(audio_.GetMusicMood(), 0);
}

TEST_F(MusicMood, OtherMoodsAreLeftAlone) {
  audio_.SetMusicMood(2);
  for (int i = 0; i < 5; ++i) {
    Game_AddBattleActivity(40);
    Run();
  }
  EXPECT_EQ(audio_.GetMusicMood(), 2);
}

TEST_F(MusicMood, NoRunWhileLoadingOutsideAGameOrWithinASecond) {
  Game_AddBattleActivity(3);
  Game_LoadFlags().store(kLoadThreadStarted);
  Run();
  EXPECT_EQ(g_gameState->panels.battleSlot, 0);
  Game_LoadFlags().store(kLoadThreadStarted | kLoadThreadDone);
  Run();
  EXPECT_EQ(g_gameState->panels.battleSlot, 1);
  EXPECT_EQ(g_gameState->panels.battleActivity[1], 0);  // the new slot starts empty
  EXPECT_EQ(g_gameState->panels.battleActivity[0], 3);
  g_now += 900;  // 27 timer units: not yet
  Music_UpdateMood();
  EXPECT_EQ(g_gameState->panels.battleSlot, 1);
  g_gameState->networkFlags = 0;
  Run();
  EXPECT_EQ(g_gameState->panels.battleSlot, 1);
  EXPECT_EQ(Game_GetBattleActivity(), 3);
}
}  // namespace
