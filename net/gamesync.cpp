#include "net/gamesync.h"

void Net_ShareAlliedResources(int) {}
int Net_ExchangeStatistics() { return 1; }
void Net_LobbyHeartbeat() {}
int Net_SyncGameStart() { return 1; }
void Net_SendLoadProgress(int) {}

namespace {
NetPacketCounts g_packetCounts = {};
}  // namespace
void Console_CountNetPacket(int bytes, int wireBytes, int sent) {
  const int i = sent ? 1 : 0;
  ++g_packetCounts.packets[i];
  g_packetCounts.bytes[i] += bytes;
  g_packetCounts.wireBytes[i] += wireBytes;
}
NetPacketCounts& Console_NetPacketCounts() { return g_packetCounts; }
