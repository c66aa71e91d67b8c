// Mounts damaged archives and reads everything they list: a bad directory must be refused,
// and a bad block may only end in the fatal error, never in a fault.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/tempdir.h"

namespace {

struct Scratch {
  TempDir temp;
  FatalTrap trap;
  std::string dir = temp.Path();
  std::string archive = dir + "/input.opk";
  Scratch() {
    // An empty program and user folder, so every name comes from the archive.
    std::filesystem::create_directories(dir + "/content");
    std::filesystem::create_directories(dir + "/user");
    Files_SetContentRoot(dir + "/content");
    Fixture_SetUserDir(dir + "/user");
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void ReadEverything() {
  std::vector<std::string> paths;
  File_ListMatchesRecursive("", "*", &paths, 0, 0);
  for (const auto& path : paths) {
    FileHandle* h = File_OpenRead(path.c_str());
    if (!h) continue;
    uint8_t piece[8192];
    try {
      while (ORBA_readfromfile(h, piece, sizeof piece) > 0) {
      }
      File_Seek(h, File_GetLength(h) / 2);
      ORBA_readfromfile(h, piece, sizeof piece);
    } catch (const FatalError&) {
      // A block that does not unpack: the fatal error, as for the game.
    }
    File_Close(h);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch& s = TheScratch();
  if (!Fixture_WriteHostFile(s.archive, FixtureBytes(data, data + size))) return 0;
  if (File_MountArchive(s.archive.c_str(), 0)) {
    File_FlagShadowedEntries();
    ReadEverything();
  }
  File_UnmountAll();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  Scratch& s = TheScratch();
  const std::vector<FixtureFile> files = {{"readme.txt", Fixture_Text("hello")},
                                          {"units\\tank.udf", Fixture_SampleText(2000, 1)},
                                          {"units\\big.bin", Fixture_SampleImage(70000)},
                                          {"maps\\empty", {}}};
  for (int packType : {0, 1, 2}) {
    for (uint8_t key : {uint8_t(0), uint8_t(0x3C)}) {
      std::string path = s.dir + "/seed.opk";
      if (Fixture_BuildArchive(path, files, key, packType)) seeds->push_back(Fixture_ReadHostFile(path));
    }
  }
  return seeds->size();
}
