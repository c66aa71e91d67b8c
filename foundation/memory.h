// The memory manager: every heap block of the program comes from here with a name tag (the
// tag names the block's use; it is accepted and not kept). One lock serialises it; the
// library switches choose its modes: "-memfussy" puts every block alone on its own pages
// followed by an inaccessible guard, "-memset" fills new blocks, "-gonzo" turns the page
// protection off.
#pragma once
#include <cstddef>
#include <cstdint>

using OutOfMemoryHandler = void (*)(size_t size);

void* Mem_Alloc(const char* tag, size_t size);
void* Mem_AllocUntagged(size_t size);
// count x size bytes cleared to zero; null when the product does not fit.
void* Mem_AllocZeroed(size_t count, size_t size);
// Like Mem_Alloc, but a failure returns null without calling the out-of-memory handler.
void* Mem_TryAlloc(const char* tag, size_t size);
// A null block allocates; size 0 frees and gives null. On failure the old block stays.
void* Mem_Realloc(void* block, const char* tag, size_t size);
void* Mem_ReallocUntagged(void* block, size_t size);
void Mem_Free(void* block);
char* Mem_StrDup(const char* text);
// The block's usable size; 0 for null and for an address that is not a live block of the
// fussy mode.
size_t Mem_BlockSize(const void* block);
// Called when an allocation fails: when a handler is still set afterwards the allocation is
// tried again, when the handler removed itself the allocation returns null. Returns the
// previous handler; null removes it.
OutOfMemoryHandler Mem_SetOutOfMemoryHandler(OutOfMemoryHandler handler);
// Page protection of a table that must not change: normal blocks change only the pages
// wholly inside them, fussy blocks all their pages. Nothing happens under "-gonzo".
void Mem_ProtectReadOnly(void* block);
void Mem_ProtectReadWrite(void* block);
// Marks a block that lives for the whole run; it does nothing.
void Mem_NoteKept(void* block);

struct MemStatistics {
  uint32_t allocations;  // allocations made; also the numbers of the fussy blocks
  uint32_t liveBlocks, maxLiveBlocks;
  uint32_t bytesAllocated;     // bytes allocated in all: the remainder below 1,000,000,000
  uint32_t billionsAllocated;  // and the thousands of millions
  uint64_t liveBytes, maxLiveBytes;
  uint64_t committedBytes, maxCommittedBytes;  // fussy mode
  uint32_t fussyWraps;                         // times the fussy search wrapped round
};
MemStatistics Mem_GetStatistics();
