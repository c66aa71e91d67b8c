/*
 * Keeps the table of player slots in step with a network session: starting, hosting or joining it,
 * adding and removing players, and exchanging what peers know of each other. Peers name a player
 * by its DPID while the code here works on slot indices, so a message handler first turns one into
 * the other and drops a DPID it cannot find. Much of what peers must know sits in the player's
 * info block, which Net_BroadcastPlayerInfo sends out for the local players. The host is whoever
 * carries the host bit in that block, and it alone hands out logos and machine numbers. A
 * connection has to be started before a session is created or joined, and the session must exist
 * before local players are added.
 */
#include "net/session.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "net/deroruv.h"
#include "net/messages.h"
#include "net/lobbyjoin.h"
#include "net/online.h"
#include "net/pacing.h"
#include "net/playerscreens.h"
#include "net/reporter.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "platform/threads.h"
#include "ui/gui/dialogs.h"
#include "world/messagelog.h"
#include "world/player.h"
#include "world/unitdeath.h"

namespace {
GameState& Gs() { return *g_gameState; }
Player& Slot(int index) { return g_gameState->players[index]; }
bool IsNetworkGame() { return (Gs().networkFlags & kNetFlagNetworkGame) != 0; }
bool Launched() { return (Gs().networkFlags & kNetFlagStartRequested) != 0; }
// Tests the controller alone, not inUse, so a slot that Net_AddLocalPlayer has claimed is found
// before its player is fully set up.
bool KindSet(const Player& p) { return p.controller != kControllerNone; }
// A player the end-of-game counts still see: the player pass's own rules decide what a player
// without units does, so only a leave takes one out here.
bool StillPlaying(const Player& p) { return Net_IsUsablePlayer(p) && !p.leaveReason; }
// A slot may have no info block. A read then gives 0 and a write is dropped, so callers need no
// check of their own, but they cannot tell a missing block from a real 0.
uint8_t InfoByte(const Player& p, int offset) { return p.info ? p.info[offset] : 0; }
void SetInfoByte(Player& p, int offset, uint8_t value) {
  if (p.info) p.info[offset] = value;
}
// Gives null for -1 and for a DPID without a slot. This relies on kNoSlot not being below
// kPlayerSlots, as do the other index checks here.
Player* SlotOf(int32_t dpid) {
  const int index = Net_PlayerIndexFromDpid(dpid);
  return index < kPlayerSlots ? &Slot(index) : nullptr;
}
void PumpWhenPacing() {
  if (g_sendPacing) NetPace_PumpQueues(1);
}
bool InMultiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }
void SetRefresh() { Gs().multiSetupFlags |= kMultiSetupRefresh; }

void SendInfoAndTeam(Player& p) {
  if (!p.info) return;
  uint8_t m[1 + kPlayerNetInfoSize] = {kMsgPlayerInfo};
  std::memcpy(m + 1, p.info, kPlayerNetInfoSize);
  // The DPID is stamped into the message copy and not into p.info. Net_ReceivePlayerInfo compares
  // it with the sender's slot and ignores the block when they differ.
  Bytes_PutU32(m + 1 + kNetInfoDpid, uint32_t(p.dpid));
  Net_SendToAll(p.dpid, m, sizeof m);
  Net_SendPlayerTeam(&p);
  PumpWhenPacing();
}
}  // namespace

// Takes the first local player in slot order, which may be a computer player. Use
// Net_GetLocalHumanDpid where a human is needed. Both give -1 when there is none.
int32_t Net_GetLocalPlayerDpid() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Net_IsLocalPlayer(&Slot(i))) return Slot(i).dpid;
  return -1;
}

int32_t Net_GetLocalHumanDpid() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Slot(i).inUse && Slot(i).controller == kControllerHuman) return Slot(i).dpid;
  return -1;
}

int Net_PlayerIndexFromDpid(int32_t dpid) {
  // -1 marks a freed slot, and Net_AddPlayer also accepts it for a player named "COMPUTER". It
  // must never match here, or a second such player would be taken for the first.
  if (dpid == -1) return kNoSlot;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (KindSet(Slot(i)) && Slot(i).dpid == dpid) return i;
  return kNoSlot;
}

int32_t Net_PlayerDpidByIndex(int index) {
  if (index < 0 || index >= kPlayerSlots || !KindSet(Slot(index))) return -1;
  return Slot(index).dpid;
}

// The host is not stored anywhere else. If two slots carry the bit the lower one wins, which is
// why Net_RemovePlayer clears the old bit when it passes the role on.
int Net_FindHostPlayer() {
  for (int i = 0; i < kPlayerSlots; ++i)
    if (KindSet(Slot(i)) && (Player_GetInfoWord(&Slot(i), kNetInfoFlags) & kNetInfoHostBit)) return i;
  return kNoSlot;
}

int32_t Net_GetHostDpid() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots ? Slot(host).dpid : -1;
}

bool Net_IsHostLocal() {
  const int host = Net_FindHostPlayer();
  return host < kPlayerSlots && Net_IsLocalPlayer(&Slot(host));
}

// The range test depends on the order of the controller constants, with human the lowest and
// remote the highest of the accepted kinds.
bool Net_IsUsablePlayer(const Player& p) {
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
         p.playerNumber != kNoPlayer;
}

bool Net_IsLocalPlayer(const Player* p) {
  return p->inUse && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}

bool Net_TakesPart(const Player& p) {
  // Having no units counts as being out only after some were created. With 0 alive and 0 created a
  // player still takes part, as at the start; with 0 alive and 5 created it does not.
  return Net_IsUsablePlayer(p) && !p.leaveReason && (p.unitsAlive != 0 || p.unitsCreated == 0);
}

bool Net_IsSendingLocal(int32_t dpid) {
  const Player* p = SlotOf(dpid);
  return p && Net_IsLocalPlayer(p) && p->leaveReason == 0;
}

bool Net_IsPlayingRemote(int32_t dpid) {
  const Player* p = SlotOf(dpid);
  return p && p->inUse && p->controller == kControllerRemote && p->playerNumber != kNoPlayer &&
         !(Player_GetInfoWord(p, kNetInfoOptions) & kNetInfoWatcherBit);
}

// A remote player's controller says only that it is remote. Whether a human or a computer plays
// there is read from its info block, so the answer is false while there is no block.
bool Net_IsHuman(const Player& p) {
  return p.controller == kControllerHuman ||
         (p.controller == kControllerRemote && InfoByte(p, kNetInfoController) == kNetInfoHuman);
}

int Net_CountActiveHumans() {
  int n = 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    // The whole condition counts as 0 or 1. Watchers are left out although they are human.
    n += Net_IsHuman(p) && StillPlaying(p) && !(Player_GetInfoWord(&p, kNetInfoOptions) & kNetInfoWatcherBit);
  }
  return n;
}

int Net_CountLocalComputers() {
  int n = 0;
  for (int i = 0; i < kPlayerSlots; ++i) n += Slot(i).controller == kControllerComputer && StillPlaying(Slot(i));
  return n;
}

namespace {

// Byte offsets into the info block. The password's 11 bytes from 128 end at 138, so the width
// follows at 139 and, being a 16-bit word, puts the height at 141.
constexpr int kNetInfoPassword = 128;
constexpr int kNetInfoPasswordSize = 11;
constexpr int kNetInfoDisplayWidth = 139;
constexpr int kNetInfoDisplayHeight = 141;
constexpr uint16_t kNetInfoReadyBit = 0x0020;
constexpr uint8_t kAnsweredLaunched = 0x02;
constexpr int kUnitsPerPlayerDefault = 100;

NetContext* Context() { return &Gs().netContext; }

// Without an environment the display is given as 640 by 480, so the block holds a usable size in
// either case.
void FillDisplayAndVersion(Player& p) {
  const Environment* env = Env_Get();
  Player_SetInfoWord(&p, kNetInfoDisplayWidth, uint16_t(env ? env->width : 640));
  Player_SetInfoWord(&p, kNetInfoDisplayHeight, uint16_t(env ? env->height : 480));
  SetInfoByte(p, kNetInfoVersion, Gs().header.versionMajor);
  SetInfoByte(p, kNetInfoVersion + 1, Gs().header.versionMinor);
}

void SetHostBit(Player& p, bool host) {
  const uint16_t flags = Player_GetInfoWord(&p, kNetInfoFlags);
  Player_SetInfoWord(&p, kNetInfoFlags, host ? uint16_t(flags | kNetInfoHostBit) : uint16_t(flags & ~kNetInfoHostBit));
}

// Defaults, ten players at most, and send pacing with 2 buffers of 100 packets.
int StartConnection() {
  DERORUV_initmultiplaydefaults(Context());
  Context()->maxPlayers = 10;
  return NetPace_Start(2, 100);
}

// A lobby launch's game name: the online configuration's game or player name, else the user
// name or "Kelvan"; a short one gets the time of day so that two are told apart.
void LobbyGameName() {
  char name[17] = {};
  const OnlineConfig& online = Online_GetConfig();
  if (online.gameName[0])
    Text_CopyCut(name, sizeof name, online.gameName);
  else if (online.playerName[0])
    Text_CopyCut(name, sizeof name, online.playerName);
  else if (!Env_GetUserName(name, 16) || !name[0])
    std::snprintf(name, sizeof name, "Kelvan");
  // A name of eight characters plus the seven of "_hhmmss" makes 15, which fits the buffer with
  // its terminator. "Kelvan" at 14:05:09 becomes "Kelvan_140509".
  if (std::strlen(name) <= 8) {
    int hour, minute, second;
    Sys_LocalTimeOfDay(Sys_CalendarTime(), &hour, &minute, &second);
    const size_t n = std::strlen(name);
    std::snprintf(name + n, sizeof name - n, "_%02d%02d%02d", hour, minute, second);
  }
  // Copies the full size of the field, so gameName must not be larger than the 17 bytes of the
  // local buffer.
  std::memcpy(Gs().gameName, name, sizeof Gs().gameName);
}

// The long and short names the session gives the player, cut to fit; false when it has none.
bool SessionNames(int32_t dpid, char* longName, char* shortName) {
  uint32_t size = 0;
  // The first call passes no buffer and only asks for the size. The "too small" answer is
  // therefore the good case, and any other result means there is no name to fetch.
  if (DERORUV_getplayername(Context(), dpid, nullptr, &size) != kDpErrBufferTooSmall) return false;
  std::vector<uint8_t> buffer(size);
  if (DERORUV_getplayername(Context(), dpid, buffer.data(), &size) != kDpOk) return false;
  NetPlayerName record;
  std::memcpy(&record, buffer.data(), sizeof record);
  // The record holds pointers, so the texts are copied out while the buffer still exists. A null
  // name becomes an empty string.
  std::snprintf(longName, kPlayerNameSize, "%s", record.longName ? record.longName : "");
  std::snprintf(shortName, kPlayerNameSize, "%s", record.shortName ? record.shortName : "");
  return true;
}

// Returns 1 in every case, which by DirectPlay's convention keeps the enumeration going. A player
// already in the table, such as the local one, is left alone by Net_AddPlayer.
int AddEnumeratedPlayer(int32_t dpid, uint32_t, const NetPlayerName*, uint32_t, void*) {
  Net_AddPlayer(dpid);
  return 1;
}

}  // namespace

// Pacing and the context's defaults are set up before the connection is opened with the address
// chosen earlier. The result is 0 if either step fails.
int Net_InitConnection() {
  if (!StartConnection()) return 0;
  const NetConnectState& c = Gs().connect;
  return DERORUV_initconnection(Context(), c.connectionAddress, c.connectionAddressSize);
}

int Net_InitLobbiedLaunch() {
  if (Context()->lobby) return 1;
  if (!DERORUV_initlobbiedconnection(Context())) return 0;
  if (!StartConnection()) return 0;
  Campaign_Create(kGameTypeMultiplayer);
  // Our lobby's settings carry no session name.
  LobbyGameName();
  return 1;
}

int Net_CreateSession() {
  Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  // The bit has to be there before the local player is added: Net_AddLocalPlayer asks
  // Net_FindHostPlayer who the host is and clears the bit on a slot that is not the answer.
  SetHostBit(local, true);
  char name[32];
  uint32_t user[4];
  Net_BuildSessionFields(name, &user[0], &user[1], &user[2], &user[3]);
  // Counting starts again from zero because Net_AddPlayer adds one for each player it enters. The
  // fields built above still carry the count from before.
  Gs().playerCount = 0;
  return DERORUV_createnewgame(Context(), name, "", user[0], user[1], user[2], user[3]);
}

// Joins through the lobby if there is one, else the session given by instance. Only the local
// player's own slot is accepted. The result is 1 once the session is joined and the local player
// is added; the logo asked for at the end arrives later as a message.
int Net_JoinGame(const uint8_t instance[16], int slot) {
  if (slot != Gs().localPlayer || slot < 0 || slot >= kPlayerSlots) return 0;
  NetContext* c = Context();
  Player& p = Slot(slot);
  bool createsSession = false;
  if (c->lobby) {
    // Our lobby's settings name no players: an online launch's player name stands in.
    const OnlineConfig& online = Online_GetConfig();
    if (Gs().onlineLaunch && online.playerName[0]) Text_CopyCut(Gs().nickname, sizeof Gs().nickname, online.playerName);
    // Lobby settings that begin with 'h' make this machine the one that creates the session, so it
    // receives the host bit below and keeps the password as the session's own.
    createsSession = c->lobbySettings && c->lobbySettings[0] == 'h';
    if (Gs().onlineLaunch && online.password[0]) {
      // Both branches reset the players before anything for this join is written to the slot, so
      // that the reset cannot undo the password, host bit or version set afterwards.
      Player_ResetAll();
      if (p.info) {
        std::memset(p.info + kNetInfoPassword, 0, kNetInfoPasswordSize);
        // At most 10 bytes are copied into the 11 just cleared, so the stored password always ends
        // in a zero.
        std::memcpy(p.info + kNetInfoPassword, online.password, strnlen(online.password, kNetInfoPasswordSize - 1));
      }
      Player_SetInfoWord(&p, kNetInfoPasswordWord, Player_GetInfoWord(&p, kNetInfoPasswordWord) | kNetInfoPasswordBit);
      if (createsSession) Text_CopyCut(Gs().sessionPassword, sizeof Gs().sessionPassword, online.password);
    } else {
      Player_ResetAll();
    }
  }
  SetHostBit(p, createsSession);
  SetInfoByte(p, kNetInfoLogo, kNoLogo);
  // A player enters a session not ready, whatever its block held from before.
  Player_SetInfoWord(&p, kNetInfoOptions, uint16_t(Player_GetInfoWord(&p, kNetInfoOptions) & ~kNetInfoReadyBit));
  FillDisplayAndVersion(p);
  Gs().playerCount = 0;
  int joined = 0;
  if (c->lobby) {
    joined = Net_JoinThroughLobby(slot);
    if (!joined) {
      Environment* env = Env_Get();
      if (env && (env->stateFlags & kEnvStateFullScreen)) {
        Env_SetDisplayMode(0);
        Env_Sleep(500);
      }
      Gui_MessageBox(&Gs().gui, Vks_Translate("Unable to connect to DirectPlay lobby."), 320, 1, 0);
    }
  } else {
    joined = DERORUV_joingame(c, instance);
  }
  // The local player comes first, since the broadcast and the logo request below are sent in its
  // name. The players already in the session are then entered by the enumeration.
  if (!joined || !Net_AddLocalPlayer(slot, kControllerHuman)) return 0;
  DERORUV_enumplayers(c, nullptr, AddEnumeratedPlayer, nullptr, 0);
  Net_BroadcastPlayerInfo();
  Net_RequestLogo(0);
  return 1;
}

// Claims the slot, fills the info block and then asks the session for a player, which stores the
// new DPID in the slot. On failure the slot is given up again, a message box tells the user, and
// the result is 0.
int Net_AddLocalPlayer(int slot, uint8_t kind) {
  if (slot < 0 || slot >= kPlayerSlots) return 0;
  Player& p = Slot(slot);
  // Set before the session call for two reasons: Net_FindHostPlayer skips slots without a
  // controller, and Net_AddPlayer completes a slot that is not yet in use only if it is marked
  // human or computer.
  p.controller = kind;
  char name[17];
  if (kind == kControllerHuman)
    Text_CopyCut(name, sizeof name, Gs().nickname);
  else
    Text_CopyCut(name, sizeof name, std::string("AI:") + Slot(Gs().localPlayer % kPlayerSlots).name);
  // Keeps the host bit only on the slot that already is the host. A computer player added to slot
  // 3 while slot 0 hosts has the bit cleared.
  SetHostBit(p, Net_FindHostPlayer() == slot);
  SetInfoByte(p, kNetInfoLogo, kNoLogo);
  p.answered &= uint8_t(~kAnsweredLaunched);
  p.joinTime = int32_t(Env_GetTicks());
  // The low four bits of the options hold the player count and the rest is kept: 0x0023 with 5
  // players becomes 0x0025.
  Player_SetInfoWord(&p, kNetInfoOptions,
                     uint16_t((Player_GetInfoWord(&p, kNetInfoOptions) & ~0xF) | (Gs().playerCount & 0xF)));
  // The password bit is rebuilt from the session password, so a bit left over from an earlier
  // session does not survive.
  const uint16_t flags = Player_GetInfoWord(&p, kNetInfoPasswordWord) & ~kNetInfoPasswordBit;
  Player_SetInfoWord(&p, kNetInfoPasswordWord, uint16_t(flags | (Gs().sessionPassword[0] ? kNetInfoPasswordBit : 0)));
  Player_SetInfoWord(&p, kNetInfoUnitsPerPlayer, kUnitsPerPlayerDefault);
  FillDisplayAndVersion(p);
  if (DERORUV_addplayer(Context(), &p.dpid, name, name, Gs().sessionPassword, 0, kDpProtocolVersion)) return 1;
  p.controller = kControllerNone;
  const char* text = Net_IsHostLocal() || Net_FindHostPlayer() == slot
                         ? "Direct Play failed to add new player.\n\nRecommended you go to previous screen and "
                           "re-create the game session.\n"
                         : "Direct Play failed to add new player.\n\nRecommended you go to previous screen and "
                           "re-join the game session.\n";
  Gui_MessageBox(&Gs().gui, Vks_Translate(text), 320, 1, 0);
  return 0;
}

// Enters a session player into the table. Either the DPID belongs to a slot claimed by
// Net_AddLocalPlayer and not yet in use, which is completed, or the first free slot becomes a
// remote player. The result is 1 even when nothing was added, so it does not tell whether the
// player got a slot.
int Net_AddPlayer(int32_t dpid) {
  int index = Net_PlayerIndexFromDpid(dpid);
  if (index < kPlayerSlots) {
    const Player& p = Slot(index);
    // Already entered, or not a slot waiting for its local player. This makes a repeated call for
    // the same DPID harmless to the player count.
    if (p.inUse || (p.controller != kControllerHuman && p.controller != kControllerComputer)) return 1;
  } else {
    // A closed slot is passed over even though nobody is in it, so closing slots limits how many
    // players can enter.
    for (index = 0; index < kPlayerSlots; ++index)
      if (!Slot(index).inUse && Slot(index).controller != kControllerClosed && !KindSet(Slot(index))) break;
    if (index == kPlayerSlots) return 1;
    Slot(index).controller = kControllerRemote;
  }
  Player& p = Slot(index);
  const uint8_t kind = p.controller;
  char name[kPlayerNameSize], second[kPlayerNameSize];
  // The names are gathered before Player_InitSlot and written back after it, so they do not depend
  // on what the initialisation leaves in the slot. Without a connected service the slot's present
  // names are kept.
  std::snprintf(name, sizeof name, "%s", dpid == -1 ? "COMPUTER" : p.name);
  std::snprintf(second, sizeof second, "%s", dpid == -1 ? "COMPUTER" : p.secondName);
  if (dpid != -1 && Context()->service && !SessionNames(dpid, name, second)) return 1;
  Player_InitSlot(index, kind);
  std::memcpy(p.name, name, sizeof name);
  std::memcpy(p.secondName, second, sizeof second);
  p.leaveReason = 0;
  p.dpid = dpid;
  p.lastHeard = int32_t(Env_GetTicks());
  ++Gs().playerCount;
  if (IsNetworkGame()) Net_BroadcastPlayerInfo();
  // The first player in the table is not reported; reports begin with the second.
  if (InMultiplayer() && Gs().playerCount > 1) Reporter_Report(kReportPlayerJoined);
  return 1;
}

// Takes a player out of the game. Before the launch its slot is freed in every case. After the
// launch only a remote player's slot is freed, while a local one keeps its controller and DPID so
// that a leave reason can still be held for it.
void Net_RemovePlayer(int32_t dpid) {
  const int index = Net_PlayerIndexFromDpid(dpid);
  if (index >= kPlayerSlots || !Net_IsUsablePlayer(Slot(index))) return;
  Player& p = Slot(index);
  // Local players forget their stance towards this slot in both directions, or the next player to
  // get the slot would inherit the alliance.
  for (int i = 0; i < kPlayerSlots; ++i) {
    if (!Net_IsLocalPlayer(&Slot(i))) continue;
    Slot(i).alliances[index] = 0;
    Slot(i).netSlots[index] = 0;
  }
  if (Gs().units) Unit_KillAllOfPlayer(index);
  // Both facts are read before the slot is cleared, because Net_IsLocalPlayer looks at inUse and
  // controller, which are reset below.
  const bool local = Net_IsLocalPlayer(&p);
  const bool wasHost = Player_GetInfoWord(&p, kNetInfoFlags) & kNetInfoHostBit;
  if (!Launched() || !local) {
    // The session is told only about a local player who leaves before the launch. A remote player
    // is dropped from this table alone.
    if (!Launched() && local) DERORUV_removeplayer(&Gs().netContext, dpid);
    p.controller = kControllerNone;
    p.inUse = 0;
    p.dpid = -1;
    p.machineNumber = 0;
  }
  // The check keeps the count from going below zero.
  if (Gs().playerCount) --Gs().playerCount;
  for (int i = 0; i < kPlayerRecords; ++i) p.alliances[i] = p.netSlots[i] = 0;
  if (InMultiplayer()) Reporter_Report(kReportPlayerLeft);
  // The host role passes on only in a launched game. Before that the session is left without a
  // host.
  if (!Launched() || !wasHost) return;
  // The host role passes to the in-use player (remote, or local human) with the highest DPID.
  int next = kNoSlot;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& q = Slot(i);
    // Computer players cannot take over. With remote players 5 and 9 and a computer player 12,
    // player 9 becomes the host.
    if (i == index || !q.inUse || (q.controller != kControllerRemote && q.controller != kControllerHuman)) continue;
    if (next == kNoSlot || q.dpid > Slot(next).dpid) next = i;
  }
  // A local host keeps its slot after the launch, so with the bit still set Net_FindHostPlayer
  // could go on finding the player who left.
  Player_SetInfoWord(&p, kNetInfoFlags, Player_GetInfoWord(&p, kNetInfoFlags) & ~kNetInfoHostBit);
  if (next != kNoSlot)
    Player_SetInfoWord(&Slot(next), kNetInfoFlags, Player_GetInfoWord(&Slot(next), kNetInfoFlags) | kNetInfoHostBit);
}

// Announces that a player leaves, removes it and records the reason. A local human takes every
// local player along, a local computer leaves alone, and a remote human takes the others with its
// machine number along. For a player who already has a reason nothing is sent, only the reason is
// replaced, and the result is 0.
int Net_SetLeaveReason(int32_t dpid, int reason) {
  const int index = Net_PlayerIndexFromDpid(dpid);
  if (index >= kPlayerSlots) return 0;
  Player& p = Slot(index);
  uint8_t m[6] = {kMsgLeaveReason};
  m[5] = uint8_t(reason);
  int result = 0;
  if (p.controller == kControllerHuman && !p.leaveReason) {
    // Every notice goes out before the first leave reason is set: a player who has left may
    // not send any more.
    const int32_t first = Net_GetLocalPlayerDpid();
    for (int i = 0; i < kPlayerSlots; ++i) {
      if (!Net_IsLocalPlayer(&Slot(i))) continue;
      Bytes_PutU32(m + 1, uint32_t(Slot(i).dpid));
      Net_SendToAll(first, m, sizeof m);
    }
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& q = Slot(i);
      if (!Net_IsLocalPlayer(&q)) continue;
      Net_RemovePlayer(q.dpid);
      q.leaveReason = uint8_t(reason);
    }
    result = 1;
  } else if (p.controller == kControllerComputer && !p.leaveReason) {
    Bytes_PutU32(m + 1, uint32_t(dpid));
    // Sent before the removal, since the notice goes out under the player's own DPID, which
    // Net_RemovePlayer gives up before the launch.
    Net_SendToAll(dpid, m, sizeof m);
    Net_RemovePlayer(dpid);
    result = 1;
  } else if (p.controller == kControllerRemote && !p.leaveReason) {
    Bytes_PutU32(m + 1, uint32_t(dpid));
    result = Net_SendToAll(Net_GetLocalPlayerDpid(), m, sizeof m);
    // A copy is needed because p is one of the slots removed in the loop, and Net_RemovePlayer
    // sets its machineNumber to 0. A number of 0 means none was assigned, and then only the named
    // player is removed.
    const int32_t machine = p.machineNumber;
    if (InfoByte(p, kNetInfoController) == kNetInfoHuman && machine) {
      for (int i = 0; i < kPlayerSlots; ++i) {
        Player& q = Slot(i);
        if (!KindSet(q) || q.machineNumber != machine || Net_IsLocalPlayer(&q)) continue;
        Net_RemovePlayer(q.dpid);
        q.leaveReason = uint8_t(reason);
      }
    } else {
      Net_RemovePlayer(dpid);
    }
  }
  p.leaveReason = uint8_t(reason);
  return result;
}

const char* Net_RejectReasonText(int reason) {
  switch (reason) {
    // Null means there is no reason to show, and Net_OnWindowClose then quits without a text.
    // Numbers without a case of their own, such as 1 and 2, get the general text.
    case 0: return nullptr;
    case 3: return "The game is closed";
    case 4: return "You did not have the correct password";
    case 5: return "The game is full";
    case 6: return "You have lost connection with the game";
    case 7: return "You need a unit you don't have for this game";
    case 8: return "You need a newer version of the game to enter";
    case 9: return "No watching is allowed for this game";
    case 10: return "The creator has left the game";
    default: return "You were rejected from the game";
  }
}

void Net_BroadcastPlayerInfo() {
  if (!IsNetworkGame()) return;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Net_IsLocalPlayer(&Slot(i))) SendInfoAndTeam(Slot(i));
  // Players still without a machine number are asked for again at each broadcast, so a request
  // that got no answer is repeated.
  Net_RequestMachineNumbers();
  PumpWhenPacing();
}

// Gets machine numbers for the players who have none, outside a running game only. The host gives
// its own players number 1 directly, and other machines ask the host.
void Net_RequestMachineNumbers() {
  if (Gs().gameMode == kModeInGame) return;
  const bool hostLocal = Net_IsHostLocal();
  const int32_t host = Net_GetHostDpid();
  const int32_t from = Net_GetLocalPlayerDpid();
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Slot(i);
    if (!Net_IsUsablePlayer(p) || p.machineNumber) continue;
    // The second byte tells the host whether it may assign a number (1) or only report one it
    // already has (0, for remote players). Then come the player's DPID and that of an owner, or -1
    // for none.
    uint8_t m[10] = {kMsgMachineNumberRequest, 1};
    Bytes_PutU32(m + 2, uint32_t(p.dpid));
    Bytes_PutU32(m + 6, uint32_t(-1));
    if (p.controller == kControllerRemote) {
      m[1] = 0;
    } else if (hostLocal) {
      p.machineNumber = 1;
      continue;
    } else if (p.controller == kControllerComputer) {
      // A joiner's computer player names the local player as its owner, so the host gives both the
      // same machine number.
      Bytes_PutU32(m + 6, uint32_t(Slot(Gs().localPlayer % kPlayerSlots).dpid));
    }
    if (host != -1) Net_SendToPlayer(from, host, m, sizeof m);
  }
}

// Answered only where the host is local. The owner's number comes first, then the number the
// player already has, then the lowest free one from 1 to 10: with 1 and 3 in use the answer is 2.
void Net_ReceiveMachineNumberRequest(const uint8_t* m, int) {
  const int hostSlot = Net_FindHostPlayer();
  if (hostSlot >= kPlayerSlots || !Net_IsLocalPlayer(&Slot(hostSlot))) return;
  Player* p = SlotOf(Bytes_GetS32(m + 2));
  if (!p) return;
  int32_t number = p->machineNumber;
  if (m[1]) {
    const Player* owner = SlotOf(Bytes_GetS32(m + 6));
    if (owner && Net_IsUsablePlayer(*owner)) {
      number = owner->machineNumber;
    } else if (!number) {
      for (int n = 1; n <= 10 && !number; ++n) {
        bool taken = false;
        for (int i = 0; i < kPlayerSlots; ++i) taken |= Net_IsUsablePlayer(Slot(i)) && Slot(i).machineNumber == n;
        if (!taken) number = n;
      }
    }
  }
  // Nothing is sent while the number is still 0, as when the owner has none yet or all ten are
  // taken. The asking machine tries again with its next request.
  if (!number) return;
  p->machineNumber = number;
  uint8_t answer[6] = {kMsgMachineNumber};
  Bytes_PutU32(answer + 1, uint32_t(p->dpid));
  answer[5] = uint8_t(number);
  Net_SendToAll(Slot(hostSlot).dpid, answer, sizeof answer);
}

void Net_ReceiveMachineNumber(const uint8_t* m, int) {
  Player* p = SlotOf(Bytes_GetS32(m + 1));
  // Accepts just the range the host hands out, so 0, which stands for "no number", cannot
  // overwrite one.
  if (p && m[5] >= 1 && m[5] <= 10) p->machineNumber = m[5];
}

int Net_IsLogoFree(int32_t dpid, int logo) {
  if (logo < 0 || logo > 9) return 0;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = Slot(i);
    // The player's own slot is skipped, so asking again for the logo it already has succeeds.
    if (KindSet(p) && p.dpid != dpid && InfoByte(p, kNetInfoLogo) == logo) return 0;
  }
  return 1;
}

// Gives the player the wanted logo or the next one up that nobody else holds, going round from 9
// to 0: with 8 and 9 held, a wish for 8 ends at 0. If all ten are held, the search comes back to
// the wanted one and grants it.
int Net_AssignFreeLogo(int32_t from, int32_t to, int logo) {
  // Brings any number into 0 to 9. The remainder of a negative number is negative in C++, so -3
  // becomes 7 only through the added 10.
  int chosen = ((logo % 10) + 10) % 10;
  for (int tries = 0; tries < 10; ++tries, chosen = (chosen + 1) % 10) {
    bool held = false;
    for (int i = 0; i < kPlayerSlots; ++i) {
      const Player& p = Slot(i);
      held |= KindSet(p) && p.controller != kControllerClosed && p.dpid != to && InfoByte(p, kNetInfoLogo) == chosen;
    }
    if (!held) break;
  }
  Player* target = SlotOf(to);
  if (target && target == &Slot(Gs().localPlayer % kPlayerSlots)) {
    SetInfoByte(*target, kNetInfoLogo, uint8_t(chosen));
    return 1;
  }
  const uint8_t m[2] = {kMsgLogoGranted, uint8_t(chosen)};
  const int result = Net_SendToPlayer(from, to, m, sizeof m);
  // With pacing on, the grant is noted here at once, so the next request already sees the logo as
  // held. Otherwise it reaches this table with the info block that the receiver broadcasts after
  // the grant.
  if (result && g_sendPacing && target) {
    SetInfoByte(*target, kNetInfoLogo, uint8_t(chosen));
    NetPace_PumpQueues(1);
  }
  return result;
}

// The host settles its own wish on the spot. For others the result only tells whether the request
// was sent, and the logo comes with the host's answer. While no host is known the request goes to
// everyone, and only the host responds to it.
int Net_RequestLogo(int logo) {
  Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  if (Player_GetInfoWord(&local, kNetInfoFlags) & kNetInfoHostBit) {
    if (Net_IsLogoFree(local.dpid, logo)) SetInfoByte(local, kNetInfoLogo, uint8_t(logo));
    else Net_AssignFreeLogo(local.dpid, local.dpid, logo);
    return 1;
  }
  const uint8_t m[2] = {kMsgLogoRequest, uint8_t(logo)};
  const int32_t host = Net_GetHostDpid();
  const int result =
      host == -1 ? Net_SendToAll(local.dpid, m, sizeof m) : Net_SendToPlayer(local.dpid, host, m, sizeof m);
  PumpWhenPacing();
  return result;
}

void Net_ReceiveLogoRequest(const uint8_t* m, int sender) {
  const Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  if (!(Player_GetInfoWord(&local, kNetInfoFlags) & kNetInfoHostBit)) return;
  const int32_t from = Net_GetLocalHumanDpid();
  if (Net_IsLogoFree(Slot(sender).dpid, m[1])) {
    const uint8_t answer[2] = {kMsgLogoGranted, m[1]};
    Net_SendToPlayer(from, Slot(sender).dpid, answer, sizeof answer);
    PumpWhenPacing();
  } else {
    // A number above 9 also ends up here, because Net_IsLogoFree refuses it; 12 is then treated as
    // a wish for 2.
    Net_AssignFreeLogo(from, Slot(sender).dpid, m[1]);
  }
}

void Net_ReceiveLogoGranted(const uint8_t* m, int receiver) {
  if (m[1] > 9) return;
  SetInfoByte(Slot(receiver), kNetInfoLogo, m[1]);
  // Only the local player's new logo is passed on to the peers, since each machine sends the info
  // blocks of its own players.
  if (receiver == Gs().localPlayer % kPlayerSlots && IsNetworkGame()) Net_BroadcastPlayerInfo();
  SetRefresh();
}

void Net_ReceivePlayerInfo(const uint8_t* m, int sender) {
  // A peer describes only itself: the block's DPID must be the sender's.
  Player* p = SlotOf(Bytes_GetS32(m + 1 + kNetInfoDpid));
  if (p && p == &Slot(sender) && p->inUse && p->controller == kControllerRemote && p->info)
    std::memcpy(p->info, m + 1, kPlayerNetInfoSize);
  // Runs even when the block was ignored.
  Net_CheckSharedMachines();
}

int Net_SendPlayerTeam(const Player* player) {
  // Each machine announces the teams of its own players only, which matches the sender check in
  // Net_ReceivePlayerTeam.
  if (!Net_IsLocalPlayer(player)) return 0;
  uint8_t m[6] = {kMsgPlayerTeam};
  Bytes_PutU32(m + 1, uint32_t(player->dpid));
  m[5] = player->team;
  const int result = Net_SendToAll(player->dpid, m, sizeof m);
  PumpWhenPacing();
  return result;
}

void Net_ReceivePlayerTeam(const uint8_t* m, int sender) {
  Player* p = SlotOf(Bytes_GetS32(m + 1));
  if (!p || p != &Slot(sender)) return;  // a peer sets only its own team
  p->team = m[5];
  if (!Launched()) SetRefresh();
}

void Net_ReceiveSlotTable(const uint8_t* m) {
  // The entries are 32-bit values right after the type byte, so slot 3 is read from byte 13. The
  // message must hold one for every slot.
  for (int i = 0; i < kPlayerSlots; ++i) Gs().netMessages.slotTable[i] = Bytes_GetS32(m + 1 + 4 * i);
  SetRefresh();
}

int32_t Net_GetSlotTableEntry(int slot) {
  return slot >= 0 && slot < kPlayerSlots ? Gs().netMessages.slotTable[slot] : 0;
}

// Sets the stance of one player towards another. In a slot, alliances holds the player's own
// stance towards others and netSlots the stance of others towards it, so one change touches both
// sides. A computer player answers in kind, and force makes the change mutual for any player.
int Net_SetAlliance(int32_t from, int32_t to, int allied, int32_t force) {
  const int ia = Net_PlayerIndexFromDpid(from), ib = Net_PlayerIndexFromDpid(to);
  if (ia >= kPlayerSlots || ib >= kPlayerSlots) return 0;
  Player* a = &Slot(ia);
  Player* b = &Slot(ib);
  const uint8_t value = allied ? 1 : 0;
  if (Net_IsLocalPlayer(a)) {
    a->alliances[ib] = value;
    const bool remoteComputer =
        b->controller == kControllerRemote && InfoByte(*b, kNetInfoController) == kNetInfoComputer;
    // The other side's answer is entered at once where it is certain, as for a computer or a
    // forced change. A remote human's stance is left alone until that player announces it.
    if (b->controller == kControllerComputer || remoteComputer || force) a->netSlots[ib] = value;
  }
  int result;
  // With the other player on this machine the change is complete here. Otherwise a message carries
  // both DPIDs, the stance and force to that player's machine.
  if (Net_IsLocalPlayer(b)) {
    b->netSlots[ia] = value;
    if (b->controller == kControllerComputer || force) b->alliances[ia] = value;
    result = 1;
  } else {
    uint8_t m[14] = {kMsgAlliance};
    Bytes_PutU32(m + 1, uint32_t(from));
    Bytes_PutU32(m + 5, uint32_t(to));
    m[9] = value;
    Bytes_PutU32(m + 10, uint32_t(force));
    result = Net_SendToPlayer(from, to, m, sizeof m);
    PumpWhenPacing();
  }
  if (InMultiplayer()) Reporter_Report(kReportAlliance);
  return result;
}

void Net_ReceiveAlliance(const uint8_t* m, int sender) {
  const int32_t from = Bytes_GetS32(m + 1);
  const int ib = Net_PlayerIndexFromDpid(Bytes_GetS32(m + 5));
  // Only the player who changes its stance may announce it.
  if (Net_PlayerIndexFromDpid(from) != sender || ib >= kPlayerSlots) return;
  Player* a = &Slot(sender);
  Player* b = &Slot(ib);
  if (m[9]) Sound_PlayByName("Ally");
  if (Net_IsLocalPlayer(b)) {
    // The other player is local here, so this call only records the stance and sends no message.
    // That keeps the two machines from answering each other without end.
    Net_SetAlliance(from, b->dpid, m[9], Bytes_GetS32(m + 10));
    if (Launched()) NetGui_ShowLiveAlliances();
    else SetRefresh();
  }
  // Net_SetAlliance writes alliances only for a local player, so the remote sender's own stance is
  // recorded here.
  a->alliances[ib] = m[9] ? 1 : 0;
}

int Net_SendAreYouThere(int32_t fromDpid, int32_t toDpid) {
  const uint8_t m[1] = {kMsgAreYouThere};
  // A target of 0 stands for all players.
  return toDpid == 0 ? Net_SendToAll(fromDpid, m, 1) : Net_SendToPlayer(fromDpid, toDpid, m, 1);
}
void Net_SendAreYouThere(int32_t fromDpid) { Net_SendAreYouThere(fromDpid, 0); }

namespace {
// A peer speaks for the players of its own machine; the host also for any player it rejects.
bool SpeaksFor(int sender, const Player& named) {
  // Machine number 0 means none assigned yet, so two players without a number do not count as
  // sharing a machine.
  const int32_t machine = Slot(sender).machineNumber;
  return &named == &Slot(sender) || (machine && named.machineNumber == machine) || sender == Net_FindHostPlayer();
}
}  // namespace

void Net_ReceiveLeaveReason(const uint8_t* m, int sender) {
  const int32_t dpid = Bytes_GetS32(m + 1);
  const Player* p = SlotOf(dpid);
  // For a remote player this sends the notice on to all. It dies out because a machine that has
  // already dealt with the leave no longer finds the DPID or sees a reason already set.
  if (p && SpeaksFor(sender, *p)) Net_SetLeaveReason(dpid, m[5]);
}

void Net_ReceiveDisconnected(const uint8_t* m, int sender) {
  const int32_t dpid = Bytes_GetS32(m + 1);
  Player* p = SlotOf(dpid);
  if (!p || !SpeaksFor(sender, *p)) return;
  char line[96];
  // The translated text is itself the format, so every translation must keep exactly one %s for
  // the name. The name is read here, before the slot may be freed.
  std::snprintf(line, sizeof line, Vks_Translate("Player %s has disconnected"), p->name);
  Player_AddMessage(line, 4, 0, sender);
  const uint16_t load = Game_LoadFlags().load();
  // True when the loading thread was never started or has finished. A local player is removed only
  // then, while a remote one is removed in any case.
  const bool loadIdle = !(load & kLoadThreadStarted) || (load & kLoadThreadDone);
  // Worked out before the removal, which before the launch clears the controller and DPID that are
  // compared here.
  const bool firstHuman = p->controller == kControllerHuman && Net_GetLocalHumanDpid() == dpid;
  uint8_t relay[5] = {kMsgPlayerDisconnected};
  Bytes_PutU32(relay + 1, uint32_t(dpid));
  if (p->controller == kControllerRemote || loadIdle) Net_RemovePlayer(dpid);
  Net_SendToAll(Net_GetLocalPlayerDpid(), relay, sizeof relay);
  // When the first local human is the one reported as disconnected, the game ends on this machine
  // and does not count as won.
  if (firstHuman) {
    Gs().gameFlags |= kGameFlagGameOver;
    Gs().gameFlags &= uint16_t(~kGameFlagWon);
  }
}

void Net_LeaveAllLocalPlayers() {
  if (!IsNetworkGame()) return;
  for (int i = 0; i < kPlayerSlots; ++i)
    if (Net_IsLocalPlayer(&Slot(i))) Net_RemovePlayer(Slot(i).dpid);
  // Comes after the loop, because each removal may still send a "player left" report.
  Reporter_Terminate();
}

void Net_EndSession() {
  if (!IsNetworkGame()) return;
  PumpWhenPacing();
  // The score reporter releases the connection itself when it ends.
  if (!Reporter_IsLoaded()) DERORUV_uninitmultiplay(&Gs().netContext);
  // Clearing the flag makes a second call return at once, so the connection is not released twice.
  Gs().networkFlags &= uint16_t(~kNetFlagNetworkGame);
}

// The local players leave while the session is still open, and only then is it quit. The closing
// text follows from the local player's leave reason, which the removal does not change.
void Net_OnWindowClose() {
  Net_LeaveAllLocalPlayers();
  DERORUV_quitgame(&Gs().netContext);
  Env_SetCloseHandler(nullptr, 0);
  Gs().gameFlags |= kGameFlagGameOver;
  const char* text = Net_RejectReasonText(Slot(Gs().localPlayer % kPlayerSlots).leaveReason);
  Env_Quit(text ? Vks_Translate(text) : nullptr);
}

void Net_LeaveAndQuit() {
  // Queued messages, such as a leave notice, go out before the session is closed.
  NetPace_PumpQueues(1);
  Net_OnWindowClose();
}

void Net_ShowPlayerLeftMessage(const Player* player) {
  static const char* const kTexts[8] = {
      "has left the scene",  "has been shown the door", "has gone to a better place", "has bowed out",
      "has terminated",      "has been eradicated",     "has been liquidated",        "has been obliterated"};
  // The mask gives 0 to 7, one for each of the eight texts. A change in their number needs a
  // change here.
  const char* text = Vks_Translate(kTexts[Rand_Next() & 7]);
  char line[96];
  std::snprintf(line, sizeof line, "%s %s", player->name, text);
  // The slot index is the distance from the start of the table, so player must point into that
  // table and not to a copy.
  Player_AddMessage(line, 4, 0, int(player - g_gameState->players));
}

// Builds the session name and four 32-bit values that describe the game to others. The name needs
// 32 bytes: the game name from 0, the text at the start of the local info block from 16, spaces
// between and a zero at 31. The fixed positions let a reader split it again.
void Net_BuildSessionFields(char* name, uint32_t* user1, uint32_t* user2, uint32_t* user3, uint32_t* user4) {
  Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  std::memset(name, ' ', 31);
  name[31] = 0;
  const size_t gameLength = strnlen(Gs().gameName, 16);
  std::memcpy(name, Gs().gameName, gameLength);
  if (local.info) {
    std::memcpy(name + 16, local.info, strnlen(reinterpret_cast<const char*>(local.info), 15));
    const uint16_t options = Player_GetInfoWord(&local, kNetInfoOptions);
    // Updates the local player's block itself, not a copy, so the player count and version are
    // current before the four values are read from it.
    Player_SetInfoWord(&local, kNetInfoOptions, uint16_t((options & ~0xF) | (Gs().playerCount & 0xF)));
    local.info[kNetInfoVersion] = Gs().header.versionMajor;
    local.info[kNetInfoVersion + 1] = Gs().header.versionMinor;
  }
  // Without an info block the four values are all 0. Otherwise they are the block's 16 bytes from
  // 153 to 168.
  const uint8_t none[kPlayerNetInfoSize] = {};
  const uint8_t* info = local.info ? local.info : none;
  *user1 = Bytes_GetU32(info + 153);
  *user2 = Bytes_GetU32(info + 157);
  *user3 = Bytes_GetU32(info + 161);
  *user4 = Bytes_GetU32(info + 165);
}

// Sends the description again with the present player count and settings, so it has to be called
// after a change that others should see, such as closing the game.
void Net_UpdateSessionDescription() {
  char name[32];
  uint32_t user[4];
  Net_BuildSessionFields(name, &user[0], &user[1], &user[2], &user[3]);
  const Player& local = Slot(Gs().localPlayer % kPlayerSlots);
  const uint32_t flags = (Player_GetInfoWord(&local, kNetInfoOptions) & kNetInfoClosedBit) ? 0x20 : 0;
  DERORUV_updategameinfo(&Gs().netContext, name, "", user[0], user[1], user[2], user[3], flags);
}
