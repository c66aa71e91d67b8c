/*
 * Runs the panels laid over a game in progress, from the game menu down to the question that ends
 * the session. An opening function loads a layout, attaches a handler and fills the gadgets by
 * name; the handler then gets the activations. A handler that returns with the activation still
 * pending lets the manager close its panel, while consuming it keeps the panel open. A negative
 * activation is the closing call, where the game menu and the briefing undo what their opening set
 * up. The exit mode passes through shared state from the button pressed to the question and its
 * answer.
 */
#include "ui/gamemenu.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio/audiomanager.h"
#include "audio/sound.h"
#include "foundation/archive.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/gui/widgets.h"
#include "ui/loadsave.h"
#include "ui/options.h"
#include "world/gamedata.h"
#include "world/player.h"

namespace {

// Shared by the help panel and the game settings summary, so a change here moves both.
constexpr uint32_t kHelpFlags = GUI_BUILD | GUI_NO_BACKGROUND | GUI_DIM_BENEATH | GUI_CENTRE_RIGHT_OF_BAR;
constexpr uint32_t kScreenLobbyLaunch = 0x10;
constexpr int kBriefingBlinkWords = 15;
constexpr int kRestartCursor = 19;
constexpr int kMusicMoodExit = 4;
constexpr uint32_t kClickThroughBit = 0x10;  // attribs bit cleared on the briefing's text gadgets
constexpr int kTextChars = 128;

GameState& Gs() { return *g_gameState; }
GuiManager* Gui() { return &g_gameState->gui; }
bool Multiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }
bool LobbyLaunch() { return (Gs().screenFlags & kScreenLobbyLaunch) != 0; }

void PauseCd(int pause) {
  if (AudioManager* audio = Gs().header.audioManager) audio->PauseCd(pause);
}

// Touches only the paused bit; the other clock flags keep their values.
void SetPaused(bool paused) {
  uint16_t& flags = Gs().clock.clockFlags;
  flags = uint16_t(paused ? flags | kClockPaused : flags & ~kClockPaused);
}

// Returns null when the panel could not be opened. Callers stop there, because the calls by name
// that follow would otherwise act on whichever panel is on top.
GuiPanel* Open(const char* file, uint32_t flags, GuiHandler handler) {
  GuiPanel* panel = Gui_OpenPanel(Gui(), file, flags);
  if (panel) panel->handler = handler;
  return panel;
}

// The sound; the handler then returns without consuming, so the manager closes the panel.
void PlayAndClose(const char* sound) { Sound_PlayByName(sound); }

// A null sound keeps the panel open silently, which is how the handlers ignore gadgets they don't
// know.
void Keep(const char* sound) {
  if (sound) Sound_PlayByName(sound);
  Gui_ConsumeActivation(Gui());
}

// The limit matters only if the gadget is a text input; buttons and labels are cut at the gadget's
// own text length.
void SetText(const char* name, const char* text) { Gui_SetGadgetText(Gui(), name, text, kTextChars); }

}  // namespace

// If the layout can't be opened, nothing has been paused yet, so the early return leaves the game
// running as it was.
void Options_OpenGameMenu() {
  GuiManager* gui = Gui();
  if (!Open("ARMOPT.GUI", GUI_DIM_BENEATH, Options_OnGameMenu)) return;
  const int type = Campaign_GetGameType();
  if (type == kGameTypeMultiplayer) {
    Gui_SetButtonGrayed(gui, "SAVEGAME", 1);
    Gui_SetButtonGrayed(gui, "LOADGAME", 1);
  }
  // Matches the handler: outside a campaign this button leads to the game settings instead of the
  // briefing, so its text changes too.
  if (type == kGameTypeSkirmish || type == kGameTypeMultiplayer) SetText("MISSION", Vks_Translate("Settings"));
  Gui_EnableKeys(gui);
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, 0);
  // A multiplayer game keeps its clock running behind the menu; the CD is paused in both cases.
  if (type != kGameTypeMultiplayer) SetPaused(true);
  PauseCd(1);
}

void Options_OnGameMenu(GuiManager* gui) {
  GameState& gs = Gs();
  // The closing call mirrors the opening: keys, clock and CD are given back, and the bit by which
  // the menu holds the game is cleared.
  if (gui->activated < 0) {
    Gui_DisableKeys(gui);
    Options_EndSlide();
    // The clock restarts only while the mode is still in-game, and not in multiplayer, where the
    // menu did not stop it.
    if (gs.gameMode == kModeInGame && !Multiplayer()) SetPaused(false);
    gs.inGameFlags &= uint16_t(~kInGameMenuHolds);
    PauseCd(0);
    return;
  }
  if (Gui_IsActivated(gui, "LOADGAME")) {
    // The activation is consumed before the next panel opens, so the game menu stays open beneath
    // it and is there again when that panel closes.
    Keep("Options");
    LoadSave_OpenLoadScreen();
  } else if (Gui_IsActivated(gui, "SAVEGAME")) {
    Keep("Options");
    LoadSave_OpenSaveScreen();
  } else if (Gui_IsActivated(gui, "PREFS")) {
    Keep("Options");
    Options_OpenOptionsMenu();
  } else if (Gui_IsActivated(gui, "HELP")) {
    Keep("Options");
    Options_OpenHelp();
  } else if (Gui_IsActivated(gui, "MISSION")) {
    Keep("Options");
    if (Campaign_GetGameType() == kGameTypeCampaign) {
      Options_OpenBriefing();
    } else {
      Options_OpenGameSettings();
    }
  } else if (Gui_IsActivated(gui, "EXIT")) {
    Keep("Options");
    Options_OpenExitMenu();
  } else if (Gui_IsActivated(gui, "OK")) {
    PlayAndClose("Options");
  } else {
    Keep(nullptr);
  }
}

// Help.

void Options_OpenHelp() {
  GuiPanel* panel = Open("HELP.GUI", kHelpFlags, Options_OnHelp);
  if (!panel) return;
  FrontEnd_SetBackground("dhelp", 0, 0, 0);
  // Must be taken before the first page is filled, since each filling cuts the gadget list back to
  // this count.
  Gs().gameMenu.helpGadgetCount = panel->gadgets[0].header.count;
  Options_FillHelpPage(panel, 0, kHelpRowsPerPage);
  Gui_SetPanelTakesKeys(Gui(), 1);
}

void Options_FillHelpPage(GuiPanel* panel, int page, int rows) {
  if (!panel) return;
  // Rows are appended behind the layout's own gadgets, so restoring the count drops the previous
  // page. This happens before the file is read: without the file or its block the panel simply has
  // no rows.
  panel->gadgets[0].header.count = int16_t(Gs().gameMenu.helpGadgetCount);
  char path[kGameDataPathMax];
  VksDocument doc;
  if (GameData_MakePath(path, "gamedata", "help", nullptr) && Vks_LoadFile(&doc, path) &&
      Vks_SelectBlock(&doc, "Help")) {
    const VksNode* block = Vks_GetCursor(&doc);
    // With 17 rows, page 1 covers Line17 to Line33. A missing key is skipped without advancing y,
    // so the rows close up; a full page runs from y 50 to 338.
    int y = 50;
    for (int line = page * rows; line < page * rows + rows; ++line) {
      char key[24], value[kTextChars];
      std::snprintf(key, sizeof key, "Line%d", line);
      if (!Vks_CopyString(block, value, key, sizeof value, nullptr)) continue;
      // The key column ends at the first '|' after the first character; a value that starts
      // with '|' has an empty key column and its text from the third character on.
      const char* text = "";
      // For "|-Scroll" the key column becomes one space and the text "Scroll". An empty value
      // takes neither branch, because searching from its second character would start beyond the
      // terminator.
      if (value[0] == '|') {
        const bool more = value[1] != '\0';  // a lone "|" has no third character to point at
        value[0] = ' ';
        value[1] = '\0';
        if (more) text = value + 2;
      } else if (char* bar = value[0] ? std::strchr(value + 1, '|') : nullptr) {
        *bar = '\0';
        // "F2|Options" splits here into the key column "F2" and the text "Options"; without a bar
        // the whole value stays in the key column.
        text = bar + 1;
      }
      Gui_AddLabel(panel, "TEXT", Vks_Translate(value), 40, y, 78, 1);
      Gui_AddLabel(panel, "TEXT", Vks_Translate(text), 125, y, 300, 1);
      y += 18;
    }
  }
  Gui_RequestRedraw(Gui());
}

void Options_OnHelp(GuiManager* gui) {
  if (gui->activated < 0) return;
  if (Gui_IsActivated(gui, "OK")) {
    PlayAndClose("Options");
  } else if (Gui_IsActivated(gui, "Page")) {
    Keep("Options");
    // The stage of the button serves directly as the page number, counted from 0.
    Options_FillHelpPage(gui->top, Gui_GetButtonStage(gui, "Page"), kHelpRowsPerPage);
  } else {
    Keep(nullptr);
  }
}

// Exit menu, exit question and window close.

void Options_OpenExitMenu() {
  GuiManager* gui = Gui();
  if (!Open("EXITMENU.GUI", GUI_DIM_BENEATH | GUI_CENTRE_RIGHT_OF_BAR, Options_OnExitMenu)) return;
  const int type = Campaign_GetGameType();
  // Only campaign and skirmish games can be restarted. Otherwise, a game launched from a lobby
  // loses the main menu button and leaves just the way out of the program.
  if (type == kGameTypeCampaign || type == kGameTypeSkirmish) {
    Gui_SetGadgetActive(gui, "RESTART", 1);
    SetText("RESTART", Vks_Translate("Restart"));
  } else if (LobbyLaunch()) {
    Gui_SetGadgetActive(gui, "MAINMENU", 0);
  }
  Gui_SetPanelTakesKeys(gui, 1);
}

void Options_OnExitMenu(GuiManager* gui) {
  if (gui->activated < 0) return;
  Sound_PlayByName("Options");
  const bool toMenu = Gui_IsActivated(gui, "MAINMENU");
  if (toMenu || Gui_IsActivated(gui, "EXITGAME")) {
    // Set before the question opens, because both its title and its handler read the mode. The
    // exit menu closes first, so the question takes its place instead of lying on top of it.
    Gs().gameMenu.exitMode = toMenu ? kExitToMainMenu : kExitToWindows;
    Gui_ClosePanel(gui);
    Options_AskExit();
  } else if (Gui_IsActivated(gui, "RESTART")) {
    Gui_ClosePanel(gui);
    Options_OpenRestartScreen();
  } else if (!Gui_IsActivated(gui, "CANCEL")) {
    Gui_ConsumeActivation(gui);
  }
}

void Options_AskExit() {
  GuiManager* gui = Gui();
  GuiPanel* panel = Open("YESORNO.GUI", GUI_CENTRE_RIGHT_OF_BAR, Options_OnExitQuestion);
  if (!panel) return;
  Gui_SetPanelTakesKeys(gui, 1);
  // Both defaults name the "No" button, so neither of them can end the game by accident.
  GadgetHeaderPart& header = panel->gadgets[0].header;
  std::snprintf(header.crdefault, sizeof header.crdefault, "%s", "CHOICE2");
  std::snprintf(header.escdefault, sizeof header.escdefault, "%s", "CHOICE2");
  SetText("CHOICE1", Vks_Translate("Yes"));
  SetText("CHOICE2", Vks_Translate("No"));
  // The main menu wording is tested first; the lobby wording applies only when the exit leads out
  // of the program.
  const char* title = Gs().gameMenu.exitMode == kExitToMainMenu ? "Surrender this battle and return to main menu?"
                      : LobbyLaunch()                           ? "Exit the Battle"
                                                                : "Surrender this battle and exit to Windows?";
  SetText("TITLE", Vks_Translate(title));
}

void Options_OnExitQuestion(GuiManager* gui) {
  if (gui->activated < 0) return;
  Sound_PlayByName("Exit");
  // Returning with the activation pending closes the question and leaves the game as it was.
  if (Gui_IsActivated(gui, "CHOICE2")) return;
  if (!Gui_IsActivated(gui, "CHOICE1")) {
    Gui_ConsumeActivation(gui);
    return;
  }
  GameState& gs = Gs();
  if (gs.header.audioManager) gs.header.audioManager->SetMusicMood(kMusicMoodExit);
  if (gs.gameMenu.exitMode == kExitToMainMenu) {
    // The session ends while the game is still the current mode; the menus, the screen and the
    // switch to the front end follow in that order.
    Game_EndSession();
    Game_CloseMenus(1);
    // The question closes now unless closing the menus took it already (the activation is gone then).
    if (gui->activated >= 0 && gui->top) Gui_ClosePanel(gui);
    FrontEnd_ClearScreen();
    Game_SetMode(kModeStartFrontEnd);
  } else {
    gs.gameFlags |= kGameFlagGameOver;
    Game_QuitFromGame();
  }
}

void Options_AskExitToWindows() {
  Gs().gameMenu.exitMode = kExitToWindows;
  Options_AskExit();
}

// Restart.

void Options_OpenRestartScreen() {
  GuiManager* gui = Gui();
  if (!Open("RESTART.GUI", GUI_CENTRE_RIGHT_OF_BAR, Options_OnRestartScreen)) return;
  FrontEnd_SetBackground("drestart", 0, 0, 0);
  // A layout without this gadget gives width 0 and passes the index -1 on to the wrapping.
  const int index = Gui_FindGadget(gui->top->gadgets, "MISSIONNAME");
  const int width = index > 0 ? gui->top->gadgets[index].width : 0;
  if (char* wrapped = Gui_WordWrap(gui, Campaign_GetMissionName(), width, index)) {
    // Only the first line goes to "MISSIONNAME"; the rest goes to "MISSIONNAME1". Skipping the
    // whole run of break characters makes a CR LF pair count as one break.
    char* second = std::strpbrk(wrapped, "\r\n");
    if (second) {
      *second++ = '\0';
      while (*second == '\r' || *second == '\n') ++second;
      SetText("MISSIONNAME1", second);
    }
    SetText("MISSIONNAME", wrapped);
    // The wrapped block belongs to this function and can go now, as setting a gadget's text copies
    // it.
    Mem_Free(wrapped);
  }
  SpMenu_ShowDifficulty();
  Gui_SetPanelTakesKeys(gui, 1);
  Gui_BuildPanel(gui, 0);
  Game_SetCursor(kRestartCursor);
}

void Options_OnRestartScreen(GuiManager* gui) {
  if (gui->activated < 0) return;
  Sound_PlayByName("Options");
  if (Gui_IsActivated(gui, "RESTART")) {
    const int type = Campaign_GetGameType();
    if (type == kGameTypeCampaign || type == kGameTypeSkirmish) {
      GameData_MountArchives();
      GameState& gs = Gs();
      // The stage chosen on the button reaches the settings only here, together with the restart
      // flag, so "CANCEL" leaves the difficulty unchanged.
      gs.settings.difficulty = Gui_GetButtonStage(gui, "Difficulty");
      gs.restartFlag = 1;
    }
  } else if (Gui_IsActivated(gui, "Difficulty")) {
    Keep("Options");
  } else if (!Gui_IsActivated(gui, "CANCEL")) {
    Gui_ConsumeActivation(gui);
  }
}

// Game settings.

namespace {

constexpr uint16_t kNetInfoCheatsBit = 0x2000;  // of the host's option word

// An index outside the list gives an empty string: with three words, 3 and -1 both do. The sign is
// tested before the conversion to an unsigned size.
const char* Pick(int index, std::initializer_list<const char*> words) {
  return index >= 0 && size_t(index) < words.size() ? words.begin()[index] : "";
}

const char* Allowed(bool allowed) { return allowed ? "Allowed" : "Disallowed"; }

// One row of the summary: the translated name and value, 18 pixels below the last.
void AddSettingRow(GuiPanel* panel, int* y, const char* name, const char* value, bool translateValue = true) {
  Gui_AddLabel(panel, "TEXT", Vks_Translate(name), 18, *y, 110, 1);
  Gui_AddLabel(panel, "TEXT", translateValue ? Vks_Translate(value) : value, 140, *y, 120, 1);
  *y += 18;
}

}  // namespace

void Options_OpenGameSettings() {
  GuiPanel* panel = Open("GAMEOPTIONS.GUI", kHelpFlags, Options_OnGameSettings);
  if (!panel) return;
  FrontEnd_SetBackground("GameSettings", 0, 0, 0);
  GameState& gs = Gs();
  const bool multi = Multiplayer();
  // In multiplayer the values come from the host's info words. Without a valid host slot the host
  // stays null, and options, metal and energy read as 0.
  const int hostSlot = Net_FindHostPlayer();
  const Player* host = hostSlot >= 0 && hostSlot < kPlayerSlots ? &gs.players[hostSlot] : nullptr;
  const uint16_t hostOptions = host ? Player_GetInfoWord(host, kNetInfoOptions) : 0;
  // In the other modes the resources come from the local player's skirmish slot, or show as 0 when
  // there is none.
  const SkirmishSlot* slot =
      gs.skirmishInfo && gs.localPlayer < kSkirmishSlots ? &gs.skirmishInfo->slots[gs.localPlayer] : nullptr;
  const uint16_t mapFlags = gs.map.flags;
  int y = 90;
  AddSettingRow(panel, &y, "Commander Death:",
                Pick(gs.settings.commanderDeathRule, {"Game Continues", "Game Ends", "Deathmatch"}));
  const bool fixed = multi ? (hostOptions & kNetInfoFixedStartBit) != 0 : gs.skirmishInfo && gs.skirmishInfo->location;
  AddSettingRow(panel, &y, "Starting Locations:", fixed ? "Fixed" : "Random");
  AddSettingRow(panel, &y, "Mapping Mode:", mapFlags & 0x1 ? "Mapped" : "Unmapped");
  // Bit 0x4 counts only when 0x2 is set: flags 0x6 give "True", 0x2 gives "Circular", and 0x4
  // alone still gives "Permanent".
  AddSettingRow(panel, &y, "Line of Sight:", !(mapFlags & 0x2) ? "Permanent" : mapFlags & 0x4 ? "True" : "Circular");
  if (multi) {
    AddSettingRow(panel, &y, "Cheat Codes:", Allowed(hostOptions & kNetInfoCheatsBit));
    AddSettingRow(panel, &y, "Watching:", Allowed(hostOptions & kNetInfoAllowWatchBit));
  } else {
    AddSettingRow(panel, &y, "Difficulty:", Pick(gs.settings.difficulty, {"Easy", "Medium", "Hard"}));
  }
  AddSettingRow(panel, &y, "Map:", Campaign_GetMissionName());
  char number[16];
  // The host's word counts in hundreds, so 10 is shown as 1000; the skirmish slot holds the amount
  // itself.
  const int32_t metal = multi ? (host ? Player_GetInfoWord(host, kNetInfoStartMetal) * 100 : 0) : slot ? slot->metal : 0;
  std::snprintf(number, sizeof number, "%d", int(metal));
  // Digits are passed untranslated; the name of the row still goes through the translation.
  AddSettingRow(panel, &y, "Starting Metal:", number, false);
  const int32_t energy =
      multi ? (host ? Player_GetInfoWord(host, kNetInfoStartEnergy) * 100 : 0) : slot ? slot->energy : 0;
  std::snprintf(number, sizeof number, "%d", int(energy));
  AddSettingRow(panel, &y, "Starting Energy:", number, false);
  std::snprintf(number, sizeof number, "%d", int(gs.settings.gameUnitLimit));
  AddSettingRow(panel, &y, "Max Units:", number, false);
  Gui_SetPanelTakesKeys(Gui(), 1);
  Gui_BuildPanel(Gui(), 0);
}

void Options_OnGameSettings(GuiManager* gui) {
  if (gui->activated < 0) return;
  if (Gui_IsActivated(gui, "OK")) {
    PlayAndClose("Options");
  } else {
    Keep(nullptr);
  }
}

// Briefing.

void Options_OpenBriefing() {
  GuiManager* gui = Gui();
  if (!Open("BRIEFING.GUI", 0, Options_OnBriefing)) return;
  gui->top->frameCallback = SpMenu_BriefingFrame;
  // Either gadget may be absent from the layout; the handler turns the page for both.
  for (const char* name : {"MOREBAR", "TextRegion"})
    if (Gadget* g = Gui_FindGadgetRecord(gui->top->gadgets, name)) g->attribs &= ~kClickThroughBit;
  FrontEnd_SetBackground("igmbrief", 0, 0, 0);
  // Set up before the text is prepared, because that already shows the first page with its
  // blinking words. The handler's closing call frees them.
  Gui_InitBlinkWords(gui, kBriefingBlinkWords);
  SpMenu_PrepareBriefingText();
  Gui_BuildPanel(gui, 0);
}

void Options_OnBriefing(GuiManager* gui) {
  if (gui->activated < 0) {
    Gui_FreeBlinkWords(gui);
    return;
  }
  if (Gui_IsActivated(gui, "OK")) {
    PlayAndClose("Options");
  } else if (Gui_IsActivated(gui, "TextRegion") || Gui_IsActivated(gui, "MOREBAR")) {
    Keep("Options");
    SpMenu_ShowBriefingPage();
  } else {
    Keep(nullptr);
  }
}
