// Stand-in memory manager: plain heap blocks with a size header; no tags kept, no fill,
// no protection. The real manager replaces this file.
#include "foundation/memory.h"

#include <cstdlib>
#include <cstring>

namespace {
OutOfMemoryHandler g_oom = nullptr;
constexpr size_t kHeader = 16;

void* Raw(size_t size, bool callHandler) {
  auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!p) {
    if (callHandler && g_oom) g_oom(size);
    return nullptr;
  }
  std::memcpy(p, &size, sizeof size);
  return p + kHeader;
}
unsigned char* Base(const void* block) { return (unsigned char*)block - kHeader; }
}  // namespace

void* Mem_Alloc(const char*, size_t size) { return Raw(size, true); }
void* Mem_AllocUntagged(size_t size) { return Raw(size, true); }
void* Mem_TryAlloc(const char*, size_t size) { return Raw(size, false); }
void* Mem_AllocZeroed(size_t count, size_t size) {
  if (size && count > size_t(-1) / size) return nullptr;
  void* p = Raw(count * size, true);
  if (p) std::memset(p, 0, count * size);
  return p;
}
void* Mem_Realloc(void* block, const char* tag, size_t size) {
  if (!block) return Mem_Alloc(tag, size);
  if (size == 0) {
    Mem_Free(block);
    return nullptr;
  }
  void* p = Raw(size, true);
  if (!p) return nullptr;
  size_t old = Mem_BlockSize(block);
  std::memcpy(p, block, old < size ? old : size);
  Mem_Free(block);
  return p;
}
void* Mem_ReallocUntagged(void* block, size_t size) { return Mem_Realloc(block, nullptr, size); }
void Mem_Free(void* block) {
  if (block) std::free(Base(block));
}
char* Mem_StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* p = static_cast<char*>(Mem_Alloc("StrDup", n));
  if (p) std::memcpy(p, text, n);
  return p;
}
size_t Mem_BlockSize(const void* block) {
  if (!block) return 0;
  size_t n;
  std::memcpy(&n, Base(block), sizeof n);
  return n;
}
OutOfMemoryHandler Mem_SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
  OutOfMemoryHandler old = g_oom;
  g_oom = handler;
  return old;
}
void Mem_ProtectReadOnly(void*) {}
void Mem_ProtectReadWrite(void*) {}
void Mem_NoteKept(void*) {}
