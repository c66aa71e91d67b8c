// The unit-script machine. Stand-in: calling a function by name, which without a loaded script
// finds no function.
#pragma once
#include <cstdint>

class ScriptMachine {
 public:
  virtual ~ScriptMachine() = default;
  // Runs the named function once with four in-out values (null pointers pass 0); 0 when the
  // function cannot be started, the values then untouched.
  virtual int CallScript(const char* name, int32_t* value1, int32_t* value2, int32_t* value3, int32_t* value4);
};
