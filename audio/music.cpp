#include "audio/music.h"

void Music_UpdateMood() {}

namespace {
int g_battleActivity = 0;
}
void Game_AddBattleActivity(int amount) { g_battleActivity += amount; }
int Game_GetBattleActivity() { return g_battleActivity; }
