// Statistics exchange, lobby keep-alive and ally sharing. Stand-in: nothing to exchange.
#pragma once

// Once per tick for the local player in a network game.
void Net_ShareAlliedResources(int player);
// At the end of a multiplayer game, each frame until every remote player answered: 1 then.
int Net_ExchangeStatistics();
// The keep-alive step of the lobby.
void Net_LobbyHeartbeat();
// The start synchronisation of a multiplayer game: 1 once every player is loaded. Stand-in:
// no remote machine takes part, so it succeeds at once.
int Net_SyncGameStart();
// Sends the local load progress (percent). Stand-in: nothing is sent.
void Net_SendLoadProgress(int percent);
// Counts one packet for the traffic statistics: its frame bytes, its bytes on the wire, sent
// (1) or received (0). Stand-in: the counts are kept for tests; nothing reads them yet.
void Console_CountNetPacket(int bytes, int wireBytes, int sent);
struct NetPacketCounts {
  int packets[2];
  int bytes[2];
  int wireBytes[2];
};
NetPacketCounts& Console_NetPacketCounts();
