#include "foundation/memcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int32_t H = CMemoryCache::kHeaderSize;
constexpr int32_t kSize = 1024;

uint8_t* Data(void* p) { return static_cast<uint8_t*>(p); }

// The blocks in order, as {size, owner}.
std::vector<std::pair<int32_t, void**>> Blocks(const CMemoryCache& cache) {
  std::vector<std::pair<int32_t, void**>> out;
  auto* at = reinterpret_cast<const uint8_t*>(cache.FirstBlock());
  const uint8_t* end = at + cache.BufferSize();
  while (at < end) {
    auto* h = reinterpret_cast<const CMemoryCache::BlockHeader*>(at);
    if (h->size <= 0) break;
    out.emplace_back(h->size, h->owner);
    at += h->size;
  }
  return out;
}

class MemoryCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(cache.Create(kSize), 1); }
  uint8_t* Begin() { return reinterpret_cast<uint8_t*>(const_cast<CMemoryCache::BlockHeader*>(cache.FirstBlock())); }
  CMemoryCache cache;
};
}  // namespace

TEST_F(MemoryCache, StartsAsOneFreeBlock) {
  EXPECT_EQ(cache.BufferSize(), kSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(cache.FirstBlock()) % CMemoryCache::kAlign, 0u);
  EXPECT_EQ(Blocks(cache), (std::vector<std::pair<int32_t, void**>>{{kSize, nullptr}}));
  EXPECT_EQ(cache.BlockSize(nullptr), 0);
}

TEST_F(MemoryCache, ExactFitTakesTheWholeBuffer) {
  void* a = nullptr;
  ASSERT_EQ(cache.Alloc(&a, kSize - H), 1);
  EXPECT_EQ(Data(a), Begin() + H);
  EXPECT_EQ(cache.BlockSize(a), kSize);
  EXPECT_EQ(Blocks(cache).size(), 1u);
}

TEST_F(MemoryCache, TooLargeOrEmptyRequestsFailAndClearTheSlot) {
  void* a = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 100), 1);
  EXPECT_EQ(cache.Alloc(&a, kSize - H + 1), 0);
  EXPECT_EQ(a, nullptr);
  void* b = reinterpret_cast<void*>(0x10);  // not a block of this cache
  EXPECT_EQ(cache.Alloc(&b, 0), 0);
  EXPECT_EQ(b, nullptr);
  b = nullptr;
  EXPECT_EQ(cache.Alloc(&b, -5), 0);
  EXPECT_EQ(b, nullptr);
}

TEST_F(MemoryCache, RepeatRequestKeepsTheBlock) {
  void* a = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 100), 1);
  void* first = a;
  EXPECT_EQ(cache.Alloc(&a, 100), 1);
  EXPECT_EQ(a, first);
  EXPECT_EQ(cache.Alloc(&a, 10), 1);
  EXPECT_EQ(a, first);
  EXPECT_EQ(cache.Alloc(&a, 200), 1);  // larger: a new block
  EXPECT_NE(a, first);
}

TEST_F(MemoryCache, SplitsOnlyWhenTheRestHoldsAHeaderAndAByte) {
  void *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 100), 1);  // 100 + header, rounded to the alignment
  const int32_t aSize = int32_t((100 + H + CMemoryCache::kAlign - 1) / CMemoryCache::kAlign * CMemoryCache::kAlign);
  EXPECT_EQ(cache.BlockSize(a), aSize);
  const int32_t rest = kSize - aSize;
  // Asking for all but one alignment step of the rest: the step is too small to be a block,
  // so the new block takes it and the rover wraps to the start.
  ASSERT_EQ(cache.Alloc(&b, rest - H - int32_t(CMemoryCache::kAlign)), 1);
  EXPECT_EQ(cache.BlockSize(b), rest);
  ASSERT_EQ(cache.Alloc(&c, 10), 1);
  EXPECT_EQ(a, nullptr);  // overwritten
  EXPECT_EQ(Data(c), Begin() + H);
  const int32_t cSize = cache.BlockSize(c);
  EXPECT_EQ(Blocks(cache), (std::vector<std::pair<int32_t, void**>>{{cSize, &c}, {aSize - cSize, nullptr}, {rest, &b}}));
}

TEST_F(MemoryCache, WrapsWhenTheRequestDoesNotFitBeforeTheEnd) {
  void *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 400), 1);
  ASSERT_EQ(cache.Alloc(&b, 400), 1);
  ASSERT_EQ(cache.Alloc(&c, 300), 1);
  EXPECT_EQ(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(Data(c), Begin() + H);
}

TEST_F(MemoryCache, FlushClearsEveryOwner) {
  void* slots[6] = {};
  for (auto& s : slots) ASSERT_EQ(cache.Alloc(&s, 100), 1);
  EXPECT_EQ(cache.Flush(), 1);
  for (auto& s : slots) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(cache.Flush(), 1);
  void* a = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 50), 1);
  EXPECT_EQ(Data(a), Begin() + H);
}

TEST_F(MemoryCache, AnOwnerThatMovedIsNotTouchedWhenItsOldBlockGoes) {
  void *a = nullptr, *b = nullptr, *filler = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 50), 1);  // at the start
  ASSERT_EQ(cache.Alloc(&filler, 600), 1);
  ASSERT_EQ(cache.Alloc(&a, 200), 1);  // moves on: its old block still names it
  void* moved = a;
  ASSERT_EQ(cache.Alloc(&b, 90), 1);  // does not fit before the end: wraps over a's old block
  EXPECT_EQ(Data(b), Begin() + H);
  EXPECT_EQ(a, moved);
  EXPECT_EQ(filler, nullptr);
}

TEST_F(MemoryCache, AForgottenOwnerIsNeverWrittenAgain) {
  auto owner = std::make_unique<void*>(nullptr);
  ASSERT_EQ(cache.Alloc(owner.get(), 200), 1);
  void** slot = owner.get();
  ASSERT_EQ(cache.Alloc(slot, 600), 1);  // two blocks now name the slot
  cache.ForgetOwner(slot);
  owner.reset();  // any later read or write of the slot is a use after free
  void* other = nullptr;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(cache.Alloc(&other, 100 + i * 13 % 700), 1);
  cache.Flush();
  cache.FreeBuffer();
}

// An owner may be freed before the cache (its slot then lies in freed memory that still holds
// the block's address): freeing or replacing the buffer writes to no owner's slot.
TEST_F(MemoryCache, FreeingTheBufferWritesToNoOwner) {
  void *a = nullptr, *b = nullptr;
  ASSERT_EQ(cache.Alloc(&a, 100), 1);
  ASSERT_EQ(cache.Alloc(&b, 100), 1);
  void* const oldA = a;
  void* const oldB = b;
  ASSERT_EQ(cache.Create(2048), 1);  // a new buffer replaces the old one
  EXPECT_EQ(a, oldA);
  EXPECT_EQ(b, oldB);
  a = b = nullptr;  // the owners rebuild into the new buffer
  ASSERT_EQ(cache.Alloc(&a, 100), 1);
  void* const inNew = a;
  cache.FreeBuffer();
  EXPECT_EQ(a, inNew);
  EXPECT_EQ(cache.BufferSize(), 0);
  a = nullptr;
  EXPECT_EQ(cache.Alloc(&a, 1), 0);
}

TEST_F(MemoryCache, AnOwnerFreedBeforeTheCacheIsNotWrittenWhenTheBufferGoes) {
  auto owner = std::make_unique<void*>(nullptr);
  ASSERT_EQ(cache.Alloc(owner.get(), 200), 1);
  owner.reset();     // freed without ForgetOwner; any read or write of its slot is a use after free
  cache.FreeBuffer();
}

TEST_F(MemoryCache, PicturesAreTransparentFrames) {
  AnmFrame* picture = nullptr;
  ASSERT_EQ(cache.AllocPicture(&picture, 10, 5), 1);
  auto* f = picture;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % CMemoryCache::kAlign, 0u);
  EXPECT_EQ(f->width, 10);
  EXPECT_EQ(f->height, 5);
  EXPECT_EQ(f->originX, 0);
  EXPECT_EQ(f->originY, 0);
  EXPECT_EQ(f->transparent, 1);
  EXPECT_EQ(f->compressed, 0);
  EXPECT_EQ(f->subFrameCount, 0);
  EXPECT_EQ(f->subFrames, nullptr);
  EXPECT_EQ(f->plane, nullptr);
  EXPECT_EQ(f->pixels, reinterpret_cast<uint8_t*>(f) + sizeof(AnmFrame));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(f->pixels[i], 1);
  EXPECT_GE(cache.BlockSize(picture), int32_t(50 + sizeof(AnmFrame)) + H);

  AnmFrame* deep = nullptr;
  ASSERT_EQ(cache.AllocPictureWithPlane(&deep, 7, 3), 1);
  auto* d = deep;
  EXPECT_EQ(d->plane, d->pixels + 21);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(d->pixels[i], 1);
    EXPECT_EQ(d->plane[i], 0);
  }
  EXPECT_GE(cache.BlockSize(deep), int32_t(42 + sizeof(AnmFrame)) + H);

  AnmFrame* bad = picture;
  EXPECT_EQ(cache.AllocPicture(&bad, -1, 5), 0);
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(cache.AllocPicture(&bad, 100, 100), 0);  // larger than the buffer
  EXPECT_EQ(bad, nullptr);
}

TEST(MemoryCacheInvariant, RandomOperationsKeepBlocksTiledAndOwnersTrue) {
  CMemoryCache cache;
  ASSERT_EQ(cache.Create(5000), 1);
  constexpr int kSlots = 40;
  void* slots[kSlots] = {};
  int32_t filled[kSlots] = {};  // bytes of the slot's block filled with its number (-1: a picture)
  bool forgotten[kSlots] = {};
  void* const kDead = reinterpret_cast<void*>(uintptr_t(0xDEAD0));  // what a forgotten slot holds
  std::mt19937 rng(77);
  for (int step = 0; step < 20000; ++step) {
    int i = int(rng() % kSlots);
    int op = int(rng() % 12);
    if (op >= 2 && forgotten[i]) {  // the slot is taken into use again
      forgotten[i] = false;
      slots[i] = nullptr;
    }
    if (op == 0) {
      if (rng() % 8 == 0) cache.Flush();
    } else if (op == 1) {
      cache.ForgetOwner(&slots[i]);
      slots[i] = kDead;
      forgotten[i] = true;
    } else if (op == 2) {
      int w = int(rng() % 40), h = int(rng() % 40);
      if (cache.AllocPicture(reinterpret_cast<AnmFrame**>(&slots[i]), w, h)) {
        auto* f = static_cast<AnmFrame*>(slots[i]);
        std::memset(f->pixels, i, size_t(w) * size_t(h));
        filled[i] = -1;
      }
    } else {
      int32_t n = int32_t(rng() % 600) + 1;
      if (cache.Alloc(&slots[i], n)) {
        ASSERT_GE(cache.BlockSize(slots[i]), n + H);
        std::memset(slots[i], i, size_t(n));
        filled[i] = n;
      }
    }
    // The blocks tile the buffer exactly, and no block names a forgotten slot.
    auto blocks = Blocks(cache);
    int64_t total = 0;
    std::vector<const uint8_t*> starts;
    auto* at = reinterpret_cast<const uint8_t*>(cache.FirstBlock());
    for (auto [size, owner] : blocks) {
      ASSERT_GT(size, 0);
      ASSERT_EQ(size % int32_t(CMemoryCache::kAlign), 0);
      starts.push_back(at);
      at += size;
      total += size;
      int k = int(owner - slots);
      if (owner && k >= 0 && k < kSlots) {
        ASSERT_FALSE(forgotten[k]) << "step " << step;
      }
    }
    ASSERT_EQ(total, cache.BufferSize()) << "step " << step;
    // Every slot that holds a pointer points just past the header of one of the blocks, the
    // header names that slot, and its data is still what the slot's owner wrote.
    for (int k = 0; k < kSlots; ++k) {
      if (forgotten[k]) {
        ASSERT_EQ(slots[k], kDead) << "a forgotten slot was written, step " << step;
        continue;
      }
      if (!slots[k]) continue;
      const uint8_t* header = Data(slots[k]) - H;
      ASSERT_NE(std::find(starts.begin(), starts.end(), header), starts.end()) << "step " << step;
      ASSERT_EQ(reinterpret_cast<const CMemoryCache::BlockHeader*>(header)->owner, &slots[k]) << "step " << step;
      const uint8_t* data = Data(slots[k]);
      size_t length = size_t(filled[k]);
      if (filled[k] < 0) {
        auto* f = static_cast<const AnmFrame*>(slots[k]);
        data = f->pixels;
        length = size_t(f->width) * f->height;
      }
      for (size_t b = 0; b < length; ++b) ASSERT_EQ(data[b], k) << "overwritten data, step " << step;
    }
  }
}
