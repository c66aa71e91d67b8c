/*
 * Builds the layouts of the connection screens as data, writes them with their backgrounds into a
 * test folder, and sets up and tears down the tests that use them. Each layout function returns a
 * complete value; one list pairs them with their file names, and the writer goes through that
 * list. The fixture replaces the clock and the registry store with its own for the length of a
 * test and resets the global online settings on both sides of it.
 */
#include "tests/support/connect_layouts.h"

#include "foundation/gamestate.h"
#include "graphics/images.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/online.h"
#include "tests/support/session_fixture.h"
#include "ui/gui/records.h"

namespace {

// The text is used for labels only and is dropped for the other kinds. List boxes get an item
// height key of "0", and the rest become plain fields.
FixtureGadget Piece(uint8_t kind, const std::string& name, int x, int y, int w, int h, const std::string& text = "") {
  if (kind == GADGET_LABEL) return GuiFixture_Gadget(kind, name, x, y, w, h, 0, {{"text", text}});
  if (kind == GADGET_LISTBOX) return GuiFixture_Gadget(kind, name, x, y, w, h, 0, {{"itemheight", "0"}});
  return GuiFixture_Field(kind, name, x, y, w, h);
}

FixtureGadget Label(const std::string& name, int x, int y, int w, const std::string& text) {
  return Piece(GADGET_LABEL, name, x, y, w, 14, text);
}

}  // namespace

FixtureLayout ConnectLayout_Provider() {
  // The three names must match gadgets in the list below, so rename both together; the other
  // layouts here follow the same rule.
  FixtureLayout l{0, 0, 640, 480, "SELECT", "PREVMENU", "DPLAY", {}};
  FixtureGadget link = GuiFixture_Button("SERVICEX", 400, 120, 200, 24, "");
  // Set before the list is built, because the list takes a copy and later changes to link would
  // not reach it.
  link.active = 0;
  l.gadgets = {Label("TITLE", 40, 60, 300, "Choose a connection"),
               Piece(GADGET_LISTBOX, "DPLAY", 40, 90, 300, 200),
               GuiFixture_Button("SELECT", 40, 310, 140, 24, "Select"),
               GuiFixture_Button("SETTINGS", 200, 310, 140, 24, "Options"),
               GuiFixture_Button("PREVMENU", 40, 420, 140, 24, "Main Menu"),
               Label("ONLINE", 400, 100, 200, "Online services"),
               link};
  return l;
}

FixtureLayout ConnectLayout_Tcp() {
  // 170 pixels to the left and right of a width of 300 centre the panel across 640.
  FixtureLayout l{170, 160, 300, 140, "OK", "PREV", "ADDRESS", {}};
  l.gadgets = {Label("TITLE", 10, 10, 280, "Address of the host (empty: this machine)"),
               Piece(GADGET_TEXTINPUT, "ADDRESS", 10, 40, 280, 16),
               GuiFixture_Button("OK", 10, 100, 80, 24, "Host"),
               GuiFixture_Button("JOIN", 110, 100, 80, 24, "Join"),
               GuiFixture_Button("PREV", 210, 100, 80, 24, "Back")};
  return l;
}

FixtureLayout ConnectLayout_Serial() {
  FixtureLayout l{170, 120, 300, 220, "JOIN", "PREV", "PORTS", {}};
  // Two columns, each 130 wide: ports from x 10 to 140 and speeds from 160 to 290, inside the
  // panel's 300.
  l.gadgets = {Label("PORTTEXT", 10, 10, 130, "Port"),
               Piece(GADGET_LISTBOX, "PORTS", 10, 30, 130, 120),
               Label("SPEEDTEXT", 160, 10, 130, "Speed"),
               Piece(GADGET_LISTBOX, "SPEEDS", 160, 30, 130, 120),
               GuiFixture_Button("HOST", 10, 180, 80, 24, "Host"),
               GuiFixture_Button("JOIN", 110, 180, 80, 24, "Join"),
               GuiFixture_Button("PREV", 210, 180, 80, 24, "Back")};
  return l;
}

FixtureLayout ConnectLayout_GameList() {
  FixtureLayout l{0, 0, 640, 480, "JOINGAME", "PREVMENU", "GAMENAME", {}};
  struct Column {
    const char* name;
    const char* title;
    int width;
  };
  static const Column kColumns[] = {{"GAMENAME", "Game", 110}, {"PLAYERS", "Players", 45},  {"MAPNAME", "Map", 100},
                                    {"STATUS", "Status", 40},  {"METAL", "Metal", 50},      {"ENERGY", "Energy", 50},
                                    {"PING", "Ping", 40},      {"COMMANDER", "Cmdr", 45},   {"FULLMAP", "Map view", 45},
                                    {"LOS", "Sight", 40}};
  // The columns run from left to right with gaps of 4: GAMENAME starts at 20, PLAYERS at 20 + 110
  // + 4 = 134. The last one ends at 621, so there are 19 pixels left for wider columns.
  int x = 20;
  for (const Column& c : kColumns) {
    // The heading needs a name different from its list box's. Cutting to 12 characters keeps it
    // within 16; the longest now is COMMANDERHEAD with 13.
    l.gadgets.push_back(Label(std::string(c.name).substr(0, 12) + "HEAD", x, 60, c.width, c.title));
    l.gadgets.push_back(Piece(GADGET_LISTBOX, c.name, x, 80, c.width, 240));
    x += c.width + 4;
  }
  // Appended one by one, since assigning a list would throw away the columns added above.
  for (const FixtureGadget& g :
       {Label("NICKTEXT", 20, 340, 100, "Your name"), Piece(GADGET_TEXTINPUT, "NICKNAME", 130, 340, 150, 16),
        Label("PASSWORDTEXT", 20, 366, 100, "Password"), Piece(GADGET_TEXTINPUT, "PASSWORD", 130, 366, 150, 16),
        GuiFixture_Button("JOINGAME", 320, 340, 140, 24, "Join"),
        GuiFixture_Button("WATCH", 480, 340, 140, 24, "Watch"),
        GuiFixture_Button("STARTNEW", 320, 376, 140, 24, "New Game"),
        GuiFixture_Button("UPDATE", 480, 376, 140, 24, "Update"),
        GuiFixture_Button("PREVMENU", 20, 420, 140, 24, "Back")})
    l.gadgets.push_back(g);
  return l;
}

FixtureLayout ConnectLayout_NewGame() {
  FixtureLayout l{0, 0, 640, 480, "OK", "CANCEL", "GAMENAME", {}};
  l.gadgets = {Label("TITLE", 170, 100, 300, "New Game"),
               Label("GAMETEXT", 170, 140, 100, "Game name"),
               Piece(GADGET_TEXTINPUT, "GAMENAME", 280, 140, 180, 16),
               Label("NICKTEXT", 170, 170, 100, "Your name"),
               Piece(GADGET_TEXTINPUT, "NICKNAME", 280, 170, 180, 16),
               Label("PASSWORDTEXT", 170, 200, 100, "Password"),
               Piece(GADGET_TEXTINPUT, "PASSWORD", 280, 200, 180, 16),
               GuiFixture_Button("OK", 170, 260, 130, 24, "Create"),
               GuiFixture_Button("CANCEL", 330, 260, 130, 24, "Cancel")};
  return l;
}

// The one place that ties a layout to its file name; a new screen must be added here to be
// written.
std::vector<std::pair<std::string, FixtureLayout>> ConnectLayout_All() {
  return {{"SELPROV.GUI", ConnectLayout_Provider()},
          {"TCP.GUI", ConnectLayout_Tcp()},
          {"SERIAL.GUI", ConnectLayout_Serial()},
          {"SELGAME.GUI", ConnectLayout_GameList()},
          {"NEWMULTI.GUI", ConnectLayout_NewGame()}};
}

bool ConnectLayout_WriteAll(GuiLayoutFolder* folder) {
  // Stops at the first file that cannot be written, so a false result can leave the folder partly
  // filled.
  for (const auto& [file, layout] : ConnectLayout_All())
    if (!folder->Write(file, layout)) return false;
  // One tiny picture serves for all the backgrounds: 4 x 4 pixels of index 0, with a palette of
  // 256 x 3 zero bytes, which is black.
  const std::vector<uint8_t> pixels(4 * 4, 0);
  const uint8_t palette[768] = {};
  for (const char* name : {"selconnect2", "selectgame2x", "createnew"})
    if (!folder->WriteFile(std::string("bitmaps/") + name + ".PCX", Pcx_Encode(pixels.data(), 4, 4, 4, palette)))
      return false;
  return true;
}

void ConnectTest::SetUp() {
  Fixture_FreshGameState();
  FakeClock_Install();
  RegStore_SetBackend(&store_);
  // Assigns through the returned reference, so this clears the shared settings that an earlier
  // test may have changed.
  Online_GetConfig() = {};
  folder_ = std::make_unique<GuiLayoutFolder>();
  // A failure here is fatal, so the test body does not run without its layouts.
  ASSERT_TRUE(ConnectLayout_WriteAll(folder_.get()));
}

void ConnectTest::TearDown() {
  folder_.reset();
  // The connection is freed while the net context is still set up; the context follows on the next
  // line.
  NetGui_FreeConnection();
  DERORUV_uninitmultiplay(&g_gameState->netContext);
  Online_GetConfig() = {};
  // The store belongs to the fixture and goes away with it, so the global pointer to it must be
  // cleared first.
  RegStore_SetBackend(nullptr);
  FakeClock_Remove();
}
