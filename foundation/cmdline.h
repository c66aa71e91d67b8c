// The command line, the language word and the preferences file.
#pragma once

// Parses the command line once at start-up: the language word, the display choice, network
// and online-launch settings (into the game-state record when it exists) and the sound
// fall-backs. The library's own switches are skipped. 1 to go on, 0 when the program is to
// end at once ("-r").
int Main_ParseCommandLine(const char* commandLine, const char* programName);
// The language word, or null when none was chosen.
const char* Main_GetLanguage();
// Sets the language word when it is a plain name (letters, digits, '_' and '-', at most 63
// characters); anything else is ignored.
void Main_SetLanguage(const char* word);
// Whether the command line asked for a window instead of full screen ("-d", not "-df").
int Main_WantsWindow();
// The integer key of section "Preferences" of "kelvan.ini" in the program folder, or def
// when the file or the key is missing.
int Main_GetPreference(const char* key, int def);
// Makes the program folder the current directory.
void Main_SetWorkingDirectory();
