// The DirectPlay wrapper. Stand-in: no DirectPlay session exists yet; packets sent are recorded
// in an outbox and packets received come from an inbox that tests (and the replay of another
// machine's outbox) fill.
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kDpOk = 0;
constexpr int32_t kDpErrBufferTooSmall = int32_t(0x8877001E);
constexpr int32_t kDpErrNoMessages = int32_t(0x887700BE);
constexpr int32_t kDpErrGeneric = int32_t(0x80004005);

// The wrapper's context: the ends of the last message received (sender 0 = DirectPlay itself).
struct NetContext {
  int32_t senderDpid;
  int32_t receiverDpid;
  uint8_t sessionDesc[80];  // DirectPlay's session description record
};

// Sends to the player with DPID to, or to every player for 0; 0 or a DirectPlay error.
int32_t DERORUV_sendpacket(NetContext* context, int32_t from, int32_t to, const uint8_t* bytes, int32_t length);
// Takes the next waiting message into buffer; kDpErrBufferTooSmall leaves the size needed in
// size, kDpErrNoMessages when nothing waits.
int32_t DERORUV_receivepacket(NetContext* context, uint8_t* buffer, uint32_t* size);
// Sets the guaranteed-send flag; the old value.
int32_t DERORUV_guaranteepackets(int32_t flag);
int32_t DERORUV_removeplayer(NetContext* context, int32_t dpid);
int32_t DERORUV_quitgame(NetContext* context);
int32_t DERORUV_uninitmultiplay(NetContext* context);
// Stand-in: the session description is kept for tests to read.
int32_t DERORUV_updategameinfo(NetContext* context, const char* name, const char* password, uint32_t user1,
                               uint32_t user2, uint32_t user3, uint32_t user4, uint32_t flags);

// The stand-in's test seam.
struct NetMessage {
  int32_t from;  // sender DPID
  int32_t to;    // receiver DPID, 0 every player
  std::vector<uint8_t> bytes;
  int32_t guaranteed = 1;
};
struct NetSessionInfo {
  char name[32];
  uint32_t user[4];
  uint32_t flags;
  int updates;
};
// What was sent, in order.
std::vector<NetMessage>& Net_Outbox();
// A message that arrives from a peer, addressed to the local player of this machine's game
// state at the time of the call (or to the given DPID).
void Net_Deliver(int32_t from, const uint8_t* bytes, int length);
void Net_DeliverTo(int32_t from, int32_t to, const uint8_t* bytes, int length);
// Makes the next send fail with a DirectPlay error (count sends).
void Net_FailNextSends(int count);
NetSessionInfo& Net_SessionInfo();
