// The memory manager: every heap block of the program comes from here with a name tag.
#pragma once
#include <cstddef>

using OutOfMemoryHandler = void (*)(size_t size);

void* Mem_Alloc(const char* tag, size_t size);
void* Mem_AllocUntagged(size_t size);
void* Mem_AllocZeroed(size_t count, size_t size);
// Like Mem_Alloc, but a failure returns null without calling the out-of-memory handler.
void* Mem_TryAlloc(const char* tag, size_t size);
void* Mem_Realloc(void* block, const char* tag, size_t size);
void* Mem_ReallocUntagged(void* block, size_t size);
void Mem_Free(void* block);
char* Mem_StrDup(const char* text);
size_t Mem_BlockSize(const void* block);
OutOfMemoryHandler Mem_SetOutOfMemoryHandler(OutOfMemoryHandler handler);
void Mem_ProtectReadOnly(void* block);
void Mem_ProtectReadWrite(void* block);
void Mem_NoteKept(void* block);
