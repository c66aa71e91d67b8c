// A raw UDP socket for tests that speak to the LAN search datagram by datagram, as a broken or
// hostile program on the network would.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class UdpPeer {
 public:
  // Bound to port on every interface (0: a free one), sharing the port with the sessions' hosts.
  explicit UdpPeer(uint16_t port = 0);
  ~UdpPeer();
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;
  bool Bound() const { return fd_ >= 0; }
  uint16_t Port() const { return port_; }
  // Sends to an IPv4 address (a broadcast address too).
  bool SendTo(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes);
  // The next datagram within ms and where it came from; false when none came.
  bool Receive(std::vector<uint8_t>* bytes, uint32_t ms, std::string* fromHost = nullptr, uint16_t* fromPort = nullptr);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A UDP port that was free a moment ago: each test's LAN search gets its own.
uint16_t Fixture_FreeUdpPort();
