/*
 * Turns game paths into host paths and does the file work on them. Reads try the user folder and
 * then the content root, matching each component without regard to case; writes go under the user
 * folder unless the path is absolute. Replacing a file runs begin, any number of positioned
 * writes, then commit or abort, and an advisory lock on the temporary file tells a live write from
 * an abandoned one. The content root, the sync function and the list of reported failures are
 * shared by the whole process.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

std::string g_contentRoot = ".";

// Empty and "." components are dropped, so "a//b\.\c" gives a, b, c. ".." is kept for the callers
// to refuse, and a leading slash leaves no trace, so callers test for an absolute path separately.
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
  // The exact test comes first because a folder can hold both "Save" and "SAVE"; the scan below
  // takes whichever caseless match the system lists first.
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

// EEXIST also covers a plain file of that name, so success does not prove that a folder is there;
// Files_MakeDir adds that check.
bool MakeDir(const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST; }

Files_SyncFn g_sync = ::fsync;

// A file that cannot be replaced (read-only or missing folder, full disk, size limit) is
// named once on standard error; the program goes on without it.
void ReportFailedWrite(const std::string& path) {
  static std::mutex lock;
  static std::set<std::string> reported;
  // Taken before the lock and the set insertion, either of which may change errno.
  const int error = errno;
  std::lock_guard<std::mutex> hold(lock);
  if (reported.insert(path).second)
    std::fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), error ? std::strerror(error) : "write failed");
}

// "save.dat" gives ".", "/save.dat" gives "/" and "/a/save.dat" gives "/a", so the result can
// always be opened as a folder path.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of a write names its final file, ".tmp", the writer's process and the
// write's number in that process, so two writes of one file at once never share it.
std::string TempName(const std::string& finalName) {
  static std::atomic<uint64_t> writes{0};
  // Process 812's third write of "save.dat" goes to "save.dat.tmp812_3". IsTempOf recognises this
  // form, so the two must change together.
  return finalName + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++writes);
}

bool IsTempOf(const std::string& name, const std::string& finalName) {
  const std::string prefix = finalName + ".tmp";
  // Something must follow the prefix, and only digits and underscores may: "save.dat.tmp" and
  // "save.dat.tmp_old" are not taken for temporary files and are never deleted.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  return name.find_first_not_of("0123456789_", prefix.size()) == std::string::npos;
}

// Removes the temporary files of earlier writes of hostPath that were killed on the way. A
// write holds a lock on its temporary file, so one that can be locked has no writer left.
void RemoveStaleTemps(const std::string& hostPath, const std::string& ownTemp) {
  std::vector<Files_DirEntry> entries;
  const std::string folder = FolderOf(hostPath), name = NameOf(hostPath), own = NameOf(ownTemp);
  if (!Files_ListFolder(folder, &entries)) return;
  for (const auto& e : entries) {
    if (e.isFolder || e.name == own || !IsTempOf(e.name, name)) continue;
    std::string path = Join(folder, e.name);
    // O_NONBLOCK keeps a FIFO of that name from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // The lock belongs to the open file, not to the process, so this also fails for a temporary
    // file that another thread of this process is writing.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

// The rename is kept only once the folder that holds the new name is on disk too.
bool SyncFolder(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder at all; they keep nothing to wait for.
  bool ok = g_sync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

}  // namespace

void Files_SetContentRoot(const std::string& dir) { g_contentRoot = dir.empty() ? "." : dir; }
const std::string& Files_ContentRoot() { return g_contentRoot; }

// A variable that is set but empty counts as unset. Without a usable HOME the folder falls under
// /tmp. The environment is read on each call, so a change takes effect at once.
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
  // "C:\data" is refused here. A leading backslash is refused next, while a leading '/' passes as
  // an absolute host path; Files_IsInsideRelative excludes that too.
  if (path.size() >= 2 && path[1] == ':') return false;
  if (path[0] == '\\') return false;
  // Only a whole component of ".." is refused, so "a/../b" fails and "a..b" passes.
  for (const auto& part : SplitPath(path))
    if (part == ".." || part.find(':') != std::string::npos) return false;
  return true;
}

bool Files_IsInsideRelative(std::string_view path) { return Files_IsSafeRelative(path) && !IsAbsolute(path); }

std::optional<std::string> Files_FindCaseless(const std::string& base, std::string_view rel) {
  if (!Files_IsSafeRelative(rel)) return std::nullopt;
  // An absolute path starts at "/" and ignores base.
  std::string cur = IsAbsolute(rel) ? "/" : base;
  for (const auto& part : SplitPath(rel)) {
    auto m = MatchInDir(cur, part);
    if (!m) return std::nullopt;
    cur = Join(cur, *m);
  }
  // Needed when no component is left, as with ".": the loop never runs and base itself may not
  // exist.
  if (!Exists(cur)) return std::nullopt;
  return cur;
}

std::optional<std::string> Files_ResolveRead(std::string_view path) {
  if (!Files_IsSafeRelative(path)) return std::nullopt;
  if (IsAbsolute(path)) return Files_FindCaseless("/", path);
  // The user folder comes first so that a file written there hides the one of the same name in the
  // content root.
  if (auto u = Files_FindCaseless(Files_UserRoot(), path)) return u;
  return Files_FindCaseless(g_contentRoot, path);
}

std::string Files_ResolveWrite(std::string_view path) {
  if (!Files_IsSafeRelative(path)) return {};
  auto parts = SplitPath(path);
  if (parts.empty()) return {};
  // Empty stands for the host root here: each step appends "/" and a name, so an absolute path
  // begins "/first".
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
    // Only missing parents are created. The last component takes the case of an existing entry but
    // is otherwise left for the caller to create.
    if (i + 1 < parts.size() && !m && !MakeDir(cur)) return {};
  }
  return cur;
}

bool Files_WriteAtomic(const std::string& hostPath, const void* data, size_t size) {
  Files_AtomicFile file;
  // A failed begin leaves no descriptor open, and commit cleans up after its own failure, so only
  // a failed write needs the abort.
  if (!Files_AtomicBegin(&file, hostPath)) return false;
  if (!Files_AtomicWriteAt(&file, 0, data, size)) {
    Files_AtomicAbort(&file);
    return false;
  }
  return Files_AtomicCommit(&file);
}

// Entries are appended, so whatever the vector already holds stays.
bool Files_ListFolder(const std::string& hostDir, std::vector<Files_DirEntry>* entries) {
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    Files_DirEntry entry{};
    entry.name = e->d_name;
    std::string full = Join(hostDir, entry.name);
    struct stat st;
    // lstat sees the link itself; the stat below then replaces st with the target's data, so size,
    // times and folder flag describe the target. An entry that disappears during the listing is
    // skipped.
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
  // Opened without waiting, so a FIFO in a file's place cannot hold the program; only a
  // regular file is kept (a device such as /dev/zero would never end).
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // The type is checked on the open descriptor, so the path cannot be swapped in between. Setting
  // the flags to 0 then clears O_NONBLOCK for later reads.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::FILE* Files_OpenStreamForRead(const std::string& hostPath, const char* mode) {
  int fd = Files_OpenForRead(hostPath);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) ::close(fd);
  return f;
}

bool Files_ReadWhole(const std::string& hostPath, std::string* text, uint64_t maxSize) {
  int fd = Files_OpenForRead(hostPath);
  if (fd < 0) return false;
  int64_t size = Files_SizeOf(fd);
  // Checked before the resize, so an oversized file costs no memory and leaves text untouched.
  bool ok = size >= 0 && uint64_t(size) <= maxSize;
  if (ok) {
    text->resize(size_t(size));
    // A file that shrank after its size was taken gives a short read, and so false.
    ok = Files_ReadAt(fd, 0, text->data(), uint64_t(size)) == size;
  }
  ::close(fd);
  return ok;
}

int64_t Files_ReadAt(int fd, uint64_t offset, void* buffer, uint64_t count) {
  auto* p = static_cast<char*>(buffer);
  uint64_t done = 0;
  // pread may return less than asked, so the loop goes on from the bytes already read; a signal
  // only repeats the call, and 0 means the end of the file.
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
  // Only the low 32 bits of the file system id are kept.
  return uint32_t(vfs.f_fsid);
}

bool Files_AtomicBegin(Files_AtomicFile* file, const std::string& hostPath) {
  file->finalPath = hostPath;
  file->tempPath = TempName(hostPath);
  // The temporary file sits beside the final one because rename cannot cross file systems.
  file->fd = ::open(file->tempPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file->fd < 0) {
    ReportFailedWrite(hostPath);
    return false;
  }
  if (::flock(file->fd, LOCK_EX | LOCK_NB) != 0) {  // another writer's file: leave it be
    ::close(file->fd);
    file->fd = -1;
    return false;
  }
  // Runs only once our own lock is held, so that another process's cleanup finds this file in use.
  RemoveStaleTemps(hostPath, file->tempPath);
  return true;
}

bool Files_AtomicWriteAt(Files_AtomicFile* file, uint64_t offset, const void* data, uint64_t count) {
  const char* p = static_cast<const char*>(data);
  uint64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(file->fd, p + done, count - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so one is supplied for the report to name a reason.
      if (n == 0) errno = ENOSPC;
      ReportFailedWrite(file->finalPath);
      return false;
    }
    done += uint64_t(n);
  }
  return true;
}

bool Files_AtomicCommit(Files_AtomicFile* file) {
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // incomplete contents.
  bool ok = g_sync(file->fd) == 0;
  if (::close(file->fd) != 0) ok = false;
  // Cleared even when the close failed, since the descriptor must not be closed a second time.
  file->fd = -1;
  if (ok && ::rename(file->tempPath.c_str(), file->finalPath.c_str()) != 0) ok = false;
  if (!ok) {
    ReportFailedWrite(file->finalPath);
    ::unlink(file->tempPath.c_str());
    return false;
  }
  // The new file is in place either way; a folder that cannot be synced is only reported.
  if (!SyncFolder(file->finalPath)) ReportFailedWrite(file->finalPath);
  return true;
}

void Files_SetSync(Files_SyncFn sync) { g_sync = sync ? sync : ::fsync; }

void Files_AtomicAbort(Files_AtomicFile* file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  ::unlink(file->tempPath.c_str());
}
