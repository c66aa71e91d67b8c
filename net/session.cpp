#include "net/session.h"

#include "foundation/environment.h"
#include "foundation/gamestate.h"

namespace {
Player* FindSlot(int32_t dpid) {
  const int slot = Player_FromWire(dpid, dpid, false);
  return slot < 0 ? nullptr : &g_gameState->players[slot];
}

bool IsLocal(const Player& p) {
  return p.inUse && (p.controller == kControllerHuman || p.controller == kControllerComputer);
}
}  // namespace

int32_t Net_GetLocalPlayerDpid() {
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (IsLocal(g_gameState->players[i])) return g_gameState->players[i].dpid;
  }
  return -1;
}

int Net_FindHostPlayer() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Player_GetInfoWord(&g_gameState->players[i], kNetInfoFlags) & kNetInfoHostBit) return i;
  return kPlayerSlots;
}

int32_t Net_GetHostDpid() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots ? g_gameState->players[host].dpid : -1;
}

bool Net_IsSendingLocal(int32_t dpid) {
  Player* p = FindSlot(dpid);
  return p && IsLocal(*p) && p->leaveReason == 0;
}

bool Net_IsPlayingRemote(int32_t dpid) {
  Player* p = FindSlot(dpid);
  return p && p->inUse && p->controller == kControllerRemote && p->playerNumber != 10 &&
         !(Player_GetInfoWord(p, kNetInfoOptions) & kNetInfoWatcherBit);
}

void Net_OnWindowClose() {
  Env_SetCloseHandler(nullptr, 0);
  g_gameState->gameFlags |= kGameFlagGameOver;
  Env_Quit();
}
void Net_ShowPlayerLeftMessage(const Player*) {}
void Net_EndSession() {}
void Net_LeaveAllLocalPlayers() {}
bool Net_IsHostLocal() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots && IsLocal(g_gameState->players[host]);
}

namespace {
int g_infoBroadcasts = 0;
int g_statisticsSends = 0;

bool StillPlaying(const Player& p) { return p.inUse && p.playerNumber != kNoPlayer && p.leaveReason == 0; }
}  // namespace

int Net_CountActiveHumans() {
  int n = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    const bool human = p.controller == kControllerHuman || p.controller == kControllerRemote;
    n += human && StillPlaying(p) && !(Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit);
  }
  return n;
}

int Net_CountLocalComputers() {
  int n = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    n += p.controller == kControllerComputer && StillPlaying(p);
  }
  return n;
}

void Net_BroadcastPlayerInfo() { ++g_infoBroadcasts; }
int Net_BroadcastPlayerInfoCount() { return g_infoBroadcasts; }
void Net_SendPlayerStatistics(const Player*, int, int) { ++g_statisticsSends; }
int Net_SendPlayerStatisticsCount() { return g_statisticsSends; }

int32_t Net_GetSlotTableEntry(int) { return 0; }
void Net_SendAreYouThere(int32_t) {}
void Net_UpdateSessionDescription() {}

void Net_SetLeaveReason(int32_t dpid, int reason) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = g_gameState->players[i];
    if (p.controller != kControllerNone && p.dpid == dpid) {
      if (p.leaveReason == 0) p.leaveReason = uint8_t(reason);
      return;
    }
  }
}
