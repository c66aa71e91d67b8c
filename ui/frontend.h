// The front end's state machine: intro movies, main menu, credits, the single-player and
// skirmish menus, briefings and the hand-over to a game, stepped once per idle frame of game
// mode 2. Screens only write the requested sub-state; the machine acts on the next frame.
#pragma once
#include <cstdint>

// The front end's three state bytes.
struct FrontEndState {
  uint8_t mainState;
  uint8_t subState;
  uint8_t requestedSubState;
};

// Main states (screen groups).
constexpr uint8_t kFrontEndIntro = 0;
constexpr uint8_t kFrontEndIntroMovie = 1;
constexpr uint8_t kFrontEndMainMenu = 2;
constexpr uint8_t kFrontEndCredits = 3;
constexpr uint8_t kFrontEndVictoryFirstSide = 4;
constexpr uint8_t kFrontEndVictorySecondSide = 5;
constexpr uint8_t kFrontEndSinglePlayer = 7;
constexpr uint8_t kFrontEndNewGame = 8;
constexpr uint8_t kFrontEndSkirmish = 9;
constexpr uint8_t kFrontEndBriefingChosen = 12;
constexpr uint8_t kFrontEndBriefingNext = 13;
constexpr uint8_t kFrontEndBriefingLoaded = 14;
constexpr uint8_t kFrontEndConnection = 15;
constexpr uint8_t kFrontEndGameList = 16;
constexpr uint8_t kFrontEndBattleRoom = 17;
constexpr uint8_t kFrontEndConnectionSettings = 20;

// Sub-states shared by every group, then the requests of the screens.
constexpr uint8_t kFrontEndOpen = 0;
constexpr uint8_t kFrontEndPresent = 1;
constexpr uint8_t kFrontEndStart = 2;
constexpr uint8_t kFrontEndBack = 3;
constexpr uint8_t kFrontEndSingle = 5;
constexpr uint8_t kFrontEndMulti = 6;
constexpr uint8_t kFrontEndExit = 8;
constexpr uint8_t kFrontEndShowCredits = 9;
constexpr uint8_t kFrontEndNewCampaign = 10;
constexpr uint8_t kFrontEndChooseSkirmish = 11;
constexpr uint8_t kFrontEndAnyMission = 14;
constexpr uint8_t kFrontEndChosenMission = 16;
constexpr uint8_t kFrontEndHost = 17;  // create the session; in the battle room: start
constexpr uint8_t kFrontEndJoin = 18;
constexpr uint8_t kFrontEndJoinWatcher = 19;
constexpr uint8_t kFrontEndScoreScreen = 20;
constexpr uint8_t kFrontEndJoined = 21;

// Bit 3 of the session flags while the single-player menus run.
constexpr uint16_t kNetFlagSinglePlayerMenus = 0x0008;

constexpr int kPendingMessageMax = 249;

void FrontEnd_Init();
void FrontEnd_SetMainState(uint8_t state);
uint8_t FrontEnd_SetSubState(uint8_t sub);
// Main state 2, sub-states 0, the background picture cleared.
void FrontEnd_ReturnToMainMenu();
// Keeps at most 249 characters for the front end to show later.
void FrontEnd_SetPendingMessage(const char* text);
const char* FrontEnd_GetPendingMessage();
// The message box's result, or 0 when nothing is pending; the message is emptied.
int FrontEnd_ShowPendingMessage();
// Non-zero when the display runs full screen.
int FrontEnd_IsFullScreen();
// A black screen: "OFFSCREEN" filled with colour 0 and presented.
void FrontEnd_ClearScreen();
// The data path of a movie in the folder (the language folder first), extension replaced.
char* FrontEnd_MakeMoviePath(char* out, const char* folder, const char* name, const char* extension);
// Plays the movie to its end, again while the loop flag is set; a missing movie plays nothing.
void FrontEnd_PlayMovie(const char* name);
// The movie loop flag (set by the main menu's INTRO with Shift, cleared by the movie player).
void FrontEnd_SetMovieLoop(int loop);
int FrontEnd_GetMovieLoop();
// One step of the machine, once per idle frame of game mode 2.
void FrontEnd_Update();

