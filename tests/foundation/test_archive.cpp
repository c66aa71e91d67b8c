/*
 * Checks the archive format from both ends: archives are written by the game's writer or assembled
 * byte by byte with RawArchive, then mounted and read through the ordinary file calls. ArchiveTest
 * gives each test its own content folder and unmounts afterwards, because mounted archives form
 * one global list whose order decides which copy of a path is found. The tests cover the header
 * and trailer, damaged directories, mounting order, shadowing by the disk and by earlier archives,
 * open streams shared by handles, the writer itself, and packed blocks that fail while being read.
 * FatalTrap turns the game's fatal errors into FatalError exceptions, which the block tests catch.
 */
#include "foundation/archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/memory.h"
#include "foundation/zblk.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// An empty needle counts as found, since std::search then returns the start.
bool Contains(const FixtureBytes& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Reads four bytes with the lowest first, so 5A 01 00 00 gives 346. The top byte is made unsigned
// before the shift, because a value of 0x80 or more would overflow a signed int. The caller must
// make sure that four bytes are there.
uint32_t U32At(const FixtureBytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Path();
    content_ = root_ + "/content";
    fs::create_directories(content_);
    fs::create_directories(root_ + "/user");
    Fixture_SetUserDir(root_ + "/user");
    Files_SetContentRoot(content_);
    File_RecordStartDirectory();
  }
  // Unmounting here closes the archive streams while dir_ still exists, since the members are
  // destroyed after TearDown. It also empties the global list for the next test.
  void TearDown() override {
    File_UnmountAll();
  }
  std::string InContent(const std::string& name) const { return content_ + "/" + name; }
  // Builds an archive in the program folder.
  void Build(const std::string& name, const std::vector<FixtureFile>& files, uint8_t key = 0, int packType = 1) {
    ASSERT_TRUE(Fixture_BuildArchive(InContent(name), files, key, packType)) << name;
  }
  void WriteContent(const std::string& name, const FixtureBytes& data) {
    ASSERT_TRUE(Fixture_WriteTree(content_, {{name, data}}));
  }
  TempDir dir_;
  FatalTrap trap_;
  std::string root_, content_;
};

// The sizes sit around the block size of 65536: none, less than one block, exactly one, 70000 for
// one block and 4464 bytes, and 200000 for three blocks and 3392 bytes. Other tests pick files by
// their position in this list, so new entries belong at the end.
const std::vector<FixtureFile>& SampleTree() {
  static const std::vector<FixtureFile> files = {
      {"readme.txt", Fixture_Text("a small text file\n")},
      {"empty.dat", {}},
      {"units\\tank.udf", Fixture_SampleText(3000, 1)},
      {"units\\big.bin", Fixture_Random(200000, 2)},        // four blocks, the last one partial
      {"units\\exact.bin", Fixture_SampleBinary(65536, 3)},  // exactly one block
      {"maps\\deep\\level.trn", Fixture_SampleImage(70000)},
  };
  return files;
}

TEST_F(ArchiveTest, RoundTripsEveryPackTypeWithAndWithoutAKey) {
  for (int packType : {0, 1, 2}) {
    for (uint8_t key : {uint8_t(0), uint8_t(0x5A)}) {
      // Six archives in all, named by pack type and key: key 0x5A gives names such as "t1k90.opk".
      std::string name = "t" + std::to_string(packType) + "k" + std::to_string(key) + ".opk";
      Build(name, SampleTree(), key, packType);
      ASSERT_NE(File_MountArchive(name.c_str(), 0), nullptr) << name;
      for (const auto& f : SampleTree()) {
        FileHandle* h = File_OpenRead(f.path.c_str());
        ASSERT_NE(h, nullptr) << f.path;
        EXPECT_EQ(File_IsInArchive(h), 1);
        EXPECT_EQ(File_GetLength(h), int64_t(f.data.size()));
        File_Close(h);
        if (!f.data.empty()) {
          EXPECT_EQ(Fixture_LoadWhole(f.path.c_str()), f.data) << name << " " << f.path;
        }
      }
      // Without this the archives already mounted would go on serving the same paths, and the
      // later ones would not be tested.
      File_UnmountAll();
    }
  }
}

TEST_F(ArchiveTest, HeaderAndTrailerBytes) {
  Build("plain.opk", SampleTree(), 0, 0);
  FixtureBytes plain = Fixture_ReadHostFile(InContent("plain.opk"));
  // The directory size stands at byte 8 and the root folder's offset, 20, at byte 16, right after
  // the header. The size is taken from the file itself, so this checks the layout and not the
  // value.
  uint32_t dirSize = U32At(plain, 8);
  const uint8_t head[20] = {'O', 'R', 'B', 'A', 0, 0, 1, 0, uint8_t(dirSize), uint8_t(dirSize >> 8),
                            uint8_t(dirSize >> 16), uint8_t(dirSize >> 24), 0, 0, 0, 0, 20, 0, 0, 0};
  EXPECT_TRUE(std::equal(head, head + 20, plain.begin()));
  int year = int(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())).year());
  std::string trailer(plain.end() - 36, plain.end());
  EXPECT_EQ(trailer, Fixture_Trailer(year));
  // Unscrambled: the names and the stored bytes stand as they are.
  EXPECT_TRUE(Contains(plain, "tank.udf"));
  EXPECT_TRUE(Contains(plain, "a small text file"));

  Build("keyed.opk", SampleTree(), 1, 0);
  FixtureBytes keyed = Fixture_ReadHostFile(InContent("keyed.opk"));
  // Bytes 0 to 11 match, directory size included, so a key scrambles bytes without changing how
  // many there are. In the header the stored key at byte 12 is the one difference.
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 12, keyed.begin()));
  EXPECT_EQ(keyed[12], File_StoreArchiveKey(1));
  EXPECT_NE(keyed[12], 0);
  EXPECT_TRUE(std::equal(plain.begin() + 13, plain.begin() + 20, keyed.begin() + 13));
  EXPECT_FALSE(Contains(keyed, "tank.udf"));
  EXPECT_FALSE(Contains(keyed, "a small text file"));
  EXPECT_EQ(std::string(keyed.end() - 36, keyed.end()), Fixture_Trailer(year));
  // Storing and recovering the key must undo each other for all 256 values, or an archive with
  // such a key could be written but not read.
  for (int key = 0; key < 256; ++key) EXPECT_EQ(File_RecoverArchiveKey(File_StoreArchiveKey(uint8_t(key))), key);
}

TEST_F(ArchiveTest, TrailerYearIsToleratedButNothingElse) {
  Build("base.opk", {{"a.txt", Fixture_Text("hello")}}, 0, 0);
  FixtureBytes good = Fixture_ReadHostFile(InContent("base.opk"));
  // fromEnd = 36 - n names character n of the 36-character trailer. Characters 10 and 13 belong to
  // the year and may differ; character 16, the first and the last must match.
  struct Case {
    const char* name;
    size_t fromEnd;  // position counted from the end of the file
    char value;
    bool opens;
  } cases[] = {
      {"year.opk", 36 - 10, '1', true}, {"year2.opk", 36 - 13, '9', true}, {"maker.opk", 36 - 16, 'X', false},
      {"first.opk", 36, 'c', false},     {"last.opk", 1, 'T', false},
  };
  for (const auto& c : cases) {
    FixtureBytes b = good;
    b[b.size() - c.fromEnd] = uint8_t(c.value);
    Fixture_WriteHostFile(InContent(c.name), b);
    OPENRIDUDEVA* a = File_OpenArchive(c.name, 0);
    EXPECT_EQ(a != nullptr, c.opens) << c.name;
    File_CloseArchive(a);
  }
  FixtureBytes magic = good;
  magic[0] = 'X';
  Fixture_WriteHostFile(InContent("magic.opk"), magic);
  EXPECT_EQ(File_OpenArchive("magic.opk", 0), nullptr);
  FixtureBytes version = good;
  // Byte 6 holds the format version, 1 in the header that the writer makes.
  version[6] = 2;
  Fixture_WriteHostFile(InContent("version.opk"), version);
  EXPECT_EQ(File_OpenArchive("version.opk", 0), nullptr);
  WriteContent("text.opk", Fixture_Text("not an archive at all, just some text to read"));
  EXPECT_EQ(File_OpenArchive("text.opk", 0), nullptr);
}

// Hostile directories: every one must be refused cleanly.
TEST_F(ArchiveTest, HostileDirectoriesAreRefused) {
  // Every case starts from a root folder record at 20: an entry count and the offset of its
  // entries, 28. Finish adds the header and the given data; its further arguments replace the root
  // offset and the directory size. A case should break one rule only, so that a refusal points to
  // that rule.
  struct Case {
    const char* what;
    FixtureBytes (*make)();
  } cases[] = {
      {"root past the end",
       [] {
         RawArchive r;
         r.Folder(0, 0);
         return r.Finish({}, 1000);
       }},
      {"directory smaller than a header",
       [] {
         RawArchive r;
         r.Folder(0, 28);
         // A directory size of 12 would end inside the 20-byte header, before the root record
         // begins.
         return r.Finish({}, 20, 12);
       }},
      {"directory larger than the file",
       [] {
         RawArchive r;
         r.Folder(0, 28);
         return r.Finish({}, 20, 1 << 30);
       }},
      {"entry count past the block",
       [] {
         RawArchive r;
         r.Folder(1000, 28);
         return r.Finish({});
       }},
      {"entry count that wraps 32 bits",
       [] {
         RawArchive r;
         // 477218589 x 9 = 4294967301, which is 5 in 32 bits. The small product would fit in the
         // block, so the check must not be made on the wrapped value.
         r.Folder(0x1C71C71D, 28);  // x 9 wraps to a small number
         r.Entries(1);
         return r.Finish({});
       }},
      {"name past the block",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         r.SetEntry(e, 0, 5000, r.FileRecord(0, 0, 0), 0);
         return r.Finish({});
       }},
      {"name without its terminator",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         uint32_t rec = r.FileRecord(0, 0, 0);
         uint32_t name = r.size();
         r.SetU32(name, 0x41414141);  // "AAAA" up to the end of the block
         r.SetEntry(e, 0, name, rec, 0);
         return r.Finish({});
       }},
      {"folder that contains itself",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         // The entry points back to offset 20, the root itself, so following it would never end.
         r.SetEntry(e, 0, r.Name("loop"), 20, 1);
         return r.Finish({});
       }},
      {"two entries sharing a folder record",
       [] {
         RawArchive r;
         r.Folder(2, 28);
         uint32_t e = r.Entries(2);
         uint32_t sub = r.Folder(0, 0);
         r.SetEntry(e, 0, r.Name("a"), sub, 1);
         // There is no cycle here, yet it is refused as well: a folder record may be reached by
         // one entry only.
         r.SetEntry(e, 1, r.Name("b"), sub, 1);
         return r.Finish({});
       }},
      {"cycle through a sub-folder",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         uint32_t sub = r.Folder(1, 0);
         uint32_t se = r.Entries(1);
         // The sub-folder's entries come after its record, so their offset is filled in
         // afterwards, in the record's second word.
         r.SetU32(sub + 4, se);
         r.SetEntry(e, 0, r.Name("a"), sub, 1);
         r.SetEntry(se, 0, r.Name("back"), 20, 1);
         return r.Finish({});
       }},
      {"file record past the block",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         r.SetEntry(e, 0, r.Name("a"), r.size() + 100, 0);
         return r.Finish({});
       }},
      {"stored data past the file",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         r.SetEntry(e, 0, r.Name("a"), r.FileRecord(60, 100000, 0), 0);
         return r.Finish(FixtureBytes(10));
       }},
      {"length that wraps past 32 bits",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         // 0xFFFFFF00 + 0x200 is 0x100 in 32 bits, which would look like an end near the start of
         // the file.
         r.SetEntry(e, 0, r.Name("a"), r.FileRecord(0xFFFFFF00u, 0x200, 0), 0);
         return r.Finish(FixtureBytes(10));
       }},
      {"packed data past the file",
       [] {
         RawArchive r;
         r.Folder(1, 28);
         uint32_t e = r.Entries(1);
         // For a packed file the length is the unpacked size. This one would need 65536 blocks,
         // and their size words alone take 262144 bytes, far more than the 10 bytes of data.
         r.SetEntry(e, 0, r.Name("a"), r.FileRecord(60, 0xFFFFFFFFu, 1), 0);
         return r.Finish(FixtureBytes(10));
       }},
  };
  for (const auto& c : cases) {
    // The same name is written again for each case. A refused mount must leave nothing in the
    // list, or the next case would start with an archive still mounted.
    Fixture_WriteHostFile(InContent("bad.opk"), c.make());
    OPENRIDUDEVA* a = File_OpenArchive("bad.opk", 0);
    EXPECT_EQ(a, nullptr) << c.what;
    File_CloseArchive(a);
    EXPECT_EQ(File_MountArchive("bad.opk", 0), nullptr) << c.what;
    EXPECT_EQ(File_ArchiveCount(), 0);
  }
}

TEST_F(ArchiveTest, HandBuiltArchiveReadsLikeAWrittenOne) {
  // The raw builder makes valid archives too: one folder with a stored file.
  RawArchive r;
  r.Folder(1, 28);
  uint32_t e = r.Entries(1);
  uint32_t sub = r.Folder(1, 0);
  uint32_t se = r.Entries(1);
  r.SetU32(sub + 4, se);
  r.SetEntry(e, 0, r.Name("Docs"), sub, 1);
  uint32_t rec = r.FileRecord(0, 5, 0);
  r.SetEntry(se, 0, r.Name("Note.TXT"), rec, 0);
  // The data's offset is known only once the last name and record are in place, so the record gets
  // a 0 first and the real value here.
  r.SetU32(rec, r.size());  // data right after the directory
  Fixture_WriteHostFile(InContent("raw.opk"), r.Finish(Fixture_Text("hello")));
  ASSERT_NE(File_MountArchive("raw.opk", 0), nullptr);
  EXPECT_EQ(Fixture_LoadWhole("docs\\note.txt"), Fixture_Text("hello"));
  EXPECT_EQ(Fixture_LoadWhole("DOCS/NOTE.txt"), Fixture_Text("hello"));
}

TEST_F(ArchiveTest, NamelessEntriesAreNeitherListedNorWalked) {
  // A folder without a name would lead a recursive walk back into its own folder.
  RawArchive r;
  r.Folder(2, 28);
  uint32_t e = r.Entries(2);
  uint32_t sub = r.Folder(0, 0);
  r.SetEntry(e, 0, r.Name(""), sub, 1);
  uint32_t rec = r.FileRecord(0, 1, 0);
  r.SetEntry(e, 1, r.Name("f"), rec, 0);
  r.SetU32(rec, r.size());
  Fixture_WriteHostFile(InContent("n.opk"), r.Finish(Fixture_Text("z")));
  ASSERT_NE(GameData_MountArchives(), 0);
  // The entry "f" comes after the nameless folder, so finding it shows that the folder is skipped
  // and does not end the listing.
  std::vector<std::string> all;
  File_ListMatchesRecursive("", "*", &all, 0, 0);
  EXPECT_EQ(all, (std::vector<std::string>{"f"}));
}

TEST_F(ArchiveTest, MountRefusesTheSamePathTwice) {
  Build("Data.OPK", {{"a.txt", Fixture_Text("a")}});
  ASSERT_NE(File_MountArchive("Data.OPK", 0), nullptr);
  // The full paths are compared without regard to letter case, so the relative name, the absolute
  // path and another spelling all count as the same archive.
  EXPECT_EQ(File_MountArchive((content_ + "/data.opk").c_str(), 0), nullptr);
  EXPECT_EQ(File_MountArchive("DATA.opk", 1), nullptr);
  EXPECT_EQ(File_ArchiveCount(), 1);
  EXPECT_EQ(File_MountArchive("missing.opk", 0), nullptr);
}

TEST_F(ArchiveTest, MountingSequenceOrderAndTheLimitOfTen) {
  Build("rev31.ykr", {{"who.txt", Fixture_Text("revision")}});
  Build("b.rmx", {{"who.txt", Fixture_Text("rmx")}});
  Build("c.rmq", {{"who.txt", Fixture_Text("rmq")}});
  for (int i = 0; i < 11; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "pack%02d.opk", i);
    Build(name, {{"who.txt", Fixture_Text(name)}, {std::string(name) + ".txt", Fixture_Text("x")}});
  }
  // It must not use up one of the ten places, or the count below would be 12.
  WriteContent("broken.opk", Fixture_Text("this is not an archive, and does not count"));

  // One .ykr, one .rmx, one .rmq and the first ten of the eleven .opk archives make 13.
  EXPECT_EQ(GameData_MountArchives(), 13);
  ASSERT_EQ(File_ArchiveCount(), 13);
  EXPECT_NE(std::string(File_ArchiveAt(0)->fullPath).find("rev31.ykr"), std::string::npos);
  EXPECT_TRUE(File_ArchiveAt(0)->keepOpen);
  EXPECT_TRUE(File_ArchiveAt(1)->keepOpen);
  EXPECT_FALSE(File_ArchiveAt(2)->keepOpen);
  EXPECT_GE(File_ArchiveAt(0)->stream, 0);
  // A negative stream means closed. This archive is opened when a file in it is read, whereas the
  // first two stay open from the mount on.
  EXPECT_LT(File_ArchiveAt(2)->stream, 0);
  // Every archive here holds "who.txt", and the one mounted first wins.
  EXPECT_EQ(Fixture_LoadWhole("who.txt"), Fixture_Text("revision"));
  EXPECT_EQ(File_GetSizeByName("pack09.opk.txt"), 1);
  EXPECT_EQ(File_GetSizeByName("pack10.opk.txt"), 0);

  // A second run keeps the mounted archives in place and adds the eleventh.
  EXPECT_EQ(GameData_MountArchives(), 1);
  EXPECT_EQ(File_ArchiveCount(), 14);
  EXPECT_EQ(File_GetSizeByName("pack10.opk.txt"), 1);
  EXPECT_NE(std::string(File_ArchiveAt(13)->fullPath).find("pack10.opk"), std::string::npos);
}

TEST_F(ArchiveTest, VanishedArchivesAreDroppedOnTheNextRun) {
  Build("a.opk", {{"a.txt", Fixture_Text("a")}});
  Build("b.opk", {{"b.txt", Fixture_Text("b")}});
  Build("c.rmx", {{"c.txt", Fixture_Text("c")}});
  EXPECT_EQ(GameData_MountArchives(), 3);
  fs::remove(InContent("a.opk"));
  fs::remove(InContent("c.rmx"));  // open for good: stays
  // The result counts newly mounted archives, so a run that only drops one returns 0.
  EXPECT_EQ(GameData_MountArchives(), 0);
  ASSERT_EQ(File_ArchiveCount(), 2);
  EXPECT_NE(std::string(File_ArchiveAt(0)->fullPath).find("c.rmx"), std::string::npos);
  EXPECT_NE(std::string(File_ArchiveAt(1)->fullPath).find("b.opk"), std::string::npos);
  // The name is gone from the disk, but the stream opened at the mount still reads the file.
  EXPECT_EQ(Fixture_LoadWhole("c.txt"), Fixture_Text("c"));
}

ArchiveEntry* Entry(int archive, const char* path) { return File_LookupArchiveEntry(File_ArchiveAt(archive)->root, path); }
// Entry returns null for a path that the archive does not hold, so Shadowed may be asked only
// about paths known to be in it.
bool Shadowed(int archive, const char* path) { return Entry(archive, path)->flags & kArchiveEntryShadowed; }

TEST_F(ArchiveTest, ShadowBitsAcrossTwoArchivesAndTheDisk) {
  Build("a.opk", {{"both.txt", Fixture_Text("from a")},
                  {"disk.txt", Fixture_Text("archive a")},
                  {"units\\shared.udf", Fixture_Text("a")},
                  {"units\\only_a.udf", Fixture_Text("a")}});
  Build("b.opk", {{"both.txt", Fixture_Text("from b")},
                  {"units\\shared.udf", Fixture_Text("b")},
                  {"units\\only_b.udf", Fixture_Text("b")},
                  {"disk.txt", Fixture_Text("archive b")}});
  WriteContent("DISK.TXT", Fixture_Text("the disk"));
  EXPECT_EQ(GameData_MountArchives(), 2);

  // A copy is shadowed when the disk or an earlier archive has the same path, whatever the letter
  // case. Folders are not: "units" in the second archive must stay visible, or only_b.udf could
  // not be reached.
  struct Case {
    int archive;
    const char* path;
    bool shadowed;
  } cases[] = {
      {0, "both.txt", false},         {1, "both.txt", true},          {0, "disk.txt", true},
      {1, "disk.txt", true},          {0, "units\\shared.udf", false}, {1, "units\\shared.udf", true},
      {0, "units\\only_a.udf", false}, {1, "units\\only_b.udf", false}, {1, "units", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Shadowed(c.archive, c.path), c.shadowed) << c.archive << " " << c.path;

  EXPECT_EQ(Fixture_LoadWhole("both.txt"), Fixture_Text("from a"));
  EXPECT_EQ(Fixture_LoadWhole("disk.txt"), Fixture_Text("the disk"));
  EXPECT_EQ(Fixture_LoadWhole("units\\shared.udf"), Fixture_Text("a"));

  // The search lists every path once: the disk's copy, then the first archive's.
  std::vector<std::string> names;
  File_ListMatches("*.txt", 0, &names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DISK.TXT", "both.txt"}));
  std::vector<std::string> units;
  File_ListMatches("units\\*", 0, &units);
  std::sort(units.begin(), units.end());
  EXPECT_EQ(units, (std::vector<std::string>{"only_a.udf", "only_b.udf", "shared.udf"}));
  std::vector<std::string> all;
  File_ListMatchesRecursive("units", "*.udf", &all, -1, 1);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"units\\only_a.udf", "units\\only_b.udf", "units\\shared.udf"}));

  // Recomputing after the disk file goes away frees both archive copies of it.
  fs::remove(InContent("DISK.TXT"));
  File_FlagShadowedEntries();
  EXPECT_FALSE(Shadowed(0, "disk.txt"));
  // The second archive's copy stays hidden, now behind the first archive's instead of the disk's.
  EXPECT_TRUE(Shadowed(1, "disk.txt"));
  EXPECT_EQ(Fixture_LoadWhole("disk.txt"), Fixture_Text("archive a"));
}

TEST_F(ArchiveTest, TheLastEntryOfANameIsTheOneFound) {
  RawArchive r;
  r.Folder(4, 28);
  uint32_t e = r.Entries(4);
  const char* names[] = {"b.txt", "Dup.txt", "a.txt", "DUP.TXT"};
  uint32_t records[4];
  for (uint32_t i = 0; i < 4; ++i) {
    records[i] = r.FileRecord(0, 1, 0);
    r.SetEntry(e, i, r.Name(names[i]), records[i], 0);
  }
  // Entry i gets byte i of "bxay", so the content read back tells which entry was found: "Dup.txt"
  // is x and "DUP.TXT" is y.
  for (uint32_t i = 0; i < 4; ++i) r.SetU32(records[i], r.size() + i);
  Fixture_WriteHostFile(InContent("d.opk"), r.Finish(Fixture_Text("bxay")));
  OPENRIDUDEVA* a = File_MountArchive("d.opk", 0);
  ASSERT_NE(a, nullptr);
  struct Case {
    const char* path;
    // "dup.tx" makes sure that a name which merely begins like an entry does not match.
    const char* content;  // null: not found
  } cases[] = {{"dup.txt", "y"}, {"Dup.Txt", "y"}, {"A.TXT", "a"}, {"b.txt", "b"}, {"c.txt", nullptr}, {"dup.tx", nullptr}};
  for (const auto& c : cases) {
    ArchiveEntry* found = File_LookupArchiveEntry(a->root, c.path);
    if (!c.content) {
      EXPECT_EQ(found, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.path;
    EXPECT_EQ(Fixture_LoadWhole(c.path), Fixture_Text(c.content)) << c.path;
  }
  // Both spellings are the same name to the lookup, and the later entry, index 3, wins over index
  // 1.
  EXPECT_EQ(File_LookupArchiveEntry(a->root, "dup.txt"), &a->root->entries[3]);
}

TEST_F(ArchiveTest, ManyArchivesSharingManyPathsShadowAsOneWould) {
  // Four archives with the same 600 paths (each in its own letter case) and 50 of their own.
  constexpr int kArchives = 4, kShared = 600, kOwn = 50;
  for (int a = 0; a < kArchives; ++a) {
    std::vector<FixtureFile> files;
    for (int i = 0; i < kShared; ++i) {
      // The letter case alternates with i + a, so neighbouring archives spell the same path
      // differently and a case-sensitive comparison would miss the match.
      std::string name = ((i + a) % 2 ? "SHARED" : "shared") + std::to_string(i) + ".UDF";
      files.push_back({"units\\" + name, Fixture_Text(std::to_string(a))});
    }
    for (int i = 0; i < kOwn; ++i)
      files.push_back({"units\\own" + std::to_string(a) + "_" + std::to_string(i) + ".udf", Fixture_Text("o")});
    Build("pack" + std::to_string(a) + ".opk", files, 0, 0);
    ASSERT_NE(File_MountArchive(("pack" + std::to_string(a) + ".opk").c_str(), 0), nullptr);
  }
  File_FlagShadowedEntries();
  for (int a = 0; a < kArchives; ++a) {
    // Every seventh path is enough of a sample and reaches both letter cases.
    for (int i = 0; i < kShared; i += 7) {
      std::string path = "units\\shared" + std::to_string(i) + ".udf";
      EXPECT_EQ(Shadowed(a, path.c_str()), a > 0) << a << " " << path;
    }
    EXPECT_FALSE(Shadowed(a, ("units\\own" + std::to_string(a) + "_3.udf").c_str()));
  }
  EXPECT_EQ(Fixture_LoadWhole("UNITS\\shared5.udf"), Fixture_Text("0"));
  std::vector<std::string> units;
  File_ListMatches("units\\*.udf", 0, &units);
  // 600 shared paths listed once and 4 x 50 of the archives' own: 800 names.
  EXPECT_EQ(units.size(), size_t(kShared + kArchives * kOwn));
}

TEST_F(ArchiveTest, AFolderEntryIsPassedOverByOpen) {
  Build("a.opk", {{"thing\\inner.txt", Fixture_Text("inner")}});
  Build("b.opk", {{"thing", Fixture_Text("the file")}});
  ASSERT_NE(File_MountArchive("a.opk", 0), nullptr);
  ASSERT_NE(File_MountArchive("b.opk", 0), nullptr);
  // The first archive has a folder of this name and the second a file. Opening goes on to the next
  // archive instead of failing at the folder.
  EXPECT_EQ(Fixture_LoadWhole("thing"), Fixture_Text("the file"));
  EXPECT_EQ(Fixture_LoadWhole("thing\\inner.txt"), Fixture_Text("inner"));
  // A trailing or leading separator leaves an empty name in the path, and that matches nothing.
  EXPECT_EQ(File_OpenRead("thing\\"), nullptr);
  EXPECT_EQ(File_OpenRead("\\thing\\inner.txt"), nullptr);
}

TEST_F(ArchiveTest, FolderOfAPatternNeedsEveryComponentNamed) {
  Build("a.opk", {{"maps\\deep\\level.trn", Fixture_Text("level")}});
  OPENRIDUDEVA* a = File_MountArchive("a.opk", 0);
  ASSERT_NE(a, nullptr);
  ArchiveFolder* maps = File_LookupArchiveEntry(a->root, "maps")->folder;
  ArchiveFolder* deep = File_LookupArchiveEntry(a->root, "maps\\deep")->folder;
  struct Case {
    const char* pattern;
    ArchiveFolder* folder;
  } cases[] = {
      {"*", a->root},          {"maps\\*", maps},       {"maps/deep\\*.trn", deep},
      {"\\*", nullptr},        {"maps\\\\*", nullptr},  {"maps\\\\deep\\*", nullptr},
      {"maps/\\*", nullptr},    {"nothere\\*", nullptr},
  };
  // The part after the last separator is the pattern and the rest must name folders one by one.
  // Two separators in a row give an empty component and therefore null; they are not merged into
  // one.
  for (const auto& c : cases) EXPECT_EQ(File_FindArchiveFolder(a->root, c.pattern), c.folder) << c.pattern;
  std::vector<std::string> names;
  File_ListMatches("maps\\\\*", 0, &names);
  EXPECT_TRUE(names.empty());
}

TEST_F(ArchiveTest, AnArchiveThatCannotBeReopenedFailsTheOpen) {
  Build("a.opk", {{"x.txt", Fixture_Text("first")}});
  Build("b.opk", {{"x.txt", Fixture_Text("second")}});
  ASSERT_NE(File_MountArchive("a.opk", 0), nullptr);
  ASSERT_NE(File_MountArchive("b.opk", 0), nullptr);
  fs::rename(InContent("a.opk"), InContent("gone.bin"));
  // The entry is found in the first archive, whose file is gone. The open fails there and does not
  // fall back to the second archive's copy, which would hand out different content under the same
  // name.
  EXPECT_EQ(File_OpenRead("x.txt"), nullptr);
}

TEST_F(ArchiveTest, OpenCountKeepsTheStreamOpenWhileHandlesRead) {
  Build("a.opk", {{"x.txt", Fixture_Text("x")}, {"y.txt", Fixture_Text("y")}});
  OPENRIDUDEVA* a = File_MountArchive("a.opk", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_LT(a->stream, 0);
  FileHandle* x = File_OpenRead("x.txt");
  FileHandle* y = File_OpenRead("y.txt");
  // Two handles share one stream. The first close lowers the count to 1 and must leave the stream
  // open for the other handle; the second brings it to 0 and closes it.
  EXPECT_EQ(a->openCount.load(), 2);
  EXPECT_GE(a->stream, 0);
  EXPECT_EQ(File_Close(x), 0);
  EXPECT_GE(a->stream, 0);
  EXPECT_EQ(File_Close(y), 0);
  EXPECT_EQ(a->openCount.load(), 0);
  EXPECT_LT(a->stream, 0);
}

TEST_F(ArchiveTest, TwoThreadsReadOneArchiveAtOnce) {
  std::vector<FixtureFile> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back({"stored" + std::to_string(i), Fixture_SampleText(150000, uint32_t(i))});
  }
  Build("s.opk", files, 0x33, 0);
  std::vector<FixtureFile> packed;
  for (int i = 0; i < 4; ++i) packed.push_back({"packed" + std::to_string(i), Fixture_Random(150000, uint32_t(i))});
  Build("p.opk", packed, 0x44, 1);
  ASSERT_NE(File_MountArchive("s.opk", 0), nullptr);
  ASSERT_NE(File_MountArchive("p.opk", 1), nullptr);
  // Rounds alternate between the stored and the packed archive. In round 0 the threads read
  // stored0 and stored1, in round 1 packed1 and packed2, so they share an archive while wanting
  // different places in it. A shared read position without locking would mix up their bytes.
  auto reader = [&](int which, bool* ok) {
    *ok = true;
    for (int round = 0; round < 6 && *ok; ++round) {
      const FixtureFile& f = round % 2 ? packed[size_t((which + round) % 4)] : files[size_t((which + round) % 4)];
      FileHandle* h = File_OpenRead(f.path.c_str());
      if (!h) {
        *ok = false;
        break;
      }
      // Odd-sized reads, so the two threads' reads interleave at many offsets.
      FixtureBytes got;
      uint8_t piece[1237];
      // 150000 bytes take 121 full pieces and a last one of 323. The loop ends at a result of 0 or
      // less, and the comparison afterwards catches a read that stopped early.
      for (int64_t n; (n = ORBA_readfromfile(h, piece, sizeof piece)) > 0;) got.insert(got.end(), piece, piece + n);
      File_Close(h);
      *ok = got == f.data;
    }
  };
  // Each thread writes its own flag, and the flags are read after both joins, so they need no
  // lock.
  bool ok1 = false, ok2 = false;
  std::thread t1(reader, 0, &ok1), t2(reader, 1, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

TEST_F(ArchiveTest, WriterReportsProgressAndCopesWithOnlyEmptyFiles) {
  // Static, so that the progress lambdas can use it without a capture. It outlives the test, so it
  // is cleared before each build.
  static std::vector<int> steps;
  steps.clear();
  std::string src = root_ + "/src";
  ASSERT_TRUE(Fixture_WriteTree(src, {{"a.txt", Fixture_Text("aaaa")}, {"sub\\b.txt", Fixture_Random(100000, 1)}}));
  ASSERT_EQ(File_BuildArchive(src.c_str(), InContent("p.opk").c_str(), [](int p) { steps.push_back(p); }, 0, 2), 1);
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(steps.front(), 0);
  EXPECT_EQ(steps[1], 5);
  EXPECT_EQ(steps.back(), 95);
  // The reports may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));

  steps.clear();
  std::string empty = root_ + "/empty";
  ASSERT_TRUE(Fixture_WriteTree(empty, {{"a", {}}, {"b\\c", {}}}));
  ASSERT_EQ(File_BuildArchive(empty.c_str(), InContent("e.opk").c_str(), [](int p) { steps.push_back(p); }, 9, 1), 1);
  // With no bytes to pack there is nothing to report between 5 and 95.
  EXPECT_EQ(steps, (std::vector<int>{0, 5, 95}));
  ASSERT_NE(File_MountArchive("e.opk", 0), nullptr);
  FileHandle* h = File_OpenRead("b\\c");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(File_GetLength(h), 0);
  File_Close(h);
  File_UnmountAll();

  // A missing source folder makes an empty archive; an unwritable target fails and leaves nothing.
  EXPECT_EQ(File_BuildArchive(src.c_str(), "/proc/kelvane/x.opk", nullptr, 0, 1), 0);
  // 7 is not one of the pack types 0 to 2. The build fails and must not leave a partial file that
  // a later run would try to mount.
  EXPECT_EQ(File_BuildArchive(src.c_str(), InContent("bad.opk").c_str(), nullptr, 0, 7), 0);
  EXPECT_FALSE(fs::exists(InContent("bad.opk")));
}

TEST_F(ArchiveTest, WriterPacksArchiveEntriesToo) {
  // The writer reads its sources through file handles, so it can repack a mounted archive.
  Build("a.opk", SampleTree(), 0x21, 2);
  ASSERT_NE(File_MountArchive("a.opk", 0), nullptr);
  ASSERT_EQ(File_BuildArchive("units", (root_ + "/units.opk").c_str(), nullptr, 0, 1), 1);
  // The source archive has to go before the new one is read, so that the bytes checked below come
  // from the repacked copy.
  File_UnmountAll();
  ASSERT_NE(File_MountArchive((root_ + "/units.opk").c_str(), 0), nullptr);
  // Paths in the new archive are relative to the packed folder, so "units\\big.bin" has become
  // "big.bin".
  EXPECT_EQ(Fixture_LoadWhole("big.bin"), SampleTree()[3].data);
  EXPECT_EQ(Fixture_LoadWhole("tank.udf"), SampleTree()[2].data);
}

TEST_F(ArchiveTest, DamagedBlockIsFatalWithItsMessage) {
  Build("a.opk", {{"data\\big.bin", Fixture_SampleText(100000, 5)}}, 0, 1);
  FixtureBytes b = Fixture_ReadHostFile(InContent("a.opk"));
  // The file's data: two size words, then the first ZBLK block. Damage its second block.
  uint32_t dirSize = U32At(b, 8);
  uint32_t first = U32At(b, dirSize);
  // 8 skips the two size words and first skips block 0; 40 bytes further on lies inside block 1.
  // The directory and the size words stay intact, so mounting and opening still succeed and the
  // damage shows during the read.
  b[dirSize + 8 + first + 40] ^= 0x55;
  Fixture_WriteHostFile(InContent("a.opk"), b);
  ASSERT_NE(File_MountArchive("a.opk", 0), nullptr);
  FileHandle* h = File_OpenRead("data\\big.bin");
  ASSERT_NE(h, nullptr);
  std::vector<uint8_t> buf(100000);
  try {
    ORBA_readfromfile(h, buf.data(), 100000);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    // Blocks are counted from 0, so "block 1 of 2" is the second. 100000 bytes make two blocks,
    // since 65536 fit in the first.
    std::string want = "[ORBA_readfromfile] Decompression Error: ZBLKERR_BADCHECKSUM\nblock 1 of 2\nbase name '" +
                       Files_FullPath(InContent("a.opk")) + "'\nlength = 100000\nname = 'data\\big.bin'\n";
    EXPECT_EQ(e.what(), want);
  }
  File_Close(h);
}

TEST_F(ArchiveTest, BlockOfTheWrongUnpackedSizeIsFatal) {
  // A hand-built packed entry of 100 bytes whose one block unpacks to 50.
  FixtureBytes half = Fixture_SampleText(50, 1);
  // The buffer gets the largest size the result can have. Zblk_Compress takes that size in and
  // gives the real one back, and the buffer is cut to it so that the stored size word matches.
  FixtureBytes block(Zblk_MaxPackedSize(50, 1));
  uint32_t size = uint32_t(block.size());
  ASSERT_EQ(Zblk_Compress(block.data(), &size, half.data(), 50, 1, 0), 0);
  block.resize(size);
  RawArchive r;
  r.Folder(1, 28);
  uint32_t e = r.Entries(1);
  uint32_t rec = r.FileRecord(0, 100, 1);
  r.SetEntry(e, 0, r.Name("f"), rec, 0);
  r.SetU32(rec, r.size());
  // The block is far below 65536 bytes, so the upper two bytes of its size word are 0.
  FixtureBytes data = {uint8_t(size), uint8_t(size >> 8), 0, 0};
  data.insert(data.end(), block.begin(), block.end());
  Fixture_WriteHostFile(InContent("w.opk"), r.Finish(data));
  ASSERT_NE(File_MountArchive("w.opk", 0), nullptr);
  FileHandle* h = File_OpenRead("f");
  ASSERT_NE(h, nullptr);
  uint8_t buf[100];
  // The block itself unpacks without error, to 50 bytes. The read must compare that with the 100
  // in the file record, or the second half of the buffer would be left unwritten.
  EXPECT_THROW(ORBA_readfromfile(h, buf, 100), FatalError);
  File_Close(h);
}

TEST_F(ArchiveTest, BlockTablesOutsideTheFileRefuseTheOpen) {
  struct Case {
    const char* what;
    uint32_t blockSize;
  } cases[] = {{"smaller than a header", 5}, {"larger than any block", 100000}, {"past the file", 70000}};
  for (const auto& c : cases) {
    RawArchive r;
    r.Folder(1, 28);
    uint32_t e = r.Entries(1);
    uint32_t rec = r.FileRecord(0, 100, 1);
    r.SetEntry(e, 0, r.Name("f"), rec, 0);
    r.SetU32(rec, r.size());
    // The directory is valid, so mounting succeeds; the size word is looked at when the file is
    // opened. 200 bytes of data follow, far fewer than the 70000 of the last case.
    FixtureBytes data = {uint8_t(c.blockSize), uint8_t(c.blockSize >> 8), uint8_t(c.blockSize >> 16), 0};
    data.resize(200);
    Fixture_WriteHostFile(InContent("t.opk"), r.Finish(data));
    ASSERT_NE(File_MountArchive("t.opk", 0), nullptr);
    EXPECT_EQ(File_OpenRead("f"), nullptr) << c.what;
    // A refused open must give back its hold on the archive, or the stream would never be closed.
    EXPECT_EQ(File_ArchiveAt(0)->openCount.load(), 0);
    File_UnmountAll();
  }
}

}  // namespace
