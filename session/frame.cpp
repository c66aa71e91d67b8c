/*
 * Plays one in-game frame: due ticks run first, then at most one key is acted on, then the
 * selection and build menu are brought up to date, and last the picture is drawn and perhaps
 * captured. Game_RunFrame sets this order, and later steps rely on earlier ones: a key may only
 * raise a flag, such as the request for a new orders panel, which a following step carries out
 * before drawing. Network and single-player games differ in the step that runs the ticks. The game
 * state holds what the steps share, and most work outside goes through one table of replaceable
 * calls.
 */
#include "session/frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/images.h"
#include "graphics/surface.h"
#include "graphics/terrain.h"
#include "graphics/view.h"
#include "net/gamesync.h"
#include "net/messages.h"
#include "net/pacing.h"
#include "net/session.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/selection.h"
#include "orders/squads.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/console.h"
#include "session/game.h"
#include "session/ingamepanels.h"
#include "session/tick.h"
#include "session/viewmouse.h"
#include "ui/buildmenu.h"
#include "ui/gamemenu.h"
#include "ui/ingamepanels.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"
#include "world/messagelog.h"
#include "world/units.h"

// Indexed by ProfileSection, so a section added to the enum needs its label at the same position;
// too few labels would leave null pointers at the end.
const char* const kProfileSectionNames[kProfileSections] = {
    "Network", "Units", "Logic", "Render Static", "Render Stuff", "Render Fog", "SFX", "Weapon", "Misc",
};

namespace {

// Adapts the GUI call to the table's signature; the game state is looked up at each call, not when
// the table is built.
void SetQuickKeys(int enabled) { Gui_SetQuickKeysEnabled(&g_gameState->gui, enabled); }

// Filled by position, so the order must follow InGameCalls. Neighbours with the same signature,
// such as the menu openers, would change places without a compile error.
InGameCalls g_calls = {
    Game_CountDueTicks,    Game_RunTick,       Game_RunAfterTicks,
    Net_SyncGameStart,     NetPace_PumpQueues, Net_ProcessMessages,
    Net_SendAreYouThere,   Game_HandleKeys,    Camera_EdgeScroll,
    Select_BuildHotUnits,  BuildMenu_UpdateForSelection, View_DrawFrame,
    Image_SaveScreenshot,  File_CreatePath,    Game_OpenTabMenu,
    GameMenu_OpenChat,     GameMenu_OpenShareMenu, GameMenu_OpenUnitInfo,
    Options_OpenGameMenu,  Console_RunLine,    BuildMenu_PrevPage,
    BuildMenu_NextPage,    BuildMenu_SetPage,  SetQuickKeys,
    Gfx_SetPageFlipping,   Settings_Save,
};

constexpr int32_t kAreYouThereUnits = 60;  // two seconds of timer units
constexpr int kMovieTicksPerSecond = 30;
constexpr char kMoviePrefix[] = "MOVIE";
constexpr char kFramePrefix[] = "FRAM";

GameState& Gs() { return *g_gameState; }
int DeveloperAccess() { return (Gs().settings.flags & kSettingsDeveloper) != 0; }
bool NetworkGame() { return (Gs().networkFlags & kNetFlagNetworkGame) != 0; }
bool Paused() { return (Gs().clock.clockFlags & kClockPaused) != 0; }
bool MenuHolds() { return (Gs().inGameFlags & kInGameMenuHolds) != 0; }
bool DebugKeys() { return (Gs().gameFlags & kGameFlagDebugKeys) != 0; }
bool Multiplayer() { return Campaign_GetGameType() == kGameTypeMultiplayer; }

// Moves the finished frame's times to the shown set, then empties the accumulators for the new
// frame. Sections of 5 and 12 with the rest 0 give a frameSum of 17; an all-zero frame gives 1.
void RollOverProfile() {
  FrameProfiler& prof = Gs().profiler;
  int32_t sum = 0;
  for (int i = 0; i < kProfileSections; ++i) {
    sum += prof.accumulators[i];
    prof.shown[i] = prof.accumulators[i];
    prof.accumulators[i] = 0;
  }
  prof.frameSum = std::max(sum, 1);
  prof.timeStamp = Sys_GetTickCount();
}

// True when ticks ran.
bool RunNetworkStep() {
  GameState& gs = Gs();
  // Comes first because it sets ticksDue, which the next line reads. Neither a holding menu nor a
  // pause is asked about before it, unlike in single player.
  g_calls.countDueTicks();
  if (gs.clock.ticksDue > 0) {
    g_calls.runTick(1);
    Game_BookTime(kProfileMisc);
    // The start synchronisation is retried only in frames that ran ticks.
    if ((Game_LoadFlags() & kLoadWaitingForSync) && g_calls.syncGameStart()) {
      Game_LoadFlags() &= uint16_t(~kLoadWaitingForSync);
    }
    Game_BookTime(kProfileNetwork);
    return true;
  }
  // A paused game with no tick due still has to serve its connection, so messages are processed
  // here. The result stays false, and the caller then does the work that follows ticks.
  if (Paused()) {
    if (g_sendPacing) g_calls.pumpQueues(0);
    g_calls.processMessages();
    const int32_t now = int32_t(Env_GetTicks());
    // With the last one sent at 1000, nothing goes out at 1059 and the next goes at 1060.
    if (now - gs.inGameFrame.lastAreYouThere >= kAreYouThereUnits) {
      gs.inGameFrame.lastAreYouThere = now;
      // The remainder keeps a player number of kPlayerSlots or more inside the array.
      g_calls.sendAreYouThere(gs.players[gs.localPlayer % kPlayerSlots].dpid);
    }
    Game_BookTime(kProfileNetwork);
  }
  return false;
}

// Single player: a menu that holds the game stops the ticks, and so does a pause.
bool RunSinglePlayerStep() {
  // Asked before countDueTicks, so a held game does not even count its ticks.
  if (MenuHolds() || Paused()) return false;
  g_calls.countDueTicks();
  if (Gs().clock.ticksDue <= 0) return false;
  g_calls.runTick(0);
  Game_BookTime(kProfileMisc);
  return true;
}

// Carries out a pending request for a new orders panel. While menus are busy the flag stays set,
// so the request is tried again every frame.
void RefreshOrdersMenu() {
  GameState& gs = Gs();
  if (!(gs.inGameFlags & kInGameRefreshOrders)) return;
  if (Game_MenusBusy()) {
    gs.shownUnit = 0;  // the request waits until the menus are gone
    return;
  }
  // Cleared before the update, so that a request raised during it survives to the next frame.
  gs.inGameFlags &= uint16_t(~kInGameRefreshOrders);
  g_calls.updateBuildMenu();
}

// Writes the picture as the next "FRAM" file of the capture folder; the writing is not game time.
void CaptureMovieFrame() {
  InGameFrameState& f = Gs().inGameFrame;
  if (f.movieCaptureNumber <= 0 || f.nextCaptureTick > uint32_t(Gs().clock.gameTime)) return;
  // The next capture is planned from the last planned tick, not from the present one, so a late
  // frame does not shift the schedule. A rate of 10 gives a step of 3 (ticks 100, 103, 106); a
  // rate of 0 counts as 1 and gives 30.
  g_calls.saveScreenshot(f.movieDir, kFramePrefix);
  // A rate above 30 gives a step of 0: every frame is captured.
  f.nextCaptureTick += uint32_t(kMovieTicksPerSecond / std::max(Gs().movieOutputRate, 1));
  Gs().clock.lastTimerTime = int32_t(Env_GetTicks());
}

// The largest number after "MOVIE" among the names in the image folder, 0 when none.
int32_t LargestMovieNumber() {
  // The backslash, five letters and star take 7 characters; the folder array's own size already
  // covers the terminating zero.
  char pattern[sizeof Gs().imageOutputDir + 8];
  std::snprintf(pattern, sizeof pattern, "%s\\%s*", Gs().imageOutputDir, kMoviePrefix);
  int32_t largest = 0;
  FindData found;
  if (FindFilesRecord* search = File_FindFirst(pattern, &found, -1, 1)) {
    // The first name is already in found, hence the loop that tests at its end. The prefix length
    // leaves out the zero: 5. MOVIE001 and MOVIE007 give 7; gaps are not looked for.
    do largest = std::max(largest, Image_NumberAfterPrefix(found.name, sizeof kMoviePrefix - 1));
    while (File_FindNext(search, &found) == 0);
    File_FindClose(search);
  }
  return largest;
}

// Saved at once, unlike the kills board that F4 switches.
void ToggleDamageBars() {
  Gs().settings.displayOptions ^= kDisplayDamageBars;
  g_calls.saveSettings();
}

// Just the sign of step counts, and at either speed limit no call is made. Watchers may not change
// the speed, and debug-key mode refuses too, since '=' fills the stores there.
void ChangeSpeed(int step) {
  GameState& gs = Gs();
  if (DebugKeys()) return;
  const Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  if (Player_GetInfoWord(&local, kNetInfoOptions) & kNetInfoWatcherBit) return;
  const int speed = gs.clock.requestedSpeed;
  if (step > 0 && speed < kMaxSpeed) Game_SetSpeed(speed + 1, 1);
  if (step < 0 && speed > kMinSpeed) Game_SetSpeed(speed - 1, 1);
}

// The switch-Alt option swaps the two meanings. Without it, 3 opens build page 2 (pages count from
// 0) and Alt+3 selects squad 3; with it, the other way round. The key must be '1' to '9'.
void SquadOrPageKey(uint32_t key, bool shift) {
  const bool alt = Input_IsKeyDown(KEY_ALT) != 0;
  const bool switchAlt = (Gs().settings.displayOptions & kDisplaySwitchAlt) != 0;
  if (alt != switchAlt) {
    Select_SelectSquad(int32_t(key - '0'), shift);
    Sound_PlayByName("SelectSquad");
  } else {
    g_calls.setBuildPage(int(key - '1'));
  }
}

// One press undoes one thing: a holding menu first, then an armed order, then the selection.
// Escape with an order armed therefore keeps the units selected.
void EscapeKey() {
  GameState& gs = Gs();
  if (MenuHolds()) {
    gs.inGameFlags &= uint16_t(~kInGameMenuHolds);
    // The side's in-game main panel is the first one opened; the panels above it close.
    if (gs.gui.top && gs.gui.top->next) {
      gs.shownUnit = 0;
      Gui_ClosePanel(&gs.gui);
    }
  } else if (gs.selection.armedAction != kNoArmedAction) {
    Game_ResetOrderButtons();
  } else {
    Select_ClearSelection();
    // Forced, because an unforced call while menus are busy closes nothing and merely asks for an
    // orders refresh.
    Game_CloseMenus(1);
  }
}

// F1 and F2 with Shift: the probe takes the unit under the cursor, or goes off.
void SetProbe(UnitProbe& probe) {
  // Unit number 0 means no unit, so the key pressed over empty ground switches the probe off.
  const uint16_t unit = Gs().selection.unitUnderCursor;
  probe.on = unit != 0;
  probe.unitNumber = unit;
}

// Also serves Tab in games that are not multiplayer.
void F2Key(bool shift) {
  if (shift) {
    SetProbe(Gs().inGameFrame.unitBuilderProbe);
  } else if (!MenuHolds()) {
    g_calls.openGameMenu();
    // From the next frame on this stops single-player ticks, and key handling and edge scrolling
    // in every game.
    Gs().inGameFlags |= kInGameMenuHolds;
  }
}

// Ctrl+D: cancels the queued self-destructs of the selection, or orders one when none had it.
void SelfDestructKey() {
  std::vector<Unit*> units;
  Select_ListSelectedUnits(&units);
  const uint8_t type = Mission_FindType("SELFDESTRUCT");
  bool cancelled = false;
  for (Unit* unit : units) {
    // A unit may have several queued, so the search repeats until none is found; each must be
    // removed or the loop would not end. If one of three units has the order, this press cancels
    // it and the other two get none; the next press orders all three.
    while (UnitMission* mission = Mission_FindOfType(unit, type)) {
      Mission_Remove(unit, mission);
      cancelled = true;
    }
  }
  if (!cancelled) {
    Select_GiveOrder(&Gs().frameMouseEvent, 0, type, &Gs().selection.orderPoint, 0, 0);
  }
}

// Leaving the mode also ends what its keys 'i' and 'm' switched on, as those keys no longer act
// afterwards. Quick keys are on exactly when the mode is off.
void DebugKeysKey() {
  GameState& gs = Gs();
  gs.gameFlags ^= kGameFlagDebugKeys;
  if (gs.gameFlags & kGameFlagDebugKeys) {
    g_calls.setQuickKeys(0);
  } else {
    gs.gameFlags &= uint16_t(~kGameFlagDebug);
    gs.inGameFrame.debugDisplay = 0;
    g_calls.setQuickKeys(1);
  }
}

// The local clock flips first, and the message then carries the resulting state rather than a wish
// to flip.
void PauseKey() {
  GameState& gs = Gs();
  gs.clock.clockFlags ^= kClockPaused;
  const uint8_t message[3] = {kMsgGameSpeed, 0, uint8_t(gs.clock.clockFlags & kClockPaused)};
  Net_SendToAll(Net_GetLocalPlayerDpid(), message, sizeof message);
}

void CtrlLetterKey(uint32_t key, bool shift) {
  char category[8];
  // Ctrl codes follow the alphabet, and 105 less gives the capital letter: 171 becomes 66, 'B',
  // and the category CTRL_B. With its zero that takes 7 of the 8 characters.
  std::snprintf(category, sizeof category, "CTRL_%c", char(key - 105));
  Select_SelectByCategory(category, shift);
}

// Single keys are settled in the switch and return; the ranges after it see just what is left. The
// gaps in the Ctrl letter range are the letters with cases of their own.
void ActOnKey(uint32_t key, bool shift) {
  GameState& gs = Gs();
  switch (key) {
    case KEY_TAB:
      if (!Multiplayer()) {
        F2Key(shift);
      } else if (!(gs.inGameFlags & kInGameChatOpen)) {
        g_calls.openTabMenu();
      }
      return;
    case KEY_ENTER:
      Sound_PlayByName("SmallButton");
      g_calls.openChat();
      return;
    case KEY_ESCAPE: EscapeKey(); return;
    case '!': case '#': case '*': case '`': case '~': ToggleDamageBars(); return;
    case '+': case '=': ChangeSpeed(1); return;
    case '-': case '_': ChangeSpeed(-1); return;
    case ',': g_calls.prevBuildPage(1); return;
    case '.': g_calls.nextBuildPage(1); return;
    case 'T': Camera_TrackNextUnit(1); return;
    case 't': Camera_TrackNextUnit(0); return;
    case '\\':
      if (DeveloperAccess()) g_calls.runConsoleLine(nullptr, -1);
      return;
    case 'h':
      if (Multiplayer()) g_calls.openShareMenu();
      return;
    case 'n': Select_CenterOnNextUnit(); return;
    case KEY_CTRL_A: Select_SelectAll(); return;
    // Kept apart from the other category letters because the camera also follows the commander.
    case KEY_CTRL_A + 2:  // Ctrl+C
      Select_SelectByCategory("CTRL_C", shift);
      Camera_TrackCommander();
      return;
    case KEY_CTRL_A + 3: SelfDestructKey(); return;       // Ctrl+D
    case KEY_CTRL_A + 18: Select_SelectAllOnScreen(); return;  // Ctrl+S
    case KEY_CTRL_A + 25: Select_SelectSameTypes(); return;    // Ctrl+Z
    case KEY_CTRL_F1 + 9:  // Ctrl+F10
      if (DeveloperAccess()) Game_ToggleMovieCapture();
      return;
    case KEY_F1:
      if (shift) {
        SetProbe(gs.inGameFrame.unitStateProbe);
      } else {
        g_calls.openUnitInfo();
      }
      return;
    case KEY_F1 + 1: F2Key(shift); return;
    case KEY_F1 + 2: Player_JumpToNextMessage(); return;
    case KEY_F1 + 3: gs.settings.displayOptions ^= kDisplayKillsBoard; return;  // not stored
    case KEY_F1 + 10:  // F11
      if (DeveloperAccess()) DebugKeysKey();
      return;
    case KEY_F1 + 11: Player_ClearMessages(); return;
    case KEY_PAUSE: PauseKey(); return;
    default: break;
  }
  // Squads run from 1 to 9, so neither this range nor the Ctrl one below takes a zero.
  if (key >= '1' && key <= '9') {
    SquadOrPageKey(key, shift);
  } else if (key == KEY_CTRL_A + 1 || (key >= KEY_CTRL_A + 4 && key <= KEY_CTRL_A + 17) ||
             (key >= KEY_CTRL_A + 19 && key <= KEY_CTRL_A + 24)) {
    CtrlLetterKey(key, shift);  // Ctrl+B, Ctrl+E..Ctrl+R, Ctrl+T..Ctrl+Y
  } else if (key >= KEY_CTRL_0 + 1 && key <= KEY_CTRL_0 + 9) {
    Select_AssignSquad(int32_t(key - KEY_CTRL_0));
    Sound_PlayByName("CreateSquad");
  } else if (key >= KEY_CTRL_F1 + 4 && key <= KEY_CTRL_F1 + 7) {  // Ctrl+F5..Ctrl+F8
    Sound_PlayByName("SelectSquad");
    // Ctrl+F5 to Ctrl+F8 store slots 0 to 3, the same ones F5 to F8 recall.
    Camera_StoreBookmark(int(key - (KEY_CTRL_F1 + 4)));
  } else if (key >= KEY_F1 + 4 && key <= KEY_F1 + 7) {  // F5..F8
    Sound_PlayByName("SelectSquad");
    Camera_RecallBookmark(int(key - (KEY_F1 + 4)));
  }
}

// Debug key ']': the unit under the cursor dies in the next unit pass.
void KillUnitUnderCursor() {
  Unit* unit = Unit_FromNumber(Gs().selection.unitUnderCursor);
  if (!unit) return;
  unit->damageKind = 10;
  // Cleared so that no earlier attacker stays named for this death.
  unit->lastAttacker = nullptr;
  unit->flags |= kUnitFlagDying;
}

// Debug key '=': every active player with a colour gets full stores.
void FillResources() {
  for (int i = 0; i < kPlayerSlots; ++i) {
    Player& p = Gs().players[i];
    // Relies on the controller values from human to remote being consecutive in the enum.
    const bool active = p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote;
    if (!active || p.playerNumber == 10) continue;
    // Set to the storage size, not added to, so the stores never end above it.
    p.energy = p.energyStorage;
    p.metal = p.metalStorage;
  }
}

}  // namespace

// Hands out the live table, not a copy, so a replaced entry takes effect at its next call.
InGameCalls& Game_InGameCalls() { return g_calls; }

void Game_RunFrame() {
  RollOverProfile();
  const bool ran = NetworkGame() ? RunNetworkStep() : RunSinglePlayerStep();
  // Messages scroll and sight sources expire also in frames without ticks.
  if (!ran) g_calls.runAfterTicks();
  // Keys pressed while a menu holds the game are not taken from the ring here.
  if (!MenuHolds()) {
    g_calls.handleKeys();
    g_calls.edgeScroll();
  }
  g_calls.buildHotUnits();
  RefreshOrdersMenu();
  g_calls.drawFrame(1, 1);
  Game_BookTime(kProfileMisc);
  // Must follow drawFrame, since it saves the picture just drawn.
  CaptureMovieFrame();
}

// One key is taken per call, so further ones wait for later frames. Shift is read when the key is
// handled, not when it was pressed.
void Game_HandleKeys() {
  const uint32_t key = Input_GetKey();
  if (!key) return;
  const bool shift = Input_IsKeyDown(KEY_SHIFT) != 0;
  ActOnKey(key, shift);
  // Debug keys are seen after the table, so '+' there changes nothing while '=' acts.
  if (DebugKeys()) Game_HandleDebugKeys(key);
}

void Game_HandleDebugKeys(uint32_t key) {
  GameState& gs = Gs();
  switch (key) {
    case 'i': gs.gameFlags ^= kGameFlagDebug; break;
    case 'm': gs.inGameFrame.debugDisplay = uint8_t((gs.inGameFrame.debugDisplay + 1) % 5); break;
    case 'P': g_calls.setPageFlipping(1); break;
    case 'p': g_calls.setPageFlipping(0); break;
    case ']': KillUnitUnderCursor(); break;
    case '=': FillResources(); break;
    default: break;
  }
}

void Game_ResetOrderButtons() {
  GameState& gs = Gs();
  gs.selection.armedAction = kNoArmedAction;
  gs.viewMouse.cursorFlags &= uint8_t(~kCursorOrderSticky);
  // The orders panel is built again, so that the button that armed the order shows it no more.
  gs.inGameFlags |= kInGameRefreshOrders;
  // The stop button merely serves to find its group, whose buttons are then released. Without a
  // panel or such a gadget the index is -1 and nothing is released.
  const int stop = gs.gui.top ? Gui_FindGadgetContaining(gs.gui.top->gadgets, "STOP") : -1;
  if (stop >= 0) Gui_ReleaseButtonGroup(&gs.gui, stop);
}

// Zero does more than clear the sticky bit: the armed order goes too.
void Game_SetOrderSticky(int sticky) {
  if (sticky) {
    Gs().viewMouse.cursorFlags |= kCursorOrderSticky;
  } else {
    Game_ResetOrderButtons();
  }
}

void Game_ToggleMovieCapture() {
  GameState& gs = Gs();
  InGameFrameState& f = gs.inGameFrame;
  const int32_t was = f.movieCaptureNumber;
  // Set to 0 before anything can fail, so that every early return leaves capture off; the new
  // number is stored only once the folder name is known to fit.
  f.movieCaptureNumber = 0;
  if (was) return;
  const int32_t number = LargestMovieNumber() + 1;
  // Padded to three digits: after MOVIE007 comes MOVIE008.
  const int n = std::snprintf(f.movieDir, sizeof f.movieDir, "%s\\%s%03i", gs.imageOutputDir, kMoviePrefix, int(number));
  if (n <= 0 || size_t(n) >= sizeof f.movieDir) {  // a folder name that does not fit is refused
    f.movieDir[0] = '\0';
    return;
  }
  f.movieCaptureNumber = number;
  g_calls.createPath(f.movieDir);
  g_calls.drawFrame(0, 1);
  g_calls.saveScreenshot(f.movieDir, kFramePrefix);
  // Due at the present game time, so CaptureMovieFrame takes its first picture at its next call.
  f.nextCaptureTick = uint32_t(gs.clock.gameTime);
}
