#include "graphics/blit.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KELVANE_WIDE_RLE 1
#endif

namespace {

uint8_t* At(const Surface* s, int32_t x, int32_t y) { return s->pixels + ptrdiff_t(y) * s->pitch + x; }

// Eight pixels at a time: source bytes equal to the key keep the destination byte.
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t NonKeyMask(uint64_t s, uint64_t keys) {
  uint64_t x = s ^ keys;
  uint64_t nonzero = (((x & kLow7) + kLow7) | x) & kHigh;
  return (nonzero >> 7) * 0xff;
}

void CopyRowKeyed(uint8_t* d, const uint8_t* s, int32_t n, uint8_t key) {
  const uint64_t keys = 0x0101010101010101ull * key;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t sv, dv;
    std::memcpy(&sv, s + i, 8);
    uint64_t m = NonKeyMask(sv, keys);
    if (m == ~0ull) {
      std::memcpy(d + i, &sv, 8);
    } else if (m) {
      std::memcpy(&dv, d + i, 8);
      dv = (sv & m) | (dv & ~m);
      std::memcpy(d + i, &dv, 8);
    }
  }
  for (; i < n; ++i)
    if (s[i] != key) d[i] = s[i];
}

// The visible part of a whole-surface copy: destination start, source start, row length, rows.
struct SurfaceSpan {
  int32_t dx, dy, sx, sy, w, h;
};

bool ClipSurfaceCopy(const Surface* d, const Surface* s, int32_t x, int32_t y, SurfaceSpan* out) {
  if (x >= d->width || y >= d->height || -x >= s->width || -y >= s->height) return false;
  if (x >= 0) {
    out->dx = x, out->sx = 0, out->w = std::min(s->width, d->width - x);
  } else {
    out->dx = 0, out->sx = -x, out->w = std::min(s->width + x, d->width);
  }
  if (y >= 0) {
    out->dy = y, out->sy = 0, out->h = std::min(s->height, d->height - y);
  } else {
    out->dy = 0, out->sy = -y, out->h = std::min(s->height + y, d->height);
  }
  return out->w > 0 && out->h > 0;
}

// Runs rule(destination row, source row, width) over a rectangle copy.
template <class Rule>
void RectRows(Surface* d, const Surface* s, const GfxRect* r, const GfxPoint* p, Rule rule) {
  int32_t w = r->right - r->left + 1, h = r->bottom - r->top + 1;
  if (w <= 0 || h <= 0) return;
  for (int32_t j = 0; j < h; ++j) rule(At(d, p->x, p->y + j), At(s, r->left, r->top + j), w);
}

inline int GlowRow(uint8_t s) { return std::clamp(int(s) - kGlowBase, 0, kTableRows - 1); }

// Packets are at most 64 pixels (n <= 64): a few 16-byte stores, overlapping where n is not a
// multiple, beat a library call. Nothing outside the n bytes is read or written.
template <class T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

struct Block16 {
  uint64_t a, b;
};

inline void FillShort(uint8_t* d, uint8_t value, int32_t n) {
  if (n >= 16) {
    const uint64_t v = 0x0101010101010101ull * value;
    const Block16 block{v, v};
    Store(d, block);
    Store(d + n - 16, block);
    if (n > 32) {
      Store(d + 16, block);
      Store(d + n - 32, block);
    }
  } else if (n >= 8) {
    const uint64_t v = 0x0101010101010101ull * value;
    for (int32_t i = 0; i + 8 <= n; i += 8) Store(d + i, v);
    Store(d + n - 8, v);
  } else if (n >= 4) {
    const uint32_t v = 0x01010101u * value;
    Store(d, v);
    Store(d + n - 4, v);
  } else if (n >= 2) {
    const uint16_t v = uint16_t(0x0101u * value);
    Store(d, v);
    Store(d + n - 2, v);
  } else if (n == 1) {
    *d = value;
  }
}

inline void CopyShort(uint8_t* d, const uint8_t* s, int32_t n) {
  if (n >= 16) {
    const Block16 a = Load<Block16>(s), b = Load<Block16>(s + n - 16);
    if (n > 32) {
      const Block16 c = Load<Block16>(s + 16), e = Load<Block16>(s + n - 32);
      Store(d + 16, c);
      Store(d + n - 32, e);
    }
    Store(d, a);
    Store(d + n - 16, b);
  } else if (n >= 8) {
    for (int32_t i = 0; i + 8 <= n; i += 8) Store(d + i, Load<uint64_t>(s + i));
    Store(d + n - 8, Load<uint64_t>(s + n - 8));
  } else if (n >= 4) {
    const uint32_t a = Load<uint32_t>(s), b = Load<uint32_t>(s + n - 4);
    Store(d, a);
    Store(d + n - 4, b);
  } else if (n >= 2) {
    const uint16_t a = Load<uint16_t>(s), b = Load<uint16_t>(s + n - 2);
    Store(d, a);
    Store(d + n - 2, b);
  } else if (n == 1) {
    *d = *s;
  }
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One walker for the four run-length blitters; the rule draws the repeat and literal packets.
// x counts the visible pixels of the row done so far. A row stops at its own byte count, at
// a repeat without its value byte, or at the window's right edge.

// Passes over the first `margin` pixels of a row: packets that end inside it are stepped over,
// the one that straddles it is drawn from the margin on. False when the row is finished.
template <class Rule>
inline bool RleMargin(const uint8_t*& q, const uint8_t* end, uint8_t* line, int32_t visible, int32_t margin,
                      int32_t& x, const Rule& rule) {
  while (q < end) {
    const uint8_t c = *q++;
    int32_t n;
    if (c & 1) {
      n = c >> 1;
      if (n > margin) return (x = n - margin) < visible;
    } else if (c & 2) {
      if (q == end) return false;
      n = (c >> 2) + 1;
      const uint8_t v = *q++;
      if (n > margin) {
        x = std::min(n - margin, visible);
        rule.Repeat(line, v, x);
        return x < visible;
      }
    } else {
      n = std::min<int32_t>((c >> 2) + 1, int32_t(end - q));
      if (n > margin) {
        x = std::min(n - margin, visible);
        rule.Literal(line, q + margin, x);
        q += n;
        return x < visible;
      }
      q += n;
    }
    if ((margin -= n) == 0) return true;
  }
  return false;
}

// A short repeat, of 1 to 16 pixels of one value: a repeat control byte below 64.
inline bool RleShortRepeat(uint8_t c) { return (c & 0xc3) == 2; }

// Rules whose repeats fill without reading the destination (Rule::Value gives the pixel) send a
// run of short repeats through a row buffer: each one is a single 16-byte store there,
// whatever its length, and the run reaches the destination in one copy. The run starts at x
// with its first control byte c already read; the new x is returned.
constexpr int32_t kRowBuffer = 1024;

template <class Rule>
inline int32_t RleRepeatRun(const uint8_t*& q, const uint8_t* last, uint8_t c, uint8_t* line, int32_t visible,
                            int32_t x, uint8_t* buffer, const Rule& rule) {
  const int32_t from = x;
  for (;;) {
    const uint64_t v = 0x0101010101010101ull * rule.Value(*q++);
    Store(buffer + x, Block16{v, v});
    x += (c >> 2) + 1;
    if (x >= visible || q >= last || !RleShortRepeat(*q)) break;
    c = *q++;
  }
  const int32_t to = std::min(x, visible);
  if (to - from <= 64) {
    CopyShort(line + from, buffer + from, to - from);
  } else {
    std::memcpy(line + from, buffer + from, size_t(to - from));
  }
  return x;
}

// Draws the packets from q on with x pixels of the row already done. The last byte of a row
// never draws (a skip, a repeat without its value, a literal without bytes), so a packet is
// only read while a byte follows it: a repeat then always has its value and a literal at least
// one byte.
template <class Rule>
inline void RlePackets(const uint8_t* q, const uint8_t* end, uint8_t* line, int32_t visible, int32_t x,
                       uint8_t* buffer, const Rule& rule) {
  const uint8_t* last = end - 1;
  while (q < last) {
    const uint8_t c = *q++;
    const int32_t room = visible - x;
    int32_t n;
    if (c & 1) {
      n = c >> 1;
    } else if ((c & 2) == 0) {
      n = std::min<int32_t>((c >> 2) + 1, int32_t(end - q));
      rule.Literal(line + x, q, std::min(n, room));
      q += n;
    } else {
      if constexpr (Rule::kRepeatFills) {
        if (RleShortRepeat(c) && buffer && q + 1 < last && RleShortRepeat(q[1])) {
          x = RleRepeatRun(q, last, c, line, visible, x, buffer, rule);
          if (x >= visible) return;
          continue;
        }
      }
      n = (c >> 2) + 1;
      rule.Repeat(line + x, *q++, std::min(n, room));
    }
    if ((x += n) >= visible) return;
  }
}

template <class Rule>
void RleWalk(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle, const GfxRect* window,
             const Rule& rule) {
  const int32_t visible = window->right - window->left + 1, rows = window->bottom - window->top + 1;
  if (visible <= 0 || rows <= 0) return;
  const int32_t left = window->left;
  uint8_t rowBuffer[Rule::kRepeatFills ? kRowBuffer + 16 : 1];
  uint8_t* buffer = Rule::kRepeatFills && visible <= kRowBuffer ? rowBuffer : nullptr;
  const uint8_t* row = rle;
  for (int32_t j = 0; j < window->top; ++j) row += 2 + Read16(row);
  uint8_t* line = pixels + ptrdiff_t(point->y) * pitch + point->x;
  for (int32_t j = 0; j < rows; ++j, line += pitch) {
    const uint8_t* q = row + 2;
    const uint8_t* end = q + Read16(row);
    row = end;
    int32_t x = 0;
    if (left == 0 || RleMargin(q, end, line, visible, left, x, rule)) RlePackets(q, end, line, visible, x, buffer, rule);
  }
}

// The line walk shared by the plain and the table line: plot(offset) for each pixel.
template <class Plot>
void WalkLine(const Surface* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
  const ptrdiff_t pitch = s->pitch;
  if (x0 == x1) {
    int32_t top = std::min(y0, y1), n = std::abs(y1 - y0) + 1;
    for (int32_t i = 0; i < n; ++i) plot((top + i) * pitch + x0);
    return;
  }
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  if (y0 == y1) {
    for (int32_t x = x0; x <= x1; ++x) plot(y0 * pitch + x);
    return;
  }
  const int32_t dx = x1 - x0, dy = y1 - y0, ady = std::abs(dy);
  const ptrdiff_t ystep = dy > 0 ? pitch : -pitch;
  const bool xMajor = dx >= ady;
  const int32_t major = xMajor ? dx : ady, minor = xMajor ? ady : dx;
  const ptrdiff_t majorStep = xMajor ? 1 : ystep, minorStep = xMajor ? ystep : 1;
  int32_t err = 2 * minor - major;
  ptrdiff_t at = y0 * pitch + x0;
  for (int32_t i = 0; i <= major; ++i) {
    plot(at);
    at += majorStep;
    if (err < 0) {
      err += 2 * minor;
    } else {
      err += 2 * minor - 2 * major;
      at += minorStep;
    }
  }
}

template <int W>
void TexSpan(uint8_t* d, const uint8_t* tex, int32_t rows, int32_t count, int32_t u, int32_t v, int32_t du,
             int32_t dv) {
  if (rows <= 0) return;
  const uint32_t n = uint32_t(rows);
  if ((n & (n - 1)) == 0) {
    for (int32_t i = 0; i < count; ++i, u += du, v += dv)
      d[i] = tex[((uint32_t(v >> 16) & (n - 1)) * W) | (uint32_t(u >> 16) & (W - 1))];
  } else {
    for (int32_t i = 0; i < count; ++i, u += du, v += dv)
      d[i] = tex[(uint32_t(v >> 16) % n) * W + (uint32_t(u >> 16) & (W - 1))];
  }
}

}  // namespace

void Blit_CopySurface(Surface* destination, const Surface* source, int32_t x, int32_t y) {
  SurfaceSpan c;
  if (!ClipSurfaceCopy(destination, source, x, y, &c)) return;
  // Whole rows of two surfaces with the same pitch are one block.
  if (c.w == source->width && c.w == int32_t(source->pitch) && source->pitch == destination->pitch) {
    std::memcpy(At(destination, c.dx, c.dy), At(source, c.sx, c.sy), size_t(c.w) * c.h);
    return;
  }
  for (int32_t j = 0; j < c.h; ++j) std::memcpy(At(destination, c.dx, c.dy + j), At(source, c.sx, c.sy + j), c.w);
}

void Blit_CopySurfaceKeyed(Surface* destination, const Surface* source, int32_t x, int32_t y, uint8_t key) {
  SurfaceSpan c;
  if (!ClipSurfaceCopy(destination, source, x, y, &c)) return;
  for (int32_t j = 0; j < c.h; ++j) CopyRowKeyed(At(destination, c.dx, c.dy + j), At(source, c.sx, c.sy + j), c.w, key);
}

void Blit_CopyRect(Surface* destination, const Surface* source, const GfxRect* sourceRect, const GfxPoint* point) {
  // Rows of up to 64 bytes (sprites, tiles) are a few inline stores; a library call costs more.
  if (sourceRect->right - sourceRect->left < 64) {
    RectRows(destination, source, sourceRect, point, [](uint8_t* d, const uint8_t* s, int32_t w) { CopyShort(d, s, w); });
  } else {
    RectRows(destination, source, sourceRect, point,
             [](uint8_t* d, const uint8_t* s, int32_t w) { std::memcpy(d, s, w); });
  }
}

void Blit_CopyRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                        const GfxPoint* point, uint8_t key) {
  RectRows(destination, source, sourceRect, point,
           [key](uint8_t* d, const uint8_t* s, int32_t w) { CopyRowKeyed(d, s, w, key); });
}

void Blit_CopyTile32(Surface* destination, int32_t x, int32_t y, const uint8_t* tile) {
  for (int32_t j = 0; j < 32; ++j) std::memcpy(At(destination, x, y + j), tile + 32 * j, 32);
}

void Blit_BlendRectKeyed(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                         const GfxPoint* point, uint8_t key, const uint8_t* table) {
  RectRows(destination, source, sourceRect, point, [key, table](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
      if (s[i] != key) d[i] = table[s[i] * 256 + d[i]];
  });
}

void Blit_RemapUnderRect(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                         const GfxPoint* point, uint8_t key, const uint8_t* table) {
  RectRows(destination, source, sourceRect, point, [key, table](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
      if (s[i] != key) d[i] = table[d[i]];
  });
}

void Blit_BlendRectGlow(Surface* destination, const Surface* source, const GfxRect* sourceRect,
                        const GfxPoint* point, uint8_t key, const uint8_t* table) {
  RectRows(destination, source, sourceRect, point, [key, table](uint8_t* d, const uint8_t* s, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
      if (s[i] != key) d[i] = table[GlowRow(s[i]) * 256 + d[i]];
  });
}

namespace {
struct RleCopyRule {
  static constexpr bool kRepeatFills = true;
  static uint8_t Value(uint8_t v) { return v; }
  void Repeat(uint8_t* d, uint8_t v, int32_t n) const { FillShort(d, v, n); }
  void Literal(uint8_t* d, const uint8_t* s, int32_t n) const { CopyShort(d, s, n); }
};
struct RleRemapRule {
  static constexpr bool kRepeatFills = true;
  const uint8_t* table;
  uint8_t Value(uint8_t v) const { return table[v]; }
  void Repeat(uint8_t* d, uint8_t v, int32_t n) const { FillShort(d, table[v], n); }
  void Literal(uint8_t* d, const uint8_t* s, int32_t n) const {
    for (int32_t i = 0; i < n; ++i) d[i] = table[s[i]];
  }
};
// d = table[row(s) * 256 + d] for a blend (row(s) = s) or a glow (row(s) = the glow row).
template <bool Glow>
struct RleTableRule {
  static constexpr bool kRepeatFills = false;
  const uint8_t* table;
  static int Row(uint8_t s) { return Glow ? GlowRow(s) : s; }
  void Repeat(uint8_t* d, uint8_t v, int32_t n) const {
    const uint8_t* t = table + Row(v) * 256;
    for (int32_t i = 0; i < n; ++i) d[i] = t[d[i]];
  }
  void Literal(uint8_t* d, const uint8_t* s, int32_t n) const {
    for (int32_t i = 0; i < n; ++i) d[i] = table[Row(s[i]) * 256 + d[i]];
  }
};
}  // namespace

void Blit_RleCopy(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle, const GfxRect* window) {
  RleWalk(pixels, pitch, point, rle, window, RleCopyRule{});
}

void Blit_RleRemap(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                   const GfxRect* window, const uint8_t* table) {
  RleWalk(pixels, pitch, point, rle, window, RleRemapRule{table});
}

void Blit_RleBlend(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                   const GfxRect* window, const uint8_t* table) {
  RleWalk(pixels, pitch, point, rle, window, RleTableRule<false>{table});
}

void Blit_RleGlow(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const uint8_t* rle,
                  const GfxRect* window, const uint8_t* table) {
  RleWalk(pixels, pitch, point, rle, window, RleTableRule<true>{table});
}

namespace {

// Marks the pixels the walker draws.
struct RleMaskRule {
  static constexpr bool kRepeatFills = true;
  static uint8_t Value(uint8_t) { return 0xFF; }
  void Repeat(uint8_t* d, uint8_t, int32_t n) const { FillShort(d, 0xFF, n); }
  void Literal(uint8_t* d, const uint8_t*, int32_t n) const { FillShort(d, 0xFF, n); }
};

using Bytes16 = uint8_t __attribute__((vector_size(16)));

template <class T>
inline T Blend(T d, T s, T m) {
  return T((d & ~m) | (s & m));
}
template <class T>
inline void BlendAt(uint8_t* d, const uint8_t* s, const uint8_t* m) {
  Store(d, Blend(Load<T>(d), Load<T>(s), Load<T>(m)));
}

// Moves n bytes, 16 <= n <= 64, in four blocks of 16 at 0, min(16, n - 16), max(0, n - 32) and
// n - 16, which cover them whatever n is: no branch on the length. Every block is loaded
// before any is stored.
inline void CopyBlocks(uint8_t* d, const uint8_t* s, int32_t n) {
  const int32_t b = std::min(16, n - 16), c = std::max(0, n - 32), e = n - 16;
  const Bytes16 v0 = Load<Bytes16>(s), v1 = Load<Bytes16>(s + b), v2 = Load<Bytes16>(s + c), v3 = Load<Bytes16>(s + e);
  Store(d, v0);
  Store(d + b, v1);
  Store(d + c, v2);
  Store(d + e, v3);
}

// d = s where the mask byte is 0xFF. Blocks that overlap store the same bytes (a blend sets
// the masked bytes to the source and leaves the others as they were).
inline Bytes16 BlendBlock(const uint8_t* d, const uint8_t* s, const uint8_t* m) {
  return Blend(Load<Bytes16>(d), Load<Bytes16>(s), Load<Bytes16>(m));
}
inline void BlendBlocks(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
  const int32_t b = std::min(16, n - 16), c = std::max(0, n - 32), e = n - 16;
  const Bytes16 v0 = BlendBlock(d, s, m), v1 = BlendBlock(d + b, s + b, m + b), v2 = BlendBlock(d + c, s + c, m + c),
                v3 = BlendBlock(d + e, s + e, m + e);
  Store(d, v0);
  Store(d + b, v1);
  Store(d + c, v2);
  Store(d + e, v3);
}

// The same for any n >= 16: runs of 64, then the rest (at least 16, reaching back if need be).
template <class Move>
inline void MoveLong(int32_t n, Move move) {
  int32_t i = 0;
  for (; n - i > 64; i += 64) move(i, 64);
  if (n - i < 16) i = n - 16;
  move(i, n - i);
}

// Fewer than 16 bytes where the window is narrower than 16: overlapping words.
template <class T>
inline void BlendPair(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
  const int32_t t = n - int32_t(sizeof(T));
  const T tail = Blend(Load<T>(d + t), Load<T>(s + t), Load<T>(m + t));
  BlendAt<T>(d, s, m);
  Store(d + t, tail);
}

inline void BlendShort(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
  if (n >= 8)
    BlendPair<uint64_t>(d, s, m, n);
  else if (n >= 4)
    BlendPair<uint32_t>(d, s, m, n);
  else if (n >= 2)
    BlendPair<uint16_t>(d, s, m, n);
  else if (*m)
    *d = *s;
}

}  // namespace

void Blit_RleDecode(RleDecoded* out, const uint8_t* rle, int32_t width, int32_t height) {
  *out = {};
  width = std::max(width, 0), height = std::max(height, 0);
  out->width = width, out->height = height;
  const size_t w = size_t(width);
  out->rows.resize(size_t(height));
  out->bytes.assign(2 * w * size_t(height), 0);
  const GfxRect whole{0, 0, width - 1, height - 1};
  const GfxPoint origin{0, 0};
  RleWalk(out->bytes.data(), uint32_t(2 * w), &origin, rle, &whole, RleCopyRule{});
  RleWalk(out->bytes.data() + w, uint32_t(2 * w), &origin, rle, &whole, RleMaskRule{});
  for (int32_t j = 0; j < height; ++j) {
    const uint8_t* m = &out->bytes[(2 * size_t(j) + 1) * w];
    int32_t left = 0, right = width;
    while (left < right && !m[left]) ++left;
    while (right > left && !m[right - 1]) --right;
    const bool solid = std::all_of(m + left, m + right, [](uint8_t b) { return b != 0; });
    out->rows[size_t(j)] = {uint16_t(left), uint16_t(right), uint16_t(solid)};
  }
}

void Blit_RleDecodedCopyPortable(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                                 const GfxRect* window) {
  // Everything is read into locals first: the pixel stores may alias any of it.
  const int32_t left = window->left, end = window->right + 1, top = window->top, bottom = window->bottom;
  if (end <= left || bottom < top) return;
  const bool wide = end - left >= 16;
  const size_t w = size_t(picture->width);
  const RleRowExtent* extent = picture->rows.data() + top;
  const uint8_t* row = picture->bytes.data() + 2 * w * size_t(top);
  // Column c of the picture lands on line[c - left].
  uint8_t* line = pixels + ptrdiff_t(point->y) * pitch + point->x;
  for (int32_t j = top; j <= bottom; ++j, ++extent, line += pitch, row += 2 * w) {
    const int32_t from = extent->left, to = extent->right;
    const bool solid = extent->solid;
    int32_t a = std::max(from, left);
    const int32_t n = std::min(to, end) - a;
    if (n <= 0) continue;
    if (n < 16 && wide) a = std::min(a, end - 16);  // one block of 16 inside the window
    uint8_t* d = line + (a - left);
    const uint8_t* s = row + a;
    if (n >= 16 && solid)
      MoveLong(n, [&](int32_t i, int32_t k) { CopyBlocks(d + i, s + i, k); });
    else if (n >= 16)
      MoveLong(n, [&](int32_t i, int32_t k) { BlendBlocks(d + i, s + i, s + w + i, k); });
    else if (wide)
      BlendBlocks(d, s, s + w, 16);
    else
      BlendShort(d, s, s + w, n);
  }
}

#ifdef KELVANE_WIDE_RLE
namespace {
#define WIDE_TARGET __attribute__((target("avx512f,avx512bw")))

// Up to 64 pixels of a row in one masked store: only the drawn bytes inside the window are
// written, and nothing past the row is read (masked loads).
WIDE_TARGET void DecodedCopyWide(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                                 const GfxRect* window) {
  const int32_t left = window->left, end = window->right + 1, top = window->top, bottom = window->bottom;
  if (end <= left || bottom < top) return;
  const size_t w = size_t(picture->width);
  const RleRowExtent* extent = picture->rows.data() + top;
  const uint8_t* row = picture->bytes.data() + 2 * w * size_t(top);
  uint8_t* line = pixels + ptrdiff_t(point->y) * pitch + point->x;
  for (int32_t j = top; j <= bottom; ++j, ++extent, line += pitch, row += 2 * w) {
    const int32_t from = extent->left, to = extent->right;
    const bool solid = extent->solid;
    const int32_t a = std::max(from, left), n = std::min(to, end) - a;
    if (n <= 0) continue;
    uint8_t* d = line + (a - left);
    const uint8_t* s = row + a;
    for (int32_t i = 0; i < n; i += 64) {
      const int32_t k = n - i;
      __mmask64 keep = k >= 64 ? ~0ull : (1ull << k) - 1;
      if (!solid) keep &= _mm512_movepi8_mask(_mm512_maskz_loadu_epi8(keep, s + w + i));
      _mm512_mask_storeu_epi8(d + i, keep, _mm512_maskz_loadu_epi8(keep, s + i));
    }
  }
}
#undef WIDE_TARGET

// Checked once: the masked byte moves need AVX-512 BW (the compiler's check includes the
// system's support for the registers).
bool HasWideRle() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
  return has;
}
}  // namespace

void Blit_RleDecodedCopy(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                         const GfxRect* window) {
  if (HasWideRle())
    DecodedCopyWide(pixels, pitch, point, picture, window);
  else
    Blit_RleDecodedCopyPortable(pixels, pitch, point, picture, window);
}
#else
void Blit_RleDecodedCopy(uint8_t* pixels, uint32_t pitch, const GfxPoint* point, const RleDecoded* picture,
                         const GfxRect* window) {
  Blit_RleDecodedCopyPortable(pixels, pitch, point, picture, window);
}
#endif

namespace {
void ClipEnd(int32_t* x, int32_t* y, int32_t maxX, int32_t maxY, int64_t dx, int64_t dy) {
  if (*x < 0)
    Blit_MoveLineEnd(x, y, 0, dx, dy);
  else if (*x > maxX)
    Blit_MoveLineEnd(x, y, maxX, dx, dy);
  if (*y < 0)
    Blit_MoveLineEnd(y, x, 0, dy, dx);
  else if (*y > maxY)
    Blit_MoveLineEnd(y, x, maxY, dy, dx);
}

bool Beyond(int32_t a, int32_t b, int32_t max) { return b >= a ? (a > max || b < 0) : (a < 0 || b > max); }

// Truncated steps can leave an end just outside again; a line that has not settled after
// this many passes is treated as outside rather than looping on.
constexpr int kMaxClipPasses = 16;
}  // namespace

// The product of two deltas of 32-bit ends needs more than 64 bits; a result beyond 32 bits is
// held at the nearest 32-bit value (the end is then far outside and clipped again).
void Blit_MoveLineEnd(int32_t* m, int32_t* c, int32_t edge, int64_t dm, int64_t dc) {
  if (dm != 0) {
    const __int128 moved = *c + __int128(dc) * (int64_t(edge) - *m) / dm;
    *c = int32_t(std::clamp<__int128>(moved, INT32_MIN, INT32_MAX));
  }
  *m = edge;
}

int Blit_ClipLine(const Surface* surface, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const int32_t maxX = surface->width - 1, maxY = surface->height - 1;
  for (int pass = 0; pass < kMaxClipPasses; ++pass) {
    if (*x0 >= 0 && *x0 <= maxX && *x1 >= 0 && *x1 <= maxX && *y0 >= 0 && *y0 <= maxY && *y1 >= 0 && *y1 <= maxY)
      return 1;
    if (Beyond(*x0, *x1, maxX) || Beyond(*y0, *y1, maxY)) return 0;
    const int64_t dx = int64_t(*x1) - *x0, dy = int64_t(*y1) - *y0;
    ClipEnd(x0, y0, maxX, maxY, dx, dy);
    ClipEnd(x1, y1, maxX, maxY, dx, dy);
  }
  return 0;
}

void Blit_Line(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  if (!Blit_ClipLine(surface, &x0, &y0, &x1, &y1)) return;
  uint8_t* p = surface->pixels;
  WalkLine(surface, x0, y0, x1, y1, [p, colour](ptrdiff_t at) { p[at] = colour; });
}

void Blit_TableLine(Surface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t row,
                    const uint8_t* table) {
  uint8_t* p = surface->pixels;
  const uint8_t* t = table + ptrdiff_t(row) * 256;
  WalkLine(surface, x0, y0, x1, y1, [p, t](ptrdiff_t at) { p[at] = t[p[at]]; });
}

void Blit_FillRect(Surface* surface, const GfxRect* rect, uint8_t colour) {
  int32_t w = rect->right - rect->left + 1;
  if (w <= 0) return;
  for (int32_t y = rect->top; y <= rect->bottom; ++y) std::memset(At(surface, rect->left, y), colour, w);
}

void Blit_RemapBlock(uint8_t* first, uint32_t pitch, int32_t width, int32_t height, const uint8_t* table) {
  for (int32_t j = 0; j < height; ++j) {
    uint8_t* row = first + ptrdiff_t(j) * pitch;
    for (int32_t i = width - 1; i >= 0; --i) row[i] = table[row[i]];
  }
}

namespace {

// Byte i of entry b is 0xFF when bit 7 - i of b is set: eight glyph bits as a mask of eight
// pixels in memory order.
constexpr auto kBitMasks = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i)
      if (b & (0x80 >> i)) t[b] |= uint64_t(0xFF) << (8 * i);
  return t;
}();

// 57 or more glyph bits from bit on, the first in the top bit; bytes past the block read as 0.
uint64_t GlyphBits(std::span<const uint8_t> font, size_t at, size_t bit) {
  const size_t first = at + (bit >> 3);
  uint64_t v = 0;
  if (first + 8 <= font.size()) {
    std::memcpy(&v, &font[first], 8);
    v = __builtin_bswap64(v);
  } else {
    for (size_t i = 0; i < 8; ++i) v = v << 8 | (first + i < font.size() ? font[first + i] : 0);
  }
  return v << (bit & 7);
}

// One glyph row: eight pixels at a time where the row has eight left, then one at a time.
template <bool kWriteFg, bool kWriteBg>
void TextRow(uint8_t* d, int32_t w, std::span<const uint8_t> font, size_t at, size_t bit, uint64_t fg8, uint64_t bg8) {
  for (int32_t c = 0; c < w;) {
    uint64_t bits = GlyphBits(font, at, bit + size_t(c));
    const int32_t chunk = std::min(w - c, 56);
    int32_t k = 0;
    for (; k + 8 <= chunk; k += 8, bits <<= 8) {
      const uint64_t m = kBitMasks[bits >> 56];
      const uint64_t write = (kWriteFg ? m : 0) | (kWriteBg ? ~m : 0);
      uint64_t px;
      std::memcpy(&px, d + c + k, 8);
      px = (px & ~write) | (((fg8 & m) | (bg8 & ~m)) & write);
      std::memcpy(d + c + k, &px, 8);
    }
    for (; k < chunk; ++k, bits <<= 1) {
      const bool set = bits >> 63;
      if (set ? kWriteFg : kWriteBg) d[c + k] = uint8_t(set ? fg8 : bg8);
    }
    c += chunk;
  }
}

template <bool kWriteFg, bool kWriteBg>
void TextGlyph(uint8_t* d, uint32_t pitch, int32_t w, int32_t height, std::span<const uint8_t> font, size_t at,
               uint64_t fg8, uint64_t bg8) {
  for (int32_t r = 0; r < height; ++r)
    TextRow<kWriteFg, kWriteBg>(d + ptrdiff_t(r) * pitch, w, font, at, size_t(r) * w, fg8, bg8);
}

}  // namespace

void Blit_Text(uint8_t* pixels, uint32_t pitch, std::span<const uint8_t> font, const char* text, int32_t x,
               int32_t y, uint8_t foreground, uint8_t background, uint8_t transparent) {
  if (font.size() < 4 || !text) return;
  const int32_t height = font[0], first = font[3];
  const uint64_t fg8 = foreground * 0x0101010101010101ull, bg8 = background * 0x0101010101010101ull;
  const bool writeFg = foreground != transparent, writeBg = background != transparent;
  if (!writeFg && !writeBg) return;
  uint8_t* origin = pixels + ptrdiff_t(y - int8_t(font[2])) * pitch;
  for (; *text && *text != '\n'; ++text) {
    const int32_t code = uint8_t(*text);
    const size_t slot = 4 + 2 * size_t(code - first);
    if (code < first || slot + 2 > font.size()) continue;
    const size_t glyph = Read16(&font[slot]);
    if (glyph == 0 || glyph >= font.size()) continue;
    const int32_t w = font[glyph];
    const size_t bits = size_t(w) * height;
    if (glyph + 1 + (bits + 7) / 8 > font.size()) continue;
    uint8_t* d = origin + x;
    if (writeFg && writeBg)
      TextGlyph<true, true>(d, pitch, w, height, font, glyph + 1, fg8, bg8);
    else if (writeFg)
      TextGlyph<true, false>(d, pitch, w, height, font, glyph + 1, fg8, bg8);
    else
      TextGlyph<false, true>(d, pitch, w, height, font, glyph + 1, fg8, bg8);
    x += w;
  }
}

void Blit_LineSampleSpan(uint8_t* destination, const Surface* source, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, int32_t count) {
  if (count <= 0) return;
  const int32_t steps = count > 1 ? count - 1 : 1;
  const int64_t du = (int64_t(x1 - x0) << 16) / steps, dv = (int64_t(y1 - y0) << 16) / steps;
  int64_t u = (int64_t(x0) << 16) + 0x8000, v = (int64_t(y0) << 16) + 0x8000;
  for (int32_t i = 0; i < count; ++i, u += du, v += dv) destination[i] = *At(source, int32_t(u >> 16), int32_t(v >> 16));
}

void Blit_TexSpan128(uint8_t* d, const uint8_t* t, int32_t rows, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
  TexSpan<128>(d, t, rows, n, u, v, du, dv);
}
void Blit_TexSpan64(uint8_t* d, const uint8_t* t, int32_t rows, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
  TexSpan<64>(d, t, rows, n, u, v, du, dv);
}
void Blit_TexSpan32(uint8_t* d, const uint8_t* t, int32_t rows, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
  TexSpan<32>(d, t, rows, n, u, v, du, dv);
}
void Blit_TexSpan16(uint8_t* d, const uint8_t* t, int32_t rows, int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
  TexSpan<16>(d, t, rows, n, u, v, du, dv);
}
