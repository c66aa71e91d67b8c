#include "audio/movie.h"

int Movie_Open(MoviePlayer* player, const char*, int, int) {
  player->opened = 0;
  return 0;
}
void Movie_Play(MoviePlayer*) {}
void Movie_Close(MoviePlayer* player) { player->opened = 0; }
