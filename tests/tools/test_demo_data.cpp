#include "tests/support/demo_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoData, TheDemoSourcesMakeEveryFileTheGameInitialisationReads) {
  std::vector<FixtureFile> files;
  std::string error;
  ASSERT_TRUE(DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error)) << error;
  std::vector<std::string> paths;
  for (const FixtureFile& f : files) paths.push_back(f.path);
  for (const char* want : {"palettes\\PALETTE.PAL", "anims\\fx.ANM", "anims\\igtitles.ANM", "anims\\vismasks.ANM",
                           "anims\\fog.ANM", "anims\\cursors.ANM", "anims\\dmintf.ANM", "textures\\logos.ANM",
                           "fonts\\COMIX.FNT", "fonts\\smlfont.FNT", "gamedata\\version.vks", "gamedata\\sidedata.vks",
                           "gamedata\\allsound.vks", "gamedata\\sound.vks", "gamedata\\moveinfo.vks",
                           "units\\DEMOBUILDER.UDF", "units\\DEMOTANK.UDF", "units\\DEMOPLANT.UDF"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), want), paths.end()) << want;
}

struct BadSource {
  const char* file;
  const char* text;
  const char* error;  // the start of the message after the folder
};

class DemoDataSources : public ::testing::TestWithParam<BadSource> {};

TEST_P(DemoDataSources, MalformedLineIsNamed) {
  TempDir dir;
  fs::copy(KELVANE_SOURCE_DIR "/demo/src", dir.Path(), fs::copy_options::recursive);
  ASSERT_TRUE(Fixture_WriteHostFile(dir.File(GetParam().file), Fixture_Text(GetParam().text)));
  std::vector<FixtureFile> files;
  std::string error;
  EXPECT_FALSE(DemoData_Build(dir.Path(), &files, &error));
  EXPECT_EQ(error.substr(0, dir.Path().size() + 1 + std::strlen(GetParam().error)),
            dir.Path() + "/" + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DemoDataSources,
    ::testing::Values(BadSource{"palette.txt", "ramp 1 2 3\n", "palette.txt: eight ramps"},
                      BadSource{"palette.txt", "# colours\nramp 1 2 300\n", "palette.txt:2: expected"},
                      BadSource{"anims.txt", "anims\\a.ANM | x\n", "anims.txt:1: expected"},
                      BadSource{"anims.txt", "anims\\a.ANM | x | 2 4 4 255\n", "anims.txt:1: bad"},
                      BadSource{"anims.txt", "anims\\a.ANM |  | 1 4 4 1\n", "anims.txt:1: bad"},
                      BadSource{"fonts.txt", "fonts\\a.FNT 1 8\n", "fonts.txt:1: expected"},
                      BadSource{"version.txt", "v3.0 v3.1\n", "version.txt: one version"},
                      BadSource{"sides.txt", "side 0 colour=3\n", "sides.txt:1: unknown side key"},
                      BadSource{"sides.txt", "side 0\nrect ENERGYBAR 0 0 1 1\n", "sides.txt:2: rectangles go"},
                      BadSource{"sides.txt", "side 0\nrect LOGO 0 0 1 1\n", "sides.txt: side 0 needs"},
                      BadSource{"sounds.txt", "select x\n", "sounds.txt:1: expected"},
                      BadSource{"sounds.txt", "sound a\n", "sounds.txt:1: expected"}));

TEST(DemoData, MissingSourceIsNamed) {
  TempDir dir;
  std::vector<FixtureFile> files;
  std::string error;
  EXPECT_FALSE(DemoData_Build(dir.Path(), &files, &error));
  EXPECT_EQ(error, dir.Path() + "/palette.txt: cannot be read");
}

}  // namespace
