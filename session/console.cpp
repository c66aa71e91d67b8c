#include "session/console.h"

void Console_RunLine(const char*, int) {}
