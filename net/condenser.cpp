/*
 * Turns one gathered frame into one packet for the wrapper, and received packets back into frames.
 * Gather then Send on the sending condenser lead through Build; Receive on the receiving one leads
 * through Unpack. Build combines the payload first and sums it afterwards, so Unpack must check
 * the sum before it undoes the combining. Both directions must use the preset dictionary alike; it
 * is switched on only around the coder call.
 */
#include "net/condenser.h"

#include <algorithm>
#include <cstring>

#include "foundation/bytes.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/zblk.h"
#include "net/deroruv.h"
#include "net/gamesync.h"

namespace {

// Combines bytes [3 .. n-4] with their positions (its own inverse).
void Combine(uint8_t* p, uint32_t n) {
  // Adding 3 to i instead of subtracting it from n keeps a short n from wrapping: n = 10 covers
  // bytes 3 to 6, n of 6 or less covers nothing.
  for (uint32_t i = 3; i + 3 < n; ++i) p[i] ^= uint8_t(i);
}

uint16_t Sum(const uint8_t* p, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 3; i + 3 < n; ++i) sum += p[i];
  return uint16_t(sum);
}

// The drop test of the "-e" rate: a chance of (rate + 1) / 101.
bool Dropped() {
  const int rate = g_gameState ? g_gameState->settings.sendErrorRate : 0;
  // Without this return a rate of 0 would still drop a packet whenever c is 0.
  if (rate == 0) return false;
  const int c = Rand_Next() * 101 / 32768;
  return c <= rate;
}

}  // namespace

NetCondenser& NetCondenser_Sending() {
  static NetCondenser c = {{}, 0, 0, std::vector<uint8_t>(kCondenserBufferSize), std::vector<uint8_t>(kCondenserBufferSize), 0, 0, 0};
  return c;
}
NetCondenser& NetCondenser_Receiving() {
  static NetCondenser c = {std::vector<uint8_t>(kCondenserUnpackSize), 0, 0, {}, {}, 0, 0, 0};
  return c;
}

void NetCondenser_Build(const uint8_t* frame, uint32_t size, int compressionOff, std::vector<uint8_t>* packet) {
  // Room for the packed form even when it grows: the coder spends one flag byte per 8 items.
  packet->resize(std::max<size_t>(kCondenserBufferSize, 3 + size + size / 8 + 16));
  uint8_t* p = packet->data();
  uint32_t n = 0;
  if (size >= kCondenserMinPacked && !compressionOff) {
    Zblk_EnablePresetDictionary();
    const int packed = Zblk_CompressLz77(p + 3, uint32_t(packet->size() - 3), frame, size);
    Zblk_DisablePresetDictionary();
    // Packing must beat the bare frame even with its header: a 100-byte frame goes packed only at
    // 96 bytes or fewer. Otherwise n stays 0, which selects the raw form below.
    if (packed >= 0 && uint32_t(packed) + 3 < size) n = uint32_t(packed) + 3, p[0] = kCondensedPacked;
  }
  if (n == 0) {
    if (size) std::memcpy(p + 3, frame, size);
    n = size + 3;
    p[0] = kCondensedRaw;
  }
  Combine(p, n);
  Bytes_PutU16(p + 1, Sum(p, n));
  packet->resize(n);
}

bool NetCondenser_Unpack(const uint8_t* packet, uint32_t size, std::vector<uint8_t>* out) {
  if (size <= 3 || Sum(packet, size) != Bytes_GetU16(packet + 1)) return false;
  std::vector<uint8_t> payload(packet, packet + size);
  Combine(payload.data(), size);
  out->resize(kCondenserUnpackSize);
  if (packet[0] == kCondensedPacked) {
    Zblk_EnablePresetDictionary();
    const int n = Zblk_DecompressLz77(out->data(), kCondenserUnpackSize, payload.data() + 3, size - 3);
    Zblk_DisablePresetDictionary();
    if (n < 0) return false;
    out->resize(uint32_t(n));
    return true;
  }
  if (size - 3 > kCondenserUnpackSize) return false;
  out->assign(payload.begin() + 3, payload.end());
  return true;
}

// Replaces the held frame instead of appending to it; a negative size leaves the earlier one in
// place.
void NetCondenser_Gather(NetCondenser* c, const uint8_t* frame, int32_t size, int32_t to) {
  if (size < 0) return;
  if (c->accumulate.size() < uint32_t(size)) c->accumulate.resize(uint32_t(size));
  if (size) std::memcpy(c->accumulate.data(), frame, uint32_t(size));
  c->accumulatedSize = size;
  c->destination = to;
  ++c->count;
}

int32_t NetCondenser_Send(NetCondenser* c, NetContext* context, int32_t from) {
  NetCondenser_Build(c->accumulate.data(), uint32_t(c->accumulatedSize), context->compressionOff, &c->packet);
  const int32_t n = int32_t(c->packet.size());
  // A dropped packet reports kDpOk and is counted as sent. The frame is cleared below whatever the
  // result, so a retry must gather it again.
  const int32_t result = Dropped() ? kDpOk : DERORUV_sendpacket(context, from, c->destination, c->packet.data(), n);
  if (result == kDpOk) Console_CountNetPacket(c->accumulatedSize + 3, n, 1);
  c->accumulatedSize = 0;
  c->count = 0;
  return result;
}

int32_t NetCondenser_Receive(NetCondenser* c, NetContext* context, uint8_t* destination, uint32_t* size) {
  if (!c->kept) {
    uint32_t got = *size;
    const int32_t r = DERORUV_receivepacket(context, destination, &got);
    if (r != kDpOk) {
      if (r == kDpErrBufferTooSmall) *size = got;
      return r;
    }
    // System messages leave before the kind test, since their first byte could happen to be 3 or
    // 4.
    if (context->senderDpid == 0) {
      *size = got;
      return kDpOk;
    }
    Console_CountNetPacket(int(got), 0, 0);
    if (got == 0 || (destination[0] != kCondensedRaw && destination[0] != kCondensedPacked)) {
      *size = got;
      return kDpOk;
    }
    if (!NetCondenser_Unpack(destination, got, &c->unpack)) return kDpErrNoMessages;
    c->unpackedSize = int32_t(c->unpack.size());
    // Set before the size check: a 500-byte frame met by a 400-byte buffer returns the needed 500,
    // and the next call copies it without receiving again.
    c->kept = 1;
  }
  const uint32_t n = uint32_t(c->unpackedSize);
  if (*size < n) {
    *size = n;
    return kDpErrBufferTooSmall;
  }
  if (n) std::memcpy(destination, c->unpack.data(), n);
  *size = n;
  c->kept = 0;
  return kDpOk;
}
