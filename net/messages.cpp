/*
 * Carries game messages between the machines of a multiplayer game and hands the accepted ones to
 * their handlers. Net_InitMessageTable must run first: it copies the catalogue into the game state
 * and allocates the buffer that Net_ReceiveMessage fills. Net_ProcessMessages empties the queue
 * through that buffer, passes messages from DPID 0 to the system handlers and filters the others
 * by type, mode, sender, receiver and length before Dispatch. The builders near the end write the
 * byte offsets the receivers read and go out through Net_SendToPlayer or Net_SendToAll, which use
 * the pacing queues when g_sendPacing is set and the wrapper otherwise.
 */
#include "net/messages.h"

#include <cstring>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/timers.h"
#include "net/gamesync.h"
#include "net/lobbyjoin.h"
#include "net/pacing.h"
#include "net/playerscreens.h"
#include "net/reporter.h"
#include "net/session.h"
#include "net/unitsync.h"
#include "net/unittypesync.h"
#include "session/modes.h"
#include "session/tick.h"
#include "world/construction.h"
#include "world/features.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/projectiles.h"
#include "world/script.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/units.h"
#include "world/unitupdate.h"

namespace {
GameState& Gs() { return *g_gameState; }
NetMessageState& Ns() { return g_gameState->netMessages; }
bool IsNetworkGame() { return (Gs().networkFlags & kNetFlagNetworkGame) != 0; }

struct CatalogueEntry {
  uint8_t type;
  uint32_t length;
  uint32_t modes;
};
// The third number is a mask of the kMsgMode bits: 7 accepts a type in every mode, 6 while loading
// and in the game, 4 in the game, 1 outside both, and 0 nowhere, so 0x04, 0x1d and 0x2b are
// dropped on arrival. Types must stay below kMsgTypeCount, because Net_InitMessageTable uses them
// as array indexes.
constexpr CatalogueEntry kCatalogue[] = {
    {0x02, 13, 7}, {0x03, 3, 7},  {0x04, 0, 0},  {0x05, 65, 7},  {0x06, 1, 7},   {0x07, 1, 7},  {0x08, 1, 7},
    {0x09, 23, 4}, {0x0a, 7, 4},  {0x0b, 9, 4},  {0x0c, 11, 4},  {0x0d, 36, 4},  {0x0e, 14, 4}, {0x0f, 6, 4},
    {0x10, 22, 4}, {0x11, 4, 4},  {0x12, 5, 4},  {0x13, 18, 7},  {0x14, 24, 4},  {0x15, 1, 6},  {0x16, 17, 4},
    {0x17, 2, 7},  {0x18, 2, 7},  {0x19, 3, 7},  {0x1a, 14, 1},  {0x1b, 6, 7},   {0x1c, 5, 7},  {0x1d, 9, 0},
    {0x1e, 2, 6},  {0x1f, 5, 6},  {0x20, 186, 7}, {0x21, 10, 1}, {0x22, 6, 1},   {0x23, 14, 7}, {0x24, 6, 7},
    {0x25, 5, 1},  {0x26, 41, 7}, {0x28, 58, 7}, {0x29, 3, 7},   {0x2a, 2, 7},   {0x2b, 0, 0},  {0x2c, 3, 4},
};

}  // namespace

// Searches the catalogue itself, so it works before Net_InitMessageTable has filled the tables. A
// result of 0 does not tell an unlisted type such as 0x27 from a listed one without a length such
// as 0x04.
uint32_t Net_MessageLength(uint8_t type) {
  for (const CatalogueEntry& e : kCatalogue)
    if (e.type == type) return e.length;
  return 0;
}

namespace {

void CountSent(const uint8_t* bytes, int length) {
  Console_CountNetMessage(bytes[0], length, 1);
  Console_CountNetPacket(length, length, 1);  // sent as it is: nothing condensed
}

// Returns a single bit for the test against modeMask in Net_ProcessMessages. In the game, 4 & 7
// lets chat through while 4 & 1 drops the unit sync message 0x1a.
uint32_t ModeBit() {
  if (Gs().gameMode == kModeLoading) return kMsgModeLoading;
  if (Gs().gameMode == kModeInGame) return kMsgModeInGame;
  return kMsgModeOther;
}

// Every fixed-length type must arrive at its length; the unit-state stream holds at least its
// header. A peer's message of another size is dropped before any handler reads it.
bool LengthFits(uint8_t type, uint32_t length) {
  // The type is used as an index unchecked, so the caller must have refused types from
  // kMsgTypeCount up. For 0x2c the catalogue's 3 is a minimum: a stream of 40 bytes passes, one of
  // 2 does not.
  const uint32_t want = Ns().length[type];
  return type == kMsgUnitStateStream ? length >= want : length == want;
}


Player& Slot(int index) { return Gs().players[index]; }

// A new player announced by DirectPlay; the host checks it against its own block.
void SystemCreatePlayer(const uint8_t* m, uint32_t length) {
  // Also keeps length - kDpSysDataOffset below from wrapping round to a huge unsigned number.
  if (length < kDpSysDataOffset) return;
  const int32_t dpid = Bytes_GetS32(m + 8);
  // Each machine adds the player, but one that is not the host stops here, since refusing a
  // newcomer is the host's decision.
  if (!Net_AddPlayer(dpid) || !Net_IsHostLocal()) return;
  const Player& host = Slot(Net_FindHostPlayer());
  const uint32_t size = Bytes_GetU32(m + 12);
  // The size field is part of the message, so it is compared with the bytes that really follow the
  // header. A larger claim leaves data null and ends in reason 8.
  const uint8_t* data = size <= length - kDpSysDataOffset ? m + kDpSysDataOffset : nullptr;
  int reason = 0;
  // The first check that fails decides the reason: 3 for a closed game, 8 for missing data or
  // another version, 4 for a wrong password. The size test must come before the version test,
  // which reads through data.
  if (Player_GetInfoWord(&host, kNetInfoOptions) & kNetInfoGameClosedBit) {
    reason = 3;
  } else if (!data || size != kDpPlayerDataSize) {
    reason = 8;
  } else if (Bytes_GetU16(data + 17) != 0 || Bytes_GetU16(data + 19) != kDpProtocolVersion) {
    reason = 8;
  } else if (Player_GetInfoWord(&host, kNetInfoPasswordWord) & kNetInfoPasswordBit) {
    // The 16-byte password field may be full and have no NUL; the seventeenth byte stays zero and
    // ends the text for the comparison, which ignores case.
    char given[17] = {};
    std::memcpy(given, data, 16);
    if (strcasecmp(given, Gs().sessionPassword) != 0) reason = 4;
  }
  if (reason) Net_SetLeaveReason(dpid, reason);
}

void SystemDestroyPlayer(const uint8_t* m, uint32_t length) {
  // The word at 4 is DirectPlay's player type, where 1 means a player and not a group.
  if (length < 12 || Bytes_GetU32(m + 4) != 1) return;
  const int32_t dpid = Bytes_GetS32(m + 8);
  const int index = Net_PlayerIndexFromDpid(dpid);
  if (index >= kPlayerSlots || !Net_IsUsablePlayer(Slot(index))) return;
  const bool launched = Gs().networkFlags & kNetFlagStartRequested;
  // Losing a remote host before the start was requested ends the session for this machine too: the
  // host's DPID gets reason 1, the local player reason 10, and both slots lose their controller.
  // In the other cases just the departed player's slot is cleared.
  if (!launched && index == Net_FindHostPlayer() && Slot(index).controller == kControllerRemote) {
    Player& local = Slot(Gs().localPlayer % kPlayerSlots);
    Net_SetLeaveReason(dpid, 1);
    Net_SetLeaveReason(local.dpid, 10);
    Slot(index).controller = kControllerNone;
    local.controller = kControllerNone;
  } else {
    Net_SetLeaveReason(dpid, 1);
    Slot(index).controller = kControllerNone;
  }
  Gs().multiSetupFlags |= kMultiSetupRefresh;
  if (Net_IsHostLocal()) Net_UpdateSessionDescription();
}

void SystemPlayerData(const uint8_t* m, uint32_t length) {
  if (length < kDpSysDataOffset + kPlayerNetInfoSize) return;
  const int32_t dpid = Bytes_GetS32(m + 8);
  const int index = Net_PlayerIndexFromDpid(dpid);
  if (index >= kPlayerSlots || !Slot(index).info) return;
  // The copy comes before the host's check because that check reads the new options: a player who
  // now asks to watch, while the host's options do not allow it, gets reason 9.
  std::memcpy(Slot(index).info, m + kDpSysDataOffset, kPlayerNetInfoSize);
  if (!Net_IsHostLocal()) return;
  const Player& host = Slot(Net_FindHostPlayer());
  if (!(Player_GetInfoWord(&host, kNetInfoOptions) & kNetInfoAllowWatchBit) &&
      (Player_GetInfoWord(&Slot(index), kNetInfoOptions) & kNetInfoWatcherBit))
    Net_SetLeaveReason(dpid, 9);
}

// Takes kPlayerNameSize - 1 bytes whatever they hold, so the source must have that many. The zero
// left in the last byte ends a name that fills the field.
void CopyName(char* to, const uint8_t* from) {
  std::memset(to, 0, kPlayerNameSize);
  std::memcpy(to, from, kPlayerNameSize - 1);  // the record keeps its end
}

void SystemPlayerName(const uint8_t* m, uint32_t length) {
  if (length < kDpSysShortNameOffset + kPlayerNameSize) return;
  const int index = Net_PlayerIndexFromDpid(Bytes_GetS32(m + 8));
  if (index >= kPlayerSlots) return;
  CopyName(Slot(index).name, m + kDpSysDataOffset);
  CopyName(Slot(index).secondName, m + kDpSysShortNameOffset);
}

void HandleSystemMessage(int receiver, const uint8_t* m, uint32_t length) {
  // An index of kPlayerSlots or more stands for a DPID without a slot and is tested first, so that
  // Slot is not read out of range.
  if (receiver >= kPlayerSlots || !Slot(receiver).inUse || Slot(receiver).controller != kControllerHuman) return;
  if (length < 4) return;
  switch (Bytes_GetU32(m)) {
    case kDpSysCreatePlayer: SystemCreatePlayer(m, length); return;
    case kDpSysDestroyPlayer: SystemDestroyPlayer(m, length); return;
    case kDpSysPlayerData: SystemPlayerData(m, length); return;
    case kDpSysPlayerName: SystemPlayerName(m, length); return;
    case kDpSysSessionDesc:
      // The host keeps its own description, which it updates itself. The others take the new one
      // once the message is long enough for the type word and the whole record.
      if (length >= 4 + kDpSessionDescSize && !Net_IsHostLocal())
        std::memcpy(Gs().netContext.sessionDesc, m + 4, kDpSessionDescSize);
      return;
    default: return;
  }
}

// A chat line for the local human player; the 64-byte text field has no end when it is full.
void ReceiveChat(const uint8_t* m, int sender, int receiver) {
  if (Slot(receiver).controller != kControllerHuman) return;
  // One byte more than the field, zeroed, so that a text of 64 characters still ends.
  char text[kMessageTextSize + 1] = {};
  std::memcpy(text, m + 1, kMessageTextSize);
  Player_AddMessage(text, 8, 0, sender);
}

// Reads the unit number at 1, the function index at 3, the argument count at 5 and four 32-bit
// arguments from 6 on, 22 bytes as SendScriptCall writes them.
void ReceiveScriptCall(const uint8_t* m, int sender) {
  // Only the owner's machine runs its units' scripts on the others.
  Unit* unit = Unit_FromWire(Bytes_GetU16(m + 1), sender, true);
  if (!unit || !unit->typeIndex || !unit->script) return;
  // The cast brings the sign back: 0xffff on the wire becomes -1 and is refused by the range check
  // below.
  const int32_t index = int16_t(Bytes_GetU16(m + 3));
  if (index < 0 || !unit->script->File() || index >= unit->script->File()->functionCount) return;
  // The message has room for four arguments, so a larger count is cut: 9 becomes 4.
  const int32_t count = m[5] > 4 ? 4 : m[5];
  unit->script->StartScriptByIndex(index, nullptr, 0, count, Bytes_GetS32(m + 6), Bytes_GetS32(m + 10),
                                   Bytes_GetS32(m + 14), Bytes_GetS32(m + 18));
}

// Runs the receiver's action; true when the loop ends after this message.
bool Dispatch(const uint8_t* m, int length, int32_t from, int sender, int receiver) {
  // Handlers that are given no length rely on LengthFits having passed in Net_ProcessMessages. The
  // argument from is the sender's DPID, while sender and receiver are slot indexes already checked
  // there.
  switch (m[0]) {
    case kMsgPing: Net_HandlePing(m, receiver); return false;
    case kMsgChat: ReceiveChat(m, sender, receiver); return false;
    case kMsgAreYouThere: {
      const uint8_t answer[1] = {kMsgIAmHere};
      Net_SendToPlayer(Net_GetLocalPlayerDpid(), from, answer, 1);
      return false;
    }
    case kMsgIAmHere: Slot(sender).answered |= kAnsweredThere; return false;
    case kMsgStartGame: Gs().networkFlags |= kNetFlagStartRequested; return true;
    case kMsgUnitCreated: Unit_CreateFromMessage(uint8_t(sender), m, length); return false;
    case kMsgTransport: Unit_ApplyAttachMessage(m, length, sender); return false;
    case kMsgDamage: Unit_ReceiveDamageMessage(from, m, length); return false;
    case kMsgUnitKilled: Unit_ReceiveDeath(from, m, length); return false;
    case kMsgFire: Weapon_ReceiveFireMessage(from, m, length); return false;
    case kMsgDetonation: Weapon_ReceiveImpactMessage(from, m, length); return false;
    case kMsgFeature: Feature_ReceiveMessage(from, m, length); return false;
    case kMsgScriptCall: ReceiveScriptCall(m, sender); return false;
    case kMsgSound: Sound_ReceiveMessage(m, length); return false;
    case kMsgActivity: Unit_ReceiveActivityMessage(m, length, sender); return false;
    case kMsgUnitBuilt: BuildMenu_ReceiveFinished(from, m, length); return false;
    case kMsgUnitCaptured: Unit_ReceiveCapture(from, m, length); return false;
    case kMsgReady: Net_ReceiveReady(sender); return false;
    case kMsgShareResource: Player_ReceiveShareResource(m, length, from); return false;
    case kMsgLogoRequest: Net_ReceiveLogoRequest(m, sender); return false;
    case kMsgLogoGranted: Net_ReceiveLogoGranted(m, receiver); return false;
    case kMsgGameSpeed:
      // Speed and pause change every machine's game: a watcher may not ask for it.
      if (Player_GetInfoWord(&Slot(sender), kNetInfoOptions) & kNetInfoWatcherBit) return false;
      Game_ApplySpeedMessage(m);
      return false;
    case kMsgLeaveReason: Net_ReceiveLeaveReason(m, sender); return false;
    case kMsgPlayerDisconnected: Net_ReceiveDisconnected(m, sender); return false;
    case kMsgStartPosition: Net_ReceiveStartPosition(m, receiver); return false;
    case kMsgStartPositionAck: Net_ReceiveStartPositionAck(m, sender); return false;
    case kMsgPlayerInfo: Net_ReceivePlayerInfo(m, sender); return false;
    case kMsgMachineNumberRequest: Net_ReceiveMachineNumberRequest(m, sender); return false;
    case kMsgMachineNumber: Net_ReceiveMachineNumber(m, sender); return false;
    case kMsgAlliance: Net_ReceiveAlliance(m, sender); return false;
    case kMsgPlayerTeam: Net_ReceivePlayerTeam(m, sender); return false;
    case kMsgSlotTable: Net_ReceiveSlotTable(m); return false;
    case kMsgPlayerStatistics: Net_ReceivePlayerStatistics(m, sender); return false;
    case kMsgStatisticsAck: Net_ReceiveStatisticsAck(m, sender, receiver); return false;
    // A percentage above 100 is cut, so a byte of 250 is stored as 100.
    case kMsgLoadProgress: Slot(sender).loadPercent = m[1] > 100 ? 100 : m[1]; return false;
    case kMsgUnitStateStream: Unit_ReceiveStatus(sender, m, length); return false;
    case kMsgUnitSync:
      // Needs the sync object to exist, and ignores a copy addressed to a slot that is not human.
      if (Gs().unitTypeSync && Slot(receiver).controller == kControllerHuman) UnitSync_Receive(m, sender);
      return false;
    default: return false;  // reserved types and sounds
  }
}
}  // namespace

int Net_InitMessageTable() {
  NetMessageState& ns = Ns();
  // Clearing first leaves types missing from the catalogue, such as 0x27, with a mode mask of 0,
  // so Net_ProcessMessages drops them in every mode.
  std::memset(ns.length, 0, sizeof ns.length);
  std::memset(ns.modeMask, 0, sizeof ns.modeMask);
  for (const CatalogueEntry& e : kCatalogue) {
    ns.length[e.type] = e.length;
    ns.modeMask[e.type] = e.modes;
  }
  ns.heartbeatTime = int32_t(Env_GetTicks());
  ns.packetSize = kPacketDataSize;
  Mem_Free(ns.packetData);  // a second initialisation keeps one block
  ns.packetData = static_cast<uint8_t*>(Mem_TryAlloc("PACKET DATA", kPacketDataSize));
  return ns.packetData != nullptr;
}

// The buffer is freed in every case, the connection only in a network game. The pacing queues are
// pumped while the connection still exists, and the network flag is cleared last; from then on
// Net_SendToPlayer and Net_ReceiveMessage return 0 at once.
void Net_FreeSession() {
  NetMessageState& ns = Ns();
  Mem_Free(ns.packetData);
  ns.packetData = nullptr;
  ns.packetSize = 0;
  if (!IsNetworkGame()) return;
  if (g_sendPacing) NetPace_PumpQueues(1);
  // The score reporter releases the connection itself when it ends.
  if (!Reporter_IsLoaded()) DERORUV_uninitmultiplay(&Gs().netContext);
  Gs().networkFlags &= uint16_t(~kNetFlagNetworkGame);
}

int Net_SendToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  if (!IsNetworkGame() || !Net_IsSendingLocal(from) || length <= 0) return 0;
  const int target = Net_PlayerIndexFromDpid(to);
  if (target >= kPlayerSlots) return 0;
  const Player& p = Slot(target);
  // A player with a leave reason gets nothing more through this call, even while the slot is still
  // in use.
  if (!p.inUse || p.controller != kControllerRemote || p.leaveReason) return 0;
  // The paced path returns the queue's answer; the traffic counters are touched here just on the
  // direct path, once the wrapper has reported success.
  if (g_sendPacing) return NetPace_QueueToPlayer(from, to, bytes, length);
  if (DERORUV_sendpacket(&Gs().netContext, from, to, bytes, length) != kDpOk) return 0;
  CountSent(bytes, length);
  return 1;
}

int Net_SendToAll(int32_t from, const uint8_t* bytes, int length) {
  // The sender is checked before the network flag, so a refused sender gets 0 even outside a
  // network game.
  if (!Net_IsSendingLocal(from) || length <= 0) return 0;
  if (!IsNetworkGame()) return 1;
  if (Ns().sharedMachines) {
    // Indexed by machine number 1 to 10. Index 0 gathers players without a valid number and is
    // never marked, so each of them gets a copy. With remote players on machines 3, 3, 0 and 0,
    // three sends are made: one for machine 3 and two for the unnumbered players.
    bool served[11] = {};
    for (int i = 0; i < kPlayerSlots; ++i) {
      const Player& p = Slot(i);
      if (!p.inUse || p.controller != kControllerRemote) continue;
      const int machine = p.machineNumber >= 0 && p.machineNumber <= 10 ? p.machineNumber : 0;
      if (served[machine]) continue;
      Net_SendToPlayer(from, p.dpid, bytes, length);
      if (machine) served[machine] = true;
    }
    return 1;
  }
  if (g_sendPacing) return NetPace_QueueBroadcast(from, bytes, length);
  // DPID 0 as the target addresses all players of a DirectPlay session.
  if (DERORUV_sendpacket(&Gs().netContext, from, 0, bytes, length) != kDpOk) return 0;
  CountSent(bytes, length);
  return 1;
}

int Net_ReceiveMessage() {
  NetMessageState& ns = Ns();
  if (!IsNetworkGame() || !ns.packetData) return 0;
  for (;;) {
    // Goes in as the buffer's capacity and comes back as the message's size, so it is set afresh
    // on each pass.
    uint32_t size = ns.packetSize;
    const int32_t result = g_sendPacing ? NetPace_Receive(&Gs().netContext, ns.packetData, &size)
                                        : DERORUV_receivepacket(&Gs().netContext, ns.packetData, &size);
    // A message that does not fit is asked for again after growing: 12000 bytes against 8192 gives
    // a buffer of 12000, kept for later messages. The second condition prevents an endless loop
    // when the reported size is no larger than the capacity. If growing fails, pointer and size
    // stay as they were.
    if (result == kDpErrBufferTooSmall && size > ns.packetSize) {
      void* grown = Mem_Realloc(ns.packetData, "PACKET DATA AGAIN", size);
      if (!grown) return 0;
      ns.packetData = static_cast<uint8_t*>(grown);
      ns.packetSize = size;
      continue;
    }
    if (result != kDpOk || size > ns.packetSize) return 0;
    ns.messageLength = size;
    // An empty message has no type byte; it is counted under type 0 instead of whatever an earlier
    // message left in the buffer.
    Console_CountNetMessage(size ? ns.packetData[0] : 0, int(size), 0);
    if (!g_sendPacing) Console_CountNetPacket(int(size), 0, 0);
    return 1;
  }
}

int Net_ProcessMessages() {
  if (!IsNetworkGame()) return 0;
  // The counts cover a single call, so they start at zero here.
  for (int i = 0; i < kPlayerSlots; ++i) Slot(i).messageCount = 0;
  NetMessageState& ns = Ns();
  int count = 0;
  while (Net_ReceiveMessage()) {
    // Messages dropped further down are counted too.
    ++count;
    const int32_t from = Gs().netContext.senderDpid;
    const int sender = Net_PlayerIndexFromDpid(from);
    const int receiver = Net_PlayerIndexFromDpid(Gs().netContext.receiverDpid);
    // Fetched for each message, since Net_ReceiveMessage may have moved the buffer while growing
    // it.
    const uint8_t* m = ns.packetData;
    const uint32_t length = ns.messageLength;
    // DirectPlay's own notices come from DPID 0. They skip the mode and length checks below, so
    // the system handlers test lengths themselves.
    if (from == 0) {
      HandleSystemMessage(receiver, m, length);
      continue;
    }
    // The order keeps the reads in range: the length is tested before m[0] is read, and m[0]
    // before it indexes modeMask.
    if (length == 0 || m[0] >= kMsgTypeCount || !(ns.modeMask[m[0]] & ModeBit())) continue;
    // Messages from this machine's own players are passed over before the next test, which gives
    // reason 6 to a sender that is unknown or unusable.
    if (sender < kPlayerSlots && Net_IsLocalPlayer(&Slot(sender))) continue;
    if (sender >= kPlayerSlots || !Net_IsUsablePlayer(Slot(sender))) {
      Net_SetLeaveReason(from, 6);
      continue;
    }
    if (receiver >= kPlayerSlots || !Net_IsUsablePlayer(Slot(receiver))) continue;
    // Noted before the length check, so a message of the wrong size still counts as a sign of life
    // although no handler sees it.
    Slot(sender).lastHeard = int32_t(Env_GetTicks());
    ++Slot(sender).messageCount;
    if (!LengthFits(m[0], length)) continue;
    if (Dispatch(m, int(length), from, sender, receiver)) break;
  }
  // Runs after a start message too, since the loop is left with break and not with return.
  Net_CheckSharedMachines();
  Net_CheckTimeouts();
  return count;
}

void Net_CheckSharedMachines() {
  int holder[11] = {};
  int32_t shared = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    if (!Net_IsUsablePlayer(p) || p.machineNumber < 1 || p.machineNumber > 10) continue;
    // The post-increment gives 0 for the first player on a machine and more for the next: machine
    // numbers 2, 5, 2 set shared at the third player. Starting from zero on each call lets the
    // flag fall again when that player leaves. Net_SendToAll uses it to choose between a broadcast
    // and one copy per machine.
    shared |= holder[p.machineNumber]++ > 0;
  }
  Ns().sharedMachines = shared;
}

namespace {
// Message 0x16 between two slots that take part in the game, from giver to receiver only.
void SendShare(int32_t kind, int giverIndex, int receiverIndex, float amount) {
  if (giverIndex < 0 || giverIndex >= kPlayerSlots || receiverIndex < 0 || receiverIndex >= kPlayerSlots) return;
  const Player& giver = Slot(giverIndex);
  const Player& receiver = Slot(receiverIndex);
  if (!Net_TakesPart(giver) || !Net_TakesPart(receiver)) return;
  // Layout: kind at 1, the giver's DPID at 5, the receiver's at 9 and the amount at 13, which
  // makes 17 bytes.
  uint8_t m[kShareResourceLength] = {kMsgShareResource};
  uint32_t bits;
  // Sends the float's bit pattern, not a rounded number: 100.0f travels as 0x42c80000.
  std::memcpy(&bits, &amount, sizeof bits);
  Bytes_PutU32(m + 1, uint32_t(kind));
  Bytes_PutU32(m + 5, uint32_t(giver.dpid));
  Bytes_PutU32(m + 9, uint32_t(receiver.dpid));
  Bytes_PutU32(m + 13, bits);
  // Net_SendToPlayer refuses a receiver that is not remote, so a gift between two slots of this
  // machine sends nothing.
  Net_SendToPlayer(giver.dpid, receiver.dpid, m, sizeof m);
}

int SendScriptCall(const Unit* unit, int32_t index, int32_t count, const int32_t (&args)[4]) {
  // Tested here because Net_SendToAll would answer 1 outside a network game, where script calls
  // must give 0.
  if (!IsNetworkGame() || !unit->owner) return 0;
  uint8_t m[kScriptCallLength] = {kMsgScriptCall};
  Bytes_PutU16(m + 1, unit->unitNumber);
  Bytes_PutU16(m + 3, uint32_t(index));
  m[5] = uint8_t(count);
  for (int i = 0; i < 4; ++i) Bytes_PutU32(m + 6 + 4 * i, uint32_t(args[i]));
  return Net_SendToAll(unit->owner->dpid, m, sizeof m);
}
}  // namespace

void Net_SendGiveEnergy(int giverIndex, int receiverIndex, float amount) {
  SendShare(kShareEnergy, giverIndex, receiverIndex, amount);
}
void Net_SendGiveMetal(int giverIndex, int receiverIndex, float amount) {
  SendShare(kShareMetal, giverIndex, receiverIndex, amount);
}
void Net_SendShareMapping(int giverIndex, int receiverIndex) {
  if (giverIndex == kNoPlayer || receiverIndex == kNoPlayer) return;
  SendShare(kShareMapping, giverIndex, receiverIndex, 0.0f);
}

void Net_SendUnitCreated(const Unit* unit) {
  if (!unit->owner) return;
  // One type byte, two 16-bit numbers, three 32-bit coordinates and three 16-bit angles: 1 + 4 +
  // 12 + 6 = 23, the length the catalogue demands for 0x09.
  uint8_t m[kUnitCreatedLength] = {kMsgUnitCreated};
  Bytes_PutU16(m + 1, unit->typeIndex);
  Bytes_PutU16(m + 3, unit->unitNumber);
  Bytes_PutU32(m + 5, uint32_t(unit->position.x));
  Bytes_PutU32(m + 9, uint32_t(unit->position.y));
  Bytes_PutU32(m + 13, uint32_t(unit->position.z));
  for (int i = 0; i < 3; ++i) Bytes_PutU16(m + 17 + 2 * i, unit->angles[i]);
  Net_SendToAll(unit->owner->dpid, m, sizeof m);
}

void Net_SendUnitBuilt(const Unit* builder, const Unit* unit) {
  // The message goes out in the name of the builder's owner, or of the unit's owner when there is
  // no builder or it has no owner. A missing builder is written as unit number 0.
  const Player* owner = builder && builder->owner ? builder->owner : unit->owner;
  if (!owner) return;
  uint8_t m[kUnitBuiltLength] = {kMsgUnitBuilt};
  Bytes_PutU16(m + 1, unit->unitNumber);
  Bytes_PutU16(m + 3, builder ? builder->unitNumber : 0);
  Net_SendToAll(owner->dpid, m, sizeof m);
}

int Net_SendScriptCallByName(const Unit* unit, const char* name, int32_t count, int32_t value1, int32_t value2) {
  if (!unit->script) return 0;
  // The name is resolved here and just the index travels, so the unit's script must number its
  // functions alike on both machines.
  const int32_t index = unit->script->FindScript(name);
  if (index < 0) return 0;
  return SendScriptCall(unit, index, count, {value1, value2, 0, 0});
}

int Net_SendScriptCallByIndex(const Unit* unit, int32_t index) { return SendScriptCall(unit, index, 0, {0, 0, 0, 0}); }

int Net_SendScriptCallWithArgs(const Unit* unit, int32_t index, int32_t count, int32_t a1, int32_t a2, int32_t a3,
                               int32_t a4) {
  return SendScriptCall(unit, index, count, {a1, a2, a3, a4});
}

void Net_SendChat(const char* text) {
  // The first human slot is the sender; without one nothing is sent.
  int sender = 0;
  while (sender < kPlayerSlots && Slot(sender).controller != kControllerHuman) ++sender;
  if (sender == kPlayerSlots) return;
  const Player& from = Slot(sender);
  uint8_t m[kChatMessageLength] = {kMsgChat};
  // A text of 64 characters fills the field and has no end on the wire.
  std::memcpy(m + 1, text, strnlen(text, kMessageTextSize));
  const uint8_t target = Ns().chatTarget;
  if (text[0] == '+' || target == 0) {
    Net_SendToAll(from.dpid, m, sizeof m);
    return;
  }
  const Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    bool chosen;
    // For targets 1 and 2 both comparisons must agree: 1 picks the remote players the local one is
    // allied with, 2 the remaining remote ones. Target 3 follows the chosen list, and
    // Net_SendToPlayer refuses a listed slot that is not remote.
    if (target == 3) chosen = Ns().chosenPlayers[i] && p.dpid != 0;
    else chosen = p.inUse && p.controller == kControllerRemote && (local.alliances[i] != 0) == (target == 1);
    if (chosen) Net_SendToPlayer(from.dpid, p.dpid, m, sizeof m);
  }
}
