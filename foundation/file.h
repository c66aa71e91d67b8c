// File handles over the disk and the mounted archives: a path is tried on disk first and
// then in every mounted archive in mount order, names compare case-insensitively with either
// slash. Also the layered directory search, the wildcard matcher and path utilities.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct OPENRIDUDEVA;

// An archive's file record {data offset, length, compression} as held in memory.
struct ArchiveFileRecord {
  uint32_t dataOffset;
  uint32_t length;
  uint8_t compression;  // 0 stored whole, else packed in 64 KB ZBLK blocks
};

constexpr uint32_t kFileBlockSize = 65536;
constexpr int kFilePathMax = 256;  // the handle keeps at most 255 characters of the path

// One open file: a disk stream, or an entry of a mounted archive.
struct FileHandle {
  std::FILE* stream;              // disk file; null for an archive entry
  OPENRIDUDEVA* archive;          // archive entry; null for a disk file
  ArchiveFileRecord entry;        // the entry's file record
  int64_t position;               // read position within the entry
  uint32_t* blockSizes;           // packed entry: stored size of each block ("Block Sizes")
  uint32_t blockCount;
  uint8_t* cachedBlock;           // the unpacked block holding position ("Uncompressed Block")
  char path[kFilePathMax];        // as given at open, for messages
};

// Opening and closing. Modes are the standard library's ("rb", "a+b", "w+b", "wb" ...); only
// read modes consult the archives. Writes go to the user data folder.
FileHandle* File_Open(const char* path, const char* mode);
FileHandle* File_OpenRead(const char* path);
FileHandle* File_OpenAppend(const char* path);
FileHandle* File_Create(const char* path);
// Opens an entry of one archive, whatever the disk and the other archives hold.
FileHandle* File_OpenInArchive(OPENRIDUDEVA* archive, const char* path);
int File_Close(FileHandle* handle);
int File_IsInArchive(const FileHandle* handle);

// Reading and writing. The read returns the bytes read, or -1 when a stored compressed block
// cannot be read whole (the position is then where the read began).
int64_t ORBA_readfromfile(FileHandle* handle, void* buffer, int64_t count);
// Position -1 means the end. Returns -1 when a disk seek fails, else the new position for a
// disk file and 0 for an archive entry.
int64_t File_Seek(FileHandle* handle, int64_t position);
int64_t File_Tell(FileHandle* handle);
int64_t File_GetLength(FileHandle* handle);
// Bytes written for a disk file; -1 for an archive entry (archives are read-only).
int64_t File_Write(FileHandle* handle, const void* data, int64_t count);

// Whole-file operations.
int64_t File_GetSizeByName(const char* path);  // 0 when the file cannot be opened
void* File_ReadRange(const char* path, void* buffer, int64_t offset, int64_t count);
// A new block (free with Mem_Free) holding the whole file, or null. *outLength is -1 at
// entry and the length on success. A file that cannot be read whole gives null.
void* File_LoadWhole(const char* path, int64_t* outLength);
void* File_LoadWholeFromHandle(const char* name, FileHandle* handle, int64_t* outLength);
// Into the caller's buffer of capacity bytes; the bytes read, or -1.
int64_t File_LoadWholeInto(const char* path, void* buffer, int64_t capacity);
int64_t File_SaveWhole(const char* path, const void* data, int64_t count);  // -1 on failure
int File_Rename(const char* oldPath, const char* newPath);  // 0 on success
int File_Delete(const char* path);                           // 0 on success
// Creates every folder along the path, the last component included; 0 on success.
int File_CreatePath(const char* path);
// Copies the file into an open disk handle; the bytes copied, 0 on failure.
int64_t File_CopyInto(const char* path, FileHandle* destination);

// Find data of one search result.
constexpr uint32_t kFileAttrReadOnly = 0x01;
constexpr uint32_t kFileAttrFolder = 0x10;
constexpr uint32_t kFileAttrLink = 0x400;  // a linked folder, not descended into by walks
constexpr int kFindNameMax = 260;
struct FindData {
  uint32_t attributes;
  uint64_t creationTime;
  uint64_t accessTime;
  uint64_t writeTime;
  uint64_t size;
  char name[kFindNameMax];
};

struct FindFilesRecord;
// Starts a search of pattern ('\' or '/' separated; the last component may hold '*' and '?').
// startSource -1 searches the disk first, 0 or more starts with that mounted archive; with
// allSources set the search goes on through every later archive. Null when nothing matches.
FindFilesRecord* File_FindFirst(const char* pattern, FindData* data, int startSource, int allSources);
int File_FindNext(FindFilesRecord* record, FindData* data);  // 0 with the next match, -1 at the end
int File_FindClose(FindFilesRecord* record);                  // 0, or -1 for null
// Where the last match came from: -1 the disk, else the index in the mounted-archive list.
int File_FindSource(const FindFilesRecord* record);

int File_MatchWildcard(const char* name, const char* pattern);  // 1 or 0
int File_CountMatches(const char* pattern, int foldersOnly);
void File_ListMatches(const char* pattern, int foldersOnly, std::vector<std::string>* names);
// The matches with each name once, without regard to case, keeping the first: a loose file that
// shadows an archived one is listed twice, and the disk's comes first.
void File_ListMatchesOnce(const char* pattern, int foldersOnly, std::vector<std::string>* names);
void File_ListMatchesRecursive(const char* folder, const char* namePattern,
                               std::vector<std::string>* paths, int startSource, int allSources);
// The name of the n-th match (from 0) into buffer of size bytes; 0 when found, -1 otherwise.
int File_FindNthMatch(const char* pattern, int n, char* buffer, int size);

// Path strings, edited in place unless a destination is given.
char* File_ChangeExtension(const char* source, char* destination, const char* extension);
void File_StripExtension(char* path);
void File_StripFileName(char* path);
void File_StripDirectory(char* path);
int File_HasExtension(const char* path);  // 1 when the path contains a '.'
void File_SetHandlePath(FileHandle* handle, const char* path);

// Drives and folders. This platform has one drive, "C", whose current folder is the content
// root; it has no CD-ROM drives.
void File_GetCurrentDrive(char* buffer);  // a one-letter string; buffer holds 2 bytes
int File_SetCurrentDrive(const char* letter);
void File_GetDriveDirectory(const char* letter, char* buffer, int size);
int File_ChangeDirectory(const char* path);  // 0 on success
void File_RecordStartDirectory();
void File_GetStartDirectory(char* buffer);  // buffer holds kFilePathMax bytes
int File_ReturnToStartDirectory();
int File_SetCurrentFolder(const char* path);
void File_GetCurrentFolder(char* buffer);  // buffer holds kFilePathMax bytes
char File_FindNextCdDrive(char letter);     // 0 when there is none
uint32_t File_GetVolumeSerial(char letter);
int File_GetVolumeInfo(char letter, char* label, int labelSize, uint32_t* serial);  // 1 on success
