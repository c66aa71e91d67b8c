/*
 * Asks the operating system about the machine and the process, turning a failed query into 0 or an
 * empty string.
 */
#include "platform/system.h"

#include <unistd.h>

#include <csignal>

#include <climits>

uint64_t Sys_PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

std::string Sys_ModuleFileName() {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

std::string Sys_CurrentFolder() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

void Sys_IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
