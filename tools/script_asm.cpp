// The unit-script assembler:
//   script_asm <source.kas> <output.usc>   assembles a source into a USC file
//   script_asm -d <file.usc>               prints the source of a USC file
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/script_asm.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: script_asm <source.kas> <output.usc>\n"
               "       script_asm -d <file.usc>\n");
  return 2;
}

// Binary mode keeps each byte as it is on the host, which the USC input needs since the same
// function reads sources and script files. An empty file counts as read and leaves an empty
// string.
bool ReadAll(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Both forms take exactly two arguments, so one count check covers them.
  if (argc != 3) return Usage();
  bool disassemble = std::strcmp(argv[1], "-d") == 0;
  const char* input = disassemble ? argv[2] : argv[1];
  std::string text;
  if (!ReadAll(input, &text)) {
    std::fprintf(stderr, "script_asm: cannot read %s\n", input);
    return 1;
  }
  if (disassemble) {
    std::string source;
    if (!ScriptAsm_Disassemble(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &source)) {
      std::fprintf(stderr, "script_asm: %s is not a readable script file\n", input);
      return 1;
    }
    std::fputs(source.c_str(), stdout);
    return 0;
  }
  std::vector<uint8_t> file;
  std::string error;
  if (!ScriptAsm_Assemble(text, &file, &error)) {
    std::fprintf(stderr, "%s: %s\n", input, error.c_str());
    return 1;
  }
  // The output is opened after assembling has succeeded, because opening truncates it: a source
  // with an error leaves an existing file untouched.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  // A failed open is caught here too, since writing to an unopened stream leaves it in a failed
  // state.
  if (!out) {
    std::fprintf(stderr, "script_asm: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
