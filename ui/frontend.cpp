/*
 * Steps the menus as a two-level machine: the main state picks a screen group, the sub-state a
 * step inside it. FrontEnd_Update takes over the requested sub-state, then calls the group's
 * function, which typically opens its screen at sub-state 0, presents frames at 1 and answers the
 * other requests by moving on. FrontEnd_SetMainState zeroes both sub-states, so a sub-state for
 * the new group must be set after it. Multiplayer runs from connection through game list to battle
 * room. Games are not started here: the groups raise kNetFlagStartRequested. The state bytes live
 * in g_gameState; the pending message and the running movie are kept in g_extras.
 */
#include "ui/frontend.h"

#include <cstdio>
#include <cstring>

#include "audio/movie.h"
#include "audio/sound.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/settings.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "net/battleroom.h"
#include "net/connectscreens.h"
#include "net/deroruv.h"
#include "net/gamelist.h"
#include "net/online.h"
#include "net/pacing.h"
#include "net/reporter.h"
#include "net/session.h"
#include "net/unittypesync.h"
#include "platform/threads.h"
#include "session/campaign.h"
#include "session/game.h"
#include "session/modes.h"
#include "ui/endgame.h"
#include "ui/frontend_mainmenu.h"
#include "ui/frontend_single.h"
#include "ui/gui/dialogs.h"
#include "ui/gui/manager.h"
#include "ui/skirmish.h"
#include "world/gamedata.h"
#include "world/player.h"

namespace {

struct FrontEndExtras {
  // An empty string means nothing is pending; the extra byte holds the terminator after at most
  // 249 characters.
  char pendingMessage[kPendingMessageMax + 1];
  // Points at a local variable of FrontEnd_PlayMovie, so it must not be kept beyond that call; it
  // is set back to null after the last pass.
  MoviePlayer* moviePlayer;  // while a movie plays
};
FrontEndExtras g_extras;

FrontEndState& Fe() { return g_gameState->frontEnd; }
GuiManager* Gui() { return &g_gameState->gui; }

// Make "OFFSCREEN" the draw target, redraw the software cursor, present.
void Present() {
  Gfx_SetDrawTarget(g_gameState->offscreen);
  Input_HideCursor();
  Input_ShowCursor();
  Gfx_UpdateScreen();
  // Our display does not wait for the screen's refresh: keep a waiting screen from spinning a core.
  Sys_Sleep(5);
}

void MainMenuGroup(uint8_t sub) {
  GameState& gs = *g_gameState;
  switch (sub) {
    case kFrontEndOpen:
      // A launch from a lobby skips the menu and goes straight to the join step of the game list.
      // kScreenLobbyLaunch records this, and the battle room's way back reads it to quit instead
      // of returning to a menu.
      if (Net_InitLobbiedLaunch()) {
        gs.networkFlags |= kNetFlagNetworkGame;
        gs.screenFlags |= kScreenLobbyLaunch;
        FrontEnd_SetMainState(kFrontEndGameList);
        FrontEnd_SetSubState(kFrontEndJoin);
      } else {
        Campaign_Create(kGameTypeNone);
        gs.screenFlags &= uint16_t(~kScreenLobbyLaunch);
        FrontEnd_OpenMainMenu();
        // With an online configuration loaded the menu does not wait for a choice: the next step
        // already runs the multiplayer case.
        FrontEnd_SetSubState(Online_IsConfigLoaded() ? kFrontEndMulti : kFrontEndPresent);
      }
      // The intro and FrontEnd_PlayMovie switch the cursor off and leave it off; the movie paths
      // of this machine all end in the main menu, which switches it on again here.
      Input_EnableCursor(1);
      break;
    case kFrontEndPresent: Present(); break;
    case kFrontEndSingle:
      gs.networkFlags |= kNetFlagSinglePlayerMenus;
      FrontEnd_SetMainState(kFrontEndSinglePlayer);
      break;
    case kFrontEndMulti:
      Campaign_Create(kGameTypeMultiplayer);
      gs.networkFlags &= ~kNetFlagSinglePlayerMenus;
      FrontEnd_SetMainState(kFrontEndConnection);
      break;
    case kFrontEndExit:
      FrontEnd_ClearScreen();
      Env_Quit();
      break;
    case kFrontEndShowCredits: FrontEnd_SetMainState(kFrontEndCredits); break;
    default: break;
  }
}

// The open step only lets one frame pass; the movies run in the step after it, and both play to
// their end inside that single call.
void FinalVictory(uint8_t sub, const char* movie) {
  if (sub == kFrontEndOpen) {
    FrontEnd_SetSubState(kFrontEndPresent);
    return;
  }
  if (sub != kFrontEndPresent) return;
  FrontEnd_PlayMovie(movie);
  FrontEnd_PlayMovie("5.zrb");
  // A start request left over from the finished game would make the battle room skip its screen
  // and start at once.
  g_gameState->networkFlags &= ~kNetFlagStartRequested;
  FrontEnd_SetMainState(kFrontEndMainMenu);
  Game_SetMode(kModeFrontEnd);
}

// Sub-state 1 follows an open unless the screen asked for its next step already (the stand-in
// screens do, at once).
void PresentUnlessAsked() {
  if (Fe().requestedSubState == kFrontEndOpen) FrontEnd_SetSubState(kFrontEndPresent);
}

// The main state goes first because it zeroes the requested sub-state: set afterwards, it would
// wipe a request made while the screen opens, which PresentUnlessAsked is there to keep.
void OpenNewGame() {
  FrontEnd_SetMainState(kFrontEndNewGame);
  SpMenu_OpenNewGame();
  PresentUnlessAsked();
}

void SinglePlayerGroup(uint8_t sub) {
  switch (sub) {
    case kFrontEndOpen:
      SpMenu_OpenSinglePlayer();
      Player_ResetAll();
      FrontEnd_SetSubState(kFrontEndPresent);
      break;
    case kFrontEndPresent: Present(); break;
    case kFrontEndBack: FrontEnd_SetMainState(kFrontEndMainMenu); break;
    case kFrontEndNewCampaign:
    case kFrontEndAnyMission: OpenNewGame(); break;
    case kFrontEndChooseSkirmish:
      Settings_Load();
      Campaign_Create(kGameTypeSkirmish);
      FrontEnd_SetMainState(kFrontEndSkirmish);
      break;
    default: break;
  }
}

// Has no case for sub-state 0, so the group must be entered through OpenNewGame.
// FrontEnd_SetMainState alone would leave it at 0, where nothing is opened or presented.
void NewGameGroup(uint8_t sub) {
  switch (sub) {
    case kFrontEndPresent: Present(); break;
    case kFrontEndBack: FrontEnd_SetMainState(kFrontEndSinglePlayer); break;
    case kFrontEndChosenMission:
      Campaign_Create(kGameTypeCampaign);
      FrontEnd_SetMainState(kFrontEndBriefingChosen);
      break;
    default: break;
  }
}

void SkirmishGroup(uint8_t sub) {
  switch (sub) {
    case kFrontEndOpen:
      SpMenu_OpenSkirmish();
      PresentUnlessAsked();
      break;
    case kFrontEndPresent: Present(); break;
    // Only raises the flag. The sub-state stays at start, so this group presents no more frames
    // until something else changes the state.
    case kFrontEndStart: g_gameState->networkFlags |= kNetFlagStartRequested; break;
    case kFrontEndBack: FrontEnd_SetMainState(kFrontEndSinglePlayer); break;
    default: break;
  }
}

// Serves three main states that share open, present and start; they differ in where back leads,
// which is why the main state is passed in.
void BriefingGroup(uint8_t main, uint8_t sub) {
  switch (sub) {
    case kFrontEndOpen:
      SpMenu_OpenBriefing();
      PresentUnlessAsked();
      return;
    case kFrontEndPresent: Present(); return;
    case kFrontEndStart: g_gameState->networkFlags |= kNetFlagStartRequested; return;
    case kFrontEndBack: break;
    default: return;
  }
  // Back returns to where the briefing came from: the mission choice, the score screen of the game
  // just ended, or, for kFrontEndBriefingLoaded, the single-player menu.
  if (main == kFrontEndBriefingChosen) {
    OpenNewGame();
  } else if (main == kFrontEndBriefingNext) {
    Input_HideCursor();
    EndGame_ReopenScoreScreen();
    Game_SetMode(kModeEndGame);
    EndGame_SetState(7);
    Input_ShowCursor();
  } else {
    Game_SetMode(kModeFrontEnd);
    FrontEnd_SetMainState(kFrontEndSinglePlayer);
  }
}

NetConnectState& Connection() { return g_gameState->connect; }

// These providers link two machines directly, so the game list and the battle room's way back
// treat them apart from the others.
bool OnModemOrSerial() {
  const int kind = NetGui_GetProviderKind();
  return kind == kProviderModem || kind == kProviderSerial;
}

// Connects over the chosen provider; on failure the provider list opens again with a message.
void ConnectionStep(bool fromSettings) {
  if (Net_InitConnection()) {
    g_gameState->networkFlags |= kNetFlagNetworkGame;
    FrontEnd_SetMainState(kFrontEndGameList);
    return;
  }
  FrontEnd_SetPendingMessage("An error occurred trying to use this service");
  if (fromSettings) Connection().connectionState &= uint16_t(~(kConnectHost | kConnectChosen));
  FrontEnd_SetMainState(kFrontEndConnection);
}

// Sub-state 1 is set by hand because ConnectionSettingsGroup ignores all others, 0 included. The
// screen opens last, so whatever state it sets itself is not overwritten.
void OpenSettingsScreen(void (*open)()) {
  FrontEnd_SetMainState(kFrontEndConnectionSettings);
  FrontEnd_SetSubState(kFrontEndPresent);
  open();
}

void ConnectionGroup(uint8_t sub) {
  GameState& gs = *g_gameState;
  switch (sub) {
    case kFrontEndOpen:
      // A kConnectChosen bit left from an earlier visit could make ConnectionSettingsGroup connect
      // on its first step, before the player has entered anything.
      Connection().connectionState &= uint16_t(~(kConnectHost | kConnectChosen));
      if (Net_InitLobbiedLaunch()) {
        gs.networkFlags |= kNetFlagNetworkGame;
        FrontEnd_SetMainState(kFrontEndGameList);
        FrontEnd_SetSubState(kFrontEndJoin);
        break;
      }
      NetGui_OpenProviderScreen();
      // A non-zero result goes on to the start step without waiting for the player to pick a
      // provider.
      FrontEnd_SetSubState(NetGui_SelectConnection(-1) ? kFrontEndStart : kFrontEndPresent);
      break;
    case kFrontEndPresent: Present(); break;
    case kFrontEndStart:
      // Modem, serial and TCP/IP need a settings screen first and connect from
      // ConnectionSettingsGroup; other providers connect right away.
      switch (NetGui_GetProviderKind()) {
        case kProviderModem: OpenSettingsScreen(NetGui_OpenModemScreen); break;
        case kProviderSerial: OpenSettingsScreen(NetGui_OpenSerialScreen); break;
        case kProviderTcpIp: OpenSettingsScreen(NetGui_OpenTcpScreen); break;
        default: ConnectionStep(false); break;
      }
      break;
    case kFrontEndBack: FrontEnd_SetMainState(kFrontEndMainMenu); break;
    default: break;
  }
}

// Whether the session joined from the list is joined as a watcher.
bool g_joinedAsWatcher = false;

void SetLocalWatcher() {
  // The remainder keeps the index inside the slot array. The watcher bit is merged into the word,
  // so the other option bits survive.
  Player& p = g_gameState->players[g_gameState->localPlayer % kPlayerSlots];
  Player_SetInfoWord(&p, kNetInfoOptions, uint16_t(Player_GetInfoWord(&p, kNetInfoOptions) | kNetInfoWatcherBit));
}

bool JoinedSessionLaunched() {
  const uint8_t* info = Connection().sessionInfo;
  // Puts the 16-bit options word together from two bytes, low byte first: 0x34 followed by 0x12
  // gives 0x1234. A set closed bit is taken to mean that the game has already been launched.
  return (uint16_t(info[kNetInfoOptions] | info[kNetInfoOptions + 1] << 8) & kNetInfoClosedBit) != 0;
}

// A failed join reopens the game list. A watcher goes directly to the joined step; a player may
// first pass through score reporting.
void JoinSession(uint8_t sub) {
  GameState& gs = *g_gameState;
  g_joinedAsWatcher = sub == kFrontEndJoinWatcher;
  if (g_joinedAsWatcher) SetLocalWatcher();
  if (!Net_JoinGame(Connection().joinedSession.instance, gs.localPlayer)) {
    FrontEnd_SetSubState(kFrontEndOpen);
    return;
  }
  if (g_joinedAsWatcher) {
    FrontEnd_SetSubState(kFrontEndJoined);
    return;
  }
  FrontEnd_ClearScreen();
  Game_ResetDisplay640();
  // When reporting opens its screen, the group only presents in kFrontEndScoreScreen; the joined
  // step runs once something else requests it.
  if (NetGui_StartScoreReporting()) {
    Gui_ConsumeActivation(Gui());
    FrontEnd_SetSubState(kFrontEndScoreScreen);
  } else {
    FrontEnd_SetSubState(kFrontEndJoined);
  }
}

void Joined() {
  GameState& gs = *g_gameState;
  Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  const NetContext& c = gs.netContext;
  // Our lobby's settings carry one flag: whether this machine creates the session.
  const bool lobbyHost = c.lobby && c.lobbySettings && c.lobbySettings[0] == 'h';
  const uint16_t flags = Player_GetInfoWord(&local, kNetInfoFlags);
  // The host bit is rewritten in both directions, so one left from an earlier session is cleared
  // unless the lobby names this machine as host.
  Player_SetInfoWord(&local, kNetInfoFlags, uint16_t((flags & ~kNetInfoHostBit) | (lobbyHost ? kNetInfoHostBit : 0)));
  if (g_joinedAsWatcher) SetLocalWatcher();
  const bool launched = JoinedSessionLaunched();
  // Bit 0x02 mirrors whether the game has launched and the other bits stay: 0x05 becomes 0x07 for
  // a launched game, and 0x07 becomes 0x05 for one still waiting.
  local.answered = uint8_t((local.answered & ~0x02) | (launched ? 0x02 : 0));
  // A game not yet launched continues in the battle room. For a launched one the room is skipped,
  // so its work is done below: select the mission, add the players and request the start.
  if (!launched) {
    FrontEnd_SetMainState(kFrontEndBattleRoom);
    return;
  }
  char map[kPlayerNetInfoSize] = {};
  if (local.info) std::memcpy(map, local.info, 127);
  Campaign_SelectMission(map);
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = gs.players[i];
    if (p.inUse && (p.controller == kControllerHuman || p.controller == kControllerComputer)) Net_AddPlayer(p.dpid);
  }
  gs.networkFlags |= kNetFlagStartRequested;
}

void GameListGroup(uint8_t sub) {
  GameState& gs = *g_gameState;
  switch (sub) {
    case kFrontEndOpen:
      DERORUV_guaranteepackets(1);
      // Set early as the default; the modem and serial branch below may replace it with the host
      // step.
      FrontEnd_SetSubState(kFrontEndPresent);
      Player_ResetAll();
      // A host on a direct link has no session to choose, so the next step creates one. The list
      // still opens below and is the current panel until then.
      if (OnModemOrSerial()) {
        if (Connection().connectionState & kConnectHost)
          FrontEnd_SetSubState(kFrontEndHost);
        else
          std::memset(Connection().joinedSession.instance, 0, 16);
      }
      while (Gui()->top) Gui_ClosePanel(Gui());
      NetGui_OpenGameList();
      FrontEnd_ShowPendingMessage();
      break;
    case kFrontEndPresent:
      Present();
      // Checked in each present step as well, so a message set while the list is already open
      // still appears.
      FrontEnd_ShowPendingMessage();
      break;
    case kFrontEndBack:
      DERORUV_quitgame(&gs.netContext);
      Net_EndSession();
      FrontEnd_SetMainState(kFrontEndConnection);
      break;
    case kFrontEndHost:
      Net_CreateSession();
      // The session must exist before a player is added, and the slot's dpid is read only after
      // adding the local player has succeeded.
      if (Net_AddLocalPlayer(gs.localPlayer, kControllerHuman)) Net_AddPlayer(gs.players[gs.localPlayer % kPlayerSlots].dpid);
      FrontEnd_SetMainState(kFrontEndBattleRoom);
      break;
    case kFrontEndJoin:
    case kFrontEndJoinWatcher: JoinSession(sub); break;
    case kFrontEndScoreScreen: Present(); break;
    case kFrontEndJoined: Joined(); break;
    default: break;
  }
}

// Requests the host step instead of finishing here. That step calls UnitSync_ApplyAndDestroy
// again, so the call must bear being repeated.
void StartNetworkGame() {
  UnitSync_ApplyAndDestroy();
  FrontEnd_SetSubState(kFrontEndHost);
}

void BattleRoomGroup(uint8_t sub) {
  GameState& gs = *g_gameState;
  switch (sub) {
    case kFrontEndOpen:
      // A start requested before the room opens skips the screen. The player info is broadcast on
      // both paths.
      if (gs.networkFlags & kNetFlagStartRequested) {
        StartNetworkGame();
      } else {
        NetGui_OpenBattleRoom();
        Reporter_Report(1);
        Reporter_Report(2);
        FrontEnd_SetSubState(kFrontEndPresent);
      }
      Net_BroadcastPlayerInfo();
      break;
    case kFrontEndPresent:
      NetGui_UpdateBattleRoom();
      Present();
      // Tested after the room's update, so a start raised during that update is acted on in the
      // same frame.
      if (gs.networkFlags & kNetFlagStartRequested) {
        UnitSync_ApplyAndDestroy();
        if (Gui()->top) Gui_ClosePanel(Gui());
        FrontEnd_SetSubState(kFrontEndHost);
      }
      break;
    case kFrontEndBack:
      gs.networkFlags |= kNetFlagNetworkGame;
      DERORUV_quitgame(&gs.netContext);
      NetPace_Start(2, 100);
      UnitSync_Destroy();
      Reporter_Report(8);
      Reporter_Terminate();
      // A lobby launch never came through the menus, so leaving ends the program. Otherwise modem
      // and serial return to the provider list, the rest to the game list.
      if (gs.screenFlags & kScreenLobbyLaunch)
        Net_LeaveAndQuit();
      else
        FrontEnd_SetMainState(OnModemOrSerial() ? kFrontEndConnection : kFrontEndGameList);
      break;
    case kFrontEndHost:
      // Closed slots become empty ones before the start is requested.
      for (int i = 0; i < kPlayerSlots; ++i)
        if (gs.players[i].controller == kControllerClosed) Player_SetController(&gs.players[i], kControllerNone);
      UnitSync_ApplyAndDestroy();
      gs.networkFlags |= kNetFlagStartRequested;
      break;
    default: break;
  }
}

void ConnectionSettingsGroup(uint8_t sub) {
  if (sub != kFrontEndPresent) return;
  // Polls for the bit that marks the settings as confirmed. ConnectionStep may change the main
  // state, yet one more frame is presented here before the new group takes over.
  if (Connection().connectionState & kConnectChosen) ConnectionStep(true);
  Present();
}

// Groups whose name carries (key) drop one key first, so that keys typed during a movie or a
// screen change do not reach the next screen.
bool DropsKey(uint8_t main) {
  // The range covers states 12 to 16: the three briefings, the connection and the game list.
  // Battle room (17) and connection settings (20) stay outside and keep their queued keys. A new
  // state numbered inside the range would lose a key each frame too.
  return main == kFrontEndMainMenu || main == kFrontEndSinglePlayer || main == kFrontEndNewGame ||
         main == kFrontEndSkirmish || (main >= kFrontEndBriefingChosen && main <= kFrontEndGameList);
}

}  // namespace

void FrontEnd_Init() {
  g_gameState->frontEnd = FrontEndState{kFrontEndIntro, 0, 0};
  g_gameState->connect.connectionState &= uint16_t(~kConnectHost);
  g_extras.pendingMessage[0] = '\0';
}

int FrontEnd_IsFullScreen() { return (Env_Get()->flags & kEnvFullScreen) != 0; }

// Also drops any sub-state request not yet acted on.
void FrontEnd_SetMainState(uint8_t state) { Fe() = FrontEndState{state, 0, 0}; }

uint8_t FrontEnd_SetSubState(uint8_t sub) {
  // Writes both bytes, so the change holds at once and FrontEnd_Update has nothing left to take
  // over; a screen that writes only the request waits for the next step.
  Fe().subState = Fe().requestedSubState = sub;
  return sub;
}

void FrontEnd_ReturnToMainMenu() {
  FrontEnd_SetMainState(kFrontEndMainMenu);
  FrontEnd_SetBackground(nullptr, 0, 0, 0);
}

void FrontEnd_SetPendingMessage(const char* text) {
  // Going through "%s" keeps percent signs in the text literal. Longer text is cut and still
  // terminated, and null empties the message.
  std::snprintf(g_extras.pendingMessage, sizeof g_extras.pendingMessage, "%s", text ? text : "");
}

const char* FrontEnd_GetPendingMessage() { return g_extras.pendingMessage; }

int FrontEnd_ShowPendingMessage() {
  if (!g_extras.pendingMessage[0]) return 0;
  // The box is 20 wider than the text: a text width of 200 asks for 220. The buffer is emptied
  // only after the call, because the box is given the buffer itself.
  int result = Gui_MessageBox(Gui(), g_extras.pendingMessage, Gfx_TextWidth(Gfx_GetFont(), g_extras.pendingMessage) + 20, 1, 0);
  g_extras.pendingMessage[0] = '\0';
  return result;
}

void FrontEnd_ClearScreen() {
  Surface* offscreen = g_gameState->offscreen;
  if (!offscreen) return;
  Gfx_SetDrawTarget(offscreen);
  Gfx_ClearSurface(offscreen, 0);
  Gfx_UpdateScreen();
}

char* FrontEnd_MakeMoviePath(char* out, const char* folder, const char* name, const char* extension) {
  return GameData_MakePath(out, folder, name, extension);
}

void FrontEnd_SetMovieLoop(int loop) { g_gameState->movieLoop = loop; }
int FrontEnd_GetMovieLoop() { return g_gameState->movieLoop; }

void FrontEnd_PlayMovie(const char* name) {
  Sound_StopAll();
  char path[kGameDataPathMax];
  // A missing or empty file leaves before the screen is cleared or the cursor switched off; sounds
  // have been stopped by then all the same.
  if (!FrontEnd_MakeMoviePath(path, "Data", name, "zrb") || File_GetSizeByName(path) == 0) return;
  FrontEnd_ClearScreen();
  Input_EnableCursor(0);
  // Plays at least once and reads the loop flag after each pass, so the flag has to be cleared
  // during playback for the loop to end. Every pass starts with a fresh player.
  do {
    MoviePlayer player{};
    g_extras.moviePlayer = &player;
    Movie_Open(&player, path, 0, 0);
    Movie_Play(&player);
    Movie_Close(&player);
  } while (g_gameState->movieLoop);
  g_extras.moviePlayer = nullptr;
  // Keys pressed during the movie must not act on the screen that follows.
  Input_ClearKeys();
  FrontEnd_ClearScreen();
}

void FrontEnd_Update() {
  FrontEndState& fe = Fe();
  if (fe.subState != fe.requestedSubState) fe.subState = fe.requestedSubState;
  // Copies are taken so that state changes made by a group take effect on the next frame, not
  // halfway through this one.
  const uint8_t main = fe.mainState, sub = fe.subState;
  if (DropsKey(main)) Input_GetKey();
  GameState& gs = *g_gameState;
  switch (main) {
    case kFrontEndIntro:
      Input_EnableCursor(0);
      // In a window the intro movies are skipped. In full screen playMovie plays both, one per
      // step, and is cleared and saved so that later runs play only the first; an online launch
      // then plays none.
      if (!FrontEnd_IsFullScreen()) {
        FrontEnd_SetMainState(kFrontEndMainMenu);
      } else if (gs.playMovie) {
        FrontEnd_PlayMovie("1.zrb");
        FrontEnd_SetMainState(kFrontEndIntroMovie);
        gs.playMovie = 0;
        Settings_Save();
      } else {
        if (!gs.onlineLaunch) FrontEnd_PlayMovie("1.zrb");
        FrontEnd_SetMainState(kFrontEndMainMenu);
      }
      break;
    case kFrontEndIntroMovie:
      FrontEnd_PlayMovie("2.zrb");
      FrontEnd_SetMainState(kFrontEndMainMenu);
      break;
    case kFrontEndMainMenu: MainMenuGroup(sub); break;
    case kFrontEndCredits:
      FrontEnd_PlayMovie("5.zrb");
      FrontEnd_SetMainState(kFrontEndMainMenu);
      break;
    case kFrontEndVictoryFirstSide: FinalVictory(sub, "3.zrb"); break;
    case kFrontEndVictorySecondSide: FinalVictory(sub, "4.zrb"); break;
    case kFrontEndSinglePlayer: SinglePlayerGroup(sub); break;
    case kFrontEndNewGame: NewGameGroup(sub); break;
    case kFrontEndSkirmish: SkirmishGroup(sub); break;
    case kFrontEndBriefingChosen:
    case kFrontEndBriefingNext:
    case kFrontEndBriefingLoaded: BriefingGroup(main, sub); break;
    case kFrontEndConnection: ConnectionGroup(sub); break;
    case kFrontEndGameList: GameListGroup(sub); break;
    case kFrontEndBattleRoom: BattleRoomGroup(sub); break;
    case kFrontEndConnectionSettings: ConnectionSettingsGroup(sub); break;
    default: break;
  }
}

