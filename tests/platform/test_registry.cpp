/*
 * Checks a registry that keeps its values in files below a folder, and the switch that picks which
 * registry the program uses. GoogleTest builds the fixture anew for each test, so each starts with
 * its own folder. A test writes through one FileRegistry and reads through a second one on the
 * same folder, so what it finds must have come from disk.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

const char kKey[] = "Software\\Fenmoor Entertainment\\Kelvane";

RegValue Bytes(RegType type, std::vector<uint8_t> data) { return RegValue{type, std::move(data)}; }

class FileRegistryTest : public ::testing::Test {
 protected:
  // Must stay above dir_: members are initialised in declaration order, and dir_ calls
  // temp_.Path().
  TempDir temp_;
  std::string dir_ = temp_.Path() + "/config";
};

TEST_F(FileRegistryTest, ValuesSurviveAReloadWithTheirTypes) {
  {
    FileRegistry reg(dir_);
    ASSERT_TRUE(reg.Write(REG_CURRENT_USER, kKey, "Gamma", Bytes(REG_TYPE_DWORD, {12, 0, 0, 0})));
    // Tab, percent and newline must come back byte for byte, and so must the closing zero, which
    // is part of the data.
    ASSERT_TRUE(reg.Write(REG_CURRENT_USER, kKey, "Game Name", Bytes(REG_TYPE_STRING, {'a', '\t', '%', '\n', 0})));
    ASSERT_TRUE(reg.Write(REG_LOCAL_MACHINE, "SOFTWARE\\Classes\\AudioCD\\shell", "", Bytes(REG_TYPE_STRING, {'p', 0})));
    ASSERT_TRUE(reg.CreateKey(REG_CURRENT_USER, "Software\\Fenmoor Entertainment\\Kelvane\\Skirmish"));
    // The file marks a key without values by the name "-"; a value of that name is kept.
    ASSERT_TRUE(reg.Write(REG_CURRENT_USER, kKey, "-", Bytes(REG_TYPE_DWORD, {7, 0, 0, 0})));
  }
  FileRegistry reg(dir_);
  RegValue v;
  // Key paths and value names are found whatever their case.
  ASSERT_TRUE(reg.Read(REG_CURRENT_USER, "software\\fenmoor entertainment\\KELVANE", "gamma", &v));
  EXPECT_EQ(v.type, REG_TYPE_DWORD);
  EXPECT_EQ(v.data, (std::vector<uint8_t>{12, 0, 0, 0}));
  ASSERT_TRUE(reg.Read(REG_CURRENT_USER, kKey, "Game Name", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{'a', '\t', '%', '\n', 0}));
  // Forward slashes reach the key written with backslashes, and an empty value name is a name like
  // others.
  ASSERT_TRUE(reg.Read(REG_LOCAL_MACHINE, "SOFTWARE/Classes/AudioCD/shell", "", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{'p', 0}));
  EXPECT_TRUE(reg.KeyExists(REG_CURRENT_USER, "Software\\Fenmoor Entertainment\\Kelvane\\Skirmish"));
  ASSERT_TRUE(reg.Read(REG_CURRENT_USER, kKey, "-", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{7, 0, 0, 0}));
  EXPECT_FALSE(reg.Read(REG_CURRENT_USER, kKey, "missing", &v));
  // The roots are apart: the local-machine value is not under the current user.
  EXPECT_FALSE(reg.KeyExists(REG_CURRENT_USER, "SOFTWARE\\Classes\\AudioCD\\shell"));
}

TEST_F(FileRegistryTest, DamagedLinesAreSkippedNotFatal) {
  FileRegistry first(dir_);
  ASSERT_TRUE(first.Write(REG_CURRENT_USER, kKey, "ok", Bytes(REG_TYPE_BINARY, {1, 2})));
  // The temporary stream is destroyed at the end of this statement, which flushes the lines before
  // the next registry reads them. The earlier one is still alive then, so Write must have reached
  // the file without waiting for its destructor.
  std::ofstream(first.PathOf(REG_CURRENT_USER), std::ios::app) << "garbage line\nkey\tname\n\t\t\tzz\n";
  FileRegistry reg(dir_);
  RegValue v;
  ASSERT_TRUE(reg.Read(REG_CURRENT_USER, kKey, "ok", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{1, 2}));
}

TEST_F(FileRegistryTest, AStoreThatIsNoRegularFileReadsAsEmpty) {
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
  FileRegistry probe(dir_);
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends, so
  // reading either like a plain file would hang.
  ASSERT_EQ(mkfifo(probe.PathOf(REG_CURRENT_USER).c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", probe.PathOf(REG_LOCAL_MACHINE).c_str()), 0);
  for (RegRoot root : {REG_CURRENT_USER, REG_LOCAL_MACHINE}) {
    // The conditional covers the whole "or": the child returns 1 if either call finds something,
    // and 0 when both see an empty store.
    EXPECT_EQ(Fixture_RunInChild(20, [&] {
                FileRegistry reg(dir_);
                RegValue v;
                return reg.Read(root, kKey, "Gamma", &v) || reg.KeyExists(root, kKey) ? 1 : 0;
              }),
              0)
        << root;
  }
}

TEST(RegStore, BackendCanBeReplacedAndRestored) {
  MemoryRegistry mem;
  RegStore_SetBackend(&mem);
  EXPECT_EQ(&RegStore(), &mem);
  // Has to happen before mem leaves scope, or the global backend would point at a dead object.
  RegStore_SetBackend(nullptr);
  EXPECT_NE(&RegStore(), &mem);
}

}  // namespace
