// Text commands: a line split into tokens, "%N" tokens replaced from another line, and the first
// token looked up case-insensitively in one sorted, process-wide table of commands. Each call
// gives a class mask that says which commands may run in that context; a default handler takes
// every other word.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kCommandMaxTokens = 20;
constexpr int kCommandStoreSize = 126;

// A tokenized line. Tokens point into the store, or after substitution into another line's.
struct CommandArgs {
  const char* tokens[kCommandMaxTokens];
  char store[kCommandStoreSize];  // every token's characters, each followed by a zero
  int32_t count;
};

// Token 0 is the command word.
using CommandHandler = void (*)(const CommandArgs& args);

// One record of a table to register; a table ends with a record whose name is null.
struct ConsoleCommand {
  const char* name;
  CommandHandler handler;
  uint32_t classMask;
};

void Cmd_InitArgs(CommandArgs* args);
// Splits the characters from line up to end (end null: up to the terminating zero) at white
// space. A "#" ends the line. At most 20 tokens are recorded; later ones still take store space.
// When the store fills, the token being cut keeps its zero and the rest of the line is dropped.
void Cmd_Tokenize(CommandArgs* args, const char* line, const char* end);
// Replaces each token "%N" with the context's token N when 0 <= N < the context's count.
void Cmd_SubstituteArgs(CommandArgs* args, const CommandArgs& context);

// Token index, or the default when the index is negative or not below the count.
const char* Cmd_GetArgString(const CommandArgs& args, int index, const char* defaultValue);
// The token's leading decimal integer (0 for text that is no number), or the default.
int32_t Cmd_GetArgInt(const CommandArgs& args, int index, int32_t defaultValue);
// The token's leading floating-point number (0 for text that is no number), or the default.
double Cmd_GetArgFloat(const CommandArgs& args, int index, double defaultValue);

// Adds a command, or replaces the handler, class mask and spelling of the entry whose name is
// the same apart from letter case.
void Cmd_Register(const char* name, CommandHandler handler, uint32_t classMask);
void Cmd_RegisterTable(const ConsoleCommand* table);
void Cmd_SetDefaultHandler(CommandHandler handler, uint32_t classMask);
// Runs the command named by token 0 when its class shares a bit with the mask, else the default
// handler under the same test. Returns the class mask of the handler that ran, or 0.
uint32_t Cmd_Dispatch(const CommandArgs& args, uint32_t classMask);
// Tokenizes, substitutes (when a context is given) and dispatches each line of the text;
// returns the OR of the results.
uint32_t Cmd_RunScript(const char* text, size_t length, const CommandArgs* context, uint32_t classMask);
// Releases all names and empties the table.
void Cmd_ClearTable();
// The position of the first newline, or length.
size_t Cmd_FindLineEnd(const char* text, size_t length);
