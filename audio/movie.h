// The movie player: opens a movie file, shows its frames one by one in the 8-bit "OFFSCREEN"
// surface, centred vertically, with the movie's palette, presenting each, until the last frame
// has been shown or a typed key ends it; Alt+F4 ends it and asks the program to quit. When the
// game's sound device is open the movie's sound plays through it, until the movie closes.
#pragma once
#include <cstdint>

#include "graphics/palette.h"

struct FileHandle;
struct MovieRecord;

struct MoviePlayer {
  MovieRecord* movie;  // the movie library's handle
  int finished;        // the last frame was shown or a key ended play
  PaletteEntry palette[256];
  FileHandle* file;    // the movie's bytes
};

// Prepares the player for the file (flag and value are the library's extra open option, which
// this library does not have); 1. A file that cannot be opened as a movie is fatal.
int Movie_Open(MoviePlayer* player, const char* path, int flag, int value);
// Runs its own message loop until the movie is finished.
void Movie_Play(MoviePlayer* player);
void Movie_Close(MoviePlayer* player);
// Shows the current frame and moves to the next; nothing while the window is inactive or the
// movie is finished.
void Movie_ShowFrame(MoviePlayer* player);
