/*
 * Exercises the game data loader against small files that the tests write themselves. Content and
 * User place files in the data folders, one GameData_ function runs, and the test then checks its
 * result and the shared state in g_gameState->gameData. Fatal errors arrive as FatalError
 * exceptions whose text is the path of the file, so many tests compare just that text. Fixtures
 * that swap entries in the table of GameData_Calls keep a copy and put it back. Cached ANM files
 * also outlive a single call, so the cache tests free them before the base fixture is torn down.
 */
#include "world/gamedata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/anm.h"
#include "tests/support/data_folder.h"
#include "tests/support/font_builder.h"
#include "tests/support/gamedata_fixtures.h"
#include "tests/support/palette_fixture.h"

namespace {

// Reads g_gameState at each call instead of keeping a reference, so it follows the pointer if that
// changes.
GameData& gd() { return g_gameState->gameData; }

// Takes a plain function pointer, so a lambda passed here cannot capture anything. When nothing is
// thrown, the text returned matches no path, and the failing comparison shows what happened.
std::string FatalText(void (*call)()) {
  try {
    call();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "(no fatal error)";
}

// ---- data paths ----

struct PathCase {
  const char* language;  // null: none
  // Created before the path is made. The expected results depend on which of these exist, not on
  // what they contain.
  std::vector<std::string> files;
  const char* dir;
  std::string name;
  const char* ext;
  const char* expected;  // null: no path
};

class MakePath : public DataFolderTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MakePath, Table) {
  const PathCase& c = GetParam();
  for (const std::string& f : c.files) Content(f, Fixture_Text("x"));
  if (c.language) Main_SetLanguage(c.language);
  // The old text proves that a refused name also clears the buffer. With an empty buffer the check
  // for "" below would pass even if nothing were written.
  char path[kGameDataPathMax] = "junk";
  char* result = GameData_MakePath(path, c.dir, c.name.c_str(), c.ext);
  if (c.expected) {
    EXPECT_EQ(result, path);
    EXPECT_STREQ(path, c.expected);
  } else {
    EXPECT_EQ(result, nullptr);
    EXPECT_STREQ(path, "");
  }
}

// Too long for the 256-byte buffer even before the folder and the extension are added.
const std::string kLongName(260, 'n');

// The third German case has other capitals on disk than in the call: the file is still found, and
// the path keeps the caller's spelling. The last two cases are each one character too long: 6 +
// 246 + 4 = 256 and 6 + 250 = 256, which leaves no room for the terminator.
INSTANTIATE_TEST_SUITE_P(
    Cases, MakePath,
    ::testing::Values(
        // the language folder shadows the plain one file by file
        PathCase{"german", {"guis-german/x.GUI", "guis/x.GUI"}, "guis", "x", "GUI", "guis-german\\x.GUI"},
        PathCase{"german", {"guis/x.GUI"}, "guis", "x", "GUI", "guis\\x.GUI"},
        PathCase{"german", {"GUIS-GERMAN/X.gui"}, "guis", "x", "GUI", "guis-german\\x.GUI"},
        // without a language the path is not tested
        PathCase{nullptr, {"guis-german/x.GUI"}, "guis", "x", "GUI", "guis\\x.GUI"},
        PathCase{nullptr, {}, "palettes", "PALETTE", "PAL", "palettes\\PALETTE.PAL"},
        // an extension is replaced, not doubled; none keeps the name as it is
        PathCase{nullptr, {}, "anims", "x.ANM", "ANM", "anims\\x.ANM"},
        PathCase{nullptr, {}, "anims", "x.pcx", "ANM", "anims\\x.ANM"},
        PathCase{nullptr, {}, "anims", "x.y", "", "anims\\x.y"},
        PathCase{nullptr, {}, "anims", "x.y", nullptr, "anims\\x.y"},
        // names from data must be plain names
        PathCase{nullptr, {}, "anims", "..", "ANM", nullptr},
        PathCase{nullptr, {}, "anims", "..\\secret", "ANM", nullptr},
        PathCase{nullptr, {}, "anims", "a/b", "ANM", nullptr},
        PathCase{nullptr, {}, "anims", "", "ANM", nullptr},
        // a path that does not fit counts as missing
        PathCase{nullptr, {}, "anims", kLongName, "ANM", nullptr},
        PathCase{nullptr, {}, "anims", std::string(246, 'n'), "ANM", nullptr},
        PathCase{nullptr, {}, "anims", std::string(250, 'n'), "", nullptr}));

// The other side of the 246-character case in the table: one character fewer must succeed, so the
// two together fix the exact limit.
TEST_F(DataFolderTest, PathOfExactlyTheBufferLessOneFits) {
  // "anims\" (6) + 245 + ".ANM" (4) = 255 characters and the terminator: 256 bytes.
  std::string name(245, 'n');
  char path[kGameDataPathMax];
  ASSERT_NE(GameData_MakePath(path, "anims", name.c_str(), "ANM"), nullptr);
  EXPECT_EQ(std::strlen(path), 255u);
}

// ---- the data version check ----

std::vector<std::string> g_boxes;
// Replaces the real message box, so no window opens. Text and width are joined with "|", which
// lets one string comparison check both; a width of 480 ends the record with "|480".
int RecordBox(const char* text, int width) {
  g_boxes.push_back(std::string(text) + "|" + std::to_string(width));
  return 1;
}

struct VersionCase {
  const char* file;  // null: no version file
  bool warns;
};

// GameData_Calls returns a reference to a shared table. The copy in saved_ has to be taken before
// messageBox is replaced, or TearDown would put the recorder back and later tests would go on
// using it.
class VersionCheck : public DataFolderTest, public ::testing::WithParamInterface<VersionCase> {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    saved_ = GameData_Calls();
    GameData_Calls().messageBox = RecordBox;
    // The list is global and still holds the boxes of the case before.
    g_boxes.clear();
  }
  void TearDown() override {
    GameData_Calls() = saved_;
    DataFolderTest::TearDown();
  }
  GameDataCalls saved_;
};

TEST_P(VersionCheck, Table) {
  if (GetParam().file) Content("gamedata/version.vks", Fixture_Text(GetParam().file));
  GameData_CheckDataVersion();
  if (!GetParam().warns) {
    EXPECT_TRUE(g_boxes.empty());
    return;
  }
  // ASSERT rather than EXPECT, because g_boxes[0] must not be read from an empty list.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0],
            "Warning!  Your copy of Revision.YKT is the wrong version for this executable.  You may experience some "
            "problems if you continue playing.  Please download the latest version of the ZK patch from "
            "http://www.kelvane.example/ and reinstall the patch.|480");
}

// A missing file is silent, but a file without the right section or key warns. The value is
// compared without regard to case and as a whole: "V3.0" passes, while "v3.01" warns although it
// begins with "v3.0".
INSTANTIATE_TEST_SUITE_P(Outcomes, VersionCheck,
                         ::testing::Values(VersionCase{nullptr, false},  // silent
                                           VersionCase{"[Version]{YKTVersion=v3.0;}", false},
                                           VersionCase{"[Version]{YKTVersion=V3.0;}", false},
                                           VersionCase{"[Version]{YKTVersion=v2.9;}", true},
                                           VersionCase{"[Version]{YKTVersion=v3.01;}", true},
                                           VersionCase{"[Version]{Other=v3.0;}", true},
                                           VersionCase{"[Other]{YKTVersion=v3.0;}", true}));

// ---- fonts and pictures ----

TEST_F(DataFolderTest, FontsAreReadWholeAndFreed) {
  // The two fonts differ in size, so loading them into each other's fields would fail the checks
  // below.
  FixtureBytes large = BuildBoxFont(8, 12);
  FixtureBytes small = BuildBoxFont(5, 7);
  Content({{"fonts/COMIX.FNT", large}, {"fonts/smlfont.FNT", small}});
  GameData_LoadFonts();
  ASSERT_EQ(gd().largeFontSize, int64_t(large.size()));
  ASSERT_EQ(gd().smallFontSize, int64_t(small.size()));
  EXPECT_EQ(0, std::memcmp(gd().largeFont, large.data(), large.size()));
  EXPECT_EQ(0, std::memcmp(gd().smallFont, small.data(), small.size()));
  GameData_FreeFonts();
  EXPECT_EQ(gd().largeFont, nullptr);
  EXPECT_EQ(gd().smallFont, nullptr);
}

TEST_F(DataFolderTest, MissingFontIsFatalWithItsPath) {
  Content("fonts/COMIX.FNT", BuildBoxFont(8, 12));
  EXPECT_EQ(FatalText(GameData_LoadFonts), "fonts\\smlfont.FNT");
  // Frees whatever was loaded before the error was thrown, since the exception leaves the fonts in
  // the game state.
  GameData_FreeFonts();
}

// GameData_MakePath empties its buffer when it refuses a name, yet the message must still show the
// full path. The text therefore cannot simply be taken from that buffer.
TEST_F(DataFolderTest, FontNameThatIsNotPlainIsFatalAsMissing) {
  try {
    GameData_LoadFont("sub/name");
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "fonts\\sub/name.FNT");
  }
}

TEST_F(DataFolderTest, BitmapThatCannotBeReadIsFatalWithItsPath) {
  try {
    GameData_LoadBitmap("title", nullptr);
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "bitmaps\\title.PCX");
  }
}

// ---- palettes ----

std::vector<PaletteEntry> g_pcxPalette;
std::string g_pcxPath;
// Stands in for the PCX reader. It copies 1024 bytes, which is 256 entries of 4 bytes, so
// g_pcxPalette must be filled with 256 entries before the palette is loaded.
int FakePcxPalette(const char* path, PaletteEntry* out) {
  g_pcxPath = path;
  std::memcpy(out, g_pcxPalette.data(), 1024);
  return 1;
}

// Saves and restores the call table as VersionCheck does, but replaces nothing itself; a test that
// needs the fake reader installs it.
class PaletteTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    saved_ = GameData_Calls();
  }
  void TearDown() override {
    GameData_Calls() = saved_;
    DataFolderTest::TearDown();
  }
  GameDataCalls saved_;
};

TEST_F(PaletteTest, PalFileIsTakenWhole) {
  std::vector<PaletteEntry> p = Fixture_TreePalette();
  Content("palettes/PALETTE.PAL", Fixture_Pal1024(p));
  EXPECT_EQ(GameData_LoadMainPalette(), 1);
  // Entry 7 has three different channel values, so swapped channels would show. Entry 255 shows
  // that the end of the table was read too.
  EXPECT_EQ(gd().palette[7].red, 7);
  EXPECT_EQ(gd().palette[7].green, 248);
  EXPECT_EQ(gd().palette[7].blue, 3);
  EXPECT_EQ(gd().palette[255].red, 255);
  EXPECT_EQ(gd().paletteRebuilt, 0);
}

TEST_F(PaletteTest, PalFileOfAnotherSizeIsRefused) {
  // 1000 bytes instead of 1024. The error names the PAL file, so a file of the wrong size stops
  // the load and is not treated as missing.
  Content("palettes/PALETTE.PAL", FixtureBytes(1000, 1));
  EXPECT_EQ(FatalText([] { GameData_LoadMainPalette(); }), "palettes\\PALETTE.PAL");
}

// Neither file exists. The error names the PCX, which shows that a missing PAL leads on to the
// picture and that the failure is reported there.
TEST_F(PaletteTest, WithoutPalThePictureThatCannotBeReadIsFatal) {
  EXPECT_EQ(FatalText([] { GameData_LoadMainPalette(); }), "palettes\\PALETTE.PCX");
}

TEST_F(PaletteTest, PalMadeFromThePictureIsWrittenAndTheCachedTablesDeleted) {
  g_pcxPalette = GrayRampPalette();
  GameData_Calls().loadPcxPalette = FakePcxPalette;
  Content("palettes/PALETTE.PCX", Fixture_Text("picture"));
  // These tables share the base name of the palette and would no longer match it once it is
  // rebuilt. OTHER.ALP has another base name and must survive, so the deletion may not go by
  // extension alone.
  for (const char* t : {"palettes/PALETTE.ALP", "palettes/PALETTE.SHD", "palettes/PALETTE.LHT"}) User(t, {1, 2, 3});
  User("palettes/OTHER.ALP", {1});
  GameData_LoadMainPalette();
  EXPECT_EQ(g_pcxPath, "palettes\\PALETTE.PCX");
  EXPECT_EQ(gd().palette[9].red, 9);
  EXPECT_EQ(gd().paletteRebuilt, 1);
  // The picture came from the content folder, but the new PAL is written to the user folder.
  FixtureBytes written = Fixture_ReadHostFile(user_ + "/palettes/PALETTE.PAL");
  ASSERT_EQ(written.size(), 1024u);
  // Entries are 4 bytes with red first, so entry 200 starts at byte 800 and its fourth byte, 803,
  // is written as 0.
  EXPECT_EQ(written[4 * 200], 200);
  EXPECT_EQ(written[4 * 200 + 3], 0);
  EXPECT_FALSE(FileExists(user_ + "/palettes/PALETTE.ALP"));
  EXPECT_FALSE(FileExists(user_ + "/palettes/PALETTE.SHD"));
  EXPECT_FALSE(FileExists(user_ + "/palettes/PALETTE.LHT"));
  EXPECT_TRUE(FileExists(user_ + "/palettes/OTHER.ALP"));
}

// ---- the radar picture of a map file ----

struct MapFile {
  uint32_t words[16] = {};
  FixtureBytes tail;  // after the header
  FixtureBytes Bytes() const {
    FixtureBytes out;
    // Each word goes out low byte first whatever the byte order of the host: 0x2000 becomes 00 20
    // 00 00.
    for (uint32_t w : words)
      for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

// A minimap block at offset 64: width and height words, then the pixels 1, 2, 3 ...
FixtureBytes Minimap(uint32_t widthWord, uint32_t heightWord, size_t pixels) {
  FixtureBytes out;
  for (uint32_t w : {widthWord, heightWord})
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(w >> (8 * b)));
  // Counting from 1 makes neighbouring pixels differ, so a read that starts a byte too early or
  // too late is noticed.
  for (size_t i = 0; i < pixels; ++i) out.push_back(uint8_t(i + 1));
  return out;
}

struct RadarCase {
  const char* what;
  uint32_t version;
  // The header words into which the test writes the offset and the flag. The loader picks its own
  // words from the version, so a case can put them where it will not look.
  int offsetWord;
  int flagWord;
  uint32_t offset;
  uint32_t widthWord, heightWord;
  size_t pixels;
  int width, height;  // 0: no picture
};

class RadarPicture : public DataFolderTest, public ::testing::WithParamInterface<RadarCase> {};

TEST_P(RadarPicture, Table) {
  const RadarCase& c = GetParam();
  MapFile map;
  map.words[0] = c.version;
  map.words[1] = 40;
  map.words[2] = 30;
  // The other header words stay 0. In the case where an old map has its values in words 10 and 11,
  // words 14 and 15 therefore hold no offset and no flag.
  map.words[c.offsetWord] = c.offset;
  map.words[c.flagWord] = 1;
  map.tail = Minimap(c.widthWord, c.heightWord, c.pixels);
  Content("maps/m.TRN", map.Bytes());
  int32_t w = 0, h = 0;
  AnmFrame* frame = GameData_LoadRadarPicture("maps\\m.TRN", &w, &h);
  // This is the size of the map from words 1 and 2, not that of the picture. It must be filled in
  // even when no picture is returned.
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  if (!c.width) {
    EXPECT_EQ(frame, nullptr) << c.what;
    return;
  }
  ASSERT_NE(frame, nullptr) << c.what;
  EXPECT_EQ(frame->width, c.width);
  EXPECT_EQ(frame->height, c.height);
  for (int i = 0; i < c.width * c.height; ++i) EXPECT_EQ(frame->pixels[i], uint8_t(i + 1));
  // The caller owns the frame and releases it with a single Mem_Free.
  Mem_Free(frame);
}

// The valid file has 64 + 8 + 6 = 78 bytes. With 5 pixels it has 77, one short of 3 x 2. Offset 64
// + 70 = 134 lies beyond the end, and 0xFFFFFFF0 would be -16 if taken as signed. For the size
// words, 0x10003 keeps its low half 3 and 0xFFFF0002 keeps 2. The largest size asks for 65535 x
// 65535 = 4294836225 pixels, more than a signed 32-bit product can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadarPicture,
    ::testing::Values(RadarCase{"new maps: words 10 and 11", 0x2000, 10, 11, 64, 3, 2, 6, 3, 2},
                      RadarCase{"old maps: words 14 and 15", 0x1020, 14, 15, 64, 3, 2, 6, 3, 2},
                      RadarCase{"old maps ignore words 10 and 11", 0x1020, 10, 11, 64, 3, 2, 6, 0, 0},
                      RadarCase{"unknown version", 0x3000, 10, 11, 64, 3, 2, 6, 0, 0},
                      RadarCase{"low 16 bits of the size", 0x2000, 10, 11, 64, 0x10003, 0xFFFF0002, 6, 3, 2},
                      RadarCase{"pixels past the end", 0x2000, 10, 11, 64, 3, 2, 5, 0, 0},
                      RadarCase{"offset past the end", 0x2000, 10, 11, 0xFFFFFFF0, 3, 2, 6, 0, 0},
                      RadarCase{"size words past the end", 0x2000, 10, 11, 64 + 70, 3, 2, 6, 0, 0},
                      RadarCase{"largest size on a small file", 0x2000, 10, 11, 64, 0xFFFF, 0xFFFF, 6, 0, 0}));

// The first file has a good offset and minimap but leaves word 11 at 0, so the flag alone decides.
// The second is one byte shorter than the 64-byte header.
TEST_F(DataFolderTest, RadarPictureWithoutTheFlagOrOfAShortFileIsNone) {
  MapFile map;
  map.words[0] = 0x2000;
  map.words[10] = 64;
  map.tail = Minimap(3, 2, 6);
  Content("maps/noflag.TRN", map.Bytes());
  Content("maps/short.TRN", FixtureBytes(63, 0));
  int32_t w = -1, h = -1;
  // Null is accepted for both size pointers.
  EXPECT_EQ(GameData_LoadRadarPicture("maps\\noflag.TRN", nullptr, nullptr), nullptr);
  EXPECT_EQ(GameData_LoadRadarPicture("maps\\short.TRN", &w, &h), nullptr);
  // Still the starting value: a file too short for its header must not write the size.
  EXPECT_EQ(w, -1);
  // A missing map gives null here, whereas GameData_LoadWholeFile treats one as fatal.
  EXPECT_EQ(GameData_LoadRadarPicture("maps\\none.TRN", &w, &h), nullptr);
}

// ---- whole files ----

TEST_F(DataFolderTest, WholeFileIsReadWithProgress) {
  FixtureBytes data;
  // 25 is not a multiple of ten, so a reader that works in tenths must also pick up the remaining
  // 5 bytes.
  for (int i = 0; i < 25; ++i) data.push_back(uint8_t(100 + i));
  Content("maps/m.TRN", data);
  int64_t length = 0;
  auto* block = static_cast<uint8_t*>(GameData_LoadWholeFile("maps\\m.TRN", &length));
  ASSERT_EQ(length, 25);
  EXPECT_EQ(FixtureBytes(block, block + 25), data);
  // The progress stands at 90, not 100, when the call returns.
  EXPECT_EQ(gd().mapLoadProgress, 90);
  Mem_Free(block);
}

TEST_F(DataFolderTest, WholeFileOfFewerThanTenBytesAndAnEmptyOne) {
  Content({{"maps/nine.TRN", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"maps/empty.TRN", {}}});
  int64_t length = 0;
  auto* block = static_cast<uint8_t*>(GameData_LoadWholeFile("maps\\nine.TRN", &length));
  EXPECT_EQ(FixtureBytes(block, block + length), FixtureBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Mem_Free(block);
  // The length still holds 9 from the previous file, so the 0 expected below proves that it is
  // written for an empty file as well. The returned block goes straight to Mem_Free, whatever its
  // value.
  Mem_Free(GameData_LoadWholeFile("maps\\empty.TRN", &length));
  EXPECT_EQ(length, 0);
}

TEST_F(DataFolderTest, MissingWholeFileIsFatalWithItsPath) {
  EXPECT_EQ(FatalText([] { GameData_LoadWholeFile("maps\\gone.TRN"); }), "maps\\gone.TRN");
}

// ---- the ANM cache ----

class AnimCache : public DataFolderTest {
 protected:
  void TearDown() override {
    // Has to cope with a cache that is already empty, because some tests free it themselves before
    // this runs.
    GameData_FreeAnims();
    DataFolderTest::TearDown();
  }
};

TEST_F(AnimCache, SameNameLoadsOnceWhateverItsCase) {
  Content("anims/fx.ANM", Fixture_SolidAnm({{"boom"}}));
  AnmFile* a = GameData_LoadAnim("fx");
  ASSERT_NE(a, nullptr);
  Content("anims/fx.ANM", Fixture_SolidAnm({{"other"}}));  // a second read would see this
  EXPECT_EQ(GameData_LoadAnim("FX"), a);
  EXPECT_EQ(gd().animCount, 1);
  // The sequence from the first file is still there, so the equal pointer does not hide a reload
  // into the same object.
  EXPECT_NE(Anm_FindSequence(a, "boom"), nullptr);
}

TEST_F(AnimCache, LongNameIsKeptWholeSoItLoadsOnce) {
  // The names are 71 characters long and differ in the last one. If the cache cut them short, the
  // second name would find the first file, or a stored name would no longer match and the file
  // would be loaded again.
  const std::string longA = std::string(70, 'a') + "1";
  const std::string longB = std::string(70, 'a') + "2";
  Content({{"anims/" + longA + ".ANM", Fixture_SolidAnm({{"one"}})}, {"anims/" + longB + ".ANM", Fixture_SolidAnm({{"two"}})}});
  AnmFile* a = GameData_LoadAnim(longA.c_str());
  AnmFile* b = GameData_LoadAnim(longB.c_str());
  EXPECT_NE(a, b);
  EXPECT_EQ(GameData_LoadAnim(longA.c_str()), a);
  EXPECT_EQ(GameData_LoadAnim(longB.c_str()), b);
  EXPECT_EQ(gd().animCount, 2);
}

TEST_F(AnimCache, MissingOrMalformedFileIsFatalWithItsPath) {
  Content("anims/bad.ANM", FixtureBytes(5, 0xFF));
  EXPECT_EQ(FatalText([] { GameData_LoadAnim("gone"); }), "anims\\gone.ANM");
  EXPECT_EQ(FatalText([] { GameData_LoadAnim("bad"); }), "anims\\bad.ANM");
  // A failed load must not leave an entry behind, or a later request for that name could find it.
  EXPECT_EQ(gd().animCount, 0);
}

TEST_F(AnimCache, FreeClearsTheCacheAndTheCommonFields) {
  Content(Fixture_GameDataTree());
  GameData_LoadCommonAnms();
  // Makes sure that something was loaded, since the checks after the free would otherwise prove
  // nothing.
  ASSERT_GT(gd().animCount, 0);
  GameData_FreeAnims();
  EXPECT_EQ(gd().animCount, 0);
  EXPECT_EQ(gd().anims, nullptr);
  EXPECT_EQ(gd().fx, nullptr);
  EXPECT_EQ(gd().cursorFile, nullptr);
  EXPECT_EQ(gd().sideInterface[0], nullptr);
  EXPECT_EQ(gd().sequences.cursors[19], nullptr);
}

// ---- the common ANM sets ----

TEST_F(AnimCache, CommonSetsFindTheirSequencesInFieldOrder) {
  Content(Fixture_GameDataTree());
  GameData_LoadCommonAnms();
  const CommonSequences& s = gd().sequences;
  // The pointer is followed on the next line, so a missing sequence has to end the test here.
  ASSERT_NE(s.cursors[19], nullptr);
  EXPECT_STREQ(s.cursors[19]->name, "cursornormal");
  EXPECT_STREQ(s.cursors[1]->name, "cursorattack");
  EXPECT_STREQ(s.cursors[21]->name, "pathicon");
  EXPECT_EQ(s.cursors[0], nullptr);
  // the fifth shell field is "plasmasm" again
  EXPECT_STREQ(s.fx[kFxShell2]->name, "plasmasm");
  // Compares pointers, not names: both fields refer to the same sequence object.
  EXPECT_EQ(s.fx[kFxShell5], s.fx[kFxShell2]);
  EXPECT_STREQ(s.fx[kFxShell4]->name, "ultrashell");
  EXPECT_STREQ(s.fx[kFxSmoke1]->name, "smoke 1");
  EXPECT_STREQ(s.fx[kFxShadow]->name, "shadow");
  EXPECT_STREQ(s.titles[kTitlePaused]->name, "igpaused");
  EXPECT_STREQ(s.vismask->name, "vismask");
  EXPECT_STREQ(s.fog[kFogGray1]->name, "Gray1");
  EXPECT_STREQ(s.fog[kFogBlack4]->name, "Black4");
  EXPECT_EQ(gd().baseHeight, 480);
  EXPECT_EQ(gd().animCount, 6);  // five common files and the side's interface
}

TEST_F(AnimCache, SequencesMarkedOnceLoseTheirLoopFlag) {
  Content(Fixture_GameDataTree());
  GameData_LoadCommonAnms();
  const CommonSequences& s = gd().sequences;
  // The flag is the low byte of loop, so the mask leaves the higher bits out of the check. The
  // second list shows that clearing is selective: those sequences come from the same kind of
  // fixture and must keep their flag.
  for (int once : {kFxAlfBoom1, kFxH2oBoom2, kFxLavaSplash, kFxExplosion, kFxExplode2, kFxExplode3, kFxExplode4,
                   kFxExplode5, kFxNuke1})
    EXPECT_EQ(s.fx[once]->loop & 0xFF, 0) << s.fx[once]->name;
  for (int looping : {kFxShell1, kFxSmoke1, kFxSmoke2, kFxFire1, kFxFlameStream, kFxShadow})
    EXPECT_NE(s.fx[looping]->loop & 0xFF, 0) << s.fx[looping]->name;
  EXPECT_NE(s.cursors[20]->loop & 0xFF, 0);
}

TEST_F(AnimCache, MissingSequenceLeavesItsFieldNull) {
  Content(Fixture_GameDataTree());
  // Written over the files of the tree, this set leaves out the two named sequences. A missing
  // sequence is not an error, unlike a missing ANM file.
  Content(Fixture_CommonAnmSet({"cursorhourglass", "nuke1"}));
  GameData_LoadCommonAnms();
  EXPECT_EQ(gd().sequences.cursors[20], nullptr);
  EXPECT_EQ(gd().sequences.fx[kFxNuke1], nullptr);
  // The next cursor is still found, so a gap does not stop the search for later ones.
  EXPECT_NE(gd().sequences.cursors[21], nullptr);
}

// Interfaces are stored under the number of their side. Side 1 names no ANM, so its interface and
// its panels stay null, and side 2 keeps its own place instead of moving up.
TEST_F(AnimCache, SideInterfacesAndBaseHeight) {
  Content(Fixture_GameDataTree());
  SideDesc a, b, c;
  a.number = 0, a.intanm = "dmintf";
  b.number = 1;  // no interface ANM: skipped
  c.number = 2, c.intanm = "DMINTF";
  Content("gamedata/sidedata.vks", Fixture_Text(Fixture_SideDataVks(600, {a, b, c})));
  GameData_LoadCommonAnms();
  EXPECT_EQ(gd().baseHeight, 600);
  ASSERT_NE(gd().sideInterface[0], nullptr);
  EXPECT_EQ(gd().sideInterface[1], nullptr);
  EXPECT_EQ(gd().sideInterface[2], gd().sideInterface[0]);  // through the cache
  EXPECT_STREQ(gd().sidePanels[0].top->name, "PANELTOP");
  EXPECT_STREQ(gd().sidePanels[0].side->name, "PANELSIDE");
  EXPECT_STREQ(gd().sidePanels[2].bottom->name, "PANELBOT");
  EXPECT_EQ(gd().sidePanels[1].top, nullptr);
}

TEST_F(AnimCache, BaseHeightWithoutTheGeneralBlockOrWithoutSideData) {
  Content(Fixture_CommonAnmSet());
  GameData_LoadCommonAnms();
  EXPECT_EQ(gd().baseHeight, 480);
  // Empties the cache, so that the second load starts afresh.
  GameData_FreeAnims();
  Content("gamedata/sidedata.vks", Fixture_Text(Fixture_SideDataVks(0, {SideDesc{}})));
  // Clears the 480 left by the first half; otherwise the last check would pass even if the second
  // load never set the height.
  gd().baseHeight = 0;
  GameData_LoadCommonAnms();
  EXPECT_EQ(gd().baseHeight, 480);
}

TEST_F(AnimCache, SixthSideBlockIsIgnored) {
  Content(Fixture_GameDataTree());
  std::vector<SideDesc> sides(6);
  for (int n = 0; n < 6; ++n) sides[n].number = n, sides[n].intanm = "dmintf";
  // The file does not exist, so merely trying to load it would throw and fail the test.
  sides[5].intanm = "notthere";  // would be fatal if it were read
  Content("gamedata/sidedata.vks", Fixture_Text(Fixture_SideDataVks(480, sides)));
  GameData_LoadCommonAnms();
  // The extra block must not cost the sides below kMaxSides their interfaces.
  for (int n = 0; n < kMaxSides; ++n) EXPECT_NE(gd().sideInterface[n], nullptr) << n;
}

}  // namespace
