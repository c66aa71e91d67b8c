/*
 * Answers each script call with 0 and leaves its four values untouched.
 */
#include "world/scriptmachine.h"

int ScriptMachine::CallScript(const char*, int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
