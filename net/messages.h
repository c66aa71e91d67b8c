// Game messages: the catalogue of message types (fixed lengths and the game modes that accept
// each), the two send operations, the receive-and-dispatch loop with the DirectPlay system
// messages, and the builders of the world's messages.
#pragma once
#include <cstdint>
#include <vector>

#include "net/deroruv.h"

constexpr int kMsgTypeCount = 45;  // types 0x00 to 0x2c
constexpr uint8_t kMsgPing = 0x02;
constexpr uint8_t kMsgChat = 0x05;
constexpr uint8_t kMsgAreYouThere = 0x06;
constexpr uint8_t kMsgIAmHere = 0x07;
constexpr uint8_t kMsgScriptCall = 0x10;
constexpr uint8_t kMsgSound = 0x13;
constexpr uint8_t kMsgReady = 0x15;
constexpr uint8_t kMsgShareResource = 0x16;
constexpr uint8_t kMsgLogoRequest = 0x17;
constexpr uint8_t kMsgLogoGranted = 0x18;
constexpr uint8_t kMsgUnitSync = 0x1a;
constexpr uint8_t kMsgLeaveReason = 0x1b;
constexpr uint8_t kMsgPlayerDisconnected = 0x1c;
constexpr uint8_t kMsgStartPosition = 0x1e;
constexpr uint8_t kMsgStartPositionAck = 0x1f;
constexpr uint8_t kMsgPlayerInfo = 0x20;
constexpr uint8_t kMsgMachineNumberRequest = 0x21;
constexpr uint8_t kMsgMachineNumber = 0x22;
constexpr uint8_t kMsgAlliance = 0x23;
constexpr uint8_t kMsgPlayerTeam = 0x24;
constexpr uint8_t kMsgSlotTable = 0x26;
constexpr uint8_t kMsgPlayerStatistics = 0x28;
constexpr uint8_t kMsgStatisticsAck = 0x29;
constexpr uint8_t kMsgLoadProgress = 0x2a;
constexpr uint8_t kMsgUnitStateStream = 0x2c;

constexpr int kChatMessageLength = 65;
constexpr int kShareResourceLength = 17;
constexpr int kScriptCallLength = 22;
constexpr int32_t kShareEnergy = 1;
constexpr int32_t kShareMetal = 2;
constexpr int32_t kShareMapping = 3;

// Mode-mask bits of the catalogue.
constexpr uint32_t kMsgModeOther = 0x1;
constexpr uint32_t kMsgModeLoading = 0x2;
constexpr uint32_t kMsgModeInGame = 0x4;

constexpr uint32_t kPacketDataSize = 8192;

// The DirectPlay system message types and the wrapper's flat form of them are in net/deroruv.

// Traffic counters (index 1 sent, 0 received).
struct NetTraffic {
  uint32_t messageBytes[2];
  uint32_t typeCount[kMsgTypeCount][2];
  uint32_t typeBytes[kMsgTypeCount][2];
  uint32_t packets[2];
  uint32_t packetBytes[2];
  uint32_t wireBytes;
};

// The message layer's region of the game state; it lives from game initialisation to exit.
struct NetMessageState {
  uint32_t length[kMsgTypeCount];
  uint32_t modeMask[kMsgTypeCount];
  uint8_t* packetData;  // "PACKET DATA": the receive buffer and the control messages' scratch
  uint32_t packetSize;
  uint32_t messageLength;  // of the message the last receive placed in it
  int32_t sharedMachines;  // two players of the session share a computer
  int32_t heartbeatTime;   // timer time of the lobby heartbeat's last beat
  int32_t slotTable[10];   // the battle room's slots: DPID, 0 open, -1 closed
  uint8_t chatTarget;      // 0 everybody, 1 allies, 2 enemies, 3 chosen players
  uint8_t chosenPlayers[10];
  NetTraffic traffic;
};

// The catalogue's fixed length of a message type, type byte included (for 0x2c the least, its
// length is in its header); 0 for a type without one.
uint32_t Net_MessageLength(uint8_t type);
// Fills the catalogue, stamps the heartbeat and allocates the receive buffer; 0 when that fails.
int Net_InitMessageTable();
// Frees the receive buffer; in a network game pumps, releases the wrapper and ends the game.
void Net_FreeSession();
// Sends a message from the local player with DPID from to every player; 1 or 0. Refused
// unless from is an in-use local player without a leave reason; outside a network game
// nothing is sent and the result is 1. Players sharing a computer get one copy per machine.
int Net_SendToAll(int32_t from, const uint8_t* bytes, int length);
// Sends a message from the local player with DPID from to the remote player with DPID to; 0
// outside a network game, from a slot that may not send, to a player that is not an in-use
// remote player without a leave reason, or when the wrapper fails.
int Net_SendToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length);
// Takes one waiting message into the receive buffer (grown when it is too small); 1 or 0.
int Net_ReceiveMessage();
// Receives and dispatches every waiting message; the number received (0 outside a network
// game). A start-game message ends the call; what follows it waits for the next call.
int Net_ProcessMessages();
// Whether two in-use players with a player index share a machine number 1..10.
void Net_CheckSharedMachines();

// Message 0x16 from the giver's slot to the receiver's, when both slots take part.
void Net_SendGiveEnergy(int giverIndex, int receiverIndex, float amount);
void Net_SendGiveMetal(int giverIndex, int receiverIndex, float amount);
void Net_SendShareMapping(int giverIndex, int receiverIndex);
// Message 0x05 with at most 64 characters of text from the local human player, by the chat
// target (a text beginning with "+" goes to everybody).
void Net_SendChat(const char* text);
struct Unit;
// Message 0x09 for a new unit to every player, from its owner.
void Net_SendUnitCreated(const Unit* unit);
// Message 0x12: the builder finished the unit.
void Net_SendUnitBuilt(const Unit* builder, const Unit* unit);
// Message 0x10: the other machines start the unit's script function with the arguments. The
// by-name form sends nothing when the unit's script has no such function. 0 outside a
// network game, else the send result.
int Net_SendScriptCallByName(const Unit* unit, const char* name, int32_t count, int32_t value1, int32_t value2);
int Net_SendScriptCallByIndex(const Unit* unit, int32_t index);
int Net_SendScriptCallWithArgs(const Unit* unit, int32_t index, int32_t count, int32_t a1, int32_t a2, int32_t a3,
                               int32_t a4);
