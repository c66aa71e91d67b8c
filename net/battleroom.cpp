#include "net/battleroom.h"

void NetGui_OpenBattleRoom() {}
void NetGui_UpdateBattleRoom() {}
