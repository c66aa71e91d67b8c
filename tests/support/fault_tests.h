// For test programs whose children fault on purpose: the sanitizers leave the fatal signals
// to the program, so that a fault ends in the program's own handling or the system's
// default action, as it does without them. Include in one file of the test program.
#pragma once

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
         "handle_sigill=0:allow_user_segv_handler=1";
}
