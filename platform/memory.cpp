/*
 * Manages address space in two steps, reserving a range without access and then opening parts of
 * it for use, and reads the process's memory figures from /proc. Addresses passed to commit,
 * decommit and protect must be page-aligned.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

size_t VMem_PageSize() {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return page;
}

void* VMem_Reserve(size_t len) {
  // PROT_NONE makes any access fault until the range is committed.
  void* p = ::mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool VMem_Commit(void* address, size_t len) {
  // Pages get memory only when first touched, and read as zero then.
  return ::mprotect(address, len, PROT_READ | PROT_WRITE) == 0;
}

bool VMem_Decommit(void* address, size_t len) {
  // A fresh inaccessible mapping over the range drops its pages and keeps the range ours.
  void* p = ::mmap(address, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
                   -1, 0);
  return p != MAP_FAILED;
}

bool VMem_Protect(void* address, size_t len, bool readOnly) {
  return ::mprotect(address, len, readOnly ? PROT_READ : PROT_READ | PROT_WRITE) == 0;
}

namespace {
// The value of one "Name:   1234 kB" line of /proc/self/status, in bytes.
bool StatusField(const char* text, const char* name, uint64_t* out) {
  const char* p = std::strstr(text, name);
  if (!p) return false;
  p += std::strlen(name);
  while (*p == ' ' || *p == '\t') ++p;
  uint64_t kb = 0;
  // Parsing stops at the blank before "kB"; 1234 becomes 1263616 bytes.
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), kb);
  if (ec != std::errc()) return false;
  *out = kb * 1024;
  return true;
}
}  // namespace

bool VMem_GetWorkingSet(WorkingSet* out) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char text[8192];
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  uint64_t file = 0, shmem = 0;
  *out = {};
  // The chain stops at the first field not found, leaving later ones zero.
  bool ok = StatusField(text, "VmRSS:", &out->current) && StatusField(text, "VmHWM:", &out->peak) &&
            StatusField(text, "RssAnon:", &out->privateBytes) &&
            StatusField(text, "RssFile:", &file) && StatusField(text, "RssShmem:", &shmem) &&
            StatusField(text, "VmPTE:", &out->pageTables);
  out->sharedBytes = file + shmem;
  return ok;
}
