/*
 * Lets the player pick a connection provider and fill in its settings, and leaves the result in
 * g_gameState->connect. The provider screen fills three parallel arrays, and
 * NetGui_SelectConnection copies the chosen GUID and address out of them, so the copies outlive
 * the arrays. The TCP and serial handlers then go through Choose, which sets the state bits and
 * replaces the address with one built from the provider, the serial settings and the text in the
 * top panel. That panel must therefore still be open when a choice is made. The stored address is
 * a malloc block owned by the connect state.
 */
#include "net/connectscreens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "graphics/palette.h"
#include "net/online.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/options.h"

namespace {

constexpr char kProviderPanel[] = "SELPROV.GUI";
constexpr int kRunMessageSize = 320;
constexpr int kTcpAddressSize = 128;
// An array, not a pointer, so that sizeof minus 1 gives the 7 letters of the prefix.
constexpr char kServicePrefix[] = "SERVICE";
// Same order as the texts in g_speeds, because a list index picks the rate: index 1 is 57600 in
// both.
constexpr uint32_t kBaudRates[] = {115200, 57600, 38400, 19200, 14400, 9600};
constexpr int kPortCount = 4;
constexpr int kSpeedCount = 6;

GameState& Gs() { return *g_gameState; }
NetConnectState& Cs() { return g_gameState->connect; }
GuiManager* Gui() { return &g_gameState->gui; }
void RequestSub(uint8_t sub) { Gs().frontEnd.requestedSubState = sub; }

// The online links shown as buttons, by their position in the library's list.
OnlineLink g_links[kOnlineLinkCount];
// Bounds the numbers LinkOfButton accepts; while it is 0, no button name leads to a link.
int g_linkCount = 0;

// Frees each connection's data before the array that holds the pointers. Unused entries were
// zeroed on allocation, so freeing them does nothing, and the null pointers left behind make a
// second call harmless.
void FreeProviders() {
  NetConnectState& c = Cs();
  if (c.providerConnections)
    for (int i = 0; i < kMaxProviders; ++i) std::free(c.providerConnections[i].data);
  delete[] c.providerGuids;
  delete[] c.providerDescriptions;
  delete[] c.providerConnections;
  c.providerGuids = nullptr;
  c.providerDescriptions = nullptr;
  c.providerConnections = nullptr;
}

// The provider descriptions packed for the list box, each ended by a NUL.
char g_providerList[kMaxProviders * kDpDescriptionSize];

void ListProviders(GuiManager* gui) {
  const int count = Gs().netContext.connectionCount;
  char* at = g_providerList;
  for (int i = 0; i < count && i < kMaxProviders; ++i) {
    const char* line = Cs().providerDescriptions + i * kDpDescriptionSize;
    // The cap leaves room for the NUL. Texts are packed without gaps, so "IPX" takes 4 bytes and
    // the next one starts at offset 4. Their order stays that of the provider arrays, so the
    // selected row can index those directly.
    const size_t n = strnlen(line, kDpDescriptionSize - 1);
    std::memcpy(at, line, n);
    at[n] = '\0';
    at += n + 1;
  }
  Gui_SetListBoxItems(gui, "DPLAY", g_providerList, count, nullptr);
}

// One button per link of the online library, below the template "SERVICEX".
void AddLinkButtons(GuiManager* gui) {
  const int model = Gui_FindGadget(gui->top->gadgets, "SERVICEX");
  if (model < 0) return;
  g_linkCount = Online_GetLinks(g_links);
  Gadget copy = gui->top->gadgets[model];
  for (int i = 0; i < g_linkCount; ++i) {
    // Skipped links leave no gap on screen, since the y step comes only after a button is added.
    // The name still carries the list position: if link 1 is skipped, link 2 is called SERVICE2
    // and stands right below link 0.
    if (g_links[i].identifier == -1) continue;
    Text_CopyCut(copy.name, sizeof copy.name, kServicePrefix + std::to_string(i));
    Text_CopyCut(copy.button.text, sizeof copy.button.text, g_links[i].label);
    copy.colorf = 0;
    copy.active = 1;
    if (!Gui_AddButton(gui, &copy)) break;
    copy.ypos = int16_t(copy.ypos + copy.height);
  }
}

// The link of a "SERVICE%d" button: its position in the list, or -1.
int LinkOfButton(const char* name) {
  // The caller has already matched the prefix. "SERVICE2" gives 2 if at least three links are
  // known; a bare "SERVICE" or the template "SERVICEX" gives -1.
  const char* digits = name + sizeof kServicePrefix - 1;
  if (!*digits) return -1;
  int n = 0;
  for (const char* p = digits; *p; ++p) {
    // Testing n before each further digit stops a long number before it can overflow.
    if (*p < '0' || *p > '9' || n > kOnlineLinkCount) return -1;
    n = n * 10 + (*p - '0');
  }
  return n < g_linkCount ? n : -1;
}

void RunLink(GuiManager* gui, int link) {
  char message[kRunMessageSize] = {};
  Game_SetCursor(kCursorWait);
  const int result = Online_RunLink(g_links[link].identifier, message, sizeof message);
  Game_SetCursor(kCursorArrow);
  // A result of 0 ends the game: the online library is unloaded and then the program is asked to
  // quit. Any other result stays on this screen and shows the service's own message, or a general
  // one when it left none.
  if (result == 0) {
    Online_Unload();
    Env_Quit();
    return;
  }
  if (!message[0])
    std::snprintf(message, sizeof message,
                  "The %s service failed or took%stoo long. Please see the readme%sfile for more information.",
                  g_links[link].label, "\n\n", "\n\n");
  Gui_MessageBox(gui, message, 320, 1, 0);
}

// The provider index of a command-line or online kind (1 TCP/IP, 2 IPX, 3 modem, 4 serial).
const uint8_t* KindGuid(int kind) {
  // The null for an unknown kind, 0 included, keeps NetGui_SelectConnection from searching at all.
  switch (kind) {
    case 1: return kDpProviderTcpIp;
    case 2: return kDpProviderIpx;
    case 3: return kDpProviderModem;
    case 4: return kDpProviderSerial;
    default: return nullptr;
  }
}

// Builds the address and, on success, makes it the connection's.
void TakeAddress() {
  uint8_t* address = nullptr;
  uint32_t size = 0;
  // The old address is freed only once the new one exists, so a failed build leaves the previous
  // address in use.
  if (NetGui_BuildAddress(&address, &size) != kDpOk) return;
  std::free(Cs().connectionAddress);
  Cs().connectionAddress = address;
  Cs().connectionAddressSize = size;
}

void Choose(bool host) {
  // The host bit is cleared before it is set again, so joining after an earlier choice to host
  // does not keep the old role. The chosen bit is set even when no address can be built.
  Cs().connectionState = uint16_t((Cs().connectionState & ~kConnectHost) | kConnectChosen | (host ? kConnectHost : 0));
  TakeAddress();
}

// Returns nothing when the panel fails to open, so callers must check that their panel is on top
// before they touch its gadgets.
void OpenSettingsPanel(const char* file) {
  GuiPanel* panel = Gui_OpenPanel(Gui(), file, GUI_DIM_BENEATH);
  if (!panel) return;
  if (!std::strcmp(file, "TCP.GUI")) panel->handler = NetGui_TcpHandler;
  if (!std::strcmp(file, "SERIAL.GUI")) panel->handler = NetGui_SerialHandler;
  DERORUV_initlobbiedconnection(&Gs().netContext);
}

void StoreTcpAddress(GuiManager* gui) {
  char text[kGadgetTextLength] = {};
  Gui_GetGadgetText(gui, "ADDRESS", text);
  // The whole zero-filled buffer is written, so the stored value has a fixed size; longer text is
  // cut to 127 characters and a NUL.
  char stored[kTcpAddressSize] = {};
  std::snprintf(stored, sizeof stored, "%s", text);
  Settings_WriteBinary("TCPADDR", stored, sizeof stored);
}

// A stored list index, when it is one of the list's.
int StoredIndex(const char* name, int count) {
  uint32_t value = 0;
  // The unsigned comparison also rejects a stored -1: StoreSerialLists writes an empty selection
  // as 4294967295, which reads back here as index 0.
  if (!Settings_ReadBinary(name, &value, sizeof value) || value >= uint32_t(count)) return 0;
  return int(value);
}

char g_ports[] = "COM1\0COM2\0COM3\0COM4";
// The literals are split because a digit after \0 would join the escape: "\057600" would start
// with the single octal character \057 instead of a NUL followed by 57600.
char g_speeds[] = "115200\0" "57600\0" "38400\0" "19200\0" "14400\0" "9600";

// Copies the selected rows into the serial settings that NetGui_BuildAddress reads. Ports count
// from 1, so row 2 (COM3) gives port 3; a row outside the list counts as the first one.
void ApplySerialLists(GuiManager* gui) {
  const Gadget* ports = Gui_GetListBox(gui->top->gadgets, "PORTS");
  const Gadget* speeds = Gui_GetListBox(gui->top->gadgets, "SPEEDS");
  const int port = ports->list.selected >= 0 && ports->list.selected < kPortCount ? ports->list.selected : 0;
  const int speed = speeds->list.selected >= 0 && speeds->list.selected < kSpeedCount ? speeds->list.selected : 0;
  Cs().serial.port = uint32_t(port + 1);
  Cs().serial.baudRate = kBaudRates[speed];
}

void OnSerialList(GuiManager* gui, Gadget*) { ApplySerialLists(gui); }

// Stores the row numbers, not the port or the baud rate, so reordering the lists would change what
// saved settings mean.
void StoreSerialLists(GuiManager* gui) {
  const uint32_t speed = uint32_t(Gui_GetListBox(gui->top->gadgets, "SPEEDS")->list.selected);
  const uint32_t port = uint32_t(Gui_GetListBox(gui->top->gadgets, "PORTS")->list.selected);
  Settings_WriteBinary("SERBAUD", &speed, sizeof speed);
  Settings_WriteBinary("SERPORT", &port, sizeof port);
}

void BackToProviders() {
  FrontEnd_SetMainState(kFrontEndConnection);
  Sound_PlayByName("Previous");
}

}  // namespace

void NetGui_OpenProviderScreen() {
  GuiManager* gui = Gui();
  GameState& gs = Gs();
  // Closes an earlier copy first, so that reopening does not stack a second panel on it.
  if (Gui_IsTopPanel(gui, kProviderPanel)) Gui_ClosePanel(gui);
  Gfx_SetPalette(gs.gameData.palette, 0, 256);
  Game_LoadGuiPalette();
  GuiPanel* panel = Gui_OpenPanel(gui, kProviderPanel, GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = NetGui_ProviderHandler;
  FrontEnd_SetBackground("selconnect2", 1, 0, 0);
  // Must come before the allocations below, which overwrite the three pointers.
  FreeProviders();
  NetConnectState& c = Cs();
  // The trailing parentheses zero the arrays; FreeProviders relies on null data pointers in
  // entries that were not filled.
  c.providerGuids = new uint8_t[kMaxProviders][16]();
  c.providerDescriptions = new char[kMaxProviders * kDpDescriptionSize]();
  c.providerConnections = new NetConnection[kMaxProviders]();
  Campaign_SelectFirstMap(1);
  DERORUV_uninitmultiplay(&gs.netContext);
  if (!DERORUV_getconnections(&gs.netContext, c.providerGuids, c.providerConnections, c.providerDescriptions,
                              kMaxProviders, kDpApplicationGuid))
    gs.netContext.connectionCount = 0;
  // The buttons are added before Gui_BuildPanel at the end, so that they are part of the panel it
  // builds.
  AddLinkButtons(gui);
  std::snprintf(gui->top->gadgets[0].header.crdefault, sizeof gui->top->gadgets[0].header.crdefault, "SELECT");
  ListProviders(gui);
  FrontEnd_ShadowLabels();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_NO_BACKGROUND | GUI_REDRAW_ALL);
}

void NetGui_ProviderHandler(GuiManager* gui) {
  // A negative activation is taken as the end of the panel, and the provider arrays go with it.
  // From then on NetGui_SelectConnection returns 0 until the screen is opened again.
  if (gui->activated < 0) return FreeProviders();
  char name[kGadgetNameLength + 1];
  Gui_GetGadgetName(gui->top->gadgets, name, gui->activated);
  if (Gui_IsActivated(gui, "DPLAY") || Gui_IsActivated(gui, "SELECT")) {
    NetGui_SelectConnection(Gui_GetListBox(gui->top->gadgets, "DPLAY")->list.selected);
    RequestSub(kFrontEndStart);
    Sound_PlayByName("BigButton");
    Gui_ConsumeActivation(gui);
  } else if (!std::strncmp(name, kServicePrefix, sizeof kServicePrefix - 1)) {
    Sound_PlayByName("BigButton");
    Gui_ConsumeActivation(gui);
    const int link = LinkOfButton(name);
    if (link >= 0) RunLink(gui, link);
  } else if (Gui_IsActivated(gui, "PREVMENU")) {
    RequestSub(kFrontEndBack);
    Sound_PlayByName("Previous");
    Gui_ConsumeActivation(gui);
  } else if (Gui_IsActivated(gui, "SETTINGS")) {
    Sound_PlayByName("Options");
    Gui_ConsumeActivation(gui);
    Options_OpenOptionsMenu();
  } else {
    Gui_ConsumeActivation(gui);
  }
}

// Takes a row of the provider list, or a negative index to use the kind asked for in the online
// configuration. Returns 1 once provider and address are copied, and 0 when the arrays are gone,
// the index is out of range or no provider matches.
int NetGui_SelectConnection(int index) {
  NetConnectState& c = Cs();
  const int count = Gs().netContext.connectionCount;
  if (!c.providerGuids || !c.providerConnections) return 0;
  if (index < 0) {
    OnlineConfig& online = Online_GetConfig();
    const uint8_t* wanted = KindGuid(online.connectionType);
    // Cleared so that the request is used once; a second call with a negative index finds no kind
    // and returns 0.
    online.connectionType = 0;
    index = -1;
    for (int i = 0; wanted && i < count && i < kMaxProviders && index < 0; ++i)
      if (!std::memcmp(c.providerGuids[i], wanted, 16)) index = i;
    if (index < 0) return 0;
  }
  if (index >= count || index >= kMaxProviders) return 0;
  std::memcpy(c.connectionProvider, c.providerGuids[index], 16);
  const NetConnection& chosen = c.providerConnections[index];
  // At least one byte is requested, because malloc(0) may return null and would then look like a
  // failure.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(chosen.size ? chosen.size : 1));  // "DPLAY CONNECTION INFO"
  if (!copy) return 0;
  if (chosen.size) std::memcpy(copy, chosen.data, chosen.size);
  std::free(c.connectionAddress);
  c.connectionAddress = copy;
  c.connectionAddressSize = chosen.size;
  const OnlineConfig& online = Online_GetConfig();
  if (Online_IsConfigLoaded() && online.password[0])
    Text_CopyCut(Gs().sessionPassword, sizeof Gs().sessionPassword, online.password);
  return 1;
}

// Compares the chosen GUID with the known ones. Any other provider gets kProviderOther, for which
// NetGui_BuildAddress sends the provider element alone, as it does for IPX.
int NetGui_GetProviderKind() {
  const uint8_t* p = Cs().connectionProvider;
  if (!std::memcmp(p, kDpProviderModem, 16)) return kProviderModem;
  if (!std::memcmp(p, kDpProviderTcpIp, 16)) return kProviderTcpIp;
  if (!std::memcmp(p, kDpProviderIpx, 16)) return kProviderIpx;
  if (!std::memcmp(p, kDpProviderSerial, 16)) return kProviderSerial;
  return kProviderOther;
}

// On success the caller owns the malloc block in out; on failure out and size are left untouched.
// The elements only point at their data, so text and comPort must live until the second library
// call is done.
int32_t NetGui_BuildAddress(uint8_t** out, uint32_t* size) {
  GuiManager* gui = Gui();
  NetConnectState& c = Cs();
  NetAddressElement elements[3] = {};
  auto set = [&](int i, const uint8_t* kind, uint32_t n, const void* data) {
    std::memcpy(elements[i].kind, kind, 16);
    elements[i].size = n;
    elements[i].data = data;
  };
  set(0, kDpAddressProvider, 16, c.connectionProvider);
  int count = 1;
  char text[kGadgetTextLength] = {};
  uint8_t comPort[kComPortAddressSize];
  static const char kNoModem[] = "";
  switch (NetGui_GetProviderKind()) {
    case kProviderModem:
      // Our session service offers no modems: the modem name stays empty.
      set(1, kDpAddressModem, 1, kNoModem);
      if (gui->top && Gui_FindGadget(gui->top->gadgets, "NUMBER") > 0) Gui_GetGadgetText(gui, "NUMBER", text);
      set(2, kDpAddressPhone, uint32_t(std::strlen(text) + 1), text);
      count = 3;
      break;
    case kProviderTcpIp:
      // The test is above 0, not from 0, because gadget 0 is the panel's header. Without the
      // gadget the text stays empty and its size is 1, as the NUL is counted.
      if (gui->top && Gui_FindGadget(gui->top->gadgets, "ADDRESS") > 0) Gui_GetGadgetText(gui, "ADDRESS", text);
      set(1, kDpAddressINet, uint32_t(std::strlen(text) + 1), text);
      count = 2;
      break;
    case kProviderSerial:
      c.serial.stopBits = 0;
      c.serial.parity = 0;
      c.serial.flowControl = 3;
      // Five 32-bit values in fixed order, 20 bytes in all: port at 0, baud rate at 4, stop bits
      // at 8, parity at 12 and flow control at 16.
      Bytes_PutU32(comPort, c.serial.port);
      Bytes_PutU32(comPort + 4, c.serial.baudRate);
      Bytes_PutU32(comPort + 8, c.serial.stopBits);
      Bytes_PutU32(comPort + 12, c.serial.parity);
      Bytes_PutU32(comPort + 16, c.serial.flowControl);
      set(1, kDpAddressComPort, sizeof comPort, comPort);
      count = 2;
      break;
    default: break;
  }
  uint32_t need = 0;
  // The first call has no buffer and is expected to fail as too small, which yields the size to
  // allocate; the second call fills the block.
  int32_t r = DERORUV_createcompoundaddress(&Gs().netContext, elements, count, nullptr, &need);
  if (r != kDpErrBufferTooSmall) return r;
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(need));  // "COMPOUND ADDR"
  if (!buffer) return kDpErrGeneric;
  r = DERORUV_createcompoundaddress(&Gs().netContext, elements, count, buffer, &need);
  if (r != kDpOk) {
    std::free(buffer);
    return r;
  }
  *out = buffer;
  *size = need;
  return kDpOk;
}

void NetGui_OpenTcpScreen() {
  OpenSettingsPanel("TCP.GUI");
  GuiManager* gui = Gui();
  if (!Gui_IsTopPanel(gui, "TCP.GUI")) return;
  const OnlineConfig& online = Online_GetConfig();
  char stored[kTcpAddressSize] = {};
  // An address from the online configuration wins over the one saved from the last visit.
  if (online.tcpAddress[0])
    std::snprintf(stored, sizeof stored, "%s", online.tcpAddress);
  else if (!Settings_ReadBinary("TCPADDR", stored, sizeof stored - 1))
    stored[0] = '\0';
  stored[sizeof stored - 1] = '\0';
  Gui_SetGadgetText(gui, "ADDRESS", stored, 0);
  if (online.tcpAddress[0]) {
    Cs().onlineAddressPending = 1;
    // Answers the panel without the player: the handler ignores a negative activation, so 0 is
    // set, and the pending flag makes it act as if OK had been pressed.
    gui->activated = 0;
    NetGui_TcpHandler(gui);
    if (gui->activated >= 0) Gui_ClosePanel(gui);
    // The pending path always chooses to host, so the role is set again here from the
    // configuration.
    Cs().connectionState = uint16_t((Cs().connectionState & ~kConnectHost) | (online.hostGame ? kConnectHost : 0));
    return;
  }
  Gui_SetFocusByName(gui, "ADDRESS");
  Gui_StartTextInput(gui, Gui_FindGadget(gui->top->gadgets, "ADDRESS"));
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_TcpHandler(GuiManager* gui) {
  if (gui->activated < 0) return;
  // Activating the address field itself counts as OK, which means hosting.
  bool host = Gui_IsActivated(gui, "OK") || Gui_IsActivated(gui, "ADDRESS");
  if (Cs().onlineAddressPending) {
    Cs().onlineAddressPending = 0;
    // When joining, the configured address is used up here, so the next opening shows the panel to
    // the player.
    if (!Online_GetConfig().hostGame) Online_GetConfig().tcpAddress[0] = '\0';
    host = true;
  }
  if (host) {
    Choose(true);
    Sound_PlayByName("Smlbutton");
    FrontEnd_ClearScreen();
    StoreTcpAddress(gui);
  } else if (Gui_IsActivated(gui, "JOIN")) {
    Choose(false);
    Sound_PlayByName("Smlbutton");
    StoreTcpAddress(gui);
  } else if (Gui_IsActivated(gui, "PREV")) {
    BackToProviders();
  } else {
    // Only unrecognised gadgets are consumed. After a choice the activation stays set, and
    // NetGui_OpenTcpScreen relies on that to close the panel.
    Gui_ConsumeActivation(gui);
  }
}

void NetGui_OpenSerialScreen() {
  OpenSettingsPanel("SERIAL.GUI");
  GuiManager* gui = Gui();
  if (!Gui_IsTopPanel(gui, "SERIAL.GUI")) return;
  Gui_SetListBoxItems(gui, "PORTS", g_ports, kPortCount, nullptr);
  Gui_SetListBoxItems(gui, "SPEEDS", g_speeds, kSpeedCount, nullptr);
  Gadget* ports = Gui_GetListBox(gui->top->gadgets, "PORTS");
  Gadget* speeds = Gui_GetListBox(gui->top->gadgets, "SPEEDS");
  ports->list.selected = int16_t(StoredIndex("SERPORT", kPortCount));
  speeds->list.selected = int16_t(StoredIndex("SERBAUD", kSpeedCount));
  ports->list.changeCallback = OnSerialList;
  speeds->list.changeCallback = OnSerialList;
  // The callbacks set above run on a change, so the restored rows are applied once here; otherwise
  // accepting them untouched would use older serial settings.
  ApplySerialLists(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void NetGui_SerialHandler(GuiManager* gui) {
  if (gui->activated < 0) return;
  const bool host = Gui_IsActivated(gui, "HOST");
  if (host || Gui_IsActivated(gui, "JOIN")) {
    // The port and speed are already in the serial settings by now, kept current by
    // ApplySerialLists.
    Choose(host);
    Sound_PlayByName("SMLBUTTON");
    if (host) FrontEnd_ClearScreen();
    StoreSerialLists(gui);
  } else if (Gui_IsActivated(gui, "PREV")) {
    BackToProviders();
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void NetGui_OpenModemScreen() {
  // Our session service has no modem provider, so no modem is ever found.
  FrontEnd_SetPendingMessage("Unable to find any modems");
  FrontEnd_SetMainState(kFrontEndConnection);
}

// Clears pointer and size after the free, so that a later choice, which frees the old address
// itself, does not free it twice.
void NetGui_FreeConnection() {
  std::free(Cs().connectionAddress);
  Cs().connectionAddress = nullptr;
  Cs().connectionAddressSize = 0;
}
