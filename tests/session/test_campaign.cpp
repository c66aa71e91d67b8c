/*
 * Checks the campaign module by giving it small mission, terrain, briefing and settings files,
 * calling its functions and comparing the shared state they leave in g_gameState. The meteor tests
 * parse a schema block and look at the meteor record; the others first need Campaign_Create,
 * because they work on the campaign object behind g_gameState. That object also caches the map
 * list and the map checksum, so several tests change a file behind its back to tell a cached
 * answer from a fresh read. Map list blocks handed out belong to the caller, who frees them with
 * Mem_Free.
 */
#include "session/campaign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/cmdline.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "session/missionfile.h"
#include "tests/support/data_folder.h"
#include "tests/support/mission_builder.h"
#include "tests/support/trn_builder.h"
#include "tests/support/vks_text.h"
#include "world/meteor.h"

namespace {

class MissionMeteors : public DataFolderTest {
 protected:
  // Reads a schema block of the given keys (a null value leaves the key out).
  void Read(const char* weapon, const char* radius, const char* density, const char* duration,
            const char* interval) {
    // The values pass through text and the parser, so the reader has to convert strings such as
    // "nan" or "1e300" itself instead of getting ready numbers.
    VksWriter w;
    w.Open("Schema 0");
    if (weapon) w.Set("MeteorWeapon", weapon);
    if (radius) w.Set("MeteorRadius", radius);
    if (density) w.Set("MeteorDensity", density);
    if (duration) w.Set("MeteorDuration", duration);
    if (interval) w.Set("MeteorInterval", interval);
    const std::string text = w.Close().Text();
    VksDocument doc;
    Vks_InitDocument(&doc);
    Vks_LoadMemory(&doc, text.data(), text.size(), 0, "mission");
    // The cursor given to the reader is the selected block, so the selection has to come first. A
    // failed ASSERT leaves only Read, and the calling test goes on.
    ASSERT_TRUE(Vks_SelectBlock(&doc, "Schema 0"));
    Campaign_ReadMeteorShower(Vks_GetCursor(&doc));
    Vks_DestroyDocument(&doc);
  }
  const MeteorState& State() const { return g_gameState->meteor; }
};

TEST_F(MissionMeteors, AMissionsShowerIsTakenAndSwitchedOn) {
  Read("METEOR1", "100", "2", "10", "60");
  EXPECT_EQ(State().enabled, 1);
  EXPECT_STREQ(State().weaponName, "METEOR1");
  EXPECT_EQ(State().radius, 100);
  EXPECT_EQ(State().spacing, 15);  // 30 / 2
  // Both times are stored multiplied by 30: 10 becomes 300 and 60 becomes 1800.
  EXPECT_EQ(State().duration, 300);
  EXPECT_EQ(State().interval, 1800);
}

TEST_F(MissionMeteors, UnsoundValuesLeaveShowersOff) {
  // Each row spoils one value of the set that the first test accepts, so a failing row points at
  // that value.
  const struct {
    const char* name;
    const char* weapon;
    const char* density;
    const char* duration;
    const char* interval;
  } cases[] = {
      {"no weapon", nullptr, "2", "10", "60"},
      {"zero density and no defaults file", "METEOR1", "0", "10", "60"},
      {"negative density", "METEOR1", "-2", "10", "60"},
      {"density past the float range", "METEOR1", "1e300", "10", "60"},
      {"not a number", "METEOR1", "nan", "10", "60"},
      {"negative duration", "METEOR1", "2", "-1", "60"},
      {"negative interval", "METEOR1", "2", "10", "-60"},
  };
  for (const auto& c : cases) {
    // Switched on before every read, so a reader that merely left the flag alone would fail: it
    // has to clear the flag itself.
    g_gameState->meteor.enabled = 1;
    Read(c.weapon, "100", c.density, c.duration, c.interval);
    EXPECT_EQ(State().enabled, 0) << c.name;
  }
}

TEST_F(MissionMeteors, AZeroValueTakesTheDefaultsFile) {
  VksWriter w;
  w.Open("Default")
      .Set("MeteorWeapon", "ROCK")
      .Set("MeteorRadius", "250")
      .Set("MeteorDensity", "1.5")
      .Set("MeteorDuration", "2")
      .Set("MeteorInterval", "40");
  Content("gamedata/meteor.vks", Fixture_Text(w.Close().Text()));
  // Only the radius is zero, yet the weapon becomes ROCK and the duration 2 * 30 = 60 instead of
  // 300. One zero brings in the file's other values too; it does not just fill the gap.
  Read("METEOR1", "0", "2", "10", "60");
  EXPECT_EQ(State().enabled, 1);
  EXPECT_STREQ(State().weaponName, "ROCK");
  EXPECT_EQ(State().radius, 250);
  EXPECT_EQ(State().spacing, 20);  // 30 / 1.5
  EXPECT_EQ(State().duration, 60);
}

TEST_F(MissionMeteors, TheRadiusAndTheWeaponNameAreBounded) {
  const std::string longName(40, 'M');
  Read(longName.c_str(), "100000", "2", "10", "60");
  // The radius stops at the largest signed 16-bit value. Plain narrowing of 100000 would give
  // 100000 - 131072 = -31072.
  EXPECT_EQ(State().radius, 32767);
  EXPECT_EQ(std::string(State().weaponName), std::string(31, 'M'));
  Read("METEOR1", "-5", "2", "10", "60");
  EXPECT_EQ(State().radius, 0);
}

}  // namespace

namespace {

// The specials are put straight into the campaign object, so no mission file has to be written or
// selected.
class StartPositions : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // Has to come before the assignment below, which goes through the campaign pointer.
    Campaign_Create(kGameTypeSkirmish);
    // The columns are kind, number, x and z.
    g_gameState->campaign->specials = {
        {0, 1, 9, 9},                                  // not a start position
        {kMissionSpecialStartPosition, 1, 700, 300},
        {kMissionSpecialStartPosition, 0, -5, 32767},  // the extremes still fit 16.16
        {kMissionSpecialStartPosition, 1, 1, 1},       // a second number 1 is never reached
    };
  }
};

TEST_F(StartPositions, AreCountedByKindAndFoundByTheirFirstIndex) {
  // The second row with number 1 counts as well, so the count is no upper bound for valid numbers:
  // 3 are counted, but only 0 and 1 can be fetched, and asking for 2 returns 0.
  EXPECT_EQ(Campaign_CountStartPositions(), 3);
  Vec3i p{};
  ASSERT_EQ(Campaign_GetStartPosition(&p, 1), 1);
  EXPECT_EQ(p.x, 700 * 65536);
  EXPECT_EQ(p.y, 0);
  EXPECT_EQ(p.z, 300 * 65536);
  ASSERT_EQ(Campaign_GetStartPosition(&p, 0), 1);
  EXPECT_EQ(p.x, -5 * 65536);
  // 32767 * 65536 is 2147418112, just below the 32-bit limit of 2147483647; one more whole unit
  // would overflow.
  EXPECT_EQ(p.z, 32767 * 65536);
  EXPECT_EQ(Campaign_GetStartPosition(&p, 2), 0);
}

}  // namespace

namespace {

class CampaignObject : public DataFolderTest {
 protected:
  void TearDown() override {
    // Freed before the base class takes down what it set up, the reverse of the order in which the
    // tests build things.
    Campaign_Free();
    DataFolderTest::TearDown();
  }
  void Map(const std::string& name, const MissionDesc& mission) {
    Content("maps/" + name + ".PXM", Fixture_Text(Fixture_MissionPxm(mission)));
  }
  // The names of a "MULTI MAPS" block, up to its empty name.
  static std::vector<std::string> Names(const char* block) {
    std::vector<std::string> names;
    // Each step skips a name and its zero, so "a\0b\0\0" gives a and b. A null block gives an
    // empty list.
    for (const char* n = block; n && *n; n += std::strlen(n) + 1) names.push_back(n);
    return names;
  }
};

TEST_F(CampaignObject, TheMemoryNeedFollowsTheMapFilesSize) {
  Campaign_Create(kGameTypeSkirmish);
  const struct {
    int32_t size;
    int need;
  } cases[] = {{0, 16},        {4089445, 16},  {4089446, 24},   {6291455, 24},   {6291456, 32},
               {8388607, 32},  {8388608, 48},  {10485759, 48},  {10485760, 64},  {12582911, 64},
               {12582912, 128}, {INT32_MAX, 128}};
  // The sizes come in pairs around each step: the last one that keeps the old need and the first
  // that raises it. From 6291456 on, the steps lie at 6, 8, 10 and 12 times 1048576 bytes. Setting
  // the size directly saves writing files that large.
  for (const auto& c : cases) {
    g_gameState->campaign->mapFileSize = c.size;
    EXPECT_EQ(Campaign_GetMemoryNeed(), c.need) << c.size;
  }
}

TEST_F(CampaignObject, FilePathsTakeTheLanguagesFolderWhenItHoldsTheFile) {
  Content({{"camps/briefs-elvish/both.TXT", Fixture_Text("a")}, {"camps/briefs/both.TXT", Fixture_Text("b")},
           {"maps/m.TRN", FixtureBytes(100, 7)}});
  Campaign_Create(kGameTypeSkirmish);
  // From here a folder "camps\briefs" is tried as "camps\briefs-elvish" first. "both" exists there
  // and takes it; "other" exists in neither folder and still gets the plain path, so the fallback
  // is not checked for existence.
  Main_SetLanguage("elvish");
  const std::string tooLong(300, 'n');
  const struct {
    const char* folder;
    const char* name;
    const char* ext;
    const char* path;  // null: the slot is empty
  } cases[] = {
      {"camps\\briefs", "both", "TXT", "camps\\briefs-elvish\\both.TXT"},
      {"camps\\briefs", "both.wav", "TXT", "camps\\briefs-elvish\\both.TXT"},  // its own extension is cut
      {"camps\\briefs", "other", "TXT", "camps\\briefs\\other.TXT"},
      {"", "glam.bmp", "PCX", "glam.PCX"},
      {"camps\\briefs", "", "TXT", nullptr},
      {"camps\\briefs", "..\\both", "TXT", nullptr},
      {"camps\\briefs", "sub/both", "TXT", nullptr},
      {"", "..", "PCX", nullptr},
      {"camps\\briefs", tooLong.c_str(), "TXT", nullptr},  // past the slot
  };
  for (const auto& c : cases) {
    // All rows use one slot, so a refused name also has to clear what was there: the empty name
    // comes right after "glam.PCX" was stored.
    Campaign_SetFilePath(kCampaignSlotBriefing, c.folder, c.name, c.ext);
    if (c.path) {
      EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotBriefing), c.path) << c.name;
    } else {
      EXPECT_EQ(Campaign_GetFilePath(kCampaignSlotBriefing), nullptr) << c.name;
    }
  }
  Campaign_SetFilePath(kCampaignSlotMap, "maps", "m", "TRN");
  EXPECT_EQ(Campaign_GetMapFileSize(), 100);
  // A missing file sets the size to 0; the 100 of the map before must not stay.
  Campaign_SetPathDirect(kCampaignSlotMap, "maps\\none.TRN");
  EXPECT_EQ(Campaign_GetMapFileSize(), 0);
  // A direct path is kept as given: no extension is put on, and the file need not exist.
  Campaign_SetPathDirect(kCampaignSlotHint, "anything\\at all.txt");
  EXPECT_STREQ(Campaign_GetFilePath(kCampaignSlotHint), "anything\\at all.txt");
}

TEST_F(CampaignObject, TheBriefingIsReadWholeAndEndsWithAZero) {
  Content({{"camps/briefs/long.TXT", Fixture_Text(std::string(5000, 'x') + "end")},
           {"camps/briefs/empty.TXT", FixtureBytes{}}});
  Campaign_Create(kGameTypeCampaign);
  Campaign_SetFilePath(kCampaignSlotBriefing, "camps\\briefs", "long", "TXT");
  ASSERT_EQ(Campaign_LoadBriefing(), 1);
  EXPECT_EQ(std::string(Campaign_GetBriefingText()), std::string(5000, 'x') + "end");
  // "empty" is tried while the long text is still loaded, so the null pointer shows that a failed
  // load drops the old briefing. An empty file counts as a failure just like a missing one, and ""
  // leaves no path to load from.
  for (const char* name : {"empty", "missing", ""}) {
    Campaign_SetFilePath(kCampaignSlotBriefing, "camps\\briefs", name, "TXT");
    EXPECT_EQ(Campaign_LoadBriefing(), 0) << name;
    EXPECT_EQ(Campaign_GetBriefingText(), nullptr) << name;
  }
}

TEST_F(CampaignObject, TheMapListHoldsTheMapsWithANetworkSchema) {
  const MissionDesc network{{}, {Fixture_StartSchema("Network 2", {{1, 1}})}};
  Map("bravo", network);
  Map("alpha", network);
  Map("campaignonly", {{}, {{"Easy", {}, {}, {}, {}}}});
  Content("maps/noheader.PXM", Fixture_Text("[Schema 0] { type=Network 1; }"));
  Map("charlie", {{}, {{"network 4", {}, {}, {}, {}}}});  // start positions are not asked for
  Campaign_Create(kGameTypeSkirmish);
  char* list = nullptr;
  // Five files are there and three count: "campaignonly" has no network schema and "noheader" is
  // passed over although its schema type is a network one. The lower-case "network 4" is accepted.
  ASSERT_EQ(Campaign_ListMaps(&list, 0, 0), 3);
  std::vector<std::string> names = Names(list);
  std::sort(names.begin(), names.end());  // in the folder's order
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "bravo", "charlie"}));
  Mem_Free(list);
  // Built once: a map added later is not seen, and the complete list is copied, also when taken.
  Map("delta", network);
  // Without a pointer to fill, the call only gives the count.
  EXPECT_EQ(Campaign_ListMaps(nullptr, 0, 0), 3);
  ASSERT_EQ(Campaign_ListMaps(&list, 0, 1), 3);
  Mem_Free(list);
  ASSERT_EQ(Campaign_ListMaps(&list, 0, 0), 3);
  Mem_Free(list);
}

TEST_F(CampaignObject, AQuickListHoldsOneMapAndIsHandedOverWhenTaken) {
  const MissionDesc network{{}, {Fixture_StartSchema("Network 1", {{1, 1}, {2, 2}})}};
  Map("one", network);
  Map("two", network);
  Campaign_Create(kGameTypeSkirmish);
  char* first = nullptr;
  ASSERT_EQ(Campaign_ListMaps(&first, 1, 0), 1);  // a copy: the quick list stays cached
  EXPECT_EQ(Names(first).size(), 1u);
  char* taken = nullptr;
  // A whole list is asked for, but the cached one-map list answers, hence 1 and not 2.
  ASSERT_EQ(Campaign_ListMaps(&taken, 0, 1), 1);  // the cached block itself, forgotten
  // Compared with the first answer and not with a fixed name, since the folder's order decides
  // which of the two maps is found first.
  EXPECT_EQ(Names(taken), Names(first));
  Mem_Free(first);
  Mem_Free(taken);
  EXPECT_EQ(Campaign_ListMaps(nullptr, 0, 0), 2);  // scanned anew, whole
}

TEST_F(CampaignObject, TheFirstMapIsSelectedFromTheList) {
  Map("solo", {{{"Planet", "Dust"}}, {Fixture_StartSchema("Network 1", {{10, 20}, {30, 40}})}});
  Campaign_Create(kGameTypeSkirmish);
  Campaign_SelectFirstMap(1);
  EXPECT_STREQ(Campaign_GetMissionName(), "solo");
  EXPECT_STREQ(Campaign_GetPlanet(), "Dust");
  EXPECT_EQ(Campaign_CountStartPositions(), 2);
  EXPECT_EQ(g_gameState->campaign->mapListCount, 1);
  EXPECT_EQ(g_gameState->campaign->mapListQuick, 1);
  Campaign_SelectFirstMap(0);  // a full list is wanted: the quick one goes
  EXPECT_EQ(g_gameState->campaign->mapListQuick, 0);
  EXPECT_EQ(g_gameState->campaign->mapListCount, 1);
  // The list lives in the campaign object; without a new object the rewritten solo.PXM would go
  // unnoticed.
  Campaign_Free();
  Campaign_Create(kGameTypeSkirmish);
  Content("maps/solo.PXM", Fixture_Text("[Other] { }"));  // no map has a usable schema now
  Campaign_SelectFirstMap(1);
  // With nothing to select, the name is an empty string and not null.
  EXPECT_STREQ(Campaign_GetMissionName(), "");
  EXPECT_EQ(g_gameState->campaign->mapListCount, 0);
}

// Writes a terrain file with its mission and works out the expected checksum from the bytes, so
// the way the blocks are combined is checked apart from the module.
class MapChecksum : public CampaignObject {
 protected:
  // A version-0x2000 map "m" with two feature names, and its mission description.
  TrnFile WriteMap() {
    TrnDesc d = MakeTrnDesc(0x2000, 4, 6, [](int x, int z) { return x * 7 + z; });
    d.featureNames = {"tree", "rock"};
    TrnFile f = BuildTrnFile(d);
    Content("maps/m.TRN", f.bytes);
    Map("m", {{{"Planet", "Rust"}}, {Fixture_StartSchema("Network 1", {{1, 1}})}});
    return f;
  }
  // The map's own checksum, from the bytes: header, cells and feature names.
  static int32_t Expected(const TrnFile& f, size_t names) {
    const uint8_t* b = f.bytes.data();
    // Each block gets its own checksum and the results are XORed: 64 header bytes, then 4 * 6
    // cells of 4 bytes, 96 in all. Two feature names add a block of 2 * 132 = 264 bytes; without
    // names that term is left out altogether.
    int32_t sum = int32_t(Math_Checksum(b, 64)) ^ int32_t(Math_Checksum(b + f.cellsAt, 4 * 6 * 4));
    if (names) sum ^= int32_t(Math_Checksum(b + f.namesAt, names * 132));
    return sum;
  }
};

TEST_F(MapChecksum, IsTheMapsChecksumXorTheHeadersAndIsCached) {
  const TrnFile f = WriteMap();
  Campaign_Create(kGameTypeSkirmish);
  ASSERT_EQ(Campaign_SelectMission("m"), 1);
  const int32_t header = g_gameState->campaign->headerChecksum;
  // Both parts must be non-zero for the test to mean anything: XOR with a zero header changes
  // nothing, and a zero map checksum is also the answer for an unreadable map.
  ASSERT_NE(header, 0);
  const int32_t want = Expected(f, 2);
  ASSERT_NE(want, 0);
  EXPECT_EQ(Campaign_GetMapChecksum(), want ^ header);
  EXPECT_EQ(g_gameState->campaign->mapChecksum, want);
  // Later answers come from the caches, by path, whatever the file holds now.
  Content("maps/m.TRN", FixtureBytes(64, 0));
  EXPECT_EQ(Campaign_GetMapChecksum(), want ^ header);
  ASSERT_EQ(Campaign_SelectMission("M"), 1);  // clears the object's value; the path differs in case only
  EXPECT_EQ(g_gameState->campaign->mapChecksum, 0);
  // The object's own value was just seen to be 0 and the file no longer holds the map, so this
  // answer comes from a cache that outlives the selection.
  EXPECT_EQ(Campaign_GetMapChecksum(), want ^ header);
}

TEST_F(MapChecksum, WithoutFeatureNamesOnlyHeaderAndCellsCount) {
  TrnDesc d = MakeTrnDesc(0x2000, 4, 6, [](int x, int z) { return x + 2 * z; });
  const TrnFile f = BuildTrnFile(d);
  Content("maps/bare.TRN", f.bytes);
  Map("bare", {{}, {Fixture_StartSchema("Network 1", {{1, 1}})}});
  Campaign_Create(kGameTypeSkirmish);
  ASSERT_EQ(Campaign_SelectMission("bare"), 1);
  EXPECT_EQ(Campaign_GetMapChecksum(), Expected(f, 0) ^ g_gameState->campaign->headerChecksum);
}

TEST_F(MapChecksum, AnUnreadableMapGivesZeroAndIsNotCached) {
  const TrnFile good = WriteMap();
  TrnFile old = BuildTrnFile(MakeTrnDesc(0x1020, 4, 6, [](int, int) { return 1; }));
  TrnFile cellsOutside = good;
  // The cells now start 8 bytes before the end of the file, where 96 bytes are needed.
  cellsOutside.SetWord(4, uint32_t(good.bytes.size()) - 8);
  TrnFile namesOutside = good;
  // At this value an offset plus a length would overflow signed 32-bit arithmetic, so a careless
  // bounds check could let it through.
  namesOutside.SetWord(7, 0x7FFFFFFF);
  const struct {
    const char* name;
    FixtureBytes bytes;
  } cases[] = {{"old version", old.bytes},
               {"short header", FixtureBytes(good.bytes.begin(), good.bytes.begin() + 40)},
               {"cells outside", cellsOutside.bytes},
               {"names outside", namesOutside.bytes},
               {"truncated", FixtureBytes(good.bytes.begin(), good.bytes.begin() + 100)}};
  for (const auto& c : cases) {
    Content("maps/m.TRN", c.bytes);
    Campaign_Free();
    Campaign_Create(kGameTypeSkirmish);
    // Selecting succeeds with a broken terrain file beside the mission; only the checksum call
    // notices it.
    ASSERT_EQ(Campaign_SelectMission("m"), 1) << c.name;
    // Failure gives a bare 0, not 0 XORed with the header's checksum, so a caller can tell it from
    // a normal answer.
    EXPECT_EQ(Campaign_GetMapChecksum(), 0) << c.name;
    EXPECT_EQ(g_gameState->campaign->mapChecksum, 0) << c.name;
  }
  Campaign_Create(kGameTypeNone);
  Campaign_Create(kGameTypeSkirmish);
  Content("maps/m.TRN", good.bytes);  // nothing was cached: the good file is read now
  ASSERT_EQ(Campaign_SelectMission("m"), 1);
  EXPECT_EQ(Campaign_GetMapChecksum(), Expected(good, 2) ^ g_gameState->campaign->headerChecksum);
  Content("maps/gone.PXM", Fixture_Text(Fixture_MissionPxm({{}, {Fixture_StartSchema("Network 1", {{1, 1}})}})));
  ASSERT_EQ(Campaign_SelectMission("gone"), 1);
  EXPECT_EQ(Campaign_GetMapChecksum(), 0);  // no TRN beside it
}

}  // namespace
