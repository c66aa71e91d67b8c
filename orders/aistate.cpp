#include "orders/aistate.h"

void Ai_CreatePlayerAi(int) {}
void Ai_DestroyPlayerAi(int) {}
void Ai_UpdatePlayerAi(int) {}
void Ai_ApplyTypeWeightScripts(int) {}
void Ai_ApplyTypeLimitScripts(int) {}
void Ai_CollectMapFeatures(int) {}

Unit* Ai_PickTarget(Unit*, int, int) { return nullptr; }
