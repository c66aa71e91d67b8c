#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

bool Files_IsInsideRelative(std::string_view path) { return Files_IsSafeRelative(path) && !IsAbsolute(path); }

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
    // Create the user root itself, folder by folder; a relative one below the current folder.
    std::string acc = IsAbsolute(cur) ? "" : ".";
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
  Files_AtomicFile file;
  if (!Files_AtomicBegin(&file, hostPath)) return false;
  if (!Files_AtomicWriteAt(&file, 0, data, size)) {
    Files_AtomicAbort(&file);
    return false;
  }
  return Files_AtomicCommit(&file);
}

bool Files_ListFolder(const std::string& hostDir, std::vector<Files_DirEntry>* entries) {
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    Files_DirEntry entry{};
    entry.name = e->d_name;
    std::string full = Join(hostDir, entry.name);
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    entry.isLink = S_ISLNK(st.st_mode);
    if (entry.isLink && ::stat(full.c_str(), &st) != 0) continue;  // a dangling link
    entry.isFolder = S_ISDIR(st.st_mode);
    entry.readOnly = ::access(full.c_str(), W_OK) != 0;
    entry.size = entry.isFolder ? 0 : uint64_t(st.st_size);
    entry.changeTime = st.st_ctime;
    entry.accessTime = st.st_atime;
    entry.writeTime = st.st_mtime;
    entries->push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

bool Files_IsFolder(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Files_MakeDir(const std::string& hostPath) { return MakeDir(hostPath) && Files_IsFolder(hostPath); }

std::string Files_FullPath(const std::string& hostPath) {
  char* real = ::realpath(hostPath.c_str(), nullptr);
  if (!real) return hostPath;
  std::string out = real;
  std::free(real);
  return out;
}

int Files_OpenForRead(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int64_t Files_ReadAt(int fd, uint64_t offset, void* buffer, uint64_t count) {
  auto* p = static_cast<char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, p + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += uint64_t(n);
  }
  return int64_t(done);
}

int64_t Files_SizeOf(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

void Files_CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

bool Files_IsCdromDrive(char) { return false; }

uint32_t Files_VolumeSerial(const std::string& hostPath) {
  struct statvfs vfs;
  if (::statvfs(hostPath.c_str(), &vfs) != 0) return 0;
  return uint32_t(vfs.f_fsid);
}

bool Files_AtomicBegin(Files_AtomicFile* file, const std::string& hostPath) {
  file->finalPath = hostPath;
  file->tempPath = hostPath + ".tmp" + std::to_string(::getpid());
  file->fd = ::open(file->tempPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return file->fd >= 0;
}

bool Files_AtomicWriteAt(Files_AtomicFile* file, uint64_t offset, const void* data, uint64_t count) {
  const char* p = static_cast<const char*>(data);
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(file->fd, p + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += uint64_t(n);
  }
  return true;
}

bool Files_AtomicCommit(Files_AtomicFile* file) {
  bool ok = ::fsync(file->fd) == 0;
  if (::close(file->fd) != 0) ok = false;
  file->fd = -1;
  if (ok && ::rename(file->tempPath.c_str(), file->finalPath.c_str()) != 0) ok = false;
  if (!ok) ::unlink(file->tempPath.c_str());
  return ok;
}

void Files_AtomicAbort(Files_AtomicFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  ::unlink(file->tempPath.c_str());
}
