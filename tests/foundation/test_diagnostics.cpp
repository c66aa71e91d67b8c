/*
 * Checks an in-place conversion that makes every CR, LF or CRLF a single CRLF, or fails without
 * touching the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/diagnostics.h"

TEST(LineBreaks, EveryKindBecomesCrLf) {
  // LF followed by CR is two breaks, as only CR then LF pairs up.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"\n\n", "\r\n\r\n"},
      {"\r\r", "\r\n\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"a\r\n\nb\r", "a\r\n\r\nb\r\n"},
      {"\r\n", "\r\n"},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(in);
    char buf[64];
    std::strcpy(buf, in);
    EXPECT_TRUE(Diag_NormalizeLineBreaks(buf, sizeof buf));
    EXPECT_STREQ(buf, want);
  }
}

TEST(LineBreaks, TooSmallABufferLeavesTheText) {
  char buf[8] = "a\nb\nc";  // needs 8 characters with the terminator after the change
  EXPECT_TRUE(Diag_NormalizeLineBreaks(buf, 8));
  EXPECT_STREQ(buf, "a\r\nb\r\nc");
  // Six characters, three added CRs and the terminator make 10, over the 8 available.
  char small[8] = "a\nb\nc\n";  // would need 10
  EXPECT_FALSE(Diag_NormalizeLineBreaks(small, sizeof small));
  EXPECT_STREQ(small, "a\nb\nc\n");
}
