#include "session/gamestart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "session/sessionend.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "ui/frontend.h"
#include "world/map.h"
#include "world/model.h"
#include "world/scriptfile.h"
#include "world/unitrefs.h"
#include "world/unitstart.h"
#include "world/unittypes.h"

namespace {

std::vector<uint16_t> BuildList(const UnitType& t) {
  return t.canbuildList ? std::vector<uint16_t>(t.canbuildList, t.canbuildList + t.canbuildCount)
                        : std::vector<uint16_t>{};
}

// The loading mode on the demo data, as the front end's stand-in starts it, twice over: each
// game builds the whole world and the end of each frees it again (the sanitizer checks that
// nothing is left or used after).
TEST(GameStart, LoadingBuildsTheDemoWorldAndTheSessionEndFreesIt) {
  Fixture_FreshGameState();
  g_gameState->header.versionMajor = 3;
  g_gameState->header.versionMinor = 1;
  FatalTrap trap;
  DemoDataFolder demo;
  const GameState& gs = *g_gameState;
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    UnitType_EnsureLoaded();
    Campaign_Create(kGameTypeSkirmish);
    ASSERT_EQ(Campaign_SelectMission(kDemoMapName), 1);
    SpMenu_SetUpSkirmishPlayers();
    Game_SetMode(kModeLoading);
    Game_ModeLoading();
    EXPECT_EQ(gs.gameMode, kModeInGame);

    EXPECT_EQ(Game_DescribeWorld(), "Kelvane: world greenvale 64x64, 3 unit types, 2 weapons, 2 players");
    EXPECT_NE(gs.map.cells, nullptr);
    ASSERT_EQ(gs.unitTypes.count, 4);
    const char* names[] = {"None", "DEMOBUILDER", "DEMOPLANT", "DEMOTANK"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_STREQ(gs.unitTypes.types[i].unitname, names[i]);
      if (i) {
        EXPECT_NE(gs.unitTypes.models[i], nullptr) << names[i];
      }
    }
    EXPECT_EQ(gs.unitTypes.idBits, 3);
    EXPECT_EQ(BuildList(gs.unitTypes.types[1]), std::vector<uint16_t>{2});  // the commander builds the plant
    EXPECT_EQ(BuildList(gs.unitTypes.types[2]), std::vector<uint16_t>{3});  // the plant builds tanks
    ASSERT_NE(gs.unitTypes.types[3].script, nullptr);
    EXPECT_NE(gs.unitTypes.types[3].weapons[0], Weapon_GetType(0));  // the tank's gun was loaded first
    EXPECT_GT(gs.textures.count, 0);
    // Mapping is off (map flag bit 0 clear), so every square counts as explored by everyone.
    ASSERT_EQ(gs.map.flags & 1, 0);
    ASSERT_NE(gs.map.mappedBits, nullptr);
    int unexplored = 0;
    for (uint32_t i = 0; i < gs.map.mappedBytes / 2; ++i) unexplored += gs.map.mappedBits[i] != 0xFFFF;
    EXPECT_EQ(unexplored, 0);
    for (int p = 0; p < 2; ++p) {
      EXPECT_NE(gs.players[p].account, nullptr);
      EXPECT_EQ(gs.players[p].losWidth, 32);  // a square of 2 x 2 cells
    }
    // Mapping is off, so every player knows every square of the map: the path search rates
    // the ground itself instead of taking it all for unexplored, passable land.
    EXPECT_EQ(gs.map.flags & kMapFlagMapping, 0);
    ASSERT_NE(gs.map.mappedBits, nullptr);
    const std::vector<uint16_t> mapped(gs.map.mappedBits, gs.map.mappedBits + gs.map.mappedBytes / 2);
    EXPECT_EQ(mapped, std::vector<uint16_t>(gs.map.mappedBytes / 2, 0xFFFF));

    Game_EndSession();
    EXPECT_EQ(gs.map.cells, nullptr);
    EXPECT_EQ(gs.unitTypes.types, nullptr);
    EXPECT_EQ(gs.unitTypes.models, nullptr);
    EXPECT_EQ(gs.textures.count, 0);
    EXPECT_EQ(gs.weaponTypes[1].model, nullptr);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(gs.players[p].account, nullptr);
      EXPECT_EQ(gs.players[p].losBuffer, nullptr);
    }
    EXPECT_EQ(UnitType_CategoryCount(), 0);
  }
  UnitType_FreeAll();
  Campaign_Create(kGameTypeNone);
}

TEST(GameStart, OnlyASkirmishMapOnFileCanBeSelected) {
  Fixture_FreshGameState();
  DemoDataFolder demo;
  Campaign_Create(kGameTypeSkirmish);
  for (const char* name : {"nosuch", "../maps/greenvale", ""}) EXPECT_EQ(Campaign_SelectMission(name), 0) << name;
  EXPECT_EQ(Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotMap), nullptr);
  ASSERT_EQ(Campaign_SelectMission("GREENVALE"), 1);
  EXPECT_STREQ(Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotMap), "Maps\\GREENVALE.TRN");
  EXPECT_STREQ(Campaign_GetMissionName(), "GREENVALE");
  Campaign_Create(kGameTypeCampaign);
  EXPECT_EQ(Campaign_SelectMission("greenvale"), 0);  // campaigns have mission files
  Campaign_Create(kGameTypeNone);
}

}  // namespace
