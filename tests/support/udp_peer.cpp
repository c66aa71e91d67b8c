/*
 * Wraps one IPv4 datagram socket that is opened and bound in the constructor and closed in the
 * destructor. If opening or binding fails, the descriptor stays -1, and sending and receiving then
 * return false.
 */
#include "tests/support/udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpPeer::UdpPeer(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // Address reuse must be set before bind to affect it; without the broadcast option, sends to a
  // broadcast address are refused.
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  socklen_t len = sizeof sa;
  // getsockname overwrites sa with the actual address, which is how a request for port 0 learns
  // the port it was given.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(sa.sin_port);
}

UdpPeer::~UdpPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpPeer::SendTo(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // inet_pton takes numeric dotted addresses only, so a host name returns false.
  if (fd_ < 0 || ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) return false;
  return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         ssize_t(bytes.size());
}

bool UdpPeer::Receive(std::vector<uint8_t>* bytes, uint32_t ms, std::string* fromHost, uint16_t* fromPort) {
  pollfd pf{fd_, POLLIN, 0};
  // A timeout gives 0 and an error -1; both count as nothing received.
  if (fd_ < 0 || ::poll(&pf, 1, int(ms)) != 1) return false;
  uint8_t buffer[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return false;
  // An empty datagram is still a success with empty bytes; one longer than 2048 bytes is cut to
  // the buffer.
  bytes->assign(buffer, buffer + n);
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  if (fromHost) *fromHost = text;
  if (fromPort) *fromPort = ntohs(from.sin_port);
  return true;
}

// The temporary closes its socket on return, leaving the port for the caller to bind; the result
// is 0 if binding failed.
uint16_t Fixture_FreeUdpPort() { return UdpPeer(0).Port(); }
