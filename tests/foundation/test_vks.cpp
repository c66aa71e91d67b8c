/*
 * Checks the .vks parser, its comment blanking, block checksums, value getters, cursor and file
 * loading. A load turns text into a tree of named blocks under a root node. Vks_SelectBlock or
 * Vks_SelectBlockByIndex then moves the document's cursor one level down, from the root if there
 * is no cursor, and the getters read keys from the node they are given. A failed selection leaves
 * no cursor. Parse errors are fatal, so the tests that expect one hold a FatalTrap, which makes
 * them arrive as exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "foundation/archive.h"
#include "foundation/vks.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/vks_text.h"

namespace {

// The name "test.vks" shows up in the fatal text, so it must agree with the one in Expected.
void Load(VksDocument* doc, const std::string& text) {
  Vks_LoadMemory(doc, text.data(), text.size(), 0, "test.vks");
}

// Gives the fatal text of a failed parse, or an empty string when the text parses. The trap has to
// be in place before Load runs.
std::string ParseError(const std::string& text) {
  FatalTrap trap;
  VksDocument doc;
  try {
    Load(&doc, text);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "";
}

// block is the innermost block still open where the parse stops, or "root" outside of them all.
std::string Expected(const char* reason, const char* block) {
  return std::string("Parse error in .VKS File! ") + reason + " - name = '" + block +
         "' from file test.vks";
}

// A plain statement of the block checksum: four byte accumulators.
uint32_t ReferenceChecksum(const std::string& s) {
  uint32_t s1 = 0, x1 = 0, x2 = 0, s2 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Read as unsigned, since a negative char would carry bits above the eighth into x2. pos
    // starts again at 0 after 256 bytes.
    uint32_t b = (unsigned char)s[i], pos = i % 256;
    s1 = (s1 + (b ^ pos)) % 256;
    x1 = (x1 ^ ((b + pos) % 256));
    x2 ^= b;
    s2 = (s2 + b) % 256;
  }
  return x1 << 24 | s1 << 16 | x2 << 8 | s2;
}

struct EdgeCase {
  const char* what;
  std::string text;
  std::string error;  // the whole fatal text, empty when the text parses
  // Null for texts that must fail, and where it is enough that the text parses.
  std::function<void(VksDocument&)> check;
};

TEST(VksParse, EdgeCases) {
  const EdgeCase cases[] = {
      {"block and key lookup ignore letter case", "[A]\n{\n x=1;\n}\n", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "a"), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "X", 5), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "y", 5), 5);
       }},
      {"blocks of the same name stay in order", "[B]{v=1;}[b]{v=2;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_GetChildCount(d.root.get()), 2);
         EXPECT_STREQ(Vks_GetNodeName(Vks_GetChild(d.root.get(), 0)), "B");
         EXPECT_STREQ(Vks_GetNodeName(Vks_GetChild(d.root.get(), 1)), "b");
         ASSERT_EQ(Vks_SelectBlock(&d, "b"), 1);
         // Among blocks of the same name the first is selected, unlike keys, where the last one
         // wins.
         EXPECT_EQ(Vks_GetInt(d.cursor, "v", 0), 1);
       }},
      {"a key repeated in another case is kept beside the first", "[A]{K=1;k=2;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "A"), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "K", 0), 2);
         EXPECT_EQ(Vks_GetKeyCount(d.cursor), 2);
       }},
      {"a key repeated exactly replaces its value", "[A]{K=1;K=2;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "A"), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "k", 0), 2);
         EXPECT_EQ(Vks_GetKeyCount(d.cursor), 1);
       }},
      {"the last of three case variants wins", "[A]{K=1;k=2;K=3;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "A"), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "k", 0), 3);
         // Three keys and not two: K=3 does not take over the entry of K=1 once k=2 stands between
         // them.
         EXPECT_EQ(Vks_GetKeyCount(d.cursor), 3);
       }},
      {"names, keys and values are trimmed, inner blanks kept",
       "\t[ my block ]\r\n{ my key \t=  some  value \r\n;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "my block"), 1);
         EXPECT_STREQ(Vks_GetString(d.cursor, "MY KEY"), "some  value");
       }},
      {"a comment inside a value takes its ';'", "[A]{x = a//b;\n}",
       Expected("Data field - ';' not found", "A"), nullptr},
      {"a comment inside a value reaches to a later ';'", "[A]{x=a//b;\ny=2;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "A"), 1);
         // The four blanks were "//b;". With that ';' gone the value runs on to the next one and
         // swallows y.
         EXPECT_STREQ(Vks_GetString(d.cursor, "x"), "a    \ny=2");
         EXPECT_EQ(Vks_GetString(d.cursor, "y"), nullptr);
       }},
      {"block comments vanish", "[A]{x=1/* = 7; */;/**/y=2;}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "A"), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "x", 0), 1);
         EXPECT_EQ(Vks_GetInt(d.cursor, "y", 0), 2);
       }},
      {"an unterminated comment blanks the rest", "[A]{x=1;} /* [B]{y=2;}", "",
       [](VksDocument& d) { EXPECT_EQ(Vks_GetChildCount(d.root.get()), 1); }},
      {"an unterminated comment inside a block", "[A]{x=1; /* }",
       Expected("End of file - nextblock not zero", "A"), nullptr},
      {"the end of the text inside a nested block", "[A]{[B]{x=1;}",
       Expected("End of file - nextblock not zero", "A"), nullptr},
      {"a top-level '}' ends the document quietly", "x=1; } [B]{}", "",
       [](VksDocument& d) {
         // What stood before the '}' stays in the root, and the [B] after it is not parsed.
         EXPECT_EQ(Vks_GetChildCount(d.root.get()), 0);
         EXPECT_EQ(Vks_GetInt(d.root.get(), "x", 0), 1);
       }},
      {"an empty block", "[E]{}", "",
       [](VksDocument& d) {
         ASSERT_EQ(Vks_SelectBlock(&d, "e"), 1);
         EXPECT_EQ(d.cursor->checksum, 0);
         EXPECT_EQ(Vks_GetKeyCount(d.cursor), 0);
       }},
      {"an empty document", "", "",
       [](VksDocument& d) {
         ASSERT_NE(d.root, nullptr);
         EXPECT_STREQ(Vks_GetNodeName(d.root.get()), "root");
       }},
      {"no closing ']'", "[A{x=1;}", Expected("Sub-record - closing ']' not found", "root"),
       nullptr},
      {"no opening '{'", "[A] x=1;", Expected("Sub-record - opening '{' not found", "root"),
       nullptr},
      {"no '='", "[A]{[B]{ junk }}", Expected("Data field - '=' not found", "B"), nullptr},
      {"no ';'", "x=1", Expected("Data field - ';' not found", "root"), nullptr},
      {"an '=' is searched past the block's end", "[A]{ junk } x=1;",
       Expected("End of file - nextblock not zero", "A"), nullptr},
      {"nesting at the limit", VksNestedText(kVksMaxDepth), "", nullptr},
      {"nesting past the limit", VksNestedText(kVksMaxDepth + 1),
       Expected("Sub-record - nested too deeply", "n"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseError(c.text), c.error);
    // The second Load builds the tree for check and has no trap around it, so a text that must
    // fail needs a null check.
    if (c.check) {
      VksDocument doc;
      Load(&doc, c.text);
      c.check(doc);
    }
  }
}

TEST(VksParse, NestedBlocksAndChildLookup) {
  VksDocument doc;
  Load(&doc, VksWriter()
                 .Open("UNITINFO")
                 .Set("Name", "Tank")
                 .Open("Weapons")
                 .Set("primary", "gun")
                 .Close()
                 .Open("weapons")
                 .Close()
                 .Close()
                 .Text());
  ASSERT_EQ(Vks_SelectBlock(&doc, "unitinfo"), 1);
  VksNode* unit = Vks_GetCursor(&doc);
  EXPECT_EQ(Vks_GetChildCount(unit), 2);
  EXPECT_EQ(Vks_FindChild(unit, "WEAPONS"), Vks_GetChild(unit, 0));
  EXPECT_EQ(Vks_GetChild(unit, 2), nullptr);
  EXPECT_EQ(Vks_GetChild(unit, -1), nullptr);
  EXPECT_EQ(Vks_FindChild(unit, "armour"), nullptr);
  // The search starts from the cursor, so it looks inside UNITINFO. Two children fit the name, and
  // the first, which has the key, is taken.
  ASSERT_EQ(Vks_SelectBlock(&doc, "weapons"), 1);
  EXPECT_STREQ(Vks_GetString(Vks_GetCursor(&doc), "PRIMARY"), "gun");
}

TEST(VksParse, SecondLoadReplacesTree) {
  VksDocument doc;
  Load(&doc, "[A]{}");
  ASSERT_EQ(Vks_SelectBlock(&doc, "A"), 1);
  Vks_LoadMemory(&doc, "[B]{}", 5, 1, "other");
  // The old cursor pointed into the tree that the load replaced, so it has to go along with it.
  EXPECT_EQ(Vks_GetCursor(&doc), nullptr);
  EXPECT_EQ(doc.fromArchive, 1);
  EXPECT_EQ(Vks_SelectBlock(&doc, "A"), 0);
  EXPECT_EQ(Vks_SelectBlock(&doc, "B"), 1);
  Vks_FreeDocument(&doc);
  EXPECT_EQ(doc.root, nullptr);
  EXPECT_EQ(doc.fromArchive, 0);
}

TEST(VksParse, LengthBoundsTheText) {
  VksDocument doc;
  const char text[] = "[A]{x=1;}[B]{}";
  // The first 9 characters are "[A]{x=1;}", so [B] lies outside.
  Vks_LoadMemory(&doc, text, 9, 0, "part");
  EXPECT_EQ(Vks_GetChildCount(doc.root.get()), 1);
}

TEST(VksComments, BlankingTable) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a//b\nc", "a   \nc"},
      {"a/*b*/c", "a     c"},
      {"/*/ still comment */x", "                    x"},
      {"/* open", "       "},
      {"x=1;//", "x=1;  "},
      {"a/b*c", "a/b*c"},
      {"/**/", "    "},
      {"//a /* b\n*/", "        \n*/"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    Vks_BlankComments(s.data());
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(VksChecksum, ReferenceIsTheStatedSum) {
  // In hex, for positions 0 to 2: x1 = 61^63^65 = 67; s1 = 61+63+61 = 125, cut to 25; x2 =
  // 61^62^63 = 60; s2 = 61+62+63 = 126, cut to 26.
  EXPECT_EQ(ReferenceChecksum("abc"), 0x67256026u);
  EXPECT_EQ(ReferenceChecksum(""), 0u);
}

// The checksum covers a block's text from after its '{' up to, but not including, the last
// character before its '}': n counts the '}', and n - 2 characters are summed.
TEST(VksChecksum, RangesOfBlocksAndRoot) {
  // In "[A]{x=1;}" five characters follow the '{', the '}' included, and 5 - 2 = 3 leaves "x=1". A
  // root without a '}' of its own counts the whole text: "[A]{}\n" has 6 characters, so 4 are
  // summed.
  struct {
    const char* what;
    std::string text;
    std::string block;  // empty: the root
    std::string range;
  } cases[] = {
      {"a two-line block", "[A]\n{\n x=1;\n}", "A", "\n x=1;"},
      {"a block on one line", "[A]{x=1;}", "A", "x=1"},
      {"nested blocks are inside the range", "[A]{[B]{y=2;}z=3;}", "A", "[B]{y=2;}z=3"},
      {"comments are summed as blanks", "[A]{x=1;//c\n}", "A", "x=1;   "},
      {"a one-character body", "[A]{ }", "A", ""},
      {"the root over the whole text", "[A]{}\n", "", "[A]{"},
      {"the root up to a top-level '}'", "x=1;}tail", "", "x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VksDocument doc;
    Load(&doc, c.text);
    VksNode* node = doc.root.get();
    if (!c.block.empty()) {
      ASSERT_EQ(Vks_SelectBlock(&doc, c.block.c_str()), 1);
      node = Vks_GetCursor(&doc);
    }
    EXPECT_EQ(uint32_t(node->checksum), ReferenceChecksum(c.range));
  }
}

TEST(VksChecksum, PinnedValue) {
  // The range "ab=;" sums to a value worked out by hand from the four accumulators.
  VksDocument doc;
  Load(&doc, "[A]{ab=; }");
  ASSERT_EQ(Vks_SelectBlock(&doc, "A"), 1);
  // In hex: x1 = 61^63^3F^3E = 03; s1 = 61+63+3F+38 = 13B, cut to 3B; x2 = 61^62^3D^3B = 05; s2 =
  // 61+62+3D+3B = 13B, cut to 3B.
  EXPECT_EQ(uint32_t(Vks_GetCursor(&doc)->checksum), 0x033B053Bu);
}

TEST(VksGetters, NumbersAndDefaults) {
  VksDocument doc;
  Load(&doc,
       "[G]{i=42;neg=-7;plus=+7;junk=12abc;none=abc;big=99999999999;small=-99999999999;"
       "d=2.5;e=-1e3;fa=1.5;fb=-0.5;fc=0.00001;fd=40000;fe=nan;two=+-1;half=.5;huge=-1e999;"
       "tiny=1e-999;}");
  ASSERT_EQ(Vks_SelectBlock(&doc, "g"), 1);
  VksNode* g = Vks_GetCursor(&doc);
  struct {
    const char* key;
    int32_t value;
  } ints[] = {{"i", 42},          {"neg", -7},          {"plus", 7}, {"junk", 12}, {"none", 0},
              {"big", INT32_MAX}, {"small", INT32_MIN}, {"d", 2},    {"two", 0},   {"absent", -3}};
  // The default -3 is for a missing key only: "abc" and "+-1" give 0. Leading digits count, so
  // "12abc" is 12, and numbers out of range stop at the limits of int32_t.
  for (const auto& c : ints) EXPECT_EQ(Vks_GetInt(g, c.key, -3), c.value) << c.key;

  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "d", 0), 2.5);
  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "e", 0), -1000.0);
  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "none", 9), 0.0);
  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "two", 9), 0.0);
  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "absent", 9.5), 9.5);
  EXPECT_DOUBLE_EQ(Vks_GetDouble(g, "half", 0), 0.5);
  EXPECT_EQ(Vks_GetDouble(g, "huge", 0), -HUGE_VAL);
  EXPECT_EQ(Vks_GetDouble(g, "tiny", 9), 0.0);

  struct {
    const char* key;
    int32_t value;
  } fixed[] = {{"fa", 98304},       {"fb", -32768},    {"fc", 0},
               {"i", 42 * 65536},   {"fd", INT32_MAX}, {"fe", 0},
               {"huge", INT32_MIN}, {"tiny", 0},       {"absent", 12345}};
  // Values are scaled by 65536: 1.5 gives 98304, and 0.00001 gives about 0.66, cut to 0. 40000 is
  // above the largest whole part, 32767, so it stops at INT32_MAX. The default comes back
  // unscaled.
  for (const auto& c : fixed) EXPECT_EQ(Vks_GetFixed(g, c.key, 12345), c.value) << c.key;
}

TEST(VksGetters, InfinityAndNanAreTextNotNumbers) {
  // strtod would take these words as numbers. Here they have to read like any other text, as 0 and
  // not as the default 9.
  const char* words[] = {"inf", "-inf", "+INF", "infinity", "Infinity", "nan", "-nan", "NaN", "nan(1)"};
  for (const char* w : words) {
    VksDocument doc;
    Load(&doc, "[G]{v=" + std::string(w) + ";}");
    ASSERT_EQ(Vks_SelectBlock(&doc, "g"), 1);
    VksNode* g = Vks_GetCursor(&doc);
    double d = Vks_GetDouble(g, "v", 9);
    EXPECT_FALSE(std::isnan(d)) << w;
    EXPECT_EQ(d, 0.0) << w;
    EXPECT_EQ(Vks_GetFixed(g, "v", 9), 0) << w;
  }
}

TEST(VksGetters, StringsAndCopies) {
  VksDocument doc;
  Load(&doc, "[S]{name=hello;empty=;}");
  ASSERT_EQ(Vks_SelectBlock(&doc, "S"), 1);
  VksNode* s = Vks_GetCursor(&doc);
  EXPECT_STREQ(Vks_GetString(s, "NAME"), "hello");
  EXPECT_STREQ(Vks_GetString(s, "empty"), "");
  EXPECT_EQ(Vks_GetString(s, "absent"), nullptr);

  char buf[8];
  // The size counts the ending zero, so 4 leaves three letters.
  EXPECT_EQ(Vks_CopyString(s, buf, "name", 4, "dflt"), 1);
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(Vks_CopyString(s, buf, "absent", sizeof buf, "dflt"), 0);
  EXPECT_STREQ(buf, "dflt");
  std::strcpy(buf, "keep");
  EXPECT_EQ(Vks_CopyString(s, buf, "absent", sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, "keep");

  Vks_CopyNodeName(s, buf, 1);
  EXPECT_STREQ(buf, "");
  Vks_CopyNodeName(s, buf, sizeof buf);
  EXPECT_STREQ(buf, "S");
}

TEST(VksGetters, KeysListedInCaseInsensitiveOrder) {
  VksDocument doc;
  Load(&doc, "b=1;A=2;c=3;_=4;");
  VksNode* root = doc.root.get();
  ASSERT_EQ(Vks_GetKeyCount(root), 4);
  // '_' sorts before letters because names compare in lower case.
  const char* order[] = {"_", "A", "b", "c"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(Vks_GetKeyName(root, i), order[i]);
  EXPECT_EQ(Vks_GetKeyName(root, 4), nullptr);
  EXPECT_EQ(Vks_GetKeyName(root, -1), nullptr);
}

TEST(VksCursor, SelectionRules) {
  VksDocument doc;
  Load(&doc, "[A]{[B]{x=1;}}[C]{}");
  EXPECT_EQ(Vks_SelectBlock(&doc, "B"), 0);  // only the root's children are searched
  EXPECT_EQ(Vks_GetCursor(&doc), nullptr);
  EXPECT_EQ(Vks_SelectBlock(&doc, "c"), 1);  // a failed selection starts again at the root
  Vks_ResetCursor(&doc);
  ASSERT_EQ(Vks_SelectBlock(&doc, "A"), 1);
  // The cursor is on A now, so B is searched among A's children and found this time.
  ASSERT_EQ(Vks_SelectBlock(&doc, "B"), 1);
  EXPECT_EQ(Vks_GetInt(Vks_GetCursor(&doc), "x", 0), 1);

  Vks_ResetCursor(&doc);
  ASSERT_EQ(Vks_SelectBlockByIndex(&doc, 1), 1);
  EXPECT_STREQ(Vks_GetNodeName(Vks_GetCursor(&doc)), "C");
  Vks_ResetCursor(&doc);
  EXPECT_EQ(Vks_SelectBlockByIndex(&doc, 2), 0);
  EXPECT_EQ(Vks_GetCursor(&doc), nullptr);
  // The index is unsigned, so -1 arrives as 4294967295 and lies past the end.
  EXPECT_EQ(Vks_SelectBlockByIndex(&doc, unsigned(-1)), 0);

  VksNode* a = Vks_GetChild(doc.root.get(), 0);
  Vks_SetCursor(&doc, a);
  EXPECT_EQ(Vks_SelectBlockByIndex(&doc, 0), 1);
  EXPECT_STREQ(Vks_GetNodeName(Vks_GetCursor(&doc)), "B");
}

TEST(VksCursor, EmptyDocumentSelectsNothing) {
  VksDocument doc;
  EXPECT_EQ(Vks_SelectBlock(&doc, "A"), 0);
  EXPECT_EQ(Vks_SelectBlockByIndex(&doc, 0), 0);
  // Nothing was loaded, so there is no node at the cursor; the getter takes the null and returns
  // its default.
  EXPECT_EQ(Vks_GetInt(Vks_GetCursor(&doc), "x", 7), 7);
}

class VksFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kelvane_vks_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "data" / "units");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream does not make folders, so the folder in rel must exist already; SetUp makes
  // data/units.
  std::string Write(const std::string& rel, const std::string& text) const {
    std::string path = (dir_ / rel).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(VksFiles, LoadFromDisk) {
  VksDocument doc;
  std::string path = Write("data/units/tank.udf", "[UNITINFO]{Name=Tank;}");
  ASSERT_EQ(Vks_LoadFile(&doc, path.c_str()), 1);
  EXPECT_EQ(doc.fromArchive, 0);
  ASSERT_EQ(Vks_SelectBlock(&doc, "unitinfo"), 1);
  EXPECT_STREQ(Vks_GetString(Vks_GetCursor(&doc), "name"), "Tank");

  // Missing and empty files leave the tree as it was.
  EXPECT_EQ(Vks_LoadFile(&doc, (dir_ / "missing.udf").string().c_str()), 0);
  std::string empty = Write("empty.udf", "");
  EXPECT_EQ(Vks_LoadFile(&doc, empty.c_str()), 0);
  EXPECT_EQ(Vks_GetChildCount(doc.root.get()), 1);

  std::string bad = Write("bad.udf", "[A]{x=1;");
  FatalTrap trap;
  try {
    Vks_LoadFile(&doc, bad.c_str());
    // Reached only if the broken file parses; without it the test would then pass with nothing
    // checked.
    ADD_FAILURE() << "no parse error";
  } catch (const FatalError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "Parse error in .VKS File! End of file - nextblock not zero - name = 'A' from file " + bad);
  }
}

TEST_F(VksFiles, LoadFromArchiveEntry) {
  Write("data/units/tank.udf", "[UNITINFO]{Name=Packed Tank;}");
  std::string archive = (dir_ / "units.rmq").string();
  // The archive lies beside data and not in it, so it survives the removal below. With the disk
  // copy gone, the load can only be served from the archive.
  ASSERT_EQ(File_BuildArchive((dir_ / "data").string().c_str(), archive.c_str(), nullptr, 0, 1), 1);
  std::filesystem::remove_all(dir_ / "data");
  OPENRIDUDEVA* mounted = File_MountArchive(archive.c_str(), 0);
  ASSERT_NE(mounted, nullptr);
  VksDocument doc;
  // Entry names are relative to data, and are found with a backslash and in another letter case.
  // EXPECT lets a failed load still get to the unmount.
  EXPECT_EQ(Vks_LoadFile(&doc, "UNITS\\Tank.UDF"), 1);
  File_UnmountArchive(mounted);
  EXPECT_EQ(doc.fromArchive, 1);
  // The tree is read after the unmount, so it must not depend on the mounted archive.
  ASSERT_EQ(Vks_SelectBlock(&doc, "UNITINFO"), 1);
  EXPECT_STREQ(Vks_GetString(Vks_GetCursor(&doc), "Name"), "Packed Tank");
}

}  // namespace
