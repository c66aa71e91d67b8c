/*
 * Carries a multiplayer session over TCP, with one member relaying for all the others, and finds
 * sessions by UDP broadcast on the local network. The program's calls and one worker thread meet
 * in a SessService under its mutex: the worker cuts each connection's bytes into records, and
 * HostRecord or JoinerRecord turns them into changes to the player table and messages in the
 * inbox. Builder and Writer lay out the bytes that Reader takes apart, so the two sides must
 * change together. When the relay's connection ends, a joiner picks a successor from the last
 * roster and either becomes the relay itself or reconnects to that member.
 */
#include "platform/session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

// The values travel as the fifth byte of a record, so both ends must agree on them. HostRecord
// takes the kinds a joiner sends and JoinerRecord those a relay sends to a member. The first
// answers on a new connection (description, joined, refused, rejoined) are read directly by
// Sess_Enumerate, Sess_Join and Reconnect.
enum RecordKind : uint8_t {
  kRecEnumerate = 1,
  kRecDescription = 2,
  kRecJoin = 3,
  kRecJoined = 4,
  kRecRefused = 5,
  kRecCreatePlayer = 6,
  kRecDestroyPlayer = 7,
  kRecSetName = 8,
  kRecSend = 9,
  kRecListening = 10,
  kRecPlayerCreated = 11,
  kRecDeliver = 12,
  kRecPlayerAdded = 13,
  kRecPlayerRemoved = 14,
  kRecPlayerNamed = 15,
  kRecDescChanged = 16,
  kRecRejoin = 17,
  kRecRejoined = 18,
  kRecMembers = 19,
};

// Accept turns away connections beyond this number and ReadRoster refuses a roster with more
// members, so members with different values could not share a full session.
constexpr int kMaxConnections = 32;
// Sends happen while the service's mutex is held, so this also bounds how long one send call to a
// peer that has stopped reading can hold up the program.
constexpr uint32_t kSendTimeoutMs = 2000;
// How long Sess_CreatePlayer waits for the relay to give a new player its id.
constexpr uint32_t kReplyTimeoutMs = 5000;

// --- Records -----------------------------------------------------------------------------------

// Fields back to back, little-endian.
struct Builder {
  std::vector<uint8_t> b;
  // Keeps only the low 16 bits: 0x1234 is written as 34 12.
  void U16(uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
  void U32(uint32_t v) { U16(v & 0xffff), U16(v >> 16); }
  void Raw(const uint8_t* p, size_t n) { b.insert(b.end(), p, p + n); }
  // The length has 16 bits, so n must not exceed 65535; the callers keep to the tighter limits of
  // names and player data.
  void Blob(const uint8_t* p, size_t n) { U16(uint32_t(n)), Raw(p, n); }
  void Text(const std::string& s) { Blob(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  // The order of the fields is the format: Reader::Desc must read them in the same order.
  void Desc(const SessDesc& d) {
    U32(d.flags), Raw(d.instance, 16), Raw(d.application, 16), U32(d.maxPlayers), U32(d.currentPlayers);
    Text(d.name), Text(d.password);
    for (uint32_t w : d.user) U32(w);
  }
  // The local flag is not sent, as it has meaning only within one member; the receiver works it
  // out from the owner in its own table.
  void Player(const SessPlayer& p) { U32(uint32_t(p.id)), Text(p.shortName), Text(p.longName), Blob(p.data.data(), p.data.size()); }
};

// A record: its length, its kind, then the fields.
struct Writer : Builder {
  // The four zeros keep room for the length, which is known only once all fields are in.
  explicit Writer(uint8_t kind) { b = {0, 0, 0, 0, kind}; }
  const std::vector<uint8_t>& Done() {
    // The length covers the kind and the fields but not itself: with a single U32 field the buffer
    // holds 9 bytes, n is 5 and the record starts 05 00 00 00.
    const uint32_t n = uint32_t(b.size() - 4);
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(n >> (8 * i));
    return b;
  }
};

// Reads a record's fields; any read past the end, or a text or blob over its limit, fails the
// whole record.
struct Reader {
  // Points into the caller's buffer, which must outlive the reader.
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  // A failure sticks, so a caller can read all its fields and test ok or End once. The subtraction
  // cannot wrap, because at moves only after a check and so never passes n.
  bool Need(size_t k) {
    if (!ok || n - at < k) ok = false;
    return ok;
  }
  uint32_t U16() {
    if (!Need(2)) return 0;
    at += 2;
    return uint32_t(p[at - 2] | p[at - 1] << 8);
  }
  uint32_t U32() {
    // Read in a statement of its own, because the operands of | may be evaluated in either order
    // and the low half comes first in the record.
    const uint32_t lo = U16();
    return lo | U16() << 16;
  }
  // Leaves out untouched when the bytes are not there, so callers test ok or End before they use
  // it.
  void Raw(uint8_t* out, size_t k) {
    if (!Need(k)) return;
    std::memcpy(out, p + at, k);
    at += k;
  }
  // The limit is the caller's rule for this field; a longer length fails the record even when all
  // its bytes are present.
  std::vector<uint8_t> Blob(size_t limit) {
    const size_t k = U16();
    if (k > limit || !Need(k)) return ok = false, std::vector<uint8_t>{};
    at += k;
    return std::vector<uint8_t>(p + at - k, p + at);
  }
  std::string Text() {
    const std::vector<uint8_t> v = Blob(kSessMaxText);
    return std::string(v.begin(), v.end());
  }
  SessDesc Desc() {
    SessDesc d;
    d.flags = U32();
    Raw(d.instance, 16), Raw(d.application, 16);
    d.maxPlayers = U32(), d.currentPlayers = U32();
    d.name = Text(), d.password = Text();
    for (uint32_t& w : d.user) w = U32();
    return d;
  }
  SessPlayer Player() {
    SessPlayer pl;
    pl.id = int32_t(U32());
    pl.shortName = Text(), pl.longName = Text();
    pl.data = Blob(kSessMaxPlayerData);
    // Id 0 stands for everyone in Route and for a refusal in AddPlayer, so no player may carry it.
    if (pl.id == 0 || pl.id == -1) ok = false;
    return pl;
  }
  // Takes all that is left without a length of its own, so it can only be the last field. It does
  // so on a failed reader too, which is why its callers test ok afterwards.
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> v(p + at, p + n);
    at = n;
    return v;
  }
  // Left-over bytes count as an error as well: a record must hold exactly the fields that its kind
  // calls for.
  bool End() const { return ok && at == n; }
};

// --- Sockets -----------------------------------------------------------------------------------

bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process. A short count is normal, hence the loop.
    const ssize_t k = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // Also reached when the send time-out passes, perhaps with half a record gone out. The peer
    // could not find the next record's start after that, so the connection must not be used
    // further.
    if (k <= 0) return false;
    done += size_t(k);
  }
  return true;
}

void SetSocketOptions(int fd) {
  // The time-out is set in whole seconds: 2000 ms gives 2 s. A value under 1000 ms would give
  // zero, which means no time-out at all.
  timeval tv{kSendTimeoutMs / 1000, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Sends small records at once instead of holding them back to be merged with later ones.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool ParseAddress(const std::string& address, std::string* host, uint16_t* port) {
  *host = address.empty() ? "127.0.0.1" : address;
  *port = kSessDefaultPort;
  const size_t colon = host->rfind(':');
  if (colon == std::string::npos) return true;
  const std::string digits = host->substr(colon + 1);
  *host = host->substr(0, colon);
  if (host->empty()) *host = "127.0.0.1";
  // With at most five digits v stays at or below 99999, so the sum below cannot overflow before
  // the range check.
  if (digits.empty() || digits.size() > 5) return false;
  uint32_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint32_t(c - '0');
  }
  if (v == 0 || v > 65535) return false;
  *port = uint16_t(v);
  return true;
}

// Uses the steady clock, so that setting the system time does not stretch or cut short a deadline.
// The values serve only for comparing with each other.
uint64_t NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Connects within timeoutMs; -1 on failure.
int Connect(const std::string& address, uint32_t timeoutMs) {
  std::string host;
  uint16_t port;
  if (!ParseAddress(address, &host, &port)) return -1;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return -1;
  sockaddr_in sa = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  ::freeaddrinfo(found);
  sa.sin_port = htons(port);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // In non-blocking mode connect returns at once and poll can bound the wait. The old flags are
  // kept because SendAll needs a blocking socket with its send time-out, so they are put back
  // after success.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (r < 0 && errno == EINPROGRESS) {
    pollfd pf{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A socket also becomes writable when the attempt has failed, so SO_ERROR decides whether the
    // connection really stands.
    r = ::poll(&pf, 1, int(timeoutMs)) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
  }
  if (r < 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, flags);
  SetSocketOptions(fd);
  return fd;
}

// A byte stream cut into records.
struct Stream {
  // A Stream does not close its socket when destroyed; whoever drops one must close fd first.
  int fd = -1;
  // Bytes received but not yet taken by Next, starting at a record's length.
  std::vector<uint8_t> in;
  int owner = 0;  // host: the connection's number, used as the owner of its players
  // Set once the peer has been admitted as a member; broadcasts and rosters go only to such
  // streams.
  bool joined = false;
  // Host: what the members hear of this member, to reach it when the relay leaves.
  uint8_t address[4] = {};
  // Zero until the member reports its listening port; Successor passes over members with port 0.
  uint16_t listenPort = 0;
  // Drawn when the member joins, or taken over from its rejoin record. It goes out only to the
  // member it belongs to.
  uint8_t token[16] = {};

  // Reads what is waiting; false when the peer closed or broke the framing.
  bool Fill() {
    uint8_t chunk[4096];
    for (;;) {
      // The socket itself is blocking, so the flag on the call is what keeps an idle peer from
      // stopping the worker.
      const ssize_t k = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      // Whole records received before the close are still in the buffer, and callers take them
      // before they give the connection up.
      if (k == 0) return false;
      if (k < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      in.insert(in.end(), chunk, chunk + k);
      // Callers take out all whole records between two calls, so a buffer of more than four
      // full-size records means the peer sends faster than it can be served; the connection is
      // then given up.
      if (in.size() > 4 * (kSessMaxRecord + 4)) return false;
    }
  }
  // Whether Next has something to say without reading more.
  bool Waiting() const {
    if (in.size() < 4) return false;
    const uint32_t n = uint32_t(in[0] | in[1] << 8 | in[2] << 16 | uint32_t(in[3]) << 24);
    // A bad length counts as waiting too, so that Next is called and can report it.
    return n == 0 || n > kSessMaxRecord || in.size() - 4 >= n;
  }
  // Takes one whole record (kind and fields); 0 none yet, -1 a bad length.
  int Next(std::vector<uint8_t>* record) {
    if (in.size() < 4) return 0;
    // The top byte is widened to unsigned before the shift, as shifting it as an int could run
    // into the sign bit.
    const uint32_t n = uint32_t(in[0] | in[1] << 8 | in[2] << 16 | uint32_t(in[3]) << 24);
    // Refusing zero guarantees that every record has its kind byte; the record handlers read
    // record[0] and subtract one from the size without checking. The bad length stays in the
    // buffer, so later calls fail as well.
    if (n == 0 || n > kSessMaxRecord) return -1;
    if (in.size() - 4 < n) return 0;
    record->assign(in.begin() + 4, in.begin() + 4 + n);
    // A length of 5 removes 9 bytes, the four of the length included, and leaves the start of the
    // next record in front.
    in.erase(in.begin(), in.begin() + 4 + n);
    return 1;
  }
};

// Waits for one record on a connection that no thread serves yet.
bool ReadRecord(Stream* s, std::vector<uint8_t>* record, uint32_t timeoutMs) {
  // The end is fixed once, so a peer that sends a few bytes at a time cannot extend the wait.
  const uint64_t end = NowMs() + timeoutMs;
  for (;;) {
    const int got = s->Next(record);
    if (got != 0) return got > 0;
    const uint64_t now = NowMs();
    if (now >= end) return false;
    pollfd pf{s->fd, POLLIN, 0};
    if (::poll(&pf, 1, int(end - now)) < 0 && errno != EINTR) return false;
    // A host closes the connection right after a description or a refusal, so the answer and the
    // close can arrive in the same Fill; the buffer is tried once more before giving up.
    if (!s->Fill()) return s->Next(record) > 0;
  }
}

// A member as the relay describes it to all: where it listens, the verifier of the token it
// proves itself with when it reconnects, and its players.
struct Member {
  // The number the relay uses as the owner of this member's players, the same as Stream::owner
  // there.
  int number = 0;
  uint8_t address[4] = {};
  uint16_t port = 0;
  uint8_t verifier[16] = {};
  std::vector<int32_t> ids;
};

// What the members hear of a member's token: the first half of its SHA-256, so that knowing
// another member's verifier does not let a member take that member's place.
void TokenVerifier(const uint8_t token[16], uint8_t verifier[16]) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (!EVP_Digest(token, 16, digest, &size, EVP_sha256(), nullptr) || size < 16) {
    std::memset(verifier, 0, 16);  // matches no token's verifier but by chance
    return;
  }
  std::memcpy(verifier, digest, 16);
}

// Compares tokens in time that does not depend on where they differ.
bool SameToken(const uint8_t* a, const uint8_t* b) {
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= uint8_t(a[i] ^ b[i]);
  return diff == 0;
}

// A TCP socket listening on port (0 any) of every interface, or -1; bound gets its port.
int Listen(uint16_t port, uint16_t* bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Lets the port be bound again while old connections on it are still winding down.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  socklen_t len = sizeof sa;
  // With port 0 the system picks a port during bind, so the real one has to be read back
  // afterwards.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *bound = ntohs(sa.sin_port);
  return fd;
}

// --- LAN search --------------------------------------------------------------------------------

constexpr uint8_t kLanVersion = 1;
constexpr uint32_t kLanQueryRounds = 2;  // a search asks again halfway, as a datagram may be lost
constexpr int kLanQueriesPerWake = 16;   // a host answers at most this many queries at once

// Guards the two settings below, which all services share. It may be taken while a service's mu is
// held, so nothing may lock a mu while holding it.
std::mutex g_lanMutex;
uint16_t g_lanPort = kSessDefaultLanPort;
// Empty means that LanTargets asks the system for the interfaces' addresses.
std::string g_lanBroadcast;

uint16_t LanPort() {
  std::lock_guard<std::mutex> lock(g_lanMutex);
  return g_lanPort;
}

// The words of a list separated by ',' or spaces.
std::vector<std::string> Words(const std::string& list) {
  std::vector<std::string> words;
  std::string word;
  // The added space ends the last word too. "a, b" gives "a" and "b", with no empty word between
  // the comma and the space.
  for (char c : list + " ") {
    if (c == ',' || c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Where a search broadcasts: the set list, else every interface's broadcast address and this
// machine's loopback network.
std::vector<sockaddr_in> LanTargets() {
  std::string list;
  uint16_t port;
  {
    std::lock_guard<std::mutex> lock(g_lanMutex);
    // Both are copied under one lock, so that the list and the port come from the same call of
    // Sess_SetLanSearch.
    list = g_lanBroadcast, port = g_lanPort;
  }
  std::vector<in_addr> found;
  for (const std::string& word : Words(list)) {
    in_addr a{};
    // Words that are not dotted IPv4 addresses are passed over.
    if (::inet_pton(AF_INET, word.c_str(), &a) == 1) found.push_back(a);
  }
  // Tests the list as set, not what was found: a list without one usable address leaves the search
  // with no targets instead of falling back to the interfaces.
  if (list.empty()) {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) == 0) {
      for (const ifaddrs* i = interfaces; i; i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_BROADCAST) &&
            i->ifa_broadaddr)
          found.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr);
      ::freeifaddrs(interfaces);
    }
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.255.255.255", &loopback);
    found.push_back(loopback);
  }
  std::vector<sockaddr_in> targets;
  for (const in_addr& a : found) {
    // Two interfaces on one network share a broadcast address, which should get the query only
    // once per round.
    if (std::any_of(targets.begin(), targets.end(), [&](const sockaddr_in& t) { return t.sin_addr.s_addr == a.s_addr; }))
      continue;
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_addr = a;
    t.sin_port = htons(port);
    targets.push_back(t);
  }
  return targets;
}

// A UDP socket bound to port (0 any) on every interface, or -1.
int LanSocket(uint16_t port, bool shared) {
  // Non-blocking, so that AnswerLanQueries can read until nothing is left while it holds mu.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Every host of this machine hears a broadcast when each of them shares the port.
  if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Broadcasts the query and gathers the answers for timeoutMs, each session once.
int SearchLan(const uint8_t application[16], uint32_t timeoutMs, std::vector<SessDesc>* out,
              std::vector<std::string>* where) {
  const int fd = LanSocket(0, false);
  if (fd < 0) return SESS_ERR_CONNECT;
  std::random_device rd;
  // Hosts repeat the nonce in their answers, so an answer meant for another search is told apart
  // and dropped.
  const uint32_t nonce = uint32_t(rd());
  const std::vector<uint8_t> query = Sess_BuildLanQuery(nonce, application);
  const std::vector<sockaddr_in> targets = LanTargets();
  std::vector<SessDesc> found;
  const uint64_t start = NowMs(), end = start + timeoutMs;
  for (uint32_t round = 0;;) {
    const uint64_t now = NowMs();
    // Round r is due at start + timeoutMs * r / 2: with 1000 ms the queries go out at 0 and 500
    // ms. The first is due at once.
    if (round < kLanQueryRounds && now >= start + uint64_t(timeoutMs) * round / kLanQueryRounds) {
      for (const sockaddr_in& t : targets)
        ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&t), sizeof t);
      ++round;
      continue;
    }
    if (now >= end) break;
    // Sleeps no longer than until the next query is due, or until the end once all rounds are
    // sent.
    const uint64_t nextQuery = round < kLanQueryRounds ? start + uint64_t(timeoutMs) * round / kLanQueryRounds : end;
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, int(std::min(end, nextQuery) - now)) <= 0) continue;
    // One byte more than an answer, so that a longer datagram shows up with the wrong size instead
    // of being cut to a valid one.
    uint8_t bytes[kSessLanAnswerSize + 1];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &len);
    SessDesc d;
    uint16_t port = 0;
    if (n <= 0 || len != sizeof from || from.sin_family != AF_INET ||
        !Sess_ReadLanAnswer(bytes, size_t(n), nonce, application, &d, &port))
      continue;
    // A host answers every round, and may be reached over several interfaces, so its instance id
    // decides whether it is new. The address of its first answer is the one kept.
    if (found.size() >= kSessLanMaxSessions ||
        std::any_of(found.begin(), found.end(), [&](const SessDesc& f) { return !std::memcmp(f.instance, d.instance, 16); }))
      continue;
    found.push_back(d);
    char host[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
    out->push_back(d);
    // The address is the one the answer came from and the port is the TCP port named in it;
    // together they form a string that Sess_Join can take.
    if (where) where->push_back(std::string(host) + ":" + std::to_string(port));
  }
  ::close(fd);
  return SESS_OK;
}

}  // namespace

// Magic, version, nonce and application id take 28 bytes; zeros fill the rest up to the fixed
// query size, and Sess_ReadLanQuery insists on them.
std::vector<uint8_t> Sess_BuildLanQuery(uint32_t nonce, const uint8_t application[16]) {
  Builder q;
  q.Raw(reinterpret_cast<const uint8_t*>("KVLQ"), 4);
  q.U32(kLanVersion);
  q.U32(nonce);
  q.Raw(application, 16);
  q.b.resize(kSessLanQuerySize, 0);
  return q.b;
}

// Accepts only a query of the exact size, for the same application and with zero padding. The
// nonce may be written even when the result is false, so it counts only on true.
bool Sess_ReadLanQuery(const uint8_t* d, size_t n, const uint8_t application[16], uint32_t* nonce) {
  if (n != kSessLanQuerySize) return false;
  Reader r{d, n};
  uint8_t magic[4], app[16];
  r.Raw(magic, 4);
  const uint32_t version = r.U32();
  *nonce = r.U32();
  r.Raw(app, 16);
  if (!r.ok || std::memcmp(magic, "KVLQ", 4) || version != kLanVersion || std::memcmp(app, application, 16)) return false;
  return std::all_of(d + r.at, d + n, [](uint8_t b) { return b == 0; });
}

// Leaves the password out of the answer. The layout is mirrored field by field in
// Sess_ReadLanAnswer.
std::vector<uint8_t> Sess_BuildLanAnswer(uint32_t nonce, const SessDesc& d, uint16_t port) {
  Builder a;
  a.Raw(reinterpret_cast<const uint8_t*>("KVLA"), 4);
  a.U32(kLanVersion);
  a.U32(nonce);
  a.Raw(d.application, 16), a.Raw(d.instance, 16);
  a.U32(port);
  a.U32(d.flags), a.U32(d.maxPlayers), a.U32(d.currentPlayers);
  for (uint32_t w : d.user) a.U32(w);
  // A longer name is cut to the space of the answer. The length goes into one byte, so that space
  // must not grow beyond 255.
  const size_t n = std::min(d.name.size(), kSessLanNameSize);
  a.b.push_back(uint8_t(n));
  a.Raw(reinterpret_cast<const uint8_t*>(d.name.data()), n);
  a.b.resize(kSessLanAnswerSize, 0);
  return a.b;
}

// Fills d while it reads and checks afterwards, so d may hold parts of a refused answer; callers
// pass a fresh one and use it only on true.
bool Sess_ReadLanAnswer(const uint8_t* bytes, size_t n, uint32_t nonce, const uint8_t application[16], SessDesc* d,
                        uint16_t* port) {
  if (n != kSessLanAnswerSize) return false;
  Reader r{bytes, n};
  uint8_t magic[4];
  r.Raw(magic, 4);
  const uint32_t version = r.U32(), answered = r.U32();
  r.Raw(d->application, 16), r.Raw(d->instance, 16);
  const uint32_t tcp = r.U32();
  d->flags = r.U32(), d->maxPlayers = r.U32(), d->currentPlayers = r.U32();
  for (uint32_t& w : d->user) w = r.U32();
  uint8_t length = 0;
  r.Raw(&length, 1);
  // The TCP port travels as 32 bits and must fit a real port; zero could not be connected to.
  if (!r.ok || std::memcmp(magic, "KVLA", 4) || version != kLanVersion || answered != nonce ||
      std::memcmp(d->application, application, 16) || tcp == 0 || tcp > 0xFFFF || length > kSessLanNameSize)
    return false;
  const uint8_t* name = bytes + r.at;
  // The name's own bytes hold no terminator; everything after them is zero.
  if (std::find(name, name + length, 0) != name + length || !std::all_of(name + length, bytes + n, [](uint8_t b) { return b == 0; }))
    return false;
  d->name.assign(reinterpret_cast<const char*>(name), length);
  d->password.clear();
  *port = uint16_t(tcp);
  return true;
}

// Applies to searches and LAN sockets opened from now on; a host that is already answering stays
// on its old port.
void Sess_SetLanSearch(uint16_t port, const std::string& broadcastAddresses) {
  std::lock_guard<std::mutex> lock(g_lanMutex);
  g_lanPort = port;
  g_lanBroadcast = broadcastAddresses;
}

// One member's view of a session, whether it relays or not. The public functions lock mu
// themselves; the methods that work on the state expect it to be held and must not lock it again.
// While the worker runs, it alone adds and removes streams.
struct SessService {
  std::mutex mu;
  // Signals new inbox messages, answers to create-player requests and the loss of the session
  // alike, so every wait on it needs a condition of its own.
  std::condition_variable cv;
  // Stays true after the session is lost, until Sess_Close, so that the remaining messages and
  // players can still be read.
  bool open = false;
  // True for the member that relays, whether it started the session or took it over.
  bool host = false;
  SessDesc desc;
  // A joiner listens as well, but the worker accepts connections only once host is true.
  int listenFd = -1;
  int lanFd = -1;  // host: the LAN search's queries
  uint16_t port = 0;
  // A pipe that ends the worker's poll early: Stop writes to wake[1] and the worker watches
  // wake[0].
  int wake[2] = {-1, -1};
  std::thread worker;
  bool stopping = false;
  // Host: the joiners; joiner: the one connection to the host (index 0).
  std::vector<std::unique_ptr<Stream>> streams;
  // Starts at 1 because owner 0 means this member itself.
  int nextOwner = 1;
  int32_t nextId = 2;
  // Every known player with its owner (0 this member; host: the connection's number; joiner:
  // -1 someone else).
  std::map<int32_t, std::pair<SessPlayer, int>> players;
  // One queue for all local players, in order of arrival; the field to says which of them a
  // message is for.
  std::deque<SessMessage> inbox;
  uint32_t nextRequest = 1;
  // An id of 0 means that the relay refused the player.
  std::map<uint32_t, int32_t> replies;  // joiner: answers to create-player requests
  std::map<uint32_t, SessPlayer> requests;  // joiner: the players asked for
  bool lost = false;
  // Joiner: the members as the relay last told them, this member's number among them and the
  // next id the relay would give.
  std::vector<Member> roster;
  int self = 0;
  uint8_t ownToken[16] = {};  // the secret this member proves itself with; the others hear its verifier
  // May be higher than any living player's id, so that a new relay does not give out the id of a
  // player who has left.
  int32_t rosterNextId = 0;
  // Joiner whose relay left: the member it reconnects to.
  bool reconnecting = false;
  Member relay;
  // Relay that took over: the members still to come back until the deadline, and the
  // players of the departed relay that each of them hears removed.
  std::vector<Member> expected;
  // On the clock of NowMs, and checked only while expected is not empty.
  uint64_t rejoinDeadline = 0;
  std::vector<int32_t> departed;

  // --- Under mu ----------------------------------------------------------------------------
  std::vector<int32_t> LocalIds() const {
    std::vector<int32_t> ids;
    for (const auto& [id, entry] : players)
      if (entry.second == 0) ids.push_back(id);
    return ids;
  }
  // A notice goes to every local player, as the service's own message (from 0).
  void Notify(int notice, const SessPlayer* player, const SessDesc* d) {
    // Queues one copy for each local player, so a member without players gets no notices.
    for (int32_t to : LocalIds()) {
      SessMessage m;
      m.to = to;
      m.notice = notice;
      if (player) m.player = *player, m.player.local = false;
      if (d) m.desc = *d;
      inbox.push_back(std::move(m));
    }
    cv.notify_all();
  }
  Stream* StreamOf(int owner) {
    for (auto& s : streams)
      if (s->owner == owner) return s.get();
    return nullptr;
  }
  void Broadcast(const std::vector<uint8_t>& record, int except) {
    // A failed connection is only shut down here. Erasing it would upset callers that are looping
    // over the streams; the worker's next read sees the end and calls DropStream.
    for (auto& s : streams)
      if (s->joined && s->owner != except && !SendAll(s->fd, record)) ::shutdown(s->fd, SHUT_RDWR);
  }
  uint32_t PlayerCount() const { return uint32_t(players.size()); }

  // Host: hands a message from a player of `sender` to one player or to all but the sender's.
  void Route(int sender, int32_t from, int32_t to, const std::vector<uint8_t>& payload) {
    auto deliver = [&](int32_t target, int owner) {
      // A player's own member is skipped, so a message to everyone does not come back to other
      // players of the sender's member.
      if (owner == sender) return;
      if (owner == 0) {
        SessMessage m;
        m.from = from, m.to = target, m.bytes = payload;
        inbox.push_back(std::move(m));
        cv.notify_all();
        return;
      }
      Stream* s = StreamOf(owner);
      if (!s) return;
      Writer w(kRecDeliver);
      // The payload has no length of its own; the receiver takes it with Rest, so it must stay the
      // last field.
      w.U32(uint32_t(from)), w.U32(uint32_t(target)), w.Raw(payload.data(), payload.size());
      if (!SendAll(s->fd, w.Done())) ::shutdown(s->fd, SHUT_RDWR);
    };
    if (to == 0) {
      // Sends one record per player, not per member: a member with two players gets two, each
      // naming its target.
      for (const auto& [id, entry] : players) deliver(id, entry.second);
      return;
    }
    auto it = players.find(to);
    if (it != players.end()) deliver(to, it->second.second);
  }
  // Returns the new id, or 0 when the session is full or the ids have run out. On a fresh host the
  // first player gets id 2.
  int32_t AddPlayer(SessPlayer p, int owner) {
    if (PlayerCount() >= std::min<uint32_t>(desc.maxPlayers, kSessMaxPlayers)) return 0;
    // Ids taken over from a departed relay may reach the end of the range.
    if (nextId == INT32_MAX || players.count(nextId)) return 0;
    p.id = nextId++;
    p.local = owner == 0;
    players[p.id] = {p, owner};
    desc.currentPlayers = PlayerCount();
    Writer w(kRecPlayerAdded);
    w.Player(p);
    // The owner is left out because it learns of its player from the kRecPlayerCreated reply. The
    // roster that follows does reach the owner, ahead of that reply; ReadRoster accepts ids that
    // are not in the player table yet.
    Broadcast(w.Done(), owner);
    SendRoster();
    if (owner != 0) Notify(SESS_NOTICE_PLAYER_ADDED, &p, nullptr);
    return p.id;
  }
  void RemovePlayer(int32_t id) {
    auto it = players.find(id);
    if (it == players.end()) return;
    // Copied before the erase, as the notice still has to describe the player.
    SessPlayer p = it->second.first;
    const bool local = it->second.second == 0;
    players.erase(it);
    desc.currentPlayers = PlayerCount();
    if (host) {
      Writer w(kRecPlayerRemoved);
      w.U32(uint32_t(id));
      // Nobody is excepted, as no stream has owner -1. A joiner that removed the player itself no
      // longer finds the id and ignores the record.
      Broadcast(w.Done(), -1);
      SendRoster();
    }
    if (!local) Notify(SESS_NOTICE_PLAYER_REMOVED, &p, nullptr);
  }
  // Host: tells every member who the members are (see the header); each hears its own number.
  void SendRoster() {
    // Each member gets its own token in clear but only verifiers for the list. The relay's own
    // players appear nowhere in it; BecomeRelay relies on that to tell whose players left with the
    // relay.
    std::vector<Stream*> members;
    for (auto& s : streams)
      if (s->joined) members.push_back(s.get());
    for (Stream* to : members) {
      Writer w(kRecMembers);
      w.U32(uint32_t(nextId)), w.U32(uint32_t(to->owner)), w.Raw(to->token, 16), w.U16(uint32_t(members.size()));
      for (Stream* m : members) {
        uint8_t verifier[16];
        TokenVerifier(m->token, verifier);
        w.U32(uint32_t(m->owner)), w.Raw(m->address, 4), w.U16(m->listenPort), w.Raw(verifier, 16);
        std::vector<int32_t> ids;
        for (const auto& [id, entry] : players)
          if (entry.second == m->owner) ids.push_back(id);
        w.U16(uint32_t(ids.size()));
        for (int32_t id : ids) w.U32(uint32_t(id));
      }
      if (!SendAll(to->fd, w.Done())) ::shutdown(to->fd, SHUT_RDWR);
    }
  }
  // Joiner: reads a roster; false when any field breaks a rule.
  bool ReadRoster(Reader* r) {
    const int32_t next = int32_t(r->U32());
    const uint32_t you = r->U32();
    uint8_t yourToken[16];
    r->Raw(yourToken, 16);
    const uint32_t count = r->U16();
    // Checked before the loop, so that a false count cannot make it collect members without bound.
    if (count > uint32_t(kMaxConnections) || next < 2) return false;
    std::vector<Member> read;
    size_t total = 0;
    for (uint32_t i = 0; i < count && r->ok; ++i) {
      Member m;
      const uint32_t number = r->U32();
      r->Raw(m.address, 4);
      m.port = uint16_t(r->U16());
      r->Raw(m.verifier, 16);
      const uint32_t n = r->U16();
      total += n;
      // The upper bound on number keeps BecomeRelay's m.number + 1 within an int.
      if (number == 0 || number >= uint32_t(INT32_MAX) || total > size_t(kSessMaxPlayers)) return false;
      m.number = int(number);
      for (uint32_t k = 0; k < n && r->ok; ++k) {
        const int32_t id = int32_t(r->U32());
        if (id == 0 || id == -1) return false;
        m.ids.push_back(id);
      }
      if (std::any_of(read.begin(), read.end(), [&](const Member& o) { return o.number == m.number; })) return false;
      read.push_back(std::move(m));
    }
    if (!r->End() || std::none_of(read.begin(), read.end(), [&](const Member& m) { return uint32_t(m.number) == you; }))
      return false;
    // Stored only after the whole record has passed. A bad one ends the connection, and the choice
    // of a successor then still rests on the last good roster.
    roster = std::move(read), self = int(you), rosterNextId = next;
    std::copy(yourToken, yourToken + 16, ownToken);
    return true;
  }
  // Joiner whose relay is gone: every member picks the same successor from the roster, the
  // listening member that holds the highest player id (the game hands its host role to that
  // player, so the game's host and the relay stay on one machine); without players, the one
  // with the lowest number.
  const Member* Successor() const {
    auto rank = [](const Member& m) {
      // Compares the highest id first, then the negated number. Member 1 with players 2 and 5,
      // member 2 with 7 and member 3 with none rank as (5, -1), (7, -2) and (INT32_MIN, -3), so
      // member 2 is chosen.
      return std::pair<int32_t, int>(m.ids.empty() ? INT32_MIN : *std::max_element(m.ids.begin(), m.ids.end()), -m.number);
    };
    // Stays null when there is no roster or no member listens. The result points into roster, so
    // it is valid only until that changes.
    const Member* best = nullptr;
    for (const Member& m : roster)
      if (m.port != 0 && (!best || rank(m) > rank(*best))) best = &m;
    return best;
  }
  // Joiner: this member relays from now on. Every player keeps its id; the departed relay's
  // players are removed at once, the members that do not come back by the deadline lose theirs.
  void BecomeRelay() {
    host = true;
    nextOwner = 1;
    // Counted in 64 bits because the highest id plus one may not fit 32. With a roster value of 9
    // and a living player 11 the next id is 12; at the cap, AddPlayer refuses new players.
    int64_t next = rosterNextId;
    for (const auto& [id, entry] : players) next = std::max<int64_t>(next, int64_t(id) + 1);
    nextId = int32_t(std::min<int64_t>(next, INT32_MAX));
    for (const Member& m : roster) {
      // Keeps new connections clear of the old numbers, which still own the players of members yet
      // to return.
      nextOwner = std::max(nextOwner, m.number + 1);
      if (m.number == self) continue;
      for (int32_t id : m.ids) {
        auto it = players.find(id);
        // Until now all players of others carried -1; the roster tells which member each one
        // belongs to.
        if (it != players.end() && it->second.second == -1) it->second.second = m.number;
      }
      expected.push_back(m);
    }
    departed.clear();
    // Those still at -1 are in no member's list, so they went with the old relay. The ids are
    // gathered first because RemovePlayer erases from the map being walked.
    for (const auto& [id, entry] : players)
      if (entry.second == -1) departed.push_back(id);
    // No member is connected yet, so these removals reach only the local players; departed keeps
    // the ids for each member that returns.
    for (int32_t id : departed) RemovePlayer(id);
    roster.clear();
    // The relay is the one that answers LAN searches; without the port it is still found at
    // its address.
    if (lanFd < 0) lanFd = LanSocket(LanPort(), true);
    rejoinDeadline = NowMs() + kSessRejoinTimeoutMs;
    if (expected.empty()) FinishRejoins();
  }
  // Relay that took over: the members not back yet are gone, with their players.
  void FinishRejoins() {
    std::vector<int32_t> gone;
    for (const Member& m : expected)
      for (const auto& [id, entry] : players)
        if (entry.second == m.number) gone.push_back(id);
    // With the list empty, no later rejoin can match, so the players removed below cannot be
    // claimed any more.
    expected.clear();
    departed.clear();
    for (int32_t id : gone) RemovePlayer(id);
    // Sent even when nobody was missing, since the last member to rejoin gets its roster through
    // this call.
    SendRoster();
  }
  // The session is over for this member: every other player goes with it.
  void LoseSession() {
    // Local players stay in the table, because Notify needs them to deliver the removals and the
    // final notice.
    std::vector<int32_t> gone;
    for (const auto& [id, entry] : players)
      if (entry.second != 0) gone.push_back(id);
    for (int32_t id : gone) RemovePlayer(id);
    // Set before the notice, whose signal also wakes a Sess_CreatePlayer that is waiting for its
    // answer.
    lost = true;
    Notify(SESS_NOTICE_SESSION_LOST, nullptr, nullptr);
  }
  void DropStream(size_t index) {
    // Read before the erase below destroys the stream.
    const int owner = streams[index]->owner;
    ::close(streams[index]->fd);
    streams.erase(streams.begin() + long(index));
    if (host) {
      std::vector<int32_t> gone;
      for (const auto& [id, entry] : players)
        if (entry.second == owner) gone.push_back(id);
      for (int32_t id : gone) RemovePlayer(id);
      // Needed even when the connection had no players, so that the roster stops naming a member
      // that is gone.
      SendRoster();
      return;
    }
    // The relay is gone: the members carry on through their successor when they know one.
    const Member* next = Successor();
    if (!next) return LoseSession();
    if (next->number == self) return BecomeRelay();
    // Copied, as Reconnect uses it after mu has been released. The worker acts on reconnecting in
    // its next round.
    relay = *next;
    reconnecting = true;
  }

  // Host: one record from a joiner; false ends the connection.
  bool HostRecord(Stream* s, const std::vector<uint8_t>& record) {
    // Skips the kind byte, which Stream::Next guarantees to be there.
    Reader r{record.data() + 1, record.size() - 1};
    switch (record[0]) {
      case kRecEnumerate: {
        uint8_t app[16];
        r.Raw(app, 16);
        if (!r.End() || std::memcmp(app, desc.application, 16) != 0) return false;
        // The password stays with the host.
        SessDesc shown = desc;
        shown.password.clear();
        Writer w(kRecDescription);
        w.Desc(shown);
        SendAll(s->fd, w.Done());
        // Ends the connection on purpose, as an enumeration asks one question per connection. The
        // answer has been handed to the system and still goes out.
        return false;
      }
      case kRecJoin: {
        uint8_t app[16], inst[16];
        r.Raw(app, 16), r.Raw(inst, 16);
        if (!r.End() || s->joined) return false;
        // The application and the session must match, joining must be allowed and a place must be
        // free. The joiner gets the same refusal whichever of these fails.
        const bool fits = std::memcmp(app, desc.application, 16) == 0 && std::memcmp(inst, desc.instance, 16) == 0 &&
                          !(desc.flags & kSessFlagJoinDisabled) && PlayerCount() < desc.maxPlayers;
        if (!fits) {
          Writer w(kRecRefused);
          w.U32(SESS_ERR_REFUSED);
          SendAll(s->fd, w.Done());
          return false;
        }
        Writer w(kRecJoined);
        w.Desc(desc);
        w.U16(PlayerCount());
        for (const auto& [id, entry] : players) w.Player(entry.first);
        // The stream counts as joined only once the kRecJoined record is out, so no broadcast can
        // come before the player list it builds on.
        s->joined = SendAll(s->fd, w.Done());
        if (!s->joined) return false;
        std::random_device rd;
        // Must be drawn before SendRoster, which hands the member its token.
        for (uint8_t& b : s->token) b = uint8_t(rd());
        SendRoster();
        return true;
      }
      case kRecListening: {
        const uint32_t listenPort = r.U16();
        if (!r.End() || !s->joined || listenPort == 0) return false;
        s->listenPort = uint16_t(listenPort);
        // From this roster on, the member can be chosen as successor.
        SendRoster();
        return true;
      }
      case kRecRejoin: {
        uint8_t app[16], inst[16], token[16];
        r.Raw(app, 16), r.Raw(inst, 16);
        const uint32_t number = r.U32();
        r.Raw(token, 16);
        if (!r.End() || s->joined) return false;
        // Only a member the relay waits for, with that member's own token, takes its players back.
        uint8_t verifier[16];
        TokenVerifier(token, verifier);
        // The number and the token must belong to the same expected member; knowing only the
        // number is not enough.
        auto m = std::find_if(expected.begin(), expected.end(), [&](const Member& e) {
          return uint32_t(e.number) == number && SameToken(e.verifier, verifier);
        });
        if (m == expected.end() || std::memcmp(app, desc.application, 16) || std::memcmp(inst, desc.instance, 16)) {
          Writer w(kRecRefused);
          w.U32(SESS_ERR_REFUSED);
          SendAll(s->fd, w.Done());
          return false;
        }
        // With its old number as owner, the member owns its players again, as BecomeRelay filed
        // them under that number. Its listening port has not changed, so it is not reported a
        // second time.
        s->owner = m->number, s->listenPort = m->port;
        std::copy(token, token + 16, s->token);
        // Each place can be taken back once; m is invalid from here on.
        expected.erase(m);
        // Must be the first record, as Reconnect accepts nothing else. The temporary Writer lives
        // until SendAll has returned.
        s->joined = SendAll(s->fd, Writer(kRecRejoined).Done());
        for (int32_t id : departed) {
          Writer w(kRecPlayerRemoved);
          w.U32(uint32_t(id));
          s->joined = s->joined && SendAll(s->fd, w.Done());
        }
        if (expected.empty()) FinishRejoins();
        else SendRoster();
        // If a send failed, this ends the connection and DropStream removes the players just taken
        // back.
        return s->joined;
      }
      case kRecCreatePlayer: {
        const uint32_t request = r.U32();
        SessPlayer p;
        p.shortName = r.Text(), p.longName = r.Text();
        p.data = r.Blob(kSessMaxPlayerData);
        if (!r.End() || !s->joined) return false;
        const int32_t id = AddPlayer(p, s->owner);
        Writer w(kRecPlayerCreated);
        // An id of 0 tells the joiner that the player was refused; the connection goes on.
        w.U32(request), w.U32(uint32_t(id));
        return SendAll(s->fd, w.Done());
      }
      case kRecDestroyPlayer: {
        const int32_t id = int32_t(r.U32());
        if (!r.End()) return false;
        auto it = players.find(id);
        // An id that is unknown or belongs to someone else is ignored without ending the
        // connection, as the player may have gone while the record was on its way.
        if (it != players.end() && it->second.second == s->owner) RemovePlayer(id);
        return true;
      }
      case kRecSetName: {
        const int32_t id = int32_t(r.U32());
        std::string shortName = r.Text(), longName = r.Text();
        if (!r.End()) return false;
        auto it = players.find(id);
        if (it == players.end() || it->second.second != s->owner) return true;
        Rename(id, shortName, longName);
        return true;
      }
      case kRecSend: {
        const int32_t from = int32_t(r.U32()), to = int32_t(r.U32());
        std::vector<uint8_t> payload = r.Rest();
        if (!r.ok || payload.size() > kSessMaxPayload) return false;
        // A peer speaks only for its own players.
        auto it = players.find(from);
        if (it == players.end() || it->second.second != s->owner) return true;
        Route(s->owner, from, to, payload);
        return true;
      }
      default:
        return false;
    }
  }
  // Serves both roles. A relay passes the name on to all but the owner, which has already changed
  // its own table, and local players hear only of other members' changes.
  void Rename(int32_t id, const std::string& shortName, const std::string& longName) {
    auto it = players.find(id);
    if (it == players.end()) return;
    it->second.first.shortName = shortName, it->second.first.longName = longName;
    if (host) {
      Writer w(kRecPlayerNamed);
      w.U32(uint32_t(id)), w.Text(shortName), w.Text(longName);
      Broadcast(w.Done(), it->second.second);
    }
    if (it->second.second != 0) Notify(SESS_NOTICE_PLAYER_NAMED, &it->second.first, nullptr);
  }

  // Joiner: one record from the host; false ends the connection.
  bool JoinerRecord(const std::vector<uint8_t>& record) {
    Reader r{record.data() + 1, record.size() - 1};
    switch (record[0]) {
      case kRecPlayerCreated: {
        const uint32_t request = r.U32();
        const int32_t id = int32_t(r.U32());
        auto asked = requests.find(request);
        // The answer must match an open request and bring an id not yet in use; anything else ends
        // the connection.
        if (!r.End() || id == -1 || players.count(id) || asked == requests.end()) return false;
        // The player is ours from now on: messages to it may follow at once.
        if (id != 0) {
          asked->second.id = id;
          asked->second.local = true;
          players[id] = {asked->second, 0};
          desc.currentPlayers = PlayerCount();
        }
        requests.erase(asked);
        replies[request] = id;
        cv.notify_all();
        return true;
      }
      case kRecDeliver: {
        SessMessage m;
        m.from = int32_t(r.U32()), m.to = int32_t(r.U32());
        m.bytes = r.Rest();
        if (!r.ok || m.bytes.size() > kSessMaxPayload) return false;
        auto from = players.find(m.from), to = players.find(m.to);
        // A message is dropped quietly when its sender is unknown or one of ours, or when its
        // target is not one of ours.
        if (from == players.end() || from->second.second == 0 || to == players.end() || to->second.second != 0) return true;
        inbox.push_back(std::move(m));
        cv.notify_all();
        return true;
      }
      case kRecPlayerAdded: {
        SessPlayer p = r.Player();
        if (!r.End()) return false;
        // A player already known is skipped rather than treated as an error.
        if (players.count(p.id) || players.size() >= size_t(kSessMaxPlayers)) return true;
        players[p.id] = {p, -1};
        desc.currentPlayers = PlayerCount();
        Notify(SESS_NOTICE_PLAYER_ADDED, &p, nullptr);
        return true;
      }
      case kRecPlayerRemoved: {
        const int32_t id = int32_t(r.U32());
        if (!r.End()) return false;
        RemovePlayer(id);
        return true;
      }
      case kRecPlayerNamed: {
        const int32_t id = int32_t(r.U32());
        std::string shortName = r.Text(), longName = r.Text();
        if (!r.End()) return false;
        Rename(id, shortName, longName);
        return true;
      }
      case kRecDescChanged: {
        SessDesc d = r.Desc();
        if (!r.End()) return false;
        desc = d;
        Notify(SESS_NOTICE_DESCRIPTION, nullptr, &d);
        return true;
      }
      case kRecMembers:
        // A roster that breaks a rule ends the connection, which starts the search for a
        // successor.
        return ReadRoster(&r);
      default:
        return false;
    }
  }

  // --- The worker thread ---------------------------------------------------------------------
  void Run() {
    for (;;) {
      std::vector<pollfd> fds;
      // The longest a poll sleeps. If the wake pipe could not be made, this is also how long it
      // can take to notice stopping.
      int waitMs = 1000;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (stopping) return;
        if (reconnecting) {
          // Released by hand because Reconnect can wait for seconds and locks mu itself. It must
          // be locked again before the scope ends, as the guard unlocks it there.
          mu.unlock();
          Stream* back = Reconnect();
          mu.lock();
          if (!Reconnected(back)) return;
          continue;
        }
        // The first three places are fixed: wake pipe, listening socket, LAN socket. A descriptor
        // of -1 keeps its place, as poll ignores it and reports no events.
        fds.push_back({wake[0], POLLIN, 0});
        // A member's listening socket serves only once it relays.
        fds.push_back({host ? listenFd : -1, POLLIN, 0});
        fds.push_back({lanFd, POLLIN, 0});
        for (auto& s : streams) {
          fds.push_back({s->fd, POLLIN, 0});
          if (s->Waiting()) waitMs = 0;  // records may wait from a reconnection
        }
        // Shortens the sleep to the time left: 300 ms before the deadline it waits 300, not 1000.
        // The inner min gives 0 once the deadline has passed, where a plain subtraction would
        // wrap.
        if (!expected.empty()) waitMs = int(std::min<uint64_t>(uint64_t(waitMs), rejoinDeadline - std::min(rejoinDeadline, NowMs())));
      }
      if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) return;
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
      if (!expected.empty() && NowMs() >= rejoinDeadline) FinishRejoins();
      if (fds[0].revents) {
        char drain[64];
        // Emptied completely, or the next poll would return at once for the same bytes.
        while (::read(wake[0], drain, sizeof drain) > 0) {
        }
      }
      if (listenFd >= 0 && fds[1].revents & POLLIN) Accept();
      if (lanFd >= 0 && fds[2].revents & POLLIN) AnswerLanQueries();
      for (size_t i = 0; i < streams.size();) {
        Stream* s = streams[i].get();
        // Every stream is read, whatever poll reported, since Fill does not block. When it fails,
        // the records already received are still handled before the stream is dropped.
        const bool alive = s->Fill();
        bool keep = true;
        std::vector<uint8_t> record;
        for (int got; keep && (got = s->Next(&record)) != 0;)
          keep = got > 0 && (host ? HostRecord(s, record) : JoinerRecord(record));
        if (keep && alive) {
          ++i;
        } else {
          // Here i stays as it is, because the next stream moves into this place.
          DropStream(i);
        }
      }
      // A joiner with no connection and no successor has lost its session. The thread ends, but
      // Stop still has to join it.
      if (!host && streams.empty() && !reconnecting) return;
    }
  }
  // Joiner, without mu: connects to the successor and proves this member's token within the
  // time-out (Stop cuts it short); the connection on success, else null.
  Stream* Reconnect() {
    Member to;
    Writer w(kRecRejoin);
    {
      std::lock_guard<std::mutex> lock(mu);
      to = relay;
      // A member missing from its own roster has no number or token to prove itself with.
      if (std::none_of(roster.begin(), roster.end(), [&](const Member& m) { return m.number == self; })) return nullptr;
      w.Raw(desc.application, 16), w.Raw(desc.instance, 16), w.U32(uint32_t(self)), w.Raw(ownToken, 16);
    }
    uint64_t end = NowMs() + kSessRejoinTimeoutMs;
    char ip[INET_ADDRSTRLEN];
    ::inet_ntop(AF_INET, to.address, ip, sizeof ip);
    auto s = std::make_unique<Stream>();
    // The successor may not have noticed the loss yet. Its listening socket takes the connection
    // all the same, and the answer comes once that member relays.
    s->fd = Connect(std::string(ip) + ":" + std::to_string(to.port), kSessRejoinTimeoutMs);
    if (s->fd < 0) return nullptr;
    std::vector<uint8_t> record;
    // An end of 0 makes the loop below stop on its first pass, so a failed send shares the
    // clean-up that follows.
    if (!SendAll(s->fd, w.Done())) end = 0;
    for (int got = 0; got == 0;) {
      const uint64_t now = NowMs();
      pollfd pf[2] = {{s->fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (now >= end || (::poll(pf, 2, int(end - now)) < 0 && errno != EINTR) || pf[1].revents) break;
      got = s->Fill() ? s->Next(&record) : -1;
    }
    // The answer is a kind byte without fields. After a time-out, a stop or a closed connection
    // the record is empty and fails here too.
    if (record.size() != 1 || record[0] != kRecRejoined) {
      ::close(s->fd);
      return nullptr;
    }
    // Hands the stream to Reconnected. Records that arrived right behind the answer stay in its
    // buffer and are handled in the worker's next round.
    return s.release();
  }
  // Joiner, under mu: takes the new relay's connection, or ends the session; false when the
  // worker ends.
  bool Reconnected(Stream* back) {
    std::unique_ptr<Stream> s(back);
    if (stopping) {
      // Stop closes only what is in streams, so a connection not yet added has to be closed here.
      if (s) ::close(s->fd);
      return false;
    }
    reconnecting = false;
    if (!s) {
      LoseSession();
      return false;
    }
    streams.push_back(std::move(s));
    return true;
  }
  // Host: answers the well-formed queries waiting on the LAN port.
  void AnswerLanQueries() {
    // The limit keeps a flood of queries from holding mu and the connections up; the rest wait for
    // the next round.
    for (int k = 0; k < kLanQueriesPerWake; ++k) {
      uint8_t bytes[kSessLanQuerySize + 1];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(lanFd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &len);
      // The socket does not block, so this mostly means that no query is left.
      if (n < 0) return;
      uint32_t nonce = 0;
      if (len != sizeof from || from.sin_family != AF_INET || !Sess_ReadLanQuery(bytes, size_t(n), desc.application, &nonce))
        continue;
      const std::vector<uint8_t> answer = Sess_BuildLanAnswer(nonce, desc, port);
      ::sendto(lanFd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
  }
  void Accept() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (streams.size() >= size_t(kMaxConnections)) {
      ::close(fd);
      return;
    }
    SetSocketOptions(fd);
    auto s = std::make_unique<Stream>();
    s->fd = fd;
    // Numbers are not used again while the session is open, so a late joiner cannot inherit the
    // players of one who left.
    s->owner = nextOwner++;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The address as the relay sees it; the port to go with it comes later, in kRecListening.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET)
      std::memcpy(s->address, &peer.sin_addr, 4);
    streams.push_back(std::move(s));
  }
  void StartWorker() {
    // Non-blocking at both ends: the worker drains the pipe until a read fails, and Stop's write
    // cannot hang.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    // The callers hold mu, so the worker waits at its first lock until they have finished setting
    // up.
    worker = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
      if (wake[1] >= 0) (void)!::write(wake[1], "x", 1);
    }
    // Joined without holding mu, which the worker needs in order to see stopping. On a service
    // that was never opened there is no thread, and the rest only resets the state.
    if (worker.joinable()) worker.join();
    for (auto& s : streams) ::close(s->fd);
    streams.clear();
    // Closed only after the worker has ended, so it never polls a descriptor that may already
    // belong to something else.
    for (int* fd : {&listenFd, &lanFd})
      if (*fd >= 0) ::close(*fd), *fd = -1;
    for (int& fd : wake)
      if (fd >= 0) ::close(fd), fd = -1;
    stopping = false;
    open = host = lost = false;
    players.clear();
    inbox.clear();
    replies.clear();
    requests.clear();
    roster.clear();
    self = rosterNextId = 0;
    reconnecting = false;
    expected.clear();
    departed.clear();
    nextId = 2;
    nextOwner = 1;
  }
};

SessService* Sess_Create() { return new SessService; }

void Sess_Destroy(SessService* service) {
  if (!service) return;
  Sess_Close(service);
  delete service;
}

int Sess_Host(SessService* service, const SessDesc& desc, uint16_t port) {
  // Ends any session the service already has, even if the new one then cannot be opened.
  Sess_Close(service);
  uint16_t bound = 0;
  const int fd = Listen(port, &bound);
  if (fd < 0) return SESS_ERR_CONNECT;
  std::lock_guard<std::mutex> lock(service->mu);
  service->listenFd = fd;
  // Without its LAN port the session is still found at its address.
  const uint16_t lanPort = LanPort();
  service->lanFd = LanSocket(lanPort, true);
  if (service->lanFd < 0) std::fprintf(stderr, "Kelvane: the LAN search port %u is not available\n", unsigned(lanPort));
  service->port = bound;
  service->desc = desc;
  // The host counts as no player until it creates one through Sess_CreatePlayer.
  service->desc.currentPlayers = 0;
  std::random_device rd;
  // Every session gets a fresh instance id, replacing whatever the caller passed; Sess_Join must
  // name it.
  for (uint8_t& b : service->desc.instance) b = uint8_t(rd());
  service->open = service->host = true;
  service->StartWorker();
  return SESS_OK;
}

uint16_t Sess_GetPort(SessService* service) {
  std::lock_guard<std::mutex> lock(service->mu);
  return service->port;
}

int Sess_Enumerate(const std::string& addresses, const uint8_t application[16], uint32_t timeoutMs,
                   std::vector<SessDesc>* out, std::vector<std::string>* where) {
  const std::vector<std::string> list = Words(addresses);
  if (list.empty()) return SearchLan(application, timeoutMs, out, where);
  // Asked one after the other, each with its own timeoutMs, so several silent addresses add up
  // their waits. Those that do not answer are passed over.
  for (const std::string& address : list) {
    const uint64_t start = NowMs();
    Stream s;
    s.fd = Connect(address, timeoutMs);
    if (s.fd < 0) continue;
    Writer w(kRecEnumerate);
    w.Raw(application, 16);
    std::vector<uint8_t> record;
    // Connecting and answering share one allowance: after 120 of 500 ms spent on the connection,
    // 380 remain. The min keeps it from wrapping below zero.
    const uint32_t left = uint32_t(timeoutMs - std::min<uint64_t>(timeoutMs, NowMs() - start));
    if (SendAll(s.fd, w.Done()) && ReadRecord(&s, &record, left) && record[0] == kRecDescription) {
      Reader r{record.data() + 1, record.size() - 1};
      SessDesc d = r.Desc();
      if (r.End() && std::memcmp(d.application, application, 16) == 0) {
        out->push_back(d);
        if (where) where->push_back(address);
      }
    }
    ::close(s.fd);
  }
  return SESS_OK;
}

int Sess_Join(SessService* service, const std::string& address, const uint8_t application[16],
              const uint8_t instance[16], uint32_t timeoutMs) {
  Sess_Close(service);
  auto s = std::make_unique<Stream>();
  s->fd = Connect(address, timeoutMs);
  if (s->fd < 0) return SESS_ERR_CONNECT;
  Writer w(kRecJoin);
  w.Raw(application, 16), w.Raw(instance, 16);
  std::vector<uint8_t> record;
  // The worker does not run yet, so the answer is read here. A connection closed without an answer
  // is reported as a time-out as well.
  if (!SendAll(s->fd, w.Done()) || !ReadRecord(s.get(), &record, timeoutMs)) {
    ::close(s->fd);
    return SESS_ERR_TIMEOUT;
  }
  Reader r{record.data() + 1, record.size() - 1};
  if (record[0] != kRecJoined) {
    ::close(s->fd);
    return SESS_ERR_REFUSED;
  }
  SessDesc d = r.Desc();
  const uint32_t count = r.U16();
  std::map<int32_t, std::pair<SessPlayer, int>> known;
  // A count above the player limit stops the loop early, and the bytes left over then make End
  // fail.
  for (uint32_t i = 0; i < count && r.ok && i < uint32_t(kSessMaxPlayers); ++i) {
    SessPlayer p = r.Player();
    if (known.count(p.id)) r.ok = false;
    known[p.id] = {p, -1};
  }
  if (!r.End() || std::memcmp(d.instance, instance, 16) != 0) {
    ::close(s->fd);
    return SESS_ERR_REFUSED;
  }
  // The member listens too, to relay the session should the relay leave.
  uint16_t listenPort = 0;
  // If this fails, the join still succeeds; the relay is told no port, so this member is never
  // chosen as successor.
  const int listenFd = Listen(0, &listenPort);
  if (listenFd >= 0) {
    Writer l(kRecListening);
    l.U16(listenPort);
    SendAll(s->fd, l.Done());
  }
  std::lock_guard<std::mutex> lock(service->mu);
  service->listenFd = listenFd;
  service->port = listenFd >= 0 ? listenPort : 0;
  service->desc = d;
  service->players = std::move(known);
  // Records that came in behind the join answer, such as the first roster, are still in its
  // buffer; Waiting makes the worker handle them without new data.
  service->streams.push_back(std::move(s));
  service->open = true;
  service->host = false;
  service->StartWorker();
  return SESS_OK;
}

void Sess_Close(SessService* service) {
  if (service) service->Stop();
}

bool Sess_IsOpen(SessService* service) {
  std::lock_guard<std::mutex> lock(service->mu);
  return service->open && !service->lost;
}

// Can turn true on a joiner when it takes over from a relay that left.
bool Sess_IsHost(SessService* service) {
  std::lock_guard<std::mutex> lock(service->mu);
  return service->open && service->host;
}

int Sess_GetDesc(SessService* service, SessDesc* desc) {
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  *desc = service->desc;
  return SESS_OK;
}

int Sess_SetDesc(SessService* service, const SessDesc& desc) {
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  if (!service->host) return SESS_ERR_INVALID;
  SessDesc& d = service->desc;
  // Takes only what the host may change; the application, the instance and the player count stay.
  // Text is cut to the limit because a member's Reader fails a record with longer text.
  d.flags = desc.flags, d.maxPlayers = desc.maxPlayers, d.name = desc.name.substr(0, kSessMaxText);
  d.password = desc.password.substr(0, kSessMaxText);
  std::copy(desc.user, desc.user + 4, d.user);
  Writer w(kRecDescChanged);
  w.Desc(d);
  service->Broadcast(w.Done(), -1);
  return SESS_OK;
}

int Sess_CreatePlayer(SessService* service, const std::string& shortName, const std::string& longName,
                      const uint8_t* data, uint32_t dataSize, int32_t* id) {
  // Checked before sending, as the relay would answer a field over its limit by ending the
  // connection.
  if (shortName.size() > kSessMaxText || longName.size() > kSessMaxText || dataSize > kSessMaxPlayerData)
    return SESS_ERR_INVALID;
  SessPlayer p;
  p.shortName = shortName, p.longName = longName;
  if (dataSize) p.data.assign(data, data + dataSize);
  std::unique_lock<std::mutex> lock(service->mu);
  if (!service->open || service->lost) return SESS_ERR_NOSESSION;
  if (service->host) {
    *id = service->AddPlayer(p, 0);
    return *id ? SESS_OK : SESS_ERR_REFUSED;
  }
  const uint32_t request = service->nextRequest++;
  Writer w(kRecCreatePlayer);
  w.U32(request), w.Text(shortName), w.Text(longName), w.Blob(p.data.data(), p.data.size());
  if (service->streams.empty() || !SendAll(service->streams[0]->fd, w.Done())) return SESS_ERR_NOSESSION;
  // Can be stored after the send because mu is held until the wait below, so the worker cannot
  // handle the answer before this entry exists.
  service->requests[request] = p;
  // Waiting releases mu, which lets the worker take in the answer. It has added the player to the
  // table by the time this wakes.
  if (!service->cv.wait_for(lock, std::chrono::milliseconds(kReplyTimeoutMs),
                            [&] { return service->replies.count(request) || service->lost; }) ||
      service->lost) {
    service->requests.erase(request);
    return SESS_ERR_TIMEOUT;
  }
  *id = service->replies[request];
  service->replies.erase(request);
  return *id == 0 ? SESS_ERR_REFUSED : SESS_OK;
}

int Sess_DestroyPlayer(SessService* service, int32_t id) {
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  auto it = service->players.find(id);
  if (it == service->players.end() || it->second.second != 0) return SESS_ERR_INVALID;
  // While the member reconnects there is no stream, and the change is made only in its own table.
  if (!service->host && !service->streams.empty()) {
    Writer w(kRecDestroyPlayer);
    w.U32(uint32_t(id));
    SendAll(service->streams[0]->fd, w.Done());
  }
  service->RemovePlayer(id);
  return SESS_OK;
}

int Sess_SetPlayerName(SessService* service, int32_t id, const std::string& shortName, const std::string& longName) {
  if (shortName.size() > kSessMaxText || longName.size() > kSessMaxText) return SESS_ERR_INVALID;
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  auto it = service->players.find(id);
  if (it == service->players.end() || it->second.second != 0) return SESS_ERR_INVALID;
  if (!service->host && !service->streams.empty()) {
    Writer w(kRecSetName);
    w.U32(uint32_t(id)), w.Text(shortName), w.Text(longName);
    SendAll(service->streams[0]->fd, w.Done());
  }
  service->Rename(id, shortName, longName);
  return SESS_OK;
}

int Sess_GetPlayers(SessService* service, std::vector<SessPlayer>* players) {
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  players->clear();
  for (const auto& [id, entry] : service->players) {
    players->push_back(entry.first);
    // Worked out from the owner in the table rather than from the flag stored with the player.
    players->back().local = entry.second == 0;
  }
  return SESS_OK;
}

int Sess_GetPlayer(SessService* service, int32_t id, SessPlayer* player) {
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open) return SESS_ERR_NOSESSION;
  auto it = service->players.find(id);
  if (it == service->players.end()) return SESS_ERR_INVALID;
  *player = it->second.first;
  player->local = it->second.second == 0;
  return SESS_OK;
}

int Sess_Send(SessService* service, int32_t from, int32_t to, const uint8_t* bytes, uint32_t length) {
  if (length > kSessMaxPayload) return SESS_ERR_TOOBIG;
  std::lock_guard<std::mutex> lock(service->mu);
  if (!service->open || service->lost) return SESS_ERR_NOSESSION;
  auto it = service->players.find(from);
  if (it == service->players.end() || it->second.second != 0) return SESS_ERR_INVALID;
  if (to != 0 && !service->players.count(to)) return SESS_ERR_INVALID;
  std::vector<uint8_t> payload(bytes, bytes + length);
  // A message to another player of this member never leaves the process.
  if (to != 0 && service->players[to].second == 0) {
    SessMessage m;
    m.from = from, m.to = to, m.bytes = std::move(payload);
    service->inbox.push_back(std::move(m));
    service->cv.notify_all();
    return SESS_OK;
  }
  if (service->host) {
    service->Route(0, from, to, payload);
    return SESS_OK;
  }
  // What is sent while the member reconnects to a new relay is lost, as in any hand-over.
  if (service->reconnecting) return SESS_OK;
  Writer w(kRecSend);
  w.U32(uint32_t(from)), w.U32(uint32_t(to)), w.Raw(payload.data(), payload.size());
  if (service->streams.empty() || !SendAll(service->streams[0]->fd, w.Done())) return SESS_ERR_NOSESSION;
  return SESS_OK;
}

int Sess_Receive(SessService* service, SessMessage* message) {
  std::lock_guard<std::mutex> lock(service->mu);
  // Waiting messages come first, so they can still be read after the session is lost. Returns at
  // once when there are none.
  if (service->inbox.empty()) return service->open ? SESS_ERR_NOMESSAGES : SESS_ERR_NOSESSION;
  *message = std::move(service->inbox.front());
  service->inbox.pop_front();
  return SESS_OK;
}

bool Sess_WaitForMessage(SessService* service, uint32_t ms) { return Sess_WaitForMessages(service, 1, ms); }

size_t Sess_WaitingCount(SessService* service) {
  std::lock_guard<std::mutex> lock(service->mu);
  return service->inbox.size();
}

bool Sess_WaitForMessages(SessService* service, size_t count, uint32_t ms) {
  std::unique_lock<std::mutex> lock(service->mu);
  // Takes no message out: true means that at least count are queued, and a count of 0 is met at
  // once.
  return service->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return service->inbox.size() >= count; });
}
