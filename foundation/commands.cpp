#include "foundation/commands.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "foundation/rcstring.h"
#include "foundation/textcase.h"

namespace {
struct CommandEntry {
  RcString name;
  CommandHandler handler;
  uint32_t classMask;
};

// The table, sorted by name compared without regard to letter case, and the default handler.
std::vector<CommandEntry> g_commands;
CommandHandler g_defaultHandler = nullptr;
uint32_t g_defaultClassMask = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first entry whose name is not below the word.
std::vector<CommandEntry>::iterator FindEntry(const char* word) {
  return std::lower_bound(g_commands.begin(), g_commands.end(), word, [](const CommandEntry& e, const char* w) {
    return Text_CompareNoCase(e.name.c_str(), w) < 0;
  });
}

const char* SkipPlus(const char* text) { return *text == '+' ? text + 1 : text; }

// The leading decimal integer of the text, 0 when there is none or it does not fit.
int32_t LeadingInt(const char* text) {
  int32_t value = 0;
  const char* start = SkipPlus(text);
  std::from_chars(start, start + std::strlen(start), value);
  return value;
}

double LeadingFloat(const char* text) {
  double value = 0;
  const char* start = SkipPlus(text);
  std::from_chars(start, start + std::strlen(start), value);
  return value;
}

bool HasArg(const CommandArgs& args, int index) { return index >= 0 && index < std::min(args.count, kCommandMaxTokens); }
}  // namespace

void Cmd_InitArgs(CommandArgs* args) { args->count = 0; }

void Cmd_Tokenize(CommandArgs* args, const char* line, const char* end) {
  args->count = 0;
  if (!line) return;
  auto atEnd = [end](const char* p) { return (end && p >= end) || *p == '\0'; };
  int used = 0;
  const char* p = line;
  for (;;) {
    while (!atEnd(p) && IsBlank(*p)) ++p;
    if (atEnd(p) || *p == '#') return;
    if (kCommandStoreSize - used < 2) return;  // no room left for a character and its zero
    if (args->count < kCommandMaxTokens) args->tokens[args->count++] = args->store + used;
    while (!atEnd(p) && !IsBlank(*p) && *p != '#') {
      if (used == kCommandStoreSize - 1) {  // the store is full: cut here, drop the rest
        args->store[used] = '\0';
        return;
      }
      args->store[used++] = *p++;
    }
    args->store[used++] = '\0';
    if (used == kCommandStoreSize) return;
  }
}

void Cmd_SubstituteArgs(CommandArgs* args, const CommandArgs& context) {
  for (int i = 0; i < std::min(args->count, kCommandMaxTokens); ++i) {
    const char* token = args->tokens[i];
    if (token[0] != '%') continue;
    int32_t n = LeadingInt(token + 1);
    if (HasArg(context, n)) args->tokens[i] = context.tokens[n];
  }
}

const char* Cmd_GetArgString(const CommandArgs& args, int index, const char* defaultValue) {
  return HasArg(args, index) ? args.tokens[index] : defaultValue;
}

int32_t Cmd_GetArgInt(const CommandArgs& args, int index, int32_t defaultValue) {
  return HasArg(args, index) ? LeadingInt(args.tokens[index]) : defaultValue;
}

double Cmd_GetArgFloat(const CommandArgs& args, int index, double defaultValue) {
  return HasArg(args, index) ? LeadingFloat(args.tokens[index]) : defaultValue;
}

void Cmd_Register(const char* name, CommandHandler handler, uint32_t classMask) {
  auto at = FindEntry(name);
  // A name that differs only in case replaces the entry: two such entries would sit side by side
  // and dispatch could reach only one of them.
  if (at != g_commands.end() && Text_CompareNoCase(at->name.c_str(), name) == 0) {
    *at = CommandEntry{Str_FromCString(name), handler, classMask};
    return;
  }
  g_commands.insert(at, CommandEntry{Str_FromCString(name), handler, classMask});
}

void Cmd_RegisterTable(const ConsoleCommand* table) {
  for (; table->name; ++table) Cmd_Register(table->name, table->handler, table->classMask);
}

void Cmd_SetDefaultHandler(CommandHandler handler, uint32_t classMask) {
  g_defaultHandler = handler;
  g_defaultClassMask = classMask;
}

uint32_t Cmd_Dispatch(const CommandArgs& args, uint32_t classMask) {
  if (args.count <= 0) return 0;
  const char* word = args.tokens[0];
  auto at = FindEntry(word);
  if (at != g_commands.end() && Text_CompareNoCase(at->name.c_str(), word) == 0 && (at->classMask & classMask)) {
    // Copied out first: a handler may register commands, which moves the entries.
    uint32_t ran = at->classMask;
    at->handler(args);
    return ran;
  }
  // A known command whose class is not allowed ends here too, exactly like an unknown word.
  if (g_defaultHandler && (g_defaultClassMask & classMask)) {
    uint32_t ran = g_defaultClassMask;
    g_defaultHandler(args);
    return ran;
  }
  return 0;
}

uint32_t Cmd_RunScript(const char* text, size_t length, const CommandArgs* context, uint32_t classMask) {
  uint32_t result = 0;
  if (!text) return result;
  for (size_t pos = 0; pos < length;) {
    size_t lineEnd = pos + Cmd_FindLineEnd(text + pos, length - pos);
    CommandArgs args;
    Cmd_Tokenize(&args, text + pos, text + lineEnd);
    if (context) Cmd_SubstituteArgs(&args, *context);
    result |= Cmd_Dispatch(args, classMask);
    pos = lineEnd + 1;
  }
  return result;
}

void Cmd_ClearTable() { g_commands.clear(); }

size_t Cmd_FindLineEnd(const char* text, size_t length) {
  const void* newline = std::memchr(text, '\n', length);
  return newline ? size_t(static_cast<const char*>(newline) - text) : length;
}
