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
#include "platform/threads.h"
#include "session/campaign.h"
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
  char pendingMessage[kPendingMessageMax + 1];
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
      // No lobby launch exists on this platform: the main menu opens normally.
      Campaign_Create(kGameTypeNone);
      FrontEnd_OpenMainMenu();
      FrontEnd_SetSubState(kFrontEndPresent);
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

void FinalVictory(uint8_t sub, const char* movie) {
  if (sub == kFrontEndOpen) {
    FrontEnd_SetSubState(kFrontEndPresent);
    return;
  }
  if (sub != kFrontEndPresent) return;
  FrontEnd_PlayMovie(movie);
  FrontEnd_PlayMovie("5.zrb");
  g_gameState->networkFlags &= ~kNetFlagStartRequested;
  FrontEnd_SetMainState(kFrontEndMainMenu);
  Game_SetMode(kModeFrontEnd);
}

// Sub-state 1 follows an open unless the screen asked for its next step already (the stand-in
// screens do, at once).
void PresentUnlessAsked() {
  if (Fe().requestedSubState == kFrontEndOpen) FrontEnd_SetSubState(kFrontEndPresent);
}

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
    case kFrontEndStart: g_gameState->networkFlags |= kNetFlagStartRequested; break;
    case kFrontEndBack: FrontEnd_SetMainState(kFrontEndSinglePlayer); break;
    default: break;
  }
}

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

// Groups whose name carries (key) drop one key first, so that keys typed during a movie or a
// screen change do not reach the next screen.
bool DropsKey(uint8_t main) {
  return main == kFrontEndMainMenu || main == kFrontEndSinglePlayer || main == kFrontEndNewGame ||
         main == kFrontEndSkirmish || (main >= kFrontEndBriefingChosen && main <= kFrontEndGameList);
}

}  // namespace

void FrontEnd_Init() {
  g_gameState->frontEnd = FrontEndState{kFrontEndIntro, 0, 0};
  g_extras.pendingMessage[0] = '\0';
}

int FrontEnd_IsFullScreen() { return (Env_Get()->flags & kEnvFullScreen) != 0; }

void FrontEnd_SetMainState(uint8_t state) { Fe() = FrontEndState{state, 0, 0}; }

uint8_t FrontEnd_SetSubState(uint8_t sub) {
  Fe().subState = Fe().requestedSubState = sub;
  return sub;
}

void FrontEnd_ReturnToMainMenu() {
  FrontEnd_SetMainState(kFrontEndMainMenu);
  FrontEnd_SetBackground(nullptr, 0, 0, 0);
}

void FrontEnd_SetPendingMessage(const char* text) {
  std::snprintf(g_extras.pendingMessage, sizeof g_extras.pendingMessage, "%s", text ? text : "");
}

const char* FrontEnd_GetPendingMessage() { return g_extras.pendingMessage; }

int FrontEnd_ShowPendingMessage() {
  if (!g_extras.pendingMessage[0]) return 0;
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
  if (!FrontEnd_MakeMoviePath(path, "Data", name, "zrb") || File_GetSizeByName(path) == 0) return;
  FrontEnd_ClearScreen();
  Input_EnableCursor(0);
  do {
    MoviePlayer player{};
    g_extras.moviePlayer = &player;
    Movie_Open(&player, path, 0, 0);
    Movie_Play(&player);
    Movie_Close(&player);
  } while (g_gameState->movieLoop);
  g_extras.moviePlayer = nullptr;
  Input_ClearKeys();
  FrontEnd_ClearScreen();
}

void FrontEnd_Update() {
  FrontEndState& fe = Fe();
  if (fe.subState != fe.requestedSubState) fe.subState = fe.requestedSubState;
  const uint8_t main = fe.mainState, sub = fe.subState;
  if (DropsKey(main)) Input_GetKey();
  GameState& gs = *g_gameState;
  switch (main) {
    case kFrontEndIntro:
      Input_EnableCursor(0);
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
    case kFrontEndConnection:
    case kFrontEndGameList:
    case kFrontEndBattleRoom:
    case kFrontEndConnectionSettings:
      // Stand-in: the multiplayer screens are not built; back to the main menu.
      FrontEnd_SetMainState(kFrontEndMainMenu);
      break;
    default: break;
  }
}

