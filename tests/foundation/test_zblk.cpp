#include "foundation/zblk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/archive_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& src, int type, int scramble) {
  Bytes out(Zblk_MaxPackedSize(src.size(), type));
  uint32_t size = uint32_t(out.size());
  EXPECT_EQ(Zblk_Compress(out.data(), &size, src.data(), uint32_t(src.size()), type, scramble), ZBLKERR_OK);
  out.resize(size);
  return out;
}

Bytes Lz77(const Bytes& src) {
  Bytes out(src.size() * 2 + 16);
  int n = Zblk_CompressLz77(out.data(), uint32_t(out.size()), src.data(), uint32_t(src.size()));
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : size_t(n));
  return out;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = uint8_t(rng());
  return b;
}

Bytes TextBytes(size_t n) {
  static const char* const kWords[] = {"the ", "metal ", "extractor ", "needs ", "energy ", "and ",
                                       "a ", "commander ", "builds ", "units ", "fast.\n"};
  std::mt19937 rng(7);
  Bytes b;
  while (b.size() < n) {
    const char* w = kWords[rng() % 11];
    b.insert(b.end(), w, w + std::strlen(w));
  }
  b.resize(n);
  return b;
}

Bytes RepetitiveBytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i / 300) % 3 == 0 ? 'A' : "xyz"[i % 3]);
  return b;
}

uint32_t U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void SetU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Encodings worked out by hand from the coder's rules.
TEST(ZblkLz77, GoldenEncodings) {
  struct Case {
    std::string source;
    Bytes packed;
  } cases[] = {
      // One literal, then the end code as the group's second item.
      {"A", {0x02, 'A', 0x00, 0x00}},
      // Eight literals fill a group; the end code opens the next.
      {"ABCDEFGH", {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x01, 0x00, 0x00}},
      // A ninth item starts the second group, which also holds the end code.
      {"ABCDEFGHI", {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x02, 'I', 0x00, 0x00}},
      // A run of 20: a literal at window position 1, a 17-byte copy from position 1 that reads
      // bytes it writes, and a 2-byte copy from position 18.
      {std::string(20, 'x'), {0x0E, 'x', 0x1F, 0x00, 0x20, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes src(c.source.begin(), c.source.end());
    EXPECT_EQ(Lz77(src), c.packed) << c.source;
    Bytes back(src.size());
    EXPECT_EQ(Zblk_DecompressLz77(back.data(), uint32_t(back.size()), c.packed.data(), uint32_t(c.packed.size())),
              int(src.size()));
    EXPECT_EQ(back, src);
  }
}

// A plain model of the LZ77 encoder: every insertion searches from the top of the tree, byte
// by byte, with positions taken modulo the window. The coder must produce exactly its bytes.
class ReferenceLz77 {
 public:
  // Starts from an empty window, or from the one a preset sample builds.
  explicit ReferenceLz77(const Bytes* preset = nullptr) {
    if (!preset) {
      tree_[kAnchor].larger = 1;
      tree_[1] = {kAnchor, 0, 0};
      return;
    }
    size_t n = std::min<size_t>(preset->size(), 4000);
    for (size_t i = 0; i < n; ++i) window_[19 + i] = (*preset)[i];
    uint16_t ignored = 0;
    for (size_t i = 0; i < n; ++i) Insert(uint16_t(19 + i), &ignored);
  }

  Bytes Encode(const Bytes& src) {
    Bytes out;
    uint8_t flags = 0;
    int count = 0;
    Bytes items;
    auto item = [&](bool match, uint16_t value) {
      if (match) {
        flags |= uint8_t(1 << count);
        items.push_back(uint8_t(value));
        items.push_back(uint8_t(value >> 8));
      } else {
        items.push_back(uint8_t(value));
      }
      if (++count == 8) {
        out.push_back(flags);
        out.insert(out.end(), items.begin(), items.end());
        flags = 0;
        count = 0;
        items.clear();
      }
    };
    uint16_t cur = 1;
    size_t in = 0;
    int look = 0;
    while (look < 17 && in < src.size()) window_[1 + look++] = src[in++];
    int matchLen = 0;
    uint16_t matchPos = 0;
    while (look > 0) {
      if (matchLen > look) matchLen = look;
      int replace = 1;
      if (matchLen <= 1) {
        item(false, window_[cur]);
      } else {
        item(true, uint16_t((matchLen - 2) | (matchPos << 4)));
        replace = matchLen;
      }
      for (int k = 0; k < replace; ++k) {
        uint16_t slot = (cur + 17) % 4096;
        Remove(slot);
        if (in < src.size())
          window_[slot] = src[in++];
        else
          --look;
        cur = (cur + 1) % 4096;
        if (look != 0) matchLen = Insert(cur, &matchPos);
      }
    }
    item(true, 0);
    if (count != 0) {
      out.push_back(flags);
      out.insert(out.end(), items.begin(), items.end());
    }
    return out;
  }

 private:
  struct Node {
    uint16_t parent, smaller, larger;
  };
  static constexpr uint16_t kAnchor = 4096;

  uint8_t At(int pos) const { return window_[pos % 4096]; }

  void Relink(uint16_t parent, uint16_t from, uint16_t to) {
    if (tree_[parent].larger == from)
      tree_[parent].larger = to;
    else
      tree_[parent].smaller = to;
  }
  void SetParent(uint16_t node, uint16_t parent) {
    if (node) tree_[node].parent = parent;
  }

  int Insert(uint16_t p, uint16_t* matchPos) {
    if (p == 0) return 0;
    uint16_t node = tree_[kAnchor].larger;
    if (node == 0) {
      tree_[kAnchor].larger = p;
      tree_[p] = {kAnchor, 0, 0};
      return 0;
    }
    int best = 0;
    for (;;) {
      int i = 0;
      while (i < 17 && At(p + i) == At(node + i)) ++i;
      if (i >= best) {
        best = i;
        *matchPos = node;
      }
      if (i == 17) {
        tree_[p] = tree_[node];
        SetParent(tree_[node].smaller, p);
        SetParent(tree_[node].larger, p);
        Relink(tree_[node].parent, node, p);
        tree_[node].parent = 0;
        return best;
      }
      uint16_t& child = int8_t(At(p + i)) < int8_t(At(node + i)) ? tree_[node].smaller : tree_[node].larger;
      if (child == 0) {
        child = p;
        tree_[p] = {node, 0, 0};
        return best;
      }
      node = child;
    }
  }

  void Remove(uint16_t p) {
    Node& n = tree_[p];
    if (n.parent == 0) return;
    uint16_t q;
    if (n.larger == 0) {
      q = n.smaller;
    } else if (n.smaller == 0) {
      q = n.larger;
    } else {
      q = n.smaller;
      if (tree_[q].larger != 0) {
        while (tree_[q].larger != 0) q = tree_[q].larger;
        tree_[tree_[q].parent].larger = tree_[q].smaller;
        SetParent(tree_[q].smaller, tree_[q].parent);
        tree_[q].smaller = n.smaller;
        SetParent(n.smaller, q);
      }
      tree_[q].larger = n.larger;
      SetParent(n.larger, q);
    }
    SetParent(q, n.parent);
    Relink(n.parent, p, q);
    n.parent = 0;
  }

  uint8_t window_[4096] = {};
  Node tree_[4097] = {};
};

Bytes ImageBytes(size_t n, uint32_t seed) {
  // Rows of slow gradients with a dither, like a palette picture.
  std::mt19937 rng(seed);
  size_t width = 64 + rng() % 400;
  int step = 1 + int(rng() % 16);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    size_t x = i % width, y = i / width;
    b[i] = uint8_t((x / step + y / 7) % 40 + ((x ^ y) & 1) + (rng() % 50 == 0 ? 3 : 0));
  }
  return b;
}

Bytes RunBytes(size_t n, uint32_t seed) {
  // Runs of one byte, some shorter and some far longer than a match.
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) b.insert(b.end(), 1 + rng() % (rng() % 4 ? 40 : 3000), uint8_t(rng() % 3));
  b.resize(n);
  return b;
}

Bytes PeriodicBytes(size_t n, uint32_t seed) {
  // Short patterns repeated with rare changes, and repeats from far back in the window.
  std::mt19937 rng(seed);
  Bytes unit = RandomBytes(1 + rng() % 600, seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = rng() % 200 ? unit[i % unit.size()] : uint8_t(rng());
  return b;
}

Bytes FewSymbols(size_t n, uint32_t seed) {
  // Two or three distinct bytes: many strings share long prefixes.
  std::mt19937 rng(seed);
  unsigned symbols = 2 + rng() % 2;
  Bytes b(n);
  for (auto& c : b) c = uint8_t(0x7E + rng() % symbols);
  return b;
}

TEST(ZblkLz77, MatchesThePlainEncoderExactly) {
  std::mt19937 sizes(99);
  struct Kind {
    const char* name;
    Bytes (*make)(size_t, uint32_t);
  } kinds[] = {
      {"random", RandomBytes},
      {"text", [](size_t n, uint32_t seed) {
         Bytes t = TextBytes(n + seed % 97);
         return Bytes(t.begin() + seed % 97, t.end());
       }},
      {"image", ImageBytes},
      {"runs", RunBytes},
      {"periodic", PeriodicBytes},
      {"few symbols", FewSymbols},
      {"zeros", [](size_t n, uint32_t) { return Bytes(n, 0); }},
      {"0x80 and 0x7F", [](size_t n, uint32_t seed) {
         Bytes b = FewSymbols(n, seed);
         for (auto& c : b) c = c == 0x7E ? 0x80 : 0x7F;
         return b;
       }},
  };
  std::vector<size_t> lengths = {0, 1, 2, 3, 16, 17, 18, 4095, 4096, 4097, 4113, 65536, 70000};
  for (int i = 0; i < 6; ++i) lengths.push_back(sizes() % 20000);
  for (const auto& kind : kinds) {
    for (size_t n : lengths) {
      for (uint32_t seed : {1u, 2u}) {
        Bytes src = kind.make(n, seed + uint32_t(n));
        ASSERT_EQ(Lz77(src), ReferenceLz77().Encode(src)) << kind.name << ", " << n << " bytes, seed " << seed;
      }
    }
  }
  // The shared sample blocks of the archive fixtures and the speed measurements.
  for (const Bytes& src : {Fixture_SampleText(65536, 11), Fixture_SampleBinary(65536, 12),
                           Fixture_SampleRepetitive(65536), Fixture_SampleImage(65536)})
    EXPECT_EQ(Lz77(src), ReferenceLz77().Encode(src));
}

TEST(ZblkLz77, EmptySourceIsJustTheEndCode) {
  uint8_t out[8];
  EXPECT_EQ(Zblk_CompressLz77(out, sizeof out, nullptr, 0), 3);
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[2], 0x00);
}

TEST(ZblkLz77, HeaderOfAOneByteBlock) {
  Bytes block = Pack({'A'}, ZBLK_PACK_LZ77, 0);
  Bytes want = {'Z', 'B', 'L', 'K', 2, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0x43, 0, 0, 0, 0x02, 'A', 0, 0};
  EXPECT_EQ(block, want);
}

TEST(ZblkLz77, DecoderStopsOnDamagedStreams) {
  Bytes src = TextBytes(3000);
  Bytes packed = Lz77(src);
  Bytes out(src.size());
  // Cut short: no end code.
  EXPECT_EQ(Zblk_DecompressLz77(out.data(), uint32_t(out.size()), packed.data(), uint32_t(packed.size() - 1)), -2);
  EXPECT_EQ(Zblk_DecompressLz77(out.data(), uint32_t(out.size()), packed.data(), 0), -2);
  // A destination one byte too small: the decoder stops at its end.
  Bytes small(src.size() + 64, 0xEE);
  EXPECT_EQ(Zblk_DecompressLz77(small.data(), uint32_t(src.size() - 1), packed.data(), uint32_t(packed.size())), -2);
  for (size_t i = src.size() - 1; i < small.size(); ++i) ASSERT_EQ(small[i], 0xEE) << i;
  // Bytes after the end code are ignored.
  Bytes padded = packed;
  padded.insert(padded.end(), {1, 2, 3, 4});
  EXPECT_EQ(Zblk_DecompressLz77(out.data(), uint32_t(out.size()), padded.data(), uint32_t(padded.size())),
            int(src.size()));
  EXPECT_EQ(out, src);
}

// The decoder written out byte by byte: a 4,096-byte window starting at zero, output byte i
// stored at window position (i + 1) mod 4,096, matches read from the window as it is then.
int PlainDecode(uint8_t* dst, uint32_t capacity, const Bytes& src) {
  uint8_t window[4096] = {};
  uint32_t in = 0, out = 0;
  const auto put = [&](uint8_t b) {
    dst[out] = b;
    window[++out & 4095] = b;
  };
  for (;;) {
    if (in >= src.size()) return -2;
    const unsigned flags = src[in++];
    for (int bit = 0; bit < 8; ++bit) {
      if (!(flags >> bit & 1)) {
        if (in >= src.size() || out >= capacity) return -2;
        put(src[in++]);
        continue;
      }
      if (src.size() - in < 2) return -2;
      const unsigned word = src[in] | src[in + 1] << 8;
      in += 2;
      if (word < 16) return int(out);
      const uint32_t n = (word & 15) + 2, pos = word >> 4;
      if (n > capacity - out) return -2;
      for (uint32_t k = 0; k < n; ++k) put(window[(pos + k) & 4095]);
    }
  }
}

// Random streams, mostly matches a few bytes back (runs of every short period), some into
// the starting window, literals in runs of every length; cut at random places and decoded
// into a destination larger than needed: the result and every destination byte agree.
TEST(ZblkLz77, DecoderMatchesThePlainDecoder) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes stream;
    uint32_t out = 0;
    const int groups = 1 + int(rng() % 600);
    for (int g = 0; g < groups; ++g) {
      const unsigned flags = rng() % 3 == 0 ? 0 : rng() % 256;
      stream.push_back(uint8_t(flags));
      for (int bit = 0; bit < 8; ++bit) {
        if (!(flags >> bit & 1)) {
          stream.push_back(uint8_t(rng()));
          ++out;
          continue;
        }
        const uint32_t n = 2 + rng() % 16;
        const uint32_t back = rng() % 4 ? 1 + rng() % 20 : rng() % 4096;
        const unsigned word = ((out + 1 - back) & 4095) << 4 | (n - 2);
        stream.push_back(uint8_t(word));
        stream.push_back(uint8_t(word >> 8));
        out += n;
      }
    }
    stream.insert(stream.end(), {1, 0, 0});  // the end code
    const uint32_t length = rng() % 8 ? uint32_t(stream.size()) : uint32_t(rng() % stream.size());
    const Bytes cut(stream.begin(), stream.begin() + length);
    const uint32_t capacity = rng() % 4 ? out + rng() % 40 : uint32_t(rng() % (out + 1));
    Bytes want(capacity + 64, 0xEE), got(capacity + 64, 0xEE);
    const int expected = PlainDecode(want.data(), capacity, cut);
    ASSERT_EQ(Zblk_DecompressLz77(got.data(), capacity, cut.data(), length), expected) << trial;
    ASSERT_EQ(got, want) << trial;
  }
}

// A raw stream written item by item; bytes added after the end code are not items.
class StreamWriter {
 public:
  void Literal(uint8_t b) {
    Item(false);
    bytes.push_back(b);
    ++out;
  }
  void Literals(size_t n, std::mt19937& rng) {
    for (size_t i = 0; i < n; ++i) Literal(uint8_t(rng()));
  }
  // A copy of n bytes starting `back` bytes before the output's end.
  void Match(uint32_t back, uint32_t n) {
    Word(((out + 1 - back) & 4095) << 4 | (n - 2));
    out += n;
  }
  void End() { Word(0); }
  Bytes bytes;
  uint32_t out = 0;

 private:
  void Item(bool match) {
    if (count_ % 8 == 0) {
      flagAt_ = bytes.size();
      bytes.push_back(0);
    }
    if (match) bytes[flagAt_] |= uint8_t(1 << (count_ % 8));
    ++count_;
  }
  void Word(uint32_t w) {
    Item(true);
    bytes.push_back(uint8_t(w));
    bytes.push_back(uint8_t(w >> 8));
  }
  size_t flagAt_ = 0;
  int count_ = 0;
};

// What a destination holds before decoding: a different byte at each of 251 places in a
// row, so that a byte put back in the wrong place shows.
uint8_t Before(size_t i) { return uint8_t(i % 251); }

// Decodes into a destination of capacity bytes and 64 more, filled as Before says; checks the
// result and every byte against the plain decoder, and returns the destination.
Bytes DecodeLikeThePlainDecoder(const Bytes& stream, uint32_t capacity, int expected) {
  Bytes want(capacity + 64), got(capacity + 64);
  for (size_t i = 0; i < want.size(); ++i) want[i] = got[i] = Before(i);
  EXPECT_EQ(PlainDecode(want.data(), capacity, stream), expected);
  EXPECT_EQ(Zblk_DecompressLz77(got.data(), capacity, stream.data(), uint32_t(stream.size())), expected);
  EXPECT_EQ(got, want);
  return got;
}

// The end code at every place in a group, after literals, a far match, a run or a long match,
// in a destination with room to spare and with bytes after the end code: the output ends
// there and the destination past it is left as it was.
TEST(ZblkLz77, EndCodeAnywhereInAGroupLeavesTheRestAlone) {
  std::mt19937 rng(21);
  const struct {
    const char* name;
    uint32_t back, n;  // the match before the end code; 0 for literals only
  } befores[] = {{"literals", 0, 0}, {"far match", 3000, 2}, {"run", 3, 9}, {"long match", 40, 17}};
  for (const auto& before : befores) {
    for (int at = 0; at < 8; ++at) {
      StreamWriter w;
      w.Literals(5000, rng);  // whole groups: the next item opens a group
      for (int i = 0; i < at; ++i) {
        if (before.n && i == at - 1)
          w.Match(before.back, before.n);
        else
          w.Literal(uint8_t('a' + i));
      }
      w.End();
      for (int i = 0; i < 40; ++i) w.bytes.push_back(uint8_t(rng()));
      Bytes got = DecodeLikeThePlainDecoder(w.bytes, w.out + 200, int(w.out));
      for (size_t i = w.out; i < got.size(); ++i) ASSERT_EQ(got[i], Before(i)) << before.name << " at " << at << ", " << i;
    }
  }
}

// The stream ends just after a group of literals and one match, or one match later, and bytes
// follow the end code, at every distance from the destination's end around where the fast part
// hands over to the careful one.
TEST(ZblkLz77, EndCodeAfterCopiesNearTheDestinationEnd) {
  std::mt19937 rng(24);
  for (uint32_t slack = 130; slack <= 170; ++slack) {
    for (int literals = 0; literals < 8; ++literals) {
      for (bool oneMore : {false, true}) {
        StreamWriter w;
        w.Literals(5000 + size_t(literals), rng);  // whole groups, then the group's first literals
        w.Match(3000, 2);
        w.Literals(size_t(7 - literals), rng);
        if (oneMore) w.Match(2000, 2);
        w.End();
        for (int i = 0; i < 40; ++i) w.bytes.push_back(uint8_t(rng()));
        Bytes got = DecodeLikeThePlainDecoder(w.bytes, w.out + slack, int(w.out));
        for (size_t i = w.out; i < got.size(); ++i)
          ASSERT_EQ(got[i], Before(i)) << slack << " " << literals << " " << oneMore << " " << i;
      }
    }
  }
}

// Two copies in one group at every pair of places, short and long, the second from far back or
// from just before it (over the first copy's output), in the stream's second group (a far copy
// reaches into the starting window) and past the first 4 KB, with the end code soon after: the
// output is the plain decoder's and the destination past it is left as it was.
TEST(ZblkLz77, TwoCopiesInAGroupAtEveryPlace) {
  std::mt19937 rng(25);
  const struct {
    uint32_t n1, n2;
  } lengths[] = {{2, 2}, {8, 8}, {5, 3}, {8, 9}, {17, 2}};
  for (size_t before : {8, 4104}) {
    for (int first = 0; first < 8; ++first) {
      for (int second = first + 1; second < 8; ++second) {
        for (const auto& length : lengths) {
          for (uint32_t back : {8u, 9u, 2000u}) {
            StreamWriter w;
            w.Literals(before, rng);  // whole groups: the next item opens a group
            for (int i = 0; i < 8; ++i) {
              if (i == first)
                w.Match(8, length.n1);
              else if (i == second)
                w.Match(back, length.n2);
              else
                w.Literal(uint8_t('a' + i));
            }
            w.Literals(30, rng);
            w.End();
            for (int i = 0; i < 40; ++i) w.bytes.push_back(uint8_t(rng()));
            Bytes got = DecodeLikeThePlainDecoder(w.bytes, w.out + 200, int(w.out));
            for (size_t i = w.out; i < got.size(); ++i)
              ASSERT_EQ(got[i], Before(i)) << before << " " << first << " " << second << " " << back << " " << i;
          }
        }
      }
    }
  }
}

// Copies of every distance below 8 and every length repeat the bytes before them, wherever
// the group runs and whatever follows.
TEST(ZblkLz77, ShortDistancesRepeatTheirBytes) {
  std::mt19937 rng(22);
  for (uint32_t back = 1; back < 8; ++back) {
    for (uint32_t n = 2; n <= 17; ++n) {
      StreamWriter w;
      w.Literals(4200 + back, rng);
      const uint32_t start = w.out;
      w.Match(back, n);
      w.Literals(n % 8, rng);
      w.Match(back, n);
      w.Literals(300, rng);
      w.End();
      Bytes got = DecodeLikeThePlainDecoder(w.bytes, w.out, int(w.out));
      for (uint32_t i = start; i < start + n; ++i) ASSERT_EQ(got[i], got[i - back]) << back << " " << n << " " << i;
    }
  }
}

// The ends of the destination and of the input: literals that end exactly at the destination's
// end, one byte too many, and streams that stop at a flag byte or inside a group, all with
// plenty on the other side.
TEST(ZblkLz77, StreamsEndingAtTheEdges) {
  std::mt19937 rng(23);
  for (size_t literals : {200, 203, 207, 208, 209}) {
    StreamWriter w;
    w.Literals(literals, rng);
    w.End();
    for (int i = 0; i < 200; ++i) w.bytes.push_back(uint8_t(rng()));
    DecodeLikeThePlainDecoder(w.bytes, w.out, int(w.out));
    Bytes cut = DecodeLikeThePlainDecoder(w.bytes, w.out - 1, -2);
    EXPECT_EQ(cut[w.out - 1], Before(w.out - 1)) << literals;
  }
  StreamWriter w;
  w.Literals(400, rng);
  w.Match(100, 17);
  w.Literals(3, rng);
  const size_t flagAt = w.bytes.size() - 3 - 2 - 1 - 8 * 9;  // a flag byte eight groups before the last
  for (size_t length : {flagAt, flagAt + 1, flagAt + 5, w.bytes.size()}) {
    const Bytes cut(w.bytes.begin(), w.bytes.begin() + long(length));
    DecodeLikeThePlainDecoder(cut, 1000, -2);
  }
}

// The stored checksum is the sum of the packed bytes modulo 2^32, at every length.
TEST(Zblk, ChecksumIsTheSumOfThePackedBytes) {
  for (size_t size : {1, 7, 8, 9, 15, 16, 17, 31, 33, 1023, 1024, 1025, 5000, 70001}) {
    const Bytes block = Pack(RandomBytes(size, uint32_t(size)), ZBLK_PACK_LZ77, 1);
    ZblkHeader h;
    ASSERT_TRUE(Zblk_ReadHeader(block.data(), uint32_t(block.size()), &h));
    uint32_t sum = 0;
    for (size_t i = kZblkHeaderSize; i < block.size(); ++i) sum += block[i];
    EXPECT_EQ(h.checksum, sum) << size;
  }
}

TEST(ZblkLz77, EncoderNeverWritesPastItsCapacity) {
  Bytes src = RandomBytes(2000, 3);
  Bytes out(4000, 0xEE);
  EXPECT_EQ(Zblk_CompressLz77(out.data(), 1000, src.data(), uint32_t(src.size())), -2);
  for (size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  uint32_t size = 1000;
  Bytes block(1000);
  EXPECT_EQ(Zblk_Compress(block.data(), &size, src.data(), uint32_t(src.size()), ZBLK_PACK_LZ77, 0),
            ZBLKERR_BADPACKTYPE);
  EXPECT_EQ(size, 1000u);
}

TEST(Zblk, RoundTripsEveryKindOfData) {
  struct Data {
    const char* name;
    Bytes bytes;
  } data[] = {{"random", RandomBytes(65536, 1)}, {"text", TextBytes(65536)},
              {"repetitive", RepetitiveBytes(65536)}, {"short", RandomBytes(5, 2)},
              {"odd length", TextBytes(70001)}};
  for (const auto& d : data) {
    for (int type : {ZBLK_PACK_LZ77, ZBLK_PACK_ZLIB}) {
      for (int scramble : {0, 1}) {
        Bytes block = Pack(d.bytes, type, scramble);
        ASSERT_LE(block.size(), Zblk_MaxPackedSize(d.bytes.size(), type));
        EXPECT_EQ(Zblk_GetUnpackedSize(block.data(), uint32_t(block.size())), d.bytes.size());
        EXPECT_EQ(Zblk_GetPackType(block.data(), uint32_t(block.size())), type);
        Bytes before = block;
        Bytes out(d.bytes.size());
        ASSERT_EQ(Zblk_Decompress(out.data(), uint32_t(out.size()), block.data(), uint32_t(block.size())),
                  ZBLKERR_OK)
            << d.name << " type " << type << " scramble " << scramble;
        EXPECT_EQ(out, d.bytes) << d.name;
        EXPECT_EQ(block, before) << "the block is left as given";
      }
    }
  }
}

TEST(Zblk, ScrambleChangesTheStoredBytesNotTheResult) {
  Bytes src = TextBytes(5000);
  for (int type : {ZBLK_PACK_LZ77, ZBLK_PACK_ZLIB}) {
    Bytes plain = Pack(src, type, 0);
    Bytes scrambled = Pack(src, type, 1);
    ASSERT_EQ(plain.size(), scrambled.size());
    EXPECT_EQ(plain[6], 0);
    EXPECT_EQ(scrambled[6], 1);
    EXPECT_NE(U32At(plain, 15), U32At(scrambled, 15));
    Bytes body(scrambled.begin() + 19, scrambled.end());
    Zblk_ScramblePositions(body.data(), uint32_t(body.size()));
    EXPECT_TRUE(std::equal(body.begin(), body.end(), plain.begin() + 19));
  }
}

TEST(Zblk, CorruptBlocksGiveTheirCodes) {
  Bytes src = TextBytes(4000);
  Bytes good = Pack(src, ZBLK_PACK_LZ77, 1);
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    int code;
  } cases[] = {
      {"magic", [](Bytes& b) { b[0] = 'Q'; }, ZBLKERR_BADHEADER},
      {"short block", [](Bytes& b) { b.resize(10); }, ZBLKERR_BADHEADER},
      {"packedSize past the block", [](Bytes& b) { SetU32(b, 7, U32At(b, 7) + 1); }, ZBLKERR_BADHEADER},
      {"packed byte", [](Bytes& b) { b[40] ^= 0x10; }, ZBLKERR_BADCHECKSUM},
      {"checksum", [](Bytes& b) { SetU32(b, 15, U32At(b, 15) + 1); }, ZBLKERR_BADCHECKSUM},
      {"unpackedSize", [](Bytes& b) { SetU32(b, 11, U32At(b, 11) - 1); }, ZBLKERR_BADUNPACKSIZE},
      {"unpackedSize above the capacity", [](Bytes& b) { SetU32(b, 11, 1u << 30); }, ZBLKERR_BADUNPACKSIZE},
      {"pack type 4", [](Bytes& b) { b[5] = 4; }, ZBLKERR_BADUNPACKTYPE},
      {"pack type 0", [](Bytes& b) { b[5] = 0; }, ZBLKERR_BADUNPACKTYPE},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    c.damage(b);
    Bytes out(src.size() + 16);
    EXPECT_EQ(Zblk_Decompress(out.data(), uint32_t(out.size()), b.data(), uint32_t(b.size())), c.code) << c.what;
  }
  // A zlib block whose stream is damaged (checksum kept right) fails with 3.
  Bytes z = Pack(src, ZBLK_PACK_ZLIB, 0);
  z[25] ^= 0xFF;
  uint32_t sum = 0;
  for (size_t i = 19; i < z.size(); ++i) sum += z[i];
  SetU32(z, 15, sum);
  Bytes out(src.size());
  EXPECT_EQ(Zblk_Decompress(out.data(), uint32_t(out.size()), z.data(), uint32_t(z.size())), ZBLKERR_BADUNPACKSIZE);
}

TEST(Zblk, PackRefusesBadParameters) {
  uint8_t src[4] = {1, 2, 3, 4};
  uint8_t dst[256];
  uint32_t size = sizeof dst;
  EXPECT_EQ(Zblk_Compress(nullptr, &size, src, 4, 1, 0), ZBLKERR_BADPARAMS);
  EXPECT_EQ(Zblk_Compress(dst, &size, nullptr, 4, 1, 0), ZBLKERR_BADPARAMS);
  EXPECT_EQ(Zblk_Compress(dst, &size, src, 0, 1, 0), ZBLKERR_BADPARAMS);
  EXPECT_EQ(Zblk_Compress(dst, &size, src, 4, 4, 0), ZBLKERR_BADUNPACKTYPE);
  EXPECT_EQ(Zblk_Compress(dst, &size, src, 4, 3, 0), ZBLKERR_BADUNPACKTYPE);
  size = 10;
  EXPECT_EQ(Zblk_Compress(dst, &size, src, 4, 2, 0), ZBLKERR_BADPACKTYPE);
  EXPECT_EQ(size, 10u);
}

TEST(Zblk, ErrorNamesAndSizes) {
  EXPECT_STREQ(Zblk_ErrorName(0), "ZBLKERR_OK");
  EXPECT_STREQ(Zblk_ErrorName(2), "ZBLKERR_BADCHECKSUM");
  EXPECT_STREQ(Zblk_ErrorName(6), "ZBLKERR_BADPARAMS");
  EXPECT_EQ(Zblk_ErrorName(7), nullptr);
  EXPECT_EQ(Zblk_ErrorName(-1), nullptr);
  EXPECT_EQ(Zblk_MaxPackedSize(65536, 1), 78762u);
  EXPECT_EQ(Zblk_MaxPackedSize(65536, 2), 72208u);
  EXPECT_EQ(Zblk_MaxPackedSize(65536, 0), 0u);
  // 50,000,000 x 120 does not fit 32 bits; the size must not wrap.
  EXPECT_EQ(Zblk_MaxPackedSize(50000000, 1), 60000119u);
  EXPECT_EQ(Zblk_GetUnpackedSize("ZBLQ..............", 19), 0u);
}

TEST(Zblk, PresetDictionaryOnlyWhenBuiltAndEnabled) {
  Bytes src = TextBytes(600);
  Bytes plain = Lz77(src);
  Zblk_EnablePresetDictionary();  // not built: no effect
  EXPECT_EQ(Lz77(src), plain);
  Bytes sample = TextBytes(4000);
  Zblk_BuildPresetDictionary(sample.data(), uint32_t(sample.size()));
  Bytes primed = Lz77(src);
  EXPECT_LT(primed.size(), plain.size());
  ReferenceLz77 model(&sample);
  for (const Bytes& other : {src, TextBytes(9000), RandomBytes(300, 5), RunBytes(5000, 6)}) {
    ReferenceLz77 fresh = model;
    EXPECT_EQ(Lz77(other), fresh.Encode(other)) << other.size() << " bytes";
  }
  Bytes out(src.size());
  EXPECT_EQ(Zblk_DecompressLz77(out.data(), uint32_t(out.size()), primed.data(), uint32_t(primed.size())),
            int(src.size()));
  EXPECT_EQ(out, src);
  Zblk_DisablePresetDictionary();
  EXPECT_EQ(Lz77(src), plain);
}

TEST(Zblk, TwoThreadsPackAndUnpackAtOnce) {
  auto work = [](uint32_t seed, bool* ok) {
    *ok = true;
    for (int i = 0; i < 20 && *ok; ++i) {
      Bytes src = i % 2 ? TextBytes(20000 + seed) : RandomBytes(20000, seed + i);
      Bytes block = Pack(src, ZBLK_PACK_LZ77, 1);
      Bytes out(src.size());
      *ok = Zblk_Decompress(out.data(), uint32_t(out.size()), block.data(), uint32_t(block.size())) == 0 &&
            out == src;
    }
  };
  bool ok1 = false, ok2 = false;
  std::thread a(work, 1, &ok1), b(work, 2, &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
