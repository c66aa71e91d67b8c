/*
 * Checks how files are found, read, listed and written across a program folder, a user data folder
 * and mounted archives. Each FileTest builds both folders in a temporary directory, packs small
 * archives there and drives the File_ calls against them. A lookup tries the disk before the
 * archives, and the archives in mount order, while writes land in the user folder. Reads go
 * through a FileHandle, whose position and cached block the tests inspect. The roots, mounts and
 * current folder live outside the fixture, so SetUp must set them before a test opens anything and
 * TearDown must unmount.
 */
#include "foundation/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/archive.h"
#include "foundation/memory.h"
#include "platform/files.h"
#include "foundation/vks.h"
#include "tests/support/archive_builder.h"
#include "tests/support/child.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Reads from the handle's current position, not from the start. A failed read (-1) ends the loop
// just as the end (0) does, so an error shows up as missing bytes when the caller compares the
// result.
FixtureBytes ReadAll(FileHandle* h) {
  FixtureBytes out;
  // An odd size makes the last piece a short one: a 20,000-byte entry takes 25 full pieces and
  // then 575 bytes.
  uint8_t piece[777];
  for (int64_t n; (n = ORBA_readfromfile(h, piece, sizeof piece)) > 0;) out.insert(out.end(), piece, piece + n);
  return out;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path();
    content_ = root_ + "/content";
    user_ = root_ + "/user";
    fs::create_directories(content_);
    fs::create_directories(user_);
    Fixture_SetUserDir(user_);
    Files_SetContentRoot(content_);
    // Must follow Files_SetContentRoot: DrivesAndFolders expects the recorded start directory to
    // be this test's content folder.
    File_RecordStartDirectory();
  }
  void TearDown() override {
    // Mounts are not tied to the fixture object, so an archive left mounted would go on answering
    // lookups in the next test. This runs before dir_ is destroyed.
    File_UnmountAll();
  }
  // Writes straight to the program folder, which the File_ calls under test refuse to do. A failed
  // ASSERT here leaves just this helper; the test itself carries on.
  void Content(const std::string& path, const FixtureBytes& data) { ASSERT_TRUE(Fixture_WriteTree(content_, {{path, data}})); }
  // Uses EXPECT because ASSERT needs a function returning void. The mount result is handed back
  // unchecked, so a test that depends on it must assert it is not null.
  OPENRIDUDEVA* Mount(const std::string& name, const std::vector<FixtureFile>& files, int packType = 1,
                      uint8_t key = 0, int keepOpen = 0) {
    EXPECT_TRUE(Fixture_BuildArchive(root_ + "/" + name, files, key, packType));
    return File_MountArchive((root_ + "/" + name).c_str(), keepOpen);
  }
  TempDir dir_;
  FatalTrap trap_;
  std::string root_, content_, user_;
};

// Matching ignores case, '?' needs exactly one character and '*' may match none. For "abcbc"
// against "*bc" the star must give up its first fit at index 1 and stretch to index 3. Here "*.*"
// does need a dot, unlike in the searches further down.
TEST(FileWildcard, MatchTable) {
  struct Case {
    const char* name;
    const char* pattern;
    int match;
  } cases[] = {
      {"UNIT.UDF", "*.udf", 1}, {"unit.udf", "*.UDF", 1}, {"a", "a*", 1},      {"ab", "a?c", 0},
      {"", "*", 1},             {"", "", 1},              {"a", "", 0},        {"", "?", 0},
      {"abc", "a?c", 1},        {"abc", "*", 1},          {"abc", "*c", 1},    {"abc", "*b", 0},
      {"abcbc", "*bc", 1},      {"readme.txt", "*.*", 1}, {"readme", "*.*", 0}, {"a.b.c", "*.c", 1},
      {"xay", "*a*", 1},        {"xy", "*a*", 0},         {"mapx.pxm", "map?.PXM", 1}, {"rev31.ykr", "rev31.YKR", 1},
      {"aaa", "a*a*a", 1},      {"aa", "a*a*a", 0},       {"abc", "ab", 0},    {"ab", "abc", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(File_MatchWildcard(c.name, c.pattern), c.match) << "'" << c.name << "' vs '" << c.pattern << "'";
}

// The two extension functions treat folders differently. File_ChangeExtension looks for a dot
// after the last backslash, so "my.maps\level" gains ".trn"; File_StripExtension cuts at the last
// dot wherever it stands, so "a.b\c" becomes "a".
TEST(FilePaths, StringUtilities) {
  struct Ext {
    const char* source;
    const char* ext;
    const char* want;
  } exts[] = {{"maps\\level.pxm", "trn", "maps\\level.trn"},
              {"maps\\level", "trn", "maps\\level.trn"},
              {"my.maps\\level", "trn", "my.maps\\level.trn"},
              {"a.b.c", "x", "a.b.x"}};
  for (const auto& e : exts) {
    char out[64];
    EXPECT_STREQ(File_ChangeExtension(e.source, out, e.ext), e.want);
  }
  struct Strip {
    void (*fn)(char*);
    const char* in;
    const char* want;
  } strips[] = {{File_StripExtension, "a.b\\c.txt", "a.b\\c"}, {File_StripExtension, "a.b\\c", "a"},
                {File_StripExtension, "plain", "plain"},       {File_StripFileName, "maps\\level.pxm", "maps\\"},
                {File_StripFileName, "level.pxm", "level.pxm"}, {File_StripDirectory, "a\\b\\c.txt", "c.txt"},
                {File_StripDirectory, "c.txt", "c.txt"}};
  for (const auto& s : strips) {
    char buf[64];
    // The strip functions edit their argument in place, and the table holds string literals, which
    // must not be written to.
    std::strcpy(buf, s.in);
    s.fn(buf);
    EXPECT_STREQ(buf, s.want) << s.in;
  }
  EXPECT_EQ(File_HasExtension("a.b"), 1);
  EXPECT_EQ(File_HasExtension("ab"), 0);
}

TEST_F(FileTest, DiskOpenIgnoresCaseAndSlashKind) {
  Content("Units/Tank.UDF", Fixture_Text("tank"));
  for (const char* path : {"units\\tank.udf", "UNITS/TANK.udf", "Units\\Tank.UDF"}) {
    FileHandle* h = File_OpenRead(path);
    ASSERT_NE(h, nullptr) << path;
    EXPECT_EQ(File_IsInArchive(h), 0);
    EXPECT_EQ(ReadAll(h), Fixture_Text("tank"));
    // The handle keeps the path as the caller spelled it, not the spelling found on disk.
    EXPECT_STREQ(h->path, path);
    EXPECT_EQ(File_Close(h), 0);
  }
  // A path with ".." is refused even though this one would lead back to an existing file inside
  // the root.
  EXPECT_EQ(File_OpenRead("units\\..\\units\\tank.udf"), nullptr);
  EXPECT_EQ(File_OpenRead("units"), nullptr);
  EXPECT_EQ(File_OpenRead("missing.txt"), nullptr);
}

TEST_F(FileTest, OnlyRegularFilesOpenForReading) {
  fs::create_directories(content_ + "/gamedata");
  ASSERT_EQ(mkfifo((content_ + "/gamedata/translate.vks").c_str(), 0600), 0);
  // Reading /dev/zero never reaches an end, so loading it whole could not finish.
  ASSERT_EQ(symlink("/dev/zero", (content_ + "/zero.txt").c_str()), 0);
  // In a child with a time limit: a FIFO opened the blocking way waits for a writer for ever.
  int bad = Fixture_RunInChild(20, [] {
    VksDocument doc;
    // Each check has its own bit, so the result tells which calls wrongly succeeded: 5 would mean
    // that both File_OpenRead and Vks_LoadFile accepted the FIFO.
    int result = 0;
    if (File_OpenRead("gamedata\\translate.vks")) result |= 1;
    if (File_OpenRead("zero.txt")) result |= 2;
    if (Vks_LoadFile(&doc, "gamedata\\translate.vks")) result |= 4;
    int64_t length = -1;
    if (File_LoadWhole("zero.txt", &length)) result |= 8;
    return result;
  });
  EXPECT_EQ(bad, 0);
}

TEST_F(FileTest, DiskFirstThenArchivesInMountOrder) {
  Content("both.txt", Fixture_Text("disk"));
  Mount("a.opk", {{"both.txt", Fixture_Text("a")}, {"two.txt", Fixture_Text("a")}, {"units\\x", Fixture_Text("ax")}});
  OPENRIDUDEVA* b = Mount("b.opk", {{"both.txt", Fixture_Text("b")}, {"two.txt", Fixture_Text("b")}, {"only_b.txt", Fixture_Text("b")}});
  EXPECT_EQ(Fixture_LoadWhole("both.txt"), Fixture_Text("disk"));
  // Asked for one archive's entry, that archive answers whatever comes before it.
  FileHandle* h = File_OpenInArchive(b, "BOTH.txt");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReadAll(h), Fixture_Text("b"));
  File_Close(h);
  // No fallback: the entry exists in a.opk, but File_OpenInArchive looks in the given archive
  // alone.
  EXPECT_EQ(File_OpenInArchive(b, "units\\x"), nullptr);
  EXPECT_EQ(Fixture_LoadWhole("TWO.TXT"), Fixture_Text("a"));
  EXPECT_EQ(Fixture_LoadWhole("only_b.txt"), Fixture_Text("b"));
  EXPECT_EQ(Fixture_LoadWhole("units/x"), Fixture_Text("ax"));
}

TEST_F(FileTest, ReadsOfPackedEntries) {
  // Blocks unpack to 65,536 bytes, so this entry spans three: two full ones and a last one of
  // 18,928.
  FixtureBytes big = Fixture_SampleText(150000, 4);
  Mount("a.opk", {{"big", big}, {"small", Fixture_Text("0123456789")}}, 1, 0x77);
  FileHandle* h = File_OpenRead("big");
  ASSERT_NE(h, nullptr);
  uint8_t buf[4096];
  EXPECT_EQ(ORBA_readfromfile(h, buf, 0), 0);
  EXPECT_EQ(h->cachedBlock, nullptr) << "a read of nothing unpacks nothing";
  // A read across the first block boundary.
  EXPECT_EQ(File_Seek(h, 65536 - 100), 0);
  // The read starts at 65,436 and takes 100 bytes from the first block and 100 from the second, in
  // one call.
  ASSERT_EQ(ORBA_readfromfile(h, buf, 200), 200);
  EXPECT_TRUE(std::equal(buf, buf + 200, big.begin() + 65436));
  EXPECT_EQ(File_Tell(h), 65636);
  // The end: a seek to -1 stands at the length and reads nothing; past it, too.
  EXPECT_EQ(File_Seek(h, -1), 0);
  EXPECT_EQ(File_Tell(h), 150000);
  EXPECT_EQ(ORBA_readfromfile(h, buf, 10), 0);
  EXPECT_EQ(File_Seek(h, 999999), 0);
  EXPECT_EQ(ORBA_readfromfile(h, buf, 10), 0);
  // A read at the end is cut to what remains.
  File_Seek(h, 149990);
  EXPECT_EQ(ORBA_readfromfile(h, buf, 4096), 10);
  EXPECT_TRUE(std::equal(buf, buf + 10, big.end() - 10));
  EXPECT_EQ(File_Write(h, "x", 1), -1);
  File_Close(h);

  FileHandle* s = File_OpenRead("small");
  // Positions count from the start of the entry, not of the archive, so 4 lands on the digit '4'
  // although "big" shares the file.
  File_Seek(s, 4);
  ASSERT_EQ(ORBA_readfromfile(s, buf, 3), 3);
  EXPECT_EQ(std::string(buf, buf + 3), "456");
  File_Close(s);
}

// The entry "first" keeps "data" from being the first one in the archive, so a read that left out
// the entry's own offset would return the wrong bytes.
TEST_F(FileTest, StoredEntriesReadByPosition) {
  FixtureBytes data = Fixture_SampleBinary(20000, 9);
  Mount("s.opk", {{"first", Fixture_Text("x")}, {"data", data}}, 0, 0x42);
  FileHandle* h = File_OpenRead("data");
  ASSERT_NE(h, nullptr);
  uint8_t buf[5000];
  File_Seek(h, 12345);
  ASSERT_EQ(ORBA_readfromfile(h, buf, 5000), 5000);
  EXPECT_TRUE(std::equal(buf, buf + 5000, data.begin() + 12345));
  File_Seek(h, 0);
  EXPECT_EQ(ReadAll(h), data);
  File_Close(h);
}

TEST_F(FileTest, EachBlockIsUnpackedOnceForByteReads) {
  FixtureBytes data = Fixture_SampleText(140000, 8);
  std::string archive = root_ + "/k.opk";
  ASSERT_NE(Mount("k.opk", {{"f", data}}, 1, 0, 1), nullptr);
  FileHandle* h = File_OpenRead("f");
  ASSERT_NE(h, nullptr);
  uint8_t b;
  ASSERT_EQ(ORBA_readfromfile(h, &b, 1), 1);
  // Wreck the archive's packed data behind the reader's back: the rest of this block must
  // come from the cache, so one-byte reads never unpack a block a second time.
  std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
  FixtureBytes whole = Fixture_ReadHostFile(archive);
  // Reads the low three bytes of a little-endian size, which is enough for a directory below 16
  // MiB.
  uint32_t dirSize = whole[8] | whole[9] << 8 | whole[10] << 16;
  f.seekp(dirSize + 12 + 30);
  f.write("garbage!garbage!", 16);
  // Closing flushes the garbage to the file; left in the stream's buffer, it would not yet be
  // there for the reader to meet.
  f.close();
  FixtureBytes got = {b};
  // Byte 0 is already read, so this takes bytes 1 to 65,535 and stops exactly at the block's end.
  // The next read is the first to need the second block.
  for (int i = 1; i < 65536; ++i) {
    ASSERT_EQ(ORBA_readfromfile(h, &b, 1), 1);
    got.push_back(b);
  }
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  // The next block is intact and unpacks; going back to the wrecked one is fatal.
  ASSERT_EQ(ORBA_readfromfile(h, &b, 1), 1);
  EXPECT_EQ(b, data[65536]);
  // Reading the second block replaced the first in the handle's cache, so position 10 has to be
  // unpacked again, now from the wrecked bytes.
  File_Seek(h, 10);
  EXPECT_THROW(ORBA_readfromfile(h, &b, 1), FatalError);
  File_Close(h);
}

TEST_F(FileTest, ShortReadOfABlockFailsWithoutMovingTheHandle) {
  // Random bytes hardly shrink when packed, so the blocks keep about their full sizes of 65,536,
  // 65,536 and 8,928. Cutting 60,000 bytes therefore removes the third and roughly 51,000 of the
  // second, leaving the first whole.
  FixtureBytes data = Fixture_Random(140000, 3);
  std::string archive = root_ + "/t.opk";
  ASSERT_NE(Mount("t.opk", {{"f", data}}, 2, 0, 1), nullptr);
  FileHandle* h = File_OpenRead("f");
  ASSERT_NE(h, nullptr);
  uint8_t buf[1000];
  ASSERT_EQ(ORBA_readfromfile(h, buf, 1000), 1000);
  // Cut the archive inside the second block, after the handle checked its table.
  fs::resize_file(archive, fs::file_size(archive) - 60000);
  std::vector<uint8_t> big(100000);
  // The first block could still supply 64,536 of these bytes, but the call reports failure instead
  // of a partial count. A file that is too short gives -1, while damaged packed data, as in the
  // test above, is fatal.
  EXPECT_EQ(ORBA_readfromfile(h, big.data(), 100000), -1);
  EXPECT_EQ(File_Tell(h), 1000);
  // The failed load leaves no block cached, so the next read has to unpack the first block afresh
  // rather than trust a half-filled buffer.
  EXPECT_EQ(h->cachedBlock, nullptr);
  // The first block still reads.
  ASSERT_EQ(ORBA_readfromfile(h, buf, 1000), 1000);
  EXPECT_TRUE(std::equal(buf, buf + 1000, data.begin() + 1000));
  File_Close(h);
}

TEST_F(FileTest, WholeFileOperations) {
  Content("empty.txt", {});
  Content("data.bin", Fixture_SampleBinary(3000, 1));
  // Starts at a value no call should leave behind, so the -1 below proves that the length is
  // written on failure too.
  int64_t length = 123;
  // An empty file is reported just like a missing one: null and -1.
  EXPECT_EQ(File_LoadWhole("empty.txt", &length), nullptr);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(File_LoadWhole("missing", &length), nullptr);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(File_GetSizeByName("missing"), 0);
  EXPECT_EQ(File_GetSizeByName("data.bin"), 3000);
  EXPECT_EQ(Fixture_LoadWhole("data.bin"), Fixture_SampleBinary(3000, 1));

  uint8_t range[10];
  ASSERT_EQ(File_ReadRange("data.bin", range, 100, 10), range);
  EXPECT_TRUE(std::equal(range, range + 10, Fixture_SampleBinary(3000, 1).begin() + 100));
  EXPECT_EQ(File_ReadRange("data.bin", range, 5000, 10), nullptr);
  EXPECT_EQ(File_ReadRange("missing", range, 0, 10), nullptr);

  uint8_t into[4000];
  EXPECT_EQ(File_LoadWholeInto("data.bin", into, sizeof into), 3000);
  // A buffer that is too small fails outright; the file is not cut to fit.
  EXPECT_EQ(File_LoadWholeInto("data.bin", into, 100), -1);

  FileHandle* h = File_OpenRead("data.bin");
  // No file has this name: the bytes come from the open handle. The caller must free the block and
  // still owns the handle, which is left at the end.
  void* block = File_LoadWholeFromHandle("x\\data.bin", h, &length);
  EXPECT_NE(block, nullptr);
  Mem_Free(block);
  EXPECT_EQ(length, 3000);
  EXPECT_EQ(File_Tell(h), 3000);
  File_Close(h);
}

TEST_F(FileTest, WritesGoToTheUserFolder) {
  Content("log.txt", Fixture_Text("old "));
  // Saving, appending and creating never touch the program folder.
  EXPECT_EQ(File_SaveWhole("saves\\one.sav", "abc", 3), 3);
  EXPECT_EQ(Fixture_ReadHostFile(user_ + "/saves/one.sav"), Fixture_Text("abc"));
  EXPECT_EQ(Fixture_LoadWhole("SAVES\\ONE.SAV"), Fixture_Text("abc"));
  // Appending to a file that exists just in the program folder first brings its contents into the
  // user folder, hence "old new" there and "old " untouched here.
  FileHandle* a = File_OpenAppend("log.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(File_Write(a, "new", 3), 3);
  File_Close(a);
  EXPECT_EQ(Fixture_ReadHostFile(content_ + "/log.txt"), Fixture_Text("old "));
  EXPECT_EQ(Fixture_ReadHostFile(user_ + "/log.txt"), Fixture_Text("old new"));
  EXPECT_EQ(Fixture_LoadWhole("log.txt"), Fixture_Text("old new"));
  // The user copy and the program folder's file list as one name.
  std::vector<std::string> logs;
  File_ListMatches("*.TXT", 0, &logs);
  EXPECT_EQ(logs, (std::vector<std::string>{"log.txt"}));

  EXPECT_EQ(File_CreatePath("shots\\deep/er"), 0);
  EXPECT_TRUE(fs::is_directory(user_ + "/shots/deep/er"));
  EXPECT_EQ(File_CreatePath("shots\\deep"), 0);
  // Folders from a setting stay inside the user data folder.
  const std::string outside = root_ + "/outside";
  // Covers an absolute path, one below a missing folder, a leading ".." and a ".." that climbs out
  // after a harmless first part.
  for (const std::string& bad : {outside, outside + "/deeper", std::string("..\\up"), std::string("shots/../../up")})
    EXPECT_EQ(File_CreatePath(bad.c_str()), -1) << bad;
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(fs::path(user_).parent_path() / "up"));
  FileHandle* c = File_Create("shots\\shot1.pcx");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(File_Write(c, "pcx", 3), 3);
  EXPECT_EQ(File_GetLength(c), 3);
  File_Close(c);

  EXPECT_EQ(File_Rename("shots\\shot1.pcx", "shots\\shot2.pcx"), 0);
  EXPECT_EQ(File_GetSizeByName("shots\\shot2.pcx"), 3);
  EXPECT_EQ(File_Delete("shots\\shot2.pcx"), 0);
  EXPECT_EQ(File_GetSizeByName("shots\\shot2.pcx"), 0);
  EXPECT_EQ(File_Delete("shots\\shot2.pcx"), -1);
  Content("keep.txt", Fixture_Text("k"));
  EXPECT_EQ(File_Delete("keep.txt"), -1) << "the program folder is read-only";
  EXPECT_EQ(File_SaveWhole("..\\escape.txt", "x", 1), -1);
}

TEST_F(FileTest, CopyIntoAnOpenFile) {
  Content("src.bin", Fixture_Random(250000, 2));
  FileHandle* dst = File_Create("copy.bin");
  ASSERT_NE(dst, nullptr);
  EXPECT_EQ(File_CopyInto("src.bin", dst), 250000);
  // A missing source counts as 0 bytes copied, not as -1, and leaves what is already in the target
  // as it was.
  EXPECT_EQ(File_CopyInto("missing", dst), 0);
  File_Close(dst);
  EXPECT_EQ(Fixture_ReadHostFile(user_ + "/copy.bin"), Fixture_Random(250000, 2));
}

TEST_F(FileTest, SearchListsTheDiskThenEachArchive) {
  Content("maps/one.pxm", Fixture_Text("1"));
  Content("maps/Sub/x", Fixture_Text("x"));
  Mount("a.opk", {{"maps\\two.pxm", Fixture_Text("2")}, {"maps\\three.PXM", Fixture_Text("3")}});
  Mount("b.opk", {{"maps\\four.pxm", Fixture_Text("4")}, {"other\\five.pxm", Fixture_Text("5")}});
  FindData d;
  // The start source -1 means the disk, and 0 upwards the archives in mount order; the last
  // argument lets the search run on into later sources. The first match is already in d, hence the
  // do-while.
  FindFilesRecord* r = File_FindFirst("maps\\*.pxm", &d, -1, 1);
  ASSERT_NE(r, nullptr);
  std::vector<std::pair<std::string, int>> found;
  do {
    found.push_back({d.name, File_FindSource(r)});
    if (File_FindSource(r) >= 0) {
      EXPECT_EQ(d.attributes, kFileAttrReadOnly);
      EXPECT_EQ(d.size, 1u);
      EXPECT_EQ(d.writeTime, 0u);
    }
  } while (File_FindNext(r, &d) == 0);
  EXPECT_EQ(File_FindNext(r, &d), -1);
  EXPECT_EQ(File_FindClose(r), 0);
  // "three" comes before "two" although it was added second: names are in order within a source,
  // but sources are not merged.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{{"one.pxm", -1}, {"three.PXM", 0}, {"two.pxm", 0}, {"four.pxm", 1}}));
  EXPECT_EQ(File_FindClose(nullptr), -1);
  EXPECT_EQ(File_FindFirst("nothing\\*", &d, -1, 1), nullptr);

  // Start source and the all-sources flag.
  r = File_FindFirst("maps\\*.pxm", &d, 1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(d.name, "four.pxm");
  EXPECT_EQ(File_FindNext(r, &d), -1);
  File_FindClose(r);
  r = File_FindFirst("maps\\*.pxm", &d, -1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(d.name, "one.pxm");
  EXPECT_EQ(File_FindNext(r, &d), -1);
  EXPECT_EQ(File_FindNext(r, &d), -1);  // a disk-only search stays ended
  File_FindClose(r);
  EXPECT_EQ(File_FindFirst("other\\*", &d, -1, 0), nullptr);

  // "*.*" lists the same as "*"; the listings skip "." and "..".
  std::vector<std::string> star, starDotStar, folders;
  File_ListMatches("maps\\*", 0, &star);
  File_ListMatches("maps\\*.*", 0, &starDotStar);
  // "Sub" has no dot yet is listed for "*.*", so the search treats that pattern specially;
  // File_MatchWildcard alone would reject it.
  EXPECT_EQ(star, starDotStar);
  EXPECT_EQ(star, (std::vector<std::string>{"one.pxm", "Sub", "three.PXM", "two.pxm", "four.pxm"}));
  EXPECT_EQ(File_CountMatches("maps\\*", 1), 1);
  File_ListMatches("*", 1, &folders);
  // The archives were given files only, so their folders come from the entry paths. "maps" appears
  // once for the disk and once for each archive.
  EXPECT_EQ(folders, (std::vector<std::string>{"maps", "maps", "maps", "other"}));  // folders are never shadowed
  char name[32];
  // The index counts from 0 across all sources: one.pxm, Sub, three.PXM.
  EXPECT_EQ(File_FindNthMatch("maps\\*", 2, name, sizeof name), 0);
  EXPECT_STREQ(name, "three.PXM");
  EXPECT_EQ(File_FindNthMatch("maps\\*", 9, name, sizeof name), -1);

  std::vector<std::string> deep;
  File_ListMatchesRecursive("maps", "*", &deep, -1, 1);
  EXPECT_EQ(deep, (std::vector<std::string>{"maps\\one.pxm", "maps\\Sub\\x", "maps\\three.PXM", "maps\\two.pxm",
                                            "maps\\four.pxm"}));
  EXPECT_EQ(File_FindFirst((std::string(300, 'a') + "\\*").c_str(), &d, -1, 1), nullptr);
}

TEST_F(FileTest, ListingsDoNotFollowLinkedFolders) {
  Content("data/a.txt", Fixture_Text("a"));
  // The link points at its own parent, so a listing that followed it would descend through
  // data\loop\loop without end.
  fs::create_directory_symlink(content_ + "/data", content_ + "/data/loop");
  std::vector<std::string> all;
  File_ListMatchesRecursive("data", "*", &all, -1, 1);
  EXPECT_EQ(all, (std::vector<std::string>{"data\\a.txt"}));
  EXPECT_EQ(Fixture_LoadWhole("data\\loop\\a.txt"), Fixture_Text("a"));
}

TEST_F(FileTest, DrivesAndFolders) {
  char drive[2];
  File_GetCurrentDrive(drive);
  EXPECT_STREQ(drive, "C");
  EXPECT_EQ(File_SetCurrentDrive("c"), 0);
  EXPECT_EQ(File_SetCurrentDrive("D"), -1);
  EXPECT_EQ(File_SetCurrentDrive(nullptr), -1);
  EXPECT_EQ(File_FindNextCdDrive(0), 0);
  EXPECT_EQ(File_FindNextCdDrive('C'), 0);
  EXPECT_EQ(File_GetVolumeSerial('Q'), 0u);
  uint32_t serial = 1;
  char label[16] = "x";
  EXPECT_EQ(File_GetVolumeInfo('C', label, sizeof label, &serial), 1);
  EXPECT_EQ(serial, File_GetVolumeSerial('C'));

  char start[kFilePathMax];
  File_GetStartDirectory(start);
  EXPECT_EQ(std::string(start), Files_FullPath(content_));
  Content("Sub/inner.txt", Fixture_Text("in"));
  EXPECT_EQ(File_ChangeDirectory("sub"), 0);
  EXPECT_EQ(File_GetSizeByName("inner.txt"), 2);
  char dir[kFilePathMax];
  File_GetDriveDirectory(nullptr, dir, sizeof dir);
  // The folder was asked for as "sub", but the reported path has the spelling on disk.
  EXPECT_EQ(std::string(dir), Files_FullPath(content_ + "/Sub"));
  EXPECT_EQ(File_ChangeDirectory("nowhere"), -1);
  EXPECT_EQ(File_ReturnToStartDirectory(), 0);
  EXPECT_EQ(File_GetSizeByName("inner.txt"), 0);
  EXPECT_EQ(File_SetCurrentFolder("Sub"), 0);
  char folder[kFilePathMax];
  File_GetCurrentFolder(folder);
  EXPECT_EQ(std::string(folder), Files_FullPath(content_ + "/Sub"));
  // The current folder is shared state that TearDown does not reset, so the test restores it
  // itself.
  File_ReturnToStartDirectory();
}

}  // namespace
