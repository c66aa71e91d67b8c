/*
 * Drives the save and load screens, which share one layout and hide the gadgets they don't need.
 * Opening a screen lists the save files, reads each one's summary and shows a preview of the
 * selected game; the handlers then save, delete or load. The file-wide g_lists holds the names,
 * descriptions, side names and radar picture, and is emptied when a screen closes. A load checks
 * the summary first, then ends a running game, sets up the campaign and mission and leaves the
 * open bank in the game state for the rest of the load. Activations that stay unconsumed close the
 * screen.
 */
#include "ui/loadsave.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/bank.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/translate.h"
#include "graphics/surface.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/savegame.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/filelist.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "world/player.h"

namespace {

constexpr char kLayout[] = "LOADGAME.GUI";
constexpr char kFolder[] = "SAVEGAME";
constexpr char kInvalidSave[] = "Invalid savegame file";
constexpr int kTicksPerSecond = 30;
// A stored "Thumbs" string is accepted only at exactly this length.
constexpr int kProgressLetters = 25;

// The open screen's lists: "SAVEGAME NAMES", "SAVEGAME DESCS" and "SideList".
struct ScreenLists {
  std::vector<char> names;  // packed, each ended by a NUL
  std::vector<std::string> nameList;
  std::vector<char> descs;  // packed for "GAMES"
  int count = 0;
  std::vector<char> sides;  // kSideNameBytes each
  int sideCount = 0;
  Surface* preview = nullptr;
};
ScreenLists g_lists;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &Gs().gui; }

// The surface goes first, because the assignment only overwrites its pointer. Running it again on
// empty lists changes nothing.
void FreeLists() {
  Gfx_FreeSurface(g_lists.preview);
  g_lists = ScreenLists{};
}

// The name selected in "GAMES", or null when the list is empty.
const char* SelectedName(GuiManager* gui) {
  if (!gui->top) return nullptr;
  const int selected = Gui_GetListBox(gui->top->gadgets, "GAMES")->list.selected;
  if (selected < 0 || selected >= g_lists.count) return nullptr;
  return g_lists.nameList[size_t(selected)].c_str();
}

// Adds the folder only. Listed names are used as they come, while SaveTyped puts the extension on
// itself.
std::string GamePath(const char* name) { return std::string(kFolder) + "\\" + name; }

void SetText(GuiManager* gui, const char* name, const char* text) { Gui_SetGadgetText(gui, name, text, 0); }

void EmptyPreview(GuiManager* gui) {
  for (const char* name : {"GAMENAME", "SIDE", "DIFF", "MISSION", "CAMPAIGN", "GAMETYPE", "TIME"})
    SetText(gui, name, "");
}

// English words for the caller to translate; an unknown difficulty, such as the -1 for a missing
// item, shows as nothing.
const char* DifficultyText(int32_t difficulty) {
  switch (difficulty) {
    case 0: return "Easy";
    case 1: return "Medium";
    case 2: return "Hard";
    default: return "";
  }
}

// The translated "Skirmish (%d players)" when it holds that one number and no other
// conversion: the translation comes from data and becomes a format.
const char* SkirmishFormat() {
  static constexpr char kFormat[] = "Skirmish (%d players)";
  const char* translated = Vks_Translate(kFormat);
  const char* first = std::strchr(translated, '%');
  // Looking on from first + 2 rejects a second conversion: "%d of %s" would make snprintf read an
  // argument that isn't there, so it falls back to the English text.
  const bool one = first && first[1] == 'd' && !std::strchr(first + 2, '%');
  return one ? translated : kFormat;
}

// Fills the preview from an open summary. It needs the side names in g_lists, so
// LoadSave_ListSideNames has to run before the first preview.
void ShowPreview(GuiManager* gui, OrbaBank* bank) {
  char text[kGadgetTextLength];
  std::snprintf(text, sizeof text, "%.*s", kSaveDescriptionBytes - 1, bank->GetString("Description", ""));
  SetText(gui, "GAMENAME", text);
  // The earlier game's picture is freed before the pointer is replaced; a save without a radar
  // image leaves null, which hides the gadget and stops DrawPreview.
  Gfx_FreeSurface(g_lists.preview);
  g_lists.preview = bank->SelectBoxByName("Radar Image") ? Gfx_LoadSurface(bank) : nullptr;
  Gui_SetGadgetActive(gui, "RADAR", g_lists.preview ? 1 : 0);
  const int32_t players = bank->GetInt("Players", 0);
  const int32_t type = bank->GetInt("Gametype", 0);
  // A missing "Players" item reads as 0 too, so it shows question marks instead of a made-up
  // count.
  if (players == 0)
    std::snprintf(text, sizeof text, "???");
  else if (type == kGameTypeCampaign)
    std::snprintf(text, sizeof text, "%s", Vks_Translate("Single"));
  else
    std::snprintf(text, sizeof text, SkirmishFormat(), int(players));
  SetText(gui, "GAMETYPE", text);
  const bool campaign = type == kGameTypeCampaign;
  if (campaign) SetText(gui, "CAMPAIGN", Vks_Translate("Campaign"));
  Gui_SetGadgetActive(gui, "CAMPTEXT", campaign);
  Gui_SetGadgetActive(gui, "CAMPAIGN", campaign);
  SetText(gui, "MISSION", Vks_Translate(campaign ? "Mission" : "Map"));
  LoadSave_FormatGameTime(bank->GetInt("Game Time", 0), text, sizeof text);
  SetText(gui, "TIME", text);
  const int32_t side = bank->GetInt("Side", -1);
  const bool known = side >= 0 && side < g_lists.sideCount;
  // Names lie at fixed steps of kSideNameBytes, so side 1 starts that many bytes in. A missing
  // side reads as -1 and fails the range test.
  SetText(gui, "SIDE", known ? &g_lists.sides[size_t(side) * kSideNameBytes] : "???");
  SetText(gui, "DIFF", Vks_Translate(DifficultyText(bank->GetInt("Difficulty", -1))));
}

// Only for a game in progress; in the front end the keys stay on.
void KeysOffInGame(GuiManager* gui) {
  if (Gs().networkFlags & kNetFlagStartRequested) Gui_DisableKeys(gui);
}

// The summary's values that the set-up stores, checked before anything is changed.
struct SavedGame {
  int32_t type, side, difficulty, players;
  std::string campaign, mission, thumbs;
  bool betweenMissions;
};

// Copies the summary out of the bank and accepts it only if each value can be used by SetUpGame.
// It changes nothing but the bank's selected account, so a refusal leaves a running game
// untouched.
bool ReadSavedGame(OrbaBank* bank, SavedGame* out) {
  bank->SelectAccount("Summary");
  out->type = bank->GetInt("Gametype", 0);
  out->side = bank->GetInt("Side", 0);
  out->difficulty = bank->GetInt("Difficulty", 0);
  out->players = bank->GetInt("Players", 0);
  out->campaign = bank->GetString("Campaign", "");
  out->mission = bank->GetString("Mission", "");
  out->thumbs = bank->GetString("Thumbs", "");
  // The presence of the item is what counts, not its value.
  out->betweenMissions = bank->HasItem("BetweenMissions") != 0;
  if (out->type != kGameTypeCampaign && out->type != kGameTypeSkirmish) return false;
  const int32_t sides = Gs().gameData.sides.count;
  // With an empty side table there is no upper limit to test against, so only a negative side is
  // refused.
  if (out->side < 0 || (sides > 0 && out->side >= sides)) return false;
  if (out->difficulty < 0 || out->difficulty > 2) return false;
  // The player count matters to skirmish games alone, so a campaign save isn't refused for it.
  if (out->type == kGameTypeSkirmish && (out->players < 1 || out->players > kSkirmishSlots)) return false;
  // Both names are later handed to the campaign loader, so anything but a plain name is turned
  // away. The campaign may be empty, the mission may not.
  if (!out->campaign.empty() && !Files_IsPlainName(out->campaign)) return false;
  return !out->mission.empty() && Files_IsPlainName(out->mission);
}

// Slots without an info block are passed over.
void SetSlotSide(int slot, int side) {
  if (slot >= 0 && slot < kPlayerSlots && Gs().players[slot].info)
    Gs().players[slot].info[kNetInfoSide] = uint8_t(side);
}

// Steps 3 and 4 of a load: the campaign, the settings, the mission and the skirmish rules.
bool SetUpGame(OrbaBank* bank, const SavedGame& saved) {
  GameState& gs = Gs();
  Campaign_Create(saved.type);
  if (!saved.campaign.empty() && !Campaign_Load(saved.campaign.c_str())) return false;
  gs.settings.side = saved.side;
  gs.settings.difficulty = saved.difficulty;
  if (saved.type == kGameTypeCampaign) {
    SetSlotSide(0, saved.side);
    // The opponent takes side 1 against side 0, and side 0 against any other.
    SetSlotSide(1, saved.side == 0 ? 1 : 0);
  }
  if (!Campaign_SelectMission(saved.mission.c_str())) return false;
  if (gs.skirmishInfo) std::snprintf(gs.skirmishInfo->mapName, sizeof gs.skirmishInfo->mapName, "%s", saved.mission.c_str());
  if (saved.thumbs.size() == size_t(kProgressLetters))
    std::snprintf(gs.endGame.campaignProgress, sizeof gs.endGame.campaignProgress, "%s", saved.thumbs.c_str());
  else
    EndGame_ResetCampaignProgress();
  if (saved.type != kGameTypeSkirmish) return true;
  gs.playerCount = uint16_t(saved.players);
  if (!gs.skirmishInfo) return true;
  SkirmishInfo& s = *gs.skirmishInfo;
  // No account is selected here, so these reads rely on the one ReadSavedGame left selected. A
  // rule that the save lacks becomes 1.
  s.rules.commanderDeath = bank->GetInt("CommanderDeath", 1);
  s.location = bank->GetInt("Location", 1);
  s.rules.mapping = bank->GetInt("Mapping", 1);
  s.rules.lineOfSight = bank->GetInt("LineOfSight", 1);
  s.rules.losType = bank->GetInt("LineOfSightType", 1);
  return true;
}

void RefuseSave(GuiManager* gui) { Gui_MessageBox(gui, kInvalidSave, 320, 1, 0); }

// Works in a fixed order: check the save, end the running game, publish the bank, set up, close
// the panels. After a successful set-up the bank stays open in gs.loadSaveBank for the later steps
// of the load, except for a save made between missions, which closes it here.
void LoadSelected(GuiManager* gui) {
  const char* name = SelectedName(gui);
  if (!name) return RefuseSave(gui);
  // A copy of its own, because name points into g_lists and closing the panels empties that.
  const std::string path = GamePath(name);
  OrbaBank* bank = SaveGame_Open(path.c_str());
  SavedGame saved;
  // Everything the set-up needs is checked before a running game is ended for it.
  if (!bank || !ReadSavedGame(bank, &saved)) {
    SaveGame_Close(bank);
    return RefuseSave(gui);
  }
  GameState& gs = Gs();
  // Remembered now, since the session may be ended before the flag is set again further down.
  const bool running = gs.networkFlags & kNetFlagStartRequested;
  FrontEnd_ClearScreen();
  Game_SetCursor(kCursorWait);
  if (running) Gui_DisableKeys(gui);
  Sound_PlayByName("SMLBUTTON");
  std::snprintf(gs.loadSave.savePath, sizeof gs.loadSave.savePath, "%s", path.c_str());
  if (running) Game_EndSession();
  // Flag and bank are set after the old session has ended, so they belong to the new game alone.
  gs.gameFlags |= kGameFlagLoadingSave;
  gs.loadSaveBank = bank;
  if (!SetUpGame(bank, saved)) {
    // The shared pointer is cleared before the bank closes; otherwise the game state would hold a
    // closed bank.
    gs.loadSaveBank = nullptr;
    gs.gameFlags &= ~kGameFlagLoadingSave;
    SaveGame_Close(bank);
    return RefuseSave(gui);
  }
  gs.networkFlags |= kNetFlagStartRequested;
  Game_SetMode(kModeFrontEnd);
  // Every panel closes before the lists go: the screen's own close frees them.
  while (gui->top) Gui_ClosePanel(gui);
  // Such a save holds no battle to resume: the start request is taken back, the bank closed and
  // the front end sent to the briefing.
  if (saved.type == kGameTypeCampaign && saved.betweenMissions) {
    gs.networkFlags |= kNetFlagBetweenMissions;
    gs.loadSaveBank = nullptr;
    SaveGame_Close(bank);
    gs.networkFlags &= ~kNetFlagStartRequested;
    Game_SetMode(kModeFrontEnd);
    FrontEnd_SetMainState(kFrontEndBriefingLoaded);
  }
  FrontEnd_ClearScreen();
}

// Expects a name that LoadSave_OnSaveScreen has already checked and does no checking itself. "Base
// 2" becomes SAVEGAME\Base 2.SAV, and the typed text is handed on to the summary as well. An empty
// name writes nothing.
void SaveTyped(GuiManager* gui) {
  char typed[kGadgetTextLength] = {};
  Gui_GetGadgetText(gui, "GAMENAME", typed);
  if (!typed[0]) return;
  GameState& gs = Gs();
  std::snprintf(gs.loadSave.savePath, sizeof gs.loadSave.savePath, "%s\\%s.SAV", kFolder, typed);
  SaveGame_WriteSummary(gs.loadSave.savePath, typed, int32_t(Sys_CalendarTime()));
}

// The preview's minimap picture in the picture gadget "RADAR", from the gadget's top left and
// cut to the gadget and the panel. The GUI draws no picture gadget itself and every redraw of
// the panel paints its background over the place, so the picture goes into the panel's surface
// each frame.
void DrawPreview() {
  GuiManager* gui = Gui();
  GuiPanel* top = gui->top;
  const Surface* picture = g_lists.preview;
  Surface* surface = top ? top->gadgets[0].header.surface : nullptr;
  if (!surface || !picture) return;
  const Gadget* radar = Gui_FindGadgetRecord(top->gadgets, "RADAR");
  if (!radar || !radar->active) return;
  const Surface& panel = *surface;
  const int32_t x = radar->xpos, y = radar->ypos;
  // Right and bottom are inclusive, hence the - 1. A picture 128 wide in a gadget 100 wide at x 20
  // gives columns 20 to 119 when the panel is wide enough. At x -5 the left edge moves to 0, and
  // part starts at column 5 of the picture.
  const GfxRect shown{std::max(x, 0), std::max(y, 0),
                      std::min({x + std::min<int32_t>(picture->width, radar->width), panel.width}) - 1,
                      std::min({y + std::min<int32_t>(picture->height, radar->height), panel.height}) - 1};
  // A gadget wholly outside the panel leaves an inverted rectangle, and nothing is drawn.
  if (shown.right < shown.left || shown.bottom < shown.top) return;
  const GfxRect part{shown.left - x, shown.top - y, shown.right - x, shown.bottom - y};
  const GfxPoint at{shown.left, shown.top};
  Gfx_BlitRect(surface, picture, &part, &at);
  Gui_InvalidateTopPanel(gui);
}

// Comes after LoadSave_ListGames, as the summary needs the rows. Side names are read before the
// first preview, which is shown by hand because the callback answers only later changes of the
// selection.
void SetUpLists(GuiManager* gui) {
  gui->top->frameCallback = DrawPreview;
  LoadSave_ListSideNames(&g_lists.sideCount);
  Gui_GetListBox(gui->top->gadgets, "GAMES")->list.changeCallback = LoadSave_ShowGameSummary;
  LoadSave_ShowGameSummary(gui, nullptr);
  Gui_SetPanelTakesKeys(gui, 1);
  FrontEnd_ShadowLabels();
}

}  // namespace

int LoadSave_IsValidSaveName(const char* name) {
  const size_t length = std::strlen(name);
  // Room for the folder, the separator and the extension in the save path.
  if (length == 0 || length + sizeof kFolder + 5 > size_t(kSavePathBytes)) return 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Dots, separators and bytes from 128 up all fail here; testing the range first keeps the
    // answer from depending on the locale's letters.
    if (c >= 128 || !(std::isalnum(c) || c == ' ' || c == '\'' || c == '_')) return 0;
  }
  return Files_IsPlainName(name) ? 1 : 0;
}

// 200000 ticks at 30 a second give 1 hour, 111 % 60 = 51 minutes and 6666 % 60 = 6 seconds:
// "01:51:06". Negative times show as zero, and hours run on past 24.
void LoadSave_FormatGameTime(int32_t ticks, char* buffer, int size) {
  const int32_t t = ticks < 0 ? 0 : ticks;
  const int32_t hours = t / (kTicksPerSecond * 3600);
  std::snprintf(buffer, size_t(size), "%02d:%02d:%02d", int(hours), int(t / (kTicksPerSecond * 60) % 60),
                int(t / kTicksPerSecond % 60));
}

// Copies the names into fixed-size records, first letter as it stands and the rest in lower case,
// so "ARM" becomes "Arm". The count is kept within 0 to kMaxSides. The returned pointer belongs to
// g_lists and is null without sides.
const char* LoadSave_ListSideNames(int* count) {
  const SideTable& table = Gs().gameData.sides;
  const int n = table.count < 0 ? 0 : (table.count > kMaxSides ? kMaxSides : table.count);
  g_lists.sides.assign(size_t(n) * kSideNameBytes, 0);
  for (int i = 0; i < n; ++i) {
    char* out = &g_lists.sides[size_t(i) * kSideNameBytes];
    std::snprintf(out, kSideNameBytes, "%s", table.records[i].name);
    for (int k = 1; out[k]; ++k) out[k] = char(std::tolower(static_cast<unsigned char>(out[k])));
  }
  g_lists.sideCount = n;
  if (count) *count = n;
  return n ? g_lists.sides.data() : nullptr;
}

// Rebuilds the lists from the folder and fills "GAMES". A file that won't open or has no
// description is left out of all three lists, which keeps rows and names in step. The result
// points into g_lists and is null when no game is listed.
const char* LoadSave_ListGames(int* count) {
  GuiManager* gui = Gui();
  g_lists.names.clear();
  g_lists.nameList.clear();
  g_lists.descs.clear();
  g_lists.count = 0;
  const std::string mask = std::string(kFolder) + "\\*.SAV";
  std::vector<char> listed;
  if (File_CountMatches(mask.c_str(), 0) > 0) {
    listed.assign(kFileNamesBytes, 0);
    const int n = Gui_ListFiles(mask.c_str(), listed.data(), nullptr, 0, 0, 2);
    const char* p = listed.data();
    // Walks the packed names by their length plus the NUL, and stops early at an empty one.
    for (int i = 0; i < n && *p; ++i, p += std::strlen(p) + 1) {
      OrbaBank* bank = SaveGame_OpenSummary(GamePath(p).c_str());
      if (bank && bank->HasItem("Description")) {
        char desc[kSaveDescriptionBytes];
        std::snprintf(desc, sizeof desc, "%s", bank->GetString("Description", ""));
        g_lists.descs.insert(g_lists.descs.end(), desc, desc + std::strlen(desc) + 1);
        g_lists.names.insert(g_lists.names.end(), p, p + std::strlen(p) + 1);
        g_lists.nameList.emplace_back(p);
      }
      SaveGame_Close(bank);
    }
  }
  g_lists.count = int(g_lists.nameList.size());
  // One more NUL ends the packed block and gives the list box a readable empty string when there
  // are no games.
  g_lists.descs.push_back(0);
  Gui_SetListBoxItems(gui, "GAMES", g_lists.descs.data(), g_lists.count, nullptr);
  if (count) *count = g_lists.count;
  return g_lists.count ? g_lists.names.data() : nullptr;
}

// Also the change callback of "GAMES", hence the gadget parameter it doesn't use. The bank is
// opened for this one reading and closed again, so no save file stays open while the player
// browses.
void LoadSave_ShowGameSummary(GuiManager* gui, Gadget*) {
  const char* name = SelectedName(gui);
  OrbaBank* bank = name ? SaveGame_OpenSummary(GamePath(name).c_str()) : nullptr;
  if (bank)
    ShowPreview(gui, bank);
  else
    EmptyPreview(gui);
  SaveGame_Close(bank);
  Gui_RequestRedraw(gui);
}

void LoadSave_OpenSaveScreen() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  gs.clock.clockFlags |= kClockPaused;
  GuiPanel* panel = Gui_OpenPanel(gui, kLayout, GUI_DIM_BENEATH | GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = LoadSave_OnSaveScreen;
  FrontEnd_SetBackground("DSAVEGAME2", 0, 1, 0);
  // The folder is created before anything is listed or written, so a first save has somewhere to
  // go.
  File_CreatePath(kFolder);
  int count = 0;
  LoadSave_ListGames(&count);
  SetText(gui, "TITLE", Vks_Translate("Save Game"));
  if (count == 0) Gui_SetGadgetActive(gui, "DELETE", 0);
  Gui_GetTextInput(gui->top->gadgets, "GAMENAME")->attribs |= 0x2u;
  SetUpLists(gui);
  Gui_SetFocusByName(gui, "GAMENAME");
  Gui_SetGadgetActive(gui, "LoadGame", 0);
  Gui_RequestRedraw(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
}

void LoadSave_OpenLoadScreen() {
  GameState& gs = Gs();
  GuiManager* gui = Gui();
  GuiPanel* panel = Gui_OpenPanel(gui, kLayout, GUI_DIM_BENEATH | GUI_CENTRE | GUI_NO_BACKGROUND);
  if (!panel) return;
  panel->handler = LoadSave_OnLoadScreen;
  FrontEnd_SetBackground("DLOADGAME2", 0, 1, 0);
  int count = 0;
  LoadSave_ListGames(&count);
  if (count == 0) {
    // The empty screen closes before the message appears, because Gui_ClosePanel acts on whichever
    // panel is on top.
    Gui_ClosePanel(gui);
    Gui_MessageBox(gui, "There are no saved games to choose from", 320, 1, 0);
    return;
  }
  Gui_SetGadgetActive(gui, "DELETE", 0);
  Gui_SetGadgetActive(gui, "GAMENAME", 0);
  SetUpLists(gui);
  Gui_SetGadgetActive(gui, "SaveGame", 0);
  Gui_RequestRedraw(gui);
  Gui_BuildPanel(gui, GUI_REDRAW_ALL);
  // Paused only once the screen is really up; the early returns above leave the clock as it was.
  gs.clock.clockFlags |= kClockPaused;
}

// "CANCEL" and a save leave the activation unconsumed, so they close the screen, while deleting, a
// refused name and other gadgets keep it open. An empty name passes the check, writes nothing and
// still closes.
void LoadSave_OnSaveScreen(GuiManager* gui) {
  if (gui->activated < 0) return FreeLists();
  if (Gui_IsActivated(gui, "CANCEL")) {
    KeysOffInGame(gui);
    Sound_PlayByName("Previous");
  } else if (Gui_IsActivated(gui, "DELETE")) {
    Sound_PlayByName("SmallButton");
    // After the last game is deleted the button stays shown with nothing to delete.
    if (const char* name = SelectedName(gui)) {
      File_Delete(GamePath(name).c_str());
      // The list is rebuilt before the summary is shown, so the preview follows the new selection
      // and not the deleted file.
      LoadSave_ListGames(nullptr);
      LoadSave_ShowGameSummary(gui, nullptr);
    }
    Gui_ConsumeActivation(gui);
  } else if (Gui_IsActivated(gui, "GAMES") || Gui_IsActivated(gui, "LOAD") || Gui_IsActivated(gui, "GAMENAME")) {
    char typed[kGadgetTextLength] = {};
    Gui_GetGadgetText(gui, "GAMENAME", typed);
    // The typed name becomes a file name: anything but a plain name keeps the screen open.
    if (typed[0] && !LoadSave_IsValidSaveName(typed)) {
      Sound_PlayByName("Previous");
      Gui_ConsumeActivation(gui);
      Gui_MessageBox(gui, "Invalid savegame name", 320, 1, 0);
      return;
    }
    KeysOffInGame(gui);
    Sound_PlayByName("smlbutton");
    SaveTyped(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}

void LoadSave_OnLoadScreen(GuiManager* gui) {
  if (gui->activated < 0) return FreeLists();
  if (Gui_IsActivated(gui, "CANCEL")) {
    KeysOffInGame(gui);
    // The closing call empties the lists again, which by then does nothing.
    FreeLists();
    Sound_PlayByName("Previous");
  } else if (Gui_IsActivated(gui, "LOAD") || Gui_IsActivated(gui, "GAMES")) {
    // The screen stays after a refusal; a load closes every panel itself.
    Gui_ConsumeActivation(gui);
    LoadSelected(gui);
  } else {
    Gui_ConsumeActivation(gui);
  }
}
