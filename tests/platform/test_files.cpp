#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/tempdir.h"

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path();
    content_ = root_ + "/Content";
    user_ = root_ + "/user";
    mkdir(content_.c_str(), 0755);
    mkdir((content_ + "/GameData").c_str(), 0755);
    Write(content_ + "/GameData/Translate.VKS", "content");
    Files_SetContentRoot(content_);
    setenv("KELVANE_USER_DIR", user_.c_str(), 1);
  }
  void TearDown() override { Files_SetContentRoot("."); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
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
    EXPECT_EQ(*found, content_ + "/GameData/Translate.VKS");
  }
  EXPECT_FALSE(Files_ResolveRead("gamedata\\missing.vks"));
}

TEST_F(FilesTest, UnsafePathsAreRefused) {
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
  ASSERT_EQ(target, user_ + "/gamedata/translate.vks");
  ASSERT_TRUE(Files_WriteAtomic(target, "user", 4));
  EXPECT_EQ(Read(content_ + "/GameData/Translate.VKS"), "content");  // the program folder is untouched
  auto found = Files_ResolveRead("GAMEDATA\\TRANSLATE.VKS");
  ASSERT_TRUE(found);
  EXPECT_EQ(Read(*found), "user");
}

TEST_F(FilesTest, ARelativeUserFolderLiesBelowTheCurrentFolder) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  setenv("KELVANE_USER_DIR", "kelvane-rel-user/saves", 1);
  std::string target = Files_ResolveWrite("games\\one.sav");
  bool written = !target.empty() && Files_WriteAtomic(target, "abc", 3);
  auto found = Files_ResolveRead("GAMES/one.sav");
  ASSERT_EQ(chdir(here), 0);
  std::free(here);
  EXPECT_TRUE(written);
  EXPECT_EQ(Read(root_ + "/kelvane-rel-user/saves/games/one.sav"), "abc");
  ASSERT_TRUE(found);
  EXPECT_EQ(Read(root_ + "/" + *found), "abc");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeOrNotAtAll) {
  std::string target = Files_ResolveWrite("savegame\\one.sav");
  ASSERT_TRUE(Files_WriteAtomic(target, "first", 5));
  ASSERT_TRUE(Files_WriteAtomic(target, "second!", 7));
  EXPECT_EQ(Read(target), "second!");
  // A write into a folder that does not exist fails and leaves nothing behind.
  EXPECT_FALSE(Files_WriteAtomic(user_ + "/nowhere/x.sav", "x", 1));
  EXPECT_EQ(access((user_ + "/nowhere").c_str(), F_OK), -1);
}

}  // namespace
