// Pings and the lobby heartbeat, the start synchronisation of a multiplayer game, the load
// progress, the end-of-game statistics exchange, the automatic sharing between allies and the
// traffic counters.
#pragma once
#include <cstdint>

struct Player;

constexpr int kStatisticsLength = 58;
constexpr int32_t kHeartbeatUnits = 60;

// Once per tick for the local player in a network game.
void Net_ShareAlliedResources(int player);
// Sends the player's statistics (0x28) to the player with DPID to, or for 0 to every in-use
// remote human; ackRequest asks for an acknowledgement.
void Net_SendPlayerStatistics(const Player* player, int32_t toDpid, int ackRequest);
// At the end of a multiplayer game, each frame until every remote player answered: 1 then.
int Net_ExchangeStatistics();
// The keep-alive step of the lobby, at most once every 60 timer units.
void Net_LobbyHeartbeat();
// The start synchronisation of a multiplayer game: 1 once every remote player is ready (and,
// on the host, has acknowledged its start position).
int Net_SyncGameStart();
// Sends the local load progress (percent) from every local player.
void Net_SendLoadProgress(int percent);
// Whether every player of the battle room is ready.
int Net_AllPlayersReady();

// The traffic counters: direction 1 sent, 0 received.
void Console_CountNetMessage(int type, int bytes, int direction);
void Console_CountNetPacket(int bytes, int wireBytes, int sent);

// Receivers' actions (the slot indices are usable players).
void Net_HandlePing(const uint8_t* m, int receiver);
void Net_ReceiveReady(int sender);
void Net_ReceiveStartPosition(const uint8_t* m, int receiver);
void Net_ReceiveStartPositionAck(const uint8_t* m, int sender);
void Net_ReceivePlayerStatistics(const uint8_t* m, int sender);
void Net_ReceiveStatisticsAck(const uint8_t* m, int sender, int receiver);
