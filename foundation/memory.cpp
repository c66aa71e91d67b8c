#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include "foundation/support.h"
#include "platform/crash.h"
#include "platform/memory.h"

namespace {

// A normal block carries its size in a header in front of it; the header keeps the block at
// the heap's own alignment.
constexpr size_t kHeader = alignof(std::max_align_t);
// Fussy blocks end at the last boundary of this alignment on their last page, so that any
// object can live in them.
constexpr size_t kFussyAlign = alignof(std::max_align_t);
constexpr size_t kRegionSize = 0x10000000;  // 256 MB
constexpr size_t kGranule = 8192;
constexpr size_t kMinReservation = 128 * 1024;
constexpr size_t kLargeRequest = 0x40000000;  // 1 GB
constexpr int kInitialRegions = 4;
constexpr size_t kFreedRing = 8192;
constexpr uint32_t kBillion = 1000000000;
constexpr uint32_t kTrackFrontAligned = 1;
constexpr unsigned char kGuardByte = 0xCC;  // the slack's pattern 0xCCCCCCCC

// The fussy structures allocate from the run-time heap directly: they are used under the
// manager's lock, from inside the manager.
template <class T>
struct RawAllocator {
  using value_type = T;
  RawAllocator() = default;
  template <class U>
  RawAllocator(const RawAllocator<U>&) {}
  T* allocate(size_t n) {
    if (void* p = std::malloc(n * sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  bool operator==(const RawAllocator<U>&) const {
    return true;
  }
};

template <class V>
using AddressMap =
    std::map<uintptr_t, V, std::less<uintptr_t>, RawAllocator<std::pair<const uintptr_t, V>>>;

struct TrackRecord {
  uint64_t address;
  uint64_t size;
  uint32_t number;
  char name[32];  // empty in this program
  uint32_t flags;
};

struct FussyState {
  bool reserved = false;
  AddressMap<size_t> freeRanges;  // start -> length
  AddressMap<TrackRecord> live;
  TrackRecord* freed = nullptr;  // ring of the last kFreedRing freed blocks
  uint64_t freedCount = 0;
  uintptr_t rover = 0;
};

struct Manager {
  std::recursive_mutex lock;
  OutOfMemoryHandler handler = nullptr;
  MemStatistics stats{};
  FussyState fussy;
};

// Created on first use, which may come before any static constructor, and never destroyed.
Manager& Mgr() {
  alignas(Manager) static unsigned char storage[sizeof(Manager)];
  static Manager* manager = new (storage) Manager();
  return *manager;
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }
uintptr_t RoundDown(uintptr_t n, size_t to) { return n / to * to; }

void CountAlloc(MemStatistics& s, size_t size) {
  ++s.allocations;
  if (++s.liveBlocks > s.maxLiveBlocks) s.maxLiveBlocks = s.liveBlocks;
  s.billionsAllocated += uint32_t(size / kBillion);
  s.bytesAllocated += uint32_t(size % kBillion);
  if (s.bytesAllocated >= kBillion) {
    s.bytesAllocated -= kBillion;
    ++s.billionsAllocated;
  }
  s.liveBytes += size;
  if (s.liveBytes > s.maxLiveBytes) s.maxLiveBytes = s.liveBytes;
}

void CountFree(MemStatistics& s, size_t size) {
  --s.liveBlocks;
  s.liveBytes -= size;
}

// ---- Normal mode: the run-time heap.

void* NormalAlloc(Manager& m, size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  CountAlloc(m.stats, size);
  return p + kHeader;
}

unsigned char* HeaderOf(const void* block) {
  return const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - kHeader;
}

size_t NormalSize(const void* block) {
  size_t size;
  std::memcpy(&size, HeaderOf(block), sizeof size);
  return size;
}

// ---- Fussy mode: each block alone on committed pages, an uncommitted guard behind them.

// Returns a range of address space to the free ranges, merged with its neighbours.
void AddFreeRange(FussyState& f, uintptr_t start, size_t length) {
  auto next = f.freeRanges.lower_bound(start);
  if (next != f.freeRanges.end() && next->first == start + length) {
    length += next->second;
    next = f.freeRanges.erase(next);
  }
  if (next != f.freeRanges.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      prev->second += length;
      return;
    }
  }
  f.freeRanges.emplace(start, length);
}

// Reserves length bytes and a trailing gap that keeps regions apart, halving the length on
// failure while it stays at least 128 KB and at least minimum. The start of the new free
// range, or 0.
uintptr_t ReserveRegion(FussyState& f, size_t length, size_t minimum) {
  while (length >= kMinReservation && length >= minimum) {
    if (void* p = VMem_Reserve(length + kGranule)) {
      AddFreeRange(f, uintptr_t(p), length);
      return uintptr_t(p);
    }
    length = length / 2 / kGranule * kGranule;
  }
  return 0;
}

uintptr_t ReserveMore(FussyState& f, size_t d) {
  size_t b = RoundUp(d, kGranule);
  size_t length = (2 * d < kRegionSize + 2 || d > kLargeRequest) ? kRegionSize : 2 * b;
  if (length < d) length = b;
  return ReserveRegion(f, length, d);
}

void TakeSpan(FussyState& f, AddressMap<size_t>::iterator range, uintptr_t start, size_t span) {
  uintptr_t rangeStart = range->first, rangeEnd = range->first + range->second;
  f.freeRanges.erase(range);
  if (start > rangeStart) f.freeRanges.emplace(rangeStart, start - rangeStart);
  if (start + span < rangeEnd) f.freeRanges.emplace(start + span, rangeEnd - (start + span));
  f.rover = start + span;
}

// Next fit from the rover; the second wrap round reserves more address space.
uintptr_t FindSpan(Manager& m, size_t span) {
  FussyState& f = m.fussy;
  if (!f.reserved) {
    f.reserved = true;
    for (int i = 0; i < kInitialRegions; ++i) ReserveRegion(f, kRegionSize, 0);
  }
  auto it = f.freeRanges.upper_bound(f.rover);
  if (it != f.freeRanges.begin() && std::prev(it)->first + std::prev(it)->second > f.rover) --it;
  for (int wraps = 0;;) {
    if (it == f.freeRanges.end()) {
      ++wraps;
      ++m.stats.fussyWraps;
      f.rover = 0;
      if (wraps < 2) {
        it = f.freeRanges.begin();
        continue;
      }
      uintptr_t start = ReserveMore(f, span);
      if (start == 0) return 0;
      it = std::prev(f.freeRanges.upper_bound(start));
      if (it->first + it->second - start < span) return 0;
      TakeSpan(f, it, start, span);
      return start;
    }
    uintptr_t start = std::max(it->first, f.rover);
    if (it->first + it->second - start >= span) {
      TakeSpan(f, it, start, span);
      return start;
    }
    ++it;
  }
}

struct FussySpan {
  uintptr_t pages;   // the first committed page
  size_t committed;  // bytes of committed pages; a guard of the same length follows
};

FussySpan SpanOf(const TrackRecord& r) {
  size_t committed = RoundUp(r.size, VMem_PageSize());
  if (r.flags & kTrackFrontAligned) return {uintptr_t(r.address), committed};
  return {RoundDown(uintptr_t(r.address) + r.size + kFussyAlign - 1, VMem_PageSize()) - committed,
          committed};
}

// The slack: the committed bytes before and after the block.
void FillSlack(const FussySpan& span, uintptr_t block, size_t size) {
  std::memset(reinterpret_cast<void*>(span.pages), kGuardByte, block - span.pages);
  std::memset(reinterpret_cast<void*>(block + size), kGuardByte,
              span.pages + span.committed - (block + size));
}

bool SlackIntact(const TrackRecord& r) {
  FussySpan span = SpanOf(r);
  auto intact = [](uintptr_t from, uintptr_t to) {
    for (auto* p = reinterpret_cast<const unsigned char*>(from); uintptr_t(p) < to; ++p)
      if (*p != kGuardByte) return false;
    return true;
  };
  uintptr_t block = uintptr_t(r.address);
  return intact(span.pages, block) && intact(block + r.size, span.pages + span.committed);
}

bool Track(FussyState& f, const TrackRecord& record) {
  try {
    return f.live.emplace(uintptr_t(record.address), record).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void* FussyAlloc(Manager& m, size_t n) {
  if (n == 0) n = 1;
  const size_t page = VMem_PageSize();
  if (n > SIZE_MAX / 4 - page) return nullptr;
  FussySpan span{0, RoundUp(n, page)};
  span.pages = FindSpan(m, 2 * span.committed);
  if (span.pages == 0) return nullptr;
  bool front = Lib_Flag(LIB_MEM_FRONT_ALIGN) != 0;
  uintptr_t block = front ? span.pages : RoundDown(span.pages + span.committed - n, kFussyAlign);
  TrackRecord record{block, n, m.stats.allocations + 1, {}, front ? kTrackFrontAligned : 0};
  if (!VMem_Commit(reinterpret_cast<void*>(span.pages), span.committed) ||
      !Track(m.fussy, record)) {
    VMem_Decommit(reinterpret_cast<void*>(span.pages), span.committed);
    AddFreeRange(m.fussy, span.pages, 2 * span.committed);
    return nullptr;
  }
  FillSlack(span, block, n);
  CountAlloc(m.stats, n);
  m.stats.committedBytes += span.committed;
  if (m.stats.committedBytes > m.stats.maxCommittedBytes)
    m.stats.maxCommittedBytes = m.stats.committedBytes;
  return reinterpret_cast<void*>(block);
}

const TrackRecord* FussyRecord(Manager& m, const void* block) {
  if (m.fussy.live.empty()) return nullptr;
  auto it = m.fussy.live.find(uintptr_t(block));
  return it == m.fussy.live.end() ? nullptr : &it->second;
}

void FussyFree(Manager& m, const TrackRecord& found) {
  // A damaged guard pattern stops the program here, so that the report shows the free.
  if (!SlackIntact(found)) Fault_Breakpoint();
  FussyState& f = m.fussy;
  TrackRecord record = found;
  if (!f.freed) f.freed = static_cast<TrackRecord*>(std::calloc(kFreedRing, sizeof(TrackRecord)));
  if (f.freed) f.freed[f.freedCount % kFreedRing] = record;
  ++f.freedCount;
  f.live.erase(uintptr_t(record.address));
  FussySpan span = SpanOf(record);
  VMem_Decommit(reinterpret_cast<void*>(span.pages), span.committed);
  AddFreeRange(f, span.pages, 2 * span.committed);
  CountFree(m.stats, record.size);
  m.stats.committedBytes -= span.committed;
}

// ---- Both modes.

void* RawAlloc(Manager& m, size_t size) {
  if (!Lib_Flag(LIB_MEM_FUSSY)) return NormalAlloc(m, size);
  try {
    return FussyAlloc(m, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Fill(void* block, size_t size, uint32_t value) {
  unsigned char bytes[4];
  std::memcpy(bytes, &value, sizeof bytes);
  auto* p = static_cast<unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) p[i] = bytes[i % 4];
}

// One attempt, then the out-of-memory handler and another attempt for as long as the
// handler stays set.
template <class Attempt>
void* WithRetry(Manager& m, size_t size, bool useHandler, Attempt attempt) {
  for (;;) {
    if (void* p = attempt()) return p;
    if (!useHandler || !m.handler) return nullptr;
    m.handler(size);
    if (!m.handler) return nullptr;
  }
}

void* Allocate(size_t size, bool useHandler) {
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  void* p = WithRetry(m, size, useHandler, [&] { return RawAlloc(m, size); });
  if (p && Lib_Flag(LIB_MEM_SET)) Fill(p, size, Lib_MemSetValue());
  return p;
}

size_t SizeOf(Manager& m, const void* block) {
  if (const TrackRecord* r = FussyRecord(m, block)) return size_t(r->size);
  return NormalSize(block);
}

void FreeLocked(Manager& m, void* block) {
  if (const TrackRecord* r = FussyRecord(m, block)) {
    try {
      FussyFree(m, *r);
    } catch (const std::bad_alloc&) {
      // The span could not go back to the free ranges: its address space stays unused.
    }
    return;
  }
  CountFree(m.stats, NormalSize(block));
  std::free(HeaderOf(block));
}

void Protect(void* block, bool readOnly) {
  if (!block || !Lib_Flag(LIB_MEM_PROTECT)) return;
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  const size_t page = VMem_PageSize();
  uintptr_t start = uintptr_t(block), end = start + SizeOf(m, block);
  if (FussyRecord(m, block)) {
    // A fussy block is alone on its pages.
    start = RoundDown(start, page);
    end = RoundUp(end, page);
  } else {
    // Only the pages wholly inside the block: its neighbours keep their protection.
    start = RoundUp(start, page);
    end = RoundDown(end, page);
  }
  if (end > start) VMem_Protect(reinterpret_cast<void*>(start), end - start, readOnly);
}

}  // namespace

void* Mem_Alloc(const char*, size_t size) { return Allocate(size, true); }
void* Mem_AllocUntagged(size_t size) { return Allocate(size, true); }
void* Mem_TryAlloc(const char*, size_t size) { return Allocate(size, false); }

void* Mem_AllocZeroed(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void* p = Allocate(count * size, true);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void* Mem_Realloc(void* block, const char*, size_t size) {
  if (!block) return Allocate(size, true);
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  if (size == 0) {
    FreeLocked(m, block);
    return nullptr;
  }
  size_t old = SizeOf(m, block);
  if (Lib_Flag(LIB_MEM_FUSSY) || FussyRecord(m, block)) {
    void* p = WithRetry(m, size, true, [&] { return RawAlloc(m, size); });
    if (!p) return nullptr;
    std::memcpy(p, block, std::min(old, size));
    FreeLocked(m, block);
    return p;
  }
  return WithRetry(m, size, true, [&]() -> void* {
    if (size > SIZE_MAX - kHeader) return nullptr;
    auto* p = static_cast<unsigned char*>(std::realloc(HeaderOf(block), size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    CountFree(m.stats, old);
    CountAlloc(m.stats, size);
    return p + kHeader;
  });
}

void* Mem_ReallocUntagged(void* block, size_t size) { return Mem_Realloc(block, nullptr, size); }

void Mem_Free(void* block) {
  if (!block) return;
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  FreeLocked(m, block);
}

char* Mem_StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(Mem_AllocUntagged(n));
  if (p) std::memcpy(p, text, n);
  return p;
}

size_t Mem_BlockSize(const void* block) {
  if (!block) return 0;
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  if (const TrackRecord* r = FussyRecord(m, block)) return size_t(r->size);
  return Lib_Flag(LIB_MEM_FUSSY) ? 0 : NormalSize(block);
}

OutOfMemoryHandler Mem_SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  OutOfMemoryHandler old = m.handler;
  m.handler = handler;
  return old;
}

void Mem_ProtectReadOnly(void* block) { Protect(block, true); }
void Mem_ProtectReadWrite(void* block) { Protect(block, false); }
void Mem_NoteKept(void*) {}

MemStatistics Mem_GetStatistics() {
  Manager& m = Mgr();
  std::lock_guard guard(m.lock);
  return m.stats;
}
