// The thin layer over the session service (platform/session): enumerating connections and
// sessions, creating, joining and closing a session, creating and naming players, sending and
// receiving. Operations return 1/0, or a result code of the kDp* family where the callers test
// one (0 = success).
#pragma once
#include <cstdint>
#include <vector>
#include <memory>

struct SessService;
struct SessMessage;

constexpr int32_t kDpOk = 0;
constexpr int32_t kDpErrAlreadyInitialized = int32_t(0x88770005);
constexpr int32_t kDpErrBufferTooSmall = int32_t(0x8877001E);
constexpr int32_t kDpErrGeneric = int32_t(0x80004005);
constexpr int32_t kDpErrInvalidParams = int32_t(0x80070057);
constexpr int32_t kDpErrInvalidPlayer = int32_t(0x88770096);
constexpr int32_t kDpErrNoConnection = int32_t(0x887700AA);
constexpr int32_t kDpErrNoMessages = int32_t(0x887700BE);
constexpr int32_t kDpErrNoSessions = int32_t(0x887700D2);
constexpr int32_t kDpErrSendTooBig = int32_t(0x887700E6);
constexpr int32_t kDpErrTimeout = int32_t(0x887700F0);
constexpr int32_t kDpErrUninitialized = int32_t(0x88770140);
constexpr int32_t kDpErrConnecting = int32_t(0x8877015E);
constexpr int32_t kDpErrUnsupported = int32_t(0x80004001);

// System message types (sender DPID 0).
constexpr uint32_t kDpSysCreatePlayer = 0x0003;
constexpr uint32_t kDpSysDestroyPlayer = 0x0005;
constexpr uint32_t kDpSysSessionLost = 0x0031;
constexpr uint32_t kDpSysPlayerData = 0x0102;
constexpr uint32_t kDpSysPlayerName = 0x0103;
constexpr uint32_t kDpSysSessionDesc = 0x0104;
// The flat form in which receivepacket hands out a system message: [0..3] type, [4..7] player
// type (1 a player), [8..11] DPID, [12..15] size of the data that follows from [16] (the player
// data of a new player); a name change holds the 30-byte long name from [16] and the 30-byte
// short name from [46]; a session change the 80-byte description from [4]; a lost session
// only its type.
constexpr int kDpSysDataOffset = 16;
constexpr int kDpSysShortNameOffset = 46;
constexpr int kDpSysNameSize = 30;
constexpr uint32_t kDpPlayerTypePlayer = 1;

// The player data a local player is created with.
constexpr int kDpPlayerDataSize = 21;
constexpr uint16_t kDpProtocolVersion = 80;

// The 80-byte session description: [0] u32 size 80, [4] flags, [8..23] instance id, [24..39]
// application id, [40] maximum players, [44] current players, [48] and [52] 0 (the name and
// the password are kept beside it), [56] and [60] reserved, [64..79] the four user words.
constexpr int kDpSessionDescSize = 80;
constexpr int kDpDescFlags = 4;
constexpr int kDpDescInstance = 8;
constexpr int kDpDescApplication = 24;
constexpr int kDpDescMaxPlayers = 40;
constexpr int kDpDescCurrentPlayers = 44;
constexpr int kDpDescUser = 64;
constexpr uint32_t kDpSessionJoinDisabled = 0x20;
constexpr uint32_t kDpSessionPasswordRequired = 0x400;

// The service providers under their published ids. Only TCP/IP connects on our session
// service; the others are listed, and initialising their connection fails.
constexpr uint8_t kDpProviderTcpIp[16] = {0xE0, 0x5E, 0xE9, 0x36, 0x77, 0x85, 0xCF, 0x11,
                                          0x96, 0x0C, 0x00, 0x80, 0xC7, 0x53, 0x4E, 0x82};
constexpr uint8_t kDpProviderModem[16] = {0x60, 0xA7, 0xEA, 0x44, 0x68, 0xCB, 0xCF, 0x11,
                                          0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};
constexpr uint8_t kDpProviderIpx[16] = {0x00, 0xC4, 0x5B, 0x68, 0x2C, 0x9D, 0xCF, 0x11,
                                        0xA9, 0xCD, 0x00, 0xAA, 0x00, 0x68, 0x86, 0xE3};
constexpr uint8_t kDpProviderSerial[16] = {0x60, 0x68, 0x1D, 0x0F, 0xD9, 0x88, 0xCF, 0x11,
                                           0x9C, 0x4E, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x5E};
// The program's application id {99797420-F5F5-11CF-9827-00A0241496C8}: its sessions and its
// lobby registration carry it.
constexpr uint8_t kDpApplicationGuid[16] = {0x20, 0x74, 0x79, 0x99, 0xF5, 0xF5, 0xCF, 0x11,
                                            0x98, 0x27, 0x00, 0xA0, 0x24, 0x14, 0x96, 0xC8};
// Address elements of a compound address: our own kinds.
constexpr uint8_t kDpAddressProvider[16] = {'k', 'v', 'p', 'r', 'o', 'v', 'i', 'd', 'e', 'r'};
constexpr uint8_t kDpAddressINet[16] = {'k', 'v', 'i', 'n', 'e', 't'};
constexpr uint8_t kDpAddressModem[16] = {'k', 'v', 'm', 'o', 'd', 'e', 'm'};
constexpr uint8_t kDpAddressPhone[16] = {'k', 'v', 'p', 'h', 'o', 'n', 'e'};
constexpr uint8_t kDpAddressComPort[16] = {'k', 'v', 'c', 'o', 'm', 'p', 'o', 'r', 't'};

// One element of a compound address; the address itself is the elements back to back, each
// as {kind[16], u32 size, data}.
struct NetAddressElement {
  uint8_t kind[16];
  uint32_t size;
  const void* data;
};

// What enumeration gives for one available session.
struct NetSessionEntry {
  uint32_t user[4];
  uint32_t maxPlayers;
  char name[33];
  uint8_t instance[16];
};

// A connection found by DERORUV_getconnections: its provider and address data.
struct NetConnection {
  uint8_t* data;
  uint32_t size;
};

// A player name record: the two texts, each 0 when absent.
struct NetPlayerName {
  uint32_t size;
  uint32_t flags;
  const char* shortName;
  const char* longName;
};
constexpr uint32_t kDpEnumPlayersLocal = 0x08;
constexpr uint32_t kDpEnumPlayersRemote = 0x10;
constexpr uint32_t kDpPlayerLocal = 0x08;
using NetEnumPlayersCallback = int (*)(int32_t dpid, uint32_t playerType, const NetPlayerName* name, uint32_t flags,
                                       void* user);

struct NetPendingMessage;
constexpr int kDpDescriptionSize = 128;

// The wrapper's context, one record in GameState.
struct NetContext {
  char gameName[17];
  char longName[16];
  char shortName[16];
  // Enumeration outputs given by the caller, with their capacities.
  uint8_t (*providerGuids)[16];
  NetConnection* connections;
  char* textList;  // one line per entry
  int32_t connectionCapacity;
  uint8_t application[16];
  uint8_t provider[16];
  uint8_t sessionDesc[kDpSessionDescSize];
  char sessionName[33];
  char sessionPassword[17];
  void* window;
  int32_t senderDpid;
  int32_t receiverDpid;
  NetSessionEntry* sessions;
  int32_t sessionCapacity;
  SessService* service;  // the session interface; null before initmultiplay
  int32_t lobby;         // 1 while lobby connection settings are held
  uint8_t* lobbySettings;
  uint32_t lobbySettingsSize;
  int32_t compressionOff;
  int32_t maxPlayers;
  int32_t enumTimeout;  // ms
  int32_t connectionCount;
  int32_t sessionCount;
  char address[128];        // where to look for and open sessions ("host[:port]"; empty: the local network)
  char sessionAddresses[20][128];  // where each enumerated session answered
  uint8_t sessionInstances[20][16];  // and its instance, kept apart from the caller's array
  NetPendingMessage* pending;  // a message that waits for a larger buffer
};

// Traces the name of an operation; does nothing.
void DERORUV_trace(const char* text);

void DERORUV_initmultiplaydefaults(NetContext* context);
int DERORUV_initmultiplay(NetContext* context, const uint8_t provider[16], const uint8_t application[16]);
// Fills up to capacity entries: provider ids, a copy of each connection's address data, and
// one NUL-ended line of text per entry (kDpDescriptionSize bytes each); 1 on success.
int DERORUV_getconnections(NetContext* context, uint8_t (*guids)[16], NetConnection* connections, char* textList,
                           int32_t capacity, const uint8_t application[16]);
int DERORUV_initconnection(NetContext* context, const uint8_t* address, uint32_t size);
// 1 when the program was started by a lobby ("KELVANE_LOBBY": "host" or "join" and an
// address, such as "join 127.0.0.1:47310"), else 0.
int DERORUV_initlobbiedconnection(NetContext* context);
int DERORUV_createorjoinlobbygame(NetContext* context, const char* password, int32_t maxPlayers, uint32_t user1,
                                  uint32_t user2, uint32_t user3, uint32_t user4);
int DERORUV_passwordrequired(NetContext* context);
// -1 on failure, else the number of available sessions stored (at most capacity).
int DERORUV_getgames(NetContext* context, NetSessionEntry* sessions, int32_t capacity);
int DERORUV_createnewgame(NetContext* context, const char* name, const char* password, uint32_t user1,
                          uint32_t user2, uint32_t user3, uint32_t user4);
int DERORUV_joingame(NetContext* context, const uint8_t instance[16]);
int32_t DERORUV_updategameinfo(NetContext* context, const char* name, const char* password, uint32_t user1,
                               uint32_t user2, uint32_t user3, uint32_t user4, uint32_t flags);
int32_t DERORUV_quitgame(NetContext* context);
int32_t DERORUV_uninitmultiplay(NetContext* context);
// Without a session service (machines in one process) the player gets the next of the process's
// own DPIDs, from this one up.
constexpr int32_t kInProcessFirstDpid = 0x7F000000;
int DERORUV_addplayer(NetContext* context, int32_t* dpid, const char* longName, const char* shortName,
                      const char* password, uint16_t word17, uint16_t word19);
int32_t DERORUV_removeplayer(NetContext* context, int32_t dpid);
// Fills buffer with a NetPlayerName followed by its texts; kDpErrBufferTooSmall leaves the
// size needed in size.
int32_t DERORUV_getplayername(NetContext* context, int32_t dpid, uint8_t* buffer, uint32_t* size);
int32_t DERORUV_setplayername(NetContext* context, int32_t dpid, const NetPlayerName* name, uint32_t flags);
int32_t DERORUV_enumplayers(NetContext* context, const void* session, NetEnumPlayersCallback callback, void* user,
                            uint32_t flags);
// Sends to the player with DPID to, or to every player for 0; 0 or an error.
int32_t DERORUV_sendpacket(NetContext* context, int32_t from, int32_t to, const uint8_t* bytes, int32_t length);
// Takes the next waiting message into buffer; kDpErrBufferTooSmall leaves the size needed in
// size (the message waits), kDpErrNoMessages when nothing waits.
int32_t DERORUV_receivepacket(NetContext* context, uint8_t* buffer, uint32_t* size);
// Sets the guaranteed-send flag; the old value.
int32_t DERORUV_guaranteepackets(int32_t flag);
int32_t DERORUV_createcompoundaddress(NetContext* context, const NetAddressElement* elements, int32_t count,
                                      uint8_t* buffer, uint32_t* size);
// Calls back once per element of the address (kind, size, data); stops when it returns 0.
using NetEnumAddressCallback = int (*)(const uint8_t kind[16], uint32_t size, const uint8_t* data, void* user);
int32_t DERORUV_enumaddress(NetContext* context, NetEnumAddressCallback callback, const uint8_t* address, uint32_t size,
                            void* user);
// The text for a result code ("name - description").
const char* DERORUV_GetDPErrorString(int32_t code);

// The guaranteed-send flag.
extern int32_t g_guaranteedSends;

// The in-process transport: while no session service is open, what is sent is kept in an
// outbox and what is received comes from an inbox, so that worlds in one process (the scenario
// runner's machines, tests) exchange the messages a network game would carry. The session
// description and player removals are kept too.
struct NetMessage {
  int32_t from;  // sender DPID
  int32_t to;    // receiver DPID, 0 every player
  std::vector<uint8_t> bytes;
  int32_t guaranteed = 1;
};
struct NetSessionInfo {
  char name[32];
  uint32_t user[4];
  uint32_t flags;
  int updates;
};
// What was sent, in order.
std::vector<NetMessage>& Net_Outbox();
// A message that arrives from a peer, addressed to the local player of this machine's game
// state at the time of the call (or to the given DPID).
void Net_Deliver(int32_t from, const uint8_t* bytes, int length);
void Net_DeliverTo(int32_t from, int32_t to, const uint8_t* bytes, int length);
// The next count sends fail with a generic error, as a broken connection's would.
void Net_FailNextSends(int count);
NetSessionInfo& Net_SessionInfo();
