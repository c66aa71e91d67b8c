// The front end and the skirmish set-up. Stand-in: the state bytes; no screen opens: the first
// front-end frame of a run starts a skirmish on the demo map when the data has it, and
// otherwise the front end stays where it is.
#pragma once
#include <cstdint>

// The front end's three state bytes.
struct FrontEndState {
  uint8_t mainState;
  uint8_t subState;
  uint8_t requestedSubState;
};

constexpr uint8_t kFrontEndMainMenu = 2;
constexpr uint8_t kFrontEndGameList = 16;
constexpr uint8_t kFrontEndBattleRoom = 17;
constexpr uint8_t kFrontEndJoin = 18;
constexpr uint8_t kFrontEndJoinWatcher = 19;

// The map of the demo data set that the stand-in starts its skirmish on.
constexpr const char* kDemoMapName = "greenvale";

// One step of the front end's state machine, once per idle frame of mode 2.
void FrontEnd_Update();
// Main state 2 (main menu), sub-states 0.
void FrontEnd_ReturnToMainMenu();
// A black screen.
void FrontEnd_ClearScreen();
// The skirmish slots become the game's players. Stand-in: two players, the local human in
// slot 0 and a computer player in slot 1.
void SpMenu_SetUpSkirmishPlayers();
struct Player;
// Announces a skirmish side's destruction. Stand-in: nothing is shown.
void SpMenu_AnnounceSideDestroyed(const Player* player);
