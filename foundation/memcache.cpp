/*
 * Hands out blocks from one buffer whose blocks lie end to end and cover it exactly, so adding a
 * block's size to its address leads to the next header. An allocation starts at the rover, evicts
 * the blocks it runs over, merges them and leaves the rover at the header that follows. Owners
 * must therefore test their pointer before each use, since another owner's allocation may have
 * cleared it.
 */
#include "foundation/memcache.h"

#include <cstring>

#include "foundation/memory.h"

namespace {
constexpr int32_t kFrameSize = int32_t(sizeof(AnmFrame));
constexpr uint8_t kTransparentColour = 1;

// A split leaves a free block only when it can hold a header and at least one byte.
constexpr int64_t kMinRemainder = CMemoryCache::kHeaderSize + 1;

// Overwriting a block clears its owner's pointer when the owner still points at it; the block
// then names no owner.
void Evict(uint8_t* at) {
  auto* h = reinterpret_cast<CMemoryCache::BlockHeader*>(at);
  // This reads the owner's slot, so a slot must outlive its blocks or be passed to ForgetOwner
  // first. The comparison spares a slot that has since moved to another block.
  if (h->owner && *h->owner == at + CMemoryCache::kHeaderSize) *h->owner = nullptr;
  h->owner = nullptr;
}

int64_t RoundUp(int64_t n) { return (n + int64_t(CMemoryCache::kAlign) - 1) / int64_t(CMemoryCache::kAlign) * int64_t(CMemoryCache::kAlign); }
}  // namespace

CMemoryCache::~CMemoryCache() { FreeBuffer(); }

uint8_t* CMemoryCache::Begin() const {
  auto raw = reinterpret_cast<uintptr_t>(buffer_);
  return buffer_ + (RoundUp(int64_t(raw)) - int64_t(raw));
}

int CMemoryCache::Create(int32_t size) {
  FreeBuffer();
  if (size < 0) size = 0;
  buffer_ = static_cast<uint8_t*>(Mem_Alloc("CMemoryCache CCH", size_t(size)));
  if (!buffer_) return 0;
  int64_t usable = int64_t(size) - (Begin() - buffer_);
  // Bytes skipped to align the start are not usable. A buffer too small for a header gets size 0,
  // and later allocations from it fail.
  bufferSize_ = usable >= kHeaderSize ? int32_t(usable / int64_t(kAlign) * int64_t(kAlign)) : 0;
  rover_ = Begin();
  if (bufferSize_ > 0) *Header(rover_) = BlockHeader{nullptr, bufferSize_};
  return 1;
}

void CMemoryCache::FreeBuffer() {
  // No owner is told: an owner may be gone already, and its slot with it. Owners are freed
  // with the cache (session end) or forget their blocks themselves.
  Mem_Free(buffer_);
  buffer_ = nullptr;
  rover_ = nullptr;
  bufferSize_ = 0;
}

CMemoryCache::BlockHeader* CMemoryCache::OwnedBlock(void** slot) const {
  auto data = reinterpret_cast<uintptr_t>(*slot);
  auto first = reinterpret_cast<uintptr_t>(Begin()) + uintptr_t(kHeaderSize);
  auto last = reinterpret_cast<uintptr_t>(End());
  // Range and alignment are checked before the header is read, because the slot may hold a stale
  // pointer. The slot must be initialised, if only to null.
  if (!buffer_ || data < first || data >= last || (data - first) % kAlign) return nullptr;
  BlockHeader* h = Header(static_cast<uint8_t*>(*slot) - kHeaderSize);
  return h->owner == slot ? h : nullptr;
}

int CMemoryCache::Alloc(void** slot, int32_t n) {
  // With 16-byte headers and alignment, n = 100 needs 116 bytes, rounded up to 128.
  int64_t need = RoundUp(int64_t(n) + kHeaderSize);
  if (BlockHeader* own = OwnedBlock(slot); own && own->size >= need) return 1;
  if (n <= 0 || need > bufferSize_) {
    *slot = nullptr;
    return 0;
  }
  uint8_t* start = rover_;
  // A block cannot wrap round the end, so a tail that is too short is evicted and the search
  // restarts at the beginning. The tail's headers stay in place, which keeps the walk intact.
  if (End() - start < need) {
    for (uint8_t* at = start; at < End(); at += Header(at)->size) Evict(at);
    start = Begin();
  }
  int64_t sum = 0;
  uint8_t* next = start;
  while (sum < need) {
    // Evict must come before the merge, while the old header is still readable.
    Evict(next);
    sum += Header(next)->size;
    next += Header(next)->size;
  }
  BlockHeader* block = Header(start);
  // If 128 bytes are needed and two blocks of 96 are merged, the remaining 64 become a free block.
  // A remainder of a bare header stays in the block, so its size can exceed the need.
  if (sum - need < kMinRemainder) {
    block->size = int32_t(sum);
    rover_ = next == End() ? Begin() : next;
  } else {
    block->size = int32_t(need);
    rover_ = start + need;
    *Header(rover_) = BlockHeader{nullptr, int32_t(sum - need)};
  }
  block->owner = slot;
  *slot = start + kHeaderSize;
  return 1;
}

int CMemoryCache::AllocFrame(AnmFrame** slot, int width, int height, bool withPlane) {
  void** owner = reinterpret_cast<void**>(slot);
  if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) {
    *owner = nullptr;
    return 0;
  }
  int64_t pixels = int64_t(width) * height;
  int64_t n = kFrameSize + pixels * (withPlane ? 2 : 1);
  // The size is compared in 64 bits before the cast, which could otherwise cut a huge request down
  // to a small one.
  if (n > bufferSize_ || !Alloc(owner, int32_t(n))) {
    *owner = nullptr;
    return 0;
  }
  auto* frame = static_cast<AnmFrame*>(*owner);
  auto* data = reinterpret_cast<uint8_t*>(frame) + kFrameSize;
  *frame = AnmFrame{uint16_t(width), uint16_t(height), 0, 0, kTransparentColour, 0, 0, 0, data, nullptr, nullptr};
  // This also runs when Alloc kept the slot's existing block, so the old picture is erased either
  // way.
  std::memset(data, kTransparentColour, size_t(pixels));
  if (withPlane) {
    frame->plane = data + pixels;
    std::memset(frame->plane, 0, size_t(pixels));
  }
  return 1;
}

int CMemoryCache::AllocPicture(AnmFrame** slot, int width, int height) { return AllocFrame(slot, width, height, false); }

int CMemoryCache::AllocPictureWithPlane(AnmFrame** slot, int width, int height) {
  return AllocFrame(slot, width, height, true);
}

int CMemoryCache::Flush() {
  // The request rounds to exactly the buffer size, so it starts at the beginning and runs over all
  // blocks.
  Alloc(&internalSlot_, bufferSize_ - kHeaderSize);
  return 1;
}

void CMemoryCache::ForgetOwner(void** slot) {
  if (!buffer_) return;
  // The whole buffer is walked because a slot that outgrew its block is still named by the old
  // one.
  for (uint8_t* at = Begin(); at < End(); at += Header(at)->size)
    if (Header(at)->owner == slot) Header(at)->owner = nullptr;
}

int32_t CMemoryCache::BlockSize(const void* block) const {
  if (!block) return 0;
  return Header(static_cast<uint8_t*>(const_cast<void*>(block)) - kHeaderSize)->size;
}
