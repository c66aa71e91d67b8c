// Arbitrary datagrams as anybody on the network could send to the LAN search: a query is taken
// only when it is exactly the one a search sends, and an answer only when building the answer
// back from what was read gives the very same bytes, with a name of at most 32 characters that
// holds no terminator and no password.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/session.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr uint32_t kNonce = 0x01020304;
constexpr uint8_t kApp[16] = {'f', 'u', 'z', 'z'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t nonce = 0;
  if (Sess_ReadLanQuery(data, size, kApp, &nonce)) {
    const std::vector<uint8_t> again = Sess_BuildLanQuery(nonce, kApp);
    Check(std::vector<uint8_t>(data, data + size) == again);
  }
  SessDesc d;
  uint16_t port = 0;
  if (Sess_ReadLanAnswer(data, size, kNonce, kApp, &d, &port)) {
    Check(size == kSessLanAnswerSize && size <= kSessLanQuerySize);
    Check(d.name.size() <= kSessLanNameSize && d.name.find('\0') == std::string::npos && d.password.empty());
    Check(port != 0);
    Check(std::vector<uint8_t>(data, data + size) == Sess_BuildLanAnswer(kNonce, d, port));
  }
  return 0;
}

// Seeds: a query and two answers, one with a full-length name.
extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  seeds->push_back(Sess_BuildLanQuery(kNonce, kApp));
  SessDesc d;
  std::copy(kApp, kApp + 16, d.application);
  d.maxPlayers = 10, d.currentPlayers = 3, d.user[1] = 0xFFFF;
  d.name = "Grimfen         saltmarsh";
  seeds->push_back(Sess_BuildLanAnswer(kNonce, d, 47310));
  d.name = std::string(kSessLanNameSize, 'n');
  seeds->push_back(Sess_BuildLanAnswer(kNonce, d, 1));
  return seeds->size();
}
