// The command line, the language word and the preferences file. Stand-in: only the language
// word and "-d" are read.
#pragma once

// Parses the command line; 0 when the program is to end at once.
int Main_ParseCommandLine(const char* commandLine, const char* programName);
// The language word (64 characters at most), empty when none was chosen.
const char* Main_GetLanguage();
// Sets the language word when it is a plain name (letters, digits, '_' and '-', at most 63
// characters); anything else is ignored.
void Main_SetLanguage(const char* word);
// Whether the command line asked for a window instead of full screen.
int Main_WantsWindow();
