/*
 * Checks the reference-counted string: copies share one block of characters until one of them is
 * changed, and the last release frees it. Sharing is seen by comparing c_str() pointers and
 * Str_RefCount, and leaks by comparing Str_LiveBlocks with a count taken at the start. Empty
 * strings are one shared block that is not counted, which the last test relies on when two threads
 * make and drop them at once.
 */
#include "foundation/rcstring.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(RcString, CopiesShareOneBlockAndLowerCasingOneLeavesTheOther) {
  RcString a = Str_FromCString("MiXeD");
  RcString b = Str_Copy(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(Str_RefCount(a), 2u);
  // The block is shared, so b gets one of its own before it is changed, and both counts fall to 1.
  Str_ToLower(b);
  EXPECT_STREQ(b.c_str(), "mixed");
  EXPECT_STREQ(a.c_str(), "MiXeD");
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_EQ(Str_RefCount(a), 1u);
  EXPECT_EQ(Str_RefCount(b), 1u);
  // A string of its own changes in place.
  const char* before = b.c_str();
  Str_ToUpper(b);
  EXPECT_STREQ(b.c_str(), "MIXED");
  EXPECT_EQ(b.c_str(), before);
}

TEST(RcString, ReleasingEveryReferenceFreesTheBlock) {
  size_t live = Str_LiveBlocks();
  {
    RcString a = Str_FromCString("unit");
    EXPECT_EQ(Str_LiveBlocks(), live + 1);
    RcString b = a;
    RcString c;
    Str_Assign(c, b);
    EXPECT_EQ(Str_RefCount(a), 3u);
    Str_Release(b);
    // A released string stays usable as the empty string.
    EXPECT_TRUE(Str_IsSharedEmpty(b));
    EXPECT_EQ(Str_RefCount(a), 2u);
    Str_Release(a);
    // c still refers to the block, so it lives until the end of this scope.
    EXPECT_EQ(Str_LiveBlocks(), live + 1);
    EXPECT_STREQ(c.c_str(), "unit");
  }
  EXPECT_EQ(Str_LiveBlocks(), live);
}

TEST(RcString, EveryEmptySourceSharesTheNeverCountedEmptyString) {
  size_t live = Str_LiveBlocks();
  RcString s = Str_FromCString("abcdef");
  std::vector<RcString> empties;
  empties.push_back(Str_InitEmpty());
  empties.push_back(RcString());
  empties.push_back(Str_FromCString(nullptr));
  empties.push_back(Str_FromCString(""));
  // A null source gives the empty string even with a length of 5.
  empties.push_back(Str_FromChars(nullptr, 5));
  empties.push_back(Str_FromChars("abc", 0));
  empties.push_back(Str_Substring(s, 3, 3));
  // A start after the end gives the empty string, as does the start past the text in the next
  // line.
  empties.push_back(Str_Substring(s, 5, 2));
  empties.push_back(Str_Substring(s, 10, 20));
  for (const RcString& e : empties) {
    EXPECT_TRUE(Str_IsSharedEmpty(e));
    EXPECT_EQ(e.c_str(), empties[0].c_str());
    EXPECT_STREQ(e.c_str(), "");
    EXPECT_EQ(Str_RefCount(e), 1u);  // the empty string is never counted
  }
  RcString e = empties[0];
  Str_ToLower(e);
  Str_Append(e, "");
  EXPECT_TRUE(Str_IsSharedEmpty(e));
  for (auto& x : empties) Str_Release(x);
  empties.clear();
  EXPECT_STREQ(RcString().c_str(), "");
  EXPECT_EQ(Str_LiveBlocks(), live + 1);  // only "abcdef"
}

TEST(RcString, AssignmentsToItselfAreHarmless) {
  RcString s = Str_FromCString("keep");
  Str_Assign(s, s);
  EXPECT_STREQ(s.c_str(), "keep");
  EXPECT_EQ(Str_RefCount(s), 1u);
  // The source lies inside the block being replaced, so it must be copied before that block is
  // released.
  Str_AssignCString(s, s.c_str());  // its own characters
  EXPECT_STREQ(s.c_str(), "keep");
  Str_AssignCString(s, s.c_str() + 2);
  EXPECT_STREQ(s.c_str(), "ep");
  Str_AssignCString(s, nullptr);
  EXPECT_TRUE(Str_IsSharedEmpty(s));
}

TEST(RcString, SubstringAndAppend) {
  struct Case {
    int start, end;
    const char* expected;
  };
  RcString s = Str_FromCString("weapons");
  // The end is exclusive and both bounds are clamped to the text: {3, 100} takes characters 3 to
  // 6, "pons".
  const Case cases[] = {{0, 3, "wea"}, {-5, 2, "we"}, {3, 100, "pons"}, {6, 7, "s"}, {0, 7, "weapons"}};
  for (const Case& c : cases) EXPECT_STREQ(Str_Substring(s, c.start, c.end).c_str(), c.expected) << c.start;

  RcString shared = s;
  Str_Append(s, ".vks");
  EXPECT_STREQ(s.c_str(), "weapons.vks");
  EXPECT_STREQ(shared.c_str(), "weapons");
  const char* before = s.c_str();
  Str_Append(s, nullptr);
  // Appending null neither changes nor moves the characters.
  EXPECT_EQ(s.c_str(), before);
  RcString e;
  Str_Append(e, "x");
  EXPECT_STREQ(e.c_str(), "x");
  EXPECT_STREQ(Str_FromChars("abcdef", 4).c_str(), "abcd");
}

TEST(RcString, MovesLeaveTheSourceEmpty) {
  RcString a = Str_FromCString("moved");
  RcString b = std::move(a);
  EXPECT_STREQ(b.c_str(), "moved");
  EXPECT_TRUE(Str_IsSharedEmpty(a));  // NOLINT(bugprone-use-after-move): moved-from is defined
  // A move hands the block over without adding a reference.
  EXPECT_EQ(Str_RefCount(b), 1u);
  a = std::move(b);
  EXPECT_STREQ(a.c_str(), "moved");
}

TEST(RcString, ThreadsMakeAndDropEmptyStringsAtOnce) {
  // Two threads building and dropping empty strings (as the main and load threads do with
  // document values and file lists) must never free or corrupt the shared empty string.
  auto work = [] {
    for (int i = 0; i < 100000; ++i) {
      RcString a;
      RcString b = Str_FromCString("");
      RcString c = a;
      Str_Assign(c, b);
      Str_Release(a);
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  RcString e;
  EXPECT_STREQ(e.c_str(), "");
  EXPECT_EQ(Str_RefCount(e), 1u);
}
