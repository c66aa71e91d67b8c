/*
 * Runs the in-game panels (tab menu, share menu, chat and unit information) without a display, by
 * writing small layouts, activating their gadgets by name and checking what changed. The results
 * are read back from shared state: the game state behind g_gameState, the outbox of network
 * messages, the message log and the record of played sounds. A common fixture builds a four-player
 * network game, and the share, chat and unit information fixtures add their own accounts, console
 * tables or units to it. Two tests build a unit world or a bare unit type instead, and the last
 * one opens the panels over the demo data's layouts.
 */
#include "ui/ingamepanels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "net/deroruv.h"
#include "net/pacing.h"
#include "net/messages.h"
#include "session/campaign.h"
#include "session/console.h"
#include "foundation/environment.h"
#include "net/playerscreens.h"
#include "session/game.h"
#include "session/ingamepanels.h"
#include "tests/support/demo_folder.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/unit_world.h"
#include "ui/gui/access.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "world/economy.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

namespace {

FixtureGadget Make(uint8_t kind, const std::string& name, int x, int y, int w, int h,
                     std::map<std::string, std::string> keys = {}) {
  return GuiFixture_Gadget(kind, name, x, y, w, h, 0, std::move(keys));
}
// The stage count has to agree with the captions in the text, which are split by bars: "No|Yes"
// goes with 2. Activate() steps the stage modulo this count.
FixtureGadget Switch(const std::string& name, int x, int y, const std::string& text, int stages,
                     uint32_t attribs = 0) {
  FixtureGadget g = GuiFixture_Button(name, x, y, 60, 14, text, attribs);
  g.keys["stages"] = std::to_string(stages);
  return g;
}
// Starts empty, so whatever Text() later reads from the label was put there by the panel code.
FixtureGadget Label(const std::string& name, int x, int y) {
  return Make(GADGET_LABEL, name, x, y, 60, 14, {{"text", ""}});
}
// The panel's corner is at (20, 20), so a gadget at (x, y) lies at (20 + x, 20 + y) on the screen.
// The tests that move the mouse add this offset themselves.
FixtureLayout Layout(std::vector<FixtureGadget> gadgets, int width = 400, int height = 300) {
  return {20, 20, width, height, "", "", "", std::move(gadgets)};
}

// The panels over layouts of our own in a network game of four: the local human "Orla" in slot
// 0 (network id 10), the remote humans "Brant" (allied), "Cobb" and "Dace" in slots 1 to 3.
class InGamePanels : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    GameState& gs = *g_gameState;
    gs.networkFlags |= kNetFlagNetworkGame;
    // A global that outlives the test, so TearDown sets it back to 1. The tests read Net_Outbox()
    // straight after an activation.
    g_sendPacing = 0;
    Campaign_Create(kGameTypeMultiplayer);
    AddPlayers();
    WriteLayout("TABMENU.GUI", Layout({GuiFixture_Button("OPTIONS", 10, 10, 80, 20, "Options"),
                                       GuiFixture_Button("SHARE", 10, 40, 80, 20, "Share"),
                                       GuiFixture_Button("CONTROL", 10, 70, 80, 20, "Control"),
                                       GuiFixture_Button("ALLIES", 10, 100, 80, 20, "Allies"),
                                       GuiFixture_Button("CANCEL", 10, 130, 80, 20, "Cancel"),
                                       GuiFixture_Button("TITLE", 10, 160, 80, 20, "Title")}));
    WriteLayout("ARMOPT.GUI", Layout({GuiFixture_Button("OK", 10, 10, 80, 20, "OK")}));
    WriteLayout("CONTROL.GUI", Layout({GuiFixture_Button("OK", 10, 10, 80, 20, "OK")}));
    WriteLayout("ALLIES.GUI", Layout({GuiFixture_Button("OK", 10, 10, 80, 20, "OK")}));
    // The slider sizes matter: 110 wide and 10 high gives a range of 100 and a last knob position
    // of 99, which the amounts in the share tests are worked out from. "OTHER" is there as a
    // button the menu has no action for.
    WriteLayout("SHARE.GUI",
                Layout({Make(GADGET_LISTBOX, "PLYRLIST", 10, 10, 150, 80),
                        Make(GADGET_SLIDER, "METAL", 10, 100, 110, 10), Label("METAL#", 130, 98),
                        Make(GADGET_SLIDER, "ENERGY", 10, 120, 110, 10), Label("ENERGY#", 130, 118),
                        Switch("SHARUNIT", 10, 140, "No|Yes", 2), Switch("MAPINFO", 80, 140, "No|Yes", 2),
                        GuiFixture_Button("OK", 10, 170, 60, 20, "OK"),
                        GuiFixture_Button("CANCEL", 80, 170, 60, 20, "Cancel"),
                        GuiFixture_Button("OTHER", 150, 170, 60, 20, "Other")}));
    WriteLayout("TALK.GUI", Layout({Make(GADGET_TEXTINPUT, "TALK", 4, 4, 300, 16, {{"maxchars", "100"}}),
                                    Switch("SENDTO", 310, 4, "All|Choose", 2)}));
    std::vector<FixtureGadget> rows = {Make(GADGET_TEXTINPUT, "TALK", 4, 4, 300, 16, {{"maxchars", "100"}}),
                                       Switch("SENDTO", 310, 4, "All|Choose", 2),
                                       Switch("SENDTYPE", 310, 24, "All|Allies|Enemies|Chosen", 4)};
    // Four rows for three other players, so that one row is left over and the chat has to switch
    // it off.
    for (int i = 0; i < 4; ++i) rows.push_back(Switch("PLAYER" + std::to_string(i), 10, 40 + 20 * i, "", 2, 0x4000));
    WriteLayout("TALK2.GUI", Layout(rows));
  }
  // Panels are closed while the campaign and the game state still exist, because both are taken
  // down after them.
  void TearDown() override {
    while (Gui()->top) Gui_ClosePanel(Gui());
    g_sendPacing = 1;
    Net_Outbox().clear();
    Campaign_Free();
    GuiTest::TearDown();
  }
  // The four players as they start, every panel closed and nothing sent.
  void AddPlayers() {
    // Also serves as a reset in the middle of a test, which is why it closes panels itself and
    // sets the counters and flags again instead of relying on a new game state.
    GameState& gs = *g_gameState;
    while (Gui()->top) Gui_ClosePanel(Gui());
    const char* names[] = {"Orla", "Brant", "Cobb", "Dace"};
    for (int slot = 0; slot < 4; ++slot) {
      // The network id is 10 plus the slot, so a message expected at 12 is one for Cobb in slot 2.
      Player& p = Fixture_AddPlayer(slot, slot == 0 ? kControllerHuman : kControllerRemote, 10 + slot);
      std::strcpy(p.name, names[slot]);
      std::strcpy(p.secondName, names[slot]);
      p.info[kNetInfoController] = kNetInfoHuman;
      p.info[kNetInfoLogo] = uint8_t(slot);
      Player_SetInfoWord(&p, kNetInfoOptions, 0);
      p.team = kNoTeam;
      // With nothing created, a player with no living unit still counts as in the game. Tests make
      // a player beaten by raising unitsCreated while unitsAlive stays 0.
      p.unitsCreated = 0;
      p.unitsAlive = 0;
    }
    // Set in the local player's own table, which is enough for Brant to count as an ally when Orla
    // sends to allies or enemies.
    gs.players[0].alliances[1] = 1;
    gs.playerCount = 4;
    Net_Outbox().clear();
  }
  Player& P(int slot) { return g_gameState->players[slot]; }
  bool TopIs(const char* file) { return Gui_IsTopPanel(Gui(), file) != 0; }
  // Gives -1 for a name the top panel doesn't have. Index 0 is the panel's own header, so a real
  // gadget has an index above 0.
  int Index(const char* name) { return Gui_FindGadget(Top()->gadgets, name); }
  // Activates a gadget as the manager does: a button's stage steps first, then the handler,
  // then the close unless the handler consumed the activation.
  void Activate(const char* name) {
    const int index = Index(name);
    ASSERT_GT(index, 0) << name;
    Gadget& g = G(index);
    // Buttons without stages are skipped, which also keeps the modulo from dividing by zero. The
    // step comes before the handler, so a test that wants the handler to see stage 1 sets the
    // stage to 0 first; stage 3 of 4 wraps to 0.
    if (g.kind == GADGET_BUTTON && g.button.stages) g.button.stage = uint8_t((g.button.stage + 1) % g.button.stages);
    // The handler finds its gadget through this index and sets it negative to keep the panel open.
    Gui()->activated = index;
    Top()->handler(Gui());
    // The handler may have closed the last panel itself, so top is looked at again before closing.
    if (Gui()->activated >= 0 && Gui()->top) Gui_ClosePanel(Gui());
  }
  // A null result becomes an empty string, so an absent text and an empty one read the same here.
  // The result is copied out because the buffer ends with the call.
  std::string Text(const char* name) {
    char buffer[128];
    const char* text = Gui_GetGadgetText(Gui(), name, buffer);
    return text ? text : "";
  }
  // The destinations of every message of the type sent so far.
  std::vector<int32_t> SentTo(uint8_t type) {
    // The first byte of a message is its type, and empty messages are passed over before it is
    // read. A destination of 0 stands for everybody.
    std::vector<int32_t> to;
    for (const NetMessage& m : Net_Outbox())
      if (!m.bytes.empty() && m.bytes[0] == type) to.push_back(m.to);
    return to;
  }
  std::string NewestMessage() {
    // The head is the place the next message will take, so the newest one lies just before it.
    // Adding the ring size first keeps the index from going below zero: a head of 0 leads to the
    // last entry. Equal head and tail mean an empty ring.
    const PlayerMessageRing& ring = g_gameState->messages;
    if (ring.head == ring.tail) return "";
    return ring.entries[(ring.head + kMessageRingSize - 1) % kMessageRingSize].text;
  }
  int32_t Sounds() { return Sound_PlayRecord().count; }
};

// ---- Tab menu -------------------------------------------------------------------------------

TEST_F(InGamePanels, TabMenuButtonsOpenTheirPanelsOverItAndCancelClosesIt) {
  const struct {
    const char* button;
    const char* top;  // null: the tab menu closed
    bool menuHolds;
  } cases[] = {
      {"OPTIONS", "ARMOPT.GUI", true}, {"SHARE", "SHARE.GUI", false},      {"CONTROL", "CONTROL.GUI", false},
      {"ALLIES", "ALLIES.GUI", false}, {"TITLE", "TABMENU.GUI", false},    {"CANCEL", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    GameState& gs = *g_gameState;
    gs.inGameFlags = 0;
    // Both bits are set so that the check after Cancel can tell them apart: 0x20 has to go and
    // 0x10 has to stay.
    gs.multiSetupFlags = 0x10 | 0x20;  // the tab bit, as the Tab key sets it
    ASSERT_NE(Gui_OpenPanel(Gui(), "TABMENU.GUI", 0), nullptr);
    Top()->handler = GameMenu_HandleTabMenu;
    // The record keeps the last name across the cases, so a silent button can't be told by name.
    // An unchanged count shows that nothing was played.
    const int32_t sounds = Sounds();
    Activate(c.button);
    if (c.top) {
      EXPECT_TRUE(TopIs(c.top));
      // The alliances panel's team icons also ask for a refresh (bit 0).
      EXPECT_EQ(gs.multiSetupFlags & ~0x01, 0x30) << "the tab menu stays open beneath";
    } else {
      EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
      EXPECT_EQ(gs.multiSetupFlags, 0x10) << "closing clears the tab bits only";
      EXPECT_EQ(Gui()->keysEnabled, 0u);
    }
    // strcmp gives 0 for a match, so this is true for the buttons that are neither "TITLE" nor
    // "CANCEL", the four that open another panel.
    const bool big = std::strcmp(c.button, "TITLE") && std::strcmp(c.button, "CANCEL");
    if (big) {
      EXPECT_STREQ(Sound_PlayRecord().lastName, "BigButton");
    } else {
      EXPECT_EQ(Sounds(), sounds);
    }
    EXPECT_EQ((gs.inGameFlags & kInGameMenuHolds) != 0, c.menuHolds);
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
}

// ---- Share menu -----------------------------------------------------------------------------

class ShareMenu : public InGamePanels {
 protected:
  void SetUp() override {
    InGamePanels::SetUp();
    g_gameState->settings.difficulty = 2;
    Reset();
  }
  // Gives each pass of a test the same start: players rebuilt, empty accounts and a known stock.
  // The accounts are attached after AddPlayers() has set the players up.
  void Reset() {
    AddPlayers();
    for (int slot = 0; slot < 4; ++slot) {
      Economy_InitAccount(&accounts_[slot], slot);
      P(slot).account = &accounts_[slot];
    }
    // The fraction shows that whole units are offered: the slider reaches 500, and giving that
    // much leaves 0.9 behind.
    P(0).metal = 500.9f;
    P(0).energy = 300.0f;
  }
  void TearDown() override {
    // The accounts are members of this fixture, so the players drop their pointers to them before
    // the game is taken down.
    for (int slot = 0; slot < 4; ++slot) P(slot).account = nullptr;
    InGamePanels::TearDown();
  }
  // The listed names of the open menu, in order.
  std::vector<std::string> Listed() {
    // The items lie one after another in a single buffer, each ended by a zero byte. Stepping by
    // the length plus one reaches the next name, and itemCount ends the walk.
    const Gadget* list = Gui_GetListBox(Top()->gadgets, "PLYRLIST");
    std::vector<std::string> names;
    const char* item = list->list.items;
    for (int i = 0; i < list->list.itemCount; ++i, item += std::strlen(item) + 1) names.push_back(item);
    return names;
  }
  void SetKnob(const char* slider, int knob) {
    Gadget& g = G(Index(slider));
    // Places the knob one short of the target and lets the step do the rest, so the labels and
    // amounts are updated by the same callback a key press causes. The target has to be at least
    // 1, or the start would be negative.
    g.slider.knobpos = int16_t(knob - 1);
    Gui_SliderStepUp(Gui(), Index(slider));  // as a key press does: the callback follows
  }
  ResourceAccount accounts_[4];
};

// Slots 0 to 5 are filled and two remain: the local player, the beaten one, the watcher and the
// one without a player number are left out. The computer in slot 4 has created no units and so
// isn't beaten.
TEST_F(ShareMenu, ListsThePlayersWhoCanStillTakeGifts) {
  P(2).unitsCreated = 4;  // beaten: none of them left
  Fixture_MakeWatcher(P(3));
  Player& computer = Fixture_AddPlayer(4, kControllerComputer, 14);
  std::strcpy(computer.name, "Eyre");  // never built anything: still in the game
  Player& colourless = Fixture_AddPlayer(5, kControllerRemote, 15);
  colourless.playerNumber = kNoPlayer;
  // Fills the whole array and leaves no terminator. The listed name has to stop at 29 characters
  // instead of running on into the memory after it.
  std::memset(P(1).name, 'B', sizeof P(1).name);  // a name from the wire without its end
  GameMenu_OpenShareMenu();
  ASSERT_TRUE(TopIs("SHARE.GUI"));
  EXPECT_NE(g_gameState->inGameFlags & kInGameShareOpen, 0);
  EXPECT_EQ(Listed(), (std::vector<std::string>{std::string(29, 'B'), "Eyre"}));
  // The ids run parallel to the list rows and end with -1. Rows 0 and 1 hold 11 and 14 here, so a
  // row number alone isn't a slot number.
  const int32_t* dpids = g_gameState->gamePanels.shareDpids;
  EXPECT_EQ(std::vector<int32_t>(dpids, dpids + 3), (std::vector<int32_t>{11, 14, -1}));
  EXPECT_EQ(Text("METAL#"), "0");
  EXPECT_EQ(Text("ENERGY#"), "0");
  EXPECT_EQ(Gui_GetPanelTakesKeys(Gui()), 1u);
  const Gadget& metal = G(Index("METAL"));
  EXPECT_EQ(metal.slider.range, 100) << "width less height";
  EXPECT_EQ(metal.slider.knobsize, 10);
  EXPECT_EQ(metal.slider.callbackValue, 500) << "the stock, truncated";
}

TEST_F(ShareMenu, NobodyToGiveToClosesAtOnceAndAWatcherGetsNoMenu) {
  for (int slot = 1; slot < 4; ++slot) P(slot).unitsCreated = 2;
  GameMenu_OpenShareMenu();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(g_gameState->inGameFlags & kInGameShareOpen, 0);
  EXPECT_EQ(g_gameState->gamePanels.shareNames, nullptr);
  // One possible receiver is back, so the second refusal can come only from the local player being
  // a watcher, not from an empty list.
  P(1).unitsCreated = 0;
  Fixture_MakeWatcher(P(0));
  GameMenu_OpenShareMenu();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(ShareMenu, OkGivesTheSliderAmountsAndTheMappingToTheChosenRow) {
  for (const bool mapping : {false, true}) {
    SCOPED_TRACE(mapping);
    Reset();
    GameMenu_OpenShareMenu();
    ASSERT_TRUE(TopIs("SHARE.GUI"));
    // Rows count from 0 and leave out the local player: Brant, Cobb, Dace. Row 1 is therefore slot
    // 2, whose account is checked below.
    Gui_SelectListItem(Gui(), "PLYRLIST", 1);  // Cobb
    SetKnob("METAL", 99);  // the last position: all 500
    SetKnob("ENERGY", 33);  // 33 x 300 / 99
    EXPECT_EQ(Text("METAL#"), "500");
    EXPECT_EQ(Text("ENERGY#"), "100");
    // The switch starts at stage 0, "No", and the activation steps it to "Yes".
    if (mapping) Activate("MAPINFO");
    ASSERT_TRUE(TopIs("SHARE.GUI")) << "the switches keep the menu open";
    // Emptied after the sliders and switches have been used, so the count below covers what OK
    // sends.
    Net_Outbox().clear();
    Activate("OK");
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
    EXPECT_STREQ(Sound_PlayRecord().lastName, "Options");
    // A gift is booked as production in the receiver's account, while it is taken directly from
    // the giver's stock.
    EXPECT_FLOAT_EQ(accounts_[2].metal.produced, 500.0f);
    EXPECT_FLOAT_EQ(accounts_[2].energy.produced, 100.0f);
    EXPECT_NEAR(P(0).metal, 0.9f, 1e-4);
    EXPECT_FLOAT_EQ(P(0).energy, 200.0f);
    // The mapping travels under the same message type as the resources, hence 3 messages with it
    // and 2 without.
    EXPECT_EQ(SentTo(kMsgShareResource).size(), mapping ? 3u : 2u) << "metal, energy and the mapping";
    EXPECT_EQ(g_gameState->inGameFlags & kInGameShareOpen, 0);
    EXPECT_EQ(g_gameState->gamePanels.shareNames, nullptr);
  }
}

// The list is made when the menu opens, so a receiver can drop out before OK is pressed. The
// conditions have to be checked again at that moment, and a failed check costs the giver nothing
// and sends nothing.
TEST_F(ShareMenu, AReceiverWhoLeftOrWasBeatenMeanwhileGetsNothing) {
  const struct {
    const char* name;
    void (*change)(Player&);
  } cases[] = {
      {"left the slot", [](Player& p) { p.controller = kControllerNone; }},
      {"beaten", [](Player& p) { p.unitsCreated = 3; }},
      {"watching", [](Player& p) { Fixture_MakeWatcher(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each pass, because the change made to slot 1 in the one before would otherwise
    // keep that player off the list.
    Reset();
    GameMenu_OpenShareMenu();
    ASSERT_TRUE(TopIs("SHARE.GUI"));
    SetKnob("METAL", 99);
    c.change(P(1));  // the first row
    Net_Outbox().clear();
    Activate("OK");
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
    EXPECT_FLOAT_EQ(P(0).metal, 500.9f);
    EXPECT_TRUE(Net_Outbox().empty());
  }
}

TEST_F(ShareMenu, CancelClosesWithoutGivingAndOtherGadgetsKeepItOpen) {
  GameMenu_OpenShareMenu();
  SetKnob("METAL", 99);
  // Activate() closes the panel when the handler leaves the activation in place, so the menu still
  // being on top shows that the handler consumed it.
  Activate("OTHER");
  EXPECT_TRUE(TopIs("SHARE.GUI"));
  Activate("CANCEL");
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_STREQ(Sound_PlayRecord().lastName, "Previous");
  EXPECT_FLOAT_EQ(P(0).metal, 500.9f);
  EXPECT_EQ(g_gameState->inGameFlags & kInGameShareOpen, 0);
}

TEST_F(ShareMenu, AHugeOrBrokenStockMakesABoundedSlider) {
  // Converting a float outside the integer range is undefined in C++, so the stock has to be
  // bounded first. 3e12 becomes 2147483647, while -7 and NaN become 0; comparing NaN with 0 is
  // false, so the expectation below covers both.
  for (const float stock : {3e12f, -7.0f, NAN}) {
    SCOPED_TRACE(stock);
    P(0).metal = stock;
    GameMenu_OpenShareMenu();
    ASSERT_TRUE(TopIs("SHARE.GUI"));
    EXPECT_EQ(G(Index("METAL")).slider.callbackValue, stock > 0 ? 2147483647 : 0);
    Gui_ClosePanel(Gui());
  }
}

// ---- Giving units ---------------------------------------------------------------------------

TEST(GiveSelectedUnits, OnlyPlainGroundUnitsChangeHands) {
  enum : uint16_t { kTank = 1, kFlyer, kBoss };
  UnitWorld w({"TANK", "FLYER", "BOSS"}, {{0, kControllerHuman}, {1, kControllerComputer}});
  w.types[kFlyer].flags |= kUnitCanFly;
  // A category is a set of bits with 32 types to a word. kBoss is 3, so this sets bit 3 of word 0
  // and makes the type a commander, which can't be given away.
  UnitType_GetCategory("Commander")[kBoss / 32] |= 1u << (kBoss % 32);
  Unit* tank = w.Create(0, kTank, 64, 64);
  Unit* flyer = w.Create(0, kFlyer, 96, 64);
  Unit* boss = w.Create(0, kBoss, 128, 64);
  Unit* carrier = w.Create(0, kTank, 160, 64);
  Unit* cargo = w.Create(0, kTank, 160, 96);
  Unit* unselected = w.Create(0, kTank, 192, 64);
  // Linked in both directions, as carrying and being carried each rule a unit out. Both units are
  // plain tanks, so nothing but the link can be the reason.
  carrier->firstCargo = cargo;
  cargo->transporter = carrier;
  for (Unit* u : {tank, flyer, boss, carrier, cargo}) u->flags |= kUnitFlagSelected;
  GameMenu_GiveSelectedUnits(1);
  EXPECT_TRUE(tank->flags & kUnitFlagDying) << "given away";
  for (Unit* u : {flyer, boss, carrier, cargo, unselected}) EXPECT_FALSE(u->flags & kUnitFlagDying);
  // The links were made by hand and are undone by hand before the world goes away.
  carrier->firstCargo = nullptr;
  cargo->transporter = nullptr;
  int received = 0;
  // The receiver gets a new unit while the giver's one is marked as dying. The units of a player
  // form a range whose lastUnit is included, and the comparison adds 1 for each tank in it.
  for (Unit* u = w.player(1).firstUnit; u && u <= w.player(1).lastUnit; ++u) received += u->typeIndex == kTank;
  EXPECT_EQ(received, 1);
  GameMenu_GiveSelectedUnits(10);  // no such player: nothing
  GameMenu_GiveSelectedUnits(-1);
  // The category table filled above isn't part of the unit world, so it is freed separately.
  UnitType_FreeCategories();
}

// ---- Chat -----------------------------------------------------------------------------------

class Chat : public InGamePanels {
 protected:
  void SetUp() override {
    InGamePanels::SetUp();
    // The "+" lines look their command up in these tables, so they have to be registered before a
    // command can run.
    Console_RegisterTables();
    // The first open clears the kept text. Marking it as done lets the tests here start with
    // ordinary opens.
    g_gameState->gamePanels.chatOpened = 1;
  }
  // Opens the chat, types the text and sends it with Enter.
  void Say(const char* text) {
    GameMenu_OpenChat();
    ASSERT_TRUE(Gui_IsPanelOpen(Gui()));
    Gui_SetTextInputTextByIndex(Gui(), Index("TALK"), text);
    Activate("TALK");
  }
};

// A prefix is a slot digit, or a letter for allies or enemies in either case, followed by a
// separator such as ":", ";" or ",". "3:" goes to slot 3, id 13. "ab" has no separator and "x:" no
// known letter, so both go out whole, while "9:" names no player and sends nothing.
TEST_F(Chat, ALinesPrefixChoosesItsReceiversAndTheSendTypeComesBack) {
  const struct {
    const char* typed;
    std::vector<int32_t> to;
    const char* shown;  // the message log's newest line; "" for none
  } cases[] = {
      {"hello", {0}, "<Orla> hello"},
      {"   padded", {0}, "<Orla> padded"},
      {"3:psst", {13}, "<Orla->Dace> psst"},
      {"9:nobody", {}, ""},
      {"a;hold", {11}, "<Orla->Allies> hold"},
      {"A:wait", {11}, "<Orla->Allies> wait"},
      {"E,charge", {12, 13}, "<Orla->Enemies> charge"},
      {"ab", {0}, "<Orla> ab"},
      {"x:y", {0}, "<Orla> x:y"},
      {"", {}, ""},
  };
  NetMessageState& ns = g_gameState->netMessages;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Without this the newest line of the case before would still be in the log, and the cases
    // that expect no message would find it.
    Player_ClearMessages();
    Net_Outbox().clear();
    ns.chatTarget = 0;
    std::memset(ns.chosenPlayers, 0, sizeof ns.chosenPlayers);
    // A choice made before the line is typed. "3:psst" has to reach slot 3 without disturbing it:
    // afterwards slot 2 is still chosen and slot 3 is not.
    ns.chosenPlayers[2] = 1;
    g_gameState->screenFlags = kScreenChatTargets;
    Say(c.typed);
    EXPECT_EQ(SentTo(kMsgChat), c.to);
    EXPECT_EQ(NewestMessage(), c.shown);
    EXPECT_EQ(ns.chatTarget, 0);
    EXPECT_EQ(ns.chosenPlayers[2], 1);
    EXPECT_EQ(ns.chosenPlayers[3], 0);
    EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
    EXPECT_EQ(g_gameState->inGameFlags & kInGameChatOpen, 0);
    EXPECT_EQ(g_gameState->screenFlags, 0) << "the target selection is off again";
    EXPECT_STREQ(g_gameState->gamePanels.chatText, "");
  }
}

TEST_F(Chat, APlusLineRunsAsAConsoleCommandAndACheatGoesToEverybody) {
  GameState& gs = *g_gameState;
  for (const bool cheats : {true, false}) {
    SCOPED_TRACE(cheats);
    gs.loading.cheatsAllowed = cheats;
    // The target is allies, id 11. With cheats allowed the line goes to everybody, id 0, and
    // without them it is sent to the allies like ordinary chat. Either way the stored target stays
    // 1.
    gs.netMessages.chatTarget = 1;  // allies
    Net_Outbox().clear();
    // Back to nothing for each pass, so a stock above 0 afterwards can come only from the command.
    P(0).metal = 0;
    Say("+atm");
    EXPECT_EQ(P(0).metal > 0, cheats) << "the cheat ran";
    EXPECT_EQ(SentTo(kMsgChat), cheats ? std::vector<int32_t>{0} : std::vector<int32_t>{11});
    EXPECT_EQ(NewestMessage(), "<Orla> +atm");
    EXPECT_EQ(gs.netMessages.chatTarget, 1);
  }
}

// Goes through the key input instead of Activate(), so it also covers the focus: without it on the
// text line, the letters and Enter would not get there.
TEST_F(Chat, TypedKeysReachTheLineAndEnterSendsIt) {
  GameMenu_OpenChat();
  ASSERT_TRUE(TopIs("TALK.GUI"));
  EXPECT_TRUE(Gui_FocusIsTextInput(Gui()));
  EXPECT_STREQ(Top()->gadgets[0].header.defaultfocus, "TALK");
  for (const char c : std::string("go")) Key(uint32_t(c));
  Key(KEY_ENTER);
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_EQ(NewestMessage(), "<Orla> go");
}

TEST_F(Chat, NoChatForAWatcherOrWhileBlockedAndTheFirstOpenClearsTheKeptText) {
  GamePanelsState& st = g_gameState->gamePanels;
  st.chatOpened = 0;
  std::strcpy(st.chatText, "stale");
  // The blocked open shows no panel, yet it counts as the first one and clears the text. The text
  // put in afterwards therefore survives the next open.
  g_gameState->inGameFlags = kInGameInfoBlocked;
  GameMenu_OpenChat();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
  EXPECT_STREQ(st.chatText, "") << "cleared on the first try";
  g_gameState->inGameFlags = 0;
  std::strcpy(st.chatText, "kept");
  GameMenu_OpenChat();
  ASSERT_TRUE(TopIs("TALK.GUI"));
  EXPECT_EQ(Text("TALK"), "kept");
  EXPECT_NE(g_gameState->inGameFlags & kInGameChatOpen, 0);
  Gui_ClosePanel(Gui());
  Fixture_MakeWatcher(P(0));
  GameMenu_OpenChat();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(Chat, OutsideMultiplayerThereIsNoTargetSelection) {
  // Replaces the multiplayer game from the fixture. Even with the target selection asked for, the
  // short form opens and its switch to the long form is inactive.
  Campaign_Create(kGameTypeSkirmish);
  g_gameState->screenFlags = kScreenChatTargets;
  GameMenu_OpenChat();
  ASSERT_TRUE(TopIs("TALK.GUI"));
  EXPECT_EQ(G(Index("SENDTO")).active, 0);
}

TEST_F(Chat, TheTargetSelectionShowsEachPlayersSwitchBySendType) {
  GameState& gs = *g_gameState;
  gs.screenFlags = kScreenChatTargets;
  // The numbers follow the captions of "SENDTYPE": 0 everybody, 1 allies, 2 enemies, 3 chosen. The
  // switch's stage is therefore the same number as the target.
  gs.netMessages.chatTarget = 2;  // enemies
  GameMenu_OpenChat();
  ASSERT_TRUE(TopIs("TALK2.GUI"));
  EXPECT_EQ(G(Index("SENDTO")).button.stage, 1);
  EXPECT_EQ(G(Index("SENDTYPE")).button.stage, 2);
  EXPECT_EQ(Index("PLAYER0"), -1) << "every row is named by its slot now";
  // The first three rows are renamed after the slots of the other players, so a click can be
  // traced back to its player. The fourth keeps its layout name and is switched off.
  for (int slot = 1; slot <= 3; ++slot) ASSERT_GT(Index(("LIVEPLYR" + std::to_string(slot)).c_str()), 0);
  EXPECT_EQ(Index("LIVEPLYR0"), -1) << "not the local player";
  EXPECT_EQ(G(Index("PLAYER3")).active, 0) << "the unused row";
  // Looks the switches up again at each call, so it shows their state at that moment. Stage 1
  // means that the player receives the line.
  auto stages = [this] {
    std::vector<int> s;
    for (const char* name : {"LIVEPLYR1", "LIVEPLYR2", "LIVEPLYR3"}) s.push_back(G(Index(name)).button.stage);
    return s;
  };
  EXPECT_EQ(stages(), (std::vector<int>{0, 1, 1})) << "Brant is allied";
  G(Index("SENDTYPE")).button.stage = 0;  // the next click shows allies
  Activate("SENDTYPE");
  EXPECT_EQ(gs.netMessages.chatTarget, 1);
  EXPECT_EQ(stages(), (std::vector<int>{1, 0, 0}));
  EXPECT_TRUE(TopIs("TALK2.GUI"));
  // Under "allies" only Brant was on. Clicking a player's own switch turns the send type to
  // "chosen", target 3, and marks that slot.
  Activate("LIVEPLYR3");  // stage 0 to 1: Dace is chosen
  EXPECT_EQ(gs.netMessages.chatTarget, 3);
  EXPECT_EQ(G(Index("SENDTYPE")).button.stage, 3);
  EXPECT_EQ(gs.netMessages.chosenPlayers[3], 1);
  EXPECT_TRUE(Gui_FocusIsTextInput(Gui())) << "the line has the keys again";
  G(Index("SENDTYPE")).button.stage = 3;  // wraps round to everybody
  Activate("SENDTYPE");
  EXPECT_EQ(gs.netMessages.chatTarget, 0);
}

TEST_F(Chat, SendToSwitchesBetweenTheTwoFormsKeepingTheText) {
  GameState& gs = *g_gameState;
  GameMenu_OpenChat();
  ASSERT_TRUE(TopIs("TALK.GUI"));
  // Put into the text gadget and not yet sent, so the text has to be carried over when one form
  // closes and the other opens.
  Gui_SetTextInputTextByIndex(Gui(), Index("TALK"), "half typed");
  Activate("SENDTO");
  ASSERT_TRUE(TopIs("TALK2.GUI"));
  EXPECT_NE(gs.screenFlags & kScreenChatTargets, 0);
  EXPECT_EQ(Text("TALK"), "half typed");
  EXPECT_NE(gs.inGameFlags & kInGameChatOpen, 0);
  Activate("SENDTO");
  ASSERT_TRUE(TopIs("TALK.GUI"));
  EXPECT_EQ(gs.screenFlags & kScreenChatTargets, 0);
  EXPECT_EQ(Text("TALK"), "half typed");
  EXPECT_EQ(Top()->next, nullptr) << "one chat panel at a time";
}

// ---- Unit information -----------------------------------------------------------------------

TEST(UnitProperties, CostsAndMovementFiguresOrNotApplicable) {
  // Velocity and acceleration are fixed-point with 65536 to a pixel: 16384 is 0.25, and 30 x 0.25
  // x 0.4 gives 3.00. Costs are cut, not rounded, so 1234.9 shows as 1234. The "\n" entries keep
  // the figures level with the headings in the caption column.
  UnitType walker{};
  walker.bmcode = 1;
  walker.buildcostenergy = 1234.9f;
  walker.buildcostmetal = 56.5f;
  walker.buildtime = 7000;
  walker.maxvelocity = 163840;  // 2.5 pixels a tick: 30 x 2.5 x 0.4
  walker.acceleration = 16384;  // 0.25
  walker.turnrate = 4096;       // 30 x 4096 x 360 / 65536
  EXPECT_EQ(UnitType_FormatProperties(&walker),
            (std::vector<std::string>{"\n", "1234", "56", "7000", "\n", "30.0 m/s ", "3.00 m/s/s", "675 deg/s"}));
  UnitType tower = walker;
  // The copy keeps the walker's speeds, so the three "N/A" entries come from bmcode being 0 and
  // not from missing figures. Costs are bounded to the integer range with NaN as 0, while the
  // build time is shown as it is, even negative.
  tower.bmcode = 0;
  tower.buildcostenergy = 3e30f;
  tower.buildcostmetal = NAN;
  tower.buildtime = -5;
  EXPECT_EQ(UnitType_FormatProperties(&tower),
            (std::vector<std::string>{"\n", "2147483647", "0", "-5", "\n", "N/A", "N/A", "N/A"}));
}

class UnitInfo : public InGamePanels {
 protected:
  void SetUp() override {
    InGamePanels::SetUp();
    GameState& gs = *g_gameState;
    std::strcpy(types_[1].unitname, "SPRIGG");
    std::strcpy(types_[1].name, "Sprigg Walker");
    types_[1].typeIndex = 1;
    types_[1].bmcode = 1;
    gs.unitTypes.types = types_;
    gs.unitTypes.count = 2;
    // Index 0 stands for no unit and slot 2 stays without a type, so unit 1 is the one that can be
    // shown.
    units_[1].typeIndex = 1;
    units_[1].type = &types_[1];
    units_[1].unitNumber = 1;
    // Another player's unit on ground the focus player sees.
    units_[1].owner = &gs.players[(gs.focusPlayer + 1) % kPlayerSlots];
    Fixture_SeeWithoutMap(16, 16);
    gs.units = units_;
    gs.unitCount = 3;
    WriteLayout("UNITINFOx.GUI", Layout({Make(GADGET_HOTAREA, "HOTR", 10, 30, 8, 8, {{"hotornot", "0"}}),
                                         Label("NAME", 10, 8), GuiFixture_Button("DONE", 10, 150, 60, 20, "Done")}));
    WriteLayout("SIDE.GUI", Layout({GuiFixture_Button("SPRIGG", 0, 0, 40, 40, ""),
                                    GuiFixture_Button("PLAIN", 50, 0, 40, 40, "")}, 100, 100));
    // The maxima are inclusive, so 3 makes a picture of 4 by 4 pixels, 16 bytes of colour 7. The
    // file carries the type's unitname, which is how the window finds it.
    PcxDesc pcx;
    pcx.xmax = pcx.ymax = 3;
    pcx.body = PlainPcxBody(std::vector<uint8_t>(16, 7));
    const std::vector<uint8_t> bytes = BuildPcxBytes(pcx);
    ASSERT_TRUE(folder_->WriteFile("unitpics/SPRIGG.PCX", bytes));
  }
  void TearDown() override {
    Fixture_FreeSight();
    // The base class closes the panels first, while the types and units they may refer to are
    // still attached. The pointers to this fixture's members are cleared afterwards.
    InGamePanels::TearDown();
    g_gameState->unitTypes.types = nullptr;
    g_gameState->unitTypes.count = 0;
    g_gameState->units = nullptr;
    g_gameState->unitCount = 0;
  }
  // The texts of the labels the window added after its layout's three gadgets, with places.
  std::vector<std::string> AddedLabels() {
    std::vector<std::string> texts;
    // The header's count is the index of the last gadget, so it is included. Indices 1 to 3 are
    // the layout's own gadgets.
    for (int i = 4; i <= Top()->gadgets[0].header.count; ++i) {
      const Gadget& g = G(i);
      texts.push_back(std::string(g.label.text) + "@" + std::to_string(g.xpos) + "," + std::to_string(g.ypos));
    }
    return texts;
  }
  UnitType types_[2] = {};
  Unit units_[3] = {};
};

TEST_F(UnitInfo, ABuildButtonUnderTheMouseShowsItsTypeWithPictureAndFigures) {
  ASSERT_NE(Gui_OpenPanel(Gui(), "SIDE.GUI", 0), nullptr);
  Move(20 + 10, 20 + 10);  // over "SPRIGG"
  // The hover is worked out during a frame, so one has to run between the mouse move and opening
  // the window.
  Frame();
  ASSERT_GT(Gui()->hover, 0);
  GameMenu_OpenUnitInfo();
  ASSERT_TRUE(TopIs("UNITINFOx.GUI"));
  EXPECT_EQ(Text("NAME"), "Sprigg Walker");
  // Captions stand at x 130 and figures at x 240, both in rows 15 pixels apart from y 32: the
  // eighth is at 32 + 7 x 15 = 137. A "\n" sits beside each of the two headings.
  const std::vector<std::string> expected = {
      "Cost@130,32",  "Energy@140,47",        "Metal@140,62",         "Build Time@140,77",  "Statistics@130,92",
      "Max Velocity@140,107", "Acceleration@140,122", "Turn Rate@140,137", "\n@240,32",    "0@240,47",
      "0@240,62",     "0@240,77",             "\n@240,92",            "0.0 m/s @240,107",  "0.00 m/s/s@240,122",
      "0 deg/s@240,137"};
  EXPECT_EQ(AddedLabels(), expected);
  EXPECT_EQ(G(4).attribs, 0x411u);
  EXPECT_EQ(G(4).width, 400 - 130 - 5) << "to the panel's edge";
  const Surface* picture = g_gameState->gamePanels.unitPicture;
  ASSERT_NE(picture, nullptr);
  Frame();  // the hot area copies the picture onto the panel
  const Surface* panel = Top()->gadgets[0].header.surface;
  ASSERT_NE(panel, nullptr);
  const int hot = Index("HOTR");
  // Two pixels in from the hot area's corner is still within the 4 by 4 picture. Rows are pitch
  // apart, so the position is y times pitch plus x.
  EXPECT_EQ(panel->pixels[size_t(G(hot).ypos + 2) * panel->pitch + size_t(G(hot).xpos + 2)], 7);
  // Set by hand so that the check at the end shows "DONE" clearing it, together with letting go of
  // the picture.
  g_gameState->inGameFlags |= kInGameInfoBlocked;
  Activate("DONE");
  EXPECT_TRUE(TopIs("SIDE.GUI"));
  EXPECT_STREQ(Sound_PlayRecord().lastName, "smlbutton");
  EXPECT_EQ(g_gameState->gamePanels.unitPicture, nullptr);
  EXPECT_EQ(g_gameState->inGameFlags & kInGameInfoBlocked, 0);
}

// The cases cover an index of 0, one past the array that must not be used to read a unit, and slot
// 2, which is within the count but has no type. A cloaked unit of another player stays hidden
// although its ground is in sight.
TEST_F(UnitInfo, WithoutAGadgetTheUnitUnderTheCursorCountsWhenItCanBeSeen) {
  GameState& gs = *g_gameState;
  const struct {
    const char* name;
    uint16_t unit;
    bool cloaked;
    bool opens;
  } cases[] = {
      {"seen", 1, false, true},
      {"cloaked", 1, true, false},
      {"free slot", 2, false, false},
      {"past the array", 40000, false, false},
      {"none", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gs.selection.unitUnderCursor = c.unit;
    units_[1].activity = c.cloaked ? kActivityCloaked : 0;
    GameMenu_OpenUnitInfo();
    EXPECT_EQ(TopIs("UNITINFOx.GUI"), c.opens);
    while (Gui()->top) Gui_ClosePanel(Gui());
  }
  // The same unit that opened the window in the first case, so the flag alone keeps it closed
  // here.
  gs.selection.unitUnderCursor = 1;
  gs.inGameFlags = kInGameInfoBlocked;
  GameMenu_OpenUnitInfo();
  EXPECT_FALSE(Gui_IsPanelOpen(Gui()));
}

TEST_F(UnitInfo, AGadgetThatNamesNoTypeShowsNothingAndAMissingPictureIsNoFault) {
  ASSERT_NE(Gui_OpenPanel(Gui(), "SIDE.GUI", 0), nullptr);
  Move(20 + 60, 20 + 10);  // over "PLAIN"
  Frame();
  // A valid unit is under the cursor, yet the gadget under the mouse decides: as "PLAIN" names no
  // type, no window opens and the unit isn't used instead.
  g_gameState->selection.unitUnderCursor = 1;
  GameMenu_OpenUnitInfo();
  EXPECT_TRUE(TopIs("SIDE.GUI"));
  std::strcpy(types_[1].unitname, "..");  // not a plain name: no picture path
  Gui_ClosePanel(Gui());
  GameMenu_OpenUnitInfo();
  ASSERT_TRUE(TopIs("UNITINFOx.GUI"));
  EXPECT_EQ(g_gameState->gamePanels.unitPicture, nullptr);
  // Draws the hot area once with no picture behind it, which has to pass without a fault.
  Frame();
}

// ---- Layouts --------------------------------------------------------------------------------

TEST_F(ShareMenu, ALayoutWithoutTheGadgetsThePanelNeedsIsRefused) {
  // Turns a fatal error into a FatalError exception, so the test can go on after it. The refused
  // panel may still be open, which is why the panels are closed before the second layout.
  FatalTrap trap;
  WriteLayout("SHARE.GUI", Layout({Make(GADGET_LISTBOX, "PLYRLIST", 10, 10, 150, 80),
                                   GuiFixture_Button("METAL", 10, 100, 110, 10, "not a slider")}));
  try {
    GameMenu_OpenShareMenu();
    ADD_FAILURE() << "opened";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Error in GUI layout");
  }
  while (Gui()->top) Gui_ClosePanel(Gui());
  // Lacks the text line the chat is typed into, so opening the chat has to fail in the same way.
  WriteLayout("TALK.GUI", Layout({Switch("SENDTO", 310, 4, "All|Choose", 2)}));
  g_gameState->gamePanels.chatOpened = 1;
  EXPECT_THROW(GameMenu_OpenChat(), FatalError);
}

// The demo data's layouts hold every gadget the panels ask for, in a network game of two.
TEST(DemoPanels, EveryPanelOpensOverTheDemoLayouts) {
  FatalTrap trap;
  // There is no fixture here, so the test sets up the clock, input, display and GUI itself and
  // takes them down at the end. The demo folder lives in the inner block and is gone before the
  // input is cleared.
  Fixture_FreshGameState();
  FakeClock_Install();
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(32, 0);
  {
    DemoDataFolder demo;
    Env_SetDisplaySize(640, 480);
    Game_CreateOffscreen();
    GameState& gs = *g_gameState;
    GuiManager* gui = &gs.gui;
    Gui_Init(gui);
    Gui_SetGuiFolder(gui, "guis");
    gs.networkFlags |= kNetFlagNetworkGame | kNetFlagStartRequested;
    Campaign_Create(kGameTypeMultiplayer);
    for (int slot = 0; slot < 2; ++slot) {
      Player& p = Fixture_AddPlayer(slot, slot ? kControllerRemote : kControllerHuman, 20 + slot);
      std::strcpy(p.name, slot ? "Brant" : "Orla");
      p.info[kNetInfoController] = kNetInfoHuman;
      p.info[kNetInfoLogo] = uint8_t(slot);
      p.team = kNoTeam;
    }
    Player_SetInfoWord(&gs.players[0], kNetInfoFlags, kNetInfoHostBit);
    // These types and the units below are locals of this block. The game state points at them, so
    // its pointers are cleared before the block ends.
    UnitType types[2] = {};
    std::strcpy(types[1].unitname, "DEMOTANK");  // a demo unit type, whose picture the data has
    gs.unitTypes.types = types;
    gs.unitTypes.count = 2;
    Unit units[2] = {};
    units[1].typeIndex = 1;
    units[1].type = &types[1];
    units[1].unitNumber = 1;
    units[1].owner = &gs.players[gs.focusPlayer];  // the viewer's own
    gs.units = units;
    gs.unitCount = 2;
    gs.selection.unitUnderCursor = 1;
    const struct {
      const char* file;
      void (*open)();
    } panels[] = {
        {"TABMENU.GUI", Game_OpenTabMenu},        {"SHARE.GUI", GameMenu_OpenShareMenu},
        {"TALK.GUI", GameMenu_OpenChat},          {"CONTROL.GUI", NetGui_OpenControlPanel},
        {"ALLIES.GUI", NetGui_OpenAlliesPanel},   {"UNITINFOx.GUI", GameMenu_OpenUnitInfo},
    };
    for (const auto& p : panels) {
      SCOPED_TRACE(p.file);
      p.open();
      EXPECT_TRUE(Gui_IsTopPanel(gui, p.file));
      Gui_ProcessFrame(gui);
      if (p.open == GameMenu_OpenShareMenu) {
        // The one receiver fits the list: nothing of the menu may go with a list of no group.
        for (const char* name : {"PLYRLIST", "METAL", "ENERGY", "SHARUNIT", "MAPINFO", "OK", "CANCEL"})
          EXPECT_EQ(Gui_GetGadgetActive(gui, name), 1) << name;
      }
      if (p.open == GameMenu_OpenUnitInfo) {
        // "HOTR" at (10, 32) shows the demo's tank picture whole: its background colour 9 at
        // the corner, its gun (colour 92) reaching the right edge 13 pixels down.
        const Gadget& hot = gui->top->gadgets[Gui_FindGadget(gui->top->gadgets, "HOTR")];
        const Surface* s = gui->top->gadgets[0].header.surface;
        EXPECT_EQ(s->pixels[size_t(hot.ypos) * s->pitch + size_t(hot.xpos)], 9);
        EXPECT_EQ(s->pixels[size_t(hot.ypos + 13) * s->pitch + size_t(hot.xpos + 95)], 92);
      }
      while (gui->top) Gui_ClosePanel(gui);
      // What one panel sets here must not carry over to the next one in the table.
      gs.multiSetupFlags = 0;
    }
    // With this flag the chat opens in its long form, where the one remote player in slot 1 has to
    // have a row.
    gs.screenFlags = kScreenChatTargets;
    GameMenu_OpenChat();
    EXPECT_TRUE(Gui_IsTopPanel(gui, "TALK2.GUI"));
    EXPECT_GT(Gui_FindGadget(gui->top->gadgets, "LIVEPLYR1"), 0);
    while (gui->top) Gui_ClosePanel(gui);
    gs.units = nullptr;
    gs.unitCount = 0;
    gs.unitTypes.types = nullptr;
    gs.unitTypes.count = 0;
    Campaign_Free();
    Game_FreeOffscreen();
  }
  Input_ClearKeys();
  Input_ClearMouseEvents();
  FakeClock_Remove();
}

}  // namespace
