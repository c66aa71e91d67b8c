/*
 * Makes sample data with different compression behaviour, writes it to disk as file trees, and
 * turns such trees into archives. Fixture_BuildArchive goes through the real archive writer, while
 * RawArchive assembles a directory piece by piece: each adding method returns the offset of what
 * it appended, for use in later records, and Finish adds header, data and trailer. Numbers are
 * stored low byte first.
 */
#include "tests/support/archive_builder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/archive.h"
#include "foundation/memory.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

FixtureBytes Fixture_Text(const std::string& text) { return FixtureBytes(text.begin(), text.end()); }

FixtureBytes Fixture_SampleText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the ",    "metal ",  "extractor ", "needs ",  "energy ", "and ",
                                       "a ",      "tank ",   "commander ", "builds ", "units ",  "radar ",
                                       "shield ", "solar ",  "collector ", "moves\n", "[UNIT]\n", "name=",
                                       "speed=",  "armour ", "weapon ",    "fires.\n"};
  std::mt19937 rng(seed);
  FixtureBytes out;
  // The longest word has 10 letters, so the last one overshoots by at most 9 bytes before the cut
  // to size.
  out.reserve(size + 16);
  while (out.size() < size) {
    const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    while (*w) out.push_back(uint8_t(*w++));
  }
  out.resize(size);
  return out;
}

FixtureBytes Fixture_SampleBinary(size_t size, uint32_t seed) {
  // Records of small integers and floats, like a unit table.
  std::mt19937 rng(seed);
  FixtureBytes out(size);
  for (size_t i = 0; i < size; i += 16) {
    // The last field is a float bit pattern: 0x3f800000 is 1.0, and the added part keeps it below
    // 1.125.
    uint32_t fields[4] = {uint32_t(i / 16), uint32_t(rng() % 1000), uint32_t(rng() % 8), uint32_t(0x3f800000u + (rng() % 4096) * 256)};
    // The second condition cuts the last record short when size is not a multiple of 16.
    for (size_t k = 0; k < 16 && i + k < size; ++k) out[i + k] = uint8_t(fields[k / 4] >> (8 * (k % 4)));
  }
  return out;
}

FixtureBytes Fixture_SampleRepetitive(size_t size) {
  FixtureBytes out(size);
  // Blocks of 512 bytes alternate between repeated ABCD and zeroes, starting with the letters.
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t((i / 512) % 2 ? 0 : "ABCD"[i % 4]);
  return out;
}

FixtureBytes Fixture_SampleImage(size_t size) {
  // 8-bit palette rows: smooth bands with a little dither.
  FixtureBytes out(size);
  for (size_t i = 0; i < size; ++i) {
    size_t x = i % 256, y = i / 256;
    // Byte 300 is x = 44, y = 1: band 5 + 0, dither 1, so the value is 6.
    out[i] = uint8_t(((x / 8 + y / 16) % 32) + ((x ^ y) & 1));
  }
  return out;
}

FixtureBytes Fixture_SampleRuns(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  FixtureBytes out;
  out.reserve(size + 300);
  while (out.size() < size) {
    // One pass in eight, on average, adds 1 to 12 unrelated bytes; the others add a run of one
    // value below 16.
    if (rng() % 8 == 0) {
      for (uint32_t n = 1 + rng() % 12; n; --n) out.push_back(uint8_t(rng()));
    } else {
      out.insert(out.end(), 1 + rng() % 300, uint8_t(rng() % 16));
    }
  }
  out.resize(size);
  return out;
}

FixtureBytes Fixture_Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  FixtureBytes out(size);
  for (auto& b : out) b = uint8_t(rng());
  return out;
}

void Fixture_SetUserDir(const std::string& hostDir) { ::setenv("KELVANE_USER_DIR", hostDir.c_str(), 1); }

bool Fixture_WriteHostFile(const std::string& hostPath, const FixtureBytes& data) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(out);
}

FixtureBytes Fixture_ReadHostFile(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  // A file that cannot be opened gives an empty result, just like an empty file.
  return FixtureBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Fixture_WriteTree(const std::string& hostFolder, const std::vector<FixtureFile>& files) {
  for (const auto& f : files) {
    std::string rel = f.path;
    for (char& c : rel)
      if (c == '\\') c = '/';
    fs::path p = fs::path(hostFolder) / rel;
    std::error_code ec;
    // The error code keeps this from throwing; a folder that could not be made shows up as a
    // failed write below.
    fs::create_directories(p.parent_path(), ec);
    if (!Fixture_WriteHostFile(p.string(), f.data)) return false;
  }
  return true;
}

bool Fixture_BuildArchive(const std::string& archiveHostPath, const std::vector<FixtureFile>& files, uint8_t key,
                          int packType) {
  TempDir scratch;
  // The writer is not called when the tree could not be written, and scratch must live until it
  // has returned.
  return Fixture_WriteTree(scratch.Path(), files) &&
         File_BuildArchive(scratch.Path().c_str(), archiveHostPath.c_str(), nullptr, key, packType) == 1;
}

namespace {
void PutU32(FixtureBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
}  // namespace

// The first 20 bytes are kept for the header, which makes size() an absolute file offset and puts
// the first appended item at 20, the default root of Finish.
RawArchive::RawArchive() : dir_(20, 0) {}

uint32_t RawArchive::Folder(uint32_t count, uint32_t entriesAt) {
  uint32_t at = size();
  dir_.resize(at + 8);
  PutU32(dir_, at, count);
  PutU32(dir_, at + 4, entriesAt);
  return at;
}

uint32_t RawArchive::Entries(uint32_t count) {
  uint32_t at = size();
  // An entry takes 9 bytes: name offset, target offset and a flag byte. They start as zeroes, so
  // names and targets can be appended afterwards and linked with SetEntry.
  dir_.resize(at + size_t(count) * 9);
  return at;
}

void RawArchive::SetEntry(uint32_t entriesAt, uint32_t index, uint32_t nameAt, uint32_t targetAt, uint8_t flags) {
  uint32_t at = entriesAt + index * 9;
  PutU32(dir_, at, nameAt);
  PutU32(dir_, at + 4, targetAt);
  dir_[at + 8] = flags;
}

uint32_t RawArchive::Name(const std::string& name) {
  uint32_t at = size();
  dir_.insert(dir_.end(), name.begin(), name.end());
  dir_.push_back(0);
  return at;
}

uint32_t RawArchive::FileRecord(uint32_t dataOffset, uint32_t length, uint8_t compression) {
  uint32_t at = size();
  dir_.resize(at + 9);
  PutU32(dir_, at, dataOffset);
  PutU32(dir_, at + 4, length);
  dir_[at + 8] = compression;
  return at;
}

void RawArchive::SetU32(uint32_t at, uint32_t value) {
  // Writing past the end grows the directory, with zeroes in any gap.
  if (at + 4 > size()) dir_.resize(at + 4);
  PutU32(dir_, at, value);
}

// Works on a copy, so the same directory can be finished repeatedly with different data or sizes.
FixtureBytes RawArchive::Finish(const FixtureBytes& data, uint32_t rootAt, int64_t directorySize) const {
  FixtureBytes out = dir_;
  const uint8_t head[8] = {'O', 'R', 'B', 'A', 0, 0, 1, 0};
  std::copy(head, head + 8, out.begin());
  // A size that is given changes just this field; the data still follows the real end of the
  // directory.
  PutU32(out, 8, directorySize < 0 ? size() : uint32_t(directorySize));
  PutU32(out, 16, rootAt);
  out.insert(out.end(), data.begin(), data.end());
  std::string trailer = Fixture_Trailer(2026);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

std::string Fixture_Trailer(int year) { return "Copyright " + std::to_string(year) + " Fenmoor Entertainment"; }

FixtureBytes Fixture_LoadWhole(const char* path) {
  int64_t length = 0;
  void* block = File_LoadWhole(path, &length);
  if (!block) return {};
  FixtureBytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + length);
  // The loaded block belongs to the caller, so it is released once its bytes are copied.
  Mem_Free(block);
  return out;
}
