/*
 * Prepares a network game in the front end for battle room tests and takes it down again. The
 * set-up writes two layouts and a background into the test's folder, fills in the global game
 * state and adds the local player; the helpers then add or change players directly in that state.
 * The layouts are plain data built gadget by gadget, and tests look gadgets up by name in the top
 * panel. Game state, send pacing and outbox are global, so the tear-down matters to whichever test
 * runs next.
 */
#include "tests/support/battleroom_fixture.h"

#include <cstdio>
#include <vector>

#include "foundation/gamestate.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/modes.h"
#include "tests/support/picture_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/player.h"

void BattleRoomTest::SetUp() {
  // The base class goes first: it holds the folder that the layouts and the picture are written
  // to.
  GuiTest::SetUp();
  WriteLayout("LOUNGE2.GUI", Fixture_BattleRoomLayout());
  WriteLayout("YESORNO.GUI", Fixture_YesNoLayout());
  PcxDesc background;  // a plain screen-sized picture
  // The maxima are inclusive, so 639 and 479 describe the 640 x 480 pixels of the body.
  background.xmax = 639;
  background.ymax = 479;
  background.body = PlainPcxBody(std::vector<uint8_t>(640 * 480, 5));
  ASSERT_TRUE(folder_->WriteFile("bitmaps/battleroom.PCX", BuildPcxBytes(background)));
  GameState& gs = *g_gameState;
  // Sets one bit and keeps the other network flags.
  gs.networkFlags |= kNetFlagNetworkGame;
  gs.gameMode = kModeFrontEnd;
  gs.localPlayer = 0;
  gs.settings.configuredUnitLimit = 200;
  gs.settings.displayModeWidth = 800;
  gs.settings.displayModeHeight = 600;
  gs.gameData.sides.count = 2;
  gs.netContext.maxPlayers = 10;
  g_sendPacing = 0;
  Local(0, kControllerHuman, 20, "Tamsin");
  // Cleared last, so that a test finds only the messages it caused itself.
  Net_Outbox().clear();
}

// Panels are closed while the GUI is still there, then the campaign and the cached backgrounds are
// dropped; the base class comes last. Pacing goes back to 1, or later tests would run with it off.
void BattleRoomTest::TearDown() {
  while (Gui_IsPanelOpen(Gui())) Gui_ClosePanel(Gui());
  Campaign_Free();
  FrontEnd_FreeBackgrounds();
  FrontEnd_ResetBackgroundCache();
  g_sendPacing = 1;
  Net_Outbox().clear();
  GuiTest::TearDown();
}

Player& BattleRoomTest::P(int i) { return g_gameState->players[i]; }

// Gives both name fields the same text, cut to fit if it is too long, and takes the player out of
// any team. A test that wants a team must set it after this call.
Player& BattleRoomTest::Named(Player& p, const char* name) {
  std::snprintf(p.name, sizeof p.name, "%s", name);
  std::snprintf(p.secondName, sizeof p.secondName, "%s", name);
  p.team = kNoTeam;
  return p;
}

Player& BattleRoomTest::Local(int slot, uint8_t kind, int32_t dpid, const char* name) {
  return Named(Fixture_AddPlayer(slot, kind, dpid), name);
}

// Two values describe who plays: the slot itself is remote as seen from this machine, while the
// info byte holds the controller given by the caller.
Player& BattleRoomTest::Remote(int slot, int32_t dpid, const char* name, uint8_t controller) {
  Player& p = Named(Fixture_AddPlayer(slot, kControllerRemote, dpid), name);
  p.info[kNetInfoController] = controller;
  return p;
}

// Adds the bit to the flags word and leaves the other flags alone. No other player loses the bit,
// so a test that moves the host must clear the old one itself.
void BattleRoomTest::MakeHost(Player& p) {
  Player_SetInfoWord(&p, kNetInfoFlags, Player_GetInfoWord(&p, kNetInfoFlags) | kNetInfoHostBit);
}

uint16_t BattleRoomTest::Options(const Player& p) { return Player_GetInfoWord(&p, kNetInfoOptions); }

// Searches the top panel only, so an open question panel hides the battle room's gadgets from it.
int BattleRoomTest::Index(const std::string& name) { return Gui_FindGadget(Top()->gadgets, name.c_str()); }

namespace {

// Takes the keys before the attributes, the reverse of GuiFixture_Gadget, so that most callers can
// leave the attributes out.
FixtureGadget Make(uint8_t kind, const std::string& name, int x, int y, int w, int h,
                   std::map<std::string, std::string> keys = {}, uint32_t attribs = 0) {
  return GuiFixture_Gadget(kind, name, x, y, w, h, attribs, std::move(keys));
}

// A button that steps through several texts, separated by bars. The stages must equal the number
// of texts: "Red|Blue|Watch" goes with 3.
FixtureGadget Staged(const std::string& name, int x, int y, int w, const std::string& text, int stages,
                     uint32_t attribs = 0) {
  return Make(GADGET_BUTTON, name, x, y, w, 16, {{"text", text}, {"stages", std::to_string(stages)}}, attribs);
}

}  // namespace

FixtureLayout Fixture_BattleRoomLayout() {
  FixtureLayout l;
  l.width = 640, l.height = 480;
  // No gadget below has this very name: the row gadgets are templates ending in x, and READY0 is
  // the name READYx has with 0 in place of the x.
  l.crdefault = "READY0";
  l.escdefault = "PREVMENU";
  auto& g = l.gadgets;
  g.push_back(GuiFixture_Button("PLAYERx", 20, 58, 150, 16, "UNUSED"));
  g.push_back(GuiFixture_Button("READYx", 175, 58, 40, 16, "Ready", 0x40));
  g.push_back(Staged("LOGOx", 220, 58, 20, "0|1|2|3|4|5|6|7|8|9", 10));
  g.push_back(Staged("SIDEx", 245, 58, 60, "Red|Blue|Watch", 3));
  g.push_back(GuiFixture_Button("PINGx", 310, 58, 40, 16, "n/a"));
  g.push_back(GuiFixture_Button("MEMx", 355, 58, 40, 16, "0"));
  g.push_back(GuiFixture_Button("RESx", 400, 58, 70, 16, "640x480"));
  g.push_back(Staged("ALLYx", 475, 58, 30, "-|>|<|=", 4));
  // Eleven texts: five letters in two cases each, and a dash as the last stage.
  g.push_back(Staged("TEAMICONSx", 510, 58, 30, "A|a|B|b|C|c|D|d|E|e|-", 11));
  g.push_back(Make(GADGET_LISTBOX, "OUTPUT", 20, 270, 400, 150));
  // Applies to the gadget added last, so it must stay directly after OUTPUT.
  g.back().assoc = 7;  // a group of its own: its scroll state touches no other gadget
  g.push_back(Make(GADGET_TEXTINPUT, "MESSAGE", 20, 425, 400, 16, {{"maxchars", "60"}}));
  g.push_back(GuiFixture_Button("MAPNAME", 440, 286, 180, 16, ""));
  g.push_back(GuiFixture_Button("MAP", 440, 306, 90, 18, "Select Map"));
  g.push_back(GuiFixture_Button("RESTRICTIONS", 535, 306, 90, 18, "Restrictions"));
  g.push_back(Staged("COMMANDER", 440, 330, 180, "Play on|Ends|Returns", 3));
  g.push_back(Staged("MAPPING", 440, 348, 88, "Mapped|Unmapped", 2));
  g.push_back(Staged("LOSTYPE", 532, 348, 88, "On|Radius|Off", 3));
  g.push_back(Staged("WATCHING", 440, 366, 88, "None|Watch", 2));
  g.push_back(Staged("CHEATING", 532, 366, 88, "No|Yes", 2));
  g.push_back(Staged("FIXEDLOC", 440, 384, 88, "Random|Fixed", 2));
  g.push_back(Staged("GAMEOPEN", 532, 384, 88, "Closed|Open", 2));
  g.push_back(Make(GADGET_SLIDER, "MAXUNITS", 80, 445, 120, 12, {{"range", "11"}, {"knobsize", "8"}}));
  g.push_back(Make(GADGET_LABEL, "MAXUNITSTEXT", 205, 445, 40, 14, {{"text", "0"}}));
  g.push_back(Make(GADGET_SLIDER, "METAL", 300, 445, 100, 12, {{"range", "101"}, {"knobsize", "8"}}));
  g.push_back(Make(GADGET_LABEL, "METALTEXT", 405, 445, 45, 14, {{"text", "0"}}));
  g.push_back(Make(GADGET_SLIDER, "ENERGY", 505, 445, 80, 12, {{"range", "101"}, {"knobsize", "8"}}));
  g.push_back(Make(GADGET_LABEL, "ENERGYTEXT", 590, 445, 45, 14, {{"text", "0"}}));
  g.push_back(Make(GADGET_LABEL, "SYNCHING", 440, 404, 180, 14, {{"text", "Synchronising"}}));
  // Covers the same rectangle as START below; move or resize the two together.
  g.push_back(Make(GADGET_HOTAREA, "battlestart", 560, 410, 70, 30, {{"hotornot", "1"}}));
  g.push_back(GuiFixture_Button("START", 560, 410, 70, 30, "Start"));
  g.push_back(GuiFixture_Button("PREVMENU", 20, 6, 90, 20, "Back"));
  return l;
}

FixtureLayout Fixture_YesNoLayout() {
  FixtureLayout l;
  l.width = 300, l.height = 100;
  l.crdefault = "CHOICE1";
  l.escdefault = "CHOICE2";
  // Has no text key, unlike the labels of the battle room.
  l.gadgets.push_back(Make(GADGET_LABEL, "TITLE", 20, 20, 260, 14));
  l.gadgets.push_back(GuiFixture_Button("CHOICE1", 20, 60, 100, 20, "Yes"));
  l.gadgets.push_back(GuiFixture_Button("CHOICE2", 180, 60, 100, 20, "No"));
  return l;
}
