/*
 * Runs the session list and the new-game screen against real sessions hosted over loopback. A test
 * describes sessions as Published values; OpenList turns each into a RemoteHost, writes their
 * addresses into the game's net context and opens the list, which then asks those hosts what they
 * offer. Activate and Select stand in for the player, and results are read back from the gadget
 * columns, the requested front-end state and the global game state. Hosts have to exist before the
 * list is opened or updated, because their ports are not known until they are created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/gamelist.h"
#include "net/online.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "tests/support/connect_layouts.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/session_fixture.h"
#include "tests/support/udp_peer.h"
#include "ui/frontend.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

// Given both to the machine under test and to each RemoteHost, so that the two ends describe the
// same program. The twelve bytes not listed are zero.
const uint8_t kApp[16] = {0x5A, 0x17, 0x09, 0x44};

// What a host publishes about its session, field by field.
struct Published {
  std::string name;  // the whole 32-byte session name as the host sends it
  // Energy and metal are published in hundreds: a metal of 5 is listed as 500. With options left
  // at 0 the session is neither started nor closed, so a default Published can be joined.
  uint16_t memory = 256, options = 0, flags = 0, roundTrip = 0, energy = 0, metal = 0, units = 100;
  // Matches the version that SetUp gives this machine; a test changes major to get an older or a
  // newer host.
  uint8_t major = 3, minor = 1;
  int32_t maxPlayers = 10;
};

// Another machine on loopback that hosts a session with what it is told to publish; the
// published texts and numbers are its own, as a hostile host's would be.
struct RemoteHost {
  explicit RemoteHost(const Published& p) {
    DERORUV_initmultiplay(&c, kDpProviderTcpIp, kApp);
    DERORUV_initmultiplaydefaults(&c);
    // Set after the defaults call, so that the limit chosen by the test is the one in place when
    // the session is created.
    c.maxPlayers = p.maxPlayers;
    // Port 0 lets the system choose a free port, so several hosts can run side by side. Address
    // reads the chosen port back.
    std::strcpy(c.address, "127.0.0.1:0");
    // The four user words each pack smaller fields, the first named in the low half. The last
    // holds units in bits 0 to 15, the major version in 16 to 23 and the minor in 24 to 31: the
    // defaults 100, 3 and 1 give 0x01030064.
    ok = DERORUV_createnewgame(&c, p.name.c_str(), "", uint32_t(p.memory | p.options << 16),
                               uint32_t(p.flags | p.roundTrip << 16), uint32_t(p.energy | p.metal << 16),
                               uint32_t(p.units | p.major << 16 | p.minor << 24)) == 1;
  }
  ~RemoteHost() { DERORUV_uninitmultiplay(&c); }
  // Meaningful only once the constructor has created the session, since the port is asked of the
  // running service.
  std::string Address() { return "127.0.0.1:" + std::to_string(Sess_GetPort(c.service)); }
  NetContext c{};
  bool ok = false;
};

// Builds a name in the fixed layout of the list: the game in the first 16 characters, the map
// after it, spaces up to 31, which leaves room for a terminator in 32 bytes. "Grimfen" has 7
// characters and gets 9 spaces. The game may have at most 16 characters and both together at most
// 31; beyond that the unsigned subtraction wraps and the string constructor throws.
std::string Padded(const std::string& game, const std::string& map) {
  std::string name = game + std::string(16 - game.size(), ' ') + map;
  return name + std::string(31 - name.size(), ' ');
}

class GameList : public ConnectTest {
 protected:
  void SetUp() override {
    ConnectTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a half-built state.
    if (HasFatalFailure()) return;
    Player_ResetAll();
    // The list compares each host's major version with this one: a host with 2 shows "VER!", while
    // 3 and 4 show "Open".
    g_gameState->header.versionMajor = 3;  // as start-up sets them
    g_gameState->header.versionMinor = 1;
    NetContext* c = &g_gameState->netContext;
    DERORUV_initmultiplay(c, kDpProviderTcpIp, kApp);
    DERORUV_initmultiplaydefaults(c);
    std::memcpy(g_gameState->connect.connectionProvider, kDpProviderTcpIp, 16);
    // A list opened with no address searches this machine on a port of the test's own.
    Sess_SetLanSearch(Fixture_FreeUdpPort(), "127.255.255.255");
  }
  void TearDown() override {
    // Ends the remote sessions while the rest of the fixture still stands; each destructor closes
    // its own network context.
    hosts_.clear();
    // The search port and address were changed for this test, so the default port goes back before
    // another test runs.
    Sess_SetLanSearch(kSessDefaultLanPort, "");
    ConnectTest::TearDown();
  }
  // Hosts every session and opens the list over their addresses, or with no address.
  void OpenList(const std::vector<Published>& sessions, bool byAddress = true) {
    std::string addresses;
    for (const Published& p : sessions) {
      // Creation comes first because the address below contains a port that exists only from here
      // on.
      hosts_.push_back(std::make_unique<RemoteHost>(p));
      // A failed assertion here leaves OpenList but not the test that called it.
      ASSERT_TRUE(hosts_.back()->ok);
      if (byAddress) addresses += hosts_.back()->Address() + ",";
    }
    // Each address is followed by a comma, the last one too. With no sessions, or with byAddress
    // false, the text is empty and the list searches the local network instead.
    std::snprintf(g_gameState->netContext.address, sizeof g_gameState->netContext.address, "%s", addresses.c_str());
    NetGui_OpenGameList();
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  }
  GuiManager* Gui() { return &g_gameState->gui; }
  Gadget* Top() { return Gui()->top->gadgets; }
  // Looks the name up on whichever panel is on top at the time of the call, so the same name can
  // mean another gadget after a screen change. The index is not checked: the name has to exist on
  // that panel.
  Gadget& G(const char* name) { return Top()[Gui_FindGadget(Top(), name)]; }
  // Bit 0 alone decides; other bits of the field are ignored.
  bool Grayed(const char* name) { return G(name).button.grayed & 1; }
  // Plays the part of the GUI for one press: records the gadget, then calls the top panel's
  // handler directly. The gadget's grayed state is not looked at, so a handler has to refuse a
  // grayed button by itself.
  void Activate(const char* name) {
    const int index = Gui_FindGadget(Top(), name);
    ASSERT_GT(index, 0) << name;
    Gui()->activated = index;
    Gui()->top->handler(Gui());
    // A handler that leaves activated at 0 or above lets the panel close; one that wants its panel
    // to stay, or has opened another, has to make it negative first.
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // Setting the line is not enough: the callback is what moves the other columns along and grays
  // or frees the buttons for the chosen session.
  void Select(int line) {
    Gadget* list = &G("GAMENAME");
    list->list.selected = int16_t(line);
    NetGui_OnGameSelected(Gui(), list);
  }
  std::string Line(const char* column, int line) {
    const Gadget& list = G(column);
    const char* p = list.list.items;
    if (!p || line >= list.list.itemCount) return "<none>";
    for (int i = 0; i < line; ++i) p += std::strlen(p) + 1;
    return p;
  }
  // Reads 0 as long as no screen has asked the front end to move on, which is how the refusal
  // tests check that nothing happened.
  uint8_t Request() { return g_gameState->frontEnd.requestedSubState; }

  // Held by pointer, so growth of the vector moves pointers and not the network contexts of
  // running sessions.
  std::vector<std::unique_ptr<RemoteHost>> hosts_;
};

TEST_F(GameList, EverySessionFillsOneLineOfEachColumn) {
  Published open;
  open.name = Padded("Grimfen", "saltmarsh");
  // Adds up to 0x0903: the player count sits in the low bits and the commander rule starts at bit
  // 11.
  open.options = 3 | 0x0100 | 1 << 11;  // three players, mapping, commander rule 1
  open.roundTrip = 40, open.energy = 10, open.metal = 5;
  Published other;
  other.name = Padded("Oxbow", "dunmere");
  other.options = 0x0200 | 2 << 11 | 0x0010;  // no line of sight, commander rule 2, started
  other.maxPlayers = 4;
  // The largest value a 16-bit field can publish; times 100 it is 6553500, which shows that the
  // product is not cut back to 16 bits.
  other.energy = 65535, other.metal = 65535;
  OpenList({open, other});
  ASSERT_EQ(NetGui_SessionCount(), 2);
  // PLAYERS joins the count from the options with the session's limit, so 3 and 10 give "3/10".
  // The game name keeps its padding to 16 characters while the map name loses its trailing spaces.
  const struct {
    const char* column;
    std::string first, second;
  } expected[] = {{"GAMENAME", "Grimfen         ", "Oxbow           "},
                  {"PLAYERS", "3/10", "0/4"},
                  {"MAPNAME", "saltmarsh", "dunmere"},
                  {"STATUS", "Open", "Play"},
                  {"METAL", "500", "6553500"},
                  {"ENERGY", "1000", "6553500"},
                  {"PING", "40", "0"},
                  {"COMMANDER", "Yes", "DM"},
                  {"FULLMAP", "Blk", "Gray"},
                  {"LOS", "Yes", "No"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.column);
    EXPECT_EQ(Line(e.column, 0), e.first);
    EXPECT_EQ(Line(e.column, 1), e.second);
    EXPECT_EQ(G(e.column).list.itemCount, 2);
  }
  // The first session is selected: open and of our version.
  EXPECT_FALSE(Grayed("JOINGAME"));
  EXPECT_TRUE(Grayed("WATCH"));  // the host allows no watchers
  // The second session has started, so choosing it has to gray the join button that the first one
  // left free.
  Select(1);
  EXPECT_TRUE(Grayed("JOINGAME"));
  EXPECT_EQ(G("PLAYERS").list.selected, 1);  // every column follows the choice
}

TEST_F(GameList, UpdateFindsASessionThatCameLaterAndKeepsThePassword) {
  Published first;
  first.name = Padded("Grimfen", "saltmarsh");
  OpenList({first});
  ASSERT_EQ(NetGui_SessionCount(), 1);
  Published later;
  later.name = Padded("Oxbow", "dunmere");
  // Hosted by hand, because OpenList would open a second list; here the open one has to find the
  // newcomer.
  hosts_.push_back(std::make_unique<RemoteHost>(later));
  ASSERT_TRUE(hosts_.back()->ok);
  std::string addresses = hosts_[0]->Address() + "," + hosts_[1]->Address();
  // Replaces the address text with both hosts, so the update below has the second one to ask.
  std::snprintf(g_gameState->netContext.address, sizeof g_gameState->netContext.address, "%s", addresses.c_str());
  Gui_SetGadgetText(Gui(), "PASSWORD", "reed", 0);
  Activate("UPDATE");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  ASSERT_EQ(NetGui_SessionCount(), 2);
  EXPECT_EQ(Line("GAMENAME", 1), "Oxbow           ");
  // The typed password is kept as text from byte 128 of the local player's information record, so
  // it survives the rebuilding of the list.
  EXPECT_STREQ(reinterpret_cast<const char*>(g_gameState->players[0].info + 128), "reed");
  EXPECT_STREQ(g_gameState->sessionPassword, "");  // only a join takes it as the session's
}

TEST_F(GameList, JoiningAndWatchingFollowTheHostsVersionAndRules) {
  // The option bits combine: 0x0080 lets watchers in, 0x0010 marks a started game and 0x8000 a
  // closed one, so 0x0090 allows watching but has already started, and that grays both buttons.
  const struct {
    uint16_t options;
    uint8_t major;
    bool joinGrayed, watchGrayed;
    const char* status;
  } cases[] = {
      {0x0080, 3, false, false, "Open"},  // watching allowed
      {0x0090, 3, true, true, "Play"},    // started
      {0x8080, 3, true, true, "Lock"},    // closed
      {0x0080, 2, true, true, "VER!"},    // an older host
      {0x0080, 4, false, false, "Open"},  // a newer host: listed as open, refused at the join
  };
  std::vector<Published> sessions;
  for (const auto& c : cases) {
    Published p;
    p.name = Padded("Game" + std::to_string(sessions.size()), "fen");
    p.options = c.options;
    p.major = c.major;
    sessions.push_back(p);
  }
  OpenList(sessions);
  ASSERT_EQ(NetGui_SessionCount(), 5);
  // The list keeps the order in which the addresses answered.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // The buttons describe the selected session and need the selection first; the status text is
    // read from its own line whatever is selected.
    Select(i);
    EXPECT_EQ(Grayed("JOINGAME"), cases[i].joinGrayed);
    EXPECT_EQ(Grayed("WATCH"), cases[i].watchGrayed);
    EXPECT_EQ(Line("STATUS", i), cases[i].status);
  }
}

TEST_F(GameList, WithoutSessionsJoiningIsGrayedButANewGameStarts) {
  OpenList({});
  EXPECT_EQ(NetGui_SessionCount(), 0);
  EXPECT_TRUE(Grayed("JOINGAME"));
  EXPECT_TRUE(Grayed("WATCH"));
  // Activate calls the handler although the button is grayed, so this checks the handler's own
  // refusal.
  Activate("JOINGAME");  // even when pressed: nothing to join
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  // A different name in the game state shows that the "Ferrow" expected below comes from the text
  // field.
  std::strcpy(g_gameState->nickname, "Quillon");
  Gui_SetGadgetText(Gui(), "NICKNAME", "Ferrow", 0);
  Activate("STARTNEW");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "NEWMULTI.GUI"));
  EXPECT_STREQ(g_gameState->nickname, "Ferrow");
}

TEST_F(GameList, WithNoAddressTheSessionsOfTheLocalNetworkAreListed) {
  Published lan;
  lan.name = Padded("Mist\afen", "saltmarsh");
  lan.metal = 5;
  // No address is passed on, so the session can be found only through the search that SetUp
  // directed to this machine.
  OpenList({lan}, false);
  ASSERT_EQ(NetGui_SessionCount(), 1);
  EXPECT_EQ(Line("GAMENAME", 0), "Mist fen        ") << "the bell blanked like any control character";
  EXPECT_EQ(Line("MAPNAME", 0), "saltmarsh");
  EXPECT_EQ(Line("METAL", 0), "500");
  EXPECT_FALSE(Grayed("JOINGAME"));
}

TEST_F(GameList, NamesFromAHostCannotBreakTheColumns) {
  Published controls;
  // Control characters turn into single spaces, which keeps the split at 16: "Bad Name Here xx" is
  // the game and "xfen moor" the map. A newline left in could spoil the line.
  controls.name = "Bad\nName\tHere\x01xxxfen\rmoor";
  // Sets both rule bits, a value for which the column shows an empty text rather than dropping the
  // line.
  controls.options = 3 << 11;  // a commander rule no host should send
  Published shortName;
  // Ends before the 16th character, so there is no map part and its column gets an empty line.
  shortName.name = "Tiny";
  Published percent;
  // Format specifiers have to reach the columns as plain text; taken as a format they would read
  // or write through arguments that do not exist.
  percent.name = Padded("%s%n%x", "%d%d%d");
  OpenList({controls, shortName, percent});
  ASSERT_EQ(NetGui_SessionCount(), 3);
  EXPECT_EQ(Line("GAMENAME", 0), "Bad Name Here xx");
  EXPECT_EQ(Line("MAPNAME", 0), "xfen moor");
  EXPECT_EQ(Line("COMMANDER", 0), "");
  EXPECT_EQ(Line("GAMENAME", 1), "Tiny");
  EXPECT_EQ(Line("MAPNAME", 1), "");
  EXPECT_EQ(Line("GAMENAME", 2), "%s%n%x          ");
  EXPECT_EQ(Line("MAPNAME", 2), "%d%d%d");
  // Three sessions give three lines, whatever their names contain.
  EXPECT_EQ(G("GAMENAME").list.itemCount, 3);
}

TEST_F(GameList, AJoinNeedsANameAnOpenGameAndOurVersion) {
  Published ours;
  ours.name = Padded("Grimfen", "saltmarsh");
  ours.flags = 1;  // a password is set
  // Copied before the options are changed, so this session differs from ours in its version alone.
  Published newer = ours;
  newer.major = 4;
  Published started = ours;
  started.options = 0x0010;
  OpenList({ours, newer, started});
  EXPECT_EQ(G("PASSWORD").active, 1);  // the selected session has a password
  // A newer version: the message waits for the front end, the list stays.
  Select(1);
  // The button is not grayed for a newer host, so the refusal has to come from the handler.
  Activate("JOINGAME");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  EXPECT_STREQ(FrontEnd_GetPendingMessage(), "You do not have a compatible version for this game.");
  FrontEnd_SetPendingMessage("");
  Select(2);
  Activate("GAMENAME");  // a double click on a line
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  // A started game is refused without any request to the front end.
  EXPECT_EQ(Request(), 0);
  // No name: the keyboard goes to the name and the player is told.
  Select(0);
  Gui_SetGadgetText(Gui(), "NICKNAME", "", 0);
  // The message reaches stderr in the tests, so the capture has to begin before the press.
  testing::internal::CaptureStderr();
  Activate("JOINGAME");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("You must enter your name"), std::string::npos);
  EXPECT_EQ(Gui()->top->focus, Gui_FindGadget(Top(), "NICKNAME"));
  EXPECT_EQ(Request(), 0);
  Gui_SetGadgetText(Gui(), "NICKNAME", "Quillon", 0);
  // Longer than a password may be: the ten characters "reedbank-l" remain, both for the session
  // and in the player's record.
  Gui_SetGadgetText(Gui(), "PASSWORD", "reedbank-longer", 0);
  Activate("JOINGAME");
  EXPECT_FALSE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  EXPECT_EQ(Request(), kFrontEndJoin);
  EXPECT_STREQ(g_gameState->nickname, "Quillon");
  EXPECT_STREQ(g_gameState->sessionPassword, "reedbank-l");
  const Player& local = g_gameState->players[0];
  EXPECT_STREQ(reinterpret_cast<const char*>(local.info + 128), "reedbank-l");
  EXPECT_EQ(std::string(g_gameState->connect.joinedSession.name), ours.name);
  // A plain join has to leave this bit clear, since the watch button takes the same path but sets
  // it.
  EXPECT_EQ(Player_GetInfoWord(&local, kNetInfoOptions) & kNetInfoWatcherBit, 0);
}

TEST_F(GameList, WatchingSetsTheWatcherBit) {
  Published p;
  p.name = Padded("Grimfen", "saltmarsh");
  p.options = 0x0080;
  OpenList({p});
  Gui_SetGadgetText(Gui(), "NICKNAME", "Quillon", 0);
  Activate("WATCH");
  EXPECT_EQ(Request(), kFrontEndJoinWatcher);
  EXPECT_NE(Player_GetInfoWord(&g_gameState->players[0], kNetInfoOptions) & kNetInfoWatcherBit, 0);
  // The selected session's user words are kept in the information record.
  EXPECT_EQ(g_gameState->connect.sessionInfo[155], 0x80);
  EXPECT_EQ(g_gameState->connect.sessionInfo[167], 3);
}

TEST_F(GameList, AFailedEnumerationSendsThePlayerBack) {
  DERORUV_uninitmultiplay(&g_gameState->netContext);  // no session service: the enumeration fails
  testing::internal::CaptureStderr();
  NetGui_OpenGameList();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid TCP/IP Address"), std::string::npos);
  EXPECT_FALSE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  EXPECT_EQ(Request(), kFrontEndBack);
}

TEST_F(GameList, ALeaveReasonIsShownOnceUnlessThePlayerLeftOnPurpose) {
  // Reasons 5 and 4 are shown and then reset to 0, so they are not repeated; reason 2 has no text
  // and keeps its value.
  const struct {
    uint8_t reason;
    const char* text;
    uint8_t after;
  } cases[] = {{5, "The game is full", 0}, {4, "You did not have the correct password", 0}, {2, nullptr, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.reason));
    // Set before the list opens, because opening it is what reads and reports the reason.
    g_gameState->players[0].leaveReason = c.reason;
    testing::internal::CaptureStderr();
    OpenList({});
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.text) {
      EXPECT_NE(said.find(c.text), std::string::npos) << said;
    }
    EXPECT_EQ(said.find("rejected"), std::string::npos);
    EXPECT_EQ(g_gameState->players[0].leaveReason, c.after);
    // Closes the list so that the next round opens its own with none beneath.
    Gui_ClosePanel(Gui());
  }
}

TEST_F(GameList, TheNewGameScreenChecksItsFieldsAndCancelGoesBack) {
  OpenList({});
  std::strcpy(g_gameState->gameName, "Saltwater");
  Gui_SetGadgetText(Gui(), "NICKNAME", "", 0);
  Activate("STARTNEW");
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWMULTI.GUI"));
  char text[kGadgetTextLength] = {};
  EXPECT_STREQ(Gui_GetGadgetText(Gui(), "GAMENAME", text), "Saltwater");
  // An empty nickname falls back to the user's name when there is one.
  char user[17] = {};
  // The system may have no user name to give, so the fallback is checked only when the call
  // succeeds.
  if (Env_GetUserName(user, sizeof user)) {
    EXPECT_STREQ(g_gameState->nickname, user);
  }
  // The same limits show elsewhere: a joined password is cut to 10 characters and an online
  // nickname to 16.
  EXPECT_EQ(Gui_GetTextInput(Top(), "PASSWORD")->input.maxchars, 10);
  EXPECT_EQ(Gui_GetTextInput(Top(), "NICKNAME")->input.maxchars, 16);

  // One field is empty in each case, and the focus has to land on that field.
  const struct {
    const char* game;
    const char* nick;
    const char* message;
    const char* focus;
  } refused[] = {{"", "Quillon", "You must enter a game name", "GAMENAME"},
                 {"Saltwater", "", "You must enter your name", "NICKNAME"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    Gui_SetGadgetText(Gui(), "GAMENAME", r.game, 0);
    Gui_SetGadgetText(Gui(), "NICKNAME", r.nick, 0);
    testing::internal::CaptureStderr();
    Activate("OK");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(r.message), std::string::npos);
    ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWMULTI.GUI"));
    EXPECT_EQ(Gui()->top->focus, Gui_FindGadget(Top(), r.focus));
    EXPECT_EQ(Request(), 0);
  }
  Activate("CANCEL");
  EXPECT_TRUE(Gui_IsTopPanel(Gui(), "SELGAME.GUI"));
  EXPECT_EQ(Gui()->top->next, nullptr);  // the new-game screen is gone, not beneath

  // Opens the screen anew after the cancel, this time with all fields filled, so the same button
  // now leads to hosting.
  Activate("STARTNEW");
  Gui_SetGadgetText(Gui(), "GAMENAME", "Saltwater", 0);
  Gui_SetGadgetText(Gui(), "NICKNAME", "Quillon", 0);
  Gui_SetGadgetText(Gui(), "PASSWORD", "reed", 0);
  Activate("OK");
  EXPECT_EQ(Request(), kFrontEndHost);
  EXPECT_STREQ(g_gameState->gameName, "Saltwater");
  EXPECT_STREQ(g_gameState->nickname, "Quillon");
  EXPECT_STREQ(g_gameState->sessionPassword, "reed");
}

}  // namespace

namespace {

TEST_F(GameList, AnOnlineLaunchThatHostsGoesStraightToTheNewGame) {
  Online_SetTcpAddress("192.0.2.9");
  Online_GetConfig().hostGame = 1;
  std::strcpy(g_gameState->nickname, "Quillon");
  // 16 characters remain of this name, and they replace the one stored just before.
  std::strcpy(Online_GetConfig().nickname, "Ferrowmantle-of-the-long-name");
  std::snprintf(g_gameState->netContext.address, sizeof g_gameState->netContext.address, "127.0.0.1:1");
  NetGui_OpenGameList();
  ASSERT_TRUE(Gui_IsTopPanel(Gui(), "NEWMULTI.GUI"));
  // The new-game screen stands alone; a list left beneath it would show that it had been stacked
  // on top.
  EXPECT_EQ(Gui()->top->next, nullptr);
  EXPECT_STREQ(Online_GetConfig().tcpAddress, "");  // used once
  EXPECT_STREQ(g_gameState->nickname, "Ferrowmantle-of-");  // the online nickname, 16 characters
}

}  // namespace
