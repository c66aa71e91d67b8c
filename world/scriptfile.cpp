#include "world/scriptfile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/memory.h"

namespace {

// Every loaded file and its checksum, for the life of the program. Only the main thread loads
// scripts, so it needs no lock.
std::map<const ScriptFile*, uint32_t>& Registry() {
  static std::map<const ScriptFile*, uint32_t> registry;
  return registry;
}

bool Refuse(const char* name, const char* why) {
  std::fprintf(stderr, "Script file %s: %s\n", name, why);
  return false;
}

// A table of count entries of width bytes at the offset stored at header word at.
bool TableInside(const ScriptFile& f, size_t at, uint64_t count, uint64_t width,
                 const uint8_t** out) {
  uint64_t offset = ScriptFile_Word(f.block + at);
  if (offset > f.size || count * width > f.size - offset) return false;
  *out = f.block + offset;
  return true;
}

// Name offsets from a table, each checked to start inside the file and end with a zero there.
bool ReadNames(const ScriptFile& f, const uint8_t* table, int32_t count,
               std::vector<const char*>* names) {
  names->reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t offset = ScriptFile_Word(table + 4 * size_t(i));
    if (offset >= f.size || !std::memchr(f.block + offset, 0, f.size - offset)) return false;
    names->push_back(reinterpret_cast<const char*>(f.block + offset));
  }
  return true;
}

// The function numbers in the order of their names, equal names by number, so that a look-up
// is a binary search whatever the file holds.
void IndexFunctions(ScriptFile* f) {
  f->functionIndex.resize(size_t(f->functionCount));
  for (int32_t i = 0; i < f->functionCount; ++i) f->functionIndex[size_t(i)] = i;
  std::sort(f->functionIndex.begin(), f->functionIndex.end(), [f](int32_t a, int32_t b) {
    const int order = std::strcmp(f->functionNames[size_t(a)], f->functionNames[size_t(b)]);
    return order != 0 ? order < 0 : a < b;
  });
}

bool Parse(ScriptFile* f, const char* name) {
  if (f->size < kScriptHeaderSize) return Refuse(name, "shorter than its header");
  uint32_t n = ScriptFile_Word(f->block + 0x04);
  uint32_t p = ScriptFile_Word(f->block + 0x08);
  uint32_t s = ScriptFile_Word(f->block + 0x10);
  uint32_t e = ScriptFile_Word(f->block + 0x14);
  if (s > kScriptMaxStatics) return Refuse(name, "too many static variables");
  const uint8_t *names, *pieces, *entries;
  if (!TableInside(*f, 0x18, n, 4, &f->starts) || !TableInside(*f, 0x1C, n, 4, &names) ||
      !TableInside(*f, 0x20, p, 4, &pieces) || !TableInside(*f, 0x28, e, 8, &entries))
    return Refuse(name, "a table lies outside the file");
  uint32_t codeOffset = ScriptFile_Word(f->block + 0x24);
  if (codeOffset > f->size) return Refuse(name, "the code lies outside the file");
  f->code = f->block + codeOffset;
  f->codeWords = uint32_t((f->size - codeOffset) / 4);
  f->functionCount = int32_t(n);
  f->pieceCount = int32_t(p);
  f->staticCount = int32_t(s);
  for (uint32_t i = 0; i < n; ++i)
    if (uint32_t(ScriptFile_FunctionStart(f, int32_t(i))) >= f->codeWords)
      return Refuse(name, "a function starts outside the code");
  if (!ReadNames(*f, names, f->functionCount, &f->functionNames) ||
      !ReadNames(*f, pieces, f->pieceCount, &f->pieceNames))
    return Refuse(name, "a name lies outside the file");
  IndexFunctions(f);
  f->table.reserve(e);
  for (uint32_t i = 0; i < e; ++i) {
    uint32_t offset = ScriptFile_Word(entries + 8 * size_t(i) + 4);
    if (offset > f->size) return Refuse(name, "a table entry points outside the file");
    f->table.push_back({ScriptFile_Word(entries + 8 * size_t(i)), f->block + offset});
  }
  return true;
}

}  // namespace

ScriptFile* ScriptFile_LoadBytes(const uint8_t* data, size_t size, const char* name) {
  if (!data || size == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(Mem_TryAlloc("Script File", size));
  if (!block) return nullptr;
  std::memcpy(block, data, size);
  auto* file = new ScriptFile{block, size, 0, 0, 0, nullptr, nullptr, 0, {}, {}, {}, false, {}, {}};
  if (!Parse(file, name)) {
    Mem_Free(block);
    delete file;
    return nullptr;
  }
  Registry()[file] = Math_Checksum(block, size);
  return file;
}

int32_t ScriptFile_FindFunction(const ScriptFile* file, const char* name) {
  if (!name) return -1;
  const std::vector<int32_t>& index = file->functionIndex;
  // The first entry whose name is not below the one asked for: the lowest number of that name.
  auto at = std::partition_point(index.begin(), index.end(), [&](int32_t i) {
    return std::strcmp(file->functionNames[size_t(i)], name) < 0;
  });
  return at != index.end() && std::strcmp(file->functionNames[size_t(*at)], name) == 0 ? *at : -1;
}

ScriptFile* ScriptFile_Load(const char* path) {
  int64_t length = -1;
  void* bytes = File_LoadWhole(path, &length);
  if (!bytes) return nullptr;
  ScriptFile* file = length > 0 ? ScriptFile_LoadBytes(static_cast<const uint8_t*>(bytes),
                                                       size_t(length), path)
                                : nullptr;
  Mem_Free(bytes);
  return file;
}

void ScriptFile_Unload(ScriptFile* file) {
  if (!file) return;
  Registry().erase(file);
  Mem_Free(file->block);
  delete file;
}

uint32_t ScriptFile_GetChecksum(const ScriptFile* file) { return Registry()[file]; }
