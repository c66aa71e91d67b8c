// The packet condenser: one paced frame becomes one packet and back. A packet is
//   [0] kind: 3 the raw frame, 4 the frame packed with the LZ77 coder;
//   [1..2] u16 sum, modulo 65536, of the bytes [3 .. n-4] as sent;
//   [3 .. n-1] the payload, whose bytes [3 .. n-4] are combined (exclusive or) with the low
//   8 bits of their position. The last 3 bytes are neither combined nor summed.
// The combining hides nothing; it only keeps the two ends in step. A packet whose first byte
// is neither 3 nor 4 is handed on unchanged.
#pragma once
#include <cstdint>
#include <vector>

struct NetContext;

constexpr uint8_t kCondensedRaw = 3;
constexpr uint8_t kCondensedPacked = 4;
constexpr uint32_t kCondenserUnpackSize = 28000;
constexpr uint32_t kCondenserBufferSize = 2800;  // BUFFER_ACC_SIZE
constexpr uint32_t kCondenserMinPacked = 13;

struct NetCondenser {
  std::vector<uint8_t> unpack;  // receiving: the unpacked frame
  int32_t kept;                 // receiving: the unpacked frame waits for a larger buffer
  int32_t unpackedSize;
  std::vector<uint8_t> accumulate;  // sending: the gathered frame
  std::vector<uint8_t> packet;      // sending: the packet being built
  uint8_t count;                    // frames gathered since the last send
  int32_t accumulatedSize;
  int32_t destination;  // DPID of the next send
};

// The two condensers of the run.
NetCondenser& NetCondenser_Sending();
NetCondenser& NetCondenser_Receiving();

// Builds the packet of a frame: packed when that pays and compression is on.
void NetCondenser_Build(const uint8_t* frame, uint32_t size, int compressionOff, std::vector<uint8_t>* packet);
// Unpacks a condensed packet into out (at most kCondenserUnpackSize bytes); false when it is
// damaged (too short, a wrong sum, a packed stream that does not unpack within the limit).
bool NetCondenser_Unpack(const uint8_t* packet, uint32_t size, std::vector<uint8_t>* out);

// Gathers the frame for the next send to DPID to.
void NetCondenser_Gather(NetCondenser* condenser, const uint8_t* frame, int32_t size, int32_t to);
// Builds and sends the gathered frame from DPID from; the wrapper's result (0: sent or dropped
// by the drop rate).
int32_t NetCondenser_Send(NetCondenser* condenser, NetContext* context, int32_t from);
// As DERORUV_receivepacket: one frame (or a system message, or a packet that is not condensed).
int32_t NetCondenser_Receive(NetCondenser* condenser, NetContext* context, uint8_t* destination, uint32_t* size);
