// The game modes: the state machine that carries the program from the front end through the
// set-up, loading and the game to the end screens and back.
#pragma once
#include <cstdint>

struct GuiManager;

constexpr int kModeReset = 0;
constexpr int kModeStartFrontEnd = 1;
constexpr int kModeFrontEnd = 2;
constexpr int kModeMultiplayerLaunch = 3;
constexpr int kModeTwoPlayerSetup = 4;
constexpr int kModeLoading = 5;
constexpr int kModeInGame = 6;
constexpr int kModeEndGame = 7;

constexpr int kCursorArrow = 19;
constexpr int kCursorWait = 20;
constexpr int kMusicMoodNone = 4;
constexpr uint8_t kMsgStartGame = 0x08;

// Stores the mode and its callback (null outside 0..7) and installs the window-close
// handler: the exit question in mode 6, leaving the session and quitting in any other.
void Game_SetMode(int mode);

void Game_ModeReset();
void Game_ModeStartFrontEnd();
void Game_ModeFrontEnd();
void Game_ModeMultiplayerLaunch();
void Game_ModeTwoPlayerSetup();
void Game_ModeInGame();
void Game_ModeEndGame();

// The services of other Parts that the modes call: fixed call points that tests may replace
// with recording ones.
struct ModeCalls {
  void (*setCursor)(int index);
  void (*createCampaign)(int gameType);
  void (*returnToMainMenu)();
  void (*enableKeys)();
  void (*ensureUnitTypes)();
  void (*frontEndUpdate)();
  void (*blitPanels)();
  int (*sendToAll)(int32_t from, const uint8_t* bytes, int length);
  void (*lobbyHeartbeat)();
  void (*initPlayerSlot)(int slot, int controller);
  void (*viewMouse)();
  void (*runFrame)();
  int (*closeMenus)(int force);
  int (*exchangeStatistics)();
  void (*closePanel)();
  void (*clearMessages)();
  void (*endSession)();
  void (*setMusicMood)(int mood);
  void (*setEndGameState)(int state);
  void (*endGameUpdate)();
  void (*clearScreen)();
  int (*loadCampaign)(const char* name);
  int (*selectMissionByIndex)(int index);
  int (*selectMission)(const char* name);
  void (*setUpSkirmishPlayers)();
  void (*setCloseHandler)(void (*handler)());
};
ModeCalls& Game_ModeCalls();
