#include "platform/process.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

bool Sys_GetUserName(std::string* name) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? size_t(hint) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    *name = found->pw_name;
    return true;
  }
  // Containers often run under a user id without an entry in the password file.
  const char* env = std::getenv("USER");
  if (!env || !*env) return false;
  *name = env;
  return true;
}

bool Sys_SetCurrentDirectory(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }
