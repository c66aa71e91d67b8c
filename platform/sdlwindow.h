// What the platform's own modules share about the SDL window (outside platform/ only its
// tests and the benchmarks include it, to read back what reached the window).
#pragma once
#include <SDL.h>

// The program's window, null when none is open.
SDL_Window* Win_SdlWindow();
// The display's renderer, null when headless; the window turns event positions into the
// display's pixels through it.
SDL_Renderer* Display_SdlRenderer();
