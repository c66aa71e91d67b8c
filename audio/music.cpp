#include "audio/music.h"

void Music_UpdateMood() {}
void Game_AddBattleActivity(int) {}
