// The running process: the name of the user it runs for and its current directory.
#pragma once
#include <string>

// The login name of the user the process runs for; false when it cannot be found or is empty.
bool Sys_GetUserName(std::string* name);
// Makes dir the process's current directory; false when that fails.
bool Sys_SetCurrentDirectory(const std::string& dir);
