#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::string g_contentRoot = ".";

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals want ignoring case; an exact match wins.
std::optional<std::string> MatchInDir(const std::string& dir, const std::string& want) {
  if (Exists(dir + "/" + want)) return want;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, want.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string Join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

bool MakeDir(const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

void Files_SetContentRoot(const std::string& dir) { g_contentRoot = dir.empty() ? "." : dir; }
const std::string& Files_ContentRoot() { return g_contentRoot; }

std::string Files_UserRoot() {
  if (const char* v = std::getenv("KELVANE_USER_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v) return std::string(v) + "/kelvane";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/kelvane";
}

bool Files_IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return true;
}

bool Files_IsSafeRelative(std::string_view path) {
  if (path.empty()) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  if (path[0] == '\\') return false;
  for (const auto& part : SplitPath(path))
    if (part == ".." || part.find(':') != std::string::npos) return false;
  return true;
}

std::optional<std::string> Files_FindCaseless(const std::string& base, std::string_view rel) {
  if (!Files_IsSafeRelative(rel)) return std::nullopt;
  std::string cur = IsAbsolute(rel) ? "/" : base;
  for (const auto& part : SplitPath(rel)) {
    auto m = MatchInDir(cur, part);
    if (!m) return std::nullopt;
    cur = Join(cur, *m);
  }
  if (!Exists(cur)) return std::nullopt;
  return cur;
}

std::optional<std::string> Files_ResolveRead(std::string_view path) {
  if (!Files_IsSafeRelative(path)) return std::nullopt;
  if (IsAbsolute(path)) return Files_FindCaseless("/", path);
  if (auto u = Files_FindCaseless(Files_UserRoot(), path)) return u;
  return Files_FindCaseless(g_contentRoot, path);
}

std::string Files_ResolveWrite(std::string_view path) {
  if (!Files_IsSafeRelative(path)) return {};
  auto parts = SplitPath(path);
  if (parts.empty()) return {};
  std::string cur = IsAbsolute(path) ? "" : Files_UserRoot();
  if (!cur.empty()) {
    // Create the user root itself, folder by folder.
    std::string acc;
    for (const auto& p : SplitPath(cur)) {
      acc += "/" + p;
      if (!MakeDir(acc)) return {};
    }
    cur = acc;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    auto m = MatchInDir(cur.empty() ? "/" : cur, parts[i]);
    cur = cur + "/" + (m ? *m : parts[i]);
    if (i + 1 < parts.size() && !m && !MakeDir(cur)) return {};
  }
  return cur;
}

bool Files_WriteAtomic(const std::string& hostPath, const void* data, size_t size) {
  std::string tmp = hostPath + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= size_t(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), hostPath.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}
