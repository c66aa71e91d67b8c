#include "session/game.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "audio/audiomanager.h"
#include "audio/jukebox.h"
#include "audio/music.h"
#include "audio/sound.h"
#include "foundation/cmdline.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "foundation/timers.h"
#include "graphics/images.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "net/messages.h"
#include "orders/missiontypes.h"
#include "session/campaign.h"
#include "session/frame.h"
#include "session/gamestart.h"
#include "session/modes.h"
#include "session/skirmish.h"
#include "session/tick.h"
#include "session/viewmouse.h"
#include "ui/frontend.h"
#include "ui/frontend_mainmenu.h"
#include "ui/gui/art.h"
#include "ui/gui/manager.h"
#include "ui/options.h"
#include "world/colortables.h"
#include "world/gamedata.h"
#include "world/los.h"
#include "world/sides.h"
#include "world/sounds.h"
#include "world/unittypes.h"

namespace {

int DeveloperAccess() { return (g_gameState->settings.flags & kSettingsDeveloper) != 0; }
int GuiFrame() { return Gui_ProcessFrame(&g_gameState->gui); }

FrameCalls g_calls = {
    DeveloperAccess, Env_ToggleFullscreen, Game_CloseMenus,    File_CreatePath, Image_SaveScreenshot,
    GuiFrame,        Music_UpdateMood,     Sound_UpdateSpeech, Env_RunTimers,
};

// Writes a numbered "SHOT" picture into the screenshot folder; the time it takes is not game
// time.
void TakeScreenshot() {
  GameState& gs = *g_gameState;
  char folder[sizeof gs.imageOutputDir];  // a folder name that does not fit is refused
  int n = std::snprintf(folder, sizeof folder, "%s\\screenshots", gs.imageOutputDir);
  if (n > 0 && size_t(n) < sizeof folder) {
    g_calls.createPath(gs.imageOutputDir);
    g_calls.createPath(folder);
    g_calls.saveScreenshot(folder, "SHOT");
  }
  gs.clock.lastTimerTime = int32_t(Env_GetTicks());
}

// The three keys every mode shares; any other key stays in the ring.
void HandleGlobalKeys() {
  GameState& gs = *g_gameState;
  uint32_t key = Input_PeekKey();
  if (key == kKeyFullscreenToggle && g_calls.developerAccess()) {
    Input_GetKey();
    g_calls.toggleFullscreen();
  } else if (key == kKeyCloseMenu && (gs.inGameFlags & kInGameMenuHolds)) {
    Input_GetKey();
    g_calls.closeMenus(0);
    gs.inGameFlags &= ~kInGameMenuHolds;
    if (Campaign_GetGameType() != kGameTypeMultiplayer) gs.clock.clockFlags &= ~kClockPaused;
  } else if (key == kKeyScreenshot) {
    Input_GetKey();
    TakeScreenshot();
  }
}

// The mouse event of this frame: the oldest queued one when the GUI left it alone; a button
// release the GUI consumed still reaches the game, so that drags and rectangles end.
void HandOverMouse(const MouseEvent& before, const MouseEvent& after) {
  MouseEvent& out = g_gameState->frameMouseEvent;
  if (before.message == after.message) {
    Input_GetMouseEvent(&out);
  } else if (before.message == MOUSE_LBUTTONUP || before.message == MOUSE_RBUTTONUP) {
    out = before;
  } else {
    out = after;
  }
}

}  // namespace

// Units per player: the preference "UnitLimit", kept in 20..500. It is read before the two
// copies take it, so that the limit in effect and the battle room's start from it too.
void Game_ReadUnitLimit() {
  constexpr int kDefault = 250, kMin = 20, kMax = 500;
  GameSettings& s = g_gameState->settings;
  s.configuredUnitLimit = uint16_t(std::clamp(Main_GetPreference("UnitLimit", kDefault), kMin, kMax));
  s.gameUnitLimit = s.configuredUnitLimit;
  s.battleRoomUnitLimit = s.gameUnitLimit;
}

FrameCalls& Game_FrameCalls() { return g_calls; }

namespace {

// The GUI manager with its folders, the arrow as its still cursor, the common art and the two
// glyph fonts, the first of them current.
void InitGui() {
  GuiManager* gui = &g_gameState->gui;
  Gui_Init(gui);
  Gui_SetGuiFolder(gui, "guis");
  Gui_SetArtFolder(gui, "anims");
  Gui_SetFontFolder(gui, "fonts");
  if (AnmFrame* arrow = Anm_SequenceFrame(g_gameState->gameData.sequences.cursors[kCursorArrow], 0)) Gui_InitCursor(gui, arrow);
  Gui_LoadCommonArt(gui, "commongui");
  Gui_LoadFont(gui, "quorfont12", 0);
  Gui_LoadFont(gui, "quorfont11", 1);
  gui->currentFont = gui->fonts[0];
}

}  // namespace

void Game_Init() {
  GameState& gs = *g_gameState;
  // Everything is drawn into memory from here on and copied to the display when presented.
  Game_CreateOffscreen();
  gs.gameFlags &= uint16_t(~(kGameFlagDebug | kGameFlagDebugKeys));
  gs.restartFlag = 0;
  Campaign_Create(kGameTypeNone);
  gs.clock.tickCarry = 0.0f;
  Game_ReadUnitLimit();
  // The message log starts on its usual filter; the console's damage and radar cheats never
  // outlive a run.
  gs.settings.messageFilter = 3;
  gs.settings.flags &= uint16_t(~(kSettingsDoubleShot | kSettingsHalfShot | kSettingsRadar));
  Gfx_SetPageFlipping(0);
  GameData_LoadCommonAnms();
  Sound_Init();
  Net_InitMessageTable();
  FrontEnd_Init();
  Mission_RegisterTypes();
  GameData_LoadFonts();
  InitGui();
  GameData_LoadMainPalette();
  GameData_LoadSounds();
  GameData_LoadBlendTable(gs.gameData.palette);
  GameData_LoadShadeTable(gs.gameData.palette);
  GameData_LoadLightTable(gs.gameData.palette);
  GameData_MakeGrayRemap(gs.gameData.palette);
  GameData_MakeTintRemap(gs.gameData.palette);
  void* skirmish = Mem_Alloc("SkirmishInfo", sizeof(SkirmishInfo));
  gs.skirmishInfo = skirmish ? new (skirmish) SkirmishInfo{} : nullptr;
  Settings_Load();
  Game_LoadCdTrackLists();
  if (AudioManager* audio = gs.header.audioManager) {
    audio->EnableCdMusic(gs.settings.musicOptions & kMusicCd);
    audio->SetCdPlayMode(gs.settings.cdMode);
    audio->SetDiscChangeCallback(Game_RestartCdAudio);
    audio->SetMusicMood(0);
  }
  Options_ApplySettings();
  GameData_LoadSideData();
  GameData_LoadLogos();
  Gfx_SetTextTransparentColour(254);
  FrontEnd_ResetBackgroundCache();
  Game_SetMode(kModeReset);
}

void Game_IdleFrame() {
  HandleGlobalKeys();
  MouseEvent before;
  MouseEvent after;
  Input_PeekMouseEvent(&before);
  g_calls.guiFrame();
  Input_PeekMouseEvent(&after);
  g_calls.updateMusicMood();
  g_calls.updateSpeech();
  HandOverMouse(before, after);
  g_calls.runTimers();
  if (!Env_Get()->quitting && g_gameState->modeCallback) g_gameState->modeCallback();
}

void Game_Shutdown() {
  Game_AbandonLoading();
  FrontEnd_FreeBackgrounds();
  GuiManager* gui = &g_gameState->gui;
  Gui_FreeFont(gui, 1);
  Gui_FreeFont(gui, 0);
  Gui_FreeCommonArt(gui);
  GameData_FreeLogos();
  GameData_FreeSideData();
  GameData_FreeSounds();
  Game_SaveCdTrackLists();
  Sound_Shutdown();
  GameData_FreeFonts();
  GameData_FreeAnims();
  LosTables_Free();
  Game_FreeOffscreen();
  Mission_ClearTypes();
  if (SkirmishInfo* skirmish = g_gameState->skirmishInfo) {
    skirmish->~SkirmishInfo();
    Mem_Free(skirmish);
    g_gameState->skirmishInfo = nullptr;
  }
  UnitType_FreeAll();
  Net_FreeSession();
  Campaign_Free();
}

void Game_CreateOffscreen() {
  GameState& gs = *g_gameState;
  gs.offscreen = Gfx_CreateSurface("OFFSCREEN", Env_GetScreenWidth(), Env_GetScreenHeight());
  Gfx_SetRestoreSurface(gs.offscreen);
  Gfx_SetDrawTarget(gs.offscreen);
}

void Game_FreeOffscreen() {
  GameState& gs = *g_gameState;
  Gfx_SetRestoreSurface(nullptr);
  Gfx_ResetDrawTarget();
  Gfx_FreeSurface(gs.offscreen);
  gs.offscreen = nullptr;
}

void Game_SwitchDisplay(int32_t width, int32_t height) {
  Game_FreeOffscreen();
  Env_SetDisplaySize(width, height);
  Game_CreateOffscreen();
}

void Game_ResetDisplay640() {
  if (Env_GetScreenWidth() != 640 || Env_GetScreenHeight() != 480) Game_SwitchDisplay(640, 480);
}

void Game_SetCursor(int index) {
  GameState& gs = *g_gameState;
  if (gs.cursorIndex == index) return;
  gs.cursorIndex = int8_t(index);
  // A picture the data lacks leaves the cursor as it is; the choice is kept all the same.
  if (index < 1 || index > kCursorCount) return;
  if (AnmSequence* picture = gs.gameData.sequences.cursors[index]) Gui_SetCursor(&gs.gui, picture);
}

bool Game_MenusBusy() {
  const GameState& gs = *g_gameState;
  return (gs.inGameFlags & kMenuBusyBits) || (gs.multiSetupFlags & kTabMenuBits);
}

int Game_CloseMenus(int force) {
  GameState& gs = *g_gameState;
  if (Game_MenusBusy() && !force) {
    gs.inGameFlags |= kInGameRefreshOrders;
    return 0;
  }
  gs.shownUnit = 0;
  GuiManager* gui = &gs.gui;
  while (Gui_IsPanelOpen(gui)) {
    if (Gui_IsTopPanel(gui, gs.loading.mainPanelName)) return 1;
    Gui_ClosePanel(gui);
  }
  return 0;
}

