/*
 * Checks the file layer against real folders: game paths in any case and with either slash are
 * resolved to files, read from the user folder before the content folder, and written only to the
 * user folder. Replacing writes go through a temporary file that is synced, then renamed over the
 * target. The content root and the KELVANE_USER_DIR variable that steer all this are process-wide,
 * so the fixture points both at a temporary folder before each test.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/tempdir.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path();
    content_ = root_ + "/Content";
    // Only named here, not created: the folders below it have to come from resolving a write path.
    user_ = root_ + "/user";
    mkdir(content_.c_str(), 0755);
    mkdir((content_ + "/GameData").c_str(), 0755);
    Write(content_ + "/GameData/Translate.VKS", "content");
    Files_SetContentRoot(content_);
    setenv("KELVANE_USER_DIR", user_.c_str(), 1);
  }
  void TearDown() override { Files_SetContentRoot("."); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempDir dir_;
  std::string root_, content_, user_;
};

TEST_F(FilesTest, FindsGamePathsWhateverTheCaseAndSlash) {
  for (const char* name : {"gamedata\\translate.vks", "GAMEDATA/TRANSLATE.VKS", "gamedata/Translate.vks"}) {
    auto found = Files_ResolveRead(name);
    ASSERT_TRUE(found) << name;
    // The result carries the names as they are on disk, not as they were asked for.
    EXPECT_EQ(*found, content_ + "/GameData/Translate.VKS");
  }
  EXPECT_FALSE(Files_ResolveRead("gamedata\\missing.vks"));
}

TEST_F(FilesTest, UnsafePathsAreRefused) {
  // Covers a parent step at the start and in the middle, a drive letter, a leading slash and the
  // empty name. Each is refused in the function's own way: false, no value, or an empty string.
  for (const char* name : {"..\\secret", "gamedata/../../etc/passwd", "C:\\autoexec.bat", "\\root", ""}) {
    EXPECT_FALSE(Files_IsSafeRelative(name)) << name;
    EXPECT_FALSE(Files_ResolveRead(name)) << name;
    EXPECT_EQ(Files_ResolveWrite(name), "") << name;
  }
}

TEST_F(FilesTest, PlainNames) {
  EXPECT_TRUE(Files_IsPlainName("english"));
  EXPECT_TRUE(Files_IsPlainName("my save 1"));
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "c:x"}) EXPECT_FALSE(Files_IsPlainName(name)) << name;
}

TEST_F(FilesTest, WritesGoToTheUserFolderAndAreReadFirst) {
  std::string target = Files_ResolveWrite("gamedata\\translate.vks");
  // The slash is turned and the spelling of the request is kept, even though the content folder
  // has the same file as GameData/Translate.VKS.
  ASSERT_EQ(target, user_ + "/gamedata/translate.vks");
  ASSERT_TRUE(Files_WriteAtomic(target, "user", 4));
  EXPECT_EQ(Read(content_ + "/GameData/Translate.VKS"), "content");  // the program folder is untouched
  auto found = Files_ResolveRead("GAMEDATA\\TRANSLATE.VKS");
  ASSERT_TRUE(found);
  EXPECT_EQ(Read(*found), "user");
}

TEST_F(FilesTest, ARelativeUserFolderLiesBelowTheCurrentFolder) {
  // With a null buffer getcwd allocates the result itself, hence the free below.
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  setenv("KELVANE_USER_DIR", "kelvane-rel-user/saves", 1);
  std::string target = Files_ResolveWrite("games\\one.sav");
  // Results are only collected here and checked after the return to the old folder, so that a
  // failed check cannot leave later tests running in the wrong one.
  bool written = !target.empty() && Files_WriteAtomic(target, "abc", 3);
  auto found = Files_ResolveRead("GAMES/one.sav");
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
  EXPECT_TRUE(written);
  EXPECT_EQ(Read(root_ + "/kelvane-rel-user/saves/games/one.sav"), "abc");
  ASSERT_TRUE(found);
  // The path found is relative to the folder that was current during the lookup, so root_ has to
  // go in front of it.
  EXPECT_EQ(Read(root_ + "/" + *found), "abc");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeOrNotAtAll) {
  std::string target = Files_ResolveWrite("savegame\\one.sav");
  ASSERT_TRUE(Files_WriteAtomic(target, "first", 5));
  ASSERT_TRUE(Files_WriteAtomic(target, "second!", 7));
  EXPECT_EQ(Read(target), "second!");
  // A write into a folder that does not exist fails and leaves nothing behind.
  EXPECT_FALSE(Files_WriteAtomic(user_ + "/nowhere/x.sav", "x", 1));
  // Files_WriteAtomic does not make missing folders; Files_ResolveWrite does that for the paths it
  // returns.
  EXPECT_EQ(access((user_ + "/nowhere").c_str(), F_OK), -1);
}

struct Synced {
  bool folder;
  // Identifies the file across the rename, where its name changes but its inode does not.
  ino_t inode;
};
std::vector<Synced> g_synced;
// Notes what each descriptor refers to, then does the real fsync, so the write behaves as usual
// while the order of syncs is recorded.
int RecordSync(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0) g_synced.push_back({S_ISDIR(st.st_mode), st.st_ino});
  return fsync(fd);
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  // A path that cannot be examined gives 0.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(FilesTest, AReplacingWriteSyncsTheFileThenItsFolder) {
  std::string target = Files_ResolveWrite("savegame\\one.sav");
  g_synced.clear();
  Files_SetSync(RecordSync);
  bool written = Files_WriteAtomic(target, "first", 5);
  // Takes the recorder out before an ASSERT can leave the test.
  Files_SetSync(nullptr);
  ASSERT_TRUE(written);
  // The temporary file is synced before the rename, so its inode is the new file's.
  ASSERT_EQ(g_synced.size(), 2u);
  EXPECT_FALSE(g_synced[0].folder);
  EXPECT_EQ(g_synced[0].inode, InodeOf(target));
  // Syncing the folder makes the rename itself last through a crash; syncing the file covers only
  // its contents.
  EXPECT_TRUE(g_synced[1].folder);
  EXPECT_EQ(g_synced[1].inode, InodeOf(user_ + "/savegame"));
}

TEST_F(FilesTest, TemporaryFilesOfKilledWritesGoWithTheNextWrite) {
  std::string target = Files_ResolveWrite("savegame\\one.sav");
  const std::string folder = user_ + "/savegame/";
  struct Leftover {
    const char* name;
    bool kept;
  } leftovers[] = {
      {"one.sav.tmp4000001", false},  // a killed write of this file
      {"one.sav.tmp12", false},
      {"one.sav.tmp12_3", false},
      {"one.sav.tmp77", true},        // a write still running (it holds its lock)
      {"one.sav.tmpold", true},       // not a temporary name of ours
      {"one.sav.tmp", true},
      {"two.sav.tmp12", true},        // another file's
  };
  for (const auto& l : leftovers) Write(folder + l.name, "half");
  // An flock lock belongs to the open descriptor, so it keeps out another descriptor even in the
  // same process. It must stay open until the write is done, or this leftover would count as
  // abandoned.
  int running = open((folder + "one.sav.tmp77").c_str(), O_RDONLY);
  ASSERT_EQ(flock(running, LOCK_EX), 0);
  ASSERT_TRUE(Files_WriteAtomic(target, "whole", 5));
  close(running);
  for (const auto& l : leftovers) EXPECT_EQ(FileExists(folder + l.name), l.kept) << l.name;
  std::vector<Files_DirEntry> entries;
  ASSERT_TRUE(Files_ListFolder(folder, &entries));
  // The write must not leave a temporary file of its own either; one would carry this process's id
  // after the suffix.
  for (const auto& e : entries) EXPECT_EQ(e.name.find("one.sav.tmp" + std::to_string(getpid())), std::string::npos) << e.name;
  EXPECT_EQ(Read(target), "whole");
}

TEST_F(FilesTest, TwoWritesOfOneFileAtOnceKeepTheirOwnPieces) {
  std::string target = Files_ResolveWrite("savegame\\one.sav");
  Files_AtomicFile first, second;
  ASSERT_TRUE(Files_AtomicBegin(&first, target));
  ASSERT_TRUE(Files_AtomicWriteAt(&first, 0, "first", 5));
  // Begins while the first write is still open, so the two need separate temporary files, and the
  // clearing of leftovers must spare the first one. The last commit decides the contents.
  ASSERT_TRUE(Files_AtomicBegin(&second, target));
  ASSERT_TRUE(Files_AtomicWriteAt(&second, 0, "second", 6));
  ASSERT_TRUE(Files_AtomicCommit(&first));
  EXPECT_EQ(Read(target), "first");
  ASSERT_TRUE(Files_AtomicCommit(&second));
  EXPECT_EQ(Read(target), "second");
}

TEST_F(FilesTest, OnlyRegularFilesAreOpenedForReading) {
  const std::string fifo = root_ + "/fifo", zero = root_ + "/zero", plain = root_ + "/plain";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  Write(plain, "text");
  // In a child with a time limit: a FIFO opened the blocking way would wait for a writer.
  int failures = Fixture_RunInChild(20, [&] {
    // Each kind of failure has its own bit, so the child's single result tells which checks
    // failed: 6 would mean the stream and the whole-file read.
    int bad = 0;
    for (const std::string& p : {fifo, zero, root_}) {
      std::string text;
      if (Files_OpenForRead(p) != -1) bad |= 1;
      if (Files_OpenStreamForRead(p, "rb")) bad |= 2;
      if (Files_ReadWhole(p, &text, 1 << 20)) bad |= 4;
    }
    std::string text;
    if (!Files_ReadWhole(plain, &text, 1 << 20) || text != "text") bad |= 8;
    if (Files_ReadWhole(plain, &text, 3)) bad |= 16;  // larger than allowed
    return bad;
  });
  EXPECT_EQ(failures, 0);
}

TEST_F(FilesTest, AFailedWriteIsReportedOnceAndTheProgramGoesOn) {
  const std::string path = user_ + "/missing/settings.reg";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Files_WriteAtomic(path, "x", 1));
  EXPECT_FALSE(Files_WriteAtomic(path, "x", 1));
  std::string err = testing::internal::GetCapturedStderr();
  // Equal first and last positions mean the path appears at most once. They are also equal when it
  // is absent, which the next check rules out.
  EXPECT_EQ(err.find(path), err.rfind(path)) << err;
  ASSERT_NE(err.find(path), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
