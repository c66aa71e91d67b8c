#include "platform/library.h"

#include <dlfcn.h>

SharedLibrary* SharedLib_Open(const std::string& hostPath) {
  if (hostPath.empty()) return nullptr;
  // A name without a folder would send dlopen through its search path.
  std::string path = hostPath.find('/') == std::string::npos ? "./" + hostPath : hostPath;
  return static_cast<SharedLibrary*>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* SharedLib_Entry(SharedLibrary* library, const char* name) {
  return library ? ::dlsym(library, name) : nullptr;
}

void SharedLib_Close(SharedLibrary* library) {
  if (library) ::dlclose(library);
}

std::string SharedLib_FileName(const std::string& baseName) { return baseName + ".so"; }
