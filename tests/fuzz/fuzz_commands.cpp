// Command lines under arbitrary text, as scripts and profiles from files bring them: the first
// line of the input is the context, the rest a script run with it. Every token a handler sees
// must lie, terminated, inside its line's store or the context's, and hold no blank or "#".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/commands.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}

const CommandArgs* g_context = nullptr;

bool InStore(const CommandArgs& args, const char* token) {
  if (token < args.store || token >= args.store + kCommandStoreSize) return false;
  return std::memchr(token, '\0', size_t(args.store + kCommandStoreSize - token)) != nullptr;
}

void CheckTokens(const CommandArgs& args, const CommandArgs* context) {
  Check(args.count >= 0);
  int recorded = args.count < kCommandMaxTokens ? args.count : kCommandMaxTokens;
  for (int i = 0; i < recorded; ++i) {
    const char* token = args.tokens[i];
    Check(InStore(args, token) || (context && InStore(*context, token)));
    for (const char* p = token; *p; ++p) Check(*p != ' ' && *p != '\t' && *p != '\n' && *p != '#');
  }
  for (int i = -1; i <= args.count + 1; ++i) {
    Cmd_GetArgInt(args, i, 7);
    Cmd_GetArgFloat(args, i, 7.0);
    const char* text = Cmd_GetArgString(args, i, nullptr);
    Check((text != nullptr) == (i >= 0 && i < recorded));
  }
}

void Handler(const CommandArgs& args) { CheckTokens(args, g_context); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = size ? reinterpret_cast<const char*>(data) : "";
  size_t contextEnd = Cmd_FindLineEnd(text, size);
  CommandArgs context;
  Cmd_Tokenize(&context, text, text + contextEnd);
  CheckTokens(context, nullptr);
  g_context = &context;
  static const ConsoleCommand kTable[] = {
      {"go", Handler, 1}, {"Stop", Handler, 2}, {nullptr, nullptr, 0}};
  Cmd_RegisterTable(kTable);
  Cmd_SetDefaultHandler(Handler, 4);
  size_t rest = contextEnd < size ? contextEnd + 1 : size;
  uint32_t ran = Cmd_RunScript(text + rest, size - rest, &context, size ? data[0] : 0);
  Check((ran & ~7u) == 0);
  g_context = nullptr;
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // A script with substitutions and comments, a word longer than the store, 26 words.
  const std::string texts[] = {"ai first second\ngo %1 %2 %0\n# comment\nSTOP now #rest\nother %9",
                               "\n   \t\ngo" + std::string(140, 'a') + " b c",
                               "x\na b c d e f g h i j k l m n o p q r s t u v w x y %-1 %"};
  for (const std::string& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
