/*
 * Speaks length-prefixed records over blocking loopback TCP sockets. A peer either connects itself
 * or wraps a socket the listener accepted, and owns the descriptor until it is destroyed; -1 marks
 * a failed setup. Reads collect bytes in a buffer until a whole record is there, and each wait is
 * bounded by a deadline.
 */
#include "tests/support/raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

RawPeer::RawPeer(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::unique_ptr<RawPeer> RawPeer::FromSocket(int fd) {
  // The private default constructor opens no socket, and make_unique cannot reach it.
  std::unique_ptr<RawPeer> peer(new RawPeer);
  peer->fd_ = fd;
  return peer;
}

RawPeer::~RawPeer() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawPeer::Send(const std::vector<uint8_t>& bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test program. A partial send counts as failure and is not resumed.
  return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

bool RawPeer::SendRecord(uint8_t kind, const std::vector<uint8_t>& fields) {
  // The length counts the kind byte but not itself: three field bytes give 4, sent low byte first
  // as 4, 0, 0, 0.
  const uint32_t n = uint32_t(fields.size() + 1);
  std::vector<uint8_t> b = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), kind};
  b.insert(b.end(), fields.begin(), fields.end());
  return Send(b);
}

bool RawPeer::ReadRecord(std::vector<uint8_t>* record, uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // The buffer is tried before the socket, since one recv may bring several records or part of
    // one. Leftover bytes stay for the next call, even after a timeout.
    if (in_.size() >= 4) {
      const uint32_t n = uint32_t(in_[0] | in_[1] << 8 | in_[2] << 16 | uint32_t(in_[3]) << 24);
      if (in_.size() - 4 >= n) {
        record->assign(in_.begin() + 4, in_.begin() + 4 + n);
        in_.erase(in_.begin(), in_.begin() + 4 + n);
        return true;
      }
    }
    // The time left is worked out anew each round, so trickling bytes cannot stretch the wait past
    // ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return false;
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, int(left.count())) <= 0) return false;
    uint8_t chunk[4096];
    const ssize_t k = ::recv(fd_, chunk, sizeof chunk, 0);
    if (k <= 0) return false;
    in_.insert(in_.end(), chunk, chunk + k);
  }
}

bool RawPeer::ClosedWithin(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd_ < 0) return fd_ < 0;
    pollfd pf{fd_, POLLIN, 0};
    if (::poll(&pf, 1, int(left.count())) <= 0) return false;
    // Data that arrives while waiting is thrown away, so read any wanted records first. Both an
    // orderly end and a socket error count as closed.
    uint8_t chunk[4096];
    const ssize_t k = ::recv(fd_, chunk, sizeof chunk, 0);
    if (k <= 0) return true;
  }
}

RawListener::RawListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // Port 0 lets the system pick a free port, which getsockname then reads back into sa.
  if (fd_ >= 0 && (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 8) != 0 ||
                   ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)) {
    ::close(fd_);
    fd_ = -1;
  }
  port_ = fd_ >= 0 ? ntohs(sa.sin_port) : 0;
}

RawListener::~RawListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<RawPeer> RawListener::Accept(uint32_t ms) {
  pollfd pf{fd_, POLLIN, 0};
  if (fd_ < 0 || ::poll(&pf, 1, int(ms)) != 1) return nullptr;
  const int fd = ::accept(fd_, nullptr, nullptr);
  return fd >= 0 ? RawPeer::FromSocket(fd) : nullptr;
}
