/*
 * Builds the demo data from its text sources in memory and reads the results back through the
 * game's own loaders. The plain tests build the sources as they stand and check that files exist,
 * decode and hold the expected sizes and colours. The others work on a scratch copy with one or
 * more sources replaced, either to compare a tiny input with its exact output or to see a
 * malformed line named in the error. Some tests also fill the global game state or the sight
 * tables, which the loaders under test write to.
 */
#include "tests/support/demo_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/soundfile.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/images.h"
#include "graphics/text.h"
#include "foundation/vks.h"
#include "tests/support/session_fixture.h"
#include "world/gamedata.h"
#include "world/los.h"
#include "world/sides.h"
#include "world/model.h"
#include "world/textures.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "tests/support/demo_folder.h"
#include "tests/support/smacker_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/tempdir.h"
#include "ui/gui/art.h"

namespace {

namespace fs = std::filesystem;

// Compares paths exactly, backslashes and letter case included. The result points into the
// caller's vector, so it lasts only until that vector is changed; null means no such file.
const FixtureFile* Find(const std::vector<FixtureFile>& files, const std::string& path) {
  for (const FixtureFile& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

// Checks presence only; the contents are left to the tests below. A path is streamed into the
// failure message, so that a missing file is named without stopping the search for the others.
TEST(DemoData, TheDemoSourcesMakeEveryFileTheGameInitialisationReads) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  for (const char* want : {"palettes\\PALETTE.PAL", "anims\\fx.ANM", "anims\\igtitles.ANM", "anims\\vismasks.ANM",
                           "anims\\fog.ANM", "anims\\cursors.ANM", "anims\\dmintf.ANM", "textures\\logos.ANM",
                           "textures\\demo.ANM", "fonts\\COMIX.FNT", "fonts\\smlfont.FNT", "bitmaps\\FrontendX.PCX",
                           "objects3d\\DEMOBUILDER.K3D", "objects3d\\DEMOTANK.K3D", "objects3d\\DEMOPLANT.K3D",
                           "gamedata\\version.vks", "gamedata\\sidedata.vks", "gamedata\\allsound.vks",
                           "gamedata\\sound.vks", "weapons\\demo.vks", "features\\demo.vks", "anims\\features.ANM", "maps\\greenvale.TRN", "maps\\greenvale.PXM", "camps\\demo.VKS", "scripts\\demotank.USC",
                           "gamedata\\moveinfo.vks", "units\\DEMOBUILDER.UDF", "units\\DEMOTANK.UDF", "units\\DEMOPLANT.UDF", "gamedata\\los.vks",
                           "units\\DEMOSMELTER.UDF", "objects3d\\DEMOSMELTER.K3D", "ai\\default.txt",
                           "anims\\quorfont12.ANM", "anims\\quorfont11.ANM", "anims\\commongui.ANM",
                           "bitmaps\\loadgame2bg.PCX"})
    EXPECT_NE(Find(files, want), nullptr) << want;
}

// The demo sources copied into a scratch folder, one file replaced, then built.
class DemoSourceCopy {
 public:
  // The whole tree is copied because a build reads all kinds of sources: with the rest intact, an
  // error can come only from what the test replaced.
  DemoSourceCopy() { fs::copy(KELVANE_SOURCE_DIR "/demo/src", dir_.Path(), fs::copy_options::recursive); }
  // Replaces a source without building, for tests that must change several files before one Build.
  // A failed write is reported but does not end the test.
  void Put(const std::string& file, const std::string& text) {
    EXPECT_TRUE(Fixture_WriteHostFile(dir_.File(file), Fixture_Text(text)));
  }
  // Results of the last build are dropped first, so a second call on the same copy cannot pass on
  // old files or an old message. Replaced sources stay replaced for later builds. Pointers
  // obtained from File end here.
  bool Build(const std::string& file, const std::string& text) {
    Put(file, text);
    files_.clear();
    error_.clear();
    return DemoData_Build(dir_.Path(), &files_, &error_);
  }
  // The pointer is into files_, so it must not be used after the next Build; null when the last
  // build made no such file.
  const FixtureFile* File(const std::string& path) const { return Find(files_, path); }
  const std::string& Folder() const { return dir_.Path(); }
  const std::string& Error() const { return error_; }

 private:
  TempDir dir_;
  std::vector<FixtureFile> files_;
  std::string error_;
};

// One malformed source: the file to replace, named relative to the source folder with forward
// slashes, and its whole new text.
struct BadSource {
  const char* file;
  const char* text;
  const char* error;  // the start of the message after the folder
};

// Shared by the five instantiations below, which differ only in the kind of source they spoil.
class DemoDataSources : public ::testing::TestWithParam<BadSource> {};

// Compares only the front of the message, so a case pins the file, the line and the first words
// but not the rest of the wording. A message shorter than the wanted text gives a shorter substr
// and fails the comparison.
TEST_P(DemoDataSources, MalformedLineIsNamed) {
  DemoSourceCopy src;
  EXPECT_FALSE(src.Build(GetParam().file, GetParam().text));
  const std::string want = src.Folder() + "/" + GetParam().error;
  EXPECT_EQ(src.Error().substr(0, want.size()), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoDataSources,
    ::testing::Values(BadSource{"palette.txt", "ramp 1 2 3\n", "palette.txt: eight ramps"},
                      BadSource{"palette.txt", "# colours\nramp 1 2 300\n", "palette.txt:2: expected"},
                      BadSource{"anims.txt", "anims\\a.ANM | x\n", "anims.txt:1: expected"},
                      BadSource{"anims.txt", "anims\\a.ANM | x | 2 4 4 255\n", "anims.txt:1: bad"},
                      BadSource{"anims.txt", "anims\\a.ANM |  | 1 4 4 1\n", "anims.txt:1: bad"},
                      BadSource{"anims.txt", "anims\\a.ANM | x | 1 4 4 1 0\n", "anims.txt:1: bad"},
                      BadSource{"anims.txt", "anims\\a.ANM | x | 1 4 4 1 1 1\n", "anims.txt:1: bad"},
                      BadSource{"version.txt", "v3.0 v3.1\n", "version.txt: one version"},
                      BadSource{"sides.txt", "side 0 colour=3\n", "sides.txt:1: unknown side key"},
                      BadSource{"sides.txt", "side 0\nrect ENERGYBAR 0 0 1 1\n", "sides.txt:2: rectangles go"},
                      BadSource{"sides.txt", "side 0\nrect LOGO 0 0 1 1\n", "sides.txt: side 0 needs"},
                      BadSource{"sounds.txt", "select x\n", "sounds.txt:1: expected"},
                      BadSource{"sounds.txt", "sound a\n", "sounds.txt:1: expected"},
                      BadSource{"sounds.txt", "wave a 0 440\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "wave a 100 hiss\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "track 100 data\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "track 2 150\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "track 2 150 440 x\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "narration brief 150\n", "sounds.txt:1: expected: wave"},
                      BadSource{"sounds.txt", "narration brief 150 10\n", "sounds.txt:1: expected: wave"},
                      BadSource{"weapons.txt", "range 400\n", "weapons.txt:1: expected a weapon line"},
                      BadSource{"weapons.txt", "weapon GUN 0\n", "weapons.txt:1: expected: weapon"},
                      BadSource{"weapons.txt", "weapon GUN 253\n", "weapons.txt:1: expected: weapon"},
                      BadSource{"weapons.txt", "weapon GUN 1\nturret\n", "weapons.txt:2: expected a weapon line"},
                      BadSource{"weapons.txt", "weapon GUN 1\ndamage default ten\n", "weapons.txt:2: expected: damage"},
                      BadSource{"features.txt", "footprintx 1\n", "features.txt:1: expected a feature line"},
                      BadSource{"features.txt", "feature tall tree\n", "features.txt:1: expected: feature"},
                      BadSource{"features.txt", "feature tree\nflamable\n", "features.txt:2: expected a feature line"},
                      BadSource{"maps/greenvale.txt", "size 1 1\n", "maps/greenvale.txt: line 1:"},
                      BadSource{"scripts/demotank.kas", "func Create\n  Frobnicate\n", "scripts/demotank.kas: line 2:"},
                      BadSource{"missions/greenvale.txt", "key HumanMetal 5\n", "missions/greenvale.txt:1: expected a header"},
                      BadSource{"missions/greenvale.txt", "header memory\n", "missions/greenvale.txt:1: expected a header"},
                      BadSource{"missions/greenvale.txt", "header brief a;b\n", "missions/greenvale.txt:1: expected a header"},
                      BadSource{"missions/greenvale.txt", "header planet x\n", "missions/greenvale.txt: no schema"},
                      BadSource{"missions/greenvale.txt", "schema Easy\nstart 1 40000 5\n",
                                "missions/greenvale.txt:2: expected: header"},
                      BadSource{"missions/greenvale.txt", "schema Easy\nstart x 4 5\n", "missions/greenvale.txt:2: expected"},
                      BadSource{"missions/greenvale.txt", "schema Easy\nunit DEMOTANK 11 4 5 0\n",
                                "missions/greenvale.txt:2: expected"},
                      BadSource{"missions/greenvale.txt", "schema Easy\nunit DEMOTANK 1 4 5 360\n",
                                "missions/greenvale.txt:2: expected"},
                      BadSource{"missions/greenvale.txt", "schema Easy\norders M 1 2\n",
                                "missions/greenvale.txt:2: orders need a unit"},
                      BadSource{"missions/greenvale.txt", "schema Easy\nfeature tree 2000 1\n",
                                "missions/greenvale.txt:2: expected"},
                      BadSource{"camps/demo.txt", "mission greenvale\n", "camps/demo.txt:1: expected: mission"},
                      BadSource{"camps/demo.txt", "level greenvale One\n", "camps/demo.txt:1: expected: mission"},
                      BadSource{"camps/demo.txt", "# none\n", "camps/demo.txt: no missions"},
                      BadSource{"camps/demo.txt", "side\nmission a A\n", "camps/demo.txt:1: expected: mission"},
                      BadSource{"los.txt", "table 3\n", "los.txt:1: expected: table"},
                      BadSource{"los.txt", "table 257 8\n", "los.txt:1: expected: table"},
                      BadSource{"los.txt", "# rays\ntable 3 1025\n", "los.txt:2: expected: table"},
                      BadSource{"los.txt", "tables 3 8\n", "los.txt:1: expected: table"},
                      BadSource{"vismasks.txt", "disc 65\n", "vismasks.txt:1: expected: disc"},
                      BadSource{"vismasks.txt", "circle 3\n", "vismasks.txt:1: expected: disc"},
                      BadSource{"vismasks.txt", "# none\n", "vismasks.txt: no discs"}));

INSTANTIATE_TEST_SUITE_P(
    Fonts, DemoDataSources,
    ::testing::Values(BadSource{"fonts/COMIX.txt", "; none\n", "fonts/COMIX.txt: no glyphs"},
                      BadSource{"fonts/COMIX.txt", "[A]\n#.\n", "fonts/COMIX.txt:1: the height comes"},
                      BadSource{"fonts/COMIX.txt", "height 0\n", "fonts/COMIX.txt:1: one height"},
                      BadSource{"fonts/COMIX.txt", "height 65\n", "fonts/COMIX.txt:1: one height"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#.\nheight 3\n", "fonts/COMIX.txt:4: one height"},
                      BadSource{"fonts/COMIX.txt", "height 2\n#.\n", "fonts/COMIX.txt:2: a glyph row before"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#.\n###\n", "fonts/COMIX.txt:4: the rows"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#.\n#.\n#.\n", "fonts/COMIX.txt:5: more rows"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#.\n\n[A]\n.#\n", "fonts/COMIX.txt:5: a character"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n[B]\n#\n", "fonts/COMIX.txt:2: a glyph needs"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#\n[B]\n", "fonts/COMIX.txt:4: a glyph needs"},
                      BadSource{"fonts/COMIX.txt", "height 2\n[A]\n#x\n", "fonts/COMIX.txt:3: expected"},
                      BadSource{"fonts/smlfont.txt", "height 2\n[\t]\n#\n", "fonts/smlfont.txt:2: expected"},
                      BadSource{"fonts/smlfont.txt",
                                "height 2\n[A]\n#################################\n",
                                "fonts/smlfont.txt:3: the rows"}));

// pictures.txt and unitpics.txt are held to the same rules for the picture line, and a drawing
// rule needs a picture line before it. Scale 17, colour 256 and the sizes 0 and 4097 are refused.
// A gradient over no rows, "2 2", is refused as well. The last text case uses a byte outside ASCII
// to ask for a letter the font cannot draw.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DemoDataSources,
    ::testing::Values(BadSource{"pictures.txt", "fill 0 0 1 1 3\n", "pictures.txt:1: a drawing rule before"},
                      BadSource{"pictures.txt", "picture a\\b 4 4\n", "pictures.txt:1: expected: picture"},
                      BadSource{"pictures.txt", "picture a 0 4\n", "pictures.txt:1: expected: picture"},
                      BadSource{"pictures.txt", "picture a 4 4097\n", "pictures.txt:1: expected: picture"},
                      BadSource{"pictures.txt", "picture a 4 4\ngradient 2 2 0 1\n", "pictures.txt:2: expected: gradient"},
                      BadSource{"pictures.txt", "picture a 4 4\ngradient 0 4 0 256\n", "pictures.txt:2: expected: gradient"},
                      BadSource{"pictures.txt", "picture a 4 4\nfill 0 0 1 1\n", "pictures.txt:2: expected: fill"},
                      BadSource{"pictures.txt", "picture a 4 4\nline 0 0 1 1 3\n", "pictures.txt:2: expected a picture"},
                      BadSource{"pictures.txt", "picture a 4 4\ntext 0 0 1 3 COMIX\n", "pictures.txt:2: expected: text"},
                      BadSource{"pictures.txt", "picture a 4 4\ntext 0 0 17 3 COMIX A\n", "pictures.txt:2: expected: text"},
                      BadSource{"pictures.txt", "picture a 4 4\ntext 0 0 1 3 nofont A\n", "pictures.txt:2: no font"},
                      BadSource{"pictures.txt", "picture a 4 4\ntext 0 0 1 3 COMIX A\xe9\n",
                                "pictures.txt:2: a character the font"},
                      BadSource{"unitpics.txt", "row 0 0 1 5 #\n", "unitpics.txt:1: a drawing rule before"},
                      BadSource{"unitpics.txt", "picture a 4 4\nrow 0 0 1 5 #x#\n", "unitpics.txt:2: expected: row"},
                      BadSource{"unitpics.txt", "picture a 4 4\nrow 0 0 17 5 #\n", "unitpics.txt:2: expected: row"},
                      BadSource{"unitpics.txt", "picture a 4 4\nrow 0 0 1 256 #\n", "unitpics.txt:2: expected: row"},
                      BadSource{"unitpics.txt", "picture a 4 4\nrow 0 0 1 5\n", "unitpics.txt:2: expected: row"},
                      BadSource{"unitpics.txt", "picture a\\b 4 4\n", "unitpics.txt:1: expected: picture"}));

INSTANTIATE_TEST_SUITE_P(
    Movies, DemoDataSources,
    ::testing::Values(BadSource{"movies.txt", "frame 440\n", "movies.txt:1: a frame or drawing rule before"},
                      BadSource{"movies.txt", "movie m 6 4 100\n", "movies.txt:1: expected: movie"},
                      BadSource{"movies.txt", "movie m 644 4 100\n", "movies.txt:1: expected: movie"},
                      BadSource{"movies.txt", "movie a/b 4 4 100\n", "movies.txt:1: expected: movie"},
                      BadSource{"movies.txt", "movie m 4 4 10\n", "movies.txt:1: expected: movie"},
                      BadSource{"movies.txt", "movie m 4 4 100\nfill 0 0 1 1 3\n", "movies.txt:2: a drawing rule before"},
                      BadSource{"movies.txt", "movie m 4 4 100\nframe 10\n", "movies.txt:2: expected: frame"},
                      BadSource{"movies.txt", "movie m 4 4 100\nframe\n", "movies.txt:2: expected: frame"},
                      BadSource{"movies.txt", "movie m 4 4 100\nframe -\nline 0 0 1 1\n", "movies.txt:3: expected a movie"},
                      BadSource{"movies.txt", "movie m 4 4 100\nframe -\nfill 0 0 1\n", "movies.txt:3: expected: fill"},
                      BadSource{"movies.txt", "movie m 4 4 100\n", "movies.txt: movie m has no frames"}));

// A parent must be a piece already given, so "piece a b" fails on the first line; '-' means no
// parent and is therefore refused as a piece's own name. Vertex numbers count from 0 within the
// piece: with one vertex given, 0 is valid and both 1 and -1 are refused. The long box name has 33
// characters.
INSTANTIATE_TEST_SUITE_P(
    Models, DemoDataSources,
    ::testing::Values(BadSource{"models/DEMOTANK.txt", "# nothing\n", "models/DEMOTANK.txt: no pieces"},
                      BadSource{"models/DEMOTANK.txt", "vertex 0 0 0\n", "models/DEMOTANK.txt:1: a piece line"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0\n", "models/DEMOTANK.txt:1: expected: piece"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 5000\n", "models/DEMOTANK.txt:1: expected"},
                      BadSource{"models/DEMOTANK.txt", "piece - - 0 0 0\n", "models/DEMOTANK.txt:1: expected"},
                      BadSource{"models/DEMOTANK.txt", "piece a b 0 0 0\n", "models/DEMOTANK.txt:1: the parent"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\npiece a - 0 0 0\n",
                                "models/DEMOTANK.txt:2: a piece name given twice"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\npiece b c 0 0 0\n",
                                "models/DEMOTANK.txt:2: the parent"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nvertex 1 2\n",
                                "models/DEMOTANK.txt:2: expected: vertex"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nvertex 0 0 0\nface 3 0 1\n",
                                "models/DEMOTANK.txt:3: a vertex number past"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nvertex 0 0 0\nface 3\n",
                                "models/DEMOTANK.txt:3: expected: face"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nvertex 0 0 0\nface 3 -1\n",
                                "models/DEMOTANK.txt:3: a vertex number past"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nvertex 0 0 0\nselect 0\nselect 0\n",
                                "models/DEMOTANK.txt:4: one select"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nbox 3 0 0 0 1 1\n",
                                "models/DEMOTANK.txt:2: expected: box"},
                      BadSource{"models/DEMOTANK.txt",
                                "piece a - 0 0 0\nbox abcdefghijklmnopqrstuvwxyz0123456 0 0 0 1 1 1\n",
                                "models/DEMOTANK.txt:2: expected: box"},
                      BadSource{"models/DEMOTANK.txt", "piece a - 0 0 0\nbend 1\n",
                                "models/DEMOTANK.txt:2: expected a piece"}));

// In an empty folder the palette is the first source found missing, so its name is the one in the
// message.
TEST(DemoData, MissingSourceIsNamed) {
  TempDir dir;
  std::vector<FixtureFile> files;
  std::string error;
  EXPECT_FALSE(DemoData_Build(dir.Path(), &files, &error));
  EXPECT_EQ(error, dir.Path() + "/palette.txt: cannot be read");
}

// The replaced version line is a valid one, there only because Build needs a file to write; the
// removed folder is what must fail.
TEST(DemoData, AFontFolderWithoutSourcesIsNamed) {
  DemoSourceCopy src;
  fs::remove_all(src.Folder() + "/fonts");
  EXPECT_FALSE(src.Build("version.txt", "v3.0\n"));
  EXPECT_EQ(src.Error(), src.Folder() + "/fonts: no font sources");
}

// Every sound the demo names (the named sounds, the replies, the weapons) is a file the reader
// takes, and the music folder is the game's own disc: a data track, then 16 tracks.
TEST(DemoData, TheDemoSoundsAndMusicAreReadableFiles) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  // ASSERT guards the pointer and the description, because the lines after them read through both;
  // the properties themselves are only expected, so one run reports them all.
  for (const char* name : {"button", "beep", "demosel", "demook", "demohit", "demogun", "demosplash", "demobeam"}) {
    const FixtureFile* f = Find(files, std::string("sounds\\") + name + ".wav");
    ASSERT_NE(f, nullptr) << name;
    SoundFileInfo info;
    ASSERT_TRUE(SoundFile_DescribeMemory(f->data.data(), f->data.size(), &info)) << name;
    EXPECT_EQ(info.kind, SOUND_FILE_WAVE);
    EXPECT_EQ(info.rate, 11025);
    EXPECT_LT(info.dataSize, 4000u) << name;  // short sounds: a small data set
  }
  // The data track takes number 1 and has its own extension, so the playable tracks start at 2.
  EXPECT_NE(Find(files, "music\\track01.dat"), nullptr);
  for (int n = 2; n <= 17; ++n) {
    char name[32];
    // Two digits with a leading zero: n = 2 gives track02.wav, n = 17 gives track17.wav.
    std::snprintf(name, sizeof name, "music\\track%02d.wav", n);
    const FixtureFile* f = Find(files, name);
    ASSERT_NE(f, nullptr) << name;
    SoundFileInfo info;
    ASSERT_TRUE(SoundFile_DescribeMemory(f->data.data(), f->data.size(), &info)) << name;
    // 150 ms x 8000 / 1000 = 1200 samples a note at one byte each, so a track holds 7200 bytes.
    EXPECT_EQ(info.dataSize, 6u * 1200u) << name;  // six notes of 150 ms at 8000 Hz
  }
  // Track 17 is the last; an extra one would change the number of tracks on the disc.
  EXPECT_EQ(Find(files, "music\\track18.wav"), nullptr);
  // The demo mission's narration: eight notes of 260 ms at 8000 Hz.
  const FixtureFile* narration = Find(files, "camps\\briefs\\greenvale.wav");
  ASSERT_NE(narration, nullptr);
  SoundFileInfo info;
  ASSERT_TRUE(SoundFile_DescribeMemory(narration->data.data(), narration->data.size(), &info));
  EXPECT_EQ(info.rate, 8000);
  // 260 x 8000 / 1000 = 2080 bytes a note, 16640 in all.
  EXPECT_EQ(info.dataSize, 8u * 2080u);
}

// Reads the generated document with the game's own table reader. The tables are kept globally, not
// in the document, so they are counted and then freed separately from it; leaving them would carry
// them into later tests.
TEST(DemoData, TheDemoSightTablesAreReadWhole) {
  Fixture_FreshGameState();
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  const FixtureFile* f = Find(files, "gamedata\\los.vks");
  ASSERT_NE(f, nullptr);
  VksDocument doc;
  Vks_InitDocument(&doc);
  // The generated bytes are parsed straight from memory with their size given, so no file has to
  // be written for this test.
  Vks_LoadMemory(&doc, reinterpret_cast<const char*>(f->data.data()), f->data.size(), 0, "los");
  EXPECT_EQ(LosTables_Read(&doc), 1);
  EXPECT_EQ(LosTables_Count(), 24);
  Vks_DestroyDocument(&doc);
  LosTables_Free();
}

// Takes one of the twelve pictures and checks that it is a filled disc around its own centre.
TEST(DemoData, TheDemoSightPicturesAreDiscs) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  const FixtureFile* f = Find(files, "anims\\vismasks.ANM");
  ASSERT_NE(f, nullptr);
  AnmFile* anm = Anm_ParseFile(f->data.data(), f->data.size());
  ASSERT_NE(anm, nullptr);
  const AnmSequence* seq = Anm_FindSequence(anm, "vismask");
  ASSERT_EQ(Anm_SequenceFrameCount(seq), 12);
  const AnmFrame* frame = Anm_SequenceFrame(seq, 5);  // sight 320: radius 10
  // A radius of 10 needs 10 squares on each side of the centre one: 2 x 10 + 1 = 21, with the
  // origin at 10, 10.
  ASSERT_EQ(frame->width, 21);
  ASSERT_EQ(frame->height, 21);
  EXPECT_EQ(frame->originX, 10);
  EXPECT_EQ(frame->originY, 10);
  int sighted = 0;
  // Counts the pixels that are not transparent. The middle row has all 21, the rows next to it 19
  // each and the top and bottom rows one each, which with the rows between adds up to 317.
  for (int i = 0; i < 21 * 21; ++i) sighted += frame->pixels[i] != frame->transparent;
  EXPECT_EQ(sighted, 317);  // the squares x^2 + z^2 <= 100
  Anm_FreeFile(anm);
}

// Compares the whole font file byte by byte, so a change of header, table, glyph order or bit
// packing shows here.
TEST(DemoData, GlyphArtBecomesTheFontFile) {
  DemoSourceCopy src;
  // Put, not Build: both replacements must be in place before the one build below.
  src.Put("pictures.txt", "picture blank 1 1\n");  // the demo pictures write in letters this font lacks
  // 'B' is the first code and 'D' the last; 'C' is not drawn. Rows missing at the bottom are
  // clear; blanks around a line do not count.
  ASSERT_TRUE(src.Build("fonts/smlfont.txt", "; art\nheight 3\n[D]\n#.\n.#\n##  \n\n [B]\n###\n")) << src.Error();
  // The header takes 4 bytes and the three 2-byte entries 6, so the first glyph drawn, D, lies at
  // 10 and B at 12. The table runs by code, low byte first: B 12, C 0 for not drawn, D 10. A glyph
  // is its width, then its rows' bits run together without a break and filled up with zeros: 10 01
  // 11 becomes 10011100 = 0x9C, and B's nine bits need two bytes, 0xE0 and 0x00.
  const FixtureFile* f = src.File("fonts\\smlfont.FNT");
  ASSERT_NE(f, nullptr);
  // header {3, 0, 0, 'B'}, three table entries, then D (width 2, bits 10 01 11) and B (width 3,
  // bits 111 000 000): glyphs lie in the order drawn
  EXPECT_EQ(f->data, (FixtureBytes{3, 0, 0, 'B', 12, 0, 0, 0, 10, 0, 2, 0x9C, 3, 0xE0, 0x00}));
}

// Both fonts have a fixed cell, so a text's width depends only on its length; a glyph drawn too
// narrow or left out shows up as a wrong width.
TEST(DemoData, TheDemoFontsDrawEveryPrintableCode) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  const struct {
    const char* path;
    int height, cell;
  } fonts[] = {{"fonts\\COMIX.FNT", 12, 8}, {"fonts\\smlfont.FNT", 8, 6}};
  for (const auto& k : fonts) {
    const FixtureFile* f = Find(files, k.path);
    ASSERT_NE(f, nullptr) << k.path;
    Font* font = Gfx_ReadFont(f->data.data(), f->data.size());
    ASSERT_NE(font, nullptr) << k.path;
    EXPECT_EQ(Gfx_FontHeight(font), k.height) << k.path;
    // Codes 33 to 126 are the visible ASCII characters. The space, 32, is checked apart because it
    // only has to have some width.
    for (int code = 33; code <= 126; ++code) {
      // A text of one character and its end mark, so the width measured is that of the single
      // glyph.
      const char text[2] = {char(code), 0};
      EXPECT_EQ(Gfx_TextWidth(font, text), k.cell) << k.path << " " << text;
    }
    EXPECT_GT(Gfx_TextWidth(font, " "), 0) << k.path;
    Gfx_FreeFont(font);
  }
}

// A sequence with an edge fills only a border that wide; its middle is the transparent 0.
TEST(DemoData, AnEdgedSequenceIsABorderAroundATransparentMiddle) {
  DemoSourceCopy src;
  // The numbers are frame count, width, height, colour and an optional edge width. "1 5 4 7 1" is
  // thus one 5 x 4 frame with an edge of one pixel in colour 7; the second line has no edge and is
  // filled whole. Both lines name the same ANM, so they must end up as two sequences of one file.
  ASSERT_TRUE(src.Build("anims.txt", "anims\\bars.ANM | bar | 1 5 4 7 1\nanims\\bars.ANM | block | 1 2 2 8\n"))
      << src.Error();
  const FixtureFile* f = src.File("anims\\bars.ANM");
  ASSERT_NE(f, nullptr);
  AnmFile* anm = Anm_ParseFile(f->data.data(), f->data.size());
  ASSERT_NE(anm, nullptr);
  const AnmFrame* bar = Anm_SequenceFrame(Anm_FindSequence(anm, "bar"), 0);
  ASSERT_NE(bar, nullptr);
  // Four rows of five: the first and last are all 7, the two between have 7 at the ends and three
  // transparent pixels in the middle.
  const uint8_t border[20] = {7, 7, 7, 7, 7, 7, 0, 0, 0, 7, 7, 0, 0, 0, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(std::memcmp(bar->pixels, border, sizeof border), 0);
  EXPECT_EQ(bar->transparent, 0);
  // The second sequence is looked up in the same parsed file; without an edge number its 2 x 2
  // pixels are all colour 8.
  const AnmFrame* block = Anm_SequenceFrame(Anm_FindSequence(anm, "block"), 0);
  ASSERT_NE(block, nullptr);
  const uint8_t solid[4] = {8, 8, 8, 8};
  EXPECT_EQ(std::memcmp(block->pixels, solid, sizeof solid), 0);
  Anm_FreeFile(anm);
}

// Turns a three-glyph font into an ANM and checks the frames of a drawn glyph, a short one and one
// that is missing, then two guifonts lines that must be refused.
TEST(DemoData, GuiFontsAreTheTextFontsGlyphsAsFramesOnTheirBottomEdge) {
  DemoSourceCopy src;
  // The demo pictures write text in this font, which is about to lose most of its letters, so they
  // are replaced by one without text.
  src.Put("pictures.txt", "picture blank 1 1\n");
  src.Put("fonts/smlfont.txt", "height 3\n[ ]\n..\n[D]\n#.\n.#\n##\n[B]\n###\n");
  // A line gives the ANM to make, the text font to take the glyphs from and the colour to draw
  // them in.
  ASSERT_TRUE(src.Build("guifonts.txt", "# glyphs\nguismall smlfont 9\n")) << src.Error();
  const FixtureFile* f = src.File("anims\\guismall.ANM");
  ASSERT_NE(f, nullptr);
  AnmFile* anm = Anm_ParseFile(f->data.data(), f->data.size());
  ASSERT_NE(anm, nullptr);
  ASSERT_EQ(anm->sequences.size(), 1u);
  const AnmSequence* glyphs = &anm->sequences[0];
  // One frame for each byte value, drawn or not, so a character code is used directly as the frame
  // number.
  ASSERT_EQ(Anm_SequenceFrameCount(glyphs), 256);
  const AnmFrame* d = Anm_SequenceFrame(glyphs, 'D');
  ASSERT_EQ(d->width, 2);
  ASSERT_EQ(d->height, 3);
  // The origin lies a full glyph height down, so frames placed by it stand on a common bottom
  // edge.
  EXPECT_EQ(d->originY, 3);
  // D's rows "#.", ".#" and "##" in colour 9, with 0 for the clear dots.
  const uint8_t pixels[6] = {9, 0, 0, 9, 9, 9};
  EXPECT_EQ(std::memcmp(d->pixels, pixels, 6), 0);
  EXPECT_EQ(d->transparent, 0);
  const AnmFrame* b = Anm_SequenceFrame(glyphs, 'B');
  EXPECT_EQ(b->width, 3);
  // B is 3 wide, so pixel 3 is the first of its second row, which the source does not draw.
  EXPECT_EQ(b->pixels[3], 0) << "rows missing at the bottom are clear";
  const AnmFrame* none = Anm_SequenceFrame(glyphs, 'Z');  // not drawn: as wide as a space
  // The space is drawn two dots wide in the source above, and Z takes that width.
  EXPECT_EQ(none->width, 2);
  for (int i = 0; i < none->width * none->height; ++i) EXPECT_EQ(none->pixels[i], 0);
  Anm_FreeFile(anm);
  // The ANM was freed above and f is not used again, since this Build discards the files it points
  // into.
  EXPECT_FALSE(src.Build("guifonts.txt", "guismall nofont 9\n"));
  EXPECT_NE(src.Error().find("no font of that name"), std::string::npos) << src.Error();
  // Colour 0 is the transparent value of these frames, so glyphs drawn in it would not show.
  EXPECT_FALSE(src.Build("guifonts.txt", "guismall smlfont 0\n"));
}

// Builds a 4 x 3 picture from three overlapping rules and compares each pixel, which fixes both
// the drawing order and the clipping at the edges.
TEST(DemoData, PictureRulesDrawInOrderWithTheDemoPalette) {
  DemoSourceCopy src;
  // rows 0..2 run from 10 to 12; the fill covers x 1..2 of row 1; the text goes over both and
  // is clipped to the picture
  ASSERT_TRUE(src.Build("pictures.txt", "picture tiny 4 3\ngradient 0 3 10 12\nfill 1 1 3 2 50\n"
                                        "text -2 -1 1 40 smlfont !\n"))
      << src.Error();
  // The gradient gives rows 0, 1 and 2 the colours 10, 11 and 12. The ends of a fill are
  // exclusive: "1 1 3 2" covers x 1 and 2 of row 1 only. Of the text just the dots at x 0 fall
  // inside the picture, so column 0 is 40 in each row.
  const FixtureFile* f = src.File("bitmaps\\tiny.PCX");
  ASSERT_NE(f, nullptr);
  PaletteEntry palette[256];
  // The palette is taken from the picture file itself, so the checks below show that the generated
  // PCX carries the demo palette.
  Surface* s = Image_DecodePcx(f->data.data(), f->data.size(), "T", palette);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->width, 4);
  ASSERT_EQ(s->height, 3);
  // smlfont's '!' has "..#.." in its rows 0..4: dots at x = -2 + 2 = 0 and y = -1..3
  const uint8_t want[3][4] = {{40, 10, 10, 10}, {40, 50, 50, 11}, {40, 12, 12, 12}};
  // Rows are stepped by the pitch, which need not equal the width.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s->pixels[y * s->pitch + x], want[y][x]) << x << "," << y;
  // the demo palette's fourth ramp (blue) ends at (48, 96, 255) and its second entry is 2/32 of it
  EXPECT_EQ(palette[127].red, 48);
  EXPECT_EQ(palette[127].green, 96);
  EXPECT_EQ(palette[127].blue, 255);
  // The ramp's last entry, 127, is its full colour at 32/32, so entry 97 lies 30 steps lower at
  // 2/32: 96 x 2 / 32 = 6.
  EXPECT_EQ(palette[97].green, 6);
  Gfx_FreeSurface(s);
}

// A row rule fills its '#' cells, scale x scale each, clipped to the picture: cells 0 and 2 of
// scale 2 cover x 0..1 and 4 (5 cut off) of rows 0 and 1.
TEST(DemoData, RowRulesFillTheirCells) {
  // The background fill comes first, so each pixel that the row rule leaves alone can be told by
  // its colour 9.
  DemoSourceCopy src;
  ASSERT_TRUE(src.Build("unitpics.txt", "picture tiny 5 3\nfill 0 0 5 3 9\nrow 0 0 2 60 #.#\n")) << src.Error();
  const FixtureFile* f = src.File("unitpics\\tiny.PCX");
  ASSERT_NE(f, nullptr);
  // Pictures from unitpics.txt go to their own folder only and must not turn up among the bitmaps.
  EXPECT_EQ(src.File("bitmaps\\tiny.PCX"), nullptr);
  Surface* s = Image_DecodePcx(f->data.data(), f->data.size(), "T", nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->width, 5);
  ASSERT_EQ(s->height, 3);
  // Cell 1 is a '.', so x 2 and 3 keep the background, and row 2 lies below the cells, which are
  // two pixels high.
  const uint8_t want[3][5] = {{60, 60, 9, 9, 60}, {60, 60, 9, 9, 60}, {9, 9, 9, 9, 9}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s->pixels[y * s->pitch + x], want[y][x]) << x << "," << y;
  Gfx_FreeSurface(s);
}

// Every demo unit type has its picture "unitpics\<unitname>.PCX", found where the unit
// information panel and the restriction screen look: 96 x 48 on colour 9 (which the picture
// list leaves out) with a silhouette of other colours.
// The interface's fixed GUI colours land on game colours of their kind: the health bar's
// green, yellow and red, the white of the HUD texts and the black of the dark edge.
TEST(DemoData, TheGuiPalettesFixedColoursMapOntoTheirKindOfGameColour) {
  // Works on the two generated palettes alone; no game state is needed.
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  const FixtureFile* game = Find(files, "palettes\\PALETTE.PAL");
  const FixtureFile* gui = Find(files, "palettes\\guipal.PAL");
  // Both files must be there before either is read below.
  ASSERT_TRUE(game && gui);
  // 256 entries of 4 bytes, exactly what the two arrays hold; the copies below rely on this size.
  ASSERT_EQ(game->data.size(), 1024u);
  ASSERT_EQ(gui->data.size(), 1024u);
  std::array<PaletteEntry, 256> display{}, art{};
  std::memcpy(display.data(), game->data.data(), 1024);
  std::memcpy(art.data(), gui->data.data(), 1024);
  uint8_t remap[256];
  // Fills remap with, for each GUI colour number, the number of the game colour nearest to it.
  Gui_BuildNearestColourMap(art.data(), display.data(), remap);
  // Follows a GUI colour number through the map to the game colour that is shown. Judging that
  // colour, not the number, leaves the demo palette free to change its order.
  auto colour = [&](int n) { return display[remap[n]]; };
  const PaletteEntry green = colour(10), yellow = colour(14), red = colour(12), white = colour(15), dark = colour(0);
  // Tested by proportion and not by exact value: green must be more than twice red and more than
  // twice blue, so any clearly green entry will do.
  EXPECT_TRUE(green.green > 2 * green.red && green.green > 2 * green.blue);
  EXPECT_TRUE(yellow.red > 200 && yellow.green > 200 && yellow.blue < 100);
  EXPECT_TRUE(red.red > 2 * red.green && red.red > 2 * red.blue);
  EXPECT_TRUE(white.red > 240 && white.green > 240 && white.blue > 240);
  EXPECT_TRUE(dark.red < 16 && dark.green < 16 && dark.blue < 16);
}

// The game view draws the top bar's rectangles over y 0..31 and the bottom bar's over the last
// 32 rows, both right of the 128-pixel side panel, where the minimap and the menus would cover
// them; the unit's and its target's name and bar each have their own place.
TEST(DemoData, TheDemoHudRectanglesLieOnTheirBars) {
  // The side data goes into the global game state, so a fresh one has to stand before the folder
  // is opened and the data is loaded.
  Fixture_FreshGameState();
  DemoDataFolder demo;
  GameData_LoadSideData();
  ASSERT_GE(g_gameState->gameData.sides.count, 1);
  const SideData& side = g_gameState->gameData.sides.records[0];
  // Looks a rectangle up by name, relying on kSideRectNames and side.rects having the same order.
  // An unknown name is reported and gives an empty rectangle, whose x of 0 also fails the bounds
  // check below.
  auto rect = [&](const char* name) {
    for (int i = 0; i < kSideRectCount; ++i)
      if (std::strcmp(kSideRectNames[i], name) == 0) return side.rects[i];
    ADD_FAILURE() << name;
    return SideRect{};
  };
  // Corners are inclusive: a rectangle may be a single pixel wide or high, but its corners must be
  // in order and may not touch column 128 or anything left of it. The message prints all four
  // numbers, because the one condition covers eight comparisons.
  auto expectWithin = [&](const char* name, int32_t top, int32_t bottom) {
    const SideRect r = rect(name);
    EXPECT_TRUE(r.x1 >= 129 && r.x1 <= r.x2 && r.x2 <= 639 && r.y1 >= top && r.y1 <= r.y2 && r.y2 <= bottom)
        << name << " " << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
  };
  for (const char* name : {"LOGO", "ENERGYBAR", "ENERGYNUM", "METALBAR", "METALNUM", "ENERGYMAX", "METALMAX",
                           "ENERGY0", "METAL0", "ENERGYPRODUCED", "ENERGYCONSUMED", "METALPRODUCED", "METALCONSUMED"})
    expectWithin(name, 0, 31);
  // The last 32 rows of a 480-row screen are 480 - 32 = 448 to 479.
  for (const char* name : {"LOGO2", "UNITNAME", "DAMAGEBAR", "UNITENERGYMAKE", "UNITENERGYUSE", "UNITMETALMAKE",
                           "UNITMETALUSE", "MISSIONTEXT", "UNITNAME2", "DAMAGEBAR2", "NAME", "DESCRIPTION"})
    expectWithin(name, 448, 479);
  // Strictly less, as the right edge belongs to the rectangle: the two names may not share even
  // one column, nor may the two bars.
  EXPECT_LT(rect("UNITNAME").x2, rect("UNITNAME2").x1);
  EXPECT_LT(rect("DAMAGEBAR").x2, rect("DAMAGEBAR2").x1);
}

// The names come from the unit sources and not from a list here, so a unit type added without a
// picture fails by itself.
TEST(DemoData, EveryDemoUnitTypeHasItsPicture) {
  DemoDataFolder demo;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(KELVANE_SOURCE_DIR "/demo/src/files/units")) {
    const FixtureBytes bytes = Fixture_ReadHostFile(entry.path().string());
    const std::string text(bytes.begin(), bytes.end());
    // The search is for the exact lower-case key with no blanks; a source that writes it otherwise
    // fails here instead of giving a wrong name.
    const size_t at = text.find("unitname=");
    ASSERT_NE(at, std::string::npos) << entry.path();
    // The key has 9 characters and the value runs up to the next semicolon. In
    // "unitname=DEMOTANK;" the key is at 0 and the semicolon at 17, so the length is 17 - 0 - 9 =
    // 8.
    names.push_back(text.substr(at + 9, text.find(';', at) - at - 9));
  }
  // Guards against a loop over too few names; a new demo unit needs this number raised.
  ASSERT_EQ(names.size(), 7u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    char path[kGameDataPathMax];
    ASSERT_NE(GameData_MakePath(path, "unitpics", name.c_str(), "PCX"), nullptr);
    Surface* s = Image_LoadPcx(path, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 96);
    EXPECT_EQ(s->height, 48);
    // Counts the pixels of colour 9. Some but not all of them must have it, so neither an empty
    // picture nor one without background passes.
    int background = 0;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) background += s->pixels[y * s->pitch + x] == 9;
    EXPECT_EQ(s->pixels[0], 9) << "the corner is background";
    EXPECT_GT(background, 0);
    EXPECT_LT(background, 96 * 48) << "a silhouette is drawn";
    Gfx_FreeSurface(s);
  }
  // The tank's gun reaches the right edge in the cells' row 3, over its tracks' colour in row 8.
  char path[kGameDataPathMax];
  GameData_MakePath(path, "unitpics", "DEMOTANK", "PCX");
  Surface* tank = Image_LoadPcx(path, nullptr);
  ASSERT_NE(tank, nullptr);
  // The silhouette's cells are 4 pixels a side: y 13 lies in cell row 3 (12..15) and y 33 in cell
  // row 8 (32..35), while x 95 is the picture's last column.
  EXPECT_EQ(tank->pixels[13 * tank->pitch + 95], 92);
  EXPECT_EQ(tank->pixels[33 * tank->pitch + 8], 70);
  Gfx_FreeSurface(tank);
}

// A movie's frames and their sound, decoded and the sound rendered at its own 11025 Hz.
struct DecodedMovie {
  // Each entry is a copy taken after its frame was decoded, not just the part that changed.
  std::vector<std::vector<uint8_t>> frames;  // the pictures, width x height
  std::array<uint8_t, 768> palette{};        // the last frame's
  // The amount of sound the movie has handed to the mixer, which sets the length of the rendered
  // sound.
  uint64_t soundFed = 0;
  std::vector<int16_t> sound;
};

// Decodes a movie to its end and gathers the pictures, the last palette and the sound. It returns
// false when the output cannot be set, the movie does not open or has another size, or its sound
// cannot be turned on. A frame that fails to decode only ends the loop and the result is still
// true, so callers check the number of frames.
bool DecodeMovie(const std::vector<uint8_t>& bytes, int width, int height, DecodedMovie* out) {
  // Mono 16-bit output at the movies' own rate, so samples are not resampled and can be compared
  // with exact values.
  if (!SoundMixer_SetOutput({11025, 16, 1})) return false;
  // The source that the movie reads from; it is declared outside the open call so that it outlives
  // the record, which is closed before the function returns.
  MovieBytes b{bytes};
  MovieRecord* movie = MovieLib_Open(b.Source());
  // The null test comes first, since the others read the record. The sound is turned on here,
  // before the first frame is decoded, so that no frame's sound is missed.
  if (!movie || movie->width != width || movie->height != height || MovieLib_SoundOnOff(movie, 1) != 1) {
    MovieLib_Close(movie);
    return false;
  }
  std::vector<uint8_t> target(size_t(width) * size_t(height));
  // One buffer, its pitch equal to the width, receives all the frames. It is not cleared between
  // them, because a frame may leave parts of the last picture standing.
  MovieLib_SetDecodeTarget(movie, target.data(), width, width, height, 0, 0);
  for (int f = 0; f < movie->frameCount; ++f) {
    if (!MovieLib_DecodeFrame(movie)) break;
    // A copy, as the next decode writes over the buffer.
    out->frames.push_back(target);
    // Overwritten with each frame, so the last one's palette remains.
    std::copy(movie->palette, movie->palette + 768, out->palette.begin());
    MovieLib_NextFrame(movie);
  }
  out->soundFed = MovieLib_SoundFed(movie);
  // Mono output makes one value for each frame of sound, so the count is also the vector's size.
  // It is read after the loop, when all of the sound has been fed, and before the movie is closed.
  out->sound.resize(size_t(out->soundFed));
  SoundMixer_Render(out->sound.data(), int(out->sound.size()));
  MovieLib_Close(movie);
  return true;
}

// Frames start from the last one's picture; each carries its note, 1102 frames of sound for
// 100 ms at 11025 Hz, stored as 1104 (whole 4-byte pieces). The tone starts on its low half:
// 128 - 100 = 28, which is -25600 as 16-bit sound; a silent frame is 0.
TEST(DemoData, MovieRulesMakeFramesWithTheirSound) {
  DemoSourceCopy src;
  // Two 8 x 4 frames of 100 ms: the first has a 440 Hz note and fills the left half with 31, the
  // second is silent and fills the right half with 20.
  ASSERT_TRUE(src.Build("movies.txt", "movie m 8 4 100\nframe 440\nfill 0 0 4 4 31\nframe -\nfill 4 0 8 4 20\n"))
      << src.Error();
  const FixtureFile* f = src.File("Data\\m.zrb");
  ASSERT_NE(f, nullptr);
  DecodedMovie m;
  ASSERT_TRUE(DecodeMovie(f->data, 8, 4, &m));
  ASSERT_EQ(m.frames.size(), 2u);
  EXPECT_EQ(m.frames[0][0], 31);
  EXPECT_EQ(m.frames[0][7], 0);
  // The start of row 3 in the second frame: only the first frame drew there, so 31 shows that the
  // picture was carried over. Pixel 7, the end of row 0, was 0 before and is now 20.
  EXPECT_EQ(m.frames[1][3 * 8], 31);
  EXPECT_EQ(m.frames[1][7], 20);
  // 100 ms at 11025 Hz is 1102.5, cut to 1102 and stored as 1104, so two frames give 2208.
  ASSERT_EQ(m.soundFed, 2u * 1104);
  // (28 - 128) x 256 = -25600: the middle of 8-bit sound, 128, is 0 in 16 bits.
  EXPECT_EQ(m.sound[0], -25600);
  // The second frame's sound starts at 1104, and all of its values must be silence.
  EXPECT_EQ(std::count(m.sound.begin() + 1104, m.sound.end(), 0), 1104);
}

// The intro "1": five 640 x 320 frames of 400 ms with the demo palette (entry 127, (48, 96, 255),
// is (12, 24, 63) in six bits, shown as 48, 97 and 255); its title band is colour 100 from the
// third frame, the title's white (31) comes with the fourth; five pieces of 4410 frames of
// sound, stored as 4412.
TEST(DemoData, TheDemoIntroIsAMovieWithSound) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  const FixtureFile* f = Find(files, "Data\\1.zrb");
  ASSERT_NE(f, nullptr);
  DecodedMovie m;
  // The size is part of the check, as DecodeMovie refuses a movie that is not 640 x 320.
  ASSERT_TRUE(DecodeMovie(f->data, 640, 320, &m));
  ASSERT_EQ(m.frames.size(), 5u);
  EXPECT_EQ(m.frames[0][0], 96);
  // The first pixel of row 150, which lies in the title band.
  EXPECT_EQ(m.frames[2][size_t(150) * 640], 100);
  // No white at all in the third frame and some in the fourth: the title's exact shape is left
  // open, only the frame in which it comes is fixed.
  EXPECT_EQ(std::count(m.frames[2].begin(), m.frames[2].end(), 31), 0);
  EXPECT_GT(std::count(m.frames[3].begin(), m.frames[3].end(), 31), 0);
  // Three bytes an entry, so entry 127 starts at 381. The expected values fit v x 4 + v / 16 for a
  // six-bit v: 12 gives 48, 24 gives 96 + 1 = 97 and 63 gives 252 + 3 = 255.
  EXPECT_EQ(m.palette[3 * 127], 48);
  EXPECT_EQ(m.palette[3 * 127 + 1], 97);
  EXPECT_EQ(m.palette[3 * 127 + 2], 255);
  // 400 ms x 11025 / 1000 = 4410, rounded up to a multiple of 4 is 4412; five of these make 22060.
  EXPECT_EQ(m.soundFed, 5u * 4412);
}

TEST(DemoData, PieceListsBecomeModels) {
  DemoSourceCopy src;
  // Two pieces: the root with an offset and a box in colour 5, and its child arm with two
  // vertices, a selection line between them and a one-point face in a named texture.
  ASSERT_TRUE(src.Build("models/DEMOPLANT.txt", "piece root - 1 2 3\nbox 5 0 0 0 2 3 4\n"
                                                "piece arm root 0 -1 0\nvertex 1 1 1\nvertex 2 2 2\n"
                                                "select 1 0\nface stone 0\n"))
      << src.Error();
  const FixtureFile* f = src.File("objects3d\\DEMOPLANT.K3D");
  ASSERT_NE(f, nullptr);
  Model* m = Model_Parse(f->data.data(), f->data.size());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Model_PieceCount(m), 2);
  const ModelPiece& root = m->pieces[0];
  const ModelPiece& arm = m->pieces[1];
  EXPECT_STREQ(root.name, "root");
  // Lengths come back as 16.16 fixed point, so the source's 1, 2 and 3 are shifted up by 16 bits.
  EXPECT_EQ(root.offsetX, 1 << 16);
  EXPECT_EQ(root.offsetY, 2 << 16);
  EXPECT_EQ(root.offsetZ, 3 << 16);
  // One box line makes 8 corner vertices and 6 faces.
  ASSERT_EQ(root.vertexCount, 8);
  ASSERT_EQ(root.primitiveCount, 6);
  // corner 7 of the box is its far corner; every face is four corners in colour 5
  EXPECT_EQ(root.vertices[7].x, 2 << 16);
  EXPECT_EQ(root.vertices[7].y, 3 << 16);
  EXPECT_EQ(root.vertices[7].z, 4 << 16);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(root.primitives[i].colour, 5u);
    EXPECT_EQ(root.primitives[i].indexCount, 4);
  }
  // The links between pieces are pointers into the model's own piece list, so they can be compared
  // with the addresses of its elements.
  EXPECT_EQ(root.child, &arm);
  EXPECT_EQ(arm.parent, &root);
  EXPECT_EQ(arm.offsetY, -(1 << 16));
  // The select line makes a primitive too and was given first, so it is number 0, with its two
  // vertices, and the face follows as number 1. The piece's selection holds that number.
  ASSERT_EQ(arm.primitiveCount, 2);
  EXPECT_EQ(arm.selection, 0);
  EXPECT_EQ(arm.primitives[0].indexCount, 2);
  // A face names either a colour number, as the box does with 5, or a texture, as here.
  EXPECT_STREQ(arm.primitives[1].textureName, "stone");
  Model_Free(m);
}

// Every demo model loads from the generated folder, and every texture it names binds.
TEST(DemoData, TheDemoModelsLoadAndTheirTexturesBind) {
  // Set up before the first loader runs, so that it is in force for all of the loading below.
  FatalTrap trap;
  DemoDataFolder data;
  if (!g_gameState) GameState_Allocate();
  // Starts from an empty texture table, in case an earlier test left its state behind.
  g_gameState->textures = TextureTable{};
  GameData_LoadTextures();
  AnmFile* logos = Anm_LoadFile("textures\\logos.ANM");
  ASSERT_NE(logos, nullptr);
  // The textures and the logos must be in place before a model is loaded, because a model's
  // texture names are expected to be bound as soon as the load returns.
  g_gameState->textures.logoAnm = logos;
  const struct {
    const char* name;
    std::vector<const char*> pieces;
  } models[] = {{"DEMOBUILDER", {"base", "pelvis", "torso", "head", "larm", "rarm", "nano", "lleg", "rleg"}},
                {"DEMOTANK", {"base", "turret", "barrel", "flare", "dish"}},
                {"DEMOPLANT", {"base", "crown"}}};
  for (const auto& k : models) {
    Model* m = GameData_LoadModel(k.name);
    ASSERT_NE(m, nullptr) << k.name;
    ASSERT_EQ(Model_PieceCount(m), int(k.pieces.size())) << k.name;
    for (size_t i = 0; i < k.pieces.size(); ++i) EXPECT_STREQ(Model_PieceName(m, int(i)), k.pieces[i]) << k.name;
    // Counts the primitives that name a texture; without the check after the loop, a model naming
    // none would pass without testing anything.
    int named = 0;
    for (const ModelPiece& p : m->pieces)
      for (int i = 0; i < p.primitiveCount; ++i)
        if (p.primitives[i].textureName) {
          ++named;
          // None marks a name for which no texture was found.
          EXPECT_NE(p.primitives[i].slot, TextureSlot::None) << k.name << " " << p.primitives[i].textureName;
        }
    EXPECT_GT(named, 0) << k.name;
    Model_Free(m);
  }
  GameData_FreeTextures();
  // The table's pointer is cleared before the logos are freed, so the global state never points to
  // freed memory. The test frees them itself, as it loaded them itself.
  g_gameState->textures.logoAnm = nullptr;
  Anm_FreeFile(logos);
}

}  // namespace

namespace {

// The mission and campaign sources become the documents the mission loader reads.
TEST(DemoData, MissionAndCampaignSourcesBecomeTheirDocuments) {
  // One scratch copy serves three builds: the mission source first, then the campaign without and
  // with a side line.
  DemoSourceCopy src;
  ASSERT_TRUE(src.Build("missions/greenvale.txt",
                        "header Planet Green Vale\n"
                        "schema Network 1\n"
                        "start 1 10 20\n"
                        "start - 30 40\n"
                        "schema Easy\n"
                        "key HumanMetal 900\n"
                        "unit DEMOTANK 2 100 200 90 alpha\n"
                        "orders M 1 2, W 3\n"
                        "feature tree 5 6\n"))
      << src.Error();
  ASSERT_NE(src.File("maps\\greenvale.PXM"), nullptr);
  // Refers to bytes inside the copy's file list, so it is good only until the next Build; the
  // document is loaded from it before that.
  const FixtureBytes& bytes = src.File("maps\\greenvale.PXM")->data;
  FatalTrap trap;
  VksDocument doc;
  Vks_LoadMemory(&doc, reinterpret_cast<const char*>(bytes.data()), bytes.size(), 0, "greenvale.PXM");
  const VksNode* header = Vks_FindChild(doc.root.get(), "GlobalHeader");
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(Vks_GetString(header, "Planet"), "Green Vale");
  // Schemas are numbered from 0 in the order of the source, whatever their type: "Network 1"
  // becomes Schema 0 and "Easy" Schema 1.
  const VksNode* net = Vks_FindChild(header, "Schema 0");
  ASSERT_NE(net, nullptr);
  EXPECT_STREQ(Vks_GetString(net, "type"), "Network 1");
  const VksNode* specials = Vks_FindChild(net, "specials");
  ASSERT_EQ(Vks_GetChildCount(specials), 2);
  // A start line with a number gives StartPos and that number; '-' gives the bare word. The two
  // keep their order in the source.
  EXPECT_STREQ(Vks_GetString(Vks_GetChild(specials, 0), "specialwhat"), "StartPos1");
  EXPECT_STREQ(Vks_GetString(Vks_GetChild(specials, 1), "specialwhat"), "StartPos");
  // The default of 0 differs from the 40 expected, so a missing key cannot pass for the right
  // value.
  EXPECT_EQ(Vks_GetInt(Vks_GetChild(specials, 1), "ZPos", 0), 40);
  const VksNode* easy = Vks_FindChild(header, "Schema 1");
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(Vks_GetInt(easy, "HumanMetal", 0), 900);
  // The unit line holds type, player, x, z, angle and a name: "DEMOTANK 2 100 200 90 alpha".
  const VksNode* unit = Vks_GetChild(Vks_FindChild(easy, "units"), 0);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(Vks_GetString(unit, "Unitname"), "DEMOTANK");
  EXPECT_EQ(Vks_GetInt(unit, "Player", 0), 2);
  EXPECT_EQ(Vks_GetInt(unit, "Angle", 0), 90);
  EXPECT_STREQ(Vks_GetString(unit, "Ident"), "alpha");
  // The orders line belongs to the unit line above it, and its text is passed on whole, with the
  // comma and blanks.
  EXPECT_STREQ(Vks_GetString(unit, "InitialMission"), "M 1 2, W 3");
  const VksNode* feature = Vks_GetChild(Vks_FindChild(easy, "features"), 0);
  EXPECT_STREQ(Vks_GetString(feature, "Featurename"), "tree");
  EXPECT_EQ(Vks_GetInt(feature, "ZPos", 0), 6);

  // In a mission line the first word is the mission's file and the rest its title, blanks
  // included: "alpha First Steps" gives the file alpha and the title First Steps.
  ASSERT_TRUE(src.Build("camps/demo.txt", "mission alpha First Steps\nmission beta Second\n")) << src.Error();
  const FixtureBytes& camp = src.File("camps\\demo.VKS")->data;
  Vks_LoadMemory(&doc, reinterpret_cast<const char*>(camp.data()), camp.size(), 0, "demo.VKS");
  EXPECT_STREQ(Vks_GetString(Vks_FindChild(doc.root.get(), "MISSION0"), "missionname"), "First Steps");
  EXPECT_STREQ(Vks_GetString(Vks_FindChild(doc.root.get(), "MISSION1"), "missionfile"), "beta");
  EXPECT_EQ(Vks_FindChild(doc.root.get(), "HEADER"), nullptr);  // no side line: no header

  // A side line adds a header with the side's full name and does not count as a mission, so the
  // first mission is still number 0.
  ASSERT_TRUE(src.Build("camps/demo.txt", "side Some Side\nmission alpha First Steps\n")) << src.Error();
  const FixtureBytes& sided = src.File("camps\\demo.VKS")->data;
  Vks_LoadMemory(&doc, reinterpret_cast<const char*>(sided.data()), sided.size(), 0, "demo.VKS");
  EXPECT_STREQ(Vks_GetString(Vks_FindChild(doc.root.get(), "HEADER"), "campaignside"), "Some Side");
  EXPECT_STREQ(Vks_GetString(Vks_FindChild(doc.root.get(), "MISSION0"), "missionname"), "First Steps");
}

}  // namespace
