/*
 * Opens, mounts, searches and writes archives whose directory stays in memory while file data is
 * read on demand. Opening checks header and trailer, unscrambles the directory and parses it into
 * flat arrays with a sorted name index for the look-ups. Mounted records sit in one ordered list
 * under a shared lock; each record's own lock and handle count govern its stream. The writer lays
 * out the whole directory in memory, streams the file data behind it, then writes the directory
 * again with the final offsets.
 */
#include "foundation/archive.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/zblk.h"
#include "platform/files.h"

namespace {

constexpr uint8_t kMagic[4] = {'O', 'R', 'B', 'A'};
constexpr uint8_t kVersion[4] = {0x00, 0x00, 0x01, 0x00};
constexpr char kTrailer[] = "Copyright 2026 Fenmoor Entertainment";
// The minus one drops the terminating NUL, which is not stored in the archive.
static_assert(sizeof kTrailer - 1 == kArchiveTrailerSize);
constexpr int kTrailerYearAt = 10;
// A folder record is a 4-byte entry count and the 4-byte offset of its entry array. An entry is a
// name offset, a target offset and a flag byte; a file record is a data offset, a length and a
// compression byte. Reader and writer both rely on these sizes.
constexpr uint32_t kFolderRecordSize = 8;
constexpr uint32_t kEntrySize = 9;
constexpr uint32_t kFileRecordSize = 9;
constexpr uint32_t kStoredPiece = 4096;
constexpr uint8_t kKeyFactor = 167;   // odd, so multiplying by it is reversible modulo 256
constexpr uint8_t kKeyInverse = 23;   // 167 x 23 = 15 x 256 + 1

// The mount list: mount order decides which archive provides a path.
std::vector<OPENRIDUDEVA*> g_archives;
// Guards the list itself, shared for look-ups and exclusive for changes. Stream state inside a
// record has its own streamLock.
std::shared_mutex g_archivesLock;

// Low byte first whatever the host order: 0x01020304 is stored as 04 03 02 01.
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Of the entries with the name, the last one in the folder wins.
ArchiveEntry* FindInFolder(ArchiveFolder* folder, const char* name, size_t len) {
  // An empty path component matches nothing, so leading, doubled and trailing separators make a
  // look-up fail.
  if (len == 0) return nullptr;
  const std::string_view want(name, len);
  const uint32_t* end = folder->byName + folder->count;
  // Finds the first name greater than the wanted one, so the slot before it holds the last equal
  // name if there is one. With names a, B, b, c and the wanted name "b", past points at c and
  // past[-1] is entry 2, the later of the two.
  const uint32_t* past = std::partition_point(folder->byName, end, [&](uint32_t i) {
    return Text_CompareNoCase(folder->entries[i].name, want) <= 0;
  });
  if (past == folder->byName || Text_CompareNoCase(folder->entries[past[-1]].name, want) != 0) return nullptr;
  return &folder->entries[past[-1]];
}

// Sorts each folder's entries by name for the look-ups; equal names keep their order.
bool IndexFolders(OPENRIDUDEVA* a, uint32_t entryCount) {
  // One array serves all folders, each taking a slice of its own count. The extra element keeps
  // the size above zero when the archive has no entries.
  a->nameIndex = static_cast<uint32_t*>(Mem_Alloc("RIDUDEVA header", sizeof(uint32_t) * (entryCount + 1)));
  if (!a->nameIndex) return false;
  uint32_t* at = a->nameIndex;
  for (uint32_t f = 0; f < a->folderCount; ++f) {
    ArchiveFolder& folder = a->folders[f];
    for (uint32_t i = 0; i < folder.count; ++i) at[i] = i;
    // Stability matters: equal names stay in index order, which FindInFolder needs to pick the
    // last one.
    std::stable_sort(at, at + folder.count, [&](uint32_t x, uint32_t y) {
      return Text_CompareNoCase(folder.entries[x].name, folder.entries[y].name) < 0;
    });
    folder.byName = at;
    at += folder.count;
  }
  return true;
}

OPENRIDUDEVA* NewRecord() {
  void* p = Mem_Alloc("OPENRIDUDEVA structure", sizeof(OPENRIDUDEVA));
  if (!p) return nullptr;
  // The record holds a mutex and an atomic, so it must be constructed in the raw block, and
  // FreeRecord must run the destructor by hand before freeing it. The braces zero the other
  // members, so a half-read archive can be freed at any point.
  auto* a = new (p) OPENRIDUDEVA{};
  // Zero is a valid descriptor, so a closed stream has to be -1.
  a->stream = -1;
  return a;
}

void FreeRecord(OPENRIDUDEVA* a) {
  Files_CloseFd(a->stream);
  Mem_Free(a->directory);
  Mem_Free(a->folders);
  Mem_Free(a->entries);
  Mem_Free(a->nameIndex);
  a->~OPENRIDUDEVA();
  Mem_Free(a);
}

// Turns the directory block into the tree, checking every offset, count and name against
// the block and every data range against the file. Each folder record may be reached once,
// so a folder that leads back to itself or an ancestor, or two entries sharing a folder
// record, refuse the archive.
bool ParseDirectory(OPENRIDUDEVA* a, uint32_t rootOffset) {
  const uint8_t* dir = a->directory;
  const uint32_t size = a->directorySize;
  const uint32_t maxFolders = size / kFolderRecordSize;
  const uint32_t maxEntries = size / kEntrySize;
  // Both arrays are sized once for the most records the block could hold and never grow, because
  // entries and folders keep pointers into them.
  a->folders = static_cast<ArchiveFolder*>(Mem_Alloc("RIDUDEVA header", sizeof(ArchiveFolder) * maxFolders));
  a->entries = static_cast<ArchiveEntry*>(Mem_Alloc("RIDUDEVA header", sizeof(ArchiveEntry) * (maxEntries + 1)));
  if (!a->folders || !a->entries) return false;
  std::vector<uint32_t> offsets;  // folder records in the order they are reached
  std::vector<bool> reached(size, false);
  auto addFolder = [&](uint32_t off) -> ArchiveFolder* {
    // The 64-bit sum keeps an offset near the 32-bit limit from wrapping, and the size test must
    // come first because it also keeps the index into reached in range.
    if (uint64_t(off) + kFolderRecordSize > size || reached[off] || offsets.size() >= maxFolders) return nullptr;
    reached[off] = true;
    offsets.push_back(off);
    a->folderCount = uint32_t(offsets.size());
    return &a->folders[offsets.size() - 1];
  };
  if (!addFolder(rootOffset)) return false;
  a->root = &a->folders[0];
  uint32_t usedEntries = 0;
  // The offsets list doubles as a work queue: addFolder appends subfolders while the loop runs, so
  // the tree is walked level by level without recursion, however deep the file nests it.
  for (size_t f = 0; f < offsets.size(); ++f) {
    uint32_t count = Bytes_GetU32(dir + offsets[f]);
    uint32_t arrayAt = Bytes_GetU32(dir + offsets[f] + 4);
    // The entry total over all folders is capped as well, since several folders could name the
    // same entry array and overrun a->entries. usedEntries never exceeds maxEntries, so the
    // subtraction cannot wrap.
    if (uint64_t(arrayAt) + uint64_t(count) * kEntrySize > size || count > maxEntries - usedEntries) return false;
    ArchiveFolder& folder = a->folders[f];
    folder.count = count;
    folder.entries = a->entries + usedEntries;
    usedEntries += count;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* raw = dir + arrayAt + uint64_t(i) * kEntrySize;
      uint32_t nameAt = Bytes_GetU32(raw), targetAt = Bytes_GetU32(raw + 4);
      ArchiveEntry& e = folder.entries[i];
      e = ArchiveEntry{};
      // The NUL must lie inside the block, as names are used in place as C strings and not copied.
      if (nameAt >= size || !std::memchr(dir + nameAt, 0, size - nameAt)) return false;
      e.name = reinterpret_cast<const char*>(dir + nameAt);
      e.flags = raw[8] & kArchiveEntryFolder;  // the shadowed bit is never taken from the file
      if (e.flags & kArchiveEntryFolder) {
        if (!(e.folder = addFolder(targetAt))) return false;
        continue;
      }
      if (uint64_t(targetAt) + kFileRecordSize > size) return false;
      e.file = {Bytes_GetU32(dir + targetAt), Bytes_GetU32(dir + targetAt + 4), dir[targetAt + 8]};
      uint64_t blocks = (uint64_t(e.file.length) + kFileBlockSize - 1) / kFileBlockSize;
      // A stored file needs its full length. A packed one needs at least a 4-byte size and a ZBLK
      // header per block: with 64 KB blocks, 70000 bytes make 2 blocks and so two of each.
      uint64_t minimum = e.file.compression == 0 ? e.file.length : blocks * (4 + kZblkHeaderSize);
      if (e.file.dataOffset + minimum > a->fileSize) return false;
    }
  }
  return IndexFolders(a, usedEntries);
}

bool TrailerMatches(const uint8_t* trailer) {
  char text[kArchiveTrailerSize];
  std::memcpy(text, trailer, kArchiveTrailerSize);
  // Copies the expected year digits over those read, so the comparison covers only the text around
  // them.
  std::memcpy(text + kTrailerYearAt, kTrailer + kTrailerYearAt, 4);  // any year will do
  return std::memcmp(text, kTrailer, kArchiveTrailerSize) == 0;
}

bool ReadArchive(OPENRIDUDEVA* a) {
  uint8_t header[kArchiveHeaderSize], trailer[kArchiveTrailerSize];
  // Must come before the trailer read, whose offset is fileSize minus the trailer size and would
  // wrap on a shorter file.
  if (a->fileSize < kArchiveHeaderSize + kArchiveTrailerSize) return false;
  if (Files_ReadAt(a->stream, 0, header, sizeof header) != int64_t(sizeof header)) return false;
  if (std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, kVersion, 4) != 0) return false;
  if (Files_ReadAt(a->stream, a->fileSize - kArchiveTrailerSize, trailer, sizeof trailer) != int64_t(sizeof trailer) ||
      !TrailerMatches(trailer))
    return false;
  // The directory size counts the header too, so offsets in the directory are measured from the
  // start of the archive. It must hold at least the root folder record and end before the trailer.
  uint32_t size = Bytes_GetU32(header + 8);
  if (size < kArchiveHeaderSize + kFolderRecordSize || size > a->fileSize - kArchiveTrailerSize) return false;
  a->directory = static_cast<uint8_t*>(Mem_Alloc("RIDUDEVA header", size));
  a->directorySize = size;
  if (!a->directory || Files_ReadAt(a->stream, 0, a->directory, size) != int64_t(size)) return false;
  a->key = File_RecoverArchiveKey(header[12]);
  a->directory[12] = a->key;
  // The header is stored plain, since size and key are needed before anything can be unscrambled.
  // Scrambling starts right after it, and the offset passed is the position in the file.
  File_ScrambleArchiveBytes(a->directory + kArchiveHeaderSize, size - kArchiveHeaderSize, kArchiveHeaderSize, a->key);
  return ParseDirectory(a, Bytes_GetU32(header + 16));
}

void File_ClearShadowBits(ArchiveFolder* folder) {
  for (uint32_t i = 0; i < folder->count; ++i) folder->entries[i].flags &= uint8_t(~kArchiveEntryShadowed);
}

// Flags, in every archive after source, the file entries of the same path as each file in
// folder of that source; folders are walked within the source they were found in.
void File_FlagShadowedUnder(const std::string& folder, int startSource, int allSources) {
  FindData d;
  // The top-level call searches all sources; the recursive one passes 0 to stay in the source
  // where the folder was found.
  FindFilesRecord* r = File_FindFirst((folder + "*").c_str(), &d, startSource, allSources);
  if (!r) return;
  do {
    if (!std::strcmp(d.name, ".") || !std::strcmp(d.name, "..")) continue;
    int source = File_FindSource(r);
    std::string path = folder + d.name;
    if (d.attributes & kFileAttrFolder) {
      // Linked folders are not entered, as a link back to a parent would recurse without end.
      if (!(d.attributes & kFileAttrLink)) File_FlagShadowedUnder(path + "\\", source, 0);
      continue;
    }
    // Only later archives are flagged, because the earlier source provides the path. A source of
    // -1 makes the loop start at archive 0.
    for (int i = source + 1; i < File_ArchiveCount(); ++i) {
      OPENRIDUDEVA* a = File_ArchiveAt(i);
      ArchiveEntry* e = a ? File_LookupArchiveEntry(a->root, path.c_str()) : nullptr;
      if (e && !(e->flags & kArchiveEntryFolder)) e->flags |= kArchiveEntryShadowed;
    }
  } while (File_FindNext(r, &d) == 0);
  File_FindClose(r);
}

// Mounts the matches of pattern, each by prefix + name; at most limit of them (-1: all).
int MountMatches(const char* pattern, const std::string& prefix, int keepOpen, int limit) {
  // Names are gathered and the search is closed before the first mount, so the mount list does not
  // grow under an open search.
  std::vector<std::string> names;
  FindData d;
  if (FindFilesRecord* r = File_FindFirst(pattern, &d, -1, 1)) {
    do {
      if (!(d.attributes & kFileAttrFolder)) names.push_back(d.name);
    } while (File_FindNext(r, &d) == 0);
    File_FindClose(r);
  }
  int mounted = 0;
  for (const auto& name : names) {
    // Counts successful mounts, so a match that cannot be opened or is already mounted does not
    // use up the limit.
    if (limit >= 0 && mounted >= limit) break;
    if (File_MountArchive((prefix + name).c_str(), keepOpen)) ++mounted;
  }
  return mounted;
}

// ---- The writer ---------------------------------------------------------------------------

class PackageData {
 public:
  ~PackageData() { Mem_Free(data_); }
  // Returns the offset of the new bytes; null bytes append zeros to be filled in later. Growth can
  // move the block, so callers keep offsets and call at() again after each Append.
  uint32_t Append(const void* bytes, uint32_t n) {
    uint32_t at = size_;
    Reserve(size_ + n);
    if (bytes) std::memcpy(data_ + at, bytes, n);
    else std::memset(data_ + at, 0, n);
    size_ += n;
    return at;
  }
  uint8_t* at(uint32_t offset) { return data_ + offset; }
  uint32_t size() const { return size_; }

 private:
  // A failed growth keeps the old block (the destructor frees it) and ends the build.
  void Reserve(uint32_t n) {
    if (n <= capacity_) return;
    // Doubling keeps the number of reallocations low: the capacity goes from 0 to 256, then 768,
    // unless n asks for more. The 64-bit arithmetic lets the result be capped at the 32-bit limit
    // instead of wrapping.
    uint32_t want = uint32_t(std::min<uint64_t>(UINT32_MAX, std::max<uint64_t>(n, uint64_t(capacity_) * 2 + 256)));
    auto* grown = static_cast<uint8_t*>(Mem_Realloc(data_, "Package Data", want));
    if (!grown) throw std::bad_alloc();
    data_ = grown;
    capacity_ = want;
  }
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

// A file whose record is already in the directory but whose data offset is known only once
// WriteAllData reaches it.
struct PendingFile {
  uint32_t record;  // offset of its file record in the directory
  std::string source;
};

// What AddFolder gathers for WriteAllData: the directory, the files in the order their data will
// be written, and the sum of listed sizes, used only for progress.
struct Builder {
  PackageData dir;
  std::vector<PendingFile> files;
  uint64_t totalSize = 0;
};

std::vector<FindData> ListFolder(const std::string& prefix) {
  std::vector<FindData> out;
  FindData d;
  if (FindFilesRecord* r = File_FindFirst((prefix + "*").c_str(), &d, -1, 1)) {
    do {
      // Leaves out folders reached through links, which could lead AddFolder round in a circle;
      // linked files are kept.
      bool linkedFolder = (d.attributes & kFileAttrFolder) && (d.attributes & kFileAttrLink);
      if (std::strcmp(d.name, ".") && std::strcmp(d.name, "..") && !linkedFolder) out.push_back(d);
    } while (File_FindNext(r, &d) == 0);
    File_FindClose(r);
  }
  return out;
}

// Appends a folder record and its entries; returns the record's offset, or 0 on failure.
uint32_t AddFolder(Builder* b, const std::string& prefix) {
  // Each folder is listed once, so the entries written are the entries counted.
  std::vector<FindData> list = ListFolder(prefix);
  // The entry array is reserved in one piece before any name or subfolder is appended, as entries
  // must be contiguous. For a root holding only "a.txt", the record lands at 20, the entry at 28,
  // the name at 37 and the file record at 43, ending at 52.
  uint32_t record = b->dir.Append(nullptr, kFolderRecordSize);
  uint32_t entries = b->dir.Append(nullptr, uint32_t(list.size() * kEntrySize));
  WriteU32(b->dir.at(record), uint32_t(list.size()));
  WriteU32(b->dir.at(record + 4), entries);
  for (size_t i = 0; i < list.size(); ++i) {
    const FindData& d = list[i];
    uint32_t entry = entries + uint32_t(i) * kEntrySize;
    uint32_t name = b->dir.Append(d.name, uint32_t(std::strlen(d.name) + 1));
    WriteU32(b->dir.at(entry), name);
    uint32_t target;
    if (d.attributes & kFileAttrFolder) {
      target = AddFolder(b, prefix + d.name + "\\");
      // Zero can mean failure because the header occupies offset 0, so no record ever starts
      // there.
      if (!target) return 0;
      b->dir.at(entry)[8] = kArchiveEntryFolder;
    } else {
      // Lengths are 32-bit fields, so one larger file fails the whole build.
      if (d.size > UINT32_MAX) return 0;
      target = b->dir.Append(nullptr, kFileRecordSize);
      // Provisional: WriteAllData overwrites it with the length of the file as opened.
      WriteU32(b->dir.at(target + 4), uint32_t(d.size));
      b->files.push_back({target, prefix + d.name});
      b->totalSize += d.size;
    }
    WriteU32(b->dir.at(entry + 4), target);
  }
  return record;
}

// Tracks the end of the output, so blocks can be appended and earlier ranges rewritten through one
// object.
class ArchiveOutput {
 public:
  ArchiveOutput(Files_AtomicFile* file, uint8_t key) : file_(file), key_(key) {}
  // Writes bytes at offset, scrambled with the key; the bytes themselves are changed.
  bool WriteAt(uint64_t offset, uint8_t* bytes, uint64_t n) {
    // Uses the absolute offset, so a reader can later undo any range on its own. Callers must not
    // reuse the buffer as plain data afterwards.
    File_ScrambleArchiveBytes(bytes, n, offset, key_);
    // The end moves only forward, so rewriting a block table or the directory leaves the append
    // position alone.
    if (offset + n > end_) end_ = offset + n;
    return Files_AtomicWriteAt(file_, offset, bytes, n);
  }
  bool Append(uint8_t* bytes, uint64_t n) { return WriteAt(end_, bytes, n); }
  bool AppendPlain(const void* bytes, uint64_t n) {
    bool ok = Files_AtomicWriteAt(file_, end_, bytes, n);
    end_ += n;
    return ok;
  }
  uint64_t end() const { return end_; }

 private:
  Files_AtomicFile* file_;
  uint8_t key_;
  uint64_t end_ = 0;
};

bool WriteStored(FileHandle* in, uint64_t length, ArchiveOutput* out) {
  uint8_t piece[kStoredPiece];
  for (uint64_t done = 0; done < length;) {
    // A short read is fine and the loop goes on, but reaching the end before length bytes is a
    // failure, since the directory would promise more data than was stored.
    int64_t n = ORBA_readfromfile(in, piece, int64_t(std::min<uint64_t>(kStoredPiece, length - done)));
    if (n <= 0 || !out->Append(piece, uint64_t(n))) return false;
    done += uint64_t(n);
  }
  return true;
}

bool WritePacked(FileHandle* in, uint64_t length, int packType, ArchiveOutput* out) {
  uint32_t blocks = uint32_t((length + kFileBlockSize - 1) / kFileBlockSize);
  uint64_t tableAt = out->end();
  std::vector<uint8_t> table(uint64_t(blocks) * 4);
  // Reserves the table ahead of the blocks, because packed sizes are known only after packing. The
  // zeros are replaced by the scrambled table at the end. An empty file has no blocks and an empty
  // table.
  if (!out->AppendPlain(table.data(), table.size())) return false;
  uint32_t packCapacity = uint32_t(Zblk_MaxPackedSize(kFileBlockSize, packType));
  auto* pack = static_cast<uint8_t*>(Mem_Alloc("Pack Buffer", packCapacity));
  auto* data = static_cast<uint8_t*>(Mem_Alloc("Data Buffer", kFileBlockSize));
  bool ok = true;
  for (uint32_t i = 0; ok && i < blocks; ++i) {
    // Full blocks except perhaps the last: with 64 KB blocks, 70000 bytes are read as 65536 and
    // then 4464.
    uint32_t want = uint32_t(std::min<uint64_t>(kFileBlockSize, length - uint64_t(i) * kFileBlockSize));
    // Goes into Zblk_Compress as the room available and comes back as the packed size, so it must
    // be reset for each block.
    uint32_t size = packCapacity;
    ok = ORBA_readfromfile(in, data, want) == int64_t(want) &&
         Zblk_Compress(pack, &size, data, want, packType, 1) == ZBLKERR_OK && out->Append(pack, size);
    WriteU32(table.data() + 4 * i, size);
  }
  Mem_Free(pack);
  Mem_Free(data);
  return ok && out->WriteAt(tableAt, table.data(), table.size());
}

int CurrentYear() {
  // The system clock counts in UTC, so around New Year the result can differ from the local year.
  auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return int(std::chrono::year_month_day(days).year());
}

// Appends each file's data and completes its record in the directory held in memory; the caller
// must write the directory again afterwards. Progress after a file is the share that lay before
// it: with 100 of 200 bytes already written, 5 + 90 * 100 / 200 gives 50. The cap at totalSize
// keeps it at 95 or below even if packed data outgrows its source.
bool WriteAllData(Builder* b, int packType, ArchiveProgress progress, ArchiveOutput* out) {
  for (const PendingFile& f : b->files) {
    FileHandle* in = File_OpenRead(f.source.c_str());
    if (!in) return false;
    uint64_t length = uint64_t(File_GetLength(in));
    uint64_t offset = out->end();
    // Offset and length must fit their 32-bit fields. A negative length would turn into a huge
    // unsigned value and fail here too.
    bool ok = offset <= UINT32_MAX && length <= UINT32_MAX &&
              (packType == 0 ? WriteStored(in, length, out) : WritePacked(in, length, packType, out));
    File_Close(in);
    if (!ok) return false;
    uint8_t* record = b->dir.at(f.record);
    WriteU32(record, uint32_t(offset));
    WriteU32(record + 4, uint32_t(length));
    record[8] = uint8_t(packType);
    // With nothing but empty files there is no share to report.
    if (progress && b->totalSize > 0)
      progress(int(5 + 90 * std::min<uint64_t>(offset - b->dir.size(), b->totalSize) / b->totalSize));
  }
  return true;
}

}  // namespace

// ---- Key and scramble -----------------------------------------------------------------------

uint8_t File_StoreArchiveKey(uint8_t key) { return uint8_t(key * kKeyFactor); }
// Undoes the multiplication modulo 256: key 2 is stored as 334 - 256 = 78, and 78 x 23 = 1794 = 7
// x 256 + 2 gives 2 back. Key 0 stays 0.
uint8_t File_RecoverArchiveKey(uint8_t stored) { return uint8_t(stored * kKeyInverse); }

void File_ScrambleArchiveBytes(uint8_t* bytes, uint64_t count, uint64_t offset, uint8_t key) {
  if (key == 0) return;
  for (uint64_t i = 0; i < count; ++i) {
    // The mask depends only on key and position, so data may be processed in pieces of any size.
    // Sums wrap at 32 bits and the top byte is used: with key 1, offset 0 gives 0x85 and offset 1
    // gives 0x24.
    uint32_t x = uint32_t(offset + i) * 0x9E3779B1u + key * 0x85EBCA77u;
    bytes[i] ^= uint8_t(x >> 24);
  }
}

// ---- Opening and the mount list ---------------------------------------------------------------

OPENRIDUDEVA* File_OpenArchive(const char* path, int keepOpen) {
  if (!path) return nullptr;
  auto host = Files_ResolveRead(path);
  if (!host) return nullptr;
  std::string full = Files_FullPath(*host);
  // fullPath is a fixed array, and the copy below needs one place for the NUL.
  if (full.size() >= kFindNameMax) return nullptr;
  int fd = Files_OpenForRead(*host);
  if (fd < 0) return nullptr;
  OPENRIDUDEVA* a = NewRecord();
  if (!a) {
    Files_CloseFd(fd);
    return nullptr;
  }
  a->stream = fd;
  a->keepOpen = keepOpen != 0;
  std::strcpy(a->fullPath, full.c_str());
  int64_t size = Files_SizeOf(fd);
  // A failed size query becomes 0, which ReadArchive refuses as too short.
  a->fileSize = size < 0 ? 0 : uint64_t(size);
  if (!ReadArchive(a)) {
    FreeRecord(a);
    return nullptr;
  }
  // The directory is in memory by now, so the descriptor is given up until
  // File_AcquireArchiveStream reopens the file by fullPath.
  if (!a->keepOpen) {
    Files_CloseFd(a->stream);
    a->stream = -1;
  }
  return a;
}

// For archives opened with File_OpenArchive and not mounted; freeing a mounted one here would
// leave a dangling pointer in the list.
void File_CloseArchive(OPENRIDUDEVA* archive) {
  if (archive) FreeRecord(archive);
}

// Null means either that the archive could not be opened or that its full path is already mounted,
// so mounting twice adds nothing.
OPENRIDUDEVA* File_MountArchive(const char* path, int keepOpen) {
  if (!path) return nullptr;
  auto host = Files_ResolveRead(path);
  if (!host) return nullptr;
  std::string full = Files_FullPath(*host);
  {
    // This lock must be released before the exclusive one is taken below, as one thread cannot
    // hold both.
    std::shared_lock lock(g_archivesLock);
    for (OPENRIDUDEVA* a : g_archives)
      if (Text_CompareNoCase(a->fullPath, full.c_str()) == 0) return nullptr;
  }
  OPENRIDUDEVA* a = File_OpenArchive(path, keepOpen);
  if (!a) return nullptr;
  std::unique_lock lock(g_archivesLock);
  g_archives.push_back(a);
  return a;
}

void File_UnmountArchive(OPENRIDUDEVA* archive) {
  std::unique_lock lock(g_archivesLock);
  auto it = std::find(g_archives.begin(), g_archives.end(), archive);
  // An archive that handles still read from stays mounted.
  if (it == g_archives.end() || archive->openCount.load() > 0) return;
  g_archives.erase(it);
  FreeRecord(archive);
}

void File_DropVanishedArchives() {
  std::unique_lock lock(g_archivesLock);
  // Tests only archives that are closed and have no handles, by trying to open the file. The
  // stream lock is released on return, before FreeRecord destroys it.
  auto vanished = [](OPENRIDUDEVA* a) {
    std::lock_guard<std::mutex> streamLock(a->streamLock);
    if (a->stream >= 0 || a->openCount.load() > 0) return false;
    int fd = Files_OpenForRead(a->fullPath);
    Files_CloseFd(fd);
    return fd < 0;
  };
  // Survivors keep their relative order, and with it their priority.
  std::vector<OPENRIDUDEVA*> kept;
  for (OPENRIDUDEVA* a : g_archives) {
    if (vanished(a))
      FreeRecord(a);
    else
      kept.push_back(a);
  }
  g_archives.swap(kept);
}

// Does not look at openCount, unlike File_UnmountArchive, so handles must be closed beforehand.
void File_UnmountAll() {
  std::unique_lock lock(g_archivesLock);
  for (OPENRIDUDEVA* a : g_archives) FreeRecord(a);
  g_archives.clear();
}

int File_ArchiveCount() {
  std::shared_lock lock(g_archivesLock);
  return int(g_archives.size());
}

OPENRIDUDEVA* File_ArchiveAt(int index) {
  std::shared_lock lock(g_archivesLock);
  return index >= 0 && size_t(index) < g_archives.size() ? g_archives[size_t(index)] : nullptr;
}

int GameData_MountArchives() {
  File_DropVanishedArchives();
  File_ReturnToStartDirectory();
  char revision[32];
  std::snprintf(revision, sizeof revision, "rev%s.YKR", "31");
  // The order of these calls sets the priority: rev31.YKR first, then RMX, RMQ and OPK, and CD
  // archives last. The first two kinds keep their files open; the others are closed between uses.
  // Archives left from an earlier call are not mounted or counted again.
  int mounted = MountMatches(revision, "", 1, -1);
  mounted += MountMatches("*.RMX", "", 1, -1);
  mounted += MountMatches("*.RMQ", "", 0, -1);
  mounted += MountMatches("*.OPK", "", 0, kArchiveMaxOpk);
  for (char drive = File_FindNextCdDrive(0); drive; drive = File_FindNextCdDrive(drive)) {
    char pattern[16], prefix[8];
    std::snprintf(pattern, sizeof pattern, "%c:\\*.opk", drive);
    // The drive root goes back in front of each name found, as in "D:\" plus the name.
    std::snprintf(prefix, sizeof prefix, "%c:\\", drive);
    mounted += MountMatches(pattern, prefix, 0, -1);
  }
  // Must come last, as the flags depend on the complete mount list.
  File_FlagShadowedEntries();
  return mounted;
}

void File_FlagShadowedEntries() {
  // Clears every old flag first, because a copy shadowed under the previous list may now be the
  // one in use. The flat folder array makes a tree walk unnecessary.
  for (int i = 0; i < File_ArchiveCount(); ++i) {
    OPENRIDUDEVA* a = File_ArchiveAt(i);
    for (uint32_t f = 0; f < a->folderCount; ++f) File_ClearShadowBits(&a->folders[f]);
  }
  File_FlagShadowedUnder("", -1, 1);
}

// ---- Lookup ---------------------------------------------------------------------------------

ArchiveEntry* File_LookupArchiveEntry(ArchiveFolder* folder, const char* path) {
  if (!folder || !path) return nullptr;
  for (;;) {
    size_t len = 0;
    while (path[len] && !IsSeparator(path[len])) ++len;
    ArchiveEntry* e = FindInFolder(folder, path, len);
    // The last component may be a file or a folder; earlier ones must be folders. For "maps\a.dat"
    // the first pass finds maps and moves into it, the second looks up a.dat.
    if (!e || !path[len]) return e;
    if (!(e->flags & kArchiveEntryFolder)) return nullptr;
    folder = e->folder;
    path += len + 1;
  }
}

// For "maps\old\*.dat" the walk goes through maps and old and returns old; the part after the last
// separator is never looked at.
ArchiveFolder* File_FindArchiveFolder(ArchiveFolder* root, const char* pattern) {
  if (!root || !pattern) return nullptr;
  const char* last = nullptr;
  for (const char* p = pattern; *p; ++p)
    if (IsSeparator(*p)) last = p;
  ArchiveFolder* folder = root;
  if (!last) return folder;
  // Every component up to the last separator names a folder; an empty one (a leading or
  // doubled separator) names none, as in the path lookup.
  for (const char* p = pattern;; p += 1) {
    size_t len = 0;
    while (p + len < last && !IsSeparator(p[len])) ++len;
    if (len == 0) return nullptr;
    ArchiveEntry* e = FindInFolder(folder, p, len);
    if (!e || !(e->flags & kArchiveEntryFolder)) return nullptr;
    folder = e->folder;
    // Leaves p on the separator after the component; the loop step then skips it, unless it was
    // the last one.
    p += len;
    if (p == last) return folder;
  }
}

// ---- Stream access --------------------------------------------------------------------------

bool File_AcquireArchiveStream(OPENRIDUDEVA* archive) {
  std::lock_guard<std::mutex> lock(archive->streamLock);
  if (archive->stream < 0) {
    archive->stream = Files_OpenForRead(archive->fullPath);
    // The count is not raised on failure, so a failed acquire must not be followed by a release.
    if (archive->stream < 0) return false;
  }
  ++archive->openCount;
  return true;
}

int File_ReleaseArchiveStream(OPENRIDUDEVA* archive) {
  std::lock_guard<std::mutex> lock(archive->streamLock);
  // The last handle closes the stream unless the archive is kept open. Both happen under the lock,
  // so a new acquire cannot slip in between.
  if (--archive->openCount == 0 && !archive->keepOpen) {
    Files_CloseFd(archive->stream);
    archive->stream = -1;
  }
  return 0;
}

// Takes no lock: the caller must hold an acquired stream, whose count keeps the descriptor open.
// With a nonzero key, only bytes between header and trailer come out right, as those two are
// stored plain.
int64_t File_ReadArchiveAt(OPENRIDUDEVA* archive, uint64_t offset, void* buffer, uint64_t count) {
  int64_t n = Files_ReadAt(archive->stream, offset, buffer, count);
  if (n > 0) File_ScrambleArchiveBytes(static_cast<uint8_t*>(buffer), uint64_t(n), offset, archive->key);
  return n;
}

// ---- The writer -----------------------------------------------------------------------------

int File_BuildArchive(const char* sourceFolder, const char* archivePath, ArchiveProgress progress, uint8_t key,
                      int packType) {
  if (!sourceFolder || !archivePath || packType < 0 || packType > 2) return 0;
  if (progress) progress(0);
  std::string prefix = sourceFolder;
  if (!prefix.empty() && !IsSeparator(prefix.back())) prefix += "\\";
  Builder b;
  try {
    b.dir.Append(nullptr, kArchiveHeaderSize);
    // The root record directly follows the header, so any other result, including the 0 of a
    // failure, ends the build.
    if (AddFolder(&b, prefix) != kArchiveHeaderSize) return 0;
  } catch (const std::bad_alloc&) {
    return 0;  // the directory does not fit in memory
  }
  // Taken only now that the directory is complete, since a further Append could move the block.
  uint8_t* header = b.dir.at(0);
  std::memcpy(header, kMagic, 4);
  std::memcpy(header + 4, kVersion, 4);
  WriteU32(header + 8, b.dir.size());
  header[12] = File_StoreArchiveKey(key);
  WriteU32(header + 16, kArchiveHeaderSize);

  std::string host = Files_ResolveWrite(archivePath);
  Files_AtomicFile file;
  if (host.empty() || !Files_AtomicBegin(&file, host)) return 0;
  ArchiveOutput out(&file, key);
  // Holds the directory's place so that file data follows it; the file records in it have no data
  // offsets yet.
  bool ok = out.AppendPlain(b.dir.at(0), b.dir.size());
  if (progress) progress(5);
  ok = ok && WriteAllData(&b, packType, progress, &out);
  if (progress) progress(95);
  char trailer[kArchiveTrailerSize];
  std::memcpy(trailer, kTrailer, kArchiveTrailerSize);
  // Writes the digits from the right: 2026 puts 6 at index 3, then 2, 0 and 2.
  for (int i = 3, year = CurrentYear(); i >= 0; --i, year /= 10) trailer[kTrailerYearAt + i] = char('0' + year % 10);
  // The directory can be rewritten only after WriteAllData has filled in its records, and this
  // scrambles the copy in memory as well. The range starts after the header, which the reader
  // needs in plain form.
  ok = ok && out.AppendPlain(trailer, kArchiveTrailerSize) &&
       out.WriteAt(kArchiveHeaderSize, b.dir.at(kArchiveHeaderSize), b.dir.size() - kArchiveHeaderSize) &&
       Files_AtomicWriteAt(&file, 0, b.dir.at(0), kArchiveHeaderSize);
  if (!ok) {
    Files_AtomicAbort(&file);
    return 0;
  }
  return Files_AtomicCommit(&file) ? 1 : 0;
}
