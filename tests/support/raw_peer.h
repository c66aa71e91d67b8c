// A raw TCP peer for tests that speak to the session service byte by byte, as a hostile or
// broken program would.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class RawPeer {
 public:
  // Connects to 127.0.0.1:port; Connected() tells whether it worked.
  explicit RawPeer(uint16_t port);
  // Takes a connected socket.
  static std::unique_ptr<RawPeer> FromSocket(int fd);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  bool Connected() const { return fd_ >= 0; }
  bool Send(const std::vector<uint8_t>& bytes);
  // A record: u32 length, then kind and fields.
  bool SendRecord(uint8_t kind, const std::vector<uint8_t>& fields);
  // Reads one whole record (kind and fields) within ms; false when none came or the peer closed.
  bool ReadRecord(std::vector<uint8_t>* record, uint32_t ms);
  // True when the other end closed the connection within ms.
  bool ClosedWithin(uint32_t ms);

 private:
  RawPeer() = default;
  int fd_ = -1;
  std::vector<uint8_t> in_;
};

// A TCP port on 127.0.0.1 that takes connections (the system completes them) but answers only
// through what Accept hands out, as a stalled or hand-written session would.
class RawListener {
 public:
  RawListener();
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;
  uint16_t Port() const { return port_; }
  // The next connection within ms, or null.
  std::unique_ptr<RawPeer> Accept(uint32_t ms);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
