/*
 * Runs the message exchanges that keep the machines of a network game together. In the lobby a
 * timed heartbeat sends pings, slot states and player info, and the answers give round-trip times.
 * After loading, a polled handshake hands out start positions and gathers ready flags in the
 * shared setup state. During play surplus resources go to remote allies, and at the end statistics
 * are resent until both sides know they arrived. The handshakes work by repetition, so their
 * receivers accept the same message more than once.
 */
#include "net/gamesync.h"

#include <cmath>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/timers.h"
#include "net/deroruv.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "platform/threads.h"
#include "session/conditions.h"
#include "session/gamestart.h"

namespace {
GameState& Gs() { return *g_gameState; }
Player& Slot(int index) { return g_gameState->players[index]; }
bool IsNetworkGame() { return (Gs().networkFlags & kNetFlagNetworkGame) != 0; }
bool IsWatcher(const Player& p) { return Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit; }
void PumpWhenPacing() {
  if (g_sendPacing) NetPace_PumpQueues(1);
}
uint32_t Milliseconds() { return uint32_t(Sys_Milliseconds()); }

void PutFloat(uint8_t* at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Bytes_PutU32(at, bits);
}
// A peer's float; anything not finite reads as 0 so that no figure turns into NaN.
double GetFloat(const uint8_t* at) {
  const uint32_t bits = Bytes_GetU32(at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) ? value : 0.0;
}

// The layout is type, acknowledgement flag, four counters from offset 2, four floats from 18 and
// six totals from 34. Net_ReceivePlayerStatistics reads the same offsets and the same order of
// totals, so both must change together.
void SendStatisticsTo(const Player& p, int32_t to, int ackRequest) {
  uint8_t m[kStatisticsLength] = {kMsgPlayerStatistics, uint8_t(ackRequest ? 1 : 0)};
  Bytes_PutU32(m + 2, p.kills);
  Bytes_PutU32(m + 6, p.losses);
  // Widened with its sign: a stored 0xFFFF travels as 0xFFFFFFFF, and the receiver's cut to 16
  // bits gives 0xFFFF again.
  Bytes_PutU32(m + 10, uint32_t(int32_t(int16_t(p.commanderKills))));
  Bytes_PutU32(m + 14, uint32_t(int32_t(int16_t(p.commanderLosses))));
  PutFloat(m + 18, p.metal);
  PutFloat(m + 22, p.energy);
  PutFloat(m + 26, p.metalStorage);
  PutFloat(m + 30, p.energyStorage);
  const double sums[6] = {p.totalEnergyProduced, p.totalEnergyConsumed, p.energyWasted,
                          p.totalMetalProduced,  p.totalMetalConsumed,  p.metalWasted};
  for (int i = 0; i < 6; ++i) PutFloat(m + 34 + 4 * i, float(sums[i]));
  Net_SendToPlayer(p.dpid, to, m, sizeof m);
}

// Only the giver's side of the alliance is tested, so an ally who has not returned it still
// qualifies.
bool RemoteHumanAlly(const Player& giver, int index) {
  const Player& q = Slot(index);
  return q.controller == kControllerRemote && Net_IsHuman(q) && Net_TakesPart(q) && giver.alliances[index];
}

// The last remote human ally holding less of the resource than the giver; -1 when none.
int ShareReceiver(const Player& giver, float Player::*stock) {
  int receiver = -1;
  // Each match replaces the one before, so the highest slot wins, not the poorest ally. With a
  // giver at 500 and allies in slots 2 and 5 holding 100 and 400, the result is 5.
  for (int i = 0; i < kPlayerSlots; ++i)
    if (RemoteHumanAlly(giver, i) && Slot(i).*stock < giver.*stock) receiver = i;
  return receiver;
}

// Gives part of what lies above the player's own threshold. With 1000 in stock, a threshold of 400
// and part 0.5 the amount is 300; a receiver holding 450 of 600 has room for 150, so 150 is given.
void ShareSurplus(int player, float Player::*stock, float Player::*storage, float Player::*threshold, float part,
                  void (*give)(int, int, float, int)) {
  const Player& p = Slot(player);
  // The negated comparison also ends the call when either figure is NaN.
  if (!(p.*stock > p.*threshold)) return;
  const int receiver = ShareReceiver(p, stock);
  if (receiver < 0) return;
  float amount = (p.*stock - p.*threshold) * part;
  const float room = Slot(receiver).*storage - Slot(receiver).*stock;
  if (amount > room) amount = room;
  if (amount > 0) give(player, receiver, amount, 1);
}

// Usable players who do not watch get the ranks 0 to k - 1 as start positions; other slots get -1.
// With the host's fixed-start bit the ranks follow slot order, so slots 0, 2 and 3 get 0, 1 and 2.
// The positionsAssigned mark keeps the next poll from drawing again.
void AssignStartPositions() {
  NetSetupState& ns = Gs().netSetup;
  int candidates[kPlayerSlots];
  int k = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    ns.startPosition[i] = -1;
    if (Net_IsUsablePlayer(Slot(i)) && !IsWatcher(Slot(i))) candidates[k++] = i;
  }
  int ranks[kPlayerSlots];
  for (int i = 0; i < k; ++i) ranks[i] = i;
  const Player& host = Slot(Net_FindHostPlayer());
  if (!(Player_GetInfoWord(&host, kNetInfoOptions) & kNetInfoFixedStartBit)) {
    if (k == 2) {
      // The quotient is 0 for the lower half of the random range and 1 for the upper, an even
      // chance. The loop below would always swap a pair.
      if (Rand_Next() * 2 / (kRandMax + 1)) std::swap(ranks[0], ranks[1]);
    } else {
      // Each entry swaps with an earlier one, so no candidate keeps its rank.
      for (int i = 1; i < k; ++i) std::swap(ranks[i], ranks[Rand_Next() % i]);
    }
  }
  for (int i = 0; i < k; ++i) ns.startPosition[candidates[i]] = ranks[i];
  ns.positionsAssigned = 1;
}
}  // namespace

void Console_CountNetMessage(int type, int bytes, int direction) {
  NetTraffic& t = Gs().netMessages.traffic;
  const int d = direction ? 1 : 0;
  // Added before the type check, so a message whose type is below 2 or beyond the table still
  // counts in the direction's total.
  t.messageBytes[d] += uint32_t(bytes);
  if (type < 2 || type >= kMsgTypeCount) return;
  ++t.typeCount[type][d];
  t.typeBytes[type][d] += uint32_t(bytes);
}

void Console_CountNetPacket(int bytes, int wireBytes, int sent) {
  NetTraffic& t = Gs().netMessages.traffic;
  if (wireBytes > 0) t.wireBytes += uint32_t(wireBytes);
  const int d = sent ? 1 : 0;
  ++t.packets[d];
  t.packetBytes[d] += uint32_t(bytes);
}

// Handles both halves of a ping. Bytes 1 to 4 hold the origin's clock, 5 to 8 the answerer's and 9
// to 12 the origin's dpid. Zero in the second field marks a request, which is stamped and
// returned. The trip is timed by the origin's clock alone, so the machines' clocks need not agree.
void Net_HandlePing(const uint8_t* m, int receiver) {
  const int32_t origin = Bytes_GetS32(m + 9);
  if (Bytes_GetU32(m + 5) == 0) {
    PumpWhenPacing();
    uint8_t answer[13];
    std::memcpy(answer, m, sizeof answer);
    Bytes_PutU32(answer + 5, Milliseconds());
    // The setting is 0 for this one send; the old value is put back so that later messages keep
    // theirs.
    const int32_t old = DERORUV_guaranteepackets(0);
    Net_SendToPlayer(Slot(receiver).dpid, origin, answer, sizeof answer);
    DERORUV_guaranteepackets(old);
    PumpWhenPacing();
    return;
  }
  const int originSlot = Net_PlayerIndexFromDpid(origin);
  if (originSlot >= kPlayerSlots || !Net_IsLocalPlayer(&Slot(originSlot))) return;
  // The answer names its answerer only through the wrapper's sender.
  const int answerer = Net_PlayerIndexFromDpid(Gs().netContext.senderDpid);
  // Unsigned subtraction survives a wrap of the counter: sent at 0xFFFFFFF0 and back at 0x10 gives
  // 32.
  if (answerer < kPlayerSlots) Slot(answerer).roundTripTime = int32_t(Milliseconds() - Bytes_GetU32(m + 1));
}

void Net_LobbyHeartbeat() {
  NetMessageState& ns = Gs().netMessages;
  if (int32_t(Env_GetTicks()) - ns.heartbeatTime <= kHeartbeatUnits) return;
  // Moves on by one interval rather than to the present, so the rhythm does not drift. After a
  // long gap, successive calls each do a full round until the time has caught up.
  ns.heartbeatTime += kHeartbeatUnits;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsLocalPlayer(&p)) continue;
    PumpWhenPacing();
    uint8_t ping[13] = {kMsgPing};
    Bytes_PutU32(ping + 1, Milliseconds());
    Bytes_PutU32(ping + 9, uint32_t(p.dpid));
    const int32_t old = DERORUV_guaranteepackets(0);
    Net_SendToAll(p.dpid, ping, sizeof ping);
    DERORUV_guaranteepackets(old);
    PumpWhenPacing();
    Net_SendAreYouThere(p.dpid, 0);
    if (p.info && p.info[kNetInfoLogo] == kNoLogo) Net_RequestLogo(0);
    if (!(Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit)) continue;
    uint8_t table[41] = {kMsgSlotTable};
    for (int s = 0; s < kPlayerSlots; ++s) {
      const Player& q = Slot(s);
      // A closed slot is sent as -1, one without a controller as 0, and the rest as the player's
      // dpid.
      const int32_t entry = q.controller == kControllerClosed ? -1 : q.controller ? q.dpid : 0;
      Bytes_PutU32(table + 1 + 4 * s, uint32_t(entry));
    }
    Net_SendToAll(p.dpid, table, sizeof table);
  }
  Net_BroadcastPlayerInfo();
  Gs().multiSetupFlags |= kMultiSetupRefresh;
}

// Polled until it returns 1. Each call judges the flags gathered so far before it sends, so
// answers to its own messages count in a later call. The host needs a ready flag and an
// acknowledged position from each remote slot, other machines only the ready flags.
int Net_SyncGameStart() {
  NetSetupState& ns = Gs().netSetup;
  const bool host = Net_IsHostLocal();
  if (host && !ns.positionsAssigned) AssignStartPositions();
  int result = 1;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!p.inUse || p.controller != kControllerRemote) continue;
    if (!ns.ready[i] || (host && !ns.startAck[i])) result = 0;
  }
  if (host) {
    const int32_t from = Net_GetLocalHumanDpid();
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = Slot(i);
      if (ns.startAck[i] || ns.startPosition[i] < 0 || !p.inUse) continue;
      if (p.controller == kControllerRemote) {
        const uint8_t m[2] = {kMsgStartPosition, uint8_t(ns.startPosition[i])};
        Net_SendToPlayer(from, p.dpid, m, sizeof m);
      } else if (Net_IsLocalPlayer(&p)) {
        p.startPosition = uint8_t(ns.startPosition[i]);
        ns.startAck[i] = 1;
      }
    }
  }
  // The host holds back its own ready until result is 1. The others wait for the host's slot too,
  // so they cannot start before the positions are acknowledged.
  if (!host || result) {
    // Every local player says ready, computer players too: the other machines count each of
    // them as a remote slot that must be ready.
    const uint8_t ready[1] = {kMsgReady};
    for (int i = 0; i < kPlayerSlots; ++i)
      if (Net_IsLocalPlayer(&Slot(i))) Net_SendToAll(Slot(i).dpid, ready, 1);
  }
  return result;
}

void Net_ReceiveReady(int sender) {
  // A ready that arrives before this machine waits for the synchronisation is dropped, which
  // relies on senders repeating theirs while they poll.
  if (Game_LoadFlags().load() & kLoadWaitingForSync) Gs().netSetup.ready[sender] = 1;
}

void Net_ReceiveStartPosition(const uint8_t* m, int receiver) {
  // Only the host hands out start positions.
  if (Gs().netContext.senderDpid != Net_GetHostDpid() || m[1] >= kPlayerSlots) return;
  Player& p = Slot(receiver);
  if (!Net_IsLocalPlayer(&p)) return;
  // A repeated position is stored and acknowledged again, because the host resends until an
  // acknowledgement gets through.
  p.startPosition = m[1];
  uint8_t ack[5] = {kMsgStartPositionAck};
  Bytes_PutU32(ack + 1, uint32_t(p.dpid));
  Net_SendToPlayer(p.dpid, Net_GetHostDpid(), ack, sizeof ack);
}

void Net_ReceiveStartPositionAck(const uint8_t* m, int sender) {
  // The dpid in the message must match the sending slot, so one player cannot acknowledge for
  // another.
  if (Bytes_GetS32(m + 1) == Slot(sender).dpid) Gs().netSetup.startAck[sender] = 1;
}

void Net_SendLoadProgress(int percent) {
  const uint8_t value = uint8_t(percent < 0 ? 0 : percent > 100 ? 100 : percent);
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsLocalPlayer(&p)) continue;
    p.loadPercent = value;
    const uint8_t m[2] = {kMsgLoadProgress, value};
    Net_SendToAll(p.dpid, m, sizeof m);
  }
}

// A toDpid of 0 means every remote human who has not left. Nothing is sent for a player who is not
// local or has left.
void Net_SendPlayerStatistics(const Player* player, int32_t toDpid, int ackRequest) {
  if (!Net_IsLocalPlayer(player) || player->leaveReason) return;
  if (toDpid) {
    const int to = Net_PlayerIndexFromDpid(toDpid);
    if (to < kPlayerSlots && !Slot(to).leaveReason) SendStatisticsTo(*player, toDpid, ackRequest);
    return;
  }
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& q = Slot(i);
    if (q.inUse && q.controller == kControllerRemote && Net_IsHuman(q) && !q.leaveReason)
      SendStatisticsTo(*player, q.dpid, ackRequest);
  }
}

void Net_ReceivePlayerStatistics(const uint8_t* m, int sender) {
  Player& s = Slot(sender);
  if (s.leaveReason) return;
  bool held = false;
  // Once a local player has marked this sender's figures as received, later copies no longer
  // overwrite them. They are still acknowledged below, since the sender repeats itself when an
  // acknowledgement was lost.
  for (int i = 0; i < kPlayerSlots; ++i) held |= Net_IsLocalPlayer(&Slot(i)) && Slot(i).statsReceived[sender];
  if (!held) {
    s.kills = uint16_t(Bytes_GetU32(m + 2));
    s.losses = uint16_t(Bytes_GetU32(m + 6));
    s.commanderKills = uint16_t(Bytes_GetU32(m + 10));
    s.commanderLosses = uint16_t(Bytes_GetU32(m + 14));
    s.metal = float(GetFloat(m + 18));
    s.energy = float(GetFloat(m + 22));
    s.metalStorage = float(GetFloat(m + 26));
    s.energyStorage = float(GetFloat(m + 30));
    double* sums[6] = {&s.totalEnergyProduced, &s.totalEnergyConsumed, &s.energyWasted,
                       &s.totalMetalProduced,  &s.totalMetalConsumed,  &s.metalWasted};
    for (int i = 0; i < 6; ++i) *sums[i] = GetFloat(m + 34 + 4 * i);
  }
  if (!m[1]) return;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsLocalPlayer(&p) || p.leaveReason) continue;
    p.statsReceived[sender] = 1;
    // The last byte says whether this side's own figures are already confirmed, which lets the
    // sender set statsAcknowledged.
    const uint8_t ack[3] = {kMsgStatisticsAck, 1, p.statsSent[sender]};
    Net_SendToPlayer(p.dpid, s.dpid, ack, sizeof ack);
    const bool won = Gs().conditions && Condition_CheckVictory(Gs().conditions);
    if (!won && !p.statsSent[sender]) SendStatisticsTo(p, s.dpid, 1);
  }
}

void Net_ReceiveStatisticsAck(const uint8_t* m, int sender, int receiver) {
  Player& r = Slot(receiver);
  if (!m[1]) return;
  r.statsSent[sender] = 1;
  if (m[2]) r.statsAcknowledged[sender] = 1;
}

// A pair is finished when three flags hold: our figures were confirmed, theirs arrived, and they
// know that theirs arrived. Without the third, this machine could stop while the peer still waits
// for an answer.
int Net_ExchangeStatistics() {
  int result = 1;
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsLocalPlayer(&p) || !p.unitsCreated || p.leaveReason) continue;
    for (int j = 0; j < kPlayerSlots; ++j) {
      const Player& q = Slot(j);
      if (!q.inUse || q.controller != kControllerRemote || !Net_IsHuman(q)) continue;
      if (p.statsSent[j] && p.statsReceived[j] && p.statsAcknowledged[j]) continue;
      SendStatisticsTo(p, q.dpid, 1);
      result = 0;
    }
  }
  // Waits on the final call too; the pause limits how often figures are resent.
  Env_Sleep(250);
  return result;
}

void Net_ShareAlliedResources(int player) {
  if (!IsNetworkGame() || player < 0 || player >= kPlayerSlots) return;
  const int32_t t = Gs().clock.gameTime;
  const Player& p = Slot(player);
  const uint16_t flags = Player_GetInfoWord(&p, kNetInfoFlags);
  // The multiples of game time act as the timer, so a tick skipped on a multiple loses that round.
  // At 900 both the gifts and the mapping are due.
  if (t % 60 == 0) {
    if (flags & kNetInfoShareMetalBit)
      ShareSurplus(player, &Player::metal, &Player::metalStorage, &Player::metalShareThreshold, 0.33333334f,
                   Player_GiveMetal);
    if (flags & kNetInfoShareEnergyBit)
      ShareSurplus(player, &Player::energy, &Player::energyStorage, &Player::energyShareThreshold, 0.5f,
                   Player_GiveEnergy);
  }
  if (t % 450 == 0 && (flags & kNetInfoShareMappingBit)) {
    for (int i = 0; i < kPlayerSlots; ++i)
      if (RemoteHumanAlly(p, i)) Net_SendShareMapping(player, i);
  }
}

// Returns 1 only with a remote player present, a playerCount other than 1, someone who is not a
// watcher, and kNetInfoOptionBit5 set for each slot in the tested controller range. Choosing a new
// map clears that bit for remote players.
int Net_AllPlayersReady() {
  bool remote = false, allWatch = true;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!p.inUse) continue;
    remote |= p.controller == kControllerRemote;
    allWatch &= IsWatcher(p);
    if (p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
        !(Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoOptionBit5))
      return 0;
  }
  if (!remote || Gs().playerCount == 1) return 0;
  return allWatch ? 0 : 1;
}
