#include "platform/pixelexpand.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// Row lengths around the 16- and 64-pixel steps of the fast paths, and a display row.
constexpr int kLengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 203, 640};

TEST(PixelExpand, EveryPathMatchesAPlainLookupOverRowLengthsAndAllIndices) {
  std::mt19937 rng(11);
  uint32_t colours[256];
  for (uint32_t& c : colours) c = uint32_t(rng());
  PixelExpandTable table;
  PixelExpand_SetColours(&table, colours);
  for (int n : kLengths) {
    std::vector<uint8_t> in(n);
    for (int i = 0; i < n; ++i) in[i] = uint8_t(i % 3 ? rng() : 255 - i);  // both halves of the table
    std::vector<uint32_t> expected(n);
    for (int i = 0; i < n; ++i) expected[i] = colours[in[i]];
    // One guard word past the row: no path writes beyond n.
    std::vector<uint32_t> fast(n + 1, 0xDEADBEEF), portable(n + 1, 0xDEADBEEF);
    PixelExpand_Row(fast.data(), in.data(), n, table);
    PixelExpand_RowPortable(portable.data(), in.data(), n, table);
    EXPECT_EQ(std::vector<uint32_t>(fast.begin(), fast.begin() + n), expected) << n;
    EXPECT_EQ(std::vector<uint32_t>(portable.begin(), portable.begin() + n), expected) << n;
    EXPECT_EQ(fast[n], 0xDEADBEEFu) << n;
    EXPECT_EQ(portable[n], 0xDEADBEEFu) << n;
  }
}

TEST(PixelExpand, EachIndexReachesItsOwnEntry) {
  // Distinct bytes in every position of every entry: a swapped plane or lane shows.
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = i | (255 - i) << 8 | (i ^ 0x5A) << 16 | ((i * 7) & 255) << 24;
  PixelExpandTable table;
  PixelExpand_SetColours(&table, colours);
  std::vector<uint8_t> in(256);
  for (int i = 0; i < 256; ++i) in[i] = uint8_t(255 - i);
  std::vector<uint32_t> out(256);
  PixelExpand_Row(out.data(), in.data(), 256, table);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(out[i], colours[255 - i]) << i;
  EXPECT_EQ(table.planes[1][3], 252);
  EXPECT_EQ(table.planes[3][255], (255 * 7) & 255);
}
}  // namespace
