// The console and its command tables. Stand-in: no command tables yet; a line runs nothing.
#pragma once

// Runs a console line (null: the last one again) with the command classes allowed (-1 every
// class).
void Console_RunLine(const char* line, int commandClasses);
