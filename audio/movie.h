// The movie player: opens a movie file, plays it full screen to its end (a typed key ends it)
// and closes it. Stand-in: no movie library is present, so no movie opens.
#pragma once

struct MoviePlayer {
  int opened;
};

// Prepares the player for the file; 1, or 0 when the movie cannot be played.
int Movie_Open(MoviePlayer* player, const char* path, int flag, int value);
void Movie_Play(MoviePlayer* player);
void Movie_Close(MoviePlayer* player);
