// CMemoryCache: a fixed-size cache for data that can always be rebuilt (flying debris geometry,
// pre-drawn object pictures). Variable-size blocks come from one buffer used as a ring; each
// block remembers the address of its owner's pointer, and when the ring comes round to a block
// that is still owned, the owner's pointer is cleared so the owner rebuilds its data when it next
// needs it. There is no free: blocks are lost only by being overwritten.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/anm.h"

class CMemoryCache {
 public:
  // Every block starts with this header; block sizes (header included) are kept to multiples of
  // the machine's alignment so that headers and the data after them are aligned.
  struct BlockHeader {
    void** owner;  // the owner's pointer slot, or null for a free block
    int32_t size;  // bytes, header included
  };
  static constexpr size_t kAlign = alignof(std::max_align_t);
  static constexpr int32_t kHeaderSize = int32_t((sizeof(BlockHeader) + kAlign - 1) / kAlign * kAlign);

  CMemoryCache() = default;
  ~CMemoryCache();
  CMemoryCache(const CMemoryCache&) = delete;
  CMemoryCache& operator=(const CMemoryCache&) = delete;

  // Frees an old buffer and makes a new one of size bytes (rounded down to the alignment), one
  // free block. Returns 1, or 0 when the buffer cannot be allocated.
  int Create(int32_t size);
  // Frees the buffer without writing to any owner's slot: the owners' pointers into it are
  // stale from now on.
  void FreeBuffer();
  // Sets *slot to a block of at least n bytes and returns 1: the block it already has when that
  // is large enough, else a new one taken at the rover. Returns 0 with *slot null when n <= 0 or
  // the request does not fit the buffer.
  int Alloc(void** slot, int32_t n);
  template <typename T>
  int Alloc(T** slot, int32_t n) {
    return Alloc(reinterpret_cast<void**>(slot), n);
  }
  // A frame of width x height pixels, all colour 1 (transparent), without a second plane.
  int AllocPicture(AnmFrame** slot, int width, int height);
  // The same with a zeroed second plane of width x height bytes after the pixels.
  int AllocPictureWithPlane(AnmFrame** slot, int width, int height);
  // Takes the whole buffer for the cache's own slot, which clears every owner's pointer.
  int Flush();
  // Every block owned by this slot gets a null owner: the cache never writes to the slot again,
  // so it may be freed.
  void ForgetOwner(void** slot);
  template <typename T>
  void ForgetOwner(T** slot) {
    ForgetOwner(reinterpret_cast<void**>(slot));
  }
  // The size word of the block that a pointer from Alloc refers to; 0 for null.
  int32_t BlockSize(const void* block) const;

  int32_t BufferSize() const { return bufferSize_; }
  // The first block header, for walking the blocks (each is followed by the next, size bytes on).
  const BlockHeader* FirstBlock() const { return Header(Begin()); }

 private:
  uint8_t* Begin() const;
  uint8_t* End() const { return Begin() + bufferSize_; }
  static BlockHeader* Header(uint8_t* at) { return reinterpret_cast<BlockHeader*>(at); }
  BlockHeader* OwnedBlock(void** slot) const;
  int AllocFrame(AnmFrame** slot, int width, int height, bool withPlane);

  int32_t bufferSize_ = 0;      // usable bytes, covered by the blocks
  uint8_t* buffer_ = nullptr;   // from the memory manager
  uint8_t* rover_ = nullptr;    // the header where the next allocation starts
  void* internalSlot_ = nullptr;
};
