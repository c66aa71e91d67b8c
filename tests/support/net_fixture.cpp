/*
 * Brings up a host and a joiner in one process and connects them over loopback. Open must run
 * before packets are exchanged; it stops at the first step that fails, and the destructor shuts
 * down both contexts either way.
 */
#include "tests/support/net_fixture.h"

#include <cstdio>
#include <cstring>

#include "platform/session.h"

namespace {
const uint8_t kApplication[16] = {0x4b, 0x56, 0x4c, 0x4e};

bool Init(NetContext* c) {
  DERORUV_initmultiplaydefaults(c);
  c->maxPlayers = 10;
  return DERORUV_initmultiplay(c, kDpProviderTcpIp, kApplication) == 1;
}
}  // namespace

bool Fixture_WaitForPacket(NetContext* context, uint32_t ms) { return Sess_WaitForMessage(context->service, ms); }
bool Fixture_WaitForPackets(NetContext* context, size_t count, uint32_t ms) {
  return Sess_WaitForMessages(context->service, count, ms);
}

bool NetPair::Open() {
  if (!Init(&host) || !Init(&joiner)) return false;
  // Port 0 lets the system choose a free port, so the joiner's address can be written only once
  // the game exists.
  std::strcpy(host.address, "127.0.0.1:0");
  if (DERORUV_createnewgame(&host, "Loopfen", "", 0, 0, 0, 0) != 1) return false;
  std::snprintf(joiner.address, sizeof joiner.address, "127.0.0.1:%u", unsigned(Sess_GetPort(host.service)));
  NetSessionEntry entries[20];
  if (DERORUV_getgames(&joiner, entries, 20) != 1 || DERORUV_joingame(&joiner, entries[0].instance) != 1) return false;
  if (DERORUV_addplayer(&host, &hostPlayer, "Host", "host", "", 0, kDpProtocolVersion) != 1 ||
      DERORUV_addplayer(&joiner, &joinerPlayer, "Joiner", "joiner", "", 0, kDpProtocolVersion) != 1)
    return false;
  // Taking this notice here keeps it from being the first packet a test receives on the host.
  uint8_t notice[64];
  uint32_t size = sizeof notice;
  return Fixture_WaitForPacket(&host) && DERORUV_receivepacket(&host, notice, &size) == kDpOk &&
         host.senderDpid == 0;
}

NetPair::~NetPair() {
  // The joiner closes while the host is still up.
  DERORUV_uninitmultiplay(&joiner);
  DERORUV_uninitmultiplay(&host);
}
