// The archive packer and lister:
//   archive_tool pack <folder> <archive> [--type 0|1|2] [--key 0..255]
//   archive_tool list <archive>
//   archive_tool cat <archive> <path>
//   archive_tool extract <archive> <folder>
// Paths on the command line are the host's; paths inside an archive use '\'.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/file.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: archive_tool pack <folder> <archive> [--type 0|1|2] [--key 0..255]\n"
               "       archive_tool list <archive>\n"
               "       archive_tool cat <archive> <path>\n"
               "       archive_tool extract <archive> <folder>\n");
  return 2;
}

bool ParseInt(const char* text, int low, int high, int* out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && p == end && *out >= low && *out <= high;
}

std::string HostPath(const char* path) { return fs::absolute(path).lexically_normal().string(); }

struct Listed {
  std::string path;
  const ArchiveEntry* entry;
};

// Every file of the archive with its '\'-separated path, folders walked without recursion.
std::vector<Listed> Files(const OPENRIDUDEVA* archive) {
  std::vector<Listed> out;
  std::vector<std::pair<std::string, const ArchiveFolder*>> todo = {{"", archive->root}};
  while (!todo.empty()) {
    auto [prefix, folder] = todo.back();
    todo.pop_back();
    // Files in stored order, then each sub-folder in stored order.
    size_t firstSub = todo.size();
    for (uint32_t i = 0; i < folder->count; ++i) {
      const ArchiveEntry& e = folder->entries[i];
      if (e.flags & kArchiveEntryFolder)
        todo.push_back({prefix + e.name + "\\", e.folder});
      else
        out.push_back({prefix + e.name, &e});
    }
    std::reverse(todo.begin() + long(firstSub), todo.end());
  }
  return out;
}

// Copies an entry to a stream a block at a time, so an entry that claims a huge length costs
// no more memory than one block. False when the entry is missing or cannot be read whole.
bool CopyEntry(OPENRIDUDEVA* archive, const std::string& path, std::FILE* to) {
  FileHandle* h = File_OpenInArchive(archive, path.c_str());
  if (!h) return false;
  std::vector<uint8_t> block(65536);
  int64_t left = File_GetLength(h);
  bool ok = true;
  while (ok && left > 0) {
    int64_t want = std::min<int64_t>(left, int64_t(block.size()));
    ok = ORBA_readfromfile(h, block.data(), want) == want && std::fwrite(block.data(), 1, size_t(want), to) == size_t(want);
    left -= want;
  }
  File_Close(h);
  return ok;
}

int Pack(int argc, char** argv) {
  if (argc < 4) return Usage();
  int type = 1, key = 0;
  for (int i = 4; i < argc; i += 2) {
    bool known = i + 1 < argc && ((!std::strcmp(argv[i], "--type") && ParseInt(argv[i + 1], 0, 2, &type)) ||
                                  (!std::strcmp(argv[i], "--key") && ParseInt(argv[i + 1], 0, 255, &key)));
    if (!known) return Usage();
  }
  std::string folder = HostPath(argv[2]);
  if (!fs::is_directory(folder)) {
    std::fprintf(stderr, "archive_tool: %s is not a folder\n", argv[2]);
    return 1;
  }
  if (!File_BuildArchive(folder.c_str(), HostPath(argv[3]).c_str(), nullptr, uint8_t(key), type)) {
    std::fprintf(stderr, "archive_tool: could not write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

int WithArchive(const char* path, int (*fn)(OPENRIDUDEVA*, int, char**), int argc, char** argv) {
  OPENRIDUDEVA* archive = File_OpenArchive(HostPath(path).c_str(), 1);
  if (!archive) {
    std::fprintf(stderr, "archive_tool: %s is not an archive\n", path);
    return 1;
  }
  int rc = fn(archive, argc, argv);
  File_CloseArchive(archive);
  return rc;
}

int List(OPENRIDUDEVA* archive, int, char**) {
  for (const auto& f : Files(archive))
    std::printf("%10u  %s  %s\n", f.entry->file.length, f.entry->file.compression ? "packed" : "stored", f.path.c_str());
  return 0;
}

int Cat(OPENRIDUDEVA* archive, int argc, char** argv) {
  if (argc != 4) return Usage();
  if (!CopyEntry(archive, argv[3], stdout)) {
    std::fprintf(stderr, "archive_tool: could not read %s from the archive\n", argv[3]);
    return 1;
  }
  return 0;
}

int Extract(OPENRIDUDEVA* archive, int argc, char** argv) {
  if (argc != 4) return Usage();
  fs::path base = HostPath(argv[3]);
  for (const auto& f : Files(archive)) {
    std::string rel = f.path;
    for (char& c : rel)
      if (c == '\\') c = '/';
    fs::path target = (base / rel).lexically_normal();
    // Names from the archive never leave the target folder.
    std::string relative = target.lexically_relative(base).string();
    std::error_code ec;
    if (relative.empty() || relative.rfind("..", 0) == 0 || (fs::create_directories(target.parent_path(), ec), ec)) {
      std::fprintf(stderr, "archive_tool: skipped %s\n", f.path.c_str());
      continue;
    }
    std::FILE* out = std::fopen(target.string().c_str(), "wb");
    bool copied = out && CopyEntry(archive, f.path, out);
    if (!out || std::fclose(out) != 0 || !copied) {
      std::fprintf(stderr, "archive_tool: could not extract %s\n", f.path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string command = argv[1];
  if (command == "pack") return Pack(argc, argv);
  if (command == "list" && argc == 3) return WithArchive(argv[2], List, argc, argv);
  if (command == "cat") return WithArchive(argv[2], Cat, argc, argv);
  if (command == "extract") return WithArchive(argv[2], Extract, argc, argv);
  return Usage();
}
