/*
 * Steps animation cursors with Anim_UpdateAll and checks where each one stands after a pass. The
 * tests take a fresh game state, start cursors with Anm_StartSequence and run passes, which reach
 * a cursor through the textures' anims list and its animCount.
 */
#include "world/animplay.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "tests/support/session_fixture.h"

namespace {

TEST(AnimPlayers, EveryListedCursorStepsOneTickPerPass) {
  Fixture_FreshGameState();
  // The durations add up to 6 ticks, so tick 6 brings the looping cursor back to frame 0 and tick
  // 8 to frame 1.
  AnmSequenceEntry spinFrames[] = {{nullptr, 2}, {nullptr, 1}, {nullptr, 3}};
  AnmSequence spin{3, 1, "spin", spinFrames};
  AnmSequenceEntry flashFrames[] = {{nullptr, 1}, {nullptr, 1}};
  AnmSequence flash{2, 0, "flash", flashFrames};
  AnmCursor looping{}, once{}, idle{};
  Anm_StartSequence(&looping, &spin, 0);
  Anm_StartSequence(&once, &flash, 0);
  AnmCursor* list[] = {&looping, &once, &idle};
  TextureTable& t = g_gameState->textures;
  t.anims = list;
  t.animCount = 3;
  // Frame after each tick: the looping texture holds frame 0 two ticks, 1 one, 2 three; the
  // one-shot texture shows its second frame and then ends; an unstarted cursor stays put.
  const int loopingFrames[] = {0, 1, 2, 2, 2, 0, 0, 1};
  for (int tick = 0; tick < 8; ++tick) {
    Anim_UpdateAll();
    EXPECT_EQ(looping.frame, loopingFrames[tick]) << "tick " << tick + 1;
    EXPECT_EQ(looping.sequence, &spin);
    if (tick == 0) {
      EXPECT_EQ(once.frame, 1);
    } else {
      EXPECT_EQ(once.sequence, nullptr) << "tick " << tick + 1;
    }
    EXPECT_EQ(idle.sequence, nullptr);
  }
  // The list and its cursors are locals of this test, so the game state must let go of them before
  // they go out of scope.
  t.anims = nullptr;
  t.animCount = 0;
}

TEST(AnimPlayers, AnEmptyListDoesNothing) {
  Fixture_FreshGameState();
  AnmSequenceEntry frames[] = {{nullptr, 1}, {nullptr, 1}};
  AnmSequence s{2, 1, "s", frames};
  AnmCursor unlisted{};
  Anm_StartSequence(&unlisted, &s, 0);
  Anim_UpdateAll();
  EXPECT_EQ(unlisted.frame, 0);
}

}  // namespace
