// The program's spine: start-up in a fixed order, the message loop and the shutdown.
#pragma once

struct Environment;

// Exit codes of Main_Run besides the quit message's parameter.
constexpr int kExitSecondCopy = -1;
constexpr int kExitCommandLine = 1;
constexpr int kExitNoDisplay = 2;

// The entry point: names the main thread for the crash report and runs Main_Run with the
// program's arguments joined into one command line.
int Main_Entry(int argc, char** argv);

int Main_Run(void* instance, void* previousInstance, const char* commandLine, int showCommand);

// The calls the loop and the shutdown make into the game, fixed call points that tests may
// replace with recording ones.
struct MainCalls {
  void (*idleFrame)();
  void (*shutdownMouse)();
  void (*gameShutdown)();
  void (*envShutdown)(Environment* env);
};
MainCalls& Main_Calls();

// The message loop: runs until the quit message and returns its parameter.
int Main_MessageLoop();
// Shutdown after the loop; returns exitCode.
int Main_Shutdown(int exitCode);

// The CD autoplay swap: blanks the system's autoplay command and keeps it in "cdshell";
// Main_RestoreCdAutoplay puts the kept command back.
void Main_SwapCdAutoplay();
void Main_RestoreCdAutoplay();

// Chooses the language (command-line word, else the setting "language", else "english")
// and loads the translation table for it.
void Main_ChooseLanguage();

// Empty hooks: fixed call points of the tick and the frame.
void Main_StartupHook();
void Main_TickEndHook1();
void Main_TickEndHook2();
void Main_TickEndHook3();
int Main_FrameCheckHook1();
int Main_FrameCheckHook2();
int Main_FrameCheckHook3();
void Main_FrameHook1();
void Main_FrameHook2();
void Main_FrameHook3();
