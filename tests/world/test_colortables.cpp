/*
 * Checks how the blend, shade and light tables come either from cache files or from the palette.
 * Caches are placed in the read-only content folder, the loaders run, and the tables are read back
 * from the graphics core; a table that had to be computed must also appear as a file in the user
 * data folder. The flag paletteRebuilt in the game state decides whether content caches may be
 * used at all, so it has to be settled before the tables are loaded.
 */
#include "world/colortables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "tests/support/data_folder.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/palette_fixture.h"
#include "world/gamedata.h"

namespace {

// The grey ramp makes every computed entry easy to state: the blend of a and b is (a + b) / 2,
// and the grey remap of c is c.
class ColourTables : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    InstallArithmeticTables();
    palette_ = GrayRampPalette();
  }
  void TearDown() override {
    RemoveColourTables();
    DataFolderTest::TearDown();
  }
  // The three loaders must return 1 whether the table was read from a cache or computed, so the
  // result does not tell the two apart; tests look at the bytes and the written files instead.
  void LoadAll() {
    EXPECT_EQ(GameData_LoadBlendTable(palette_.data()), 1);
    EXPECT_EQ(GameData_LoadShadeTable(palette_.data()), 1);
    EXPECT_EQ(GameData_LoadLightTable(palette_.data()), 1);
    GameData_MakeGrayRemap(palette_.data());
    GameData_MakeTintRemap(palette_.data());
  }
  // Returns a copy, so a table kept from before a reload can still be compared afterwards. The
  // size must not exceed the table's own: 65536 bytes for alpha, 8192 for shade and light.
  FixtureBytes Table(ColourTable t, size_t size) {
    const uint8_t* p = Gfx_GetColourTable(t);
    return FixtureBytes(p, p + size);
  }
  std::vector<PaletteEntry> palette_;
};

// Bytes rise by 7 and wrap at 256, and different seeds give different contents: seed 1 starts 1,
// 8, 15.
FixtureBytes Pattern(size_t size, uint8_t seed) {
  FixtureBytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

TEST_F(ColourTables, FirstStartComputesAndWritesAllThreeCaches) {
  LoadAll();
  const uint8_t* alpha = Gfx_GetColourTable(kAlphaTable);
  // The entry for a and b is at a * 256 + b. Halves are dropped: 255 and 0 give 127.
  EXPECT_EQ(alpha[10 * 256 + 20], 15);
  EXPECT_EQ(alpha[255 * 256 + 0], 127);
  EXPECT_EQ(Gfx_GetColourTable(kGrayTable)[77], 77);  // the fixture's own rule would give 38
  FixtureBytes alp = Fixture_ReadHostFile(user_ + "/palettes/PALETTE.ALP");
  FixtureBytes shd = Fixture_ReadHostFile(user_ + "/palettes/PALETTE.SHD");
  FixtureBytes lht = Fixture_ReadHostFile(user_ + "/palettes/PALETTE.LHT");
  ASSERT_EQ(alp.size(), 65536u);
  ASSERT_EQ(shd.size(), 8192u);
  ASSERT_EQ(lht.size(), 8192u);
  EXPECT_EQ(alp, Table(kAlphaTable, 65536));
  EXPECT_EQ(shd, Table(kShadeTable, 8192));
  EXPECT_EQ(lht, Table(kLightTable, 8192));
}

TEST_F(ColourTables, SecondStartWithEveryCacheBuildsNoTable) {
  // Cache contents no palette would give: finding them in the graphics core proves no build.
  const FixtureBytes alp = Pattern(65536, 1), shd = Pattern(8192, 2), lht = Pattern(8192, 3);
  Content({{"palettes/PALETTE.ALP", alp}, {"palettes/PALETTE.SHD", shd}, {"palettes/PALETTE.LHT", lht}});
  LoadAll();
  EXPECT_EQ(Table(kAlphaTable, 65536), alp);
  EXPECT_EQ(Table(kShadeTable, 8192), shd);
  EXPECT_EQ(Table(kLightTable, 8192), lht);
  EXPECT_FALSE(FileExists(user_ + "/palettes"));  // nothing written
  EXPECT_EQ(Gfx_GetColourTable(kGrayTable)[77], 77);  // the remaps are always computed
}

struct SizeCase {
  const char* file;
  size_t size;
  bool taken;
};

class CacheSizes : public ColourTables, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CacheSizes, OnlyTheExactSizeIsTaken) {
  const SizeCase& c = GetParam();
  // A name with neither ALP nor SHD in it is taken for the light table, so a new kind of cache
  // file needs its own branch here.
  const ColourTable table = std::strstr(c.file, "ALP") ? kAlphaTable : std::strstr(c.file, "SHD") ? kShadeTable : kLightTable;
  const size_t full = table == kAlphaTable ? 65536 : 8192;
  const FixtureBytes cache = Pattern(c.size, 9);
  Content(std::string("palettes/") + c.file, cache);
  LoadAll();
  // Read at the table's full size, not the cache's: a refused cache may be shorter or longer than
  // the table.
  const FixtureBytes now = Table(table, full);
  if (c.taken) {
    EXPECT_EQ(now, cache);
    EXPECT_FALSE(FileExists(user_ + "/palettes/" + c.file));
  } else {
    // computed and written again at its full size
    EXPECT_EQ(Fixture_ReadHostFile(user_ + "/palettes/" + c.file), now);
    EXPECT_EQ(now.size(), full);
    if (table == kAlphaTable) {
      // Only the alpha table has a value that is easy to state, (2 + 4) / 2 = 3. For the other two
      // a refused cache is proved by the rewritten file alone.
      EXPECT_EQ(now[2 * 256 + 4], 3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CacheSizes,
                         ::testing::Values(SizeCase{"PALETTE.ALP", 65536, true}, SizeCase{"PALETTE.ALP", 100, false},
                                           SizeCase{"PALETTE.ALP", 65537, false}, SizeCase{"PALETTE.ALP", 0, false},
                                           SizeCase{"PALETTE.SHD", 8192, true}, SizeCase{"PALETTE.SHD", 8191, false},
                                           SizeCase{"PALETTE.LHT", 8192, true}, SizeCase{"PALETTE.LHT", 65536, false}));

TEST_F(ColourTables, AfterThePaletteWasMadeAfreshTheContentCachesAreNotRead) {
  const FixtureBytes stale = Pattern(65536, 5);
  Content("palettes/PALETTE.ALP", stale);  // the read-only folder: it cannot be deleted
  // The stale cache has the right size, so without this flag it would be taken, as in the tests
  // above.
  g_gameState->gameData.paletteRebuilt = 1;
  LoadAll();
  const FixtureBytes now = Table(kAlphaTable, 65536);
  EXPECT_NE(now, stale);
  EXPECT_EQ(now[10 * 256 + 20], 15);
  // the fresh table shadows the stale one from now on
  EXPECT_EQ(Fixture_ReadHostFile(user_ + "/palettes/PALETTE.ALP"), now);
  EXPECT_EQ(Fixture_LoadWhole("palettes\\PALETTE.ALP"), now);
}

// Takes the place of the picture reader: it ignores the path and reports success with the grey
// ramp, so the picture file need not hold a real image.
int GrayPcxPalette(const char*, PaletteEntry* out) {
  const std::vector<PaletteEntry> gray = GrayRampPalette();
  std::copy(gray.begin(), gray.end(), out);
  return 1;
}

TEST_F(ColourTables, PaletteMadeFromItsPictureHasItsTablesRemadeAndCachedForTheNextStart) {
  // The call table is shared beyond this fixture, so it is put back as soon as the palette is
  // loaded; otherwise later tests would read pictures through the replacement.
  const GameDataCalls saved = GameData_Calls();
  GameData_Calls().loadPcxPalette = GrayPcxPalette;
  const FixtureBytes stale = Pattern(65536, 5);
  Content({{"palettes/PALETTE.PCX", Fixture_Text("picture")}, {"palettes/PALETTE.ALP", stale}});
  GameData_LoadMainPalette();
  GameData_Calls() = saved;
  EXPECT_EQ(GameData_LoadBlendTable(g_gameState->gameData.palette), 1);
  const FixtureBytes fresh = Table(kAlphaTable, 65536);
  EXPECT_EQ(fresh[100 * 256 + 50], 75);
  // the next start finds the palette file and the fresh table, both in the user data folder
  Fixture_FreshGameState();
  InstallArithmeticTables();
  GameData_LoadMainPalette();
  // The picture is still in the content folder, so 0 here shows that the saved palette file was
  // found and preferred to making the palette again.
  EXPECT_EQ(g_gameState->gameData.paletteRebuilt, 0);
  GameData_LoadBlendTable(g_gameState->gameData.palette);
  EXPECT_EQ(Table(kAlphaTable, 65536), fresh);
  EXPECT_EQ(Fixture_ReadHostFile(user_ + "/palettes/PALETTE.ALP"), fresh);
}

TEST_F(ColourTables, LanguageFolderCacheIsUsedWhenPresent) {
  const FixtureBytes own = Pattern(8192, 4);
  Content("palettes-german/PALETTE.SHD", own);
  // The language has to be set before the tables are loaded, because the folder is chosen when a
  // loader looks for its file.
  Main_SetLanguage("german");
  LoadAll();
  EXPECT_EQ(Table(kShadeTable, 8192), own);
}

}  // namespace
