/*
 * Plays through the provider, TCP/IP, serial and modem screens by setting gadgets and running the
 * top panel's handler. What the screens leave behind is checked in three places: the compound
 * address in g_gameState->connect, the flags in connectionState and the values in the settings
 * store. A provider comes first, because the TCP/IP and serial screens put their own element after
 * the provider's. The expected addresses are assembled here byte by byte, so the layout is checked
 * independently of the code that builds it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "platform/registry.h"
#include "tests/support/connect_layouts.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "ui/frontend.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

// The connection screens on their layouts, with an in-memory options store.
class ConnectScreens : public ConnectTest {
 protected:
  GuiManager* Gui() { return &g_gameState->gui; }
  NetConnectState& Cs() { return g_gameState->connect; }
  Gadget* Top() { return Gui()->top->gadgets; }
  // Activates a gadget as the GUI does: the handler, then the close when not consumed.
  void Activate(const char* name) {
    // An index of 0 is treated like a gadget that was not found.
    const int index = Gui_FindGadget(Top(), name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    // A handler consumes the activation by making activated negative, and it may close panels
    // itself, so both are looked at again before closing.
    Gui()->top->handler(Gui());
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  void OpenProviders() {
    NetGui_OpenProviderScreen();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));
  }
  void ChooseProvider(int item) {
    // Items count from 0 in the order of the list: TCP/IP, IPX, modem, serial.
    Gui_GetListBox(Top(), "DPLAY")->list.selected = int16_t(item);
    Activate("SELECT");
  }
  // Returns a copy, so an address taken before a selection can still be compared after it.
  std::vector<uint8_t> Address() const {
    const NetConnectState& c = g_gameState->connect;
    return std::vector<uint8_t>(c.connectionAddress, c.connectionAddress + c.connectionAddressSize);
  }
  // Lays out one address element: 16 bytes of kind, a 32-bit data size, then the data. A provider
  // element with its 16-byte GUID is thus 36 bytes long.
  static std::vector<uint8_t> Element(const uint8_t kind[16], const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(kind, kind + 16);
    // Makes room for the size field, which is written into bytes 16 to 19.
    out.resize(20);
    Bytes_PutU32(out.data() + 16, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }
  static std::vector<uint8_t> Guid(const uint8_t guid[16]) { return std::vector<uint8_t>(guid, guid + 16); }
  static std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.push_back(0);
    return out;
  }
  std::string Stored(const char* name) {
    char buffer[129] = {};
    return Settings_ReadBinary(name, buffer, 128) ? buffer : "<none>";
  }
};

TEST_F(ConnectScreens, TheProviderListShowsEveryConnectionAndSelectChoosesOne) {
  OpenProviders();
  const Gadget* list = Gui_GetListBox(Top(), "DPLAY");
  ASSERT_EQ(list->list.itemCount, 4);
  const char* items = list->list.items;
  std::vector<std::string> lines;
  // The item texts lie one after another, each ended by a zero, so the next begins strlen + 1
  // further on.
  for (int i = 0; i < 4; ++i, items += std::strlen(items) + 1) lines.emplace_back(items);
  EXPECT_EQ(lines, (std::vector<std::string>{"TCP/IP", "IPX", "Modem", "Serial"}));
  ChooseProvider(0);
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELPROV.GUI"));  // it stays beneath the settings screen
  EXPECT_EQ(g_gameState->frontEnd.requestedSubState, kFrontEndStart);
  EXPECT_EQ(NetGui_GetProviderKind(), kProviderTcpIp);
  // The chosen connection's data: the provider element alone.
  EXPECT_EQ(Address(), Element(kDpAddressProvider, Guid(kDpProviderTcpIp)));
  ChooseProvider(3);
  EXPECT_EQ(NetGui_GetProviderKind(), kProviderSerial);
  // A selection past the list chooses nothing.
  const std::vector<uint8_t> before = Address();
  EXPECT_EQ(NetGui_SelectConnection(7), 0);
  EXPECT_EQ(Address(), before);
  Gui_ClosePanel(Gui());
  EXPECT_EQ(Cs().providerGuids, nullptr);  // closing frees the list
}

TEST_F(ConnectScreens, TheCommandLineKindIsTakenOnce) {
  OpenProviders();
  // An index of -1 asks for the kind held in the online config instead of a list item.
  EXPECT_EQ(NetGui_SelectConnection(-1), 0);  // none given
  const struct {
    int kind, provider;
  } cases[] = {{1, kProviderTcpIp}, {2, kProviderIpx}, {3, kProviderModem}, {4, kProviderSerial}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Online_SetConnectionType(c.kind);
    EXPECT_EQ(NetGui_SelectConnection(-1), 1);
    EXPECT_EQ(NetGui_GetProviderKind(), c.provider);
    // Taking the kind resets it to 0, and that is why the same call fails the second time.
    EXPECT_EQ(Online_GetConfig().connectionType, 0);
    EXPECT_EQ(NetGui_SelectConnection(-1), 0);  // a return to the screen shows the list
  }
}

TEST_F(ConnectScreens, TcpScreenHostsOrJoinsAndKeepsTheAddress) {
  char last[128] = "10.1.2.3";
  // The last address is kept as a full 128-byte field, not just as its text.
  ASSERT_EQ(Settings_WriteBinary("TCPADDR", last, sizeof last), 1);
  OpenProviders();
  ChooseProvider(0);
  NetGui_OpenTcpScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "TCP.GUI"));
  char text[kGadgetTextLength] = {};
  EXPECT_STREQ(Gui_GetGadgetText(Gui(), "ADDRESS", text), "10.1.2.3");
  Gui_SetGadgetText(Gui(), "ADDRESS", "127.0.0.1:47400", 0);
  // JOIN closes the screen, stores the typed address and sets the chosen flag without the host
  // flag.
  Activate("JOIN");
  EXPECT_FALSE(Gui_IsTopPanel(Gui(), "TCP.GUI"));
  EXPECT_EQ(Cs().connectionState, kConnectChosen);
  EXPECT_EQ(Stored("TCPADDR"), "127.0.0.1:47400");
  std::vector<uint8_t> expected = Element(kDpAddressProvider, Guid(kDpProviderTcpIp));
  const std::vector<uint8_t> inet = Element(kDpAddressINet, Text("127.0.0.1:47400"));
  expected.insert(expected.end(), inet.begin(), inet.end());
  EXPECT_EQ(Address(), expected);

  // Enter in the address hosts, as OK does.
  NetGui_OpenTcpScreen();
  // Hosting works without an address, and the empty text still replaces the stored one.
  Gui_SetGadgetText(Gui(), "ADDRESS", "", 0);
  Activate("ADDRESS");
  EXPECT_EQ(Cs().connectionState, kConnectChosen | kConnectHost);
  EXPECT_EQ(Stored("TCPADDR"), "");

  NetGui_OpenTcpScreen();
  // The flags from hosting are still set; clearing them lets the last check show that PREV chooses
  // nothing.
  Cs().connectionState = 0;
  FrontEnd_SetMainState(kFrontEndConnectionSettings);
  Activate("PREV");
  EXPECT_EQ(g_gameState->frontEnd.mainState, kFrontEndConnection);
  EXPECT_EQ(Cs().connectionState, 0);
}

TEST_F(ConnectScreens, AnOnlineAddressPassesTheTcpScreenWithoutInput) {
  // Both cases pass the screen and store the address. Joining also uses up the address in the
  // online config, while hosting leaves it there.
  const struct {
    int host;
    uint16_t state;
    const char* addressAfter;
  } cases[] = {{1, kConnectChosen | kConnectHost, "192.0.2.4"}, {0, kConnectChosen, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    OpenProviders();
    ChooseProvider(0);
    Cs().connectionState = 0;
    Online_SetTcpAddress("192.0.2.4");
    Online_GetConfig().hostGame = c.host;
    NetGui_OpenTcpScreen();
    EXPECT_EQ(Cs().connectionState, c.state);
    EXPECT_STREQ(Online_GetConfig().tcpAddress, c.addressAfter);
    EXPECT_EQ(Stored("TCPADDR"), "192.0.2.4");
    std::vector<uint8_t> expected = Element(kDpAddressProvider, Guid(kDpProviderTcpIp));
    const std::vector<uint8_t> inet = Element(kDpAddressINet, Text("192.0.2.4"));
    expected.insert(expected.end(), inet.begin(), inet.end());
    EXPECT_EQ(Address(), expected);
    EXPECT_FALSE(Gui_IsTopPanel(Gui(), "TCP.GUI"));
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

TEST_F(ConnectScreens, SerialScreenBuildsThePortAddressAndStoresTheLists) {
  // The store holds list indices counted from 0, not the values themselves: port index 2 means
  // port 3, and speed index 1 means 57600.
  const uint32_t port = 2, speed = 1;
  ASSERT_EQ(Settings_WriteBinary("SERPORT", &port, 4), 1);
  ASSERT_EQ(Settings_WriteBinary("SERBAUD", &speed, 4), 1);
  OpenProviders();
  ChooseProvider(3);
  NetGui_OpenSerialScreen();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SERIAL.GUI"));
  EXPECT_EQ(Gui_GetListBox(Top(), "PORTS")->list.selected, 2);
  EXPECT_EQ(Gui_GetListBox(Top(), "SPEEDS")->list.selected, 1);
  EXPECT_EQ(Cs().serial.port, 3u);
  EXPECT_EQ(Cs().serial.baudRate, 57600u);
  // A change of either list sets the address at once.
  Gadget* speeds = Gui_GetListBox(Top(), "SPEEDS");
  speeds->list.selected = 5;
  // Setting selected alone has no effect on the address, so the callback is run by hand, as the
  // list would on a change.
  speeds->list.changeCallback(Gui(), speeds);
  EXPECT_EQ(Cs().serial.baudRate, 9600u);
  Activate("HOST");
  EXPECT_EQ(Cs().connectionState, kConnectChosen | kConnectHost);
  std::vector<uint8_t> com(20);
  // The port element's data is five 32-bit values starting with the port number and the baud rate,
  // 20 bytes in all. With its header it adds 40 bytes to the provider's 36.
  const uint32_t fields[5] = {3, 9600, 0, 0, 3};
  for (int i = 0; i < 5; ++i) Bytes_PutU32(com.data() + 4 * i, fields[i]);
  std::vector<uint8_t> expected = Element(kDpAddressProvider, Guid(kDpProviderSerial));
  const std::vector<uint8_t> element = Element(kDpAddressComPort, com);
  expected.insert(expected.end(), element.begin(), element.end());
  EXPECT_EQ(Address(), expected);
  // Starts from a value no test stores, so the 5 must have come from the store. It is the index
  // that is kept, not the rate 9600.
  uint32_t back = 99;
  ASSERT_EQ(Settings_ReadBinary("SERBAUD", &back, 4), 1);
  EXPECT_EQ(back, 5u);
}

TEST_F(ConnectScreens, StoredListIndicesOutsideTheListsAreIgnored) {
  // One index lies past the end of the list; the other is -1 when read as signed, so a check of
  // the upper bound alone on a signed value would let it through. The screen falls back to port 1
  // and 115200.
  const uint32_t port = 9, speed = 0xFFFFFFFFu;
  Settings_WriteBinary("SERPORT", &port, 4);
  Settings_WriteBinary("SERBAUD", &speed, 4);
  OpenProviders();
  ChooseProvider(3);
  NetGui_OpenSerialScreen();
  EXPECT_EQ(Cs().serial.port, 1u);
  EXPECT_EQ(Cs().serial.baudRate, 115200u);
}

TEST_F(ConnectScreens, WithoutModemsTheModemScreenSendsThePlayerBack) {
  // Starts from the settings state, so the step back to kFrontEndConnection is visible as a
  // change.
  FrontEnd_SetMainState(kFrontEndConnectionSettings);
  NetGui_OpenModemScreen();
  EXPECT_EQ(g_gameState->frontEnd.mainState, kFrontEndConnection);
  // The reason stays pending in the front end, because the modem screen itself is not kept open to
  // show it.
  EXPECT_STREQ(FrontEnd_GetPendingMessage(), "Unable to find any modems");
}

}  // namespace
