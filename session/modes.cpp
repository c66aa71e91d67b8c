/*
 * Runs the program one mode at a time: Game_SetMode stores a mode's callback in the shared game
 * state, and the callbacks move on by setting the next mode. The front end's callback polls flags
 * to find its way out, the set-up modes lead to loading, and the in-game callback ends or restarts
 * the game. A restart goes through the front end again, with a start request that the front end's
 * next call can act on. Most work outside the state machine is reached through the table g_calls.
 */
#include "session/modes.h"

#include <cstdio>

#include "audio/audiomanager.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "net/gamesync.h"
#include "net/messages.h"
#include "net/session.h"
#include "session/campaign.h"
#include "session/frame.h"
#include "session/game.h"
#include "session/gamestart.h"
#include "session/sessionend.h"
#include "session/skirmish.h"
#include "session/viewmouse.h"
#include "ui/endgame.h"
#include "ui/frontend.h"
#include "ui/gamemenu.h"
#include "ui/gui/manager.h"
#include "ui/skirmish.h"
#include "world/player.h"
#include "world/unittypes.h"

namespace {

// These wrappers bind the calls to the game's one gui, so that they fit the slots of ModeCalls,
// which take no gui.
void EnableKeys() { Gui_EnableKeys(&g_gameState->gui); }
void BlitPanels() { Gui_BlitPanels(&g_gameState->gui, nullptr, nullptr); }
void ClosePanel() { Gui_ClosePanel(&g_gameState->gui); }
void SetMusicMood(int mood) {
  if (AudioManager* audio = g_gameState->header.audioManager) audio->SetMusicMood(mood);
}
// The environment passes a user value to its close handler; ours carries the handler itself.
void CallCloseHandler(uintptr_t handler) { reinterpret_cast<void (*)()>(handler)(); }
// The handler must not be null: CallCloseHandler calls it without a test.
void SetCloseHandler(void (*handler)()) {
  Env_SetCloseHandler(CallCloseHandler, reinterpret_cast<uintptr_t>(handler));
}

// The entries are matched to the members of ModeCalls by position. Many members share a signature,
// so two swapped entries would still compile; a new member needs its entry at the same place here.
ModeCalls g_calls = {
    Game_SetCursor,
    Campaign_Create,
    FrontEnd_ReturnToMainMenu,
    EnableKeys,
    UnitType_EnsureLoaded,
    FrontEnd_Update,
    BlitPanels,
    Net_SendToAll,
    Net_LobbyHeartbeat,
    Player_InitSlot,
    Game_UpdateViewCursor,
    Game_RunFrame,
    Game_CloseMenus,
    Net_ExchangeStatistics,
    ClosePanel,
    Player_ClearMessages,
    Game_EndSession,
    SetMusicMood,
    EndGame_SetState,
    EndGame_Update,
    FrontEnd_ClearScreen,
    Campaign_Load,
    Campaign_SelectMissionByIndex,
    Campaign_SelectMission,
    SpMenu_SetUpSkirmishPlayers,
    SetCloseHandler,
};

// Indexed by the mode number: entry 5, for example, is the callback of kModeLoading. The order
// must follow the kMode constants.
constexpr void (*kModeCallbacks[])() = {
    Game_ModeReset,          Game_ModeStartFrontEnd, Game_ModeFrontEnd, Game_ModeMultiplayerLaunch,
    Game_ModeTwoPlayerSetup, Game_ModeLoading,       Game_ModeInGame,   Game_ModeEndGame,
};
constexpr int kModeCount = int(sizeof kModeCallbacks / sizeof kModeCallbacks[0]);

// The heartbeat of the launch mode runs at most once per this many timer units.
constexpr int32_t kLaunchHeartbeatUnits = 60;

// What modes 0 and 1 both clear before the front end runs.
void ClearForFrontEnd() {
  GameState& gs = *g_gameState;
  // A start request left over from the last game could make FrontEndNextMode leave the front end
  // at once.
  gs.networkFlags &= ~(kNetFlagStartRequested | kNetFlagBetweenMissions | kNetFlagNetworkGame);
  g_calls.createCampaign(kGameTypeNone);
  // Game_ModeInGame ends the game when it finds either flag set, so neither may be carried into
  // the next game.
  gs.gameFlags &= ~(kGameFlagWon | kGameFlagGameOver);
  Input_ClearKeys();
}

// The mode that the front end's state asks for, or -1 to stay.
int FrontEndNextMode() {
  const GameState& gs = *g_gameState;
  bool start = (gs.networkFlags & kNetFlagStartRequested) != 0;
  int type = Campaign_GetGameType();
  // For a campaign or skirmish the start request is enough, whatever screen is up. Multiplayer
  // also depends on the front end's screen and is tested after them.
  if (start && type == kGameTypeCampaign) return kModeTwoPlayerSetup;
  if (start && type == kGameTypeSkirmish) return kModeLoading;
  const FrontEndState& fe = gs.frontEnd;
  if (fe.mainState == kFrontEndBattleRoom && start) return kModeMultiplayerLaunch;
  bool joining = fe.subState == kFrontEndJoin || fe.subState == kFrontEndJoinWatcher;
  // A joining player or watcher needs no start request: the launch flag of the multiplayer set-up
  // is enough while the game list is up.
  if (fe.mainState == kFrontEndGameList && (gs.multiSetupFlags & kMultiSetupLaunch) && joining) {
    return kModeMultiplayerLaunch;
  }
  return -1;
}

bool LocalPlayerIsHost() {
  const GameState& gs = *g_gameState;
  // A local player outside the slots counts as not being the host, and the array is not read.
  if (gs.localPlayer >= kPlayerSlots) return false;
  return (Player_GetInfoWord(&gs.players[gs.localPlayer], kNetInfoFlags) & kNetInfoHostBit) != 0;
}

// Unit 0 means that no unit is shown. A shown unit is gone when there is no unit array, its index
// is past the count, or its type index is 0.
bool ShownUnitIsGone() {
  const GameState& gs = *g_gameState;
  if (!gs.shownUnit) return false;
  return !gs.units || gs.shownUnit >= gs.unitCount || gs.units[gs.shownUnit].typeIndex == 0;
}

// The end of a game: on to the end screens, once a multiplayer game has every remote
// player's statistics (asked again each frame until then).
void EndGame() {
  bool multiplayer = Campaign_GetGameType() == kGameTypeMultiplayer;
  // Returning here leaves the mode and the end flags as they are, which is what makes
  // Game_ModeInGame call again on the next frame.
  if (multiplayer && !g_calls.exchangeStatistics()) return;
  g_calls.setCursor(kCursorArrow);
  g_calls.closeMenus(1);
  g_calls.closePanel();
  // The extra frame runs after the messages are cleared and before the session ends.
  if (multiplayer) {
    g_calls.clearMessages();
    g_calls.runFrame();
  }
  g_calls.endSession();
  Input_ClearKeys();
  g_calls.setMusicMood(kMusicMoodNone);
  Game_SetMode(kModeEndGame);
  g_calls.setEndGameState(0);
}

// A replay of the current mission or map: back to the front end with a start request.
void Restart() {
  GameState& gs = *g_gameState;
  if (Campaign_GetGameType() == kGameTypeCampaign) {
    g_calls.endSession();
    g_calls.closeMenus(1);
    g_calls.closePanel();
    g_calls.clearScreen();
    // The index is read before loadCampaign and used after it, to select the same mission in the
    // campaign just loaded.
    int mission = Campaign_GetMissionIndex();
    // The load overwrites the campaign's own name, so it gets a copy.
    char name[sizeof(Campaign::name)];
    std::snprintf(name, sizeof name, "%s", Campaign_GetName() ? Campaign_GetName() : "");
    g_calls.loadCampaign(name);
    // The start request is raised only when the mission could be selected; the game then starts
    // from Game_ModeFrontEnd.
    if (g_calls.selectMissionByIndex(mission)) {
      gs.networkFlags |= kNetFlagBetweenMissions | kNetFlagStartRequested;
    }
  } else {
    // The player count is carried over endSession and put back before the map and the players are
    // set up again.
    uint16_t players = gs.playerCount;
    g_calls.endSession();
    g_calls.closeMenus(1);
    g_calls.closePanel();
    g_calls.clearScreen();
    g_calls.setCursor(kCursorWait);
    gs.playerCount = players;
    g_calls.selectMission(gs.skirmishInfo ? gs.skirmishInfo->mapName : "");
    g_calls.setUpSkirmishPlayers();
    gs.networkFlags |= kNetFlagStartRequested;
  }
  Game_SetMode(kModeFrontEnd);
  g_calls.setMusicMood(kMusicMoodNone);
}

}  // namespace

ModeCalls& Game_ModeCalls() { return g_calls; }

// The new callback is only stored here: the rest of the calling callback still runs, and if the
// mode is set twice the last one counts.
void Game_SetMode(int mode) {
  GameState& gs = *g_gameState;
  gs.gameMode = mode;
  gs.modeCallback = (mode >= 0 && mode < kModeCount) ? kModeCallbacks[mode] : nullptr;
  g_calls.setCloseHandler(mode == kModeInGame ? Options_AskExitToWindows : Net_OnWindowClose);
}

void Game_ModeReset() {
  g_calls.setCursor(kCursorArrow);
  Input_ShowCursor();
  ClearForFrontEnd();
  Game_SetMode(kModeFrontEnd);
}

// Unlike Game_ModeReset, this takes the front end back to its main menu and enables the keys, and
// it leaves the cursor alone.
void Game_ModeStartFrontEnd() {
  g_calls.returnToMainMenu();
  ClearForFrontEnd();
  g_calls.enableKeys();
  Game_SetMode(kModeFrontEnd);
}

void Game_ModeFrontEnd() {
  g_calls.ensureUnitTypes();
  g_calls.frontEndUpdate();
  int next = FrontEndNextMode();
  if (next >= 0) {
    // One hide more than shows: the cursor stays hidden through set-up and loading.
    Input_HideCursor();
    Game_SetMode(next);
  }
  // This hide and show balance each other around the blit, so the extra hide made on leaving the
  // front end outlasts them.
  Input_HideCursor();
  g_calls.blitPanels();
  Input_ShowCursor();
}

// The host tells the others to start, a launched non-host may send a heartbeat, and each goes on
// to loading in the same call without waiting for an answer.
void Game_ModeMultiplayerLaunch() {
  static uint32_t lastHeartbeat = 0;  // kept across games
  GameState& gs = *g_gameState;
  if (LocalPlayerIsHost()) {
    const uint8_t start[1] = {kMsgStartGame};
    g_calls.sendToAll(Net_GetLocalPlayerDpid(), start, sizeof start);
  } else if (gs.multiSetupFlags & kMultiSetupLaunch) {
    uint32_t now = Env_GetTicks();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x30 is
    // 64 units, so a heartbeat is due.
    if (int32_t(now - lastHeartbeat) >= kLaunchHeartbeatUnits) {
      lastHeartbeat = now;
      g_calls.lobbyHeartbeat();
    }
  }
  Game_SetMode(kModeLoading);
}

// The campaign's set-up: the human in slot 0 against the computer in slot 1.
void Game_ModeTwoPlayerSetup() {
  GameState& gs = *g_gameState;
  gs.playerCount = 2;
  g_calls.initPlayerSlot(0, kControllerHuman);
  g_calls.initPlayerSlot(1, kControllerComputer);
  if (gs.players[1].info) gs.players[1].info[kNetInfoLogo] = 1;
  Game_SetMode(kModeLoading);
}

void Game_ModeInGame() {
  GameState& gs = *g_gameState;
  g_calls.viewMouse();
  g_calls.runFrame();
  // Tested after the frame, since the frame may have removed the unit that the menu shows.
  if (ShownUnitIsGone()) g_calls.closeMenus(0);
  if (gs.gameFlags & (kGameFlagGameOver | kGameFlagWon)) EndGame();
  if (gs.restartFlag) Restart();
}

void Game_ModeEndGame() { g_calls.endGameUpdate(); }
