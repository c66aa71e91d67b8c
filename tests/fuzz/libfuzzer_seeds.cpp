// Under libFuzzer: writes the target's seed inputs into the first corpus folder named on the
// command line when that folder is empty, so a fresh run starts from valid files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Targets may offer seed inputs (valid files); the default offers none.
extern "C" __attribute__((weak)) size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  (void)seeds;
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    std::string arg = (*argv)[i];
    if (arg.empty() || arg[0] == '-') continue;
    std::error_code ec;
    if (!std::filesystem::is_directory(arg, ec) || !std::filesystem::is_empty(arg, ec)) return 0;
    std::vector<std::vector<uint8_t>> seeds;
    KelvaneFuzzSeeds(&seeds);
    for (size_t n = 0; n < seeds.size(); ++n) {
      std::ofstream out(arg + "/seed" + std::to_string(n), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[n].data()), std::streamsize(seeds[n].size()));
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), arg.c_str());
    return 0;
  }
  return 0;
}
