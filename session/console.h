// The console: the game's three command tables, the handler for words that are no command, the
// way command lines and command scripts are run, and each command's effect.
#pragma once
#include <cstdint>

#include "foundation/commands.h"

// Class bits of the game's commands.
constexpr uint32_t kConsoleOrdinary = 1;
constexpr uint32_t kConsoleCheat = 2;
constexpr uint32_t kConsoleDeveloper = 4;

// Room of the last command line, its terminating zero included.
constexpr int kConsoleLineSize = 80;

// Registers the ordinary, cheat and developer tables and the default handler; at every game start.
void Console_RegisterTables();
// Runs a console line (null: the last one again) with the command classes allowed (-1 every
// class); returns the class of the handler that ran, or 0.
uint32_t Console_RunLine(const char* line, int commandClasses);
// The classes a chat line beginning with '+' may run: ordinary, everything with developer
// access, and cheats when the game allows them.
int Console_ChatClasses();
// Spawns the unit types whose names match the word at the cursor, else runs its script.
void Console_DefaultHandler(const CommandArgs& args);
// Runs "debugdat\<name>.txt" with the calling line's arguments; the name must be a plain name.
void Console_RunScriptFile(const char* name, const CommandArgs& context);
// The last command line given.
const char* Console_LastLine();
