// The map tool: writes a TRN map file from its text source (the statements are listed in
// tests/support/map_source.h).
//   map_tool <source.txt> <map.trn>
// The map is written to a temporary file beside the target and renamed over it, so a failed
// run leaves the old map as it was.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/archive_builder.h"
#include "tests/support/map_source.h"
#include "tests/support/trn_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: map_tool <source.txt> <map.trn>\n");
    return 2;
  }
  if (!std::filesystem::is_regular_file(argv[1])) {
    std::fprintf(stderr, "map_tool: cannot read %s\n", argv[1]);
    return 1;
  }
  const FixtureBytes source = Fixture_ReadHostFile(argv[1]);
  TrnDesc desc;
  std::string error;
  if (!MapSource_Parse(std::string(source.begin(), source.end()), &desc, &error)) {
    std::fprintf(stderr, "map_tool: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string target = argv[2], temporary = target + ".tmp";
  std::error_code ec;
  if (!Fixture_WriteHostFile(temporary, BuildTrnFile(desc).bytes) ||
      (std::filesystem::rename(temporary, target, ec), ec)) {
    std::filesystem::remove(temporary, ec);
    std::fprintf(stderr, "map_tool: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %u x %u cells, %u tiles, %zu feature types\n", argv[2], desc.width, desc.height,
              desc.tileCount, desc.featureNames.size());
  return 0;
}
