/*
 * Checks what a save puts into its bank's Summary account, which accounts follow it, and what
 * loading takes back out. The fixture gives the summary's inputs known values in the global game
 * state, SaveGame_WriteBank turns that state into a bank, and small helpers flatten the bank into
 * lists that are compared whole, so order counts as much as content. The game type and the game
 * mode select the kind of save: campaign, skirmish or between missions. Loading is tried on banks
 * made by hand, on one just written, and through files on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "graphics/view.h"
#include "foundation/vks.h"
#include "graphics/camera.h"
#include "graphics/surface.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/savegame.h"
#include "session/skirmish.h"
#include "tests/support/combat_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/vks_text.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"

namespace {

GameState& gs() { return *g_gameState; }

// Both kinds of value are kept as text so that one defaulted comparison serves them. The type
// stands beside the value, so the integer 2 and the text "2" still differ.
struct Item {
  std::string name;
  int32_t type;
  std::string value;  // the integer in decimal, or the text
  bool operator==(const Item&) const = default;
};

// The items of the bank's "Summary" account in their order.
std::vector<Item> SummaryItems(const OrbaBank& bank) {
  std::vector<Item> out;
  for (const OrbaAccount& a : bank.Data()->accounts) {
    // The loop goes on after a match, so a second account of this name would add its items to the
    // list and fail the comparison.
    if (a.name != "Summary") continue;
    for (const OrbaItem& i : a.items)
      out.push_back({i.name, i.type, i.type == ORBA_ITEM_INT ? std::to_string(i.intValue) : i.stringValue});
  }
  return out;
}

std::vector<std::string> AccountNames(const OrbaBank& bank) {
  std::vector<std::string> out;
  for (const OrbaAccount& a : bank.Data()->accounts) out.push_back(a.name);
  return out;
}

// The result points into the bank's own data and holds only while the bank lives and is not
// written again. Unnamed boxes are passed over; null means that either the account or the box is
// absent.
const OrbaBox* FindBox(const OrbaBank& bank, const char* account, const char* box) {
  for (const OrbaAccount& a : bank.Data()->accounts)
    if (a.name == account)
      for (const OrbaBox& b : a.boxes)
        if (b.named && b.name == box) return &b;
  return nullptr;
}

Item Int(const char* name, int32_t v) { return {name, ORBA_ITEM_INT, std::to_string(v)}; }
Item Text(const char* name, const char* v) { return {name, ORBA_ITEM_STRING, v}; }

// A running game of two players on flat ground, each with a tank, with the summary's inputs
// set to known values.
class SaveSummary : public ::testing::Test {
 protected:
  // As a member this is built before SetUp runs, and SetUp writes into the game state without
  // allocating one itself.
  FixtureCombatWorld world{{"TANK"}};
  // The game state only points at this, so TearDown has to clear that pointer before the fixture
  // is destroyed.
  SkirmishInfo skirmish{};

  void SetUp() override {
    GameState& g = gs();
    g.header.buildDate = "Mar 03 2026";
    g.header.buildTime = "12:34:56";
    g.settings.configuredUnitLimit = 123;
    g.settings.difficulty = 2;
    g.settings.side = 1;
    g.playerCount = 2;
    g.clock.gameTime = 4321;
    g.gameMode = kModeInGame;
    // The copy takes the string's terminating zero along, so the field can be read back as text
    // for the Thumbs item.
    std::memcpy(g.endGame.campaignProgress, "WLUUUUUUUUUUUUUUUUUUUUUUU", 26);
    // The lone zero is the value that a skirmish summary must show as Mapping; the other rules and
    // the location are all 1.
    skirmish.rules = {1, 0, 1, 1};
    skirmish.location = 1;
    g.skirmishInfo = &skirmish;
    world.Place(0, 1, 200, 200);
    world.Place(1, 1, 600, 600);
    UseGame(kGameTypeCampaign, "ruins");
  }
  void TearDown() override {
    gs().skirmishInfo = nullptr;
    // Freeing the conditions needs their manager, so it comes before the manager itself is
    // deleted.
    Condition_FreeAll(gs().conditions);
    delete gs().conditions;
    gs().conditions = nullptr;
  }
  // Sets the campaign and the conditions up afresh. A test that wants another kind of game calls
  // it before ReadConditions, since conditions read earlier do not carry over.
  void UseGame(int type, const char* mission) {
    gs().campaign = nullptr;
    Campaign_Create(type);
    std::snprintf(gs().campaign->missionName, sizeof gs().campaign->missionName, "%s", mission);
    Fixture_NewConditions();
  }
  // The mission's condition keys read into the game's manager.
  void ReadConditions(const char* key, const char* value) {
    // The key goes through the text form and the parser, so the manager is filled from a document
    // section and not by setting its fields directly.
    VksWriter w;
    w.Open("GlobalHeader").Set(key, value).Close();
    VksDocument doc;
    Vks_LoadMemory(&doc, w.Text().data(), w.Text().size(), 0, "mission");
    Condition_ReadMission(gs().conditions, Vks_FindChild(doc.root.get(), "GlobalHeader"));
  }
};

TEST_F(SaveSummary, ACampaignSaveHoldsTheSummaryThenTheWorldAndTheConditions) {
  std::snprintf(gs().campaign->name, sizeof gs().campaign->name, "demo");
  ReadConditions("KillUnitType", "TANK,2");
  OrbaBank bank;
  SaveGame_WriteBank(&bank, "Generic Game Description", 666);
  // The build date and time are part of the item names, with 0 as their value. The mission's name
  // appears twice, as Mission and as Map.
  const std::vector<Item> want = {
      Int("BUILD DATE: Mar 03 2026", 0), Int("BUILD TIME: 12:34:56", 0), Int("maxunits", 123),
      Text("Campaign", "demo"),          Text("Mission", "ruins"),       Text("Map", "ruins"),
      Int("Difficulty", 2),              Int("Side", 1),                 Int("Players", 2),
      Int("Gametype", 1),                Text("Thumbs", "WLUUUUUUUUUUUUUUUUUUUUUUU"),
      Text("Description", "Generic Game Description"),                   Int("Game ID", 666),
      Int("Game Time", 4321)};
  EXPECT_EQ(SummaryItems(bank), want);
  // The test gives a key for KillUnitType alone; AllUnitsKilled must come out as the defeat
  // condition without one.
  const std::vector<std::string> accounts = {
      "Summary", "Camera",   "Players",        "Player0", "Player1", "Player2",
      "Units",   "Mapping",  "Features",       "PlayerFeatures",     "Metal",
      "Meteor",  "VictoryCondition_KillUnitType", "DefeatCondition_AllUnitsKilled"};
  EXPECT_EQ(AccountNames(bank), accounts);
  EXPECT_EQ(FindBox(bank, "Summary", "Radar Image"), nullptr);  // no minimap picture was made
}

TEST_F(SaveSummary, ASkirmishSaveCarriesItsRulesAndTheMinimapPicture) {
  UseGame(kGameTypeSkirmish, "greenvale");
  Surface* picture = Gfx_CreateSurface("RADAR FINAL", 3, 2);
  ASSERT_NE(picture, nullptr);
  // The values 10 * y + x tell rows from columns: 0, 1, 2 in the first row and 10, 11, 12 in the
  // second. The pitch is used because a surface's rows may be longer than its width.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) picture->pixels[y * picture->pitch + x] = uint8_t(10 * y + x);
  gs().radar.finalPicture = picture;
  OrbaBank bank;
  SaveGame_WriteBank(&bank, nullptr, 7);
  // The picture is lent to the game state for the write alone. It can be freed before the checks
  // because the box holds its own copy of the bytes.
  gs().radar.finalPicture = nullptr;
  Gfx_FreeSurface(picture);
  // Unlike the campaign save there is no Campaign item, and the null description leaves no
  // Description item. The rules and the location stand between Thumbs and Game ID.
  const std::vector<Item> want = {
      Int("BUILD DATE: Mar 03 2026", 0), Int("BUILD TIME: 12:34:56", 0), Int("maxunits", 123),
      Text("Mission", "greenvale"),      Text("Map", "greenvale"),       Int("Difficulty", 2),
      Int("Side", 1),                    Int("Players", 2),              Int("Gametype", 2),
      Text("Thumbs", "WLUUUUUUUUUUUUUUUUUUUUUUU"),
      Int("CommanderDeath", 1),          Int("Location", 1),             Int("Mapping", 0),
      Int("LineOfSight", 1),             Int("LineOfSightType", 1),      Int("Game ID", 7),
      Int("Game Time", 4321)};
  EXPECT_EQ(SummaryItems(bank), want);
  const OrbaBox* box = FindBox(bank, "Summary", "Radar Image");
  ASSERT_NE(box, nullptr);
  // Width 3 and height 2 come first as 32-bit little-endian numbers, then the six pixels row by
  // row without any padding from the pitch.
  EXPECT_EQ(box->data, (std::vector<uint8_t>{3, 0, 0, 0, 2, 0, 0, 0, 0, 1, 2, 10, 11, 12}));
  EXPECT_EQ(AccountNames(bank).back(), "Meteor");  // a skirmish keeps no conditions
}

TEST_F(SaveSummary, ABetweenMissionsBankHoldsOnlyTheSummaryAndLeavesTheCampaignOnTheFinishedMission) {
  gs().gameMode = kModeEndGame;
  // The campaign already stands at mission 3 while the end-of-game record says 2. The write must
  // bring the campaign to 2, which the check of the mission index below confirms.
  gs().campaign->missionIndex = 3;
  gs().endGame.missionIndex = 2;
  OrbaBank bank;
  SaveGame_WriteBank(&bank, nullptr, 0);
  EXPECT_EQ(AccountNames(bank), std::vector<std::string>{"Summary"});
  EXPECT_EQ(FindBox(bank, "Summary", "Radar Image"), nullptr);
  ASSERT_TRUE(bank.SelectAccount("Summary"));
  EXPECT_EQ(bank.GetInt("BetweenMissions", 0), 1);
  EXPECT_STREQ(bank.GetString("Mission", ""), "ruins");  // the campaign has no further mission
  EXPECT_EQ(bank.HasItem("Description"), 0);
  EXPECT_EQ(Campaign_GetMissionIndex(), 2);
  // In a running game there is no such item.
  gs().gameMode = kModeInGame;
  // The same bank is written a second time, so this also shows that nothing of the first summary
  // stays behind.
  SaveGame_WriteBank(&bank, nullptr, 0);
  ASSERT_TRUE(bank.SelectAccount("Summary"));
  EXPECT_EQ(bank.HasItem("BetweenMissions"), 0);
}

TEST_F(SaveSummary, TheSummarysUnitLimitIsTakenWithinItsRange) {
  const struct {
    const char* name;
    void (*write)(OrbaBank*);
    uint16_t limit;
  } cases[] = {
      {"no summary", [](OrbaBank*) {}, 123},
      {"no item", [](OrbaBank* b) { b->SelectAccount("Summary"); }, 123},
      {"text", [](OrbaBank* b) { b->SelectAccount("Summary");
         // An item of the wrong type counts as absent: the text is not converted, and the limit
         // stays at 123.
         b->SetString("maxunits", "300"); }, 123},
      {"300", [](OrbaBank* b) { b->SelectAccount("Summary");
         b->SetInt("maxunits", 300); }, 300},
      {"above the range", [](OrbaBank* b) { b->SelectAccount("summary");
         // The account and the item are spelt in another case here, so the value is found only if
         // names are matched without regard to case.
         b->SetInt("MAXUNITS", 70000); }, 500},
      {"below it", [](OrbaBank* b) { b->SelectAccount("Summary");
         // The range has to be applied to the signed 32-bit value. Cut to 16 bits first, -5 would
         // become 65531 and end at the upper bound of 500 instead of 20.
         b->SetInt("maxunits", -5); }, 20},
  };
  for (const auto& c : cases) {
    gs().settings.configuredUnitLimit = 123;
    // Cleared for each case, so the refresh flag seen afterwards was set by this load and not by
    // the one before.
    gs().inGameFlags = 0;
    OrbaBank bank;
    bank.NewBank();
    c.write(&bank);
    EXPECT_EQ(SaveGame_LoadAccounts(&bank), 1) << c.name;
    EXPECT_EQ(gs().settings.configuredUnitLimit, c.limit) << c.name;
    EXPECT_EQ(gs().inGameFlags & kInGameRefreshOrders, kInGameRefreshOrders) << c.name;
  }
}

TEST_F(SaveSummary, LoadingReadsTheCameraAndTheCampaignsConditionsBack) {
  ReadConditions("KillUnitType", "TANK,2");
  Unit* theirs = world.Place(1, 1, 400, 400);
  // The condition asks for two kills, and this is the first. Its effect has to travel through the
  // bank.
  Unit_Kill(theirs, kDamageWeapon);  // one left to kill
  g_gameState->camera.viewX = 96;
  g_gameState->camera.viewY = 64;
  OrbaBank bank;
  SaveGame_WriteBank(&bank, nullptr, 0);

  // The camera and the conditions are put back to a fresh start, so what the checks find can only
  // come from the bank.
  g_gameState->camera.viewX = g_gameState->camera.viewY = 0;
  Fixture_NewConditions();
  ReadConditions("KillUnitType", "TANK,2");
  SaveGame_LoadAccounts(&bank);
  EXPECT_EQ(g_gameState->camera.viewX, 96);
  EXPECT_EQ(g_gameState->camera.viewY, 64);
  // This is the second kill. With a count that began again at the load, one kill would not satisfy
  // the condition.
  Unit_Kill(world.Place(1, 1, 500, 500), kDamageWeapon);
  EXPECT_EQ(gs().conditions->victory[0]->IsSatisfied(), 1);
}

TEST_F(SaveSummary, ASavedGameFileOpensWithItsSummaryAndAForeignOrMissingOneDoesNot) {
  TempDir dir;
  const std::string path = dir.File("game.sav");
  // In a running game this writes the whole save and not just the summary, as the Units account
  // found below shows.
  ASSERT_EQ(SaveGame_WriteSummary(path.c_str(), "Generic Game Description", 666), 1);
  OrbaBank* summary = SaveGame_OpenSummary(path.c_str());
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->GetInt("Game ID", 0), 666);
  EXPECT_STREQ(summary->GetString("Description", ""), "Generic Game Description");
  SaveGame_Close(summary);
  OrbaBank* whole = SaveGame_Open(path.c_str());
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->HasAccount("Summary"), 1);
  EXPECT_EQ(whole->HasAccount("Units"), 1);
  SaveGame_Close(whole);
  SaveGame_Close(nullptr);

  // This bank has a Summary account too, though an empty one, so merely having that account must
  // not be enough to be accepted.
  OrbaBank other;
  other.NewBank();
  other.SelectAccount("Summary");
  const std::string foreign = dir.File("other.sav");
  ASSERT_EQ(other.SaveBank(foreign.c_str(), "Another Bank", 1, 0), 1);
  EXPECT_EQ(SaveGame_OpenSummary(foreign.c_str()), nullptr);
  EXPECT_EQ(SaveGame_Open(dir.File("missing.sav").c_str()), nullptr);
  // A file that cannot be written reports it: its folder would be a file.
  EXPECT_EQ(SaveGame_WriteSummary(dir.File("game.sav/x.sav").c_str(), nullptr, 0), 0);
}

}  // namespace
