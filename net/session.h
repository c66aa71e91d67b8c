// Session players: the ten player slots kept in step with the players of the network session,
// the leave reasons, the host role, and the small control protocols of the battle room (player
// information, team bytes, logos, machine numbers, alliances, are-you-there).
#pragma once
#include <cstdint>

struct Player;

constexpr int kNoSlot = 10;
constexpr uint8_t kControllerClosed = 4;
constexpr uint8_t kAnsweredThere = 0x01;
constexpr uint8_t kMultiSetupRefresh = 0x01;  // asks the open multiplayer screen to refresh
constexpr int kNetInfoPasswordWord = 157;     // u16, bit 0 a password is set
constexpr uint16_t kNetInfoPasswordBit = 0x0001;
constexpr uint16_t kNetInfoClosedBit = 0x0010;  // option bit 4: started, no more joiners
constexpr uint16_t kNetInfoFixedStartBit = 0x4000;
constexpr uint16_t kNetInfoShareMetalBit = 0x0002;  // bits of the flag word
constexpr uint16_t kNetInfoShareEnergyBit = 0x0004;
constexpr uint16_t kNetInfoShareMappingBit = 0x0020;
constexpr uint16_t kNetInfoShareRadarBit = 0x0040;
constexpr int kNetInfoDpid = 144;
constexpr int kNetInfoVersion = 167;
constexpr int kNetInfoUnitsPerPlayer = 165;
constexpr uint8_t kNetInfoHuman = 1;
constexpr uint8_t kNetInfoComputer = 2;
constexpr uint8_t kNoLogo = 255;

// Slot look-ups (slots 0..9 in order; a slot "has its kind set" when its controller is not 0).
// DPID of the first in-use slot of kind 1 or 2; -1 if none.
int32_t Net_GetLocalPlayerDpid();
// DPID of the first in-use local human; -1 if none.
int32_t Net_GetLocalHumanDpid();
// Index of the first slot with its kind set and that DPID; 10 for -1 or none.
int Net_PlayerIndexFromDpid(int32_t dpid);
// The slot's DPID when its kind is set, else -1 (index 10 gives -1).
int32_t Net_PlayerDpidByIndex(int index);
// The slot 0..9 of the first player whose info block has the host bit, 10 when none; and that
// player's network id, -1 when none.
int Net_FindHostPlayer();
int32_t Net_GetHostDpid();
// Whether the host slot is in use and local.
bool Net_IsHostLocal();
// In use, of kind 1 to 3 and with a player index.
bool Net_IsUsablePlayer(const Player& player);
// In use and of kind 1 or 2.
bool Net_IsLocalPlayer(const Player* player);
// In use, of kind 1 to 3, with a player index and still in the game: no leave reason, and live
// units or never any.
bool Net_TakesPart(const Player& player);
// Whether dpid is an in-use local slot (kind 1 or 2) without a leave reason.
bool Net_IsSendingLocal(int32_t dpid);
// Whether dpid is an in-use remote player of the session (kind 3) that plays, not watches.
bool Net_IsPlayingRemote(int32_t dpid);
// Whether the player's info block says human (local kind 1, or remote with controller 1).
bool Net_IsHuman(const Player& player);
// Human players (local or remote) in use with a player number, still playing and not watching.
int Net_CountActiveHumans();
// Local computer players in use and still playing.
int Net_CountLocalComputers();

// A player that the session announces; always 1.
int Net_AddPlayer(int32_t dpid);
// Removes a player from the game: its alliances, its units, and (before the launch, or for a
// remote player) its slot; after the launch a leaving host hands the host bit on.
void Net_RemovePlayer(int32_t dpid);
// The player leaves with the reason (0x1b); 0 when the DPID has no slot.
int Net_SetLeaveReason(int32_t dpid, int reason);
// The text of a leave or reject reason (untranslated); null for 0.
const char* Net_RejectReasonText(int reason);
// Sends every local player's info block (0x20) and team (0x24) to all, then asks for machine
// numbers; in a network game only.
void Net_BroadcastPlayerInfo();
void Net_RequestMachineNumbers();
int Net_RequestLogo(int logo);
int Net_IsLogoFree(int32_t dpid, int logo);
int Net_AssignFreeLogo(int32_t from, int32_t to, int logo);
int Net_SetAlliance(int32_t from, int32_t to, int allied, int32_t force);
int Net_SendPlayerTeam(const Player* player);
// 0x06 from the player to the player with DPID to, or to all for 0 (the one-argument form).
int Net_SendAreYouThere(int32_t fromDpid, int32_t toDpid);
void Net_SendAreYouThere(int32_t fromDpid);
// In a network game: every local player leaves; the session's score reporting ends.
void Net_LeaveAllLocalPlayers();
// In a network game: a forced pump, the wrapper released, the network game bit cleared.
void Net_EndSession();
// Leaves the session and quits with the local leave reason's text.
void Net_LeaveAndQuit();
// The window-close handler outside a game: leaves the session and quits.
void Net_OnWindowClose();
// The notice that a player has left, one of eight texts at random, in the message log.
void Net_ShowPlayerLeftMessage(const Player* player);
// The battle room's slot table (message 0x26) entry of a slot 0..9: -1 closed, the DPID of its
// player, else 0.
int32_t Net_GetSlotTableEntry(int slot);
// The 32-byte session name and the four user words from the local player's block.
void Net_BuildSessionFields(char* name, uint32_t* user1, uint32_t* user2, uint32_t* user3, uint32_t* user4);
void Net_UpdateSessionDescription();

// Receivers' actions (the sender's and receiver's slot indices are usable players).
void Net_ReceiveLogoRequest(const uint8_t* m, int sender);
void Net_ReceiveLogoGranted(const uint8_t* m, int receiver);
void Net_ReceiveLeaveReason(const uint8_t* m, int sender);
void Net_ReceiveDisconnected(const uint8_t* m, int sender);
void Net_ReceivePlayerInfo(const uint8_t* m, int sender);
void Net_ReceiveMachineNumberRequest(const uint8_t* m, int sender);
void Net_ReceiveMachineNumber(const uint8_t* m, int sender);
void Net_ReceiveAlliance(const uint8_t* m, int sender);
void Net_ReceivePlayerTeam(const uint8_t* m, int sender);
void Net_ReceiveSlotTable(const uint8_t* m);

// The multiplayer set-up region, cleared at each game start: one ready flag per player slot
// (message 0x15 sets the sender's), one start-position acknowledgement per slot (0x1f), the
// start positions the host assigned (-1 none) and whether it has assigned them.
struct NetSetupState {
  int32_t ready[10];
  int32_t startAck[10];
  int32_t startPosition[10];
  int32_t positionsAssigned;
};
