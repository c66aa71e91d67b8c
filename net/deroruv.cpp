/*
 * Puts DirectPlay-style calls on top of the Sess_ session service, translating between its structs
 * and flat byte blocks, and between its results and kDp codes. The calls share a NetContext, and
 * its service pointer picks the path: without a service, sending, receiving, adding a player and
 * updating the session work on in-process queues and records, while other calls fail or do
 * nothing. With a service, the usual order is initialise, set the address from a connection or the
 * lobby launch text, host or join, then add players and exchange packets. Quitting closes the
 * session but keeps the service; uninitialising destroys it too.
 */
#include "net/deroruv.h"

#include <atomic>

#include <algorithm>
#include <charconv>
#include <deque>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "platform/session.h"

// Stored with each in-process message. DERORUV_initmultiplay clears it, a lobby start sets it to 1
// and DERORUV_guaranteepackets swaps it; sending through the service does not read it.
int32_t g_guaranteedSends = 0;

// A message already taken from the service but not yet handed to the caller. It waits in the
// context while the caller learns the size it needs and comes back with a larger buffer.
struct NetPendingMessage {
  int32_t from;
  int32_t to;
  std::vector<uint8_t> bytes;
};

namespace {

// Upper limit for one listing: DERORUV_getgames stops here even when the caller's capacity is
// larger, and the lobby join sizes its local array by it.
constexpr uint32_t kMaxEnumerated = 20;

// Results without a case of their own end as kDpErrGeneric, so a new service error stays
// indistinct until it is added here.
int32_t FromSess(int result) {
  switch (result) {
    case SESS_OK: return kDpOk;
    case SESS_ERR_NOSESSION: return kDpErrNoConnection;
    case SESS_ERR_INVALID: return kDpErrInvalidPlayer;
    case SESS_ERR_NOMESSAGES: return kDpErrNoMessages;
    case SESS_ERR_TIMEOUT: return kDpErrTimeout;
    case SESS_ERR_TOOBIG: return kDpErrSendTooBig;
    default: return kDpErrGeneric;
  }
}

// Copies at most size - 1 characters and ends the text.
void CopyText(char* to, size_t size, const char* from) {
  // size must be at least 1, because size - 1 would wrap at 0. A null source counts as empty text;
  // with size 16, at most 15 characters are taken.
  const size_t n = from ? strnlen(from, size - 1) : 0;
  std::memcpy(to, from ? from : "", n);
  // Clears the whole remainder, not just one terminator, so no tail of a longer earlier text stays
  // in the field.
  std::memset(to + n, 0, size - n);
}

// Writes the fixed-size block, whose first field is its own size. The block does not carry name
// and password, which is why TakeDesc stores them separately.
void DescToBytes(const SessDesc& d, uint8_t* out) {
  std::memset(out, 0, kDpSessionDescSize);
  Bytes_PutU32(out, kDpSessionDescSize);
  Bytes_PutU32(out + kDpDescFlags, d.flags);
  std::memcpy(out + kDpDescInstance, d.instance, 16);
  std::memcpy(out + kDpDescApplication, d.application, 16);
  Bytes_PutU32(out + kDpDescMaxPlayers, d.maxPlayers);
  Bytes_PutU32(out + kDpDescCurrentPlayers, d.currentPlayers);
  for (int i = 0; i < 4; ++i) Bytes_PutU32(out + kDpDescUser + 4 * i, d.user[i]);
}

// The description the context holds, as the service takes it.
SessDesc ContextDesc(const NetContext* c) {
  // The counterpart of TakeDesc, used to change some fields of a running session while keeping the
  // others. The current player count is not carried over, and the application id comes from the
  // context's own field instead of the block.
  SessDesc d;
  d.flags = Bytes_GetU32(c->sessionDesc + kDpDescFlags);
  std::memcpy(d.instance, c->sessionDesc + kDpDescInstance, 16);
  std::memcpy(d.application, c->application, 16);
  d.maxPlayers = Bytes_GetU32(c->sessionDesc + kDpDescMaxPlayers);
  d.name = c->sessionName;
  d.password = c->sessionPassword;
  for (int i = 0; i < 4; ++i) d.user[i] = Bytes_GetU32(c->sessionDesc + kDpDescUser + 4 * i);
  return d;
}

// Replaces the context's copy of the description. Hosting, joining and updating each pass in what
// Sess_GetDesc returned, so the next ContextDesc starts from what the service holds.
void TakeDesc(NetContext* c, const SessDesc& d) {
  DescToBytes(d, c->sessionDesc);
  CopyText(c->sessionName, sizeof c->sessionName, d.name.c_str());
  CopyText(c->sessionPassword, sizeof c->sessionPassword, d.password.c_str());
}

// Writes neither terminator nor padding: the target must be zeroed beforehand. A name of
// kDpSysNameSize bytes or more fills the field with no zero after it.
void PutName(uint8_t* out, const std::string& name) {
  std::memcpy(out, name.data(), std::min<size_t>(name.size(), kDpSysNameSize));
}

// The flat form of a service notice (see the header).
std::vector<uint8_t> SystemBytes(const SessMessage& m) {
  // Starts with the layout the player notices share: type at 0, player type at 4, player id at 8,
  // data size at 12, and the data from kDpSysDataOffset.
  std::vector<uint8_t> out(kDpSysDataOffset, 0);
  Bytes_PutU32(out.data() + 4, kDpPlayerTypePlayer);
  Bytes_PutU32(out.data() + 8, uint32_t(m.player.id));
  switch (m.notice) {
    case SESS_NOTICE_PLAYER_ADDED:
      Bytes_PutU32(out.data(), kDpSysCreatePlayer);
      Bytes_PutU32(out.data() + 12, uint32_t(m.player.data.size()));
      // Resizing may move the storage, so each write asks for out.data() again instead of keeping
      // a pointer.
      out.resize(kDpSysDataOffset + m.player.data.size());
      if (!m.player.data.empty()) std::memcpy(out.data() + kDpSysDataOffset, m.player.data.data(), m.player.data.size());
      break;
    case SESS_NOTICE_PLAYER_REMOVED:
      Bytes_PutU32(out.data(), kDpSysDestroyPlayer);
      break;
    case SESS_NOTICE_PLAYER_NAMED:
      Bytes_PutU32(out.data(), kDpSysPlayerName);
      // The data are two name fields of fixed size, long name first. The resize below zero-fills
      // them, which PutName relies on.
      Bytes_PutU32(out.data() + 12, 2 * kDpSysNameSize);
      out.resize(kDpSysShortNameOffset + kDpSysNameSize, 0);
      PutName(out.data() + kDpSysDataOffset, m.player.longName);
      PutName(out.data() + kDpSysShortNameOffset, m.player.shortName);
      break;
    case SESS_NOTICE_DESCRIPTION:
      // This notice has no player header: the description block follows directly after the
      // four-byte type, so the common layout is discarded.
      out.assign(4 + kDpSessionDescSize, 0);
      Bytes_PutU32(out.data(), kDpSysSessionDesc);
      DescToBytes(m.desc, out.data() + 4);
      break;
    default:
      // Every other notice is reported as a lost session. The assign wipes the player type and id
      // written above.
      out.assign(kDpSysDataOffset, 0);
      Bytes_PutU32(out.data(), kDpSysSessionLost);
      break;
  }
  return out;
}

// The port of an address ("host:port"), 0 when it names none.
uint16_t AddressPort(const char* address) {
  // Searches from the right, so the text after the last colon is taken as the port.
  const char* colon = std::strrchr(address, ':');
  if (!colon) return kSessDefaultPort;
  uint32_t port = 0;
  const char* end = address + std::strlen(address);
  auto r = std::from_chars(colon + 1, end, port);
  // The whole tail must be a number that fits 16 bits. "host:2300" gives 2300, while "host:",
  // "host:23x" and "host:70000" give kSessDefaultPort, as does an address without a colon.
  return r.ec == std::errc() && r.ptr == end && port <= 65535 ? uint16_t(port) : kSessDefaultPort;
}

// Searched from the top by DERORUV_GetDPErrorString. Codes written as hex numbers need the cast
// because they lie above the int32_t range, and brace initialisation rejects a narrowing constant.
const struct {
  int32_t code;
  const char* text;
} kErrorTexts[] = {
    {kDpOk, "DP_OK - The request completed successfully."},
    {kDpErrUnsupported, "DPERR_UNSUPPORTED - The function is not available in this implementation."},
    {kDpErrGeneric, "DPERR_GENERIC - An undefined error condition occurred."},
    {int32_t(0x8007000E), "DPERR_OUTOFMEMORY - There is not enough memory to perform the requested operation."},
    {kDpErrInvalidParams, "DPERR_INVALIDPARAMS - One or more of the parameters passed to the method are invalid."},
    {kDpErrAlreadyInitialized, "DPERR_ALREADYINITIALIZED - This object is already initialized."},
    {int32_t(0x8877000A), "DPERR_ACCESSDENIED - The session is full or an incorrect password was supplied."},
    {int32_t(0x88770014), "DPERR_ACTIVEPLAYERS - The requested operation cannot be performed because there are existing active players."},
    {kDpErrBufferTooSmall, "DPERR_BUFFERTOOSMALL - The supplied buffer is not large enough to contain the requested data."},
    {int32_t(0x88770028), "DPERR_CANTADDPLAYER - The player cannot be added to the session."},
    {int32_t(0x88770032), "DPERR_CANTCREATEPLAYER - A new player cannot be created."},
    {int32_t(0x88770064), "DPERR_CAPSNOTAVAILABLEYET - The capabilities of the object are not yet known."},
    {int32_t(0x88770078), "DPERR_EXCEPTION - An exception occurred when processing the request."},
    {int32_t(0x88770082), "DPERR_INVALIDFLAGS - The flags passed to this method are invalid."},
    {int32_t(0x8877008C), "DPERR_INVALIDOBJECT - The object pointer is invalid."},
    {kDpErrInvalidPlayer, "DPERR_INVALIDPLAYER - The player ID is not recognized as a valid player ID for this game session."},
    {int32_t(0x887700A0), "DPERR_NOCAPS - The communication link is not capable of this function."},
    {kDpErrNoConnection, "DPERR_NOCONNECTION - No communication link was established."},
    {kDpErrNoMessages, "DPERR_NOMESSAGES - There are no messages in the receive queue."},
    {int32_t(0x887700C8), "DPERR_NONAMESERVERFOUND - No name server (host) could be found or created."},
    {int32_t(0x887700CD), "DPERR_NOPLAYERS - There are no active players in the session."},
    {kDpErrNoSessions, "DPERR_NOSESSIONS - There are no existing sessions for this game."},
    {kDpErrSendTooBig, "DPERR_SENDTOOBIG - The message being sent is too large."},
    {kDpErrTimeout, "DPERR_TIMEOUT - The operation could not be completed in the specified time."},
    {int32_t(0x887700FA), "DPERR_UNAVAILABLE - The requested function or service is not available."},
    {int32_t(0x8877011E), "DPERR_BUSY - A message cannot be sent because the transmission medium is busy."},
    {int32_t(0x88770118), "DPERR_USERCANCEL - The user cancelled the operation."},
    {int32_t(0x8877012C), "DPERR_SESSIONLOST - The connection to the session has been lost."},
    {kDpErrUninitialized, "DPERR_UNINITIALIZED - The requested object has not been initialized."},
};

}  // namespace

// Does nothing with its text; the calls at the start of the functions only mark the entry points.
void DERORUV_trace(const char*) {}

// These limits are read later: maxPlayers when a game is created, enumTimeout when sessions are
// searched or joined.
void DERORUV_initmultiplaydefaults(NetContext* context) {
  DERORUV_trace("DERORUV_initmultiplaydefaults\n");
  context->maxPlayers = 16;
  context->enumTimeout = 1500;
}

// An existing service is kept, so calling this again does not close it, but all lobby state is
// dropped. It therefore has to run before DERORUV_initlobbiedconnection, which does not set the
// application id that searching, hosting and joining use.
int DERORUV_initmultiplay(NetContext* context, const uint8_t provider[16], const uint8_t application[16]) {
  DERORUV_trace("DERORUV_initmultiplay\n");
  if (!context->service) context->service = Sess_Create();
  g_guaranteedSends = 0;
  std::memcpy(context->provider, provider, 16);
  std::memcpy(context->application, application, 16);
  context->senderDpid = context->receiverDpid = 0;
  context->lobby = 0;
  // The settings were allocated with malloc, so the pointer must be null or a live allocation when
  // this runs.
  std::free(context->lobbySettings);
  context->lobbySettings = nullptr;
  context->lobbySettingsSize = 0;
  return 1;
}

// Fills the caller's arrays in the fixed order TCP/IP, IPX, modem, serial. The context keeps
// pointers to those arrays, not copies. Each connection's data is a malloc block that passes to
// the caller. On a failed allocation the result is 0, but entries already filled stay counted in
// connectionCount and still own their data.
int DERORUV_getconnections(NetContext* context, uint8_t (*guids)[16], NetConnection* connections, char* textList,
                           int32_t capacity, const uint8_t application[16]) {
  DERORUV_trace("DERORUV_getconnections\n");
  static const uint8_t kNone[16] = {};
  // Building an address needs a service, so one is created here if the caller has not initialised
  // the context yet.
  if (!context->service && !DERORUV_initmultiplay(context, kNone, application)) return 0;
  context->providerGuids = guids;
  context->connections = connections;
  context->textList = textList;
  context->connectionCapacity = capacity;
  context->connectionCount = 0;
  static const struct {
    const uint8_t* guid;
    const char* text;
  } kProviders[] = {{kDpProviderTcpIp, "TCP/IP"},
                    {kDpProviderIpx, "IPX"},
                    {kDpProviderModem, "Modem"},
                    {kDpProviderSerial, "Serial"}};
  // Each connection's address data names its provider.
  for (const auto& p : kProviders) {
    // A small capacity shortens the list without making the call fail.
    if (context->connectionCount >= capacity) break;
    NetAddressElement element = {{}, 16, p.guid};
    std::memcpy(element.kind, kDpAddressProvider, 16);
    uint32_t size = 0;
    // With a null buffer this only reports the size: 20 bytes of element header plus the 16-byte
    // provider id, so 36. The second call below fills the block.
    DERORUV_createcompoundaddress(context, &element, 1, nullptr, &size);
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size));  // "DPLAY CONNECTION"
    if (!data || DERORUV_createcompoundaddress(context, &element, 1, data, &size) != kDpOk) {
      std::free(data);
      return 0;
    }
    const int n = context->connectionCount++;
    std::memcpy(guids[n], p.guid, 16);
    connections[n] = {data, size};
    if (textList) std::snprintf(textList + n * kDpDescriptionSize, kDpDescriptionSize, "%s", p.text);
  }
  return 1;
}

// Takes the host text out of a compound address and keeps it for later searches, hosting and
// joining; nothing is contacted here. On failure the context's previous address stays as it was.
int DERORUV_initconnection(NetContext* context, const uint8_t* address, uint32_t size) {
  DERORUV_trace("DERORUV_initconnection\n");
  if (!context->service) return 0;
  struct Found {
    bool badProvider = false;
    std::string inet;
  } found;
  const int32_t r = DERORUV_enumaddress(
      context,
      [](const uint8_t kind[16], uint32_t n, const uint8_t* data, void* user) {
        Found* f = static_cast<Found*>(user);
        // A provider element must be exactly 16 bytes and name TCP/IP. An address with no provider
        // element at all is accepted.
        if (!std::memcmp(kind, kDpAddressProvider, 16)) f->badProvider = n != 16 || std::memcmp(data, kDpProviderTcpIp, 16);
        // The element's text need not end in a zero, so the search for one is limited to its
        // stated length.
        if (!std::memcmp(kind, kDpAddressINet, 16)) f->inet.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), n));
        return 1;
      },
      address, size, &found);
  // Text that would not fit with its terminator is refused, since a shortened host name would
  // point somewhere else. No address element at all leaves an empty text, which is stored.
  if (r != kDpOk || found.badProvider || found.inet.size() >= sizeof context->address) return 0;
  CopyText(context->address, sizeof context->address, found.inet.c_str());
  return 1;
}

// Takes the launch order from the environment: "host " or "join " followed by an address. "join
// somehost:2300" stores "somehost:2300". Returns 0 when a lobby connection is already set, the
// variable is missing, or the text does not match.
int DERORUV_initlobbiedconnection(NetContext* context) {
  DERORUV_trace("DERORUV_initlobbiedconnection\n");
  const char* launch = std::getenv("KELVANE_LOBBY");
  if (context->lobby || !launch) return 0;
  const std::string text = launch;
  // Both prefixes are five characters including the space, which is why the address starts at
  // offset 5. "host " alone is valid and leaves the address empty.
  const bool host = text.rfind("host ", 0) == 0, join = text.rfind("join ", 0) == 0;
  const std::string address = text.size() > 5 ? text.substr(5) : "";
  if ((!host && !join) || address.size() >= sizeof context->address) return 0;
  // The size counts the terminating zero, which is copied along with the text.
  context->lobbySettingsSize = uint32_t(text.size() + 1);
  context->lobbySettings = static_cast<uint8_t*>(std::malloc(context->lobbySettingsSize));  // "DPLAY LOBBY CONNECTION"
  if (!context->lobbySettings) return 0;
  std::memcpy(context->lobbySettings, text.c_str(), context->lobbySettingsSize);
  CopyText(context->address, sizeof context->address, address.c_str());
  if (!context->service) context->service = Sess_Create();
  context->lobby = 1;
  g_guaranteedSends = 1;
  return 1;
}

// Finishes what DERORUV_initlobbiedconnection started, so it returns 0 unless that succeeded. A
// null password or a maxPlayers of 0 leaves the context's value in place.
int DERORUV_createorjoinlobbygame(NetContext* context, const char* password, int32_t maxPlayers, uint32_t user1,
                                  uint32_t user2, uint32_t user3, uint32_t user4) {
  DERORUV_trace("DERORUV_createorjoinlobbygame\n");
  if (!context->lobby || !context->service) return 0;
  if (password) CopyText(context->sessionPassword, sizeof context->sessionPassword, password);
  if (maxPlayers) context->maxPlayers = maxPlayers;
  // The first letter is enough, because the settings are stored only when the text begins with
  // "host " or "join ".
  if (context->lobbySettings[0] == 'h')
    return DERORUV_createnewgame(context, context->gameName, password, user1, user2, user3, user4);
  NetSessionEntry entries[kMaxEnumerated];
  // A joining machine takes the first session listed. Both an empty result (0) and a failed search
  // (-1) make the call return 0.
  const int count = DERORUV_getgames(context, entries, int32_t(kMaxEnumerated));
  return count > 0 && DERORUV_joingame(context, entries[0].instance);
}

// Answers from the description last stored in the context, so it reflects the session hosted or
// joined, not an entry of the session list.
int DERORUV_passwordrequired(NetContext* context) {
  DERORUV_trace("DERORUV_passwordrequired\n");
  return (Bytes_GetU32(context->sessionDesc + kDpDescFlags) & kDpSessionPasswordRequired) != 0;
}

// Returns the number of sessions listed; 0 is a successful search that found nothing joinable,
// while -1 means no service or a failed search.
int DERORUV_getgames(NetContext* context, NetSessionEntry* sessions, int32_t capacity) {
  DERORUV_trace("DERORUV_getgames\n");
  if (!context->service) return -1;
  context->sessions = sessions;
  context->sessionCapacity = capacity;
  std::vector<SessDesc> found;
  std::vector<std::string> where;
  // A negative timeout is raised to 0 first, because the unsigned conversion would turn it into a
  // huge one.
  if (Sess_Enumerate(context->address, context->application, uint32_t(std::max(context->enumTimeout, 0)), &found, &where) !=
      SESS_OK)
    return -1;
  int count = 0;
  for (size_t i = 0; i < found.size() && count < std::min<int32_t>(capacity, kMaxEnumerated); ++i) {
    const SessDesc& d = found[i];
    // Only sessions that can still be joined are listed.
    if ((d.flags & kDpSessionJoinDisabled) || d.currentPlayers >= d.maxPlayers) continue;
    // count advances only for listed sessions, while i runs over everything found. If the first of
    // three is full, the second becomes entry 0, and its address still has to come from where[1].
    NetSessionEntry& e = sessions[count];
    std::copy(d.user, d.user + 4, e.user);
    e.maxPlayers = d.maxPlayers;
    CopyText(e.name, sizeof e.name, d.name.c_str());
    std::memcpy(e.instance, d.instance, 16);
    // Address and instance id are stored under the same index as the entry, so DERORUV_joingame
    // can find the address from the id alone.
    CopyText(context->sessionAddresses[count], sizeof context->sessionAddresses[count], where[i].c_str());
    std::memcpy(context->sessionInstances[count], d.instance, 16);
    ++count;
  }
  // Set only after a successful search; a failed one leaves the earlier addresses usable for
  // joining.
  context->sessionCount = count;
  return count;
}

// Hosts a session from the context's application id, player limit and address. Returns 1 or 0, not
// a kDp code.
int DERORUV_createnewgame(NetContext* context, const char* name, const char* password, uint32_t user1,
                          uint32_t user2, uint32_t user3, uint32_t user4) {
  DERORUV_trace("DERORUV_createnewgame\n");
  if (!context->service) return 0;
  SessDesc d;
  std::memcpy(d.application, context->application, 16);
  d.maxPlayers = uint32_t(std::max(context->maxPlayers, 0));
  // Limits the name to 32 characters and the password to 16; strnlen also stops the read there if
  // the text has no terminator.
  d.name = name ? std::string(name, strnlen(name, 32)) : "";
  d.password = password ? std::string(password, strnlen(password, 16)) : "";
  // The flag follows from the password itself, so an empty password and a null one both give an
  // open session.
  if (!d.password.empty()) d.flags |= kDpSessionPasswordRequired;
  d.user[0] = user1, d.user[1] = user2, d.user[2] = user3, d.user[3] = user4;
  // Only the port of the address matters when hosting.
  if (Sess_Host(context->service, d, AddressPort(context->address)) != SESS_OK) return 0;
  // The instance id was not set above, so the description is read back to store what the service
  // actually holds.
  Sess_GetDesc(context->service, &d);
  TakeDesc(context, d);
  return 1;
}

int DERORUV_joingame(NetContext* context, const uint8_t instance[16]) {
  DERORUV_trace("DERORUV_joingame\n");
  if (!context->service) return 0;
  // The fallback when the instance is not among those listed by the last search, for example when
  // no search was made.
  const char* address = context->address;
  // The caller's session array may be gone by now: the context keeps what the join needs.
  for (int i = 0; i < context->sessionCount; ++i)
    if (!std::memcmp(context->sessionInstances[i], instance, 16)) address = context->sessionAddresses[i];
  // Joining waits at least 1000 even when the search timeout is set lower; the default of 1500
  // passes unchanged.
  if (Sess_Join(context->service, address, context->application, instance, uint32_t(std::max(context->enumTimeout, 1000))) !=
      SESS_OK)
    return 0;
  SessDesc d;
  Sess_GetDesc(context->service, &d);
  TakeDesc(context, d);
  CopyText(context->gameName, sizeof context->gameName, d.name.c_str());
  return 1;
}

namespace {

// The in-process transport's queues.
std::vector<NetMessage> g_outbox;
// Net_DeliverTo adds at the back and InProcessReceive takes from the front, so messages arrive in
// order. The queue belongs to the process: every context without a service reads the same one.
std::deque<NetMessage> g_inbox;
// Counts down with each refused send: after a value of 2, the next two sends fail and the third
// goes through.
int g_failSends = 0;
// The values of the latest update made without a service, with a count of how many there were.
NetSessionInfo g_sessionInfo = {};

// A refused send leaves nothing in the outbox. The bytes are copied, so the caller may reuse its
// buffer at once.
int32_t InProcessSend(int32_t from, int32_t to, const uint8_t* bytes, int32_t length) {
  if (g_failSends > 0) {
    --g_failSends;
    return kDpErrGeneric;
  }
  g_outbox.push_back({from, to, std::vector<uint8_t>(bytes, bytes + length), g_guaranteedSends});
  return kDpOk;
}

// When the buffer is missing or too small, the needed size is reported and the message stays at
// the front, matching what DERORUV_receivepacket does with a service.
int32_t InProcessReceive(NetContext* context, uint8_t* buffer, uint32_t* size) {
  if (g_inbox.empty()) return kDpErrNoMessages;
  const NetMessage& m = g_inbox.front();
  if (!buffer || m.bytes.size() > *size) {
    *size = uint32_t(m.bytes.size());
    return kDpErrBufferTooSmall;
  }
  if (!m.bytes.empty()) std::memcpy(buffer, m.bytes.data(), m.bytes.size());
  *size = uint32_t(m.bytes.size());
  // m refers into the queue, so sender and receiver must be read before the message is popped.
  context->senderDpid = m.from;
  context->receiverDpid = m.to;
  g_inbox.pop_front();
  return kDpOk;
}

// A null name keeps the earlier one, while the user values and flags are always replaced. Success
// is 1 here, as in the service path of DERORUV_updategameinfo, not kDpOk.
int32_t InProcessUpdateInfo(const char* name, uint32_t user1, uint32_t user2, uint32_t user3, uint32_t user4,
                            uint32_t flags) {
  if (name) CopyText(g_sessionInfo.name, sizeof g_sessionInfo.name, name);
  g_sessionInfo.user[0] = user1, g_sessionInfo.user[1] = user2, g_sessionInfo.user[2] = user3;
  g_sessionInfo.user[3] = user4;
  g_sessionInfo.flags = flags;
  ++g_sessionInfo.updates;
  return 1;
}

}  // namespace

// Hands out the queue itself, not a copy. Nothing in this code empties it, so the reader has to
// clear what it has handled.
std::vector<NetMessage>& Net_Outbox() { return g_outbox; }

// A negative length is treated as an empty message.
void Net_DeliverTo(int32_t from, int32_t to, const uint8_t* bytes, int length) {
  g_inbox.push_back({from, to, std::vector<uint8_t>(bytes, bytes + std::max(length, 0))});
}

// Addresses the message to the local player; the remainder keeps the index below kPlayerSlots.
void Net_Deliver(int32_t from, const uint8_t* bytes, int length) {
  Net_DeliverTo(from, g_gameState->players[g_gameState->localPlayer % kPlayerSlots].dpid, bytes, length);
}

// Sets the count instead of adding to it, so 0 cancels failures still outstanding.
void Net_FailNextSends(int count) { g_failSends = count; }
NetSessionInfo& Net_SessionInfo() { return g_sessionInfo; }

// Changes name, user values and flags of the running session; a null name keeps the present one.
// The password argument is ignored. Returns 1 or 0, not a kDp code.
int32_t DERORUV_updategameinfo(NetContext* context, const char* name, const char*, uint32_t user1, uint32_t user2,
                               uint32_t user3, uint32_t user4, uint32_t flags) {
  DERORUV_trace("DERORUV_updategameinfo\n");
  if (!context->service) return InProcessUpdateInfo(name, user1, user2, user3, user4, flags);
  // Starts from the stored description so that the player limit, password and instance id survive
  // the update.
  SessDesc d = ContextDesc(context);
  if (name) d.name.assign(name, strnlen(name, 32));
  d.user[0] = user1, d.user[1] = user2, d.user[2] = user3, d.user[3] = user4;
  // The password bit comes from the present session and all other bits from the caller, so an
  // update can neither set nor drop the password requirement.
  d.flags = (d.flags & kDpSessionPasswordRequired) | (flags & ~kDpSessionPasswordRequired);
  if (Sess_SetDesc(context->service, d) != SESS_OK) return 0;
  Sess_GetDesc(context->service, &d);
  TakeDesc(context, d);
  return 1;
}

int32_t DERORUV_quitgame(NetContext* context) {
  DERORUV_trace("DERORUV_quitgame\n");
  if (!context->service) return 1;  // nothing to leave in process
  // With no open session the result is 0, and a message still pending is left alone.
  if (!Sess_IsOpen(context->service)) return 0;
  Sess_Close(context->service);
  // An undelivered message belongs to the session just closed and must not turn up in the next
  // one.
  delete context->pending;
  context->pending = nullptr;
  return 1;
}

// Releases what the context owns: service, pending message and lobby settings. The connection data
// from DERORUV_getconnections belongs to its caller and is not freed here.
int32_t DERORUV_uninitmultiplay(NetContext* context) {
  DERORUV_trace("DERORUV_uninitmultiplay\n");
  Sess_Destroy(context->service);
  // Cleared because the other functions test this pointer; from here on they take the in-process
  // path or report an uninitialised context.
  context->service = nullptr;
  delete context->pending;
  context->pending = nullptr;
  std::free(context->lobbySettings);
  context->lobbySettings = nullptr;
  context->lobbySettingsSize = 0;
  context->lobby = 0;
  return 1;
}

// Keeps both names in the context, cut to its fields, and creates the player from those copies.
// Returns 1 with the new id in dpid, or 0.
int DERORUV_addplayer(NetContext* context, int32_t* dpid, const char* longName, const char* shortName,
                      const char* password, uint16_t word17, uint16_t word19) {
  DERORUV_trace("DERORUV_addplayer\n");
  CopyText(context->longName, sizeof context->longName, longName);
  CopyText(context->shortName, sizeof context->shortName, shortName);
  // Ids count up from kInProcessFirstDpid, and the atomic counter keeps them distinct even when
  // several threads add players.
  if (!context->service) {
    // The in-process session: every player of the process gets a DPID of its own.
    static std::atomic<int32_t> next{kInProcessFirstDpid};
    *dpid = next.fetch_add(1);
    return 1;
  }
  // The player data starts with up to 16 password bytes; byte 16 stays zero and so always ends the
  // text. The two words follow at the odd offsets 17 and 19, hence the byte-wise writes.
  uint8_t data[kDpPlayerDataSize] = {};
  if (password) std::memcpy(data, password, strnlen(password, 16));
  Bytes_PutU16(data + 17, word17);
  Bytes_PutU16(data + 19, word19);
  // The service takes the short name first, the reverse of this function's own parameters.
  return Sess_CreatePlayer(context->service, context->shortName, context->longName, data, sizeof data, dpid) == SESS_OK;
}

int32_t DERORUV_removeplayer(NetContext* context, int32_t dpid) {
  DERORUV_trace("DERORUV_removeplayer\n");
  if (!context->service) return 1;  // the in-process session keeps no players
  return Sess_DestroyPlayer(context->service, dpid) == SESS_OK;
}

// Returns one block: the NetPlayerName record, then the short and the long name, each with its
// zero. The record's pointers lead into the caller's buffer, so they no longer fit if the block is
// copied elsewhere.
int32_t DERORUV_getplayername(NetContext* context, int32_t dpid, uint8_t* buffer, uint32_t* size) {
  DERORUV_trace("DERORUV_getplayername\n");
  if (!context->service) return kDpErrUninitialized;
  SessPlayer p;
  if (Sess_GetPlayer(context->service, dpid, &p) != SESS_OK) return kDpErrInvalidPlayer;
  // For the names "Al" and "Alan" this is the record size plus 3 plus 5.
  const uint32_t need = uint32_t(sizeof(NetPlayerName) + p.shortName.size() + 1 + p.longName.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    return kDpErrBufferTooSmall;
  }
  char* text = reinterpret_cast<char*>(buffer + sizeof(NetPlayerName));
  std::memcpy(text, p.shortName.c_str(), p.shortName.size() + 1);
  char* second = text + p.shortName.size() + 1;
  std::memcpy(second, p.longName.c_str(), p.longName.size() + 1);
  const NetPlayerName name = {sizeof(NetPlayerName), 0, text, second};
  // The record is built locally and copied in, so the caller's byte buffer needs no particular
  // alignment.
  std::memcpy(buffer, &name, sizeof name);
  *size = need;
  return kDpOk;
}

int32_t DERORUV_setplayername(NetContext* context, int32_t dpid, const NetPlayerName* name, uint32_t) {
  DERORUV_trace("DERORUV_setplayername\n");
  if (!context->service) return kDpErrUninitialized;
  if (!name) return kDpErrInvalidParams;
  // A null name in the record is passed on as empty text, so it clears that name instead of
  // keeping it.
  return FromSess(Sess_SetPlayerName(context->service, dpid, name->shortName ? name->shortName : "",
                                     name->longName ? name->longName : ""));
}

int32_t DERORUV_enumplayers(NetContext* context, const void*, NetEnumPlayersCallback callback, void* user,
                            uint32_t flags) {
  DERORUV_trace("DERORUV_enumplayers\n");
  if (!context->service) return kDpErrUninitialized;
  if (!callback) return kDpErrInvalidParams;
  // The callback runs over this copy of the player list. The name pointers it receives lead into
  // the copy and end with this call, so a callback must copy the text it wants to keep.
  std::vector<SessPlayer> players;
  const int r = Sess_GetPlayers(context->service, &players);
  if (r != SESS_OK) return FromSess(r);
  for (const SessPlayer& p : players) {
    // With neither flag all players are reported; with both, none are.
    if ((flags & kDpEnumPlayersLocal) && !p.local) continue;
    if ((flags & kDpEnumPlayersRemote) && p.local) continue;
    const NetPlayerName name = {sizeof(NetPlayerName), 0, p.shortName.c_str(), p.longName.c_str()};
    // A callback result of 0 ends the walk early, and the call still returns kDpOk.
    if (!callback(p.id, kDpPlayerTypePlayer, &name, p.local ? kDpPlayerLocal : 0, user)) break;
  }
  return kDpOk;
}

int32_t DERORUV_sendpacket(NetContext* context, int32_t from, int32_t to, const uint8_t* bytes, int32_t length) {
  DERORUV_trace("DERORUV_sendpacket\n");
  // Checked before the transport is chosen, so both refuse the same input. An empty message may
  // come with a null pointer.
  if (length < 0 || (length > 0 && !bytes)) return kDpErrInvalidParams;
  if (!context->service) return InProcessSend(from, to, bytes, length);
  // Every message travels in order on the service; the flag stays for the callers that set it.
  return FromSess(Sess_Send(context->service, from, to, bytes, uint32_t(length)));
}

// Returns one message per call, with its sender and receiver left in the context. If the buffer is
// missing or too small, size is set to what is needed and the same message is offered again next
// time.
int32_t DERORUV_receivepacket(NetContext* context, uint8_t* buffer, uint32_t* size) {
  DERORUV_trace("DERORUV_receivepacket\n");
  if (!context->service) return InProcessReceive(context, buffer, size);
  // The service is asked only when nothing is waiting; otherwise a retry with a larger buffer
  // would fetch the next message and lose this one.
  if (!context->pending) {
    SessMessage m;
    const int r = Sess_Receive(context->service, &m);
    if (r != SESS_OK) return FromSess(r);
    context->pending = new NetPendingMessage{m.from, m.to, m.notice ? SystemBytes(m) : std::move(m.bytes)};
    // Service notices are delivered with sender 0, whatever sender the service gave.
    if (m.notice) context->pending->from = 0;
  }
  NetPendingMessage* p = context->pending;
  const uint32_t n = uint32_t(p->bytes.size());
  if (!buffer || *size < n) {
    *size = n;
    return kDpErrBufferTooSmall;
  }
  if (n) std::memcpy(buffer, p->bytes.data(), n);
  *size = n;
  // Sender and receiver change only when the message is really delivered, so asking for the size
  // leaves the previous values in place.
  context->senderDpid = p->from;
  context->receiverDpid = p->to;
  delete p;
  context->pending = nullptr;
  return kDpOk;
}

// Returns the former flag so that a caller can change it for a few sends and then put it back.
int32_t DERORUV_guaranteepackets(int32_t flag) {
  DERORUV_trace("DERORUV_guaranteepackets\n");
  const int32_t old = g_guaranteedSends;
  g_guaranteedSends = flag;
  return old;
}

// Packs the elements one after another: 16 bytes of kind, 4 bytes of data size, then the data.
// Calling with a null buffer gives the size needed.
int32_t DERORUV_createcompoundaddress(NetContext* context, const NetAddressElement* elements, int32_t count,
                                      uint8_t* buffer, uint32_t* size) {
  DERORUV_trace("DERORUV_createcompoundaddress\n");
  if (!context->service) return kDpErrUninitialized;
  if (count < 0 || (count > 0 && !elements) || !size) return kDpErrInvalidParams;
  // The sum is kept in 64 bits so that large element sizes cannot wrap it; a total that does not
  // fit the 32-bit size is refused below. This pass also checks all elements before the first byte
  // is written.
  uint64_t need = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (elements[i].size > 0 && !elements[i].data) return kDpErrInvalidParams;
    need += 20 + uint64_t(elements[i].size);
  }
  if (need > UINT32_MAX) return kDpErrInvalidParams;
  if (!buffer || *size < need) {
    *size = uint32_t(need);
    return kDpErrBufferTooSmall;
  }
  uint8_t* at = buffer;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(at, elements[i].kind, 16);
    Bytes_PutU32(at + 16, elements[i].size);
    if (elements[i].size) std::memcpy(at + 20, elements[i].data, elements[i].size);
    at += 20 + elements[i].size;
  }
  *size = uint32_t(need);
  return kDpOk;
}

// Walks a block built by DERORUV_createcompoundaddress. The callback gets pointers into the
// caller's block, and returning 0 stops the walk. A malformed element is noticed only when
// reached, so the callback may already have seen the earlier ones when an error comes back.
int32_t DERORUV_enumaddress(NetContext* context, NetEnumAddressCallback callback, const uint8_t* address, uint32_t size,
                            void* user) {
  DERORUV_trace("DERORUV_enumaddress\n");
  if (!context->service) return kDpErrUninitialized;
  if (!callback || (size > 0 && !address)) return kDpErrInvalidParams;
  for (uint32_t at = 0; at < size;) {
    // Must come before the length check: with at least 20 bytes left, size - at - 20 cannot wrap
    // below zero.
    if (size - at < 20) return kDpErrInvalidParams;
    const uint32_t n = Bytes_GetU32(address + at + 16);
    if (n > size - at - 20) return kDpErrInvalidParams;
    if (!callback(address + at, n, address + at + 20, user)) break;
    // A single 16-byte element moves at from 0 to 36, which equals the size of such a block and
    // ends the loop.
    at += 20 + n;
  }
  return kDpOk;
}

// The result is a constant text the caller must not free, and it is never null: an unlisted code
// gets the closing line.
const char* DERORUV_GetDPErrorString(int32_t code) {
  for (const auto& e : kErrorTexts)
    if (e.code == code) return e.text;
  return "DPERR_IHAVENOBLOODYIDEA - DirectPlay returned an undocumented return value.";
}
