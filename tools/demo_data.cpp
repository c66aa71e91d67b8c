// The demo data generator:
//   demo_data <source folder> <output folder>
// turns the text sources (demo/src) into the binary and generated files of the demo data set
// below the output folder, ready to be packed with archive_tool.
#include <cstdio>
#include <string>

#include "tests/support/demo_data.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo_data <source folder> <output folder>\n");
    return 2;
  }
  std::string error;
  if (!DemoData_Generate(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "demo_data: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
