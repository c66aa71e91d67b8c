/*
 * Checks how a mission is read from text files into the campaign object: which schema of a map
 * description is picked, how its keys become units, features, specials and map settings, and how
 * campaign files lead from one mission to the next. The tests write small PXM and VKS texts into a
 * temporary content folder, call the Campaign_ functions and compare g_gameState with the values
 * written. That global state is shared, so difficulty, skirmish slots and game type must be set
 * before a load, because the choice of schema depends on them. The last part loads the demo set's
 * own missions and runs one of them through the loading mode into the game.
 */
#include "session/missionfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cmdline.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "orders/missiontypes.h"
#include "platform/dialogs.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "tests/support/data_folder.h"
#include "tests/support/demo_folder.h"
#include "tests/support/map_source.h"
#include "tests/support/mission_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/trn_builder.h"
#include "tests/support/vks_text.h"
#include "ui/frontend.h"
#include "world/map.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/meteor.h"

namespace {

// A schema of the given type whose specials hold `starts` numbered start positions.
MissionSchemaDesc Starts(const std::string& type, int starts) {
  // The positions lie at x 100, 200, 300 and so on, with z always 50. With `starts` 0 the schema
  // has its type but no position, which the picking tests use as a schema that must be passed
  // over.
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < starts; ++i) points.push_back({100 * (i + 1), 50});
  return Fixture_StartSchema(type, points);
}

// A schema with nothing but its type: no keys, units, specials or features. It is enough for a
// campaign game, which picks by type alone, but a network schema built this way has no start
// positions and is not picked by name.
MissionSchemaDesc Typed(const std::string& type) { return MissionSchemaDesc{type, {}, {}, {}, {}}; }

// Base of the map and campaign tests. It owns the skirmish slots that the game state points to and
// collects the error boxes as "caption: text", so that a test can tell a box from a message
// written to standard error.
class MissionFiles : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    skirmish_ = SkirmishInfo{};
    // The game state borrows the fixture's own member, so TearDown has to clear the pointer before
    // the fixture is destroyed.
    g_gameState->skirmishInfo = &skirmish_;
    // The sink captures `this` and would outlive the test, which is why TearDown takes it out
    // first.
    Dialog_SetSink([this](const std::string& caption, const std::string& text, DialogKind) {
      dialogs_.push_back(caption + ": " + text);
    });
  }
  void TearDown() override {
    Dialog_SetSink(nullptr);
    // The campaign goes while the game state it hangs from is still set up; the base's TearDown
    // comes last.
    Campaign_Free();
    g_gameState->skirmishInfo = nullptr;
    DataFolderTest::TearDown();
  }
  // The skirmish slots 0..last-1 hold players.
  void SkirmishPlayers(int last) {
    // Writes every slot, not just the used ones, so a call with a smaller number also clears the
    // players an earlier call left. After 4 and then 2, slots 2 and 3 are back to 0.
    for (int i = 0; i < kSkirmishSlots; ++i) skirmish_.slots[i].controller = i < last ? 2 : 0;
  }
  // A second call with the same name replaces the description, which lets one test load several
  // versions of a map.
  void Map(const std::string& name, const MissionDesc& mission) {
    Content("maps/" + name + ".PXM", Fixture_Text(Fixture_MissionPxm(mission)));
  }
  // Picks a schema of the document made of the mission; the chosen block's name, or "none".
  std::string Pick(int gameType, const MissionDesc& mission) {
    // Works on the document alone, without a campaign object or a file, so a picking test needs
    // just the difficulty or the slots set beforehand.
    const std::string text = Fixture_MissionPxm(mission);
    VksDocument doc;
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "mission");
    char name[kSchemaNameSize] = "";
    if (!Campaign_PickSchema(gameType, &doc, name)) return "none";
    // The cursor is left on the chosen schema.
    EXPECT_STREQ(Vks_GetNodeName(Vks_GetCursor(&doc)), name);
    // The name is "Schema " and the block's position in the mission, counted from 0, so the
    // expected strings in the tables below are indices into their lists.
    return name;
  }
  // Loads a skirmish map's description; the text written to the message box, if any.
  std::string SelectSkirmishMap(const std::string& name, int* result) {
    // Creating the type that is already current keeps the object, so repeated calls in one test
    // load into the same campaign and also show that the previous mission's data is replaced.
    Campaign_Create(kGameTypeSkirmish);
    ::testing::internal::CaptureStderr();
    *result = Campaign_SelectMission(name.c_str());
    // Ends the capture begun above. Google Test allows one capture of standard error at a time, so
    // each must be closed before the next begins.
    return ::testing::internal::GetCapturedStderr();
  }
  // Valid only after Campaign_Create has run in the test, since the pointer is followed without a
  // check.
  const Campaign& C() const { return *g_gameState->campaign; }

  SkirmishInfo skirmish_;
  std::vector<std::string> dialogs_;
};

// Difficulty 0, 1 and 2 ask for "Easy", "Medium" and "Hard". The wanted type is looked for through
// the whole mission before a fallback is tried: {"Hard", "Easy"} at difficulty 0 gives "Schema 1",
// although "Schema 0" would do as a fallback.
TEST_F(MissionFiles, ACampaignSchemaIsChosenByDifficultyWithItsFallbacks) {
  const struct {
    std::vector<const char*> types;
    int difficulty;
    const char* chosen;
  } cases[] = {
      {{"Easy", "Hard"}, 1, "Schema 0"},            // medium: no "Medium", so "Easy"
      {{"Easy", "Hard"}, 2, "Schema 1"},
      {{"Hard", "Easy"}, 0, "Schema 1"},
      {{"Hard", "Medium", "EASY"}, 0, "Schema 2"},  // types compare without letter case
      {{"Hard", "Medium", "Easy"}, 1, "Schema 1"},
      {{"Hard"}, 0, "Schema 0"},                    // the last fallback
      {{"Network 1"}, 1, "none"},
      {{"Easy"}, 3, "none"},                        // no such difficulty
      {{"Easy"}, -1, "none"},
      {{"Easy", "Easy"}, 0, "Schema 0"},            // the first of a type
  };
  for (const auto& c : cases) {
    MissionDesc m;
    for (const char* t : c.types) m.schemas.push_back(Typed(t));
    g_gameState->settings.difficulty = c.difficulty;
    EXPECT_EQ(Pick(kGameTypeCampaign, m), c.chosen) << c.difficulty << " " << c.types.size();
  }
}

// Each schema is held against the best so far. For {2, 4, 3} and 3 players, 2 is taken first, 4
// replaces it as the larger, and 3 replaces that as the exact count. For 2 players the first
// schema is already exact, and the larger ones after it change nothing.
TEST_F(MissionFiles, ANetworkSchemaIsChosenByItsStartPositionsForThePlayers) {
  const struct {
    std::vector<int> starts;  // start positions of "Network 1" schemas 0, 1, ...
    int players;              // the last used skirmish slot
    const char* chosen;
  } cases[] = {
      {{2, 4, 3}, 3, "Schema 2"},  // the exact count
      {{2, 4}, 3, "Schema 1"},     // none exact: the largest
      {{2, 4, 3}, 2, "Schema 0"},  // an exact count is kept against larger ones
      {{2, 4, 3}, 4, "Schema 1"},
      {{2, 4, 3}, 0, "Schema 2"},  // no players: every schema with positions replaces the last
      {{4, 2}, 3, "Schema 0"},     // a smaller count never replaces a larger one
      {{3, 3}, 3, "Schema 1"},     // an equal exact count replaces the earlier one
      {{0, 0}, 2, "none"},         // a schema without start positions is never taken
      {{0, 1}, 2, "Schema 1"},
  };
  for (const auto& c : cases) {
    MissionDesc m;
    // The place in `starts` becomes the schema's number, so {2, 4, 3} makes "Schema 0" with two
    // positions, "Schema 1" with four and "Schema 2" with three.
    for (int n : c.starts) m.schemas.push_back(Starts("Network 1", n));
    SkirmishPlayers(c.players);
    EXPECT_EQ(Pick(kGameTypeSkirmish, m), c.chosen) << c.players << " players, " << c.starts.size() << " schemas";
  }
}

// The outer order is that of the network types, not of the blocks in the file: "Network 1" is
// tried before "Network 2" even though its block comes later. "Easy" and "Network 5" also have
// three positions, and since a later exact count replaces an earlier one, "Schema 0" winning shows
// that neither takes part.
TEST_F(MissionFiles, NetworkTypesAreSearchedInTheirOrderAndTheBestSoFarCarriesOver) {
  MissionDesc m;
  m.schemas = {Starts("Network 2", 3), Starts("network 1", 2), Starts("Easy", 3), Starts("Network 5", 3)};
  SkirmishPlayers(3);
  EXPECT_EQ(Pick(kGameTypeSkirmish, m), "Schema 0");  // "Network 1" gave 2, then "Network 2" the exact 3
  SkirmishPlayers(2);
  // "Network 1" is already exact with 2, so the three positions of "Network 2" do not replace it.
  EXPECT_EQ(Pick(kGameTypeSkirmish, m), "Schema 1");
  EXPECT_EQ(Pick(kGameTypeNone, m), "none");
  // A multiplayer game counts the battle room's slot table, which holds no players yet: any
  // schema with positions fits, the last one found wins.
  EXPECT_EQ(Pick(kGameTypeMultiplayer, m), "Schema 0");
}

// A null name asks only whether the mission has a network schema. The start positions are then not
// counted, so the bare "Network 3" answers 1, while the same document with a name buffer answers
// 0.
TEST_F(MissionFiles, WithoutAnOutputAnyNetworkSchemaAnswersAtOnce) {
  const std::string text = Fixture_MissionPxm({{}, {Typed("Medium"), Typed("Network 3")}});
  VksDocument doc;
  Vks_LoadMemory(&doc, text.data(), text.size(), 0, "mission");
  EXPECT_EQ(Campaign_PickSchema(kGameTypeMultiplayer, &doc, nullptr), 1);
  char name[kSchemaNameSize];
  EXPECT_EQ(Campaign_PickSchema(kGameTypeMultiplayer, &doc, name), 0);  // it has no start positions
}

TEST_F(MissionFiles, ChoosingASchemaWithoutTheHeaderIsFatal) {
  const std::string text = "[Schema 0] { type=Easy; }";
  VksDocument doc;
  Vks_LoadMemory(&doc, text.data(), text.size(), 0, "mission");
  // Difficulty 0 wants "Easy", which the document has, so the absent header is the one thing that
  // can stop the choice.
  g_gameState->settings.difficulty = 0;
  try {
    Campaign_PickSchema(kGameTypeCampaign, &doc, nullptr);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Very bad news!  No MSG!");
  }
}

// Loads a skirmish map whose "Network 1" schema is `schema` (its type set here).
class MissionObjects : public MissionFiles {
 protected:
  // A schema without start positions is never picked for a skirmish, so one is added when the test
  // gives no specials. A test that lists its own specials must include a start position itself, or
  // the load fails.
  void Load(MissionSchemaDesc schema) {
    schema.type = "Network 1";
    if (schema.specials.empty()) schema.specials.push_back(Fixture_Special("StartPos1", 1, 1));
    Map("objects", {{}, {schema}});
    int result = 0;
    SelectSkirmishMap("objects", &result);
    // A failed ASSERT leaves this helper but not the test that called it, so the test's own size
    // checks still matter before it indexes the lists.
    ASSERT_EQ(result, 1);
  }
};

// The name is matched without letter case by its "StartPos" beginning, and the number after it,
// less 1, is the index. Names without a number take 0, 1, 2 in their own order, so
// "StartPosition", the third of them, gets 2. Number 0 gives index 0, digits end at the first
// letter ("12b" is 12, index 11), and a number too large stops at INT32_MAX before the 1 is taken
// off.
TEST_F(MissionObjects, StartPositionsAreNumberedByTheirNameOrByTheirOrder) {
  MissionSchemaDesc s;
  s.specials = {Fixture_Special("StartPos3", 10, 20),         Fixture_Special("startpos", 30, 40),
                Fixture_Special("Mine", 50, 60),              Fixture_Special("STARTPOS", 70, 80),
                Fixture_Special("StartPos0", 1, 2),           Fixture_Special("StartPos12b", 3, 4),
                Fixture_Special("StartPos99999999999", 5, 6), Fixture_Special("Start", 7, 8),
                Fixture_Special("StartPosition", 9, 9)};
  Load(s);
  const struct {
    int32_t kind, index;
    int16_t x, z;
  } want[] = {{1, 2, 10, 20}, {1, 0, 30, 40}, {0, 0, 50, 60}, {1, 1, 70, 80}, {1, 0, 1, 2},
              {1, 11, 3, 4},  {1, INT32_MAX - 1, 5, 6},        {0, 0, 7, 8},  {1, 2, 9, 9}};
  // Specials that are not start positions stay in the list with kind 0, so the list keeps the
  // order and length of the mission's own.
  ASSERT_EQ(C().specials.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const MissionSpecial& got = C().specials[i];
    EXPECT_EQ(got.kind, want[i].kind) << i;
    EXPECT_EQ(got.index, want[i].index) << i;
    EXPECT_EQ(got.x, want[i].x) << i;
    EXPECT_EQ(got.z, want[i].z) << i;
  }
  // Nine specials less "Mine" and "Start", which are of kind 0. Two positions with the same index
  // count twice.
  EXPECT_EQ(Campaign_CountStartPositions(), 7);
  Vec3i p{};
  ASSERT_EQ(Campaign_GetStartPosition(&p, 2), 1);  // "StartPos3", the first of index 2
  // A special holds whole pixels; the start position comes back in 16.16 fixed point, so 10 pixels
  // are 10 x 65536.
  EXPECT_EQ(p.x, 10 * 65536);
  EXPECT_EQ(p.z, 20 * 65536);
}

// The values wrap instead of stopping at the limit: 40000 becomes -25536 and -40000 becomes 25536.
TEST_F(MissionObjects, ASpecialsCoordinatesAreCutToSixteenBits) {
  MissionSchemaDesc s;
  s.specials = {Fixture_Special("StartPos1", 40000, -40000)};
  Load(s);
  ASSERT_EQ(C().specials.size(), 1u);
  EXPECT_EQ(C().specials[0].x, 40000 - 65536);
  EXPECT_EQ(C().specials[0].z, -40000 + 65536);
}

// The first unit sets every key, the second relies on the defaults, and the third goes past the
// ranges of the fields. Positions are pixels turned into 16.16 fixed point, and angles are
// fractions of a turn in 65536 steps.
TEST_F(MissionObjects, UnitsTakeTheirKeysIntoTheRecord) {
  MissionSchemaDesc s;
  s.units = {{{"Unitname", "DEMOTANK"}, {"Ident", "alpha"}, {"InitialMission", "M 100 200, Gbeta"},
              {"XPos", "100"}, {"YPos", "-3"}, {"ZPos", "250"}, {"Angle", "90"}, {"Player", "0"},
              {"HealthPercentage", "40"}, {"BuildPriority", "7"}, {"CreationCountdown", "90"},
              {"InitialGroup", "19"}, {"MissionCriticalUnit", "1"}, {"AiIgnore", "2"},
              {"AiPriorityTarget", "3"}, {"Immunity", "1"}},
             {{"Unitname", "DEMOBUILDER"}, {"Player", "3"}, {"Angle", "270"}},
             {{"Angle", "360"}, {"Player", "256"}, {"XPos", "40000"}, {"HealthPercentage", "70000"}}};
  Load(s);
  ASSERT_EQ(C().units.size(), 3u);
  const MissionUnit& a = C().units[0];
  EXPECT_EQ(a.unitname, "DEMOTANK");
  EXPECT_EQ(a.ident, "alpha");
  EXPECT_EQ(a.initialOrders, "M 100 200, Gbeta");
  EXPECT_EQ(a.x, 100 * 65536);
  EXPECT_EQ(a.y, -3 * 65536);
  EXPECT_EQ(a.z, 250 * 65536);
  EXPECT_EQ(a.angle, 16384);  // 90 x 65536 / 360
  EXPECT_EQ(a.player, 1);     // 0 is player 1
  EXPECT_EQ(a.healthPercent, 40);
  EXPECT_EQ(a.buildPriority, 7);
  EXPECT_EQ(a.creationCountdown, 90);
  // group 19 keeps its low 4 bits (3); AiIgnore 2 has bit 0 clear; AiPriorityTarget 3 has it set
  EXPECT_EQ(a.flags, 3 | kMissionUnitCritical | kMissionUnitAiPriorityTarget | kMissionUnitImmune);
  const MissionUnit& b = C().units[1];
  EXPECT_EQ(b.ident, "");
  EXPECT_EQ(b.initialOrders, "");
  EXPECT_EQ(b.player, 3);
  // 270 x 65536 / 360 is 49152, beyond a signed 16-bit value, so the comparison is made unsigned.
  EXPECT_EQ(uint16_t(b.angle), 49152);  // 270 degrees
  EXPECT_EQ(b.healthPercent, 100);      // the default
  EXPECT_EQ(b.flags, 0);
  const MissionUnit& c = C().units[2];
  EXPECT_EQ(c.unitname, "");
  EXPECT_EQ(c.angle, 0);     // a whole turn
  EXPECT_EQ(c.player, 0);    // cut to 8 bits: the placement refuses it by name
  // The shift is done unsigned because 40000 x 65536 does not fit in int32_t; the stored position
  // is negative, the same as for -25536 pixels.
  EXPECT_EQ(c.x, int32_t(uint32_t(40000) << 16));  // the pixels' low 16 bits
  // The percentage is cut to 16 bits and not limited to 100: 70000 is stored as 4464.
  EXPECT_EQ(c.healthPercent, int16_t(70000 - 65536));
}

// A feature with a negative or absent coordinate keeps its record, so the list still has four
// entries, and the empty name marks it as not to be placed. Coordinates are stored as written,
// without the fixed-point scaling that units get.
TEST_F(MissionObjects, FeaturesOutsideTheMapAreKeptUnnamed) {
  MissionSchemaDesc s;
  s.features = {{{"Featurename", "tree"}, {"XPos", "3"}, {"ZPos", "4"}},
                {{"Featurename", "rock"}, {"XPos", "-1"}, {"ZPos", "4"}},
                {{"Featurename", "rock"}, {"XPos", "2"}},
                {{"Featurename", std::string(200, 'f')}, {"XPos", "0"}, {"ZPos", "0"}}};
  Load(s);
  ASSERT_EQ(C().features.size(), 4u);
  EXPECT_STREQ(C().features[0].name, "tree");
  EXPECT_EQ(C().features[0].x, 3);
  EXPECT_EQ(C().features[0].z, 4);
  EXPECT_STREQ(C().features[1].name, "");  // "XPos" -1: not placed
  EXPECT_STREQ(C().features[2].name, "");  // no "ZPos": -1
  EXPECT_EQ(C().features[2].z, -1);
  // The name field holds 127 characters and the closing zero; the rest of a longer name is cut
  // off.
  EXPECT_EQ(std::string(C().features[3].name), std::string(127, 'f'));
}

// The meteor settings live in the game state and not in the campaign object, so a mission without
// the weapon has to switch them off itself or it would inherit the shower of the mission before.
TEST_F(MissionObjects, AMissionWithoutAMeteorWeaponSwitchesMeteorsOff) {
  MissionSchemaDesc s;
  s.keys = {{"MeteorWeapon", "ROCKFALL"}, {"MeteorRadius", "90"}, {"MeteorDensity", "3"},
            {"MeteorDuration", "10"}, {"MeteorInterval", "60"}};
  Load(s);
  EXPECT_EQ(g_gameState->meteor.enabled, 1);
  EXPECT_STREQ(g_gameState->meteor.weaponName, "ROCKFALL");
  Load(MissionSchemaDesc{});
  EXPECT_EQ(g_gameState->meteor.enabled, 0);
}

// One mission sets nearly every header key, and the result is followed to where each ends up: file
// slots, game rules, map settings or the campaign object. File keys get their folder and extension
// from the slot, so "b1.old" becomes "camps\\briefs\\b1.TXT".
TEST_F(MissionFiles, TheHeaderAndTheSchemaFillTheObject) {
  Content("camps/briefs/b1.TXT", Fixture_Text("Hold the ridge."));
  MissionDesc m;
  m.header = {{"brief", "b1.old"},           {"narration", "n1"},       {"missionhint", "h1"},
              {"glamour", "g1"},             {"glamoursound", "gs1"},   {"UseOnlyUnits", "u1"},
              {"mapping", "1"},              {"lineofsight", "0"},      {"memory", "32 MB"},
              {"numplayers", "2-4"},         {"Planet", "Verdant"},     {"minwindspeed", "300"},
              {"maxwindspeed", "900"},       {"gravity", "90"},         {"tidalstrength", "1.25"},
              {"lavaworld", "1"},            {"nosealeveltrigger", "1"}, {"waterdoesdamage", "1"},
              {"waterdamage", "12"},         {"killmul", "1.5"},        {"timemul", "0.25"},
              {"maxunits", "10"}};
  MissionSchemaDesc s = Starts("Network 1", 2);
  s.keys = {{"HumanMetal", "700"}, {"ComputerEnergy", "900"}, {"SurfaceMetal", "6"}, {"aiprofile", "hard"}};
  m.schemas = {s};
  Map("full", m);
  // Set to a value other than the header's "maxunits" of 10, so that the check further down can
  // tell whether the skirmish left it alone.
  g_gameState->settings.gameUnitLimit = 250;
  g_gameState->singleRules = GameRules{1, 0, 1, 0};
  int result = 0;
  SelectSkirmishMap("full", &result);
  ASSERT_EQ(result, 1);
  const Campaign& c = C();
  const struct {
    int slot;
    const char* path;
  } paths[] = {{kCampaignSlotMap, "Maps\\full.TRN"},           {kCampaignSlotBriefing, "camps\\briefs\\b1.TXT"},
               {kCampaignSlotNarration, "camps\\briefs\\n1.WAV"}, {kCampaignSlotHint, "camps\\hints\\h1.TXT"},
               {kCampaignSlotGlamour, "g1.PCX"},                {kCampaignSlotUseOnlyUnits, "camps\\useonly\\u1.VKS"},
               {kCampaignSlotAiProfile, "ai\\hard.txt"},        {kCampaignSlotGlamourSound, "camps\\briefs\\gs1.WAV"}};
  for (const auto& p : paths) EXPECT_STREQ(Campaign_GetFilePath(p.slot), p.path) << p.slot;
  // A skirmish map is selected without a campaign file, so that slot stays empty.
  EXPECT_EQ(Campaign_GetFilePath(kCampaignSlotCampaign), nullptr);
  ASSERT_NE(Campaign_GetBriefingText(), nullptr);
  EXPECT_STREQ(Campaign_GetBriefingText(), "Hold the ridge.");
  EXPECT_EQ(g_gameState->singleRules.mapping, 1);
  EXPECT_EQ(g_gameState->singleRules.lineOfSight, 0);
  EXPECT_EQ(g_gameState->singleRules.losType, 1);
  EXPECT_EQ(g_gameState->singleRules.commanderDeath, 0);
  EXPECT_STREQ(c.memory, "32 MB");
  EXPECT_STREQ(c.numPlayers, "2-4");
  EXPECT_STREQ(Campaign_GetPlanet(), "Verdant");
  EXPECT_STREQ(Campaign_GetMissionDescription(), "No description available");
  EXPECT_STREQ(Campaign_GetMissionName(), "full");
  EXPECT_STREQ(Campaign_GetMapDisplayName(), "full");
  EXPECT_EQ(c.mapSettings.minWindSpeed, 300);
  EXPECT_EQ(c.mapSettings.maxWindSpeed, 900);
  EXPECT_EQ(c.mapSettings.gravity, 90);
  // 1.25 is exact in binary, as are 1.5 and 0.25 below, so the floats can be compared for
  // equality.
  EXPECT_EQ(c.mapSettings.tidalStrength, 1.25f);
  EXPECT_EQ(c.mapSettings.lavaWorld, 1);
  EXPECT_EQ(c.mapSettings.surfaceMetal, 6);
  EXPECT_EQ(c.noSeaLevelTrigger, 1);
  EXPECT_EQ(c.waterDoesDamage, 1);
  EXPECT_EQ(c.waterDamage, 12);
  EXPECT_EQ(c.killMul, 1.5f);
  EXPECT_EQ(c.timeMul, 0.25f);
  // Index 0 holds the human's stock and index 1 the computer's. "HumanEnergy" is not in the
  // schema, which leaves startEnergy[0] at 0.
  EXPECT_EQ(c.startMetal[0], 700.0f);
  EXPECT_EQ(c.startEnergy[0], 0.0f);
  EXPECT_EQ(c.startEnergy[1], 900.0f);
  EXPECT_EQ(g_gameState->settings.gameUnitLimit, 250);  // "maxunits" rules campaign games only
  ASSERT_NE(g_gameState->conditions, nullptr);
  EXPECT_EQ(g_gameState->conditions->armed, 1);
  // The header checksum is the block checksum: from after the header's '{' up to its '}',
  // less the last two characters.
  const std::string text = Fixture_MissionPxm(m);
  // The schemas are nested inside the header, so the last '}' of the text is the header's own. The
  // length comes to close - open - 1: for "{ab}", open is 1 and close is 3, and just the "a" is
  // summed.
  const size_t open = text.find('{') + 1, close = text.rfind('}');
  EXPECT_EQ(c.headerChecksum, int32_t(Math_Checksum(text.data() + open, close + 1 - open - 2)));
}

TEST_F(MissionFiles, AnEmptyProfileIsTheDefaultAndTheDescriptionIsTranslated) {
  const std::string table = dir_.Path() + "/translate.vks";
  std::ofstream(table) << VksWriter().Open("a quiet valley").Set("elvish", "Ithil nen").Close().Text();
  // The table's key is in lower case, because the description is lower-cased before it is looked
  // up.
  ASSERT_EQ(Vks_LoadTranslations(table.c_str(), "elvish"), 1);
  MissionDesc m{{{"missiondescription", "A Quiet Valley"}}, {Starts("Network 1", 1)}};
  Map("valley", m);
  MissionDesc plain{{{"missiondescription", "Rocky Pass"}}, {Starts("Network 1", 1)}};
  Map("pass", plain);
  int result = 0;
  SelectSkirmishMap("valley", &result);
  ASSERT_EQ(result, 1);
  EXPECT_STREQ(Campaign_GetMissionDescription(), "Ithil nen");  // lower-cased, then translated
  // The schema names no "aiprofile", so the slot gets the default profile instead of staying
  // empty.
  EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotAiProfile), "ai\\default.txt");
  SelectSkirmishMap("pass", &result);
  EXPECT_STREQ(Campaign_GetMissionDescription(), "Rocky Pass");  // no translation: as written
  // Loads the table for a language it has no texts in, so that no "elvish" strings carry over into
  // later tests.
  Vks_LoadTranslations(table.c_str(), "none");
}

// A player may pick a map by the name shown in their language. "ondo ambar" is found as the
// translation of "rockpass", without letter case, and the file path uses the original name while
// the mission name stays as it was given.
TEST_F(MissionFiles, AMapNameIsTurnedBackFromItsTranslation) {
  const std::string table = dir_.Path() + "/translate.vks";
  std::ofstream(table) << VksWriter().Open("rockpass").Set("elvish", "Ondo Ambar").Close().Text();
  ASSERT_EQ(Vks_LoadTranslations(table.c_str(), "elvish"), 1);
  Main_SetLanguage("elvish");
  Map("rockpass", {{}, {Starts("Network 1", 2)}});
  int result = 0;
  SelectSkirmishMap("ondo ambar", &result);
  ASSERT_EQ(result, 1);
  EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotMap), "Maps\\rockpass.TRN");
  EXPECT_STREQ(Campaign_GetMissionName(), "ondo ambar");
  // The display name: the name as given unless its lower-cased translation differs from it.
  SelectSkirmishMap("ROCKPASS", &result);
  ASSERT_EQ(result, 1);
  EXPECT_STREQ(Campaign_GetMapDisplayName(), "Ondo Ambar");
  Vks_LoadTranslations(table.c_str(), "none");
}

// Failures are told in two ways, by message box or error box, and some are silent.
// "../maps/noschema" would lead to a file that exists and give the schema error, so its silence
// shows that the name itself is refused.
TEST_F(MissionFiles, BrokenMapDescriptionsFailWithTheirMessage) {
  Content("maps/nohead.PXM", Fixture_Text("[Other] { a=1; }"));
  Map("noschema", {{}, {Typed("Easy")}});
  Map("nostarts", {{}, {Starts("Network 1", 0)}});
  const struct {
    const char* map;
    const char* message;  // on standard error (the message box), or empty
    const char* dialog;   // the error box, or empty
  } cases[] = {
      {"absent", "", ""},
      {"nohead", "No GlobalHeader block in mission file!\n", ""},
      {"noschema", "", "Map error: No suitable schema type in mission file!"},
      {"nostarts", "", "Map error: No suitable schema type in mission file!"},
      {"../maps/noschema", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    dialogs_.clear();
    // Starts at 1 so that the 0 expected afterwards must come from the call.
    int result = 1;
    EXPECT_EQ(SelectSkirmishMap(c.map, &result), c.message) << c.map;
    EXPECT_EQ(result, 0) << c.map;
    EXPECT_EQ(dialogs_.empty() ? "" : dialogs_[0], c.dialog) << c.map;
    EXPECT_EQ(Campaign_CountStartPositions(), 0) << c.map;
  }
}

TEST_F(MissionFiles, AMalformedDescriptionEndsWithTheTextFormatsError) {
  // The first text never closes the header, the second closes the schema but not the header, and
  // the third lacks the square brackets around the block name.
  const char* texts[] = {"[GlobalHeader] { type=Easy ", "[GlobalHeader] { [Schema 0] { type=Network 1; }",
                         "GlobalHeader { }"};
  for (const char* text : texts) {
    Content("maps/bad.PXM", Fixture_Text(text));
    Campaign_Create(kGameTypeSkirmish);
    try {
      Campaign_SelectMission("bad");
      ADD_FAILURE() << text;
    } catch (const FatalError& e) {
      // rfind with position 0 tests whether the message begins with the text; what follows it is
      // left open.
      EXPECT_EQ(std::string(e.what()).rfind("Parse error in .VKS File!", 0), 0u) << e.what();
    }
  }
}

// ---- campaign files ----

class CampaignFiles : public MissionFiles {
 protected:
  // Difficulty 1 makes mission "one" use its second schema, "Medium", past the "Hard" one, while
  // "two" has just "Easy" and is reached through the fallback. The third mission has no name and
  // uses the map of the first again.
  void SetUp() override {
    MissionFiles::SetUp();
    g_gameState->settings.difficulty = 1;
    MissionDesc first{{{"maxunits", "120"}, {"brief", "first"}}, {}};
    MissionSchemaDesc medium = Typed("Medium");
    medium.keys = {{"HumanMetal", "500"}, {"HumanEnergy", "600"}, {"ComputerMetal", "70"}, {"ComputerEnergy", "80"}};
    medium.units = {{{"Unitname", "DEMOTANK"}, {"XPos", "64"}, {"ZPos", "96"}, {"InitialMission", "M 90 90"}}};
    medium.specials = {Fixture_Special("StartPos2", 300, 400)};
    medium.features = {{{"Featurename", "rock"}, {"XPos", "5"}, {"ZPos", "6"}}};
    first.schemas = {Typed("Hard"), medium};
    Map("one", first);
    Map("two", {{{"maxunits", "9999"}}, {Typed("Easy")}});
    Content("camps/briefs/first.TXT", Fixture_Text("Go."));
    WriteCampaign({{{"missionname", "Landing"}, {"missionfile", "one"}},
              {{"missionname", "The Ridge"}, {"missionfile", "two"}},
              {{"missionfile", "one"}}},
             "tour");
  }
  void WriteCampaign(const std::vector<MissionKeys>& missions, const std::string& name) {
    Content("camps/" + name + ".VKS", Fixture_Text(Fixture_CampaignVks(missions)));
  }
  // Runs the call and returns what it wrote to the message box.
  template <class F>
  std::string Messages(F call) {
    ::testing::internal::CaptureStderr();
    // The call has to return normally: an exception would leave the capture open, and the next one
    // could not start.
    call();
    return ::testing::internal::GetCapturedStderr();
  }
};

// Loading a campaign also selects mission 0, so everything from the briefing to the start units is
// in place without a further call. In a campaign game "maxunits" does take effect, and 120
// replaces the 250 set before.
TEST_F(CampaignFiles, ACampaignLoadsItsFirstMission) {
  Campaign_Create(kGameTypeCampaign);
  g_gameState->settings.gameUnitLimit = 250;
  ASSERT_EQ(Campaign_Load("tour"), 1);
  EXPECT_STREQ(Campaign_GetName(), "tour");
  EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotCampaign), "camps\\tour.VKS");
  EXPECT_EQ(Campaign_CountMissions(), 3);
  EXPECT_EQ(Campaign_GetMissionIndex(), 0);
  EXPECT_STREQ(Campaign_GetMissionName(), "Landing");
  EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotMap), "Maps\\one.TRN");
  EXPECT_STREQ(Campaign_GetBriefingText(), "Go.");
  EXPECT_EQ(g_gameState->settings.gameUnitLimit, 120);
  const Campaign& c = C();
  EXPECT_EQ(c.startMetal[0], 500.0f);
  EXPECT_EQ(c.startEnergy[0], 600.0f);
  EXPECT_EQ(c.startMetal[1], 70.0f);
  EXPECT_EQ(c.startEnergy[1], 80.0f);
  ASSERT_EQ(c.units.size(), 1u);
  EXPECT_EQ(c.units[0].x, 64 * 65536);
  EXPECT_EQ(c.units[0].initialOrders, "M 90 90");
  ASSERT_EQ(c.features.size(), 1u);
  EXPECT_STREQ(c.features[0].name, "rock");
  Vec3i p{};
  ASSERT_EQ(Campaign_GetStartPosition(&p, 1), 1);
  EXPECT_EQ(p.x, 300 * 65536);
}

// Walks through the three missions in turn, then by name and by index. A step or a selection that
// fails returns 0 and leaves the current mission as it was, so the index can be trusted after
// "Nowhere" or a step past the end.
TEST_F(CampaignFiles, MissionsAreChosenByIndexByNameAndInTurn) {
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("tour"), 1);
  ASSERT_EQ(Campaign_NextMission(), 1);
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "The Ridge");
  EXPECT_EQ(g_gameState->settings.gameUnitLimit, 500);  // 9999 is past the unit array's range
  EXPECT_EQ(C().units.size(), 0u);  // the first mission's objects went with it
  ASSERT_EQ(Campaign_NextMission(), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "");  // an unnamed mission
  EXPECT_EQ(Campaign_NextMission(), 0);         // the last mission stays current
  EXPECT_EQ(Campaign_GetMissionIndex(), 2);
  EXPECT_EQ(Campaign_SelectMission("the ridge"), 1);
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
  EXPECT_EQ(Campaign_SelectMission("Nowhere"), 0);
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
  EXPECT_EQ(Campaign_SelectMissionByIndex(0), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "Landing");
  char* names = nullptr;
  // The names come in one block, 256 bytes for each mission, which the caller frees with Mem_Free.
  // Here an unnamed mission gets a placeholder text, although its mission name reads as empty.
  ASSERT_EQ(Campaign_ListMissionNames(&names), 3);
  EXPECT_STREQ(names, "Landing");
  EXPECT_STREQ(names + 256, "The Ridge");
  EXPECT_STREQ(names + 512, "Error -- Unnamed Mission");
  Mem_Free(names);
  EXPECT_EQ(Campaign_MissionExists(2), 1);
  EXPECT_EQ(Campaign_MissionExists(3), 0);
  EXPECT_EQ(Campaign_MissionExists(-1), 0);
}

// Missions are counted from MISSION0 upwards until a number is absent. MISSION3 is in the file,
// but with no MISSION2 the count is 2 and stepping on from index 1 fails.
TEST_F(CampaignFiles, MissionsEndAtTheFirstMissingNumber) {
  Content("camps/gap.VKS", Fixture_Text("[MISSION0] { missionfile=one; } [MISSION1] { missionfile=two; }"
                                        "[MISSION3] { missionfile=one; }"));
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("gap"), 1);
  EXPECT_EQ(Campaign_CountMissions(), 2);
  ASSERT_EQ(Campaign_NextMission(), 1);
  EXPECT_EQ(Campaign_NextMission(), 0);
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
}

// The localized key is the language's name directly before "missionname". A mission without it
// falls back to the plain key, and selection by name then goes by the localized text, again
// without letter case.
TEST_F(CampaignFiles, ALocalizedMissionNameIsTakenWhenTheLanguageHasOne) {
  WriteCampaign({{{"missionname", "Landing"}, {"elvishmissionname", "Lanthir"}, {"missionfile", "one"}},
            {{"missionname", "The Ridge"}, {"missionfile", "two"}}},
           "local");
  // The localized key follows the language of the translation table.
  const std::string table = dir_.Path() + "/translate.vks";
  std::ofstream(table) << VksWriter().Open("x").Set("elvish", "y").Close().Text();
  ASSERT_EQ(Vks_LoadTranslations(table.c_str(), "elvish"), 1);
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("local"), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "Lanthir");
  ASSERT_EQ(Campaign_NextMission(), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "The Ridge");
  EXPECT_EQ(Campaign_SelectMission("LANTHIR"), 1);
  Vks_LoadTranslations(table.c_str(), "none");
}

TEST_F(CampaignFiles, BrokenCampaignsAndMissionsFailWithTheirMessages) {
  Content("maps/nohead.PXM", Fixture_Text("[Other] { a=1; }"));
  WriteCampaign({{{"missionname", "Old"}},
            {{"missionname", "Gone"}, {"missionfile", "gone"}},
            {{"missionname", "Headless"}, {"missionfile", "nohead"}},
            {{"missionname", "Unfit"}, {"missionfile", "two"}},
            {{"missionname", "Escaping"}, {"missionfile", "../maps/one"}}},
           "broken");
  g_gameState->settings.difficulty = 2;  // "two" has only "Easy", which is a fallback of hard
  Campaign_Create(kGameTypeCampaign);
  // Loading goes straight on to mission 0, which has no "missionfile" key, so the message comes
  // from that mission and not from the campaign file.
  EXPECT_EQ(Messages([] { Campaign_Load("broken"); }), "Old KOD format no longer supported!\n");
  EXPECT_STREQ(Campaign_GetName(), "broken");  // the file itself was read
  const struct {
    int index;
    const char* message;
  } cases[] = {
      {1, "Hey, joker!  There is no mission defintion for this mission: gone\n"},
      {2, "Hey, joker!  Mission file nohead is corrupt (no header found).\n"},
      {4, "Hey, joker!  There is no mission defintion for this mission: ../maps/one\n"},
      {7, "The requested mission file, MISSION7, does not exist.\n"},
  };
  for (const auto& c : cases) {
    int result = 1;
    EXPECT_EQ(Messages([&] { result = Campaign_SelectMissionByIndex(c.index); }), c.message) << c.index;
    EXPECT_EQ(result, 0) << c.index;
  }
  // Mission 3 loads at difficulty 2 through its "Easy" schema; the same mission fails below once
  // the difficulty has no schema type.
  EXPECT_EQ(Campaign_SelectMissionByIndex(3), 1);
  g_gameState->settings.difficulty = 5;
  EXPECT_EQ(Campaign_SelectMissionByIndex(3), 0);
  // A single box after all these failures shows that the earlier ones went to standard error.
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0], "Map error: No suitable schema type in mission file!");
}

// A campaign is loaded first so that there is something to clear: a failed load does not keep the
// old campaign. The message gives the full path for a plain name, but the name as written when it
// would lead out of the folder.
TEST_F(CampaignFiles, AMissingCampaignFileLeavesAnEmptyObject) {
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("tour"), 1);
  EXPECT_EQ(Messages([] { EXPECT_EQ(Campaign_Load("nosuch"), 0); }),
            "The requested campaign file, camps\\nosuch.VKS, does not exist.\n");
  EXPECT_EQ(Campaign_GetName(), nullptr);
  EXPECT_EQ(Campaign_CountMissions(), 0);
  for (int slot = 0; slot < kCampaignFileSlots; ++slot) EXPECT_EQ(Campaign_GetFilePath(slot), nullptr) << slot;
  EXPECT_EQ(Messages([] { EXPECT_EQ(Campaign_Load("../camps/tour"), 0); }),
            "The requested campaign file, ../camps/tour, does not exist.\n");
  EXPECT_EQ(Campaign_FileExists("tour"), 1);
  EXPECT_EQ(Campaign_FileExists("nosuch"), 0);
  // The file is there, so the 0 comes from the name, and backslashes are refused like forward
  // slashes.
  EXPECT_EQ(Campaign_FileExists("..\\camps\\tour"), 0);
}

// Code may create the current type again without losing the mission in progress. Changing the type
// is what drops the name, the missions and the index.
TEST_F(CampaignFiles, CreatingTheCurrentTypeKeepsTheObjectAndItsState) {
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("tour"), 1);
  ASSERT_EQ(Campaign_NextMission(), 1);
  const Campaign* before = g_gameState->campaign;
  Campaign_Create(kGameTypeCampaign);
  EXPECT_EQ(g_gameState->campaign, before);
  EXPECT_EQ(Campaign_GetMissionIndex(), 1);
  EXPECT_STREQ(Campaign_GetName(), "tour");
  Campaign_Create(kGameTypeSkirmish);
  EXPECT_EQ(Campaign_GetGameType(), kGameTypeSkirmish);
  EXPECT_EQ(Campaign_GetName(), nullptr);
  EXPECT_EQ(Campaign_GetMissionIndex(), 0);
  EXPECT_EQ(Campaign_CountMissions(), 0);
}

}  // namespace

// ---- the demo set's missions ----

namespace {

// Runs against the demo data folder. Its members are built before SetUp, so the folder and the
// trap that turns fatal errors into exceptions are in place when the game state is made.
class DemoMissions : public ::testing::Test {
 protected:
  void SetUp() override {
    Fixture_FreshGameState();
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
  }
  void TearDown() override { Campaign_Free(); }
  // The demo map as its source describes it.
  static TrnDesc DemoMap() {
    // Read from the source tree when the test runs, not from the built map, so the placements are
    // checked against the terrain as it was written.
    std::ifstream in(KELVANE_SOURCE_DIR "/demo/src/maps/greenvale.txt");
    std::stringstream text;
    text << in.rdbuf();
    TrnDesc d;
    std::string error;
    EXPECT_TRUE(MapSource_Parse(text.str(), &d, &error)) << error;
    return d;
  }
  // Whether the cells within `reach` cells of the pixel are plain ground: the ground height
  // of the map source, and no feature.
  static bool OpenGround(const TrnDesc& map, int px, int pz, int reach) {
    // A cell is 16 pixels wide. Pixel 100 lies in cell 6, and with a reach of 3 the cells 3 to 9
    // are looked at, a square of 7 by 7.
    const int cx = px / 16, cz = pz / 16;
    for (int z = cz - reach; z <= cz + reach; ++z)
      for (int x = cx - reach; x <= cx + reach; ++x) {
        // Comes before the index is formed; a square that hangs over the map's edge counts as not
        // open.
        if (x < 0 || z < 0 || x >= int(map.width) || z >= int(map.height)) return false;
        const size_t i = size_t(z) * map.width + size_t(x);
        if (map.heights[i] != 40) return false;
        // A map may come without a feature layer, and the value for "no feature" depends on the
        // map's version.
        if (!map.features.empty() && map.features[i] != Trn_NoFeature(map.version)) return false;
      }
    return true;
  }

  FatalTrap trap_;
  DemoDataFolder demo_;
};

TEST_F(DemoMissions, TheDemoSkirmishHasTwoStartPositionsOnOpenGround) {
  SkirmishInfo skirmish{};
  // Two slots with a controller other than 0 make two players, which asks for a schema with two
  // start positions.
  skirmish.slots[0].controller = 1;
  skirmish.slots[1].controller = 2;
  g_gameState->skirmishInfo = &skirmish;
  Campaign_Create(kGameTypeSkirmish);
  ASSERT_EQ(Campaign_SelectMission(kDemoMapName), 1);
  ASSERT_EQ(Campaign_CountStartPositions(), 2);
  const TrnDesc map = DemoMap();
  for (int n = 0; n < 2; ++n) {
    Vec3i p{};
    ASSERT_EQ(Campaign_GetStartPosition(&p, n), 1) << n;
    // The shift by 16 turns the fixed-point position back into whole pixels.
    EXPECT_TRUE(OpenGround(map, p.x >> 16, p.z >> 16, 3)) << n;
  }
  // The mission keeps the map's own ground settings.
  const MissionMapSettings& s = g_gameState->campaign->mapSettings;
  EXPECT_EQ(s.minWindSpeed, int32_t(map.minWind));
  EXPECT_EQ(s.maxWindSpeed, int32_t(map.maxWind));
  EXPECT_EQ(s.gravity, int32_t(map.gravity));
  EXPECT_EQ(s.tidalStrength, kDefaultTidalStrength);
  // `skirmish` is local to this test, so the game state must not keep pointing to it.
  g_gameState->skirmishInfo = nullptr;
}

// Takes the demo campaign from its file to the running game and checks the units that result. The
// order types and unit types must be there before loading, since placing the units looks up both.
TEST_F(DemoMissions, TheDemoCampaignPlacesItsStartUnitsWithTheirOrders) {
  Mission_RegisterTypes();  // as the game's initialisation does; the orders name the types
  UnitType_EnsureLoaded();
  g_gameState->settings.difficulty = 0;
  Campaign_Create(kGameTypeCampaign);
  ASSERT_EQ(Campaign_Load("demo"), 1);
  EXPECT_EQ(Campaign_CountMissions(), 1);
  EXPECT_STREQ(Campaign_GetMissionName(), "Greenvale Landing");
  const std::vector<MissionUnit>& starts = g_gameState->campaign->units;
  ASSERT_EQ(starts.size(), 3u);
  const TrnDesc map = DemoMap();
  for (const MissionUnit& u : starts) EXPECT_TRUE(OpenGround(map, u.x >> 16, u.z >> 16, 2)) << u.ident;
  Game_ModeTwoPlayerSetup();
  FakeClock_Install();  // the clock stands still: the first frame runs no tick that turns a unit
  InlineLoading loading;
  Game_ModeLoading();  // the load thread's work, inline
  Game_ModeLoading();  // the thread is done: the game begins
  FakeClock_Remove();
  ASSERT_EQ(g_gameState->gameMode, kModeInGame);
  const GameState& gs = *g_gameState;
  std::vector<const Unit*> placed;
  // Starts at 1, leaving out entry 0, and takes a type index other than 0 as the sign that an
  // entry is in use.
  for (uint32_t i = 1; i < gs.unitCount; ++i)
    if (gs.units[i].typeIndex) placed.push_back(&gs.units[i]);
  ASSERT_EQ(placed.size(), 3u);
  const struct {
    const char* type;
    int owner;
  } want[] = {{"DEMOBUILDER", 0}, {"DEMOTANK", 0}, {"DEMOTANK", 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(placed[i]->type->unitname, want[i].type) << i;
    EXPECT_EQ(placed[i]->owner, &gs.players[want[i].owner]) << i;
    EXPECT_NE(placed[i]->missions, nullptr) << i;  // each has its initial orders queued
  }
  EXPECT_EQ(placed[1]->angles[1], 16384);  // 90 degrees
  // The session ends before the unit types are freed, because placed units point to their types.
  Game_EndSession();
  UnitType_FreeAll();
}

}  // namespace
