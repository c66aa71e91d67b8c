/*
 * Exercises OrbaBank, a store of accounts that each hold typed items and byte boxes, from single
 * calls in memory up to whole banks on disk and in an archive. Calls work on a current account and
 * a current box, so the order of the Select calls decides what each get, set, read or write
 * touches. The file tests turn a bank into bytes with Build, or write the bytes by hand with
 * BankByteWriter, then load them into a second OrbaBank and look there. Damaged bytes are made by
 * patching fixed offsets of GoldenBank, so its layout and those offsets must change together.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/archive.h"
#include "foundation/bank.h"
#include "foundation/zblk.h"
#include "tests/support/bank_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Uses EXPECT because gtest's fatal ASSERT macros need a function returning void; after a failed
// build the caller still gets whatever bytes holds. The default name "Save" matters to callers
// that later load by bank name.
std::vector<uint8_t> Build(const OrbaBank& bank, int pack, const char* name = "Save") {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(bank.BuildBankBytes(name, pack, &bytes), 1);
  return bytes;
}

// Reads the whole current box, so the caller must have selected one. It rewinds first and leaves
// the cursor at the end, which the cursor tests rely on.
std::vector<uint8_t> ReadBox(OrbaBank* bank) {
  std::vector<uint8_t> out(size_t(bank->GetBoxSize()));
  bank->SeekBox(0);
  EXPECT_EQ(bank->ReadBox(out.data(), int32_t(out.size())), int32_t(out.size()));
  return out;
}

// The tiny bank written by hand from the file layout: one account "Acc" holding the integer
// hp = 7, the string nm = "x" and the named box bx of three bytes.
std::vector<uint8_t> GoldenBank() {
  // File header, 34 bytes: magic at 0, then 32-bit fields for the bank name (8), the string
  // table's position (12), the first account (16), the version (20) and the table's packed flag
  // (24). Names are offsets into the string table, so bank name 0 is "Bank".
  BankByteWriter w;
  w.Text("ORBABANK").U32(0).U32(101).U32(34).U32(1).U32(0).Zeros(6);
  // The block size 67 is this 32-byte header, 8 bytes for hp, 8 for nm, 16 for the box record and
  // 3 of box data; 34 + 67 = 101, where the string table starts. After the name come the counts of
  // integers, doubles, strings and boxes, then the body's packed flag at 58.
  w.U32(67).U32(5).U32(1).U32(0).U32(1).U32(1).U32(0).U32(0);  // account header at 34
  w.U32(9).U32(7);                                             // hp = 7
  w.U32(12).U32(15);                                           // nm = "x"
  // Box positions count from the start of the file, not of the account: the body starts at 66 and
  // its records take 32 bytes, which gives 98.
  w.U32(17).U32(0).U32(98).U32(3);                             // box bx at 98, 3 bytes
  w.Bytes({1, 2, 3});
  // Offsets in the table count each NUL: Bank 0, Acc 5, hp 9, nm 12, x 15, bx 17, 20 bytes in all.
  // Reordering these strings changes the offsets used in the records above.
  w.CString("Bank").CString("Acc").CString("hp").CString("nm").CString("x").CString("bx");
  return w.Data();
}

TEST(BankItems, SetGetAndTypes) {
  OrbaBank bank;
  EXPECT_EQ(bank.SetInt("a", 1), 0);  // no account is current
  EXPECT_EQ(bank.GetInt("a", 9), 9);
  bank.NewBank();
  // NewBank makes an empty bank with no account, so setting still fails, and so does creating an
  // item through FindItem.
  EXPECT_EQ(bank.SetInt("a", 1), 0);
  EXPECT_EQ(bank.FindItem("a", 1), -1);
  // SelectAccount creates a missing account and returns 0; it returns 1 when the account was
  // there. Names match without regard to case, so "ACC" finds "Acc" and the count stays 1.
  EXPECT_EQ(bank.SelectAccount("Acc"), 0);
  EXPECT_EQ(bank.SelectAccount("ACC"), 1);
  EXPECT_EQ(bank.Data()->accounts.size(), 1u);

  EXPECT_EQ(bank.SetInt("Lives", 3), 1);
  EXPECT_EQ(bank.SetDouble("Speed", 0.25), 1);
  EXPECT_EQ(bank.SetString("Name", "Ann"), 1);
  // A null string is refused and leaves no item behind: the count of 3 further down covers just
  // Lives, Speed and Name.
  EXPECT_EQ(bank.SetString("Name2", nullptr), 0);
  EXPECT_EQ(bank.GetInt("lives", 0), 3);
  EXPECT_EQ(bank.GetDouble("SPEED", 0), 0.25);
  EXPECT_STREQ(bank.GetString("name", "none"), "Ann");
  // A value of another type gives the default.
  EXPECT_EQ(bank.GetInt("Speed", -1), -1);
  EXPECT_STREQ(bank.GetString("Lives", "none"), "none");
  EXPECT_EQ(bank.GetDouble("Name", 2.0), 2.0);
  // Setting an item of any type overwrites it.
  EXPECT_EQ(bank.SetString("Lives", "many"), 1);
  EXPECT_EQ(bank.GetInt("Lives", -1), -1);
  EXPECT_STREQ(bank.GetString("Lives", ""), "many");
  // A differently cased name reaches the same item, which turns from a string back into an integer
  // without a second entry.
  EXPECT_EQ(bank.SetInt("lives", 4), 1);
  EXPECT_EQ(bank.GetInt("Lives", -1), 4);
  EXPECT_EQ(bank.Data()->accounts[0].items.size(), 3u);

  EXPECT_EQ(bank.HasItem("NAME"), 1);
  EXPECT_EQ(bank.HasItem("other"), 0);
  // Indexes follow the order of creation, and overwriting Lives twice did not move it: Speed is
  // still at 1. The second argument decides whether a missing item is created, here at 3, the next
  // free index.
  EXPECT_EQ(bank.FindItem("speed", 0), 1);
  EXPECT_EQ(bank.FindItem("fresh", 0), -1);
  EXPECT_EQ(bank.FindItem("fresh", 1), 3);
  EXPECT_EQ(bank.HasItem("fresh"), 1);
  EXPECT_EQ(bank.GetInt("fresh", 5), 5);  // created but never set

  // Close drops the data, and getters on a closed bank fall back to their default.
  bank.Close();
  EXPECT_EQ(bank.Data(), nullptr);
  EXPECT_EQ(bank.GetInt("Lives", 8), 8);
}

TEST(BankBoxes, SelectionAndCursor) {
  OrbaBank bank;
  // Asking for creation does not help without an account to hold the box.
  EXPECT_EQ(bank.FindBoxByName("b", 1), -1);  // no account
  bank.NewBank();
  bank.SelectAccount("A");
  // As with accounts, 0 means the box was just created and 1 that it existed.
  EXPECT_EQ(bank.SelectBoxByName("Box"), 0);  // created empty
  EXPECT_EQ(bank.WriteBox("12345678", 8), 8);
  EXPECT_EQ(bank.SelectBoxByName("BOX"), 1);
  EXPECT_EQ(bank.GetBoxSize(), 8);
  // Named and keyed boxes are apart: key 0 is not the named box.
  EXPECT_EQ(bank.FindBoxByKey(0, 0), -1);
  // Creates a second box, at index 1, because the one at index 0 has a name and not a key.
  EXPECT_EQ(bank.SelectBoxByKey(0), 0);
  EXPECT_EQ(bank.FindBoxByKey(0, 0), 1);
  EXPECT_EQ(bank.FindBoxByName("box", 0), 0);
  EXPECT_EQ(bank.FindBoxByName("nothing", 0), -1);

  // 10 bytes written at cursor 5 of an 8-byte box make it 15 bytes long.
  bank.SelectBoxByName("box");
  // The write replaces "678" and then extends the box: 5 kept bytes + 10 new ones = 15.
  bank.SeekBox(5);
  EXPECT_EQ(bank.WriteBox("abcdefghij", 10), 10);
  EXPECT_EQ(bank.GetBoxSize(), 15);
  std::vector<uint8_t> data = ReadBox(&bank);
  EXPECT_EQ(std::string(data.begin(), data.end()), "12345abcdefghij");
  char tail[8];
  EXPECT_EQ(bank.ReadBox(tail, 8), 0);  // at the end

  // A negative position counts as the start, and one past the end leaves nothing to read.
  bank.SeekBox(-3);
  EXPECT_EQ(bank.ReadBox(tail, 2), 2);
  EXPECT_EQ(std::string(tail, 2), "12");
  bank.SeekBox(99);
  EXPECT_EQ(bank.ReadBox(tail, 1), 0);
  // Only 2 of the 15 bytes lie after position 13, so a request for 8 returns 2 instead of failing.
  bank.SeekBox(13);
  EXPECT_EQ(bank.ReadBox(tail, 8), 2);
  bank.SeekBox(0);
  bank.SeekBoxEnd();
  EXPECT_EQ(bank.ReadBox(tail, 1), 0);

  // Selecting an account resets its current box; selecting a box keeps its cursor.
  bank.SelectAccount("a");
  // Without a current box the size is 0 and writes store nothing.
  EXPECT_EQ(bank.GetBoxSize(), 0);
  EXPECT_EQ(bank.WriteBox("x", 1), 0);
  bank.SelectBoxByName("box");
  // The cursor is still at the end, where SeekBoxEnd left it before the account was selected
  // again.
  EXPECT_EQ(bank.ReadBox(tail, 1), 0);
}

TEST(BankBoxes, ManyBoxesAreFoundByNameOrKeyInTheirOwnAccountAfterALoad) {
  OrbaBank bank;
  bank.NewBank();
  for (const char* account : {"First", "Second"}) {
    bank.SelectAccount(account);
    for (uint32_t i = 0; i < 3000; ++i) {
      // The account is part of the name, as in "u17First", so a lookup that strays into the other
      // account shows up as a wrong hit. Keys are the same in both accounts.
      const std::string name = "u" + std::to_string(i) + account;
      bank.SelectBoxByName(name.c_str());
      bank.WriteBox(name.data(), int32_t(name.size()));
      bank.SelectBoxByKey(i);
      // Each keyed box holds its own key as four bytes in the machine's order; the check below
      // expects the low byte first, 1234 being 0x04D2.
      bank.WriteBox(&i, 4);
      bank.SetInt(name.c_str(), int32_t(i));
    }
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(bank.BuildBankBytes("Many", 1, &bytes));
  OrbaBank loaded;
  ASSERT_TRUE(loaded.LoadBankBytes(bytes.data(), bytes.size(), "Many", nullptr));
  loaded.SelectAccount("second");
  EXPECT_EQ(loaded.FindBoxByName("U2999FIRST", 0), -1);  // the other account's
  ASSERT_TRUE(loaded.SelectBoxByName("U2999SECOND"));
  const std::vector<uint8_t> named = ReadBox(&loaded);
  EXPECT_EQ(std::string(named.begin(), named.end()), "u2999Second");
  ASSERT_TRUE(loaded.SelectBoxByKey(1234));
  EXPECT_EQ(ReadBox(&loaded), std::vector<uint8_t>({0xD2, 0x04, 0, 0}));
  EXPECT_EQ(loaded.GetInt("u17second", -1), 17);
  // Keys run from 0 to 2999, so this is the first one not in use.
  EXPECT_EQ(loaded.FindBoxByKey(3000, 0), -1);
}

TEST(BankFile, GoldenLayoutOfTinyBank) {
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Acc");
  bank.SetInt("hp", 7);
  bank.SetString("nm", "x");
  bank.SelectBoxByName("bx");
  bank.WriteBox("\1\2\3", 3);
  // The table is too small to shrink when packed, so it is stored as it is either way.
  EXPECT_EQ(Build(bank, 0, "Bank"), GoldenBank());

  OrbaBank back;
  // The bank name is compared without regard to case too.
  ASSERT_EQ(back.LoadBankBytes(GoldenBank().data(), GoldenBank().size(), "BANK", nullptr), 1);
  ASSERT_EQ(back.SelectAccount("acc"), 1);
  EXPECT_EQ(back.GetInt("HP", 0), 7);
  EXPECT_STREQ(back.GetString("nm", ""), "x");
  ASSERT_EQ(back.SelectBoxByName("bx"), 1);
  EXPECT_EQ(ReadBox(&back), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BankFile, RoundTripPackedAndUnpacked) {
  OrbaBank bank;
  BankFillSample(&bank);
  // Both forms must load to the same content, so each check runs twice; the trace tells which pass
  // failed.
  for (int pack : {0, 1}) {
    SCOPED_TRACE(pack);
    std::vector<uint8_t> bytes = Build(bank, pack);
    OrbaBank back;
    ASSERT_EQ(back.LoadBankBytes(bytes.data(), bytes.size(), "save", nullptr), 1);
    ASSERT_EQ(back.Data()->accounts.size(), 2u);
    ASSERT_EQ(back.SelectAccount("SUMMARY"), 1);
    // Items come back grouped by type; the unset one and the empty box are gone.
    const auto& items = back.Data()->accounts[0].items;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "Mission");
    EXPECT_EQ(items[1].name, "GameTime");
    EXPECT_EQ(items[2].name, "Map");
    EXPECT_EQ(back.GetInt("Mission", 0), 12);
    EXPECT_EQ(back.GetDouble("GameTime", 0), 1234.5);
    EXPECT_STREQ(back.GetString("Map", ""), "Two Rivers");
    EXPECT_EQ(back.HasItem("Never Set"), 0);
    EXPECT_EQ(back.FindBoxByName("Empty", 0), -1);
    ASSERT_EQ(back.SelectBoxByName("Minimap"), 1);
    EXPECT_EQ(ReadBox(&back), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // This key has its top bit set, so it must survive as a full 32-bit value.
    ASSERT_EQ(back.SelectBoxByKey(0x8000002A), 1);
    EXPECT_EQ(ReadBox(&back), (std::vector<uint8_t>{'k', 'e', 'y'}));
    ASSERT_EQ(back.SelectAccount("units"), 1);
    EXPECT_EQ(back.GetInt("Count", 0), 250);
    ASSERT_EQ(back.SelectBoxByName("States"), 1);
    EXPECT_EQ(back.GetBoxSize(), 200 * 18);
    // Loaded boxes have their cursor at the start.
    char first[5];
    EXPECT_EQ(back.ReadBox(first, 5), 5);
    EXPECT_EQ(std::string(first, 5), "unit ");
    // Saving what was read gives the same bytes again.
    EXPECT_EQ(Build(back, pack), bytes);
  }
}

TEST(BankFile, PackingFlagsAndSizes) {
  OrbaBank bank;
  BankFillSample(&bank);
  std::vector<uint8_t> plain = Build(bank, 0), packed = Build(bank, 1);
  EXPECT_LT(packed.size(), plain.size());
  // The second account ("Units") holds a repetitive box, so its body packs; its block size
  // is the header plus one ZBLK block.
  uint32_t first = 34 + plain[34] + (plain[35] << 8);
  auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
  };
  // Offset 24 in an account header is the body's packed flag, 0 here because packing was not asked
  // for.
  EXPECT_EQ(u32(plain, first + 24), 0u);
  // The first account may differ in size between the two banks, so the second one's position is
  // worked out again from the packed bank's own block size.
  size_t unitsAt = 34 + u32(packed, 34);
  ASSERT_EQ(u32(packed, unitsAt + 24), 1u);
  const uint8_t* block = packed.data() + unitsAt + 32;
  EXPECT_EQ(std::memcmp(block, "ZBLK", 4), 0);
  // 32 bytes of account header, 19 of ZBLK header, then the packed data, whose length stands at
  // offset 7 of the block.
  EXPECT_EQ(u32(packed, unitsAt), 32 + 19 + u32(packed, unitsAt + 32 + 7));
  // Unpacking must give back just the body, so the size is compared with the plain block less its
  // 32-byte header.
  EXPECT_EQ(Zblk_GetUnpackedSize(block, u32(packed, unitsAt) - 32), u32(plain, first) - 32);
  // The string table repeats "unit" names and so packs in both.
  EXPECT_EQ(u32(plain, 24), 1u);
  EXPECT_EQ(u32(packed, 24), 1u);
}

TEST(BankFile, EmptyAccountsAndSingleAccountOpen) {
  OrbaBank bank;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(bank.BuildBankBytes("x", 0, &bytes), 0);  // no bank data
  bank.NewBank();
  EXPECT_EQ(bank.BuildBankBytes("x", 0, &bytes), 0);  // no accounts
  // Neither this account nor the next has anything to store: one is bare, the other holds an unset
  // item and an empty box. Both are left out of the saved bytes, so Real comes back as account 0.
  bank.SelectAccount("Nothing");
  bank.SelectAccount("OnlyUnset");
  bank.FindItem("u", 1);
  bank.SelectBoxByName("empty");
  bank.SelectAccount("Real");
  bank.SetInt("v", 1);
  bank.SelectAccount("Other");
  bank.SetInt("w", 2);
  bytes = Build(bank, 0);

  OrbaBank back;
  // A null bank name accepts a bank of any name, and a null account name loads every account.
  ASSERT_EQ(back.LoadBankBytes(bytes.data(), bytes.size(), nullptr, nullptr), 1);
  ASSERT_EQ(back.Data()->accounts.size(), 2u);
  EXPECT_EQ(back.Data()->accounts[0].name, "Real");

  ASSERT_EQ(back.LoadBankBytes(bytes.data(), bytes.size(), nullptr, "OTHER"), 1);
  ASSERT_EQ(back.Data()->accounts.size(), 1u);
  EXPECT_EQ(back.GetInt("w", 0), 2);  // the loaded account is current
  // A wrong bank name refuses the load and keeps what the previous load brought in.
  EXPECT_EQ(back.LoadBankBytes(bytes.data(), bytes.size(), "Elsewhere", nullptr), 0);
  EXPECT_EQ(back.Data()->accounts.size(), 1u);
}

TEST(BankFile, TwoRecordsOfOneBoxOverwriteFromTheStart) {
  // Two records name box bx: the first brings 1, 2, 3, the second (one byte further on)
  // 2, 3, which the reader writes again from the box's start.
  BankByteWriter w;
  // The table position is 34 + 75 = 109, and the 75 is 32 of header, 8 for hp, two box records of
  // 16 and 3 data bytes, which therefore start at 106.
  w.Text("ORBABANK").U32(0).U32(109).U32(34).U32(1).U32(0).Zeros(6);
  w.U32(75).U32(5).U32(1).U32(0).U32(0).U32(2).U32(0).U32(0);
  w.U32(9).U32(7);
  w.U32(12).U32(0).U32(106).U32(3).U32(12).U32(0).U32(107).U32(2).Bytes({1, 2, 3});
  w.CString("Bank").CString("Acc").CString("hp").CString("bx");
  OrbaBank back;
  ASSERT_EQ(back.LoadBankBytes(w.Data().data(), w.Size(), nullptr, nullptr), 1);
  back.SelectAccount("Acc");
  ASSERT_EQ(back.SelectBoxByName("bx"), 1);
  // The second record puts 2, 3 over 1, 2 and does not shorten the box, so the third byte stays
  // from the first record.
  EXPECT_EQ(ReadBox(&back), (std::vector<uint8_t>{2, 3, 3}));
}

TEST(BankFile, DamagedBanksAreRefusedAndLeaveTheBankAlone) {
  const std::vector<uint8_t> golden = GoldenBank();
  // Copies the golden bytes and replaces one 32-bit field, so each case differs from a loadable
  // bank in a single value.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = golden;
    BankPatchU32(&b, at, v);
    return b;
  };
  OrbaBank sample;
  BankFillSample(&sample);
  std::vector<uint8_t> packed = Build(sample, 1);
  size_t unitsAt = 34 + (packed[34] | packed[35] << 8);
  std::vector<uint8_t> badBody = packed;
  // Skips the 32-byte account header and goes 30 bytes into the ZBLK block, past its 19-byte
  // header and into the packed data.
  badBody[unitsAt + 32 + 30] ^= 0x5A;  // a packed byte: the block's checksum fails
  std::vector<uint8_t> badTable = packed;
  badTable.back() ^= 0x5A;
  std::vector<uint8_t> hugeTable = packed;
  size_t tableAt = hugeTable[12] | hugeTable[13] << 8 | hugeTable[14] << 16;
  BankPatchU32(&hugeTable, tableAt + 11, 0xFFFFFFF0u);  // claims to unpack to 4 GB
  std::vector<uint8_t> notZblk = golden;
  BankPatchU32(&notZblk, 34 + 24, 1);  // an unpacked body flagged as packed
  std::vector<uint8_t> noNul = golden;
  noNul.back() = 'x';  // the last string runs off the end of the table
  // Three keyed boxes whose records each claim the whole 52-byte body: copied out, they
  // would hold three times what the file holds.
  BankByteWriter overlap;
  // The body is three 16-byte records and 4 data bytes, 52 in all, from 66 to 118. Name 0xFFFFFFFF
  // marks a box that has a key instead of a name. Each range is valid alone; only the total, 156
  // bytes, gives the bank away.
  overlap.Text("ORBABANK").U32(0).U32(118).U32(34).U32(1).U32(0).Zeros(6);
  overlap.U32(84).U32(5).U32(0).U32(0).U32(0).U32(3).U32(0).U32(0);
  for (uint32_t key = 1; key <= 3; ++key) overlap.U32(0xFFFFFFFFu).U32(key).U32(66).U32(52);
  overlap.Bytes({1, 2, 3, 4}).CString("Bank").CString("Acc");
  // Three string items whose values all point at one 40-character string of the table.
  BankByteWriter shared;
  // Every offset is valid, but three copies of the value at 15 need 123 bytes with their NULs,
  // from a table of 56.
  shared.Text("ORBABANK").U32(0).U32(90).U32(34).U32(1).U32(0).Zeros(6);
  shared.U32(56).U32(5).U32(0).U32(0).U32(3).U32(0).U32(0).U32(0);
  shared.U32(9).U32(15).U32(11).U32(15).U32(13).U32(15);
  shared.CString("Bank").CString("Acc").CString("a").CString("b").CString("c").CString(std::string(40, 'v'));

  // Offsets refer to GoldenBank: 34 starts the account header, 66 hp, 74 nm, 82 the box record.
  // Many values sit just past a limit: block size 68 ends at 102, past the table's start at 101,
  // and name offset 20 equals the table's size. The huge ones aim at 32-bit overflow: box position
  // 0xFFFFFFFF plus size 3 would wrap to 2 and look small.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than a header", std::vector<uint8_t>(golden.begin(), golden.begin() + 33)},
      {"wrong magic",
       [&] {
         auto b = golden;
         b[0] = 'X';
         return b;
       }()},
      {"wrong version", patched(20, 2)},
      {"string table past the end", patched(12, 500)},
      {"string table inside the header", patched(12, 20)},
      {"first account past the table", patched(16, 102)},
      {"first account inside the header", patched(16, 0)},
      {"block size 0", patched(34, 0)},
      {"block size below a header", patched(34, 31)},
      {"block size past the table", patched(34, 68)},
      {"truncated inside an account", std::vector<uint8_t>(golden.begin(), golden.begin() + 60)},
      {"account name past the table", patched(38, 20)},
      {"bank name past the table", patched(8, 1000)},
      {"item counts past the body", patched(42, 3)},
      {"huge item counts", patched(46, 0x20000000)},
      {"box count past the body", patched(54, 2)},
      {"item name past the table", patched(66, 400)},
      {"string value past the table", patched(78, 0xFFFFFFFFu)},
      {"box name past the table", patched(82, 21)},
      {"box position before the body", patched(90, 60)},
      {"box data past the body", patched(94, 4)},
      {"box position past the body", patched(90, 0xFFFFFFFFu)},
      {"boxes hold more than the body", overlap.Data()},
      {"strings used more often than the table holds them", shared.Data()},
      {"table without NUL", noNul},
      {"unpacked body flagged packed", notZblk},
      {"bad packed body", badBody},
      {"bad packed table", badTable},
      {"table claims a huge size", hugeTable},
  };
  // Each case loads over a bank that already has content, so a load that clears or half fills the
  // bank before it fails is caught as well.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OrbaBank bank;
    bank.NewBank();
    bank.SelectAccount("Keep");
    bank.SetInt("k", 1);
    EXPECT_EQ(bank.LoadBankBytes(c.bytes.data(), c.bytes.size(), nullptr, nullptr), 0);
    ASSERT_EQ(bank.Data()->accounts.size(), 1u);
    EXPECT_EQ(bank.Data()->accounts[0].name, "Keep");
    EXPECT_EQ(bank.GetInt("k", 0), 1);
  }
}

TEST(BankAudit, TextDump) {
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Summary");
  bank.SetInt("Mission", 12);
  bank.SetDouble("GameTime", 1234.5);
  bank.SetString("Map", "Two Rivers");
  // Creates an item without a value. The audit shows it, and the empty box too, although a save
  // leaves both out.
  bank.FindItem("Never Set", 1);
  bank.SetInt("Neg", -2);
  bank.SelectBoxByName("Minimap");
  bank.WriteBox("12345678", 8);
  // The audit prints keys as signed numbers: 0x8000002A is 2147483690, less 4294967296 gives
  // -2147483606.
  bank.SelectBoxByKey(0x8000002A);
  bank.WriteBox("key", 3);
  bank.SelectBoxByName("Empty");
  bank.SelectAccount("Units");
  EXPECT_EQ(bank.AuditText(),
            "OrbaBank Audit File\n\n"
            "Number of accounts: 2\n\n"
            "Account:  \"Summary\"\n{\n"
            "   Item \"Mission\" Integer:  12 (0x0000000c)\n"
            "   Item \"GameTime\" Double:  1234.500000\n"
            "   Item \"Map\" String:  \"Two Rivers\"\n"
            "   Item \"Never Set\" Uninitialized or Unknown\n"
            "   Item \"Neg\" Integer:  -2 (0xfffffffe)\n"
            "\n"
            "   Safe-Deposit Box \"Minimap\" contains 8 bytes\n"
            "   Safe-Deposit Box #-2147483606 contains 3 bytes\n"
            "   Safe-Deposit Box \"Empty\" contains 0 bytes\n"
            "}\n\n"
            "Account:  \"Units\"\n{\n"
            "\n"
            "}\n\n"
            "----------EOF----------\n");
}

// Gives each test a directory of its own, named after the test, so that tests using the same file
// names don't meet.
class BankFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kelvane_bank_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that stopped before TearDown may have left, since a stale file could make
    // a check pass.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Opens in binary mode so the bytes compare exactly. A file that can't be opened gives an empty
  // string, not an error.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(BankFiles, SaveOpenAndAudit) {
  OrbaBank bank;
  BankFillSample(&bank);
  std::string path = Path("game.sav");
  // The last argument asks for the audit text as well, written beside the bank with the extension
  // replaced by .dmq.
  ASSERT_EQ(bank.SaveBank(path.c_str(), "Save", 1, 1), 1);
  std::string saved = Slurp(path);
  std::vector<uint8_t> expected = Build(bank, 1);
  EXPECT_EQ(saved, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(Slurp(Path("game.dmq")), bank.AuditText());

  OrbaBank back;
  ASSERT_EQ(back.OpenBank(path.c_str(), "SAVE", "units"), 1);
  ASSERT_EQ(back.Data()->accounts.size(), 1u);
  EXPECT_EQ(back.GetInt("Count", 0), 250);
  // Neither a file that isn't there nor a wrong bank name disturbs the account already loaded, as
  // the count at the end confirms.
  EXPECT_EQ(back.OpenBank(Path("missing.sav").c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(back.OpenBank(path.c_str(), "Other", nullptr), 0);
  EXPECT_EQ(back.Data()->accounts.size(), 1u);
}

TEST_F(BankFiles, FailedWriteKeepsTheOldSave) {
  OrbaBank small;
  small.NewBank();
  small.SelectAccount("Old");
  small.SetInt("v", 1);
  std::string path = Path("slot.sav");
  ASSERT_EQ(small.SaveBank(path.c_str(), "Save", 0, 0), 1);
  const std::string old = Slurp(path);

  OrbaBank big;
  big.NewBank();
  big.SelectAccount("New");
  big.SelectBoxByName("data");
  std::vector<uint8_t> noise(64 * 1024);
  // Fills the box with varied bytes. The bank is saved unpacked, so the file needs more than 64
  // KB, far above the 4096-byte limit set below.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
  big.WriteBox(noise.data(), int32_t(noise.size()));
  // A file size limit below the new bank stands for a full disk.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // afterwards.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept and checked after the limit is lifted, because the limit covers the whole
  // process and would also hit a test log written to a file. SIGXFSZ is ignored meanwhile, as by
  // default it ends the process instead of letting the write fail.
  int result = big.SaveBank(path.c_str(), "Save", 0, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Slurp(path), old);
  OrbaBank back;
  ASSERT_EQ(back.OpenBank(path.c_str(), "Save", nullptr), 1);
  EXPECT_EQ(back.SelectAccount("Old"), 1);
}

TEST_F(BankFiles, OpenFromAnArchive) {
  OrbaBank bank;
  bank.NewBank();
  bank.SelectAccount("Compatability");
  bank.SetInt("Checksum", 77);
  fs::create_directories(dir_ / "data" / "units");
  ASSERT_EQ(bank.SaveBank(Path("data/units/tank.ovr").c_str(), "ZK Unit Override", 0, 0), 1);
  std::string archive = Path("override.rmq");
  ASSERT_EQ(File_BuildArchive(Path("data").c_str(), archive.c_str(), nullptr, 0, 1), 1);
  // With the loose files gone, the bank can only come from the archive.
  fs::remove_all(dir_ / "data");
  OPENRIDUDEVA* mounted = File_MountArchive(archive.c_str(), 0);
  ASSERT_NE(mounted, nullptr);
  OrbaBank back;
  // The path is relative to the archived data directory, and neither the backslash nor the
  // capitals keep it from matching units/tank.ovr. The result is checked after unmounting, since a
  // failed ASSERT returns at once and would leave the archive mounted for later tests.
  int opened = back.OpenBank("units\\TANK.OVR", "zk unit override", "compatability");
  File_UnmountArchive(mounted);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(back.GetInt("Checksum", 0), 77);
}

}  // namespace
