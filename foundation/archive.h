// Archive files (format RIDUDEVA): a directory tree of folders and files, each file stored
// whole or packed in 64 KB ZBLK blocks, optionally scrambled with a one-byte key. The mounted
// archives form an ordered list; a path found in an earlier source shadows later copies.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundation/file.h"

constexpr uint32_t kArchiveHeaderSize = 20;
constexpr uint32_t kArchiveTrailerSize = 36;
constexpr int kArchiveMaxOpk = 10;  // "*.OPK" archives mounted by one mounting sequence

constexpr uint8_t kArchiveEntryFolder = 0x01;
constexpr uint8_t kArchiveEntryShadowed = 0x02;

struct ArchiveFolder;

// One entry of a folder, parsed from the directory block and checked against it.
struct ArchiveEntry {
  const char* name;        // inside the archive's directory block, NUL-terminated
  ArchiveFolder* folder;   // a folder entry's folder record; null for a file
  ArchiveFileRecord file;  // a file entry's record
  uint8_t flags;           // kArchiveEntryFolder, kArchiveEntryShadowed (memory only)
};

struct ArchiveFolder {
  uint32_t count;
  ArchiveEntry* entries;
  const uint32_t* byName;  // entry indices sorted by name without case, then by index
};

// One mounted archive. Reads use positioned reads on the stream, so handles on several
// threads can read one archive at once; the lock guards opening and closing the stream.
struct OPENRIDUDEVA {
  int stream;                    // the archive file, or -1 while closed
  std::mutex streamLock;
  std::atomic<int32_t> openCount;  // handles reading from this archive
  bool keepOpen;
  uint8_t key;                   // the raw key; 0 when not scrambled
  uint64_t fileSize;
  uint8_t* directory;            // the directory block, unscrambled ("RIDUDEVA header")
  uint32_t directorySize;
  ArchiveFolder* root;
  ArchiveFolder* folders;        // every folder record of the tree
  uint32_t folderCount;
  ArchiveEntry* entries;         // every entry of the tree
  uint32_t* nameIndex;           // every folder's byName, one after another
  char fullPath[kFindNameMax];
};

// Opening and the mount list.
OPENRIDUDEVA* File_OpenArchive(const char* path, int keepOpen);
void File_CloseArchive(OPENRIDUDEVA* archive);
OPENRIDUDEVA* File_MountArchive(const char* path, int keepOpen);
void File_UnmountArchive(OPENRIDUDEVA* archive);
void File_DropVanishedArchives();
void File_UnmountAll();  // closes every mounted archive (environment shutdown)
int File_ArchiveCount();
OPENRIDUDEVA* File_ArchiveAt(int index);  // null outside the list

// The start-up mounting sequence; returns the number of archives mounted by this call.
int GameData_MountArchives();
void File_FlagShadowedEntries();

// Lookup inside one archive ('\' or '/' separated, case-insensitive, last entry first).
ArchiveEntry* File_LookupArchiveEntry(ArchiveFolder* folder, const char* path);
// The folder named by the part of a pattern before its last separator (the root for none).
ArchiveFolder* File_FindArchiveFolder(ArchiveFolder* root, const char* pattern);

// Stream access for file handles: take the stream for one more handle (reopening a closed
// archive), give it back, and read at an absolute offset with the key scramble undone.
bool File_AcquireArchiveStream(OPENRIDUDEVA* archive);
int File_ReleaseArchiveStream(OPENRIDUDEVA* archive);
int64_t File_ReadArchiveAt(OPENRIDUDEVA* archive, uint64_t offset, void* buffer, uint64_t count);

// The key scramble of bytes at an absolute archive offset (its own inverse).
void File_ScrambleArchiveBytes(uint8_t* bytes, uint64_t count, uint64_t offset, uint8_t key);
uint8_t File_StoreArchiveKey(uint8_t key);    // the key as written in the header
uint8_t File_RecoverArchiveKey(uint8_t stored);

// The writer: builds an archive of everything below sourceFolder (searched over disk and
// archives) into archivePath, written to a temporary file and renamed into place. progress
// is called with 0, 5, ..., 95. Returns 1 on success, 0 on failure.
using ArchiveProgress = void (*)(int percent);
int File_BuildArchive(const char* sourceFolder, const char* archivePath, ArchiveProgress progress,
                      uint8_t key, int packType);
