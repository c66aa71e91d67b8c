// Path resolution for the game's file names: either slash, case-insensitive components,
// and a user data folder laid over the read-only program folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The content root is the program folder the data is read from (the current folder by default).
void Files_SetContentRoot(const std::string& dir);
const std::string& Files_ContentRoot();

// The user data folder: $KELVANE_USER_DIR, else $XDG_DATA_HOME/kelvane, else ~/.local/share/kelvane.
std::string Files_UserRoot();

// A name from data, a setting, the command line or a peer: no separator, no "..", not empty,
// no drive or absolute path.
bool Files_IsPlainName(std::string_view name);

// Splits a game path at either slash and checks it: no "..", no drive letter. An absolute
// host path ("/...") is allowed (it comes from the program itself, not from data).
bool Files_IsSafeRelative(std::string_view path);

// A relative game path that stays inside the folder it is resolved under: safe, and not an
// absolute host path. Paths that come from a setting must be of this kind.
bool Files_IsInsideRelative(std::string_view path);

// Finds an existing file or folder below base whose components match rel case-insensitively.
std::optional<std::string> Files_FindCaseless(const std::string& base, std::string_view rel);

// Where to read a game path: the user data folder first, then the content root.
std::optional<std::string> Files_ResolveRead(std::string_view path);

// Where to write a game path: the same relative path under the user data folder, reusing the
// case of folders that exist already; missing parent folders are created. Empty on failure.
std::string Files_ResolveWrite(std::string_view path);

// Writes a whole file atomically: temporary file, every write and the close checked, then
// rename. On failure the old file is intact and false is returned.
bool Files_WriteAtomic(const std::string& hostPath, const void* data, size_t size);

// One entry of a folder listing.
struct Files_DirEntry {
  std::string name;
  bool isFolder;
  bool isLink;  // a symbolic link (walks do not descend into linked folders)
  bool readOnly;
  uint64_t size;
  int64_t changeTime;
  int64_t accessTime;
  int64_t writeTime;
};

// Lists a folder's entries in the order the system gives them, "." and ".." included.
bool Files_ListFolder(const std::string& hostDir, std::vector<Files_DirEntry>* entries);
bool Files_IsFolder(const std::string& hostPath);
bool Files_MakeDir(const std::string& hostPath);  // true also when the folder exists
// The absolute path with links resolved, or the path as given when it cannot be resolved.
std::string Files_FullPath(const std::string& hostPath);

// Read-only descriptors with positioned reads: no shared file position, so several threads
// can read one file at once.
// Only regular files are opened: a FIFO or a device in a file's place is refused at once,
// like an unreadable file.
int Files_OpenForRead(const std::string& hostPath);  // a descriptor, or -1
std::FILE* Files_OpenStreamForRead(const std::string& hostPath, const char* mode);  // or null
// The whole of a regular file of at most maxSize bytes; false otherwise.
bool Files_ReadWhole(const std::string& hostPath, std::string* text, uint64_t maxSize);
// Reads up to count bytes at offset; fewer at the end of the file, -1 on an error.
int64_t Files_ReadAt(int fd, uint64_t offset, void* buffer, uint64_t count);
int64_t Files_SizeOf(int fd);  // -1 on an error
void Files_CloseFd(int fd);

// This platform has no drive letters, so no drive is a CD-ROM drive.
bool Files_IsCdromDrive(char letter);
// The serial number of the file system that holds the path (0 when unknown).
uint32_t Files_VolumeSerial(const std::string& hostPath);

// A file replaced atomically but written piece by piece, at any offset: the pieces go to a
// temporary file that the commit syncs, closes and renames into place, then syncs the folder.
// A killed write leaves only its temporary file, removed by the next write of the same file.
struct Files_AtomicFile {
  int fd = -1;
  std::string tempPath;
  std::string finalPath;
};
bool Files_AtomicBegin(Files_AtomicFile* file, const std::string& hostPath);
bool Files_AtomicWriteAt(Files_AtomicFile* file, uint64_t offset, const void* data, uint64_t count);
bool Files_AtomicCommit(Files_AtomicFile* file);  // false leaves the old file intact
void Files_AtomicAbort(Files_AtomicFile* file);
// Replaces the sync of files and folders (null restores fsync), so tests can see what is synced.
using Files_SyncFn = int (*)(int fd);
void Files_SetSync(Files_SyncFn sync);
