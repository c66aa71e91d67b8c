/*
 * Feeds INI text from memory to the integer lookup, and gives the file loader paths that it must
 * refuse. The lookups share one section name and a default of -1, so -1 in the table means the key
 * was not found, while 0 means it was found without a usable number.
 */
#include "foundation/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

struct IniCase {
  const char* text;
  const char* key;
  int expected;
};

TEST(IniFile, ReadsIntegerKeysOfTheSection) {
  // Only the first matching section counts, and the first matching key in it wins: 7 followed by 8
  // gives 7, while a key under a repeated header gives -1.
  const IniCase cases[] = {
      {"[Preferences]\nUnitLimit=300\n", "UnitLimit", 300},
      {"[Preferences]\r\nUnitLimit=300\r\n", "UnitLimit", 300},
      {"[preferences]\nunitlimit=300", "UNITLIMIT", 300},
      {"  [ Preferences ]  \n  UnitLimit  =  42  \n", "UnitLimit", 42},
      {"[Preferences]\nUnitLimit=-20\n", "UnitLimit", -20},
      {"[Preferences]\nUnitLimit=+20\n", "UnitLimit", 20},
      {"[Preferences]\nUnitLimit=+-20\n", "UnitLimit", 0},
      {"[Preferences]\nUnitLimit=12abc\n", "UnitLimit", 12},
      {"[Preferences]\nUnitLimit=abc\n", "UnitLimit", 0},
      {"[Preferences]\nUnitLimit=\n", "UnitLimit", 0},
      {"[Preferences]\nUnitLimit=99999999999\n", "UnitLimit", 0},
      {"[Preferences]\nUnitLimit=1,5\n", "UnitLimit", 1},
      {"[Preferences]\nUnitLimit=1 2\n", "UnitLimit", 1},
      {"[Preferences]\nUnitLimit=7\nUnitLimit=8\n", "UnitLimit", 7},
      {"[Preferences]\n;UnitLimit=7\n", "UnitLimit", -1},
      {"[Preferences]\nUnitLimits=7\n", "UnitLimit", -1},
      {"[Preferences]\nUnitLimit 7\n", "UnitLimit", -1},
      {"UnitLimit=7\n[Preferences]\n", "UnitLimit", -1},
      {"[Other]\nUnitLimit=7\n", "UnitLimit", -1},
      {"[Other]\nUnitLimit=7\n[Preferences]\nUnitLimit=9\n", "UnitLimit", 9},
      {"[Preferences]\nA=1\n[Other]\nUnitLimit=7\n", "UnitLimit", -1},
      {"[Preferences]\nA=1\n[Preferences]\nUnitLimit=7\n", "UnitLimit", -1},
      {"[Preferences\nUnitLimit=7\n", "UnitLimit", -1},
      {"", "UnitLimit", -1},
      {"[Preferences]\nUnitLimit=7", "UnitLimit", 7},
      {"[Preferences]\nUnitLimit=1=2\n", "UnitLimit", 1},
  };
  for (const IniCase& c : cases)
    EXPECT_EQ(IniFile_GetInt(c.text, "Preferences", c.key, -1), c.expected) << c.text;
}

TEST(IniFile, LoadFailsForAMissingFile) {
  std::string text = "kept";
  EXPECT_FALSE(IniFile_Load("/nonexistent/kelvan.ini", &text));
}

TEST(IniFile, AFifoOrADeviceInTheFilesPlaceIsRefusedAtOnce) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir.File("zero.ini").c_str()), 0);
  for (const char* name : {"fifo.ini", "zero.ini"}) {
    std::string path = dir.File(name);
    // A plain open of a FIFO for reading waits for a writer, and /dev/zero has no end to read up
    // to, so each load runs in a child process, which returns 0 when the path is refused.
    EXPECT_EQ(Fixture_RunInChild(20, [&] {
                std::string text;
                return IniFile_Load(path, &text) ? 1 : 0;
              }),
              0)
        << name;
  }
}

}  // namespace
