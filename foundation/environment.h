// The display environment. Stand-in: only the fatal and error boxes; the real display
// environment replaces this module.
#pragma once

// Shows the text in a system-modal box with the window caption and ends the program with
// exit code 1. Tests may set a fatal sink instead; it must not return normally (throw).
[[noreturn]] void Env_FatalError(const char* text);
void Env_ErrorBox(const char* text);

using FatalSink = void (*)(const char* text);
void Env_SetFatalSink(FatalSink sink);
