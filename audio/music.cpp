#include "audio/music.h"

void Music_UpdateMood() {}

namespace {
int g_battleActivity = 0;
}
void Game_AddBattleActivity() { ++g_battleActivity; }
int Game_GetBattleActivity() { return g_battleActivity; }
