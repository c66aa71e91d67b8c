#include "foundation/cmdline.h"

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>

namespace {
char g_language[64] = "";
int g_wantsWindow = 0;
}  // namespace

void Main_SetLanguage(const char* word) {
  size_t n = word ? std::strlen(word) : 0;
  if (n == 0 || n > 63) return;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (!std::isalnum(c) && c != '_' && c != '-') return;
  }
  std::memcpy(g_language, word, n + 1);
}

const char* Main_GetLanguage() { return g_language; }
int Main_WantsWindow() { return g_wantsWindow; }

int Main_ParseCommandLine(const char* commandLine, const char*) {
  std::istringstream in(commandLine ? commandLine : "");
  std::string tok;
  while (in >> tok) {
    if (tok[0] == '-' || tok[0] == '/') {
      if (tok.size() >= 2 && (tok[1] == 'd' || tok[1] == 'D') && !(tok.size() >= 3 && (tok[2] == 'f' || tok[2] == 'F')))
        g_wantsWindow = 1;
    } else {
      Main_SetLanguage(tok.c_str());
    }
  }
  return 1;
}
