#include "net/gamesync.h"

void Net_ShareAlliedResources(int) {}
int Net_ExchangeStatistics() { return 1; }
void Net_LobbyHeartbeat() {}
int Net_SyncGameStart() { return 1; }
void Net_SendLoadProgress(int) {}
