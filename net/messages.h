// Game messages: the send operations and the receive-and-dispatch loop. Stand-in: there is no
// network transport yet; sends go to an outbox and received messages come from an inbox,
// and only messages 0x05, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x11, 0x12, 0x14, 0x16 and
// 0x19 are dispatched; script calls are not sent.
#pragma once
#include <cstdint>
#include <vector>

struct NetMessage {
  int32_t from;  // sender DPID
  int32_t to;    // receiver DPID, -1 every player
  std::vector<uint8_t> bytes;
};

constexpr uint8_t kMsgChat = 0x05;
constexpr uint8_t kMsgShareResource = 0x16;
constexpr int kChatMessageLength = 65;
constexpr int kShareResourceLength = 17;
constexpr int32_t kShareEnergy = 1;
constexpr int32_t kShareMetal = 2;

// Sends a message from the local player with DPID from to every player; 1 or 0. Refused
// unless from is an in-use local player without a leave reason; outside a network game
// nothing is sent and the result is 1.
int Net_SendToAll(int32_t from, const uint8_t* bytes, int length);
// Sends a message from the local player with DPID from to the remote player with DPID to; 0
// outside a network game, from a slot that may not send, or to a player that is not a remote
// player of the session.
int Net_SendToPlayer(int32_t from, int32_t to, const uint8_t* bytes, int length);
// Message 0x16 from the giver's slot to the receiver's, when both slots are in use.
void Net_SendGiveEnergy(int giverIndex, int receiverIndex, float amount);
void Net_SendGiveMetal(int giverIndex, int receiverIndex, float amount);
// Message 0x05 with at most 64 characters of text from the local human player to everybody.
void Net_SendChat(const char* text);
struct Unit;
// Message 0x09 for a new unit to every player, from its owner.
void Net_SendUnitCreated(const Unit* unit);
// Message 0x12: the builder finished the unit.
void Net_SendUnitBuilt(const Unit* builder, const Unit* unit);
// Tells the other machines to start the unit's script function with the arguments. Stand-in:
// nothing is sent.
void Net_SendScriptCallByName(const Unit* unit, const char* name, int32_t count, int32_t value1, int32_t value2);
// The catalogue's fixed length of a message type, type byte included; 0 for a type without
// one (and for 0x2c, whose length is in its header). Stand-in: the catalogue's lengths alone.
uint32_t Net_MessageLength(uint8_t type);
// Receives and dispatches every waiting message; the number received (0 outside a network game).
int Net_ProcessMessages();

// The stand-in transport: what was sent, and messages that arrive from a peer.
std::vector<NetMessage>& Net_Outbox();
void Net_Deliver(int32_t from, const uint8_t* bytes, int length);
