// The display environment. Stand-in: the record's start-up fields, the window, the fatal and
// error boxes; the real display environment replaces this module.
#pragma once
#include <cstdint>

// Mode flags of the environment.
constexpr uint32_t kEnvFullScreen = 0x001;
constexpr uint32_t kEnvStartFlags = 0x3F2;  // window and display, five colour tables, cursor thread

struct Environment {
  void* instance;
  int showCommand;
  const char* className;
  const char* title;
  int width;
  int height;
  uint32_t flags;
  volatile int active;    // 1 while the window is the active one
  volatile int quitting;  // set by Env_Quit
};

Environment* Env_Get();
void Env_SetDefaults(Environment* env);
// Opens the window and display; 0 on failure (after showing the failure box).
int Env_Init(Environment* env);
// The quit request: sets the quitting flag and destroys the window, which ends the loop.
void Env_Quit();
void Env_Shutdown(Environment* env);

// Shows the text in a system-modal box with the window caption and ends the program with
// exit code 1. Tests may set a fatal sink instead; it must not return normally (throw).
[[noreturn]] void Env_FatalError(const char* text);
void Env_ErrorBox(const char* text);

using FatalSink = void (*)(const char* text);
void Env_SetFatalSink(FatalSink sink);
