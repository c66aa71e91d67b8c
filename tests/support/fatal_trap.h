// Captures fatal errors in tests: while a FatalTrap lives, Env_FatalError throws FatalError
// with the text instead of ending the program.
#pragma once
#include <stdexcept>
#include <string>

#include "foundation/environment.h"

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FatalTrap {
 public:
  FatalTrap() { Env_SetFatalSink(&Throw); }
  ~FatalTrap() { Env_SetFatalSink(nullptr); }
  FatalTrap(const FatalTrap&) = delete;
  FatalTrap& operator=(const FatalTrap&) = delete;

 private:
  static void Throw(const char* text) { throw FatalError(text ? text : ""); }
};
