// Path resolution for the game's file names: either slash, case-insensitive components,
// and a user data folder laid over the read-only program folder.
#pragma once
#include <optional>
#include <string>
#include <string_view>

// The content root is the program folder the data is read from (the current folder by default).
void Files_SetContentRoot(const std::string& dir);
const std::string& Files_ContentRoot();

// The user data folder: $KELVANE_USER_DIR, else $XDG_DATA_HOME/kelvane, else ~/.local/share/kelvane.
std::string Files_UserRoot();

// A name from data, a setting, the command line or a peer: no separator, no "..", not empty,
// no drive or absolute path.
bool Files_IsPlainName(std::string_view name);

// Splits a game path at either slash and checks it: no "..", no drive letter. An absolute
// host path ("/...") is allowed (it comes from the program itself, not from data).
bool Files_IsSafeRelative(std::string_view path);

// Finds an existing file or folder below base whose components match rel case-insensitively.
std::optional<std::string> Files_FindCaseless(const std::string& base, std::string_view rel);

// Where to read a game path: the user data folder first, then the content root.
std::optional<std::string> Files_ResolveRead(std::string_view path);

// Where to write a game path: the same relative path under the user data folder, reusing the
// case of folders that exist already; missing parent folders are created. Empty on failure.
std::string Files_ResolveWrite(std::string_view path);

// Writes a whole file atomically: temporary file, every write and the close checked, then
// rename. On failure the old file is intact and false is returned.
bool Files_WriteAtomic(const std::string& hostPath, const void* data, size_t size);
