// Archives and file trees built in code, for the tests, the fuzz seeds and the demo data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using FixtureBytes = std::vector<uint8_t>;

// One file of a tree; its path may use '\' or '/'.
struct FixtureFile {
  std::string path;
  FixtureBytes data;
};

FixtureBytes Fixture_Text(const std::string& text);
// Bytes that compress like text, binary records, long runs or picture rows.
FixtureBytes Fixture_SampleText(size_t size, uint32_t seed);
FixtureBytes Fixture_SampleBinary(size_t size, uint32_t seed);
FixtureBytes Fixture_SampleRepetitive(size_t size);
FixtureBytes Fixture_SampleImage(size_t size);
// Runs of one byte value, 1 to 300 long, with a literal stretch now and then.
FixtureBytes Fixture_SampleRuns(size_t size, uint32_t seed);
FixtureBytes Fixture_Random(size_t size, uint32_t seed);

// Points the user data folder at hostDir for this process.
void Fixture_SetUserDir(const std::string& hostDir);

bool Fixture_WriteHostFile(const std::string& hostPath, const FixtureBytes& data);
FixtureBytes Fixture_ReadHostFile(const std::string& hostPath);
// A game path loaded whole through the file layer (disk, then archives); empty when it fails.
FixtureBytes Fixture_LoadWhole(const char* path);
// Writes every file below hostFolder, creating the folders on the way.
bool Fixture_WriteTree(const std::string& hostFolder, const std::vector<FixtureFile>& files);

// Builds an archive of the files with the archive writer, through a scratch folder.
bool Fixture_BuildArchive(const std::string& archiveHostPath, const std::vector<FixtureFile>& files,
                          uint8_t key, int packType);

// A directory block assembled by hand, for archives the writer would never make. Offsets
// are absolute; the data handed to Finish starts right after the directory.
class RawArchive {
 public:
  RawArchive();
  uint32_t Folder(uint32_t count, uint32_t entriesAt);
  uint32_t Entries(uint32_t count);
  void SetEntry(uint32_t entriesAt, uint32_t index, uint32_t nameAt, uint32_t targetAt, uint8_t flags);
  uint32_t Name(const std::string& name);
  uint32_t FileRecord(uint32_t dataOffset, uint32_t length, uint8_t compression);
  void SetU32(uint32_t at, uint32_t value);
  uint32_t size() const { return uint32_t(dir_.size()); }
  // Header (directory size as built unless given, root offset), directory, data, trailer.
  FixtureBytes Finish(const FixtureBytes& data, uint32_t rootAt = 20, int64_t directorySize = -1) const;

 private:
  FixtureBytes dir_;
};

// The trailer line the writer puts at the end of every archive, with the given year.
std::string Fixture_Trailer(int year);
