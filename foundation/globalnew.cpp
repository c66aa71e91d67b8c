// The program's own new and delete go through the manager, without a tag. Kept apart from the
// manager so that a build with the engine in a shared library can link them into each program,
// where they replace the run-time library's operators for the whole process.
#include <cstddef>
#include <new>

#include "foundation/memory.h"

void* operator new(size_t size) {
  if (void* p = Mem_AllocUntagged(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = Mem_AllocUntagged(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Mem_AllocUntagged(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Mem_AllocUntagged(size);
}
void operator delete(void* block) noexcept { Mem_Free(block); }
void operator delete[](void* block) noexcept { Mem_Free(block); }
void operator delete(void* block, size_t) noexcept { Mem_Free(block); }
void operator delete[](void* block, size_t) noexcept { Mem_Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Mem_Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Mem_Free(block); }
