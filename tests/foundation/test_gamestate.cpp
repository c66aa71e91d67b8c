/*
 * Checks that the placement shift is seven times the tick's remainder by 1000, and that allocating
 * the game state gives constructed players while the other fields it checks are zero.
 */
#include "foundation/gamestate.h"

#include <gtest/gtest.h>

TEST(GameStatePlacement, ShiftIsSevenTimesTickModThousand) {
  EXPECT_EQ(GameState_PlacementShift(0), 0u);
  EXPECT_EQ(GameState_PlacementShift(999), 6993u);
  EXPECT_EQ(GameState_PlacementShift(1000), 0u);
  // 123457 leaves 457 by 1000, so the shift is 3199.
  EXPECT_EQ(GameState_PlacementShift(123457), 7u * 457u);
}

TEST(GameStateAllocate, PlayersConstructedAndRestZero) {
  GameState_Allocate();
  ASSERT_NE(g_gameState, nullptr);
  EXPECT_STREQ(g_gameState->header.buildDate, "Jan 01 1999");
  EXPECT_STREQ(g_gameState->header.buildTime, "10:10:07");
  for (const auto& p : g_gameState->players) {
    EXPECT_EQ(p.playerNumber, 10);
    EXPECT_EQ(p.inUse, 0);
    ASSERT_NE(p.info, nullptr);
    for (int i = 0; i < kPlayerNetInfoSize; ++i) EXPECT_EQ(p.info[i], 0);
  }
  EXPECT_EQ(g_gameState->networkFlags, 0);
  EXPECT_EQ(g_gameState->header.environment, nullptr);
}
