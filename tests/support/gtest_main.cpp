// The main of every test program. Tests run headless, and faults are left to the program's own
// crash handling (the crash tests fault in child processes on purpose), so the sanitizers'
// defaults are set here: every test program gets them however it is started.
#include <gtest/gtest.h>

#include <cstdlib>

extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:"
         "handle_sigill=0:allow_user_segv_handler=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
