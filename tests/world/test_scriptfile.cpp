// Unit-script files: the reader's checks, the checksum registry, and the assembler.
#include "world/scriptfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "tests/support/script_asm.h"
#include "tests/support/script_recorder.h"
#include "tests/support/tempdir.h"
#include "world/script.h"

namespace {

// The tests below count on this layout: Create fills code words 0 to 2, Killed starts at word 3,
// and its Jump takes words 5 and 6, seven words in all. A change to the functions, pieces or
// statics here changes the numbers expected there.
const char kSmall[] = R"(
.statics 3
.piece base turret
func Create
  Push 1
  Return
func Killed
  Push 2
loop:
  Jump loop
)";

// Neither helper checks its bounds, so four bytes must remain in the vector from `at` on.
void Poke(std::vector<uint8_t>* bytes, size_t at, uint32_t v) { std::memcpy(bytes->data() + at, &v, 4); }
uint32_t Peek(const std::vector<uint8_t>& bytes, size_t at) { return ScriptFile_Word(bytes.data() + at); }

TEST(ScriptFileReader, ReadsTheHeaderTablesAndNames) {
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(kSmall);
  ScriptFilePtr file(ScriptFile_LoadBytes(bytes.data(), bytes.size(), "small"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->functionCount, 2);
  EXPECT_EQ(file->pieceCount, 2);
  EXPECT_EQ(file->staticCount, 3);
  ASSERT_EQ(file->functionNames.size(), 2u);
  EXPECT_STREQ(file->functionNames[1], "Killed");
  EXPECT_STREQ(file->pieceNames[1], "turret");
  EXPECT_EQ(ScriptFile_FunctionStart(file.get(), 0), 0);
  EXPECT_EQ(ScriptFile_FunctionStart(file.get(), 1), 3);  // after Push 1 (two words) and Return
  EXPECT_EQ(file->codeWords, 7u);
  // Killed's Push and its operand take words 3 and 4, so word 5 must hold the jump; each word is
  // four bytes.
  EXPECT_EQ(ScriptFile_Word(file->code + 4 * 5), uint32_t(OpJump));
  EXPECT_EQ(ScriptFile_GetChecksum(file.get()), Math_Checksum(bytes.data(), bytes.size()));
}

// One fault put into an otherwise good file: `value` overwrites the 32-bit word at `offset`,
// unless the case cuts the file short.
struct Damage {
  const char* name;
  size_t offset;  // SIZE_MAX: cut the file to `value` bytes
  uint32_t value;
};

// Each case starts from a new copy of the good file, so a refusal comes from that one fault. Many
// values sit just past a limit: 0x2B is one byte less than the header, whose last word is at 0x28,
// and a function start of 7 is the first index after the seven code words (0 to 6).
TEST(ScriptFileReader, RefusesDamagedFiles) {
  const std::vector<uint8_t> good = ScriptAsm_AssembleOrDie(kSmall);
  const uint32_t size = uint32_t(good.size());
  // The table offsets are read from the assembled file, so the cases below still hit their targets
  // if the assembler places the tables elsewhere.
  const uint32_t names = Peek(good, 0x1C), pieces = Peek(good, 0x20);
  const Damage damages[] = {
      {"shorter than the header", SIZE_MAX, 0x2B},
      {"function count past the file", 0x04, 0x40000000},
      {"piece count past the file", 0x08, 1000},
      {"too many statics", 0x10, kScriptMaxStatics + 1},
      {"8-byte table past the file", 0x14, 200},
      {"start table past the file", 0x18, size - 4},
      {"name table past the file", 0x1C, 0xFFFFFFF0u},
      {"piece table past the file", 0x20, size},
      {"code past the file", 0x24, size + 1},
      {"function start past the code", Peek(good, 0x18) + 4, 7},
      {"name offset past the file", names, size},
      {"piece name offset past the file", pieces + 4, 0xFFFFFFFFu},
      {"name without its zero", pieces + 4, size - 1},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bytes = good;
    if (d.offset == SIZE_MAX) bytes.resize(d.value);
    else Poke(&bytes, d.offset, d.value);
    // This case needs two changes. The poked offset, size - 1, still lies inside the file; only
    // with the last byte overwritten is there no zero left between the name's start and the end.
    if (std::strcmp(d.name, "name without its zero") == 0) bytes.back() = 'x';
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScriptFile_LoadBytes(bytes.data(), bytes.size(), "bad"), nullptr) << d.name;
    // The message must carry the name given to the loader, here "bad", as well as the null result.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Script file bad"), std::string::npos) << d.name;
  }
  EXPECT_EQ(ScriptFile_LoadBytes(good.data(), 0, "empty"), nullptr);
}

TEST(ScriptFileReader, EightByteTableEntriesAreChecked) {
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(kSmall);
  // Two entries placed over the start of the code's words: {7, offset 0} and {9, offset past}.
  const uint32_t at = Peek(bytes, 0x24);
  // The word at 0x14 counts the 8-byte entries and the one at 0x28 says where they start. Two
  // entries take 16 of the code's 28 bytes, and the file still loads with its opcodes overwritten,
  // so loading does not depend on valid instructions.
  Poke(&bytes, 0x14, 2);
  Poke(&bytes, 0x28, at);
  std::vector<uint8_t> ok = bytes;
  Poke(&ok, at, 7);
  Poke(&ok, at + 4, 0);
  Poke(&ok, at + 8, 9);
  Poke(&ok, at + 12, uint32_t(ok.size()));
  ScriptFilePtr file(ScriptFile_LoadBytes(ok.data(), ok.size(), "table"));
  ASSERT_TRUE(file);
  ASSERT_EQ(file->table.size(), 2u);
  EXPECT_EQ(file->table[0].value, 7u);
  EXPECT_EQ(file->table[0].data, file->block);
  // An offset equal to the file's size is accepted and gives a pointer just past the last byte;
  // one byte more, poked below, is refused.
  EXPECT_EQ(file->table[1].data, file->block + file->size);
  Poke(&ok, at + 12, uint32_t(ok.size() + 1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ScriptFile_LoadBytes(ok.data(), ok.size(), "table"), nullptr);
  testing::internal::GetCapturedStderr();
}

TEST(ScriptFileReader, LoadsFromDiskAndTheRegistryForgetsUnloadedFiles) {
  TempDir dir;
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(kSmall);
  std::string path = dir.File("tank.usc");
  ASSERT_EQ(File_SaveWhole(path.c_str(), bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
  // Held as a raw pointer because the test unloads it by hand; a ScriptFilePtr would release it a
  // second time.
  ScriptFile* file = ScriptFile_Load(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ScriptFile_GetChecksum(file), Math_Checksum(bytes.data(), bytes.size()));
  ScriptFile_Unload(file);
  ScriptFile_Unload(nullptr);
  EXPECT_EQ(ScriptFile_Load(dir.File("missing.usc").c_str()), nullptr);
  std::string empty = dir.File("empty.usc");
  File_SaveWhole(empty.c_str(), "", 0);
  EXPECT_EQ(ScriptFile_Load(empty.c_str()), nullptr);
  // A record the registry never saw is entered with 0.
  ScriptFile stranger{};
  // This record lives on the stack and was never loaded, so asking for its checksum must give 0
  // and not fail.
  EXPECT_EQ(ScriptFile_GetChecksum(&stranger), 0u);
}

TEST(ScriptFileReader, MachineTakesTheChecksumAndSizesItsState) {
  ScriptFilePtr file = Fixture_LoadScript(kSmall);
  RecordingScriptMachine m(file.get());
  EXPECT_EQ(m.Checksum(), ScriptFile_GetChecksum(file.get()));
  // The fixed 1320 bytes are the checksum (4), eight thread records of 164 (1312) and the running
  // count (4). Three statics add 12 and two pieces 216, which makes 1548.
  EXPECT_EQ(m.SaveSize(), 1320 + 4 * 3 + 108 * 2);
  EXPECT_EQ(m.TickRate(), 30);
}

// --- The assembler ---------------------------------------------------------------------------

TEST(ScriptAssembler, DisassemblyAssemblesToTheSameBytes) {
  // The comparison is on bytes, not text, so the disassembler may choose its own spelling but must
  // lose nothing. The word 0x10063000 followed by 4 and 0 shows why: Discard writes 0 as its first
  // operand, so printing that instruction as a plain Discard would lose the 4.
  const char* sources[] = {
      kSmall,
      // Non-canonical words, numeric operands and calls by number survive as written.
      ".piece a\nfunc F\n.word 0x10021FF9 42\n.word 0x12345678\nPush -7\nMovePiece 9 4\n"
      "StartScript 5 1\nCallScript F 0\nJumpIfZero 1\n.word 0x10063000 4 0\nDiscard 3\n",
  };
  for (const char* source : sources) {
    std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(source);
    std::string text;
    ASSERT_TRUE(ScriptAsm_Disassemble(bytes.data(), bytes.size(), &text));
    std::vector<uint8_t> again;
    std::string error;
    ASSERT_TRUE(ScriptAsm_Assemble(text, &again, &error)) << error << "\n" << text;
    EXPECT_EQ(again, bytes) << text;
  }
}

TEST(ScriptAssembler, WritesTheOpcodeWordsAndOperands) {
  std::vector<uint8_t> bytes = ScriptAsm_AssembleOrDie(
      ".piece a b\nfunc F\nPushLocal 3\nPopStatic 1\nTurnPiece b z\nDiscard 2\nfunc G\nStartScript F 4\n");
  ScriptFilePtr file(ScriptFile_LoadBytes(bytes.data(), bytes.size(), "words"));
  ASSERT_TRUE(file);
  // Names become indexes: piece b is 1, axis z is 2 and function F is 0. Discard 2 takes three
  // words, with a 0 before its count.
  const uint32_t expected[] = {0x10021002, 3, 0x10023004, 1, 0x10002000, 1, 2,
                               0x10063000, 0, 2, 0x10061000, 0, 4};
  // This must stop the test on a mismatch, since the loop below reads as many words as `expected`
  // holds.
  ASSERT_EQ(file->codeWords, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(ScriptFile_Word(file->code + 4 * i), expected[i]) << i;
  // F's four instructions take 2 + 2 + 3 + 3 words, so G starts at word 10.
  EXPECT_EQ(ScriptFile_FunctionStart(file.get(), 1), 10);
}

TEST(ScriptAssembler, ReportsErrorsWithTheirLine) {
  const struct {
    const char* source;
    const char* error;
  } cases[] = {
      {"func F\nFrobnicate\n", "line 2: unknown mnemonic Frobnicate"},
      {"func F\nJump nowhere\n", "line 2: cannot resolve operand nowhere"},
      {"func F\nPush\n", "line 2: Push takes 1 operands"},
      {"func F\na:\na:\nReturn\n", "line 3: bad or repeated label a"},
      {"func F\nReturn\nfunc F\nReturn\n", "line 3: function F defined twice"},
      {".piece a\nfunc F\nShowPiece turret\n", "line 3: cannot resolve operand turret"},
      {"func F\n", "line 0: function F has no code"},
      {".statics -1\n", "line 1: .statics needs a count"},
      {"func F\n.word 1 zz\n", "line 2: bad word zz"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(ScriptAsm_Assemble(c.source, &out, &error)) << c.source;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ScriptAssembler, DemoTankAssemblesAndAnswersItsQueries) {
  std::string text = ReadWholeFile(std::string(KELVANE_SOURCE_DIR) + "/demo/src/scripts/demotank.kas");
  ASSERT_FALSE(text.empty());
  ScriptFilePtr file = Fixture_LoadScript(text);
  ASSERT_TRUE(file);
  RecordingScriptMachine m(file.get());
  for (const char* name : {"Create", "StartMoving", "StopMoving", "AimPrimary", "FirePrimary",
                           "QueryPrimary", "AimFromPrimary", "SweetSpot", "Killed"})
    EXPECT_GE(m.FindScript(name), 0) << name;
  // Starts at -1 so that a script that never writes its result cannot pass for one that answers 3.
  int32_t piece = -1;
  m.CallScript("QueryPrimary", &piece, nullptr, nullptr, nullptr);
  EXPECT_EQ(piece, 3);
  ASSERT_EQ(m.StartScriptNoArgs("Create", nullptr, 1), 1);
  RecordingCallback aimed;
  m.StartScript("AimPrimary", &aimed, 1, 2, 5460, 1000, 0, 0);
  // Stops at the callback's first value or after 40 ticks, so a script that never finishes aiming
  // fails the next check instead of hanging the test.
  for (int tick = 0; tick < 40 && aimed.values.empty(); ++tick) m.RunAll(1);
  EXPECT_EQ(aimed.values, std::vector<int32_t>{1});
  EXPECT_EQ(m.pieces[1].angle[1], 5460);
  // Angles wrap at 65536, so a turn of -1000 about x is held as 64536. The heading of 5460 goes to
  // piece 1 about y, the pitch of 1000 to piece 2 with its sign reversed.
  EXPECT_EQ(m.pieces[2].angle[0], 65536 - 1000);
}

}  // namespace
