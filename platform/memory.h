// Virtual memory: reserved address space, committed pages, page protection and the
// process's working-set figures.
#pragma once
#include <cstddef>
#include <cstdint>

// The size of one page of the protection and commit calls.
size_t VMem_PageSize();

// Reserves len bytes of address space with no access; null on failure.
void* VMem_Reserve(size_t len);
// Makes reserved pages usable, readable and writable.
bool VMem_Commit(void* address, size_t len);
// Gives committed pages back to the system; the address space stays reserved and any access
// to it faults.
bool VMem_Decommit(void* address, size_t len);
// Changes whole pages to read-only or back to read-write.
bool VMem_Protect(void* address, size_t len, bool readOnly);

// Working-set figures of the process, in bytes.
struct WorkingSet {
  uint64_t current;  // resident now
  uint64_t peak;     // most resident so far
  uint64_t privateBytes;
  uint64_t sharedBytes;
  uint64_t pageTables;
};
bool VMem_GetWorkingSet(WorkingSet* out);
