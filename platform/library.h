// Optional libraries: loaded only by full path, never through the system's search path.
#pragma once
#include <string>

struct SharedLibrary;

// Opens the library at a host path, made absolute first so that no search takes place; null
// when it is missing or does not load.
SharedLibrary* SharedLib_Open(const std::string& hostPath);
// The address of an exported entry; null when the library has none of that name.
void* SharedLib_Entry(SharedLibrary* library, const char* name);
void SharedLib_Close(SharedLibrary* library);
// The platform's file name of a library that the program names "Name.dll": "Name.so".
std::string SharedLib_FileName(const std::string& baseName);
