/*
 * Wraps dlopen, dlsym and dlclose behind an opaque handle, and lets a null handle pass through
 * lookup and close harmlessly.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <filesystem>

SharedLibrary* SharedLib_Open(const std::string& hostPath) {
  if (hostPath.empty()) return nullptr;
  // A full path: a bare name would send dlopen through its search path.
  std::error_code ec;
  std::string path = std::filesystem::absolute(hostPath, ec).string();
  if (ec) return nullptr;
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // library's symbols from later loads.
  return static_cast<SharedLibrary*>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* SharedLib_Entry(SharedLibrary* library, const char* name) {
  return library ? ::dlsym(library, name) : nullptr;
}

void SharedLib_Close(SharedLibrary* library) {
  if (library) ::dlclose(library);
}

std::string SharedLib_FileName(const std::string& baseName) { return baseName + ".so"; }
