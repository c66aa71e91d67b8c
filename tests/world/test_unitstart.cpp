/*
 * Checks how unit types go from data files to a finished table, and what later reads, reloads and
 * frees do to it. Tests write small definition, model, script, side data and menu files into a
 * content folder, run the load, then look at the table in g_gameState. The load has two steps: a
 * first pass that finds the types, then a full load that drops unusable ones, sorts, numbers and
 * completes the rest. Download menus are read after that, because they refer to types by their
 * final number and add to build lists the load has made. Two tests need no files and check plain
 * arithmetic.
 */
#include "world/unitstart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "graphics/objdraw.h"
#include "orders/moveclass.h"
#include "session/campaign.h"
#include "tests/support/data_folder.h"
#include "tests/support/script_asm.h"
#include "tests/support/unit_fixtures.h"
#include "tests/support/vks_text.h"
#include "world/model.h"
#include "world/scriptfile.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

// Gives each test the smallest data set that loads, plus helpers to add to it. A test adds its
// files first and then calls Load, since files written later are seen only by a reload or another
// read.
class UnitStartTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    g_gameState->header.versionMajor = 3;
    g_gameState->header.versionMinor = 1;
    MoveClassDesc wheels;
    wheels.name = "WHEELS";
    wheels.footprintX = wheels.footprintZ = 2;
    // The full load ends with a fatal error if this file or the side data is absent, so both exist
    // by default. WHEELS is there for tests that take a footprint from a movement class.
    Content("gamedata\\moveinfo.vks", Fixture_Text(Fixture_MoveInfoVks({wheels})));
    SideData(Fixture_CanBuildVks({}));
  }
  void TearDown() override {
    // One test points this at an array on its own stack, which is gone by the time TearDown runs.
    // Clearing the pointer and the count first keeps the calls below from walking dead memory.
    g_gameState->units = nullptr;
    g_gameState->unitCount = 0;
    UnitType_FreeBuildMenus();
    UnitType_FreeGameData();
    UnitType_FreeAll();
    UnitType_FreeCategories();
    MoveClass_FreeAllMaps();
    DataFolderTest::TearDown();
  }
  // units\<file>.UDF and the model objects3d\<model>.K3D.
  void AddType(const UdfBuilder& udf, const std::string& file, const std::string& model, int height = 10) {
    // The file name and the unitname inside the definition are independent, so two files can
    // define the same unit name.
    Content("units\\" + file + ".UDF", udf.Bytes());
    Content("objects3d\\" + model + ".K3D", Fixture_UnitModel(height));
  }
  void AddType(const std::string& unitname) { AddType(UdfBuilder(unitname), unitname, unitname); }
  void AddBuilder(const std::string& unitname) {
    AddType(UdfBuilder(unitname).Set("builder", "1"), unitname, unitname);
  }
  // Writing the file again replaces it, so a test that calls this overrides the empty build lists
  // from SetUp.
  void SideData(const std::string& text) { Content("gamedata\\sidedata.vks", Fixture_Text(text)); }
  void Gui(const std::string& name) { Content("guis\\" + name + ".GUI", Fixture_Text("page")); }
  void Script(const std::string& unitname, const std::string& source) {
    Content("scripts\\" + unitname + ".USC", ScriptAsm_AssembleOrDie(source));
  }
  // Runs both steps back to back. Tests that must change the table between them, for example to
  // clear a usable flag, call the steps themselves.
  void Load() {
    UnitType_LoadFirstPass();
    UnitType_LoadAll();
  }
  const UnitTypeTable& Types() const { return g_gameState->unitTypes; }
  // Index 0 holds the "None" entry, so a result of 0 from the search means the name was not found.
  // The check does not stop the test: the caller then gets the "None" entry. The reference points
  // into the table and ends with it.
  const UnitType& Type(const char* unitname) const {
    uint32_t index = UnitType_FindByName(unitname);
    EXPECT_NE(index, 0u) << unitname;
    return Types().types[index];
  }
  uint16_t Index(const char* unitname) const { return uint16_t(UnitType_FindByName(unitname)); }
  // Starts at 1 to leave out "None", and on the way checks that every type's stored number equals
  // its position.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t i = 1; i < Types().count; ++i) {
      EXPECT_EQ(Types().types[i].typeIndex, i);
      names.push_back(Types().types[i].unitname);
    }
    return names;
  }
  // Gives an empty vector both for a null list and for a list with no entries. Tests that care
  // about the difference look at canbuildList directly.
  std::vector<uint16_t> BuildList(const char* unitname) const {
    const UnitType& t = Type(unitname);
    if (!t.canbuildList) return {};
    return std::vector<uint16_t>(t.canbuildList, t.canbuildList + t.canbuildCount);
  }
};

// --- Dropping, sorting and numbering ---------------------------------------------------------

TEST_F(UnitStartTest, TypesAreSortedWithoutLetterCaseAndNumberedByPosition) {
  // Mixed case matters here: in plain byte order lower-case letters come after capitals, so
  // "tanka" would land last instead of first.
  AddType("TANKB");
  AddType("tanka");
  AddType("TANKC");
  Load();
  EXPECT_EQ(Names(), (std::vector<std::string>{"tanka", "TANKB", "TANKC"}));
  // Three types and the "None" entry, which is included in the count and so in the id width too.
  EXPECT_EQ(Types().count, 4);
  EXPECT_EQ(Types().idBits, 3);  // 4 = 100b
  EXPECT_STREQ(Types().types[0].unitname, "None");
}

TEST_F(UnitStartTest, TypesNoLongerUsableAreDroppedAndEqualNamesKeepTheirOrder) {
  // Names equal but for case, with different display names so the two can be told apart after
  // sorting.
  AddType(UdfBuilder("TWIN").Set("name", "First"), "ONE", "TWIN");
  AddType(UdfBuilder("twin").Set("name", "Second"), "TWO", "TWIN");
  AddType("AAA");
  AddType("ZED");
  UnitType_LoadFirstPass();
  // The order the first pass left the twins in, and ZED made unusable as a mission list does.
  std::vector<std::string> before;
  // The write to flags below has to sit between the unprotect and protect calls.
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < Types().count; ++i) {
    UnitType& t = Types().types[i];
    if (std::string(t.unitname) == "ZED") t.flags &= ~kUnitUsable;
    if (Text_EqualsNoCase(t.unitname, "twin")) before.push_back(t.name);
  }
  UnitType_ProtectTable();
  // Checked after the table is protected again, because a failing ASSERT leaves the test at once
  // and would skip the protect call.
  ASSERT_EQ(before.size(), 2u);
  UnitType_LoadAll();
  // "None", AAA and the two twins remain; ZED is gone. The twins compare equal, so matching the
  // recorded order shows that the sort is stable.
  ASSERT_EQ(Types().count, 4);
  EXPECT_STREQ(Types().types[1].unitname, "AAA");
  EXPECT_EQ((std::vector<std::string>{Types().types[2].name, Types().types[3].name}), before);
  EXPECT_EQ(Types().idBits, 3);
}

struct BitsCase {
  int32_t count;
  int32_t bits;
};

// The result is the number of binary digits in the count. It steps up at each power of two: 255
// takes 8 shifts to reach zero, 256 takes 9. Zero needs no shift.
TEST(UnitTypeCountBits, ShiftsThatBringTheCountToZero) {
  const BitsCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {255, 8}, {256, 9}, {300, 9}, {511, 9}, {512, 10}};
  for (const BitsCase& c : cases) EXPECT_EQ(UnitType_CountBits(c.count), c.bits) << c.count;
}

struct BudgetCase {
  int32_t width, height;
  uint64_t megabytes;
  uint32_t budget;
};

// b = truncate(2 w h x 1.3); factor 1 below 16 MB, else min((m + 1) / 16, 5); rounded up to 4,096.
TEST(UnitTypeCompositeBudget, ScreenAndMemoryGiveTheCacheSize) {
  // The 15 and 16 MB rows sit on either side of the threshold, where the factor goes from 1 to
  // 17/16. At 512 MB the uncapped factor would be 513/16, about 32. The last row is the one where
  // 2 w h x 1.3 is not whole: 2,044,723.2 is cut to 2,044,723 before scaling.
  const BudgetCase cases[] = {
      {640, 480, 20, 1048576},    // 798,720 x 21/16 = 1,048,320
      {640, 480, 15, 798720},     // factor 1; 195 x 4,096 exactly
      {640, 480, 16, 851968},     // 798,720 x 17/16 = 848,640 -> 208 pages
      {640, 480, 512, 3993600},   // factor capped at 5: 3,993,600 = 975 pages
      {1024, 768, 32, 4218880},   // 2,044,723 x 33/16 = 4,217,241.19 -> 1,030 pages
  };
  for (const BudgetCase& c : cases)
    EXPECT_EQ(UnitType_CompositeBudget(c.width, c.height, c.megabytes), c.budget) << c.width << " " << c.megabytes;
}

TEST_F(UnitStartTest, ThePictureCacheIsMadeWithTheBudgetOfTheScreenAndMemory) {
  Environment* env = Env_Get();
  const int32_t width = env->width, height = env->height;
  const uint64_t memory = env->physicalMemory;
  env->width = 640;
  env->height = 480;
  // The environment holds bytes, while the budget function takes megabytes. 20 MB at 640 x 480 is
  // the first row of the table above, hence the 1,048,576 expected below.
  env->physicalMemory = 20ull << 20;
  AddType("TANK");
  Load();
  // Put back before the first ASSERT, since a failure there returns early and would leave the
  // changed values in the shared environment.
  env->width = width;
  env->height = height;
  env->physicalMemory = memory;
  ASSERT_NE(Types().composite, nullptr);
  EXPECT_EQ(Types().composite->cache.BufferSize(), 1048576);
}

// --- Completing each type -------------------------------------------------------------------

TEST_F(UnitStartTest, EachTypeGetsItsFullDefinitionModelHeightAndScript) {
  // The model name differs from the unit name, so finding HULL proves that objectname picks the
  // model file. The script, by contrast, is found under the unit name.
  AddType(UdfBuilder("TANK").Set("maxdamage", "777").Set("movementclass", "WHEELS").Set("objectname", "HULL"), "TANK",
          "HULL", 12);
  Script("TANK", "func Create\n  Return\nfunc Killed\n  Return\n");
  AddType("BARE");
  Load();
  const UnitType& tank = Type("TANK");
  EXPECT_EQ(tank.maxdamage, 777);  // the first pass does not read it
  EXPECT_EQ(tank.footprintx, 2);   // from the movement class the load read
  EXPECT_EQ(tank.box.minY, 0);
  // Heights are 16.16 fixed point: a model height of 12 is stored as 12 x 65,536 = 786,432.
  EXPECT_EQ(tank.box.maxY, 12 << 16);
  EXPECT_EQ(tank.box.sizeY, 12 << 16);
  ASSERT_NE(Types().models, nullptr);
  // The models array runs parallel to the types, so a type's number indexes both.
  ASSERT_NE(Types().models[Index("TANK")], nullptr);
  EXPECT_STREQ(Model_PieceName(Types().models[Index("TANK")], 0), "base");
  ASSERT_NE(tank.script, nullptr);
  ASSERT_EQ(tank.script->functionCount, 2);
  EXPECT_STREQ(tank.script->functionNames[1], "Killed");
  // A script is optional: a type without one still loads and keeps a null pointer.
  EXPECT_EQ(Type("BARE").script, nullptr);
  EXPECT_EQ(Types().progress, 100);
  EXPECT_EQ(Types().reloadNeeded, 1);
}

struct PagesCase {
  const char* unitname;
  std::vector<int> pages;  // guis\<unitname><n>.GUI present
  int buildPages;
  bool page0;
};

// Pages 1 and up must follow without a gap, and the result is the last such page plus one. PAGES02
// stops at the missing page 1 and gives 1. A missing page 0 does not stop the count: PAGES12 still
// gives 3, and only the page 0 flag stays clear. With no pages at all the result is 0.
TEST_F(UnitStartTest, BuildPagesCountTheMenuPagesOnFile) {
  const PagesCase cases[] = {
      {"PAGES012", {0, 1, 2}, 3, true}, {"PAGES0", {0}, 1, true}, {"NOPAGES", {}, 0, false},
      {"PAGES12", {1, 2}, 3, false},    {"PAGES02", {0, 2}, 1, true},
  };
  for (const PagesCase& c : cases) {
    AddType(c.unitname);
    for (int p : c.pages) Gui(c.unitname + std::to_string(p));
  }
  Load();
  for (const PagesCase& c : cases) {
    SCOPED_TRACE(c.unitname);
    EXPECT_EQ(Type(c.unitname).buildPages, c.buildPages);
    EXPECT_EQ((Type(c.unitname).flags & kUnitHasBuildPage0) != 0, c.page0);
  }
}

TEST_F(UnitStartTest, AMissingRequiredFileEndsTheProgramWithItsText) {
  struct Case {
    const char* remove;
    const char* text;
  };
  const Case cases[] = {{"gamedata/moveinfo.vks", "Can't load MOVEINFO.VKS"},
                        {"gamedata/sidedata.vks", "Can't load GAMEDATA.VKS"},
                        {"objects3d/TANK.K3D", "objects3d\\TANK.K3D"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    // Each case needs a complete data folder and an empty table, as the previous one deleted a
    // file and left a load half done. The first TearDown pairs with the framework's SetUp, and the
    // last SetUp with the framework's TearDown. The free functions therefore have to cope with a
    // partly loaded table.
    TearDown();
    SetUp();
    AddType("TANK");
    ASSERT_EQ(std::remove((content_ + "/" + c.remove).c_str()), 0);
    // Stays outside the try block: the first pass must get through even with the file gone, and
    // the error must come from the full load.
    UnitType_LoadFirstPass();
    try {
      UnitType_LoadAll();
      ADD_FAILURE() << "no fatal error";
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
}

// --- Build lists ------------------------------------------------------------------------------

TEST_F(UnitStartTest, BuildListsComeFromTheSideDataAndKeepAtMostThirty) {
  AddBuilder("BUILDER");
  AddBuilder("PLANT");
  AddBuilder("LONER");
  AddType("TANK");
  AddType("GUN");
  VksWriter w;
  w.Open("CANBUILD").Open("builder");  // the block is found without regard to case
  for (int k = 1; k <= 30; ++k) w.Set("canbuild" + std::to_string(k), "TANK");
  // A 31st option of a different type, so that it would show up in the comparison if the limit did
  // not hold.
  w.Set("canbuild31", "PLANT");
  w.Close().Open("PLANT");
  // TANK is taken, NOSUCH is skipped, and "tank" matches regardless of case and is kept as a
  // duplicate. Key 4 is absent, so the reading ends there and GUN under key 5 is never reached.
  w.Set("canbuild1", "TANK").Set("canbuild2", "NOSUCH").Set("canbuild3", "tank").Set("canbuild5", "GUN");
  // GUN has a block here but is not a builder, so the block must have no effect.
  w.Close().Open("GUN").Set("canbuild1", "TANK").Close().Close();
  SideData(w.Text());
  Load();
  EXPECT_EQ(BuildList("BUILDER"), std::vector<uint16_t>(30, Index("TANK")));
  // Unknown names are skipped; the first missing key ends the list.
  EXPECT_EQ(BuildList("PLANT"), (std::vector<uint16_t>{Index("TANK"), Index("TANK")}));
  // A builder without a block gets an empty list; a type that does not build gets none.
  EXPECT_NE(Type("LONER").canbuildList, nullptr);
  EXPECT_EQ(Type("LONER").canbuildCount, 0);
  EXPECT_EQ(Type("GUN").canbuildList, nullptr);
  EXPECT_EQ(Type("GUN").canbuildCount, 0);
}

// --- Build menus ------------------------------------------------------------------------------

const BuildMenu* MenuStartingWith(const char* unitname) {
  const BuildMenuTable& m = g_gameState->buildMenus;
  for (int32_t r = 0; r < m.count; ++r)
    if (m.menus[r].entryCount && std::string(m.menus[r].entries[0].unitname) == unitname) return &m.menus[r];
  return nullptr;
}

TEST_F(UnitStartTest, DownloadMenusAreReadAndAppendedToTheBuildLists) {
  AddBuilder("BUILDER");
  AddType("TANK");
  AddType("JET");
  AddType("PLANE");
  for (int p : {0, 1, 2}) Gui("BUILDER" + std::to_string(p));
  SideData(Fixture_CanBuildVks({{"BUILDER", {"TANK"}}}));
  Content("download\\jet.vks", Fixture_Text(Fixture_DownloadMenuVks({
                                   {"builder", "JET", 4, 2},
                                   {"NOSUCH", "PLANE", 9, 1},  // no such builder: an empty entry
                                   {"", "PLANE", 3, 1},        // no UNITMENU: an empty entry
                                   {"BUILDER", "NOSUCH", 1, -1},
                               })));
  Content("download\\plane.vks", Fixture_Text(Fixture_DownloadMenuVks({{"BUILDER", "PLANE", 2, 0},
                                                                        {"TANK", "JET", 7, 0}})));
  // A record holds five entries. The sixth names JET, so reading it by mistake would put a second
  // JET in the build list checked below.
  std::vector<DownloadEntryDesc> six(6, DownloadEntryDesc{"BUILDER", "TANK", 1, 0});
  six[5].unitname = "JET";
  Content("download\\six.vks", Fixture_Text(Fixture_DownloadMenuVks(six)));
  Load();
  UnitType_LoadBuildMenus();

  ASSERT_EQ(g_gameState->buildMenus.count, 3);
  const BuildMenu* jet = MenuStartingWith("JET");
  ASSERT_NE(jet, nullptr);
  ASSERT_EQ(jet->entryCount, 4u);
  EXPECT_EQ(jet->entries[0].builder, Index("BUILDER"));
  EXPECT_EQ(jet->entries[0].menu, 4);
  EXPECT_EQ(jet->entries[0].button, 2);
  // Blocks that name no builder keep their place as blank entries, which is why the fourth block
  // is still found at index 3.
  for (int k : {1, 2}) {
    EXPECT_EQ(jet->entries[k].builder, 0);
    EXPECT_EQ(jet->entries[k].menu, 0);
    EXPECT_STREQ(jet->entries[k].unitname, "");
  }
  // An unknown unit name does not blank the entry: the builder is resolved and the name is stored
  // as written.
  EXPECT_EQ(jet->entries[3].builder, Index("BUILDER"));
  EXPECT_STREQ(jet->entries[3].unitname, "NOSUCH");
  const BuildMenu* tanks = MenuStartingWith("TANK");
  ASSERT_NE(tanks, nullptr);
  EXPECT_EQ(tanks->entryCount, 5u);  // a sixth block has no room

  // Pages rise to the largest MENU naming the builder: 3 pages on file, entries 4, 2 and 1.
  EXPECT_EQ(Type("BUILDER").buildPages, 4);
  // TANK is not a builder and has no page files, yet its page count still rises from 0 to the 7
  // named in plane.vks. The 9 in the NOSUCH entry raises nothing.
  EXPECT_EQ(Type("TANK").buildPages, 7);
  // The first entry's unit of each file is downloadable.
  for (const char* name : {"JET", "PLANE", "TANK"}) EXPECT_TRUE(Type(name).flags & kUnitDownloadable) << name;
  EXPECT_FALSE(Type("BUILDER").flags & kUnitDownloadable);

  // The side data's TANK first, then JET, PLANE and five TANKs in the files' order; the
  // unknown name adds nothing, and TANK has no list to add JET to.
  std::vector<uint16_t> list = BuildList("BUILDER");
  // One from the side data, one JET, one PLANE and five TANKs make 8. Only the first position is
  // fixed, since the rest depends on the order of the files, so both lists are sorted before they
  // are compared.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], Index("TANK"));
  std::sort(list.begin(), list.end());
  std::vector<uint16_t> expected = {Index("JET"), Index("PLANE")};
  expected.insert(expected.end(), 6, Index("TANK"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list, expected);
  EXPECT_EQ(Type("TANK").canbuildList, nullptr);
}

TEST_F(UnitStartTest, OddBuildMenuValuesAreCutToTheirFields) {
  AddBuilder("BUILDER");
  AddType("TANK");
  // Longer than the 31 characters a name field keeps.
  const std::string longName(40, 'N');
  Content("download\\odd.vks", Fixture_Text(Fixture_DownloadMenuVks({
                                   {"BUILDER", longName, 300, 257},  // MENU and BUTTON keep their low 8 bits
                                   {longName, "TANK", 1, 1},         // a builder name past 31 names none
                               })));
  Content("download\\empty.vks", Fixture_Text(""));  // does not load: a record with no entries
  Load();
  UnitType_LoadBuildMenus();
  ASSERT_EQ(g_gameState->buildMenus.count, 2);
  const BuildMenu* odd = MenuStartingWith(longName.substr(0, 31).c_str());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->entries[0].builder, Index("BUILDER"));
  // 300 - 256 = 44, and 257 - 256 = 1 for the button. The page count below rises to the cut value,
  // 44, and not to 300.
  EXPECT_EQ(odd->entries[0].menu, 44);
  EXPECT_EQ(odd->entries[0].button, 1);
  EXPECT_EQ(odd->entries[1].builder, 0);
  // The order of the two records is not assumed: whichever one is not the odd record must be the
  // empty file's.
  const BuildMenu& other = g_gameState->buildMenus.menus[&g_gameState->buildMenus.menus[0] == odd ? 1 : 0];
  EXPECT_EQ(other.entryCount, 0u);
  EXPECT_EQ(Type("BUILDER").buildPages, 44);
  EXPECT_EQ(BuildList("BUILDER"), std::vector<uint16_t>{});  // the cut name is no type
}

TEST_F(UnitStartTest, DownloadedOptionsStopAtThirty) {
  AddBuilder("BUILDER");
  AddType("TANK");
  AddType("JET");
  // 29 options leave room for one more. The two JET entries would make 31, so the first is
  // appended at index 29 and the second is dropped.
  SideData(Fixture_CanBuildVks({{"BUILDER", std::vector<std::string>(29, "TANK")}}));
  Content("download\\jet.vks",
          Fixture_Text(Fixture_DownloadMenuVks({{"BUILDER", "JET", 1, 1}, {"BUILDER", "JET", 1, 2}})));
  Load();
  UnitType_LoadBuildMenus();
  const std::vector<uint16_t> list = BuildList("BUILDER");
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[28], Index("TANK"));
  EXPECT_EQ(list[29], Index("JET"));
}

TEST_F(UnitStartTest, SettingTheDownloadableFlagsAgainChangesNothing) {
  AddType("TANK");
  AddType("JET");
  // The lower-case "jet" must still find the type JET. TANK appears as a builder only, which does
  // not make it downloadable.
  Content("download\\jet.vks", Fixture_Text(Fixture_DownloadMenuVks({{"TANK", "jet", 1, 1}})));
  Load();
  UnitType_LoadBuildMenus();
  const uint32_t tank = Type("TANK").flags, jet = Type("JET").flags;
  EXPECT_TRUE(jet & kUnitDownloadable);
  // Reading the menus has already set the flags, as the check above shows. The second call must
  // neither clear them nor touch other bits.
  UnitType_SetDownloadableFlags();
  EXPECT_EQ(Type("TANK").flags, tank);
  EXPECT_EQ(Type("JET").flags, jet);
}

// --- The mission's list ---------------------------------------------------------------------

TEST_F(UnitStartTest, AMissionUnitListLeavesOnlyTheTypesItNames) {
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) AddType(name);
  // "bravo" tests matching without regard to case, and NOSUCH tests that a name without a type is
  // ignored.
  Content("camps\\useonly.vks", Fixture_Text(VksWriter().Open("bravo").Close().Open("DELTA").Close()
                                                 .Open("NOSUCH").Close().Text()));
  Campaign_Create(kGameTypeCampaign);
  UnitType_LoadFirstPass();
  UnitType_ApplyUseOnlyList();  // no file in slot 6: nothing changes
  for (int32_t i = 0; i < Types().count; ++i) EXPECT_TRUE(Types().types[i].flags & kUnitUsable);
  std::snprintf(g_gameState->campaign->filePaths[kCampaignSlotUseOnlyUnits], 256, "camps\\useonly.vks");
  // Has to run between the two load steps: it clears the usable flag of the types not listed, and
  // the full load then drops them. "None" survives, so the count is 3, or 11b, which needs 2 bits.
  UnitType_ApplyUseOnlyList();
  UnitType_LoadAll();
  EXPECT_EQ(Names(), (std::vector<std::string>{"BRAVO", "DELTA"}));
  EXPECT_EQ(Types().count, 3);
  EXPECT_EQ(Types().idBits, 2);
  // Empties the slot, which puts it back in the no-file state that the first call above relied on.
  g_gameState->campaign->filePaths[kCampaignSlotUseOnlyUnits][0] = '\0';
  Campaign_Create(kGameTypeNone);
}

// --- Reload and the end of the game ---------------------------------------------------------

const char kScriptOne[] = "func Create\n  Return\n";
const char kScriptTwo[] = "func Create\n  Return\nfunc Killed\n  Return\n";

TEST_F(UnitStartTest, ReloadReadsTheDefinitionAndScriptAgain) {
  AddType(UdfBuilder("TANK").Set("maxdamage", "100"), "TANK", "TANK");
  Script("TANK", kScriptOne);
  Load();
  const uint16_t tank = Index("TANK");
  Content("units\\TANK.UDF", UdfBuilder("TANK").Set("maxdamage", "200").Bytes());
  Script("TANK", kScriptTwo);
  // The "None" entry, a negative index, the first index past the end and one far beyond it. The
  // new files are already on disk, so a reload by mistake would show 200 below.
  for (int index : {0, -1, int(Types().count), 4000}) UnitType_Reload(index);  // nothing
  EXPECT_EQ(Type("TANK").maxdamage, 100);
  UnitType_Reload(tank);
  EXPECT_EQ(Type("TANK").maxdamage, 200);
  ASSERT_NE(Type("TANK").script, nullptr);
  EXPECT_EQ(Type("TANK").script->functionCount, 2);
  // Without its definition file the type stays as it is.
  const ScriptFile* script = Type("TANK").script;
  ASSERT_EQ(std::remove((content_ + "/units/TANK.UDF").c_str()), 0);
  UnitType_Reload(tank);
  // The same pointer, not just equal contents: a failed read of the definition must not replace
  // the script either.
  EXPECT_EQ(Type("TANK").script, script);
}

TEST_F(UnitStartTest, ReloadKeepsTheFootprintYardAndScriptThatLiveUnitsUse) {
  const UdfBuilder before = UdfBuilder("PLANT").Set("bmcode", "0").Set("FootPrintX", "2").Set("FootPrintZ", "2")
                                .Set("YardMap", "oGGo");
  AddType(before, "PLANT", "PLANT");
  Script("PLANT", kScriptOne);
  Load();
  const uint16_t plant = Index("PLANT");
  const ScriptFile* oldScript = Type("PLANT").script;
  const uint8_t* oldYard = Type("PLANT").yardMap;
  ASSERT_NE(oldYard, nullptr);
  // A unit counts as live through its typeIndex in this array. One PLANT in slot 1 is enough to
  // hold back the new footprint and yard map.
  Unit units[3] = {};
  units[1].typeIndex = plant;
  g_gameState->units = units;
  g_gameState->unitCount = 3;
  Content("units\\PLANT.UDF", UdfBuilder("PLANT").Set("bmcode", "0").Set("FootPrintX", "5").Set("FootPrintZ", "5")
                                  .Set("YardMap", "y").Set("maxdamage", "900").Bytes());
  Script("PLANT", kScriptTwo);
  UnitType_Reload(plant);
  const UnitType& t = Type("PLANT");
  EXPECT_EQ(t.maxdamage, 900);
  EXPECT_EQ(t.footprintx, 2);
  EXPECT_EQ(t.footprintz, 2);
  // Compares addresses: the old buffer itself must stay in place. The bytes after it show the four
  // cells of "oGGo" unchanged, one byte per letter.
  ASSERT_EQ(t.yardMap, oldYard);
  EXPECT_EQ(std::vector<uint8_t>(t.yardMap, t.yardMap + 4), (std::vector<uint8_t>{0x2F, 0x8F, 0x8F, 0x2F}));
  ASSERT_NE(t.script, nullptr);
  EXPECT_EQ(t.script->functionCount, 2);
  EXPECT_EQ(oldScript->functionCount, 1);  // still alive for the units that run it
  EXPECT_STREQ(oldScript->functionNames[0], "Create");

  // Once the units are gone the next reload takes the new footprint.
  units[1].typeIndex = 0;
  UnitType_Reload(plant);
  EXPECT_EQ(Type("PLANT").footprintx, 5);
  // Index 24 is the last of the 5 x 5 = 25 cells, so the single letter "y" in the definition has
  // been carried through to the end of the map.
  EXPECT_EQ(Type("PLANT").yardMap[24], 0x29);
}

TEST_F(UnitStartTest, TheEndOfTheGameFreesTheGameDataAndKeepsTheCount) {
  AddBuilder("BUILDER");
  AddType("TANK");
  Script("TANK", kScriptOne);
  SideData(Fixture_CanBuildVks({{"BUILDER", {"TANK"}}}));
  Content("download\\tank.vks", Fixture_Text(Fixture_DownloadMenuVks({{"BUILDER", "TANK", 1, 1}})));
  Load();
  UnitType_LoadBuildMenus();
  UnitType_FreeBuildMenus();
  UnitType_FreeGameData();
  EXPECT_EQ(g_gameState->buildMenus.menus, nullptr);
  EXPECT_EQ(g_gameState->buildMenus.count, 0);
  EXPECT_EQ(Types().types, nullptr);
  EXPECT_EQ(Types().models, nullptr);
  EXPECT_EQ(Types().composite, nullptr);
  // The count outlives the table, so code that loops up to it must first check that types is not
  // null.
  EXPECT_EQ(Types().count, 3);
  // The front end reads the types again.
  UnitType_EnsureLoaded();
  ASSERT_NE(Types().types, nullptr);
  EXPECT_EQ(Types().count, 3);
  EXPECT_EQ(Types().models, nullptr);
}

}  // namespace
