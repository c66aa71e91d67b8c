#include "foundation/zblk.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/bytes.h"
#include "foundation/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kMagic[4] = {'Z', 'B', 'L', 'K'};

// LZ77 coder geometry: a 4,096-byte window addressed modulo its size, a 17-byte look-ahead,
// and a search tree with one node per window position plus the anchor.
constexpr uint32_t kWindowSize = 4096;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kWindowAlloc = 4113;
constexpr int kLookAhead = 17;
constexpr uint16_t kAnchor = 4096;
constexpr int kTreeNodes = 4097;
constexpr uint32_t kPresetSample = 4000;
constexpr uint32_t kPresetStart = 19;

struct TreeNode {
  uint16_t parent;
  uint16_t smaller;
  uint16_t larger;
};

// The process-wide coder state. One thread at a time owns it; its owner may enter again.
std::recursive_mutex g_owner;
uint8_t* g_window = nullptr;
TreeNode* g_tree = nullptr;
// For each two-byte prefix, the tree's highest node whose string starts with it (0 for none).
// All zero between encodings.
uint16_t g_tops[65536];

struct PresetDictionary {
  uint8_t window[kWindowAlloc];
  TreeNode tree[kTreeNodes];
  bool built;
  bool enabled;
};
PresetDictionary g_preset;

bool PresetActive() { return g_preset.built && g_preset.enabled; }

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The sum of the bytes, modulo 2^32. Where SSE2 is there (every x86-64), sixteen bytes a step
// through the sum-of-differences against zero. Otherwise, and for the rest, eight bytes at a
// time: the even and the odd bytes of each word add into four 16-bit lanes, folded every 128
// words, before a lane could overflow.
uint32_t ByteSum(const uint8_t* p, uint32_t n) {
  constexpr uint64_t kEven = 0x00ff00ff00ff00ffull;
  uint64_t sum = 0;
  uint32_t i = 0;
#if defined(__SSE2__)
  const auto sad = [p](uint32_t at) {
    return _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), _mm_setzero_si128());
  };
  // Four sums side by side, so that no addition waits for the one before.
  __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
  for (; n - i >= 64; i += 64) {
    a = _mm_add_epi64(a, sad(i));
    b = _mm_add_epi64(b, sad(i + 16));
    c = _mm_add_epi64(c, sad(i + 32));
    d = _mm_add_epi64(d, sad(i + 48));
  }
  for (; n - i >= 16; i += 16) a = _mm_add_epi64(a, sad(i));
  const __m128i lanes = _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d));
  sum = uint64_t(_mm_cvtsi128_si64(lanes)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lanes, lanes)));
#endif
  while (n - i >= 8) {
    const uint32_t stop = i + std::min<uint32_t>((n - i) & ~7u, 8 * 128);
    uint64_t lanes = 0;
    for (; i < stop; i += 8) {
      const uint64_t v = Load64(p + i);
      lanes += (v & kEven) + ((v >> 8) & kEven);
    }
    sum += (lanes & 0xffff) + (lanes >> 16 & 0xffff) + (lanes >> 32 & 0xffff) + (lanes >> 48);
  }
  for (; i < n; ++i) sum += p[i];
  return uint32_t(sum);
}

bool AllocWindow() {
  g_window = static_cast<uint8_t*>(Mem_TryAlloc("ZBLK Window", kWindowAlloc));
  if (!g_window) {
    std::printf("Could not alloc decompression window.\n");
    return false;
  }
  if (PresetActive())
    std::memcpy(g_window, g_preset.window, kWindowAlloc);
  else
    std::memset(g_window, 0, kWindowAlloc);
  return true;
}

bool AllocTree() {
  g_tree = static_cast<TreeNode*>(Mem_TryAlloc("ZBLK Tree", sizeof(TreeNode) * kTreeNodes));
  if (!g_tree) {
    std::printf("Could not alloc compression tree.\n");
    return false;
  }
  if (PresetActive())
    std::memcpy(g_tree, g_preset.tree, sizeof(TreeNode) * kTreeNodes);
  else
    std::memset(g_tree, 0, sizeof(TreeNode) * kTreeNodes);
  return true;
}

void FreeWindow() {
  if (!g_window) std::printf("Hey!  The window buffer ptr is not pointing to anything!\n");
  Mem_Free(g_window);
  g_window = nullptr;
}

void FreeTree() {
  if (!g_tree) std::printf("Hey!  The tree ptr is not pointing to anything!\n");
  Mem_Free(g_tree);
  g_tree = nullptr;
}

// The common length of the strings at window positions a and b, up to the look-ahead. The
// window repeats its first 17 bytes after position 4,095, so no position needs wrapping.
int CommonLength(const uint8_t* a, const uint8_t* b) {
  static_assert(std::endian::native == std::endian::little);
  if (uint64_t d = Load64(a) ^ Load64(b)) return std::countr_zero(d) >> 3;
  if (uint64_t d = Load64(a + 8) ^ Load64(b + 8)) return 8 + (std::countr_zero(d) >> 3);
  return a[16] == b[16] ? kLookAhead : kLookAhead - 1;
}

// Eight bytes of a string as one number: big-endian, each byte's sign bit flipped, so that
// unsigned order is the order of the bytes compared as signed values.
uint64_t OrderWord(const uint8_t* p) { return __builtin_bswap64(Load64(p)) ^ 0x8080808080808080ull; }

// Bytes 0 to 15 of a string as one number whose order is the order of the strings.
unsigned __int128 HeadAt(const uint8_t* p) { return (unsigned __int128)OrderWord(p) << 64 | OrderWord(p + 8); }

// An insertion's longest match: its length and the node it starts at.
struct Match {
  int length;
  uint16_t pos;
};

// After p replaced node q, the string at p + 1 often equals the one at q + 1.
struct Twin {
  uint16_t pos = 0;   // the position inserted last, when it replaced a node
  uint16_t node = 0;  // the node it replaced; 0 when the last insertion did not replace
};

// The search tree over the window's strings, worked through local pointers so the hot loop
// keeps them in registers.
class SearchTree {
 public:
  SearchTree(uint8_t* window, TreeNode* tree) : window_(window), tree_(tree), tops_(g_tops) {}
  ~SearchTree() {
    ForEachNode([this](uint16_t node) { tops_[Prefix(node)] = 0; });
  }
  SearchTree(const SearchTree&) = delete;
  SearchTree& operator=(const SearchTree&) = delete;

  // Records each prefix's highest node of the tree as it stands; the tree's strings must not
  // change after this but through Store, Remove and Insert.
  void IndexPrefixes() {
    ForEachNode([this](uint16_t node) {
      if (tops_[Prefix(node)] == 0) tops_[Prefix(node)] = node;
    });
  }

  uint8_t At(uint32_t pos) const { return window_[pos]; }
  // Stores a byte at a window position, and again in the repeated head.
  void Store(uint32_t pos, uint8_t byte) {
    window_[pos] = byte;
    if (pos < kWindowAlloc - kWindowSize) window_[pos + kWindowSize] = byte;
  }

  // Removes window position p from the tree; nothing when it is not in it.
  [[gnu::always_inline]] void Remove(uint16_t p) {
    if (tree_[p].parent != 0) Unlink(p);
  }

  // Inserts window position p and returns the longest match found (a later node of equal
  // length wins); bytes compare as signed values, which decides the tree's shape. The guess
  // kept between insertions lives with the caller, in registers.
  [[gnu::always_inline]] Match Insert(uint16_t p, Twin& twin) {
    if (p == 0) {
      twin = {};
      return {0, 0};
    }
    if (ReplaceTwin(p, twin)) return {kLookAhead, twin.node};
    Match m = Search(p);
    twin = m.length == kLookAhead ? Twin{p, m.pos} : Twin{};
    return m;
  }

 private:
  [[gnu::noinline]] void Unlink(uint16_t p) {
    TreeNode& n = tree_[p];
    const uint16_t prefix = Prefix(p);
    uint16_t risen = 0;  // a node moved up from p's smaller subtree above its prefix's highest
    uint16_t q;
    if (n.larger == 0) {
      q = n.smaller;
    } else if (n.smaller == 0) {
      q = n.larger;
    } else {
      q = n.smaller;
      while (tree_[q].larger != 0) q = tree_[q].larger;
      // q takes p's place. The highest node of q's prefix stands above p, or on the way from
      // p down to q; then q rises above it.
      if (Prefix(q) != prefix) {
        uint16_t top = tops_[Prefix(q)];
        uint16_t on = n.smaller;
        while (on != q && on != top) on = tree_[on].larger;
        if (on == top) risen = q;
      }
      if (q != n.smaller) {
        tree_[tree_[q].parent].larger = tree_[q].smaller;
        SetParent(tree_[q].smaller, tree_[q].parent);
        tree_[q].smaller = n.smaller;
        SetParent(n.smaller, q);
      }
      tree_[q].larger = n.larger;
      SetParent(n.larger, q);
    }
    SetParent(q, n.parent);
    ReplaceChild(n.parent, p, q);
    n.parent = 0;
    if (risen) tops_[Prefix(risen)] = risen;
    // p's prefix, when p was its highest node, has its nodes in the subtree now in p's place.
    if (tops_[prefix] == p) tops_[prefix] = HighestOf(prefix, q);
  }

  // The first node of the prefix met on the way from node down toward the prefix's strings:
  // the highest one when node stands above all nodes of the prefix.
  uint16_t HighestOf(uint16_t prefix, uint16_t node) const {
    while (node != 0 && Prefix(node) != prefix) node = Prefix(node) < prefix ? tree_[node].larger : tree_[node].smaller;
    return node;
  }

  // The first two bytes of the string at a node, in the order of the strings.
  uint16_t Prefix(uint16_t node) const { return uint16_t((window_[node] ^ 0x80) << 8 | (window_[node + 1] ^ 0x80)); }

  // Visits every node of the tree, each before the nodes below it.
  template <typename Visit>
  void ForEachNode(Visit visit) const {
    uint16_t stack[kTreeNodes];
    int depth = 0;
    if (tree_[kAnchor].larger) stack[depth++] = tree_[kAnchor].larger;
    while (depth > 0) {
      uint16_t node = stack[--depth];
      visit(node);
      if (tree_[node].smaller) stack[depth++] = tree_[node].smaller;
      if (tree_[node].larger) stack[depth++] = tree_[node].larger;
    }
  }

  // The insertion as the search from the top of the tree. Along the path the nodes below
  // the key come in rising order and those above it in falling order, so their common
  // lengths with the key never shrink: the longest is that of the last node passed on
  // either side, and of two equal ones the later, which is the new node's parent.
  [[gnu::noinline]] Match Search(uint16_t p) {
    uint16_t node = tree_[kAnchor].larger;
    if (node == 0) {
      tree_[kAnchor].larger = p;
      tree_[p] = {kAnchor, 0, 0};
      tops_[Prefix(p)] = p;
      return {0, 0};
    }
    const uint8_t* key = window_ + p;
    const unsigned __int128 head = HeadAt(key);
    // Every node above the highest one of p's prefix shares at most one byte with p, so the
    // search can start there: the path below holds the match and the new node's place.
    uint16_t& top = tops_[uint16_t(head >> 112)];
    if (top != 0) node = top;
    uint16_t below = 0, above = 0;
    for (;;) {
      const uint8_t* other = window_ + node;
      unsigned __int128 otherHead = HeadAt(other);
      bool larger = head > otherHead;
      if (head == otherHead) [[unlikely]] {
        if (key[16] == other[16]) {
          ReplaceNode(node, p);
          return {kLookAhead, node};
        }
        larger = int8_t(key[16]) > int8_t(other[16]);
      }
      below = larger ? node : below;
      above = larger ? above : node;
      TreeNode& n = tree_[node];
      uint16_t next = larger ? n.larger : n.smaller;
      if (next == 0) {
        (larger ? n.larger : n.smaller) = p;
        tree_[p] = {node, 0, 0};
        if (top == 0) top = p;
        break;
      }
      node = next;
    }
    int lengthBelow = below ? CommonLength(key, window_ + below) : -1;
    int lengthAbove = above ? CommonLength(key, window_ + above) : -1;
    if (lengthBelow == lengthAbove) return {lengthBelow, node};
    return lengthBelow > lengthAbove ? Match{lengthBelow, below} : Match{lengthAbove, above};
  }

  // Node 0 stands for "none" and is never in the tree, so links to it are never written.
  void SetParent(uint16_t node, uint16_t parent) {
    if (node) tree_[node].parent = parent;
  }

  void ReplaceChild(uint16_t parent, uint16_t oldChild, uint16_t newChild) {
    if (tree_[parent].larger == oldChild)
      tree_[parent].larger = newChild;
    else
      tree_[parent].smaller = newChild;
  }

  // p takes over old's place in the tree; old leaves it.
  void ReplaceNode(uint16_t old, uint16_t p) {
    uint16_t& top = tops_[Prefix(old)];
    if (top == old) top = p;
    TreeNode& o = tree_[old];
    tree_[p] = o;
    SetParent(o.smaller, p);
    SetParent(o.larger, p);
    ReplaceChild(o.parent, old, p);
    o.parent = 0;
  }

  // The tree holds at most one node per string, so a node whose string equals p's is the
  // one the search from the top would stop at. After p replaced node q, p + 1 often equals
  // q + 1: that guess is tried before the search.
  bool ReplaceTwin(uint16_t p, Twin& twin) {
    if (twin.node == 0 || p != ((twin.pos + 1) & kWindowMask)) return false;
    uint16_t guess = (twin.node + 1) & kWindowMask;
    if (guess == 0 || tree_[guess].parent == 0 || CommonLength(window_ + p, window_ + guess) != kLookAhead)
      return false;
    ReplaceNode(guess, p);
    twin = {p, guess};
    return true;
  }

  uint8_t* window_;
  TreeNode* tree_;
  uint16_t* tops_;
};

// Collects items of one flag group and writes each full group to the output.
class GroupWriter {
 public:
  GroupWriter(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void Literal(uint8_t byte) {
    items_[length_++] = byte;
    Next();
  }
  void Match(uint16_t word) {
    flags_ |= uint8_t(1u << count_);
    items_[length_++] = uint8_t(word);
    items_[length_++] = uint8_t(word >> 8);
    Next();
  }
  // Writes the group in progress; false once the output would pass its capacity.
  bool Flush() {
    if (count_ == 0 || failed_) return !failed_;
    if (uint64_t(written_) + 1 + length_ > capacity_) {
      failed_ = true;
      return false;
    }
    out_[written_++] = flags_;
    std::memcpy(out_ + written_, items_, length_);
    written_ += length_;
    flags_ = 0;
    count_ = 0;
    length_ = 0;
    return true;
  }
  bool failed() const { return failed_; }
  uint32_t written() const { return written_; }

 private:
  void Next() {
    if (++count_ == 8) Flush();
  }
  uint8_t* out_;
  uint32_t capacity_;
  uint32_t written_ = 0;
  uint8_t items_[16];
  uint8_t flags_ = 0;
  int count_ = 0;
  uint32_t length_ = 0;
  bool failed_ = false;
};

int EncodeLz77(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t length) {
  if (!PresetActive()) {
    g_tree[kAnchor].larger = 1;
    g_tree[1] = {kAnchor, 0, 0};
  }
  SearchTree tree(g_window, g_tree);
  GroupWriter out(dst, capacity);
  uint16_t cur = 1;
  uint32_t in = 0;
  int look = 0;
  while (look < kLookAhead && in < length) {
    tree.Store(1 + look, src[in++]);
    ++look;
  }
  tree.IndexPrefixes();
  int matchLen = 0;
  uint16_t matchPos = 0;
  Twin twin;
  while (look > 0 && !out.failed()) {
    if (matchLen > look) matchLen = look;
    int replace;
    if (matchLen <= 1) {
      out.Literal(tree.At(cur));
      replace = 1;
    } else {
      out.Match(uint16_t((matchLen - 2) | (matchPos << 4)));
      replace = matchLen;
    }
    for (int k = 0; k < replace; ++k) {
      uint16_t slot = (cur + kLookAhead) & kWindowMask;
      tree.Remove(slot);
      if (in < length)
        tree.Store(slot, src[in++]);
      else
        --look;
      cur = (cur + 1) & kWindowMask;
      if (look != 0) {
        Match m = tree.Insert(cur, twin);
        matchLen = m.length;
        matchPos = m.pos;
      }
    }
  }
  out.Match(0);  // the end code
  if (!out.Flush()) return -2;
  return int(out.written());
}

// Eight bytes of a run that repeats every dist bytes (1 to 7), from its first dist bytes at s.
uint64_t RunPattern(const uint8_t* s, uint32_t dist) {
  uint64_t pattern = 0;
  for (uint32_t j = 0; j < dist; ++j) pattern |= uint64_t(s[j]) << (8 * j);
  for (uint32_t len = dist; len < 8; len *= 2) pattern |= pattern << (8 * len);
  return pattern;
}

// For each period below 8, the largest multiple of it that a word holds.
constexpr uint8_t kRunStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// Writes n bytes (at most 17) at d, each the byte dist before it, as a byte-by-byte copy
// would, in words; nothing past d + n is written.
void CopyBack(uint8_t* d, uint32_t dist, uint32_t n) {
  const uint8_t* s = d - dist;
  if (dist >= n) {  // the source ends where the copy begins, or before
    if (n >= 8) {
      Store64(d, Load64(s));
      if (n > 16) Store64(d + 8, Load64(s + 8));
      Store64(d + n - 8, Load64(s + n - 8));
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4);
      std::memcpy(&b, s + n - 4, 4);
      std::memcpy(d, &a, 4);
      std::memcpy(d + n - 4, &b, 4);
    } else if (n == 1) {  // the last byte of a match that began in the starting window
      *d = *s;
    } else {  // two or three bytes
      uint16_t a, b;
      std::memcpy(&a, s, 2);
      std::memcpy(&b, s + n - 2, 2);
      std::memcpy(d, &a, 2);
      std::memcpy(d + n - 2, &b, 2);
    }
    return;
  }
  // A run: the bytes repeat every dist bytes. Below eight, the pattern is built in a register
  // from the dist bytes before d and stored at every multiple of dist that leaves a whole word
  // in the run; the last bytes come from the register too. Nothing is read back that this
  // copy has just written, so no store waits on another.
  if (dist < 8) {
    const uint64_t pattern = RunPattern(s, dist);
    const uint32_t step = kRunStep[dist];
    uint32_t at = 0, done = 0;
    for (; at + 8 <= n; at += step) {
      Store64(d + at, pattern);
      done = at + 8;
    }
    for (uint32_t i = done; i < n; ++i) d[i] = uint8_t(pattern >> (8 * (i - at)));
    return;
  }
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) Store64(d + i, Load64(d + i - dist));
  for (; i < n; ++i) d[i] = *(d + i - dist);
}

// Copies one match. Positions are absolute in the window, whose byte at a position is the
// output byte written there last: output index i went to window position (i + 1) mod 4,096.
// A position not yet written this run still holds the starting window.
void CopyMatch(uint8_t* dst, uint32_t out, uint32_t pos, uint32_t n) {
  uint32_t dist = ((out + 1) - pos) & kWindowMask;
  if (dist == 0) dist = kWindowSize;
  uint32_t k = 0;
  for (; k < n && out + k < dist; ++k) dst[out + k] = g_window[(pos + k) & kWindowMask];
  if (k < n) CopyBack(dst + out + k, dist, n - k);
}

// Copies n bytes, 0 to 8, between buffers that do not overlap.
void CopyFew(uint8_t* d, const uint8_t* s, uint32_t n) {
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n >= 2) {
    uint16_t a, b;
    std::memcpy(&a, s, 2);
    std::memcpy(&b, s + n - 2, 2);
    std::memcpy(d, &a, 2);
    std::memcpy(d + n - 2, &b, 2);
  } else if (n == 1) {
    *d = *s;
  }
}

// The room the fast part needs: a group of at most 17 bytes and a word loaded at its last
// item; a group's output of at most 8 x 17 bytes and the words read and written past it.
constexpr uint32_t kFastIn = 1 + 8 * 2 + 8;
constexpr uint32_t kFastOut = 8 * 17 + 16;

// What the destination's 8 bytes at d + a were, given keep, those at d, when nothing from
// d + 8 on has been written: a is at most 24.
uint64_t KeepAfter(const uint8_t* d, uint64_t keep, uint32_t a) {
  const uint64_t next = Load64(d + 8), far = Load64(d + std::max(a, 8u));
  return a >= 8 ? far : keep >> (8 * a) | next << (63 - 8 * a) << 1;
}

// From the start of the stream, while the input holds a whole group and the destination its
// most output, decodes whole groups without checks, in words that may run up to 8 bytes past
// the output. Those bytes are to be left as they were: `keep` holds what they were, and they
// are put back when the fast part ends; nothing from 8 bytes past the output on is touched.
// Returns the count produced when the end code came, else -1 with inAt and outAt at the first
// group left for the careful loop.
int DecodeFast(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcLen, uint32_t& inAt,
               uint32_t& outAt) {
  if (srcLen < kFastIn || capacity < kFastOut) return -1;
  const uint8_t* g = src;
  uint8_t* d = dst;
  const uint8_t* const gLast = src + (srcLen - kFastIn);
  uint8_t* const dLast = dst + (capacity - kFastOut);
  uint64_t keep = Load64(dst);
  do {
    unsigned flags = *g++;
    // Groups of literals with one match at most come first: they are most of incompressible
    // data, and telling them from the rest first costs the fewest mispredicted branches there.
    if ((flags & (flags - 1)) == 0) [[likely]] {
      if (flags == 0) {  // eight literals
        keep = Load64(d + 8);
        Store64(d, Load64(g));
        g += 8;
        d += 8;
        continue;
      }
      const unsigned literals = std::countr_zero(flags);
      const unsigned word = Bytes_GetU16(g + literals);
      const uint32_t n = (word & 15) + 2, at = uint32_t(d - dst) + literals;
      const uint32_t dist = ((at - (word >> 4)) & kWindowMask) + 1;
      if (word >= 16 && dist >= 8 && at >= dist && n <= 8) [[likely]] {
        keep = Load64(d + 7 + n);  // the group's output ends 9 or more bytes on
        Store64(d, Load64(g));
        Store64(d + literals, Load64(d + literals - dist));
        Store64(d + literals + n, Load64(g + literals + 2));
        g += 9;
        d += 7 + n;
        continue;
      }
    } else if (const unsigned rest = flags & (flags - 1); (rest & (rest - 1)) == 0) {
      // Two matches: the groups with most matches in random data but for those with one.
      const unsigned first = std::countr_zero(flags), between = std::countr_zero(rest) - first - 1;
      const unsigned word1 = Bytes_GetU16(g + first), word2 = Bytes_GetU16(g + first + 2 + between);
      const uint32_t n1 = (word1 & 15) + 2, n2 = (word2 & 15) + 2;
      const uint32_t at1 = uint32_t(d - dst) + first, at2 = at1 + n1 + between;
      const uint32_t dist1 = ((at1 - (word1 >> 4)) & kWindowMask) + 1;
      const uint32_t dist2 = ((at2 - (word2 >> 4)) & kWindowMask) + 1;
      if (word1 >= 16 && word2 >= 16 && n1 <= 8 && n2 <= 8 && dist1 >= 8 && dist2 >= 8 && at1 >= dist1 &&
          at2 >= dist2) {
        keep = Load64(d + 6 + n1 + n2);  // the group's output ends 10 or more bytes on
        uint8_t* const second = d + first + n1 + between;
        Store64(d, Load64(g));
        Store64(d + first, Load64(d + first - dist1));
        Store64(d + first + n1, Load64(g + first + 2));
        Store64(second, Load64(second - dist2));
        Store64(second + n2, Load64(g + first + between + 4));
        g += 10;
        d += 6 + n1 + n2;
        continue;
      }
    }
    for (unsigned left = 8;;) {
      const unsigned literals = std::min<unsigned>(std::countr_zero(flags), left);
      if ((left -= literals) == 0) {
        keep = KeepAfter(d, keep, literals);
        Store64(d, Load64(g));
        g += literals;
        d += literals;
        break;
      }
      const unsigned word = Bytes_GetU16(g + literals);
      if (word < 16) {
        Store64(d, Load64(g));
        Store64(d + literals, KeepAfter(d, keep, literals));
        return int(d - dst + literals);
      }
      const uint32_t n = (word & 15) + 2;
      keep = KeepAfter(d, keep, literals + n);
      Store64(d, Load64(g));
      g += literals + 2;
      d += literals;
      const uint32_t out = uint32_t(d - dst), dist = ((out - (word >> 4)) & kWindowMask) + 1;
      if (dist >= 8 && out >= dist) {  // whole words, each read after the one before is written
        const uint8_t* s = d - dist;
        Store64(d, Load64(s));
        if (n > 8) Store64(d + 8, Load64(s + 8));
        if (n > 16) Store64(d + 16, Load64(s + 16));
      } else if (out >= dist) {  // a run of period below 8, in whole words of its pattern
        const uint64_t pattern = RunPattern(d - dist, dist);
        for (uint32_t at = 0; at < n; at += kRunStep[dist]) Store64(d + at, pattern);
      } else {
        CopyMatch(dst, out, word >> 4, n);
      }
      d += n;
      if (--left == 0) break;
      flags >>= literals + 1;
    }
  } while (g <= gLast && d <= dLast);
  Store64(d, keep);
  inAt = uint32_t(g - src);
  outAt = uint32_t(d - dst);
  return -1;
}

// Each flag byte governs the next eight items, low bit first: 0 a literal byte, 1 a match
// word. The fast part takes the groups while there is room; near the ends of the input and
// the destination every length is checked, and the literals before a match are copied together.
int DecodeLz77(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcLen) {
  uint32_t in = 0, out = 0;
  if (int produced = DecodeFast(dst, capacity, src, srcLen, in, out); produced >= 0) return produced;
  for (;;) {
    if (in >= srcLen) return -2;
    unsigned flags = src[in++];
    for (unsigned left = 8;;) {
      const unsigned literals = std::min<unsigned>(std::countr_zero(flags), left);
      if (literals) {
        const uint32_t room = std::min(srcLen - in, capacity - out);
        CopyFew(dst + out, src + in, std::min<uint32_t>(literals, room));
        if (room < literals) return -2;
        in += literals;
        out += literals;
        if ((left -= literals) == 0) break;
        flags >>= literals;
      }
      if (srcLen - in < 2) return -2;
      unsigned word = src[in] | src[in + 1] << 8;
      in += 2;
      if (word < 16) return int(out);
      uint32_t n = (word & 15) + 2;
      if (n > capacity - out) return -2;
      CopyMatch(dst, out, word >> 4, n);
      out += n;
      if (--left == 0) break;
      flags >>= 1;
    }
  }
}

uint32_t ClampToInt(uint32_t n) { return n > uint32_t(INT_MAX) ? uint32_t(INT_MAX) : n; }

}  // namespace

const char* Zblk_ErrorName(int code) {
  static const char* const kNames[] = {"ZBLKERR_OK",          "ZBLKERR_BADHEADER",
                                       "ZBLKERR_BADCHECKSUM",  "ZBLKERR_BADUNPACKSIZE",
                                       "ZBLKERR_BADUNPACKTYPE", "ZBLKERR_BADPACKTYPE",
                                       "ZBLKERR_BADPARAMS"};
  if (code < 0 || code > 6) return nullptr;
  return kNames[code];
}

uint64_t Zblk_MaxPackedSize(uint64_t length, int packType) {
  if (packType == ZBLK_PACK_LZ77) return length * 120 / 100 + 119;
  if (packType == ZBLK_PACK_ZLIB) return length * 110 / 100 + 119;
  return 0;
}

bool Zblk_ReadHeader(const void* block, uint32_t blockSize, ZblkHeader* header) {
  const auto* p = static_cast<const uint8_t*>(block);
  if (!p || blockSize < kZblkHeaderSize || std::memcmp(p, kMagic, 4) != 0) return false;
  header->version = p[4];
  header->packType = p[5];
  header->encryptType = p[6];
  header->packedSize = Bytes_GetU32(p + 7);
  header->unpackedSize = Bytes_GetU32(p + 11);
  header->checksum = Bytes_GetU32(p + 15);
  return true;
}

uint32_t Zblk_GetUnpackedSize(const void* block, uint32_t blockSize) {
  ZblkHeader h;
  return Zblk_ReadHeader(block, blockSize, &h) ? h.unpackedSize : 0;
}

int Zblk_GetPackType(const void* block, uint32_t blockSize) {
  ZblkHeader h;
  return Zblk_ReadHeader(block, blockSize, &h) ? h.packType : -1;
}

void Zblk_DumpHeader(const void* block, uint32_t blockSize) {
  ZblkHeader h;
  if (!Zblk_ReadHeader(block, blockSize, &h)) return;
  std::printf("\nheader.packType     = %d\n", h.packType);
  std::printf("header.encryptType  = %d\n", h.encryptType);
  std::printf("header.packedSize   = %ld\n", long(h.packedSize));
  std::printf("header.unpackedSize = %ld\n", long(h.unpackedSize));
}

// The pad of position i: no key, so any reader can undo it; it only hides the plain bytes.
void Zblk_ScramblePositions(uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) bytes[i] ^= uint8_t((i * 0x9Du + 0x5Cu) ^ (i >> 8));
}

int Zblk_CompressLz77(uint8_t* destination, uint32_t capacity, const uint8_t* source, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(g_owner);
  if (!AllocWindow()) return -1;
  if (!AllocTree()) {
    FreeWindow();
    return -1;
  }
  int result = EncodeLz77(destination, ClampToInt(capacity), source, length);
  FreeWindow();
  FreeTree();
  return result;
}

int Zblk_DecompressLz77(uint8_t* destination, uint32_t capacity, const uint8_t* source,
                        uint32_t sourceLength) {
  std::lock_guard<std::recursive_mutex> lock(g_owner);
  if (!AllocWindow()) return -1;
  int result = DecodeLz77(destination, ClampToInt(capacity), source, sourceLength);
  FreeWindow();
  return result;
}

void Zblk_BuildPresetDictionary(const uint8_t* sample, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(g_owner);
  g_preset.built = false;
  if (!AllocWindow()) return;
  if (!AllocTree()) {
    FreeWindow();
    return;
  }
  std::memset(g_window, 0, kWindowAlloc);
  std::memset(g_tree, 0, sizeof(TreeNode) * kTreeNodes);
  uint32_t n = length < kPresetSample ? length : kPresetSample;
  if (sample) std::memcpy(g_window + kPresetStart, sample, n);
  {
    SearchTree tree(g_window, g_tree);
    Twin twin;
    for (uint32_t i = 0; i < n; ++i) tree.Insert(uint16_t(kPresetStart + i), twin);
  }
  std::memcpy(g_preset.window, g_window, kWindowAlloc);
  std::memcpy(g_preset.tree, g_tree, sizeof(TreeNode) * kTreeNodes);
  g_preset.built = true;
  FreeWindow();
  FreeTree();
}

void Zblk_EnablePresetDictionary() {
  std::lock_guard<std::recursive_mutex> lock(g_owner);
  g_preset.enabled = true;
}

void Zblk_DisablePresetDictionary() {
  std::lock_guard<std::recursive_mutex> lock(g_owner);
  g_preset.enabled = false;
}

int Zblk_Compress(void* destination, uint32_t* destSize, const void* source, uint32_t length,
                  int packType, int scramble) {
  if (!destination || !destSize || !source || length == 0) return ZBLKERR_BADPARAMS;
  if (packType < 0 || packType > 3) return ZBLKERR_BADUNPACKTYPE;
  // Types 0 and 3 pass the type test but have no coder.
  if (packType != ZBLK_PACK_LZ77 && packType != ZBLK_PACK_ZLIB) return ZBLKERR_BADUNPACKTYPE;
  if (*destSize < kZblkHeaderSize) return ZBLKERR_BADPACKTYPE;
  auto* dst = static_cast<uint8_t*>(destination);
  uint8_t* body = dst + kZblkHeaderSize;
  uint32_t bodyCapacity = *destSize - kZblkHeaderSize;
  uint32_t packed;
  if (packType == ZBLK_PACK_LZ77) {
    int n = Zblk_CompressLz77(body, bodyCapacity, static_cast<const uint8_t*>(source), length);
    if (n < 0) return ZBLKERR_BADPACKTYPE;
    packed = uint32_t(n);
  } else {
    uLongf n = bodyCapacity;
    if (compress(body, &n, static_cast<const Bytef*>(source), length) != Z_OK) return ZBLKERR_BADPACKTYPE;
    packed = uint32_t(n);
  }
  uint8_t encrypt = uint8_t(scramble);
  if (encrypt && packed) Zblk_ScramblePositions(body, packed);
  std::memcpy(dst, kMagic, 4);
  dst[4] = kZblkVersion;
  dst[5] = uint8_t(packType);
  dst[6] = encrypt;
  WriteU32(dst + 7, packed);
  WriteU32(dst + 11, length);
  WriteU32(dst + 15, ByteSum(body, packed));
  *destSize = kZblkHeaderSize + packed;
  return ZBLKERR_OK;
}

int Zblk_Decompress(void* destination, uint32_t capacity, const void* block, uint32_t blockSize) {
  ZblkHeader h;
  if (!Zblk_ReadHeader(block, blockSize, &h)) return ZBLKERR_BADHEADER;
  if (h.packType > 3) return ZBLKERR_BADUNPACKTYPE;
  if (uint64_t(h.packedSize) + kZblkHeaderSize > blockSize) return ZBLKERR_BADHEADER;
  const uint8_t* packed = static_cast<const uint8_t*>(block) + kZblkHeaderSize;
  if (ByteSum(packed, h.packedSize) != h.checksum) return ZBLKERR_BADCHECKSUM;
  if (h.unpackedSize > capacity || (!destination && h.unpackedSize)) return ZBLKERR_BADUNPACKSIZE;
  if (h.packType != ZBLK_PACK_LZ77 && h.packType != ZBLK_PACK_ZLIB) return ZBLKERR_BADUNPACKTYPE;

  // The block stays as given: a scrambled block is restored into a copy.
  uint8_t* copy = nullptr;
  if (h.encryptType && h.packedSize) {
    copy = static_cast<uint8_t*>(Mem_Alloc("ZBLK Unscramble", h.packedSize));
    if (!copy) return ZBLKERR_BADUNPACKSIZE;
    std::memcpy(copy, packed, h.packedSize);
    Zblk_ScramblePositions(copy, h.packedSize);
    packed = copy;
  }
  auto* dst = static_cast<uint8_t*>(destination);
  int64_t produced;
  if (h.packType == ZBLK_PACK_LZ77) {
    produced = Zblk_DecompressLz77(dst, h.unpackedSize, packed, h.packedSize);
  } else {
    Bytef spare;
    uLongf n = h.unpackedSize;
    int z = uncompress(h.unpackedSize ? dst : &spare, &n, packed, h.packedSize);
    produced = z == Z_OK ? int64_t(n) : -1;
  }
  Mem_Free(copy);
  return produced == int64_t(h.unpackedSize) ? ZBLKERR_OK : ZBLKERR_BADUNPACKSIZE;
}
