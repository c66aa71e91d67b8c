/*
 * Runs the single-player screens: the menu, the new-game chooser and the mission briefing. Each
 * opens a panel and installs a handler, which later gets the activated gadget or a negative value
 * when the panel closes, and which leaves the screen by writing a requested sub-state. The chosen
 * side filters the campaign list, the selected campaign is then loaded, and that campaign supplies
 * first the missions and later the briefing's text, planet and wind. List blocks and briefing text
 * sit in file-level state and are freed when their panel closes.
 */
#include "ui/frontend_single.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audiomanager.h"

#include "audio/sound.h"
#include "foundation/cmdline.h"
#include "foundation/file.h"
#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/options.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/filelist.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/gui/widgets.h"
#include "ui/loadsave.h"
#include "world/gamedata.h"
#include "world/player.h"

namespace {

uint8_t& Request() { return g_gameState->frontEnd.requestedSubState; }

void SetSlotSide(int slot, int side) {
  // Slots out of range or without player info are passed over, so callers can give localPlayer + 1
  // without checking it.
  if (slot >= 0 && slot < kPlayerSlots && g_gameState->players[slot].info)
    g_gameState->players[slot].info[kNetInfoSide] = uint8_t(side);
}

// The screen's step: the sound, the busy cursor and the request.
void Ask(const char* sound, uint8_t request) {
  // The activation is left unconsumed here, unlike in the branches that keep their panel open.
  Sound_PlayByName(sound);
  Game_SetCursor(kCursorWait);
  Request() = request;
}

}  // namespace

void SpMenu_OpenSinglePlayer() {
  GameState& gs = *g_gameState;
  GuiManager* gui = &gs.gui;
  GuiPanel* panel = Gui_OpenPanel(gui, "SINGLE.GUI", 0);
  if (panel) {
    panel->handler = SpMenu_OnSinglePlayer;
    panel->keyCallback = SpMenu_OnSinglePlayerKey;
  }
  FrontEnd_ClearScreen();
  // The panel is already open, so the picture becomes its background and the palette takes effect.
  // The screen was cleared just before, so no clearing is asked for.
  FrontEnd_SetBackground("singlebg", 0, 1, 0);
  // A setting other than 1 counts as side 0, so the local player and the next slot get opposite
  // sides.
  const int side = gs.settings.side == 1 ? 1 : 0;
  SetSlotSide(gs.localPlayer, side);
  SetSlotSide(gs.localPlayer + 1, 1 - side);
  Campaign_Create(kGameTypeCampaign);
  if (gs.allMissions) Gui_SetGadgetActive(gui, "AnyMsn", 1);
  const char* language = Main_GetLanguage();
  // In Spanish, or when no language is known, the quick key from the layout stays as it is.
  if (language && !Text_EqualsNoCase(language, "spanish")) Gui_SetQuickKey(gui, "Skirmish", 's');
  Gui_SetPanelTakesKeys(gui, 1);
  Game_SetCursor(kCursorArrow);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void SpMenu_OnSinglePlayer(GuiManager* gui) {
  if (gui->activated < 0) return;
  if (Gui_IsActivated(gui, "NewCamp")) {
    Ask("BigButton", kFrontEndNewCampaign);
  } else if (Gui_IsActivated(gui, "Skirmish")) {
    Ask("skirmish", kFrontEndChooseSkirmish);
  } else if (Gui_IsActivated(gui, "AnyMsn")) {
    Ask("bigButton", kFrontEndAnyMission);
  } else if (Gui_IsActivated(gui, "PrevMenu")) {
    Ask("Previous", kFrontEndBack);
  } else if (Gui_IsActivated(gui, "LoadGame")) {
    // The load screen opens over the menu, which stays beneath it.
    Sound_PlayByName("BigButton");
    // The activation is held by the manager and not by a panel, so it is consumed before another
    // panel opens on top.
    Gui_ConsumeActivation(gui);
    LoadSave_OpenLoadScreen();
  } else if (Gui_IsActivated(gui, "Options")) {
    // The menu stays beneath the options menu.
    Sound_PlayByName("options");
    Gui_ConsumeActivation(gui);
    Options_OpenOptionsMenu();
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void SpMenu_OnSinglePlayerKey(GuiManager* gui) {
  GuiPanel* top = gui->top;
  if (!top) return;
  const size_t n = std::strlen(kAnyMissionCode);
  const size_t keep = sizeof top->typedKeys;
  // The newest keys are at the end of the buffer, so only its last n bytes are compared. With a
  // buffer of 16 and a code of 6 letters, say, these are bytes 10 to 15.
  if (std::memcmp(top->typedKeys + keep - n, kAnyMissionCode, n) != 0) return;
  GameState& gs = *g_gameState;
  // Typing the code again turns the button off, and the new value is saved each time.
  gs.allMissions = uint8_t(gs.allMissions ? 0 : 1);
  Gui_SetGadgetActive(gui, "AnyMsn", gs.allMissions);
  Settings_SaveAllMissions();
  Gui_RequestRedraw(gui);
}

void SpMenu_ShowDifficulty() {
  GuiManager* gui = &g_gameState->gui;
  const int difficulty = g_gameState->settings.difficulty;
  Gui_SetButtonStage(gui, "Difficulty", difficulty);
  static const char* const kButtons[] = {"Easy", "Medium", "Hard"};
  // The test keeps the index inside the table of three names.
  if (difficulty >= 0 && difficulty < 3) Gui_SetButtonStatus(gui, kButtons[difficulty], 1);
  Gui_RequestRedraw(gui);
}


// --- New game: side, campaign, mission and difficulty ------------------------------------------

namespace {

constexpr int kCampaignNameBytes = 256;  // room per campaign file in the list
constexpr uint8_t kChosenSideTextColour = 31;

struct NewGameState {
  char* campaigns;  // packed name lists shown by "Campaign" and "Missions"
  char* missions;
};
// The blocks stay allocated while the panel shows them, until a new list replaces them or the
// panel closes.
NewGameState g_newGame;

GuiManager* Gui() { return &g_gameState->gui; }

// Makes the setting usable as an index into tables with two rows, such as kSideColours.
int ClampedSide(int side) { return side == 1 ? 1 : 0; }

// Gives null when no panel is open or the list is not on it, so callers must allow for that.
const char* SelectedItem(const char* listName) {
  Gadget* list = Gui()->top ? Gui_FindGadgetRecord(Gui()->top->gadgets, listName) : nullptr;
  return list ? Gui_ListItemText(*list, list->list.selected) : nullptr;
}

void SyncList(const char* name) {
  if (Gui()->top) Gui_SyncGroup(Gui(), Gui_FindGadget(Gui()->top->gadgets, name));
}

void FreeMissionList() {
  Mem_Free(g_newGame.missions);
  // Cleared because the list can be freed twice in a row: SpMenu_OnCampaignListChange frees it,
  // and so does ListMissions after it.
  g_newGame.missions = nullptr;
}

void FreeNewGameLists() {
  FreeMissionList();
  Mem_Free(g_newGame.campaigns);
  g_newGame.campaigns = nullptr;
}

// The campaign's missions as a packed list for "Missions" (the campaign's own list keeps a
// fixed room per name).
void ListMissions() {
  FreeMissionList();
  char* names = nullptr;
  const int count = Campaign_ListMissionNames(&names);
  std::string packed;
  // Names lie kCampaignPathSize bytes apart and end at their own zero. The names A and BC are
  // packed as A, zero, B, C, zero.
  for (int i = 0; i < count; ++i) packed.append(names + size_t(i) * kCampaignPathSize).push_back('\0');
  Mem_Free(names);
  if (count > 0) {
    // The extra byte holds a closing zero after the last name's own.
    g_newGame.missions = static_cast<char*>(Mem_Alloc("MissionList", packed.size() + 1));
    if (g_newGame.missions) std::memcpy(g_newGame.missions, packed.c_str(), packed.size() + 1);
  }
  // Without missions, or when the allocation failed, the list box gets a null block and a count of
  // 0.
  Gui_SetListBoxItems(Gui(), "Missions", g_newGame.missions, g_newGame.missions ? count : 0, nullptr);
  SyncList("Missions");
}

// Loads the campaign selected in "Campaign" (none when the list is empty).
void LoadSelectedCampaign() {
  const char* name = SelectedItem("Campaign");
  Campaign_Load(name ? name : "");
}

void ListCampaigns(int side) {
  // Freed before the call below, which sets the pointer to null at once and would lose the old
  // block.
  Mem_Free(g_newGame.campaigns);
  g_newGame.campaigns = nullptr;
  Sound_PlayByName("smlbutton");
  const int count = SpMenu_ListCampaignsForSide(&g_newGame.campaigns, side);
  Gui_SetListBoxItems(Gui(), "Campaign", g_newGame.campaigns, g_newGame.campaigns ? count : 0, nullptr);
  SyncList("Campaign");
}

void ChooseSide(int side) {
  GuiManager* gui = Gui();
  // Side 1 has the buttons Zede and Side1, side 0 has Raz and Side0. Both pairs are switched here
  // so that one button of each is on and the other off.
  Gui_SetButtonStatus(gui, side ? "Zede" : "Raz", 1);
  Gui_SetButtonStatus(gui, side ? "Side1" : "Side0", 1);
  Gui_SetButtonStatus(gui, side ? "Raz" : "Zede", 0);
  Gui_SetButtonStatus(gui, side ? "Side0" : "Side1", 0);
  Sound_PlayByName(side ? "SideSelect2" : "SideSelect");
  Gui_SetGadgetColour(gui, side ? "Side1" : "Side0", kChosenSideTextColour);
  GameState& gs = *g_gameState;
  gs.settings.side = side;
  SetSlotSide(gs.localPlayer, side);
  SetSlotSide(gs.localPlayer + 1, 1 - side);
  // The order matters: the campaign list must be filled before its selection can be read, and that
  // campaign must be loaded before its missions can be listed.
  ListCampaigns(side);
  Gui_SetGadgetActive(gui, "Campaign", 1);
  LoadSelectedCampaign();
  ListMissions();
}

void SetSlotLogo(int slot, int logo) {
  // The slot is not range-checked, unlike in SetSlotSide; the callers pass the constants 0 and 1.
  if (g_gameState->players[slot].info) g_gameState->players[slot].info[kNetInfoLogo] = uint8_t(logo);
}

void StartChosenMission(GuiManager* gui) {
  Sound_PlayByName("bigButton");
  EndGame_ResetCampaignProgress();
  // Loaded again so that the mission index below refers to the campaign now selected.
  LoadSelectedCampaign();
  Gadget* missions = gui->top ? Gui_FindGadgetRecord(gui->top->gadgets, "Missions") : nullptr;
  const int index = missions ? missions->list.selected : -1;
  // The tests stop at the first failure, so a mission is selected only when a campaign has a name
  // and the index exists in it. A failure consumes the activation and the player stays on this
  // screen.
  if (!Campaign_GetName() || !Campaign_MissionExists(index) || !Campaign_SelectMissionByIndex(index)) {
    Gui_ConsumeActivation(gui);
    return;
  }
  Game_SetCursor(kCursorWait);
  SetSlotLogo(0, 0);
  SetSlotLogo(1, 1);
  // Saved only once the mission is accepted; leaving through the previous-menu button does not
  // write a changed side or difficulty here.
  Settings_Save();
  Request() = kFrontEndChosenMission;
}

}  // namespace

// Gives the caller a packed block of file names to free and returns their count. Whenever the
// result is 0, the pointer is null.
int SpMenu_ListCampaignsForSide(char** out, int side) {
  *out = nullptr;
  char mask[kGameDataPathMax];
  if (!GameData_MakePath(mask, "camps", "*", "VKS")) return 0;
  const int files = File_CountMatches(mask, 0);
  if (files <= 0) return 0;
  std::vector<char> found(kFileNamesBytes);
  const int listed = Gui_ListFiles(mask, found.data(), nullptr, 0, 1, 2);
  const SideTable& sides = g_gameState->gameData.sides;
  // A side the side data lacks has no name: only the campaigns for every side are its.
  const char* sideName = side >= 0 && side < sides.count ? sides.records[side].name : nullptr;
  std::string kept;
  int count = 0;
  const char* name = found.data();
  // The name pointer moves on in the loop header, so files that fail to load or belong to the
  // other side are stepped over too. The count is also held to the number of matching files, on
  // which the block's size is based.
  for (int i = 0; i < listed && count < files; ++i, name += std::strlen(name) + 1) {
    char path[kGameDataPathMax];
    VksDocument doc;
    Vks_InitDocument(&doc);
    if (GameData_MakePath(path, "camps", name, "vks") && Vks_LoadFile(&doc, path)) {
      char campaignSide[kCampaignNameBytes];
      Vks_ResetCursor(&doc);
      Vks_SelectBlock(&doc, "HEADER");
      Vks_CopyString(Vks_GetCursor(&doc), campaignSide, "campaignside", sizeof campaignSide, "");
      // The comparison is exact, including case, and a campaign marked ALL is listed for either
      // side.
      if ((sideName && std::strcmp(campaignSide, sideName) == 0) || std::strcmp(campaignSide, "ALL") == 0) {
        kept.append(name).push_back('\0');
        ++count;
      }
    }
    // Reached whether or not the file was loaded, so each initialised document is destroyed.
    Vks_DestroyDocument(&doc);
  }
  if (count == 0) return 0;
  *out = static_cast<char*>(Mem_Alloc("CAMPAIGN NAMES2", std::max(size_t(files) * kCampaignNameBytes, kept.size() + 1)));
  if (!*out) return 0;
  // Copies the names with a closing zero. The block has at least 256 bytes for each matching file,
  // so three files give 768 even if one name is kept.
  std::memcpy(*out, kept.c_str(), kept.size() + 1);
  return count;
}

void SpMenu_ShowSides() {
  GameState& gs = *g_gameState;
  const int side = ClampedSide(gs.settings.side);
  GuiManager* gui = Gui();
  // Only switches on the current side's buttons, for a panel just opened; ChooseSide also switches
  // the other pair off and lists the campaigns again.
  Gui_SetButtonStatus(gui, side ? "Zede" : "Raz", 1);
  Gui_SetButtonStatus(gui, side ? "Side1" : "Side0", 1);
  SetSlotSide(0, side);
  SetSlotSide(1, 1 - side);
}

void SpMenu_OpenNewGame() {
  GuiManager* gui = Gui();
  FrontEnd_ClearScreen();
  // Building is held back so that list positions and heights can be changed first; the GUI_BUILD
  // call below then uses the new values.
  GuiPanel* panel = Gui_OpenPanel(gui, "NEWGAME.GUI", GUI_NO_BUILD);
  if (!panel) return;
  panel->handler = SpMenu_OnNewGame;
  FrontEnd_SetBackground("playanygame4", 0, 1, 0);
  Gadget* gadgets = panel->gadgets;
  Gui_GetListBox(gadgets, "Campaign")->ypos = kCampaignListY;
  Gui_GetSlider(gadgets, "CampaignKnob")->ypos = kCampaignListY;
  Gui_GetListBox(gadgets, "Missions")->height = kMissionListHeight;
  Input_HideCursor();
  Gui_BuildPanel(gui, GUI_BUILD);
  Input_ShowCursor();
  for (const char* name : {"Side0", "Side1"}) {
    AnmSequence* sequence = Anm_FindSequence(gadgets[0].header.panelArt, name);
    for (int i = 0; i < Anm_SequenceFrameCount(sequence); ++i) {
      AnmFrame* frame = Anm_SequenceFrame(sequence, i);
      // A frame's origin is an offset added to where it is drawn. Zeroing it in both side
      // sequences leaves the frames without a shift of their own.
      frame->originX = frame->originY = 0;
    }
  }
  SpMenu_ShowSides();
  SpMenu_ShowDifficulty();
  Gui_SetGadgetActive(gui, "Campaign", 1);
  Gui_SetGadgetActive(gui, "CampaignKnob", 1);
  Gui_GetListBox(gadgets, "Campaign")->list.changeCallback = SpMenu_OnCampaignListChange;
  const uint8_t* info = g_gameState->players[g_gameState->localPlayer].info;
  // The player's info decides the side when there is one; otherwise the setting does.
  ListCampaigns(info ? info[kNetInfoSide] : ClampedSide(g_gameState->settings.side));
  Gui_SetGadgetActive(gui, "Missions", 1);
  Gui_SetGadgetActive(gui, "MissionsKnob", 1);
  LoadSelectedCampaign();
  ListMissions();
  Gui_SetFocusByName(gui, "Missions");
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  Game_SetCursor(kCursorArrow);
}

void SpMenu_OnCampaignListChange(GuiManager* gui, Gadget*) {
  FreeMissionList();
  // Another choice in the list loads that campaign at once, because the missions listed next are
  // those of the loaded campaign.
  LoadSelectedCampaign();
  ListMissions();
  Gui_RequestRedraw(gui);
}

void SpMenu_OnNewGame(GuiManager* gui) {
  // Closing frees both lists, whichever way the player leaves the screen.
  if (gui->activated < 0) {
    FreeNewGameLists();
    return;
  }
  // Activating a mission in the list starts it just as the Start button does.
  if (Gui_IsActivated(gui, "Missions") || Gui_IsActivated(gui, "Start")) {
    StartChosenMission(gui);
  } else if (Gui_IsActivated(gui, "PrevMenu")) {
    Ask("Previous", kFrontEndBack);
  } else if (Gui_IsActivated(gui, "Difficulty")) {
    Sound_PlayByName("SmlButton");
    int32_t& difficulty = g_gameState->settings.difficulty;
    // Runs 0, 1, 2 and back to 0. A value outside that range, such as 7, also becomes 0.
    difficulty = difficulty >= 0 && difficulty < 2 ? difficulty + 1 : 0;
    SpMenu_ShowDifficulty();
    Gui_ConsumeActivation(gui);
  } else if (Gui_IsActivated(gui, "Side0") || Gui_IsActivated(gui, "Raz")) {
    ChooseSide(0);
    Gui_ConsumeActivation(gui);
  } else if (Gui_IsActivated(gui, "Side1") || Gui_IsActivated(gui, "Zede")) {
    ChooseSide(1);
    Gui_ConsumeActivation(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}

// --- Briefing: planet, panorama, paged text and narration ----------------------------------------

namespace {

constexpr int kBriefingBlinkWords = 15;
constexpr int kNarrationDelay = 60;  // timer units
constexpr int kBlinkSecondColour = 94;
constexpr uint32_t kClickThroughBit = 0x10;
constexpr uint32_t kPageLineAttribs = 0x411;
// Longest shown line; further characters are dropped, while marks and colour letters do not count.
constexpr int kPageLineChars = 127;
// The mission's gravity is divided by this for display, so 1120 reads as 10.0.
constexpr double kGravityScale = 112.0;

enum SideColour { kSideText, kSideGreen, kSideYellow, kSideRed };
// One row for each side, with columns in the order of SideColour: yellow for side 1 is 82.
constexpr uint8_t kSideColours[2][4] = {{53, 51, 64, 208}, {117, 86, 82, 212}};

// The planet name is matched exactly. The art is loaded into the panel, and panorama and rotation
// name sequences within it.
struct PlanetArt {
  const char* planet;
  const char* art;
  const char* panorama;
  const char* rotation;
};
// The first row also serves planets that are not listed. Lunar2 is asked for by
// SpMenu_OpenBriefing in place of Lunar when the side is 1.
constexpr PlanetArt kPlanets[] = {
    {"Green planet", "Greenbrief", "GreenPan", "GreenRotate"},
    {"Archipelago", "Archibrief", "ArchiPan", "ArchiRotate"},
    {"Wet Desert", "WDesertbrief", "WDesPan", "WDesertRotate"},
    {"Desert", "Desertbrief", "DDesPan", "DDesRotate"},
    {"Lava", "Lavabrief", "LavaPan", "LavaRotate"},
    {"Red Planet", "Marsbrief", "MarsPan", "MarsRotate"},
    {"Lunar", "Lunarbrief", "LunarPan", "LunarRotate"},
    {"Metal", "Metalbrief", "MetalPan", "MetalRotate"},
    {"Lunar2", "Lunar2brief", "Lunar2Pan", "Lunar2Rotate"},
    {"Ice", "Icebrief", "IcePan", "IceRotate"},
    {"Lush", "Lushbrief", "LushPan", "LushRotate"},
    {"Slate", "Slatebrief", "SlatePan", "SlateRotate"},
    {"Water World", "Waterbrief", "WaterPan", "WaterRotate"},
    {"Acid", "Acidbrief", "AcidPan", "AcidRotate"},
    {"Crystal", "Crystalbrief", "CrystPan", "CrystalRotate"},
};

struct BriefingState {
  char* text;  // the prepared text, null when none
  int page;    // -1 before the first page
  int firstPage;  // the next page shown is the first of a new text
  int gadgetCount;  // the panel's gadgets before the page's line labels
  int wind;
  // Counts draws of the panorama, not time; the wind changes when it falls below 0.
  int windCountdown;
  // Pixels the panorama is moved left, from 0 to its total width less 1.
  int scroll;
  uint32_t nextScroll;
  AnmCursor planet;
  uint32_t lastPlanetStep;
};
BriefingState g_brief;

int Side() { return ClampedSide(g_gameState->settings.side); }
uint8_t SideColourOf(SideColour which) { return kSideColours[Side()][which]; }

// A letter other than Y or G gives red, so an unknown one still blinks.
uint8_t BlinkColour(char letter) {
  if (letter == 'Y') return SideColourOf(kSideYellow);
  if (letter == 'G') return SideColourOf(kSideGreen);
  return SideColourOf(kSideRed);
}

void FreePreparedText() {
  Mem_Free(g_brief.text);
  g_brief.text = nullptr;
}

void ScheduleNarration() {
  const char* narration = Campaign_GetFilePath(kCampaignSlotNarration);
  // No narration is scheduled when the game is already running.
  if (narration && g_gameState->gameMode != kModeInGame) Sound_PlayStreamDelayed(narration, 0, kNarrationDelay);
}

void StopNarration() {
  if (AudioManager* audio = g_gameState->header.audioManager) audio->StopStream();
}

bool NarrationPlays() {
  const AudioManager* audio = g_gameState->header.audioManager;
  return audio && audio->IsStreamActive();
}

const PlanetArt& PlanetFor(const char* planet) {
  for (const PlanetArt& p : kPlanets)
    if (planet && std::strcmp(p.planet, planet) == 0) return p;
  // A null name ends up here as well, so the caller has a row to work with in every case.
  return kPlanets[0];
}

// The mission's wind range; a range given upside down is read as its lower end.
void WindRange(int* low, int* high) {
  // With a lower end of 10 and an upper end of 4 the range becomes 10 to 10. Without a campaign
  // the default settings are used.
  const MissionMapSettings& m = g_gameState->campaign ? g_gameState->campaign->mapSettings : kMapSettingsNotGiven;
  *low = m.minWindSpeed;
  *high = std::max(m.minWindSpeed, m.maxWindSpeed);
}

// The right and bottom edges are inclusive: x 10 and width 5 cover columns 10 to 14.
GfxRect RectOf(const Gadget& g) { return {g.xpos, g.ypos, g.xpos + g.width - 1, g.ypos + g.height - 1}; }

Surface* PanelSurface(GuiManager* gui) { return gui->top ? gui->top->gadgets[0].header.surface : nullptr; }
// Needs an open panel; the drawing methods first check PanelSurface, which is null without one.
uint8_t PanelColour(GuiManager* gui) { return uint8_t(gui->top->gadgets[0].colorb); }

// The shown characters of one page line (its "&" marks and colour letters left out) as a label,
// its blinking words registered at their pixel positions.
void AddPageLine(GuiManager* gui, const Gadget& region, const char* line, size_t length, int x, int y) {
  GuiPanel* panel = gui->top;
  const int before = panel->gadgets[0].header.count;
  Gui_AddLabel(panel, "TextRegion", "", x, y, region.width - 5, 2);
  // A new gadget takes the last place, so the count after adding is its index.
  const int index = panel->gadgets[0].header.count;
  if (index == before) return;  // the panel is full
  Gadget& label = panel->gadgets[index];
  label.attribs = kPageLineAttribs;
  label.fontnumber = region.fontnumber;
  label.colorf = SideColourOf(kSideText);
  std::string shown, word;
  bool inWord = false;
  char letter = 'R';
  int wordX = 0;
  // Selected before the loop because the positions of blinking words are measured in this font.
  Gui_UseGadgetFont(panel->gadgets, index);
  for (size_t i = 0; i < length && shown.size() < kPageLineChars; ++i) {
    if (line[i] != '&') {
      shown.push_back(line[i]);
      if (inWord) word.push_back(line[i]);
      continue;
    }
    if (!inWord) {
      // The letter after an opening mark is taken as the colour and not shown. The line "Go &Ynow&
      // on" is shown as "Go now on", with "now" registered in the side's yellow at the width of
      // "Go " from the start.
      letter = i + 1 < length ? line[++i] : 'R';
      wordX = x + Gfx_TextWidth(Gfx_GetFont(), shown.c_str());
      word.clear();
      inWord = true;
    } else {
      // A word is registered only at its closing mark, so it must close on its own line;
      // SpMenu_KeepWordsAcrossLines sees to that.
      Gui_AddBlinkWord(gui, word.c_str(), wordX, y, BlinkColour(letter), kBlinkSecondColour, 1.0f, 0.25f);
      inWord = false;
    }
  }
  std::snprintf(label.label.text, sizeof label.label.text, "%s", shown.c_str());
}

int CountLineBreaks(const char* text) {
  int breaks = 0;
  for (const char* p = text; *p; ++p) breaks += *p == '\n';
  return breaks;
}

}  // namespace

void SpMenu_BriefingFrame() {
  GuiManager* gui = Gui();
  Gui_DrawBlinkWords(gui);
  if (gui->top) gui->top->dirty = 1;
}

// Closes a blinking word before each line break and opens it again after it, so that lines can be
// shown on their own. The given text is freed; the result is a new block, or null when the
// allocation fails.
char* SpMenu_KeepWordsAcrossLines(char* text) {
  std::string out;
  bool inWord = false;
  char letter = 'R';
  // The text ends at a zero or at a byte 0xFF, whichever comes first.
  for (size_t i = 0; text && text[i] && uint8_t(text[i]) != 0xFF; ++i) {
    const char c = text[i];
    if (c == '&') {
      out.push_back(c);
      // The colour letter is copied along with its opening mark and remembered for later line
      // breaks. A mark at the very end has no letter to copy.
      if (!inWord && text[i + 1] && uint8_t(text[i + 1]) != 0xFF) out.push_back(letter = text[++i]);
      inWord = !inWord;
    } else if (inWord && c == '\r' && text[i + 1] == '\n') {
      // "&Rred\r\nalert&" becomes "&Rred&\r\n&Ralert&".
      out += "&\r\n&";
      out.push_back(letter);
      ++i;
    } else {
      out.push_back(c);
    }
  }
  Mem_Free(text);
  char* copy = static_cast<char*>(Mem_Alloc("Briefing", out.size() + 1));
  if (copy) std::memcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}

void SpMenu_PrepareBriefingText() {
  GuiManager* gui = Gui();
  FreePreparedText();
  const char* text = Campaign_GetBriefingText();
  Gadget* region = gui->top ? Gui_FindGadgetRecord(gui->top->gadgets, "TextRegion") : nullptr;
  if (text && region) {
    // Side 0 uses font 1 and side 1 font 2. It is set on the region before the text is wrapped for
    // that gadget.
    const uint8_t font = uint8_t(Side() + 1);
    region->fontnumber = font;
    if (Gadget* solar = Gui_FindGadgetRecord(gui->top->gadgets, "SOLARSYSTEM")) solar->fontnumber = font;
    const int index = int(region - gui->top->gadgets);
    g_brief.text = SpMenu_KeepWordsAcrossLines(Gui_WordWrap(gui, text, region->width, index));
    // Tells SpMenu_ShowBriefingPage to note the gadget count anew and to begin at page 0.
    g_brief.firstPage = 1;
    Gui_SetBlinkFont(gui, index);
    SpMenu_ShowBriefingPage();
  }
  // Done even when there is no text or no region for it.
  ScheduleNarration();
}

void SpMenu_ShowBriefingPage() {
  GuiManager* gui = Gui();
  GuiPanel* panel = gui->top;
  if (!panel || !g_brief.text) return;
  Gadget* gadgets = panel->gadgets;
  const int regionIndex = Gui_FindGadget(gadgets, "TextRegion");
  if (regionIndex < 0) return;
  // The first page notes how many gadgets the panel has without line labels. Later pages cut the
  // count back to that, which drops the previous page's labels before new ones are added.
  if (g_brief.firstPage) {
    g_brief.gadgetCount = gadgets[0].header.count;
    g_brief.page = -1;
    g_brief.firstPage = 0;
  } else if (g_brief.gadgetCount <= gadgets[0].header.count) {
    gadgets[0].header.count = int16_t(g_brief.gadgetCount);
  }
  Gui_ClearBlinkWords(gui);
  const Gadget region = gadgets[regionIndex];
  Gui_UseGadgetFont(gadgets, regionIndex);
  const int lineHeight = Gfx_GetFontHeight() + 2;
  // A region 140 high with a font height of 12 has lines of 14 and so 10 to a page. At least one
  // line is kept, so that pages still advance in a very low region.
  const int lines = std::max(1, region.height / lineHeight);
  const int breaks = CountLineBreaks(g_brief.text);
  if (breaks < ++g_brief.page * lines) g_brief.page = 0;
  const bool more = breaks >= (g_brief.page + 1) * lines;
  // In that example pages 0 and 1 show MORE and page 2 offers the start again; a text with a
  // single page leaves the bar empty.
  Gui_SetGadgetText(gui, "MOREBAR", more ? "MORE..." : g_brief.page > 0 ? "BACK TO START" : "", kGadgetTextLength);
  Gui_SetGadgetColour(gui, "MOREBAR", SideColourOf(kSideGreen));
  const char* line = Env_SkipLines(g_brief.text, g_brief.page * lines);
  for (int k = 0; k < lines; ++k) {
    const char* end = line;
    while (*end && *end != '\n') ++end;
    // A carriage return before the line feed is left out of the shown length.
    const size_t length = size_t(end - line) - (end > line && end[-1] == '\r' ? 1 : 0);
    AddPageLine(gui, region, line, length, region.xpos + 5, region.ypos + lineHeight / 2 + k * lineHeight);
    // At the end of the text the pointer stays on the closing zero, so the page's remaining lines
    // become empty labels.
    line = *end ? end + 1 : end;
  }
  Gui_RequestRedraw(gui);
}

void SpMenu_OpenBriefing() {
  GameState& gs = *g_gameState;
  GuiManager* gui = Gui();
  const SideTable& sides = gs.gameData.sides;
  const uint8_t* info = gs.players[gs.localPlayer].info;
  const int side = info ? info[kNetInfoSide] : Side();
  char background[kBackgroundNameLength];
  std::snprintf(background, sizeof background, "mbrief%s", side < sides.count ? sides.records[side].nameprefix : "");
  GuiPanel* panel = Gui_OpenPanel(gui, "MSNBRIEF.GUI", GUI_NO_BACKGROUND);
  // The picture goes under the panel, which the GUI draws through it (as the other screens do).
  FrontEnd_SetBackground(background, 1, 1, 0);
  if (!panel) return;
  panel->handler = SpMenu_OnBriefing;
  panel->frameCallback = SpMenu_BriefingFrame;
  // A local copy is used because the next call changes the manager the palette comes from.
  uint8_t guiPalette[sizeof gui->guiPalette];
  Gui_GetGuiPalette(gui, guiPalette);
  Gui_SetPaletteRemap(gui, gs.gameData.palette, reinterpret_cast<const PaletteEntry*>(guiPalette));
  Gadget* gadgets = panel->gadgets;
  GadgetHeaderPart& header = gadgets[0].header;
  std::snprintf(header.crdefault, sizeof header.crdefault, "Start");
  std::snprintf(header.escdefault, sizeof header.escdefault, "PrevMenu");
  // With the bit cleared these labels can be activated, which SpMenu_OnBriefing needs for turning
  // pages.
  for (const char* name : {"MOREBAR", "TextRegion"}) Gui_GetLabel(gadgets, name)->attribs &= ~kClickThroughBit;
  Gui_SetGadgetActive(gui, "SOLARSYSTEM", 0);
  Gui_SetButtonStage(gui, "SHUTUP", 1);
  int low = 0, high = 0;
  WindRange(&low, &high);
  // A range of 3 to 8 gives 3 plus a remainder of 0 to 5; equal ends divide by 1. The 64-bit sum
  // keeps a wide range from overflowing.
  g_brief.wind = int(low + Rand_Next() % (int64_t(high) - low + 1));
  g_brief.windCountdown = Rand_Next() & 63;
  const char* planet = Campaign_GetPlanet();
  if (planet && std::strcmp(planet, "Lunar") == 0 && gs.settings.side == 1) planet = "Lunar2";
  const PlanetArt& art = PlanetFor(planet);
  Gadget* panorama = Gui_FindGadgetRecord(gadgets, "PANORAMA");
  Gadget* planetArea = Gui_FindGadgetRecord(gadgets, "PLANET");
  // If a gadget or the art is missing, no draw callbacks are set, and the panel opens without
  // wind, panorama and planet.
  if (panorama && planetArea && Gui_LoadPanelArt(gui, art.art)) {
    panorama->hot.hotArt = Anm_FindSequence(header.panelArt, art.panorama);
    panorama->hot.hotCallback = SpMenu_DrawPanorama;
    planetArea->hot.hotArt = Anm_FindSequence(header.panelArt, art.rotation);
    planetArea->hot.hotFrame = 0;
    Anm_StartSequence(&g_brief.planet, planetArea->hot.hotArt, 0);
    planetArea->hot.hotCallback = SpMenu_DrawPlanet;
  }
  g_brief.scroll = 0;
  // Both clocks start from now, so the first draw has no old time to catch up with.
  g_brief.nextScroll = g_brief.lastPlanetStep = Env_GetTicks();
  Gui_SetGadgetActive(gui, "SOLARSYSTEM", 0);
  // Must come before the text is prepared, since showing the first page already registers blinking
  // words.
  Gui_InitBlinkWords(gui, kBriefingBlinkWords);
  SpMenu_PrepareBriefingText();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL | GUI_NO_BACKGROUND);
  Game_SetCursor(kCursorArrow);
}

void SpMenu_DrawPanorama(GuiManager* gui, Gadget* gadget) {
  Surface* surface = PanelSurface(gui);
  if (!surface) return;
  if (--g_brief.windCountdown < 0) {
    int low = 0, high = 0;
    WindRange(&low, &high);
    // The wind drifts by -2 to +2 and stays in the mission's range: 7 with a drift of +2 in a
    // range of 3 to 8 becomes 8.
    g_brief.wind = std::clamp(g_brief.wind + Rand_Next() % 5 - 2, low, high);
    g_brief.windCountdown = Rand_Next() % 63;
  }
  if (Gadget* solar = Gui_FindGadgetRecord(gui->top->gadgets, "SOLARSYSTEM")) {
    const GfxRect r = RectOf(*solar);
    Gfx_FillRect(surface, &r, PanelColour(gui));
    GfxRect kept;
    // The clip rectangle belongs to the surface, so it is saved and put back for whatever is drawn
    // afterwards.
    Gfx_GetClipRect(surface, &kept);
    Gfx_SetClipRect(surface, r.left, r.top, r.right, r.bottom);
    Gui_UseGadgetFont(gui->top->gadgets, int(solar - gui->top->gadgets));
    Gfx_SetTextColours(SideColourOf(kSideText), Gfx_GetTextTransparentColour());
    char line[kGadgetTextLength];
    std::snprintf(line, sizeof line, "%s : %d", Vks_Translate("Wind Speed"), g_brief.wind);
    Gfx_DrawText(surface, line, r.left + 80, r.top + 20, -1);
    const int32_t gravity = g_gameState->campaign ? g_gameState->campaign->mapSettings.gravity : 0;
    std::snprintf(line, sizeof line, "%s : %.1f", Vks_Translate("Gravity"), gravity / kGravityScale);
    Gfx_DrawText(surface, line, r.left + 80, r.top + 40, -1);
    Gfx_SetClipRect(surface, kept.left, kept.top, kept.right, kept.bottom);
  }
  const AnmSequence* sequence = gadget->hot.hotArt;
  const int frames = Anm_SequenceFrameCount(sequence);
  int total = 0;
  for (int i = 0; i < frames; ++i) total += Anm_SequenceFrame(sequence, i)->width;
  // A total of 0 means there are no frames or only empty ones; the remainders and the drawing loop
  // below need a positive width.
  if (total > 0) {
    const uint32_t now = Env_GetTicks();
    // The signed difference stays right when the tick counter wraps. One pixel falls due every two
    // ticks, so being 7 ticks late moves the panorama by 4 pixels.
    while (int32_t(now - g_brief.nextScroll) >= 0) {
      g_brief.scroll = (g_brief.scroll + 1) % total;
      g_brief.nextScroll += 2;
    }
    const GfxRect r = RectOf(*gadget);
    GfxRect kept;
    Gfx_GetClipRect(surface, &kept);
    Gfx_SetClipRect(surface, r.left, r.top, r.right, r.bottom);
    // Starts scroll pixels left of the gadget and repeats the frames until the right edge is
    // passed; the clip rectangle cuts off what lies outside.
    for (int x = r.left - g_brief.scroll, i = 0; x <= r.right; i = (i + 1) % frames) {
      const AnmFrame* f = Anm_SequenceFrame(sequence, i);
      Anm_DrawFrame(surface, f, x + f->originX, r.top + f->originY);
      x += f->width;
    }
    Gfx_SetClipRect(surface, kept.left, kept.top, kept.right, kept.bottom);
  }
  // Drawn last, over the panorama, with the frame chosen by side.
  if (const AnmFrame* mask = Anm_SequenceFrame(Gui_FindArtSequence(gui, "Panmask"), Side())) Anm_DrawFrame(surface, mask, 0, 0);
  gui->top->dirty = 1;
}

void SpMenu_DrawPlanet(GuiManager* gui, Gadget* gadget) {
  Surface* surface = PanelSurface(gui);
  const uint32_t now = Env_GetTicks();
  // Within the same timer unit nothing has moved, so the planet is left as it is.
  if (!surface || now == g_brief.lastPlanetStep) return;
  // Narration that has ended by itself puts the button back to stage 0, as if it had been
  // silenced.
  if (!NarrationPlays() && Gui_GetButtonStage(gui, "SHUTUP") != 0) Gui_SetButtonStage(gui, "SHUTUP", 0);
  const GfxRect r = RectOf(*gadget);
  Gfx_FillRect(surface, &r, PanelColour(gui));
  // One frame for each timer unit gone by; a long pause does not replay the turns it missed.
  const uint32_t steps = std::min<uint32_t>(now - g_brief.lastPlanetStep, 256);
  for (uint32_t i = 0; i < steps; ++i) Anm_StepCursor(&g_brief.planet);
  g_brief.lastPlanetStep = now;
  if (const AnmFrame* f = Anm_CursorFrame(&g_brief.planet)) {
    gadget->hot.hotFrame = int16_t(g_brief.planet.frame);
    // Centres the frame in the gadget: an area 100 wide and a frame 60 wide leave 20 on the left,
    // to which the frame's origin is added.
    Anm_DrawFrame(surface, f, r.left + (gadget->width - f->width) / 2 + f->originX,
                  r.top + (gadget->height - f->height) / 2 + f->originY);
  }
  gui->top->dirty = 1;
}

void SpMenu_OnBriefing(GuiManager* gui) {
  if (gui->activated < 0) {
    // Closing releases the blinking words set up by SpMenu_OpenBriefing, along with the text.
    Gui_FreeBlinkWords(gui);
    FreePreparedText();
    return;
  }
  if (Gui_IsActivated(gui, "Start")) {
    Sound_PlayByName("BigButton");
    Game_SetCursor(kCursorWait);
    // Stopped on the way back too, so the stream does not go on into the next screen.
    StopNarration();
    FrontEnd_ClearScreen();
    Request() = kFrontEndStart;
  } else if (Gui_IsActivated(gui, "SHUTUP")) {
    Sound_PlayByName("Options");
    // Stage 0 means silence and stops the stream; another stage schedules the narration again
    // after its delay.
    if (Gui_GetButtonStage(gui, "SHUTUP") == 0) StopNarration();
    else ScheduleNarration();
    Sound_PlayByName("SmallButton");
    Gui_ConsumeActivation(gui);
  } else if (Gui_IsActivated(gui, "PrevMenu")) {
    StopNarration();
    Sound_PlayByName("Previous");
    FrontEnd_ClearScreen();
    Request() = kFrontEndBack;
    Game_SetCursor(kCursorWait);
  } else if ((Gui_IsActivated(gui, "TextRegion") || Gui_IsActivated(gui, "MOREBAR")) && g_brief.text) {
    Sound_PlayByName("More");
    // Moves on by a page and wraps to the start by itself, so both labels need only this call.
    SpMenu_ShowBriefingPage();
    Gui_RequestRedraw(gui);
    Gui_ConsumeActivation(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}
