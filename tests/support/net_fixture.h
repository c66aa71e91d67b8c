// Two machines of one network session on loopback, each a wrapper context with one player:
// the host's and the joiner's.
#pragma once
#include <cstdint>

#include "net/deroruv.h"

struct NetPair {
  NetContext host{};
  NetContext joiner{};
  int32_t hostPlayer = 0;
  int32_t joinerPlayer = 0;
  // Opens the session and creates both players; false when any step fails. The host's
  // notice of the joiner's player is taken.
  bool Open();
  ~NetPair();
};

// Waits at most ms for something (count things) to receive on the context.
bool Fixture_WaitForPacket(NetContext* context, uint32_t ms = 3000);
bool Fixture_WaitForPackets(NetContext* context, size_t count, uint32_t ms = 3000);
