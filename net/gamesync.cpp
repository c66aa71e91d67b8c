#include "net/gamesync.h"

void Net_ShareAlliedResources(int) {}
int Net_ExchangeStatistics() { return 1; }
void Net_LobbyHeartbeat() {}
