/*
 * Checks the order in which a session is taken down, and that the real steps can be run twice. The
 * fixture swaps the table behind Game_SessionEndCalls for recorders that append a name to a shared
 * log, and comparing the log whole catches a step that is missing, repeated or out of place. The
 * game type set through Campaign_Create decides whether the network session is ended too, and
 * quitting adds steps before and after the world's end. The last test runs without the fixture and
 * needs the real table, which the fixture's destructor puts back.
 */
#include "session/sessionend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audiomanager.h"
#include "foundation/gamestate.h"
#include "graphics/effects.h"
#include "graphics/particles.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "tests/support/session_fixture.h"
#include "world/map.h"

namespace {

// The recorders capture nothing, so the log they share has to be global.
std::vector<std::string> g_log;
void Log(const char* step) { g_log.emplace_back(step); }

// The entries are matched to the table's fields by position, so they must follow the order of its
// declaration. That is not the order of the calls: "clear screen" stands near the end here but
// runs first when quitting.
const SessionEndCalls kRecorders = {
    [] {
      // The start request is gone before anything else happens.
      Log((g_gameState->networkFlags & kNetFlagStartRequested) ? "music (start still requested)" : "music");
    },
    [] { Log("stats"); },
    [] { Log("meteors"); },
    [] { Log("units"); },
    [] { Log("particles"); },
    [] { Log("effects"); },
    [] { Log("path search"); },
    [] { Log("players"); },
    [] { Log("radar"); },
    [] { Log("map"); },
    [] { Log("render scratch"); },
    [] { Log("build menus"); },
    [] { Log("unit type data"); },
    [] { Log("weapon types"); },
    [] { Log("textures"); },
    [] { Log("projectiles"); },
    [] { Log("move class maps"); },
    [] { Log("categories"); },
    [] { Log("net end"); },
    [] { Log("clear screen"); },
    [] { Log("leave local players"); },
    [] { Log("quit"); },
};

// The world's end in its fixed order: the figures first, then the world from the units down
// to the categories.
const std::vector<std::string> kWorldEnd = {
    "music",          "stats",       "meteors",        "units",        "particles", "effects",
    "path search",    "players",     "radar",          "map",          "render scratch", "build menus",
    "unit type data", "weapon types", "textures",      "projectiles",  "move class maps", "categories",
};

// Takes its first list by value, so kWorldEnd can be passed and stays unchanged, and calls can be
// nested to build longer sequences.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SessionEndOrder : public ::testing::Test {
 protected:
  // The initialiser copies the real table before the body overwrites it with the recorders.
  SessionEndOrder() : saved_(Game_SessionEndCalls()) {
    Fixture_FreshGameState();
    Game_SessionEndCalls() = kRecorders;
    g_log.clear();
    g_gameState->networkFlags = kNetFlagNetworkGame | kNetFlagStartRequested;
  }
  ~SessionEndOrder() override {
    Game_SessionEndCalls() = saved_;
    Campaign_Create(kGameTypeNone);
    g_gameState->networkFlags = 0;
  }
  SessionEndCalls saved_;
};

TEST_F(SessionEndOrder, AGameOutsideMultiplayerLeavesTheNetworkSessionAlone) {
  for (int type : {kGameTypeNone, kGameTypeCampaign, kGameTypeSkirmish}) {
    SCOPED_TRACE(type);
    Campaign_Create(type);
    g_log.clear();
    // Set anew for each type because every ending clears the start request. The network game flag
    // is on although no type here is multiplayer, so it must be the type that decides whether "net
    // end" runs.
    g_gameState->networkFlags = kNetFlagNetworkGame | kNetFlagStartRequested;
    Game_EndSession();
    EXPECT_EQ(g_log, kWorldEnd);
    EXPECT_EQ(g_gameState->networkFlags, kNetFlagNetworkGame);  // only the start request goes
  }
}

TEST_F(SessionEndOrder, AMultiplayerGameEndsTheNetworkSessionAfterTheWorldIsFreed) {
  Campaign_Create(kGameTypeMultiplayer);
  Game_EndSession();
  EXPECT_EQ(g_log, Then(kWorldEnd, {"net end"}));
}

TEST_F(SessionEndOrder, QuittingFromAGameLeavesTheSessionBeforeTheWorldGoes) {
  Campaign_Create(kGameTypeMultiplayer);
  g_gameState->gameMode = kModeInGame;
  Game_QuitFromGame();
  // All 22 recorders run here, once each: two before the world's end, its 18 steps, and two after
  // it.
  EXPECT_EQ(g_log, Then(Then({"clear screen", "leave local players"}, kWorldEnd), {"net end", "quit"}));
  EXPECT_EQ(g_gameState->gameMode, kModeInGame);  // the caller switches the mode, not the end
}

TEST_F(SessionEndOrder, QuittingFromASinglePlayerGameEndsNoNetworkSession) {
  Campaign_Create(kGameTypeSkirmish);
  Game_QuitFromGame();
  EXPECT_EQ(g_log, Then(Then({"clear screen", "leave local players"}, kWorldEnd), {"quit"}));
}

// The real steps with no world built, twice over: nothing breaks, nothing is left, and the
// music is stopped each time.
TEST(SessionEnd, EndingWithNothingBuiltAndEndingAgainDoNoHarm) {
  Fixture_FreshGameState();
  Campaign_Create(kGameTypeSkirmish);
  AudioManager audio;
  // Any mood other than none will do, so that the check for kMusicMoodNone sees a change.
  audio.SetMusicMood(2);
  g_gameState->header.audioManager = &audio;
  g_gameState->networkFlags = kNetFlagStartRequested;
  const Vec3i at{1, 2, 3};
  // Particles and effects are made once, before the loop: the first round has something to free,
  // and the second meets what the first has left.
  Particle_CreateManager();
  Effect_Init();
  Particle_AddDefaultSmoke(&at, 0);
  Effect_AddExplosion(&at, nullptr, -1, 0);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    audio.cdState = 1;  // as if a track played
    Game_EndSession();
    EXPECT_EQ(audio.cdState, 0);  // the music stopped
    EXPECT_EQ(audio.GetMusicMood(), kMusicMoodNone);
    // The start request was the only flag set, so nothing remains once it is cleared.
    EXPECT_EQ(g_gameState->networkFlags, 0);
    EXPECT_EQ(g_gameState->units, nullptr);
    EXPECT_EQ(g_gameState->map.cells, nullptr);
    EXPECT_EQ(g_gameState->movement.pathSearch, nullptr);
    EXPECT_EQ(g_gameState->particles, nullptr);
    EXPECT_EQ(g_gameState->effects.slotCount, 0);
    EXPECT_EQ(g_gameState->effects.lensFrame, nullptr);
    EXPECT_EQ(g_gameState->effects.discs[0].entries, nullptr);
  }
  // The audio manager is a local of this test, so the game state must let go of it before it is
  // destroyed.
  g_gameState->header.audioManager = nullptr;
  Campaign_Create(kGameTypeNone);
}

}  // namespace
