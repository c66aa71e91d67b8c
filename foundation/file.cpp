/*
 * Gives the game one way to open, read, search and write files, loose on disk or inside mounted
 * archives. A read looks on disk first, then in the archives; archive entries are read-only. An
 * open handle has either a stream or an archive, and the calls branch on that. Packed entries are
 * unpacked one 64 KB block at a time into a cache that must match the handle's position, so
 * positions move through File_Seek. A search record walks disk matches, then archives, and the
 * list functions are built on it. Drive and folder calls are mapped onto the content root.
 */
#include "foundation/file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "foundation/archive.h"
#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/zblk.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kCopyPiece = 102400;
constexpr int kMaxWildcardPositions = 100;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// "rb" counts as reading, but "r+b" does not: an update may write, so File_Open sends it to the
// user data copy.
bool IsReadMode(const char* mode) { return mode[0] == 'r' && !std::strchr(mode, '+'); }

// Cuts silently at size - 1 characters. The size must be at least 1, since 0 would wrap round to a
// huge length.
void CopyTruncated(char* dst, size_t size, const std::string& src) {
  size_t n = std::min(src.size(), size - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// A user data copy of path to write to: an append or update of a program-folder file first
// copies the file there, so the program folder itself is never written.
std::string WritableHostPath(const char* path, bool keepContents) {
  std::string target = Files_ResolveWrite(path);
  if (target.empty() || !keepContents) return target;
  auto existing = Files_ResolveRead(path);
  // Nothing needs copying when no file exists yet, when the file found is the target itself
  // (opening it with "wb" would empty it), or when the path names a folder.
  if (!existing || *existing == target || Files_IsFolder(*existing)) return target;
  std::FILE* in = Files_OpenStreamForRead(*existing, "rb");
  std::FILE* out = in ? std::fopen(target.c_str(), "wb") : nullptr;
  bool ok = in && out;
  char piece[4096];
  while (ok) {
    size_t n = std::fread(piece, 1, sizeof piece, in);
    if (n == 0) break;
    ok = std::fwrite(piece, 1, n, out) == n;
  }
  if (in) std::fclose(in);
  // Closing flushes the last buffered bytes, so a full disk may show here first. An empty result
  // makes File_Open fail instead of appending to a partial copy.
  if (out && std::fclose(out) != 0) ok = false;
  return ok ? target : std::string();
}

// The existing user data file a rename or delete may change.
std::optional<std::string> ChangeableHostPath(const char* path) {
  if (path[0] == '/') return Files_ResolveRead(path);
  // A relative name is looked up below the user data root alone, so a file that exists just in the
  // program folder cannot be renamed or deleted.
  return Files_FindCaseless(Files_UserRoot(), path);
}

FileHandle* NewHandle(const char* path) {
  auto* h = static_cast<FileHandle*>(Mem_Alloc("File Handle", sizeof(FileHandle)));
  if (!h) return nullptr;
  // The zero fill leaves stream, archive, block table and cache null; File_Open and File_Close
  // tell the kinds of handle apart by those nulls.
  std::memset(h, 0, sizeof *h);
  CopyTruncated(h->path, sizeof h->path, path);
  return h;
}

// Releases memory and nothing else: the stream must be closed, or the archive stream given back,
// before this.
void FreeHandle(FileHandle* h) {
  Mem_Free(h->blockSizes);
  Mem_Free(h->cachedBlock);
  Mem_Free(h);
}


// Reads and checks a packed entry's block-size table: every block no larger than any coder
// makes a 64 KB block, and all of them inside the archive file.
bool LoadBlockTable(FileHandle* h) {
  const ArchiveFileRecord& e = h->entry;
  // Rounds up to whole blocks: with 64 KB blocks a length of 150,000 gives 3 blocks and a 12-byte
  // table ahead of the packed data.
  uint32_t count = uint32_t((uint64_t(e.length) + kFileBlockSize - 1) / kFileBlockSize);
  if (count == 0) return true;
  uint64_t tableBytes = uint64_t(count) * 4;
  auto* raw = static_cast<uint8_t*>(Mem_Alloc("Block Sizes", tableBytes));
  if (!raw) return false;
  bool ok = File_ReadArchiveAt(h->archive, e.dataOffset, raw, tableBytes) == int64_t(tableBytes);
  // The handle owns the table from here, even if the read failed, so FreeHandle releases it on the
  // error path too. Sizes are then decoded in place, each over its own four bytes.
  h->blockSizes = reinterpret_cast<uint32_t*>(raw);
  h->blockCount = count;
  uint64_t end = e.dataOffset + tableBytes;
  const uint64_t maxBlock = Zblk_MaxPackedSize(kFileBlockSize, ZBLK_PACK_LZ77);
  for (uint32_t i = 0; ok && i < count; ++i) {
    uint32_t size = Bytes_GetU32(raw + 4 * i);
    h->blockSizes[i] = size;
    end += size;
    ok = size >= kZblkHeaderSize && size <= maxBlock;
  }
  return ok && end <= h->archive->fileSize;
}

// Sets the handle up on the entry of archive a. False when a lacks the file, and also, with
// *stop set, when a holds it but its stream cannot be reopened or its block table is bad.
bool OpenEntry(FileHandle* h, OPENRIDUDEVA* a, const char* path, bool* stop) {
  ArchiveEntry* e = File_LookupArchiveEntry(a->root, path);
  if (!e || (e->flags & kArchiveEntryFolder)) return false;
  // One acquire per opened entry, matched by the release in File_Close or in the failure branch
  // below.
  if (!File_AcquireArchiveStream(a)) {
    *stop = true;
    return false;
  }
  h->archive = a;
  h->entry = e->file;
  h->position = 0;
  if (e->file.compression != 0 && !LoadBlockTable(h)) {
    File_ReleaseArchiveStream(a);
    h->archive = nullptr;
    *stop = true;
    return false;
  }
  return true;
}

FileHandle* OpenInArchives(FileHandle* h, const char* path) {
  bool stop = false;
  for (int i = 0; OPENRIDUDEVA* a = File_ArchiveAt(i); ++i) {
    if (OpenEntry(h, a, path, &stop)) return h;
    if (stop) return nullptr;  // later archives are not tried
  }
  return nullptr;
}

void DropCache(FileHandle* h) {
  Mem_Free(h->cachedBlock);
  h->cachedBlock = nullptr;
}

[[noreturn]] void DecompressionFailed(FileHandle* h, int code, int blockInRead, int blocksInRead,
                                      int64_t count) {
  char text[1024];
  const char* name = Zblk_ErrorName(code);
  std::snprintf(text, sizeof text,
                "[ORBA_readfromfile] Decompression Error: %s\nblock %d of %d\nbase name '%s'\n"
                "length = %lld\nname = '%s'\n",
                name ? name : "?", blockInRead, blocksInRead, h->archive->fullPath, (long long)count, h->path);
  Env_FatalError(text);
}

// Unpacks the block that holds the handle's position into the cache. False on a short read
// (nothing cached); a block that does not unpack to its share of the entry is fatal.
bool LoadBlock(FileHandle* h, int blockInRead, int blocksInRead, int64_t count) {
  // Needs a position below the entry's length, which ReadArchiveEntry ensures by clamping the
  // count, and an empty cache, since the pointer is overwritten below.
  uint32_t index = uint32_t(h->position / kFileBlockSize);
  // Packed blocks lie back to back behind the size table. With data offset 1000, three blocks, and
  // sizes 30,000 and 41,000 for the first two, block 2 starts at 1000 + 12 + 30,000 + 41,000 =
  // 72,012.
  uint64_t offset = uint64_t(h->entry.dataOffset) + uint64_t(h->blockCount) * 4;
  for (uint32_t i = 0; i < index; ++i) offset += h->blockSizes[i];
  uint32_t size = h->blockSizes[index];
  // A full block except for the entry's tail: with a length of 150,000, block 2 must unpack to
  // 150,000 - 131,072 = 18,928 bytes.
  uint32_t expected = std::min<uint32_t>(kFileBlockSize, h->entry.length - index * kFileBlockSize);
  h->cachedBlock = static_cast<uint8_t*>(Mem_Alloc("Uncompressed Block", kFileBlockSize));
  auto* packed = static_cast<uint8_t*>(Mem_Alloc("Compressed Buffer", size));
  if (!h->cachedBlock || !packed || File_ReadArchiveAt(h->archive, offset, packed, size) != int64_t(size)) {
    Mem_Free(packed);
    DropCache(h);
    return false;
  }
  // The size stated in the block is compared first, so a block that disagrees with the entry's
  // length is not unpacked.
  int code = Zblk_GetUnpackedSize(packed, size) == expected
                 ? Zblk_Decompress(h->cachedBlock, kFileBlockSize, packed, size)
                 : int(ZBLKERR_BADUNPACKSIZE);
  Mem_Free(packed);
  if (code != ZBLKERR_OK) {
    // Dropped before the fatal error because a fatal sink may throw, and the handle must not keep
    // a half-filled cache.
    DropCache(h);
    DecompressionFailed(h, code, blockInRead, blocksInRead, count);
  }
  return true;
}

int64_t ReadPacked(FileHandle* h, uint8_t* out, int64_t count, int64_t requested) {
  const int64_t start = h->position;
  // Counts the blocks touched, for the error text alone. A read of 10,000 bytes at 60,000 ends at
  // byte 69,999 and touches blocks 0 and 1, so the result is 2.
  int blocks = int((start + count - 1) / kFileBlockSize - start / kFileBlockSize + 1);
  int64_t done = 0;
  for (int block = 0; done < count; ++block) {
    if (!h->cachedBlock && !LoadBlock(h, block, blocks, requested)) {
      // Leave the handle where the read began, so a failed read delivers nothing.
      h->position = start;
      return -1;
    }
    uint32_t at = uint32_t(h->position % kFileBlockSize);
    int64_t n = std::min<int64_t>(count - done, kFileBlockSize - at);
    std::memcpy(out + done, h->cachedBlock + at, size_t(n));
    done += n;
    // Done after the copy, as File_Seek frees the cache when the position enters another block. In
    // the example above, the first 5,536 bytes reach 65,536, the cache is dropped, and the next
    // round loads block 1 for the remaining 4,464.
    File_Seek(h, h->position + n);
  }
  return count;
}

int64_t ReadArchiveEntry(FileHandle* h, void* buffer, int64_t count) {
  // May be negative, because File_Seek accepts places past the end; such a read returns 0, like
  // one at the end.
  int64_t left = int64_t(h->entry.length) - h->position;
  int64_t requested = count;
  if (count > left) count = left;
  if (count <= 0) return 0;
  if (h->entry.compression != 0) return ReadPacked(h, static_cast<uint8_t*>(buffer), count, requested);
  int64_t n = File_ReadArchiveAt(h->archive, uint64_t(h->entry.dataOffset) + uint64_t(h->position), buffer,
                                 uint64_t(count));
  if (n > 0) h->position += n;
  return n;
}

std::string UpperCase(const char* s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Looks at the first character alone and knows one drive, so "c" and "C:\data" both pass.
bool HasDriveLetter(const std::string& letter) {
  return !letter.empty() && std::toupper(static_cast<unsigned char>(letter[0])) == 'C';
}

}  // namespace

// ---- Opening and closing --------------------------------------------------------------

FileHandle* File_Open(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FileHandle* h = NewHandle(path);
  if (!h) return nullptr;
  std::string host;
  if (IsReadMode(mode)) {
    if (auto found = Files_ResolveRead(path); found && !Files_IsFolder(*found)) host = *found;
  } else {
    // Append and update modes keep the old contents, so those are copied to user data first; a "w"
    // mode starts empty and needs no copy.
    host = WritableHostPath(path, mode[0] != 'w');
  }
  if (!host.empty())
    h->stream = IsReadMode(mode) ? Files_OpenStreamForRead(host, mode) : std::fopen(host.c_str(), mode);
  if (h->stream) return h;
  // Loose files win over archived ones. Writing modes stop before this, since an archive entry
  // cannot be written.
  if (IsReadMode(mode) && OpenInArchives(h, path)) return h;
  FreeHandle(h);
  return nullptr;
}

FileHandle* File_OpenInArchive(OPENRIDUDEVA* archive, const char* path) {
  if (!archive || !path) return nullptr;
  FileHandle* h = NewHandle(path);
  if (!h) return nullptr;
  bool stop = false;
  if (OpenEntry(h, archive, path, &stop)) return h;
  FreeHandle(h);
  return nullptr;
}

FileHandle* File_OpenRead(const char* path) { return File_Open(path, "rb"); }
FileHandle* File_OpenAppend(const char* path) { return File_Open(path, "a+b"); }
FileHandle* File_Create(const char* path) { return File_Open(path, "w+b"); }

int File_Close(FileHandle* handle) {
  if (!handle) return -1;
  int result = 0;
  if (handle->archive)
    result = File_ReleaseArchiveStream(handle->archive);
  else if (handle->stream)
    result = std::fclose(handle->stream);
  // The handle is freed even when closing reports a failure, so it must not be used again after
  // either result.
  FreeHandle(handle);
  return result;
}

int File_IsInArchive(const FileHandle* handle) { return handle && handle->archive ? 1 : 0; }

// ---- Reading and writing --------------------------------------------------------------

int64_t ORBA_readfromfile(FileHandle* handle, void* buffer, int64_t count) {
  if (!handle || !buffer || count <= 0) return 0;
  if (handle->archive) return ReadArchiveEntry(handle, buffer, count);
  if (!handle->stream) return 0;
  return int64_t(std::fread(buffer, 1, size_t(count), handle->stream));
}

int64_t File_Seek(FileHandle* handle, int64_t position) {
  if (!handle) return -1;
  if (handle->archive) {
    // A position of -1 means the end. Archive handles return 0 on success and streams the new
    // offset, so callers compare the result with -1.
    if (position < -1) return -1;
    int64_t target = position == -1 ? int64_t(handle->entry.length) : position;
    // Checked against the old position before it changes. Moving from 70,000 to 80,000 stays in
    // block 1 and keeps the unpacked data.
    if (target / kFileBlockSize != handle->position / kFileBlockSize) DropCache(handle);
    handle->position = target;
    return 0;
  }
  if (!handle->stream) return -1;
  int rc = position == -1 ? std::fseek(handle->stream, 0, SEEK_END) : std::fseek(handle->stream, long(position), SEEK_SET);
  if (rc != 0) return -1;
  return std::ftell(handle->stream);
}

int64_t File_Tell(FileHandle* handle) {
  if (!handle) return 0;
  if (handle->archive) return handle->position;
  return handle->stream ? std::ftell(handle->stream) : 0;
}

int64_t File_GetLength(FileHandle* handle) {
  if (!handle) return 0;
  if (handle->archive) return handle->entry.length;
  if (!handle->stream) return 0;
  // Measures by going to the end and back, so the caller's position is kept. A 0 can mean an empty
  // file as well as a failure.
  long here = std::ftell(handle->stream);
  if (here < 0 || std::fseek(handle->stream, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(handle->stream);
  std::fseek(handle->stream, here, SEEK_SET);
  return end < 0 ? 0 : end;
}

int64_t File_Write(FileHandle* handle, const void* data, int64_t count) {
  if (!handle || handle->archive || !handle->stream) return -1;
  if (!data || count <= 0) return 0;
  return int64_t(std::fwrite(data, 1, size_t(count), handle->stream));
}

// ---- Whole-file operations ------------------------------------------------------------

int64_t File_GetSizeByName(const char* path) {
  FileHandle* h = File_OpenRead(path);
  if (!h) return 0;
  int64_t n = File_GetLength(h);
  File_Close(h);
  return n;
}

void* File_ReadRange(const char* path, void* buffer, int64_t offset, int64_t count) {
  FileHandle* h = File_OpenRead(path);
  if (!h) return nullptr;
  // One byte is enough for success: a range reaching past the end returns the buffer with the rest
  // of it unfilled, and no count tells the caller.
  bool ok = File_Seek(h, offset) != -1 && ORBA_readfromfile(h, buffer, count) >= 1;
  File_Close(h);
  return ok ? buffer : nullptr;
}

void* File_LoadWholeFromHandle(const char* name, FileHandle* handle, int64_t* outLength) {
  // Set before the checks so that the failure paths leave -1. An empty file also yields null, and
  // the handle stays open for the caller to close.
  if (outLength) *outLength = -1;
  if (!handle) return nullptr;
  int64_t length = File_GetLength(handle);
  if (length < 1 || File_Seek(handle, 0) == -1) return nullptr;
  const char* tag = name ? name : "";
  for (const char* p = tag; *p; ++p)
    if (IsSeparator(*p)) tag = p + 1;
  void* block = Mem_Alloc(tag, size_t(length));
  // A file that cannot be read whole is not returned in part.
  if (!block || ORBA_readfromfile(handle, block, length) != length) {
    Mem_Free(block);
    return nullptr;
  }
  if (outLength) *outLength = length;
  return block;
}

void* File_LoadWhole(const char* path, int64_t* outLength) {
  if (outLength) *outLength = -1;
  FileHandle* h = File_OpenRead(path);
  if (!h) return nullptr;
  void* block = File_LoadWholeFromHandle(path, h, outLength);
  File_Close(h);
  return block;
}

int64_t File_LoadWholeInto(const char* path, void* buffer, int64_t capacity) {
  FileHandle* h = File_OpenRead(path);
  if (!h) return -1;
  int64_t length = File_GetLength(h);
  // A file larger than the buffer is not read at all. An empty file succeeds with 0 here, unlike
  // in File_LoadWhole.
  int64_t n = length <= capacity ? ORBA_readfromfile(h, buffer, length) : -1;
  File_Close(h);
  return n == length ? n : -1;
}

int64_t File_SaveWhole(const char* path, const void* data, int64_t count) {
  if (!path || count < 0 || (count > 0 && !data)) return -1;
  std::string host = Files_ResolveWrite(path);
  if (host.empty() || !Files_WriteAtomic(host, data, size_t(count))) return -1;
  return count;
}

int File_Rename(const char* oldPath, const char* newPath) {
  if (!oldPath || !newPath) return -1;
  auto from = ChangeableHostPath(oldPath);
  std::string to = Files_ResolveWrite(newPath);
  if (!from || to.empty()) return -1;
  return std::rename(from->c_str(), to.c_str()) == 0 ? 0 : -1;
}

int File_Delete(const char* path) {
  if (!path) return -1;
  auto host = ChangeableHostPath(path);
  if (!host) return -1;
  return std::remove(host->c_str()) == 0 ? 0 : -1;
}

int File_CreatePath(const char* path) {
  // The folders made here are named by settings (the screenshot folder): they lie inside the
  // user data folder, never at an absolute place.
  if (!path || !Files_IsInsideRelative(path)) return -1;
  std::string host = Files_ResolveWrite(path);
  return !host.empty() && Files_MakeDir(host) ? 0 : -1;
}

int64_t File_CopyInto(const char* path, FileHandle* destination) {
  if (!destination || destination->archive) return 0;
  FileHandle* src = File_OpenRead(path);
  if (!src) return 0;
  auto* piece = static_cast<uint8_t*>(Mem_Alloc("COPY BUFFER", kCopyPiece));
  int64_t total = 0;
  while (piece) {
    int64_t n = ORBA_readfromfile(src, piece, kCopyPiece);
    if (n < 0 || (n > 0 && File_Write(destination, piece, n) != n)) {
      // A failure reports 0 although earlier pieces may already be in the destination.
      total = 0;
      break;
    }
    if (n == 0) break;
    total += n;
  }
  Mem_Free(piece);
  File_Close(src);
  return total;
}

// ---- Searching ------------------------------------------------------------------------

struct FindFilesRecord {
  char folderPart[kFilePathMax];
  char namePattern[kFilePathMax];
  int source;  // -1 while the disk is searched, else the archive index
  int allSources;
  std::vector<Files_DirEntry> disk;  // the disk's matches
  size_t diskIndex;
  ArchiveFolder* folder;
  // -1 until the folder of the current archive has been looked up, afterwards the entry looked at
  // last, where the next call resumes.
  int entryIndex;
  int lastSource;
};

namespace {

void FillFromDisk(const Files_DirEntry& e, FindData* d) {
  std::memset(d, 0, sizeof *d);
  d->attributes = (e.isFolder ? kFileAttrFolder : 0) | (e.readOnly ? kFileAttrReadOnly : 0) |
                  (e.isLink ? kFileAttrLink : 0);
  d->creationTime = uint64_t(e.changeTime);
  d->accessTime = uint64_t(e.accessTime);
  d->writeTime = uint64_t(e.writeTime);
  d->size = e.size;
  CopyTruncated(d->name, sizeof d->name, e.name);
}

// Archive entries carry no times here, so those fields stay 0, and they are reported as read-only.
void FillFromArchive(const ArchiveEntry& e, FindData* d) {
  std::memset(d, 0, sizeof *d);
  bool folder = e.flags & kArchiveEntryFolder;
  d->attributes = folder ? kFileAttrReadOnly | kFileAttrFolder : kFileAttrReadOnly;
  d->size = folder ? 0 : e.file.length;
  CopyTruncated(d->name, sizeof d->name, e.name);
}

// The disk folders a folder part names: the user data copy first, then the program folder.
std::vector<std::string> DiskFolders(const std::string& folderPart) {
  std::vector<std::string> out;
  auto add = [&out](const std::optional<std::string>& dir) {
    if (dir && Files_IsFolder(*dir)) out.push_back(*dir);
  };
  if (folderPart.empty()) {
    add(Files_UserRoot());
    add(Files_ContentRoot());
  } else if (folderPart[0] == '/') {
    add(Files_ResolveRead(folderPart));
  } else {
    add(Files_FindCaseless(Files_UserRoot(), folderPart));
    add(Files_FindCaseless(Files_ContentRoot(), folderPart));
  }
  return out;
}

// The disk's matches in name order; a name in the user data folder hides the program
// folder's entry of the same name.
std::vector<Files_DirEntry> DiskMatches(const FindFilesRecord& r) {
  std::vector<std::pair<std::string, Files_DirEntry>> keyed;
  for (const auto& dir : DiskFolders(r.folderPart)) {
    std::vector<Files_DirEntry> entries;
    Files_ListFolder(dir, &entries);
    for (auto& e : entries)
      if (File_MatchWildcard(e.name.c_str(), r.namePattern)) keyed.emplace_back(UpperCase(e.name.c_str()), std::move(e));
  }
  // The sort must be stable: user data entries were added first, so among equal upper-case names
  // they stay in front and the loop below keeps them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Files_DirEntry> out;
  for (size_t i = 0; i < keyed.size(); ++i)
    if (i == 0 || keyed[i].first != keyed[i - 1].first) out.push_back(std::move(keyed[i].second));
  return out;
}

int NextInArchives(FindFilesRecord* r, FindData* d) {
  for (; r->source < File_ArchiveCount(); ++r->source) {
    OPENRIDUDEVA* a = File_ArchiveAt(r->source);
    if (!a) break;
    if (r->entryIndex == -1) {
      std::string pattern = std::string(r->folderPart) + r->namePattern;
      r->folder = File_FindArchiveFolder(a->root, pattern.c_str());
      if (!r->folder) continue;
    }
    // The increment comes first, so a fresh -1 starts at entry 0 and a resumed search goes on
    // behind the match it returned last.
    while (++r->entryIndex < int64_t(r->folder->count)) {
      const ArchiveEntry& e = r->folder->entries[r->entryIndex];
      // A nameless entry cannot be opened, and a walk into it would never leave its folder.
      if (!e.name[0] || (e.flags & kArchiveEntryShadowed) || !File_MatchWildcard(e.name, r->namePattern)) continue;
      FillFromArchive(e, d);
      r->lastSource = r->source;
      return 0;
    }
    if (!r->allSources) return -1;
    r->entryIndex = -1;
  }
  return -1;
}

FindFilesRecord* NewFindRecord() {
  void* p = Mem_Alloc("Find Files structure", sizeof(FindFilesRecord));
  // Built in place because the record holds a vector, which needs its constructor run;
  // FreeFindRecord calls the destructor before giving the memory back.
  return p ? new (p) FindFilesRecord{} : nullptr;
}

void FreeFindRecord(FindFilesRecord* r) {
  r->~FindFilesRecord();
  Mem_Free(r);
}

}  // namespace

FindFilesRecord* File_FindFirst(const char* pattern, FindData* data, int startSource, int allSources) {
  if (!pattern || !data) return nullptr;
  const char* cut = nullptr;
  for (const char* p = pattern; *p; ++p)
    if (IsSeparator(*p)) cut = p + 1;
  size_t folderLen = cut ? size_t(cut - pattern) : 0;
  const char* name = pattern + folderLen;
  if (folderLen >= kFilePathMax || std::strlen(name) >= kFilePathMax) return nullptr;
  FindFilesRecord* r = NewFindRecord();
  if (!r) return nullptr;
  // No terminator is needed, as the new record is zeroed and the length was checked. "maps\a*.txt"
  // splits into "maps\" and "a*.txt".
  std::memcpy(r->folderPart, pattern, folderLen);
  // The matcher wants a real dot for ".", so "*.*" is widened to "*" to include names without one.
  std::strcpy(r->namePattern, Text_EqualsNoCase(name, "*.*") ? "*" : name);
  r->allSources = allSources;
  r->entryIndex = -1;
  r->source = startSource < 0 ? -1 : startSource;
  if (r->source == -1) {
    r->disk = DiskMatches(*r);
    if (!r->disk.empty()) {
      FillFromDisk(r->disk[0], data);
      r->diskIndex = 1;
      r->lastSource = -1;
      return r;
    }
    if (!allSources) {
      FreeFindRecord(r);
      return nullptr;
    }
    r->source = 0;
  }
  if (NextInArchives(r, data) != 0) {
    FreeFindRecord(r);
    return nullptr;
  }
  return r;
}

// A result of -1 does not free the record; File_FindClose is still needed.
int File_FindNext(FindFilesRecord* record, FindData* data) {
  if (!record || !data) return -1;
  if (record->source == -1) {
    if (record->diskIndex < record->disk.size()) {
      FillFromDisk(record->disk[record->diskIndex++], data);
      record->lastSource = -1;
      return 0;
    }
    // A disk-only search stays on the disk, so it stays ended.
    if (!record->allSources) return -1;
    record->disk.clear();
    record->source = 0;
    record->entryIndex = -1;
  }
  return NextInArchives(record, data);
}

int File_FindClose(FindFilesRecord* record) {
  if (!record) return -1;
  FreeFindRecord(record);
  return 0;
}

int File_FindSource(const FindFilesRecord* record) { return record ? record->lastSource : -1; }

int File_MatchWildcard(const char* name, const char* pattern) {
  if (!name || !pattern) return 0;
  std::string n = UpperCase(name), p = UpperCase(pattern);
  // The positions in the pattern that the name read so far can stand at.
  std::vector<size_t> at = {0};
  // For "AB" against "A*B": A moves position 0 to 1, the star. B keeps 1 and adds 2, and the added
  // position takes B in the same pass and becomes 3, the pattern's end, which is a match.
  for (char c : n) {
    for (size_t i = 0; i < at.size();) {
      char pc = at[i] < p.size() ? p[at[i]] : '\0';
      if (pc == '*') {
        // The star absorbs c; the position after it may also take c (an empty run).
        size_t after = at[i] + 1;
        if (at.size() < kMaxWildcardPositions && std::find(at.begin(), at.end(), after) == at.end())
          at.push_back(after);
        ++i;
      } else if (pc != '\0' && (pc == '?' || pc == c)) {
        ++at[i];
        ++i;
      } else {
        if (at.size() == 1) return 0;
        at.erase(at.begin() + long(i));
      }
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
  }
  // A single trailing star may match nothing, so standing on it also counts as the end.
  for (size_t pos : at)
    if (pos == p.size() || (pos + 1 == p.size() && p[pos] == '*')) return 1;
  return 0;
}

// Uses File_ListMatches, so a name present on disk and in an archive counts twice.
int File_CountMatches(const char* pattern, int foldersOnly) {
  std::vector<std::string> names;
  File_ListMatches(pattern, foldersOnly, &names);
  return int(names.size());
}

void File_ListMatches(const char* pattern, int foldersOnly, std::vector<std::string>* names) {
  FindData d;
  FindFilesRecord* r = File_FindFirst(pattern, &d, -1, 1);
  if (!r) return;
  do {
    // `continue` jumps to the loop condition, so a skipped match still moves the search on.
    if (IsDotName(d.name) || (foldersOnly && !(d.attributes & kFileAttrFolder))) continue;
    names->push_back(d.name);
  } while (File_FindNext(r, &d) == 0);
  File_FindClose(r);
}

void File_ListMatchesOnce(const char* pattern, int foldersOnly, std::vector<std::string>* names) {
  std::vector<std::string> listed;
  File_ListMatches(pattern, foldersOnly, &listed);
  for (std::string& n : listed) {
    bool seen = false;
    // Compares with what the caller's list already held too, so several patterns can be gathered
    // into one list without repeats.
    for (const std::string& k : *names) seen = seen || Text_EqualsNoCase(k, n);
    if (!seen) names->push_back(std::move(n));
  }
}

void File_ListMatchesRecursive(const char* folder, const char* namePattern, std::vector<std::string>* paths,
                               int startSource, int allSources) {
  std::string base = folder ? folder : "";
  std::string prefix = base.empty() || IsSeparator(base.back()) ? base : base + "\\";
  FindData d;
  // Searches with "*" because folders must be entered whatever their names; the name pattern is
  // applied to files alone.
  FindFilesRecord* r = File_FindFirst((prefix + "*").c_str(), &d, startSource, allSources);
  if (!r) return;
  do {
    if (IsDotName(d.name)) continue;
    std::string path = prefix + d.name;
    if (d.attributes & kFileAttrFolder) {
      // A linked folder could lead back up the tree; each source's copy is walked on its own.
      if (!(d.attributes & kFileAttrLink))
        File_ListMatchesRecursive(path.c_str(), namePattern, paths, File_FindSource(r), 0);
    } else if (File_MatchWildcard(d.name, namePattern)) {
      paths->push_back(path);
    }
  } while (File_FindNext(r, &d) == 0);
  File_FindClose(r);
}

int File_FindNthMatch(const char* pattern, int n, char* buffer, int size) {
  std::vector<std::string> names;
  File_ListMatches(pattern, 0, &names);
  if (n < 0 || size_t(n) >= names.size() || !buffer || size < 1) return -1;
  CopyTruncated(buffer, size_t(size), names[size_t(n)]);
  return 0;
}

// ---- Path strings ---------------------------------------------------------------------

char* File_ChangeExtension(const char* source, char* destination, const char* extension) {
  std::string s = source ? source : "";
  size_t slash = s.find_last_of('\\');
  size_t dot = s.find_last_of('.');
  // A dot before the last backslash belongs to a folder: "a.b\c" with "txt" becomes "a.b\c.txt".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
  s += ".";
  s += extension ? extension : "";
  // The text was built in a separate string, so source and destination may be the same buffer. The
  // caller must provide room for the result and its terminator.
  std::memcpy(destination, s.c_str(), s.size() + 1);
  return destination;
}

void File_StripExtension(char* path) {
  if (char* dot = std::strrchr(path, '.')) *dot = '\0';
}

void File_StripFileName(char* path) {
  if (char* slash = std::strrchr(path, '\\')) slash[1] = '\0';
}

void File_StripDirectory(char* path) {
  // The ranges overlap, which memmove allows; the extra 1 carries the terminator.
  if (char* slash = std::strrchr(path, '\\')) std::memmove(path, slash + 1, std::strlen(slash + 1) + 1);
}

int File_HasExtension(const char* path) { return path && std::strchr(path, '.') ? 1 : 0; }

void File_SetHandlePath(FileHandle* handle, const char* path) {
  // Changes the name shown in error texts, not the file that is open.
  if (handle && path) CopyTruncated(handle->path, sizeof handle->path, path);
}

// ---- Drives and folders ---------------------------------------------------------------

void File_GetCurrentDrive(char* buffer) {
  buffer[0] = 'C';
  buffer[1] = '\0';
}

int File_SetCurrentDrive(const char* letter) {
  if (!letter) return -1;
  return HasDriveLetter(letter) ? 0 : -1;
}

void File_GetDriveDirectory(const char* letter, char* buffer, int size) {
  if (!buffer || size < 1) return;
  std::string dir = !letter || HasDriveLetter(letter) ? Files_FullPath(Files_ContentRoot()) : "";
  CopyTruncated(buffer, size_t(size), dir);
}

int File_ChangeDirectory(const char* path) {
  if (!path || !*path) return -1;
  auto dir = path[0] == '/' ? Files_ResolveRead(path) : Files_FindCaseless(Files_ContentRoot(), path);
  if (!dir || !Files_IsFolder(*dir)) return -1;
  // Moves the content root itself, so later relative lookups there start from the new folder. A
  // relative path is found below the current root.
  Files_SetContentRoot(Files_FullPath(*dir));
  return 0;
}

// The start and data folders are the environment's.
void File_RecordStartDirectory() {
  Environment* env = Env_Get();
  CopyTruncated(env->startFolder, sizeof env->startFolder, Files_FullPath(Files_ContentRoot()));
}

void File_GetStartDirectory(char* buffer) { CopyTruncated(buffer, kFilePathMax, Env_Get()->startFolder); }

int File_ReturnToStartDirectory() {
  const char* start = Env_Get()->startFolder;
  if (!start[0]) return -1;
  Files_SetContentRoot(start);
  return 0;
}

int File_SetCurrentFolder(const char* path) {
  if (File_ChangeDirectory(path) != 0) return -1;
  Environment* env = Env_Get();
  // Written after the change has succeeded, so a failed call leaves the old data folder;
  // File_ChangeDirectory alone does not update it.
  CopyTruncated(env->dataFolder, sizeof env->dataFolder, Files_ContentRoot());
  return 0;
}

void File_GetCurrentFolder(char* buffer) { CopyTruncated(buffer, kFilePathMax, Env_Get()->dataFolder); }

char File_FindNextCdDrive(char letter) {
  char up = char(std::toupper(static_cast<unsigned char>(letter)));
  // Starts behind the given letter, so feeding back the result walks the drives: 'D' continues at
  // 'E', a non-letter starts at 'A', and 'Z' leaves nothing to test and returns 0.
  char from = up >= 'A' && up <= 'Z' ? char(up + 1) : 'A';
  for (char d = from; d <= 'Z'; ++d)
    if (Files_IsCdromDrive(d)) return d;
  return 0;
}

uint32_t File_GetVolumeSerial(char letter) {
  char l[2] = {letter, '\0'};
  // There is one drive, C, so its serial is that of the content root; other letters give 0.
  return HasDriveLetter(l) ? Files_VolumeSerial(Files_ContentRoot()) : 0;
}

int File_GetVolumeInfo(char letter, char* label, int labelSize, uint32_t* serial) {
  char l[2] = {letter, '\0'};
  if (!HasDriveLetter(l)) return 0;
  if (label && labelSize > 0) label[0] = '\0';
  if (serial) *serial = Files_VolumeSerial(Files_ContentRoot());
  return 1;
}
