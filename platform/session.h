// The session service: sessions of players that exchange messages, over TCP sockets on
// loopback or a LAN. One process creates (hosts) a session; others enumerate it at an
// address ("host" or "host:port") and join it. The host assigns every player a 32-bit id,
// global to the session and rising from 2; it relays every message, so a peer reaches the
// others only through it and can speak only for the players it created.
//
// Our own wire protocol (all numbers little-endian). A connection carries records:
//   u32 length of what follows (1..kSessMaxRecord), u8 kind, then the kind's fields.
// Joiner to host:
//   1 enumerate  {application id[16]}             answered by 2, then the host closes
//   3 join       {application id[16], instance id[16]}  answered by 4 or 5
//   6 create player {request u32, short name, long name, data}     (texts and data: u16 size + bytes)
//   7 destroy player {id s32}
//   8 set name   {id s32, short name, long name}
//   9 send       {from s32, to s32 (0 all), payload}  payload: the rest of the record
// Host to joiner:
//   2 description {description}
//   4 joined     {description, player count u16, players: {id s32, short, long, data}}
//   5 refused    {code u32}
//  11 player created {request u32, id s32}  (0 id: refused)
//  12 deliver    {from s32, to s32, payload}
//  13 player added {id s32, short, long, data}   14 player removed {id s32}
//  15 player named {id s32, short, long}          16 description changed {description}
// description: {flags u32, instance[16], application[16], max players u32, current players
//   u32, name, password, user words 4 x u32}.
// Every size, count and id read from a socket is checked; a record that breaks a rule ends
// that connection (the host then removes the peer's players as if it had left).
//
// Carrying on without the relay. Every joiner listens on a TCP port of its own and tells the
// relay (10 listening {port u16}, after 4). The relay tells each member, whenever a member or
// a player comes or goes,
//  19 members    {next id u32, your number u32, your token[16], count u16 (at most 32),
//                 members: {number u32, IPv4 address[4] as the relay sees it, listening port
//                 u16 (0 none), verifier[16], player count u16, ids s32...}}   (at most 64 ids)
// The token is a random secret of each member, which only the relay and that member know; the
// others hear its verifier, the first 16 bytes of the token's SHA-256. When its relay connection ends, a member turns
// to the listed member that listens and holds the highest player id (with none, the lowest
// number): if that is itself it relays from now on, else it connects there within kSessRejoinTimeoutMs
//  17 rejoin     {application id[16], instance id[16], number u32, token[16]}
// answered by 18 rejoined {} followed by 14 for every player of the departed relay, or by 5
// when the number is not one the new relay waits for or the token is not that member's. Every
// player keeps its id. The new relay drops the members that are not back within the time-out
// with their players; a member that does not get through in time loses the session. What is
// sent during the hand-over is lost.
//
// LAN search. A host also listens for UDP queries on the LAN port; a search broadcasts a query
// and takes the answers for its whole time-out. Both are fixed-size datagrams:
//   query  (kSessLanQuerySize)  "KVLQ", u8 version 1, 3 x 0, u32 nonce, application id[16],
//                                zeros to the end
//   answer (kSessLanAnswerSize) "KVLA", u8 version 1, 3 x 0, u32 nonce, application id[16],
//                                instance id[16], u16 TCP port, 2 x 0, flags u32, max players
//                                u32, current players u32, user words 4 x u32, u8 name length
//                                (at most kSessLanNameSize), name padded with zeros
// A host answers only a query of exactly that size and form for its own application, and the
// answer is never larger than the query; an answer is taken only with the search's nonce and
// application and a well-formed name. The password is never in an answer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kSessMaxRecord = 65536;
constexpr uint32_t kSessMaxPayload = 32768;
constexpr uint32_t kSessMaxText = 255;
constexpr uint32_t kSessMaxPlayerData = 1024;
constexpr int kSessMaxPlayers = 64;
constexpr uint16_t kSessDefaultPort = 47310;
constexpr uint16_t kSessDefaultLanPort = 47310;  // UDP
constexpr size_t kSessLanQuerySize = 128;
constexpr size_t kSessLanAnswerSize = 112;
constexpr size_t kSessLanNameSize = 32;
constexpr size_t kSessLanMaxSessions = 64;  // distinct sessions one search keeps
constexpr uint32_t kSessRejoinTimeoutMs = 3000;  // a member's hand-over to the next relay

// Session flags the service acts on.
constexpr uint32_t kSessFlagJoinDisabled = 0x20;
constexpr uint32_t kSessFlagPasswordRequired = 0x400;

struct SessDesc {
  uint32_t flags = 0;
  uint8_t instance[16] = {};
  uint8_t application[16] = {};
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  std::string name;
  std::string password;
  uint32_t user[4] = {};
};

struct SessPlayer {
  int32_t id = 0;
  std::string shortName;
  std::string longName;
  std::vector<uint8_t> data;
  bool local = false;
};

// What Sess_Receive hands out: a message between players, or a notice from the service
// (from 0) whose kind is one of the SessNotice values.
enum SessNotice : int {
  SESS_NOTICE_NONE = 0,
  SESS_NOTICE_PLAYER_ADDED = 1,
  SESS_NOTICE_PLAYER_REMOVED = 2,
  SESS_NOTICE_PLAYER_NAMED = 3,
  SESS_NOTICE_DESCRIPTION = 4,
  SESS_NOTICE_SESSION_LOST = 5,
};
struct SessMessage {
  int32_t from = 0;
  int32_t to = 0;
  int notice = SESS_NOTICE_NONE;
  std::vector<uint8_t> bytes;  // the payload of a message
  SessPlayer player;           // added, removed or renamed player of a notice
  SessDesc desc;               // a changed description
};

// Result codes of the service.
enum SessResult : int {
  SESS_OK = 0,
  SESS_ERR_NOSESSION = 1,   // nothing open
  SESS_ERR_CONNECT = 2,     // the address does not answer
  SESS_ERR_REFUSED = 3,     // full, join disabled, no such instance
  SESS_ERR_INVALID = 4,     // a bad argument or a player that is not ours
  SESS_ERR_NOMESSAGES = 5,
  SESS_ERR_TIMEOUT = 6,
  SESS_ERR_TOOBIG = 7,
};

struct SessService;

SessService* Sess_Create();
// Closes whatever is open and frees the service.
void Sess_Destroy(SessService* service);

// Opens a new session listening on port (0 picks a free port, readable by Sess_GetPort);
// the instance id is assigned from the process's random source.
int Sess_Host(SessService* service, const SessDesc& desc, uint16_t port);
// The port the session listens on (a member: its own, for a hand-over).
uint16_t Sess_GetPort(SessService* service);
// Lists the session at each address of the list ("host[:port]" separated by ',' or spaces)
// whose application matches, each asked for at most timeoutMs. An empty list searches the LAN
// for timeoutMs instead. where gets "address:port" of each session found.
int Sess_Enumerate(const std::string& addresses, const uint8_t application[16], uint32_t timeoutMs,
                   std::vector<SessDesc>* out, std::vector<std::string>* where);
// Where the LAN search looks: the UDP port that hosts listen on and searches ask, and the
// broadcast addresses the queries go to (separated by ',' or spaces; empty: the broadcast
// address of every interface that has one, and 127.255.255.255 for this machine). Holds for the
// sessions hosted and the searches started after the call.
void Sess_SetLanSearch(uint16_t port, const std::string& broadcastAddresses);
// The LAN search's datagrams. A read is true only for a datagram of exactly the form above:
// a query for the application (its nonce out), an answer to the nonce for the application (its
// description, without a password, and TCP port out).
std::vector<uint8_t> Sess_BuildLanQuery(uint32_t nonce, const uint8_t application[16]);
bool Sess_ReadLanQuery(const uint8_t* bytes, size_t size, const uint8_t application[16], uint32_t* nonce);
std::vector<uint8_t> Sess_BuildLanAnswer(uint32_t nonce, const SessDesc& desc, uint16_t port);
bool Sess_ReadLanAnswer(const uint8_t* bytes, size_t size, uint32_t nonce, const uint8_t application[16],
                        SessDesc* desc, uint16_t* port);
// Joins the session at address with that instance; the known players arrive in the result.
int Sess_Join(SessService* service, const std::string& address, const uint8_t application[16],
              const uint8_t instance[16], uint32_t timeoutMs);
// Leaves the session; when the relay leaves, the members carry on without it (above).
void Sess_Close(SessService* service);
bool Sess_IsOpen(SessService* service);
// The relay: the creator, or the member that took over from it.
bool Sess_IsHost(SessService* service);

int Sess_GetDesc(SessService* service, SessDesc* desc);
// Host only: replaces the name, flags, maximum and user words and tells every member.
int Sess_SetDesc(SessService* service, const SessDesc& desc);

int Sess_CreatePlayer(SessService* service, const std::string& shortName, const std::string& longName,
                      const uint8_t* data, uint32_t dataSize, int32_t* id);
int Sess_DestroyPlayer(SessService* service, int32_t id);
int Sess_SetPlayerName(SessService* service, int32_t id, const std::string& shortName, const std::string& longName);
// The players known to this member, in id order.
int Sess_GetPlayers(SessService* service, std::vector<SessPlayer>* players);
int Sess_GetPlayer(SessService* service, int32_t id, SessPlayer* player);

// Sends from a local player to a player, or to every player but the sender's own (to 0).
// Every message is delivered in order (the plain kind is carried like the guaranteed one).
int Sess_Send(SessService* service, int32_t from, int32_t to, const uint8_t* bytes, uint32_t length);
// Takes the next waiting message or notice without blocking; SESS_ERR_NOMESSAGES when none.
int Sess_Receive(SessService* service, SessMessage* message);
// Waits at most ms for something to receive (tests and waiting screens).
bool Sess_WaitForMessage(SessService* service, uint32_t ms);
// The number of messages and notices waiting.
size_t Sess_WaitingCount(SessService* service);
// Waits at most ms until count messages or notices wait; false when fewer came.
bool Sess_WaitForMessages(SessService* service, size_t count, uint32_t ms);
