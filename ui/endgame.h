// The end-of-mission screens: the figures of every player taken at session end, and the state
// machine of game mode 7 that keeps the last game picture for a multiplayer notice, darkens the
// screen, fades a won campaign mission's glamour picture in from black and opens ENDMSN.GUI, the
// score table with its animated stat bars and, in a campaign, the way on to the next mission.
// Also the campaign's progress letters, which travel with saved games.
#pragma once
#include <cstdint>

struct GuiManager;
struct Surface;
struct DisplayColour;

constexpr int kEndGameRecords = 10;
constexpr int kEndGameColumns = 7;  // kills, losses, energy and metal produced and wasted, score
constexpr int kEndGameNameSize = 30;
constexpr int kCampaignProgressMissions = 25;
constexpr int kEndGamePaletteBytes = 1024;

// One player's figures, in slot order; a slot that is not shown keeps an empty name and zeros.
struct EndGamePlayerStats {
  char name[kEndGameNameSize];  // always terminated: at most 29 characters
  int32_t kills;
  int32_t losses;
  int32_t energyProduced;
  int32_t metalProduced;
  int32_t energyWasted;
  int32_t metalWasted;
  int32_t score;
};

// The state of the end screens (game mode 7).
struct EndScreenState {
  int32_t state;         // 0..8
  int32_t clickTime;     // timer time after which the glamour screen takes a click
  int32_t nextStepTime;  // timer time of the next fade, darkening or bar step
  int32_t fadeDone;
  int32_t darkeningStepsLeft;
  int32_t barColumn;     // the next stat-bar column to switch on, 0..6
  float savedBrightness;
  int32_t noMovie;       // the mission's "nomovie" value
  int32_t glamourSoundPlayed;  // the once-flag of the glamour screen
  Surface* lastFrame;          // "Copy of last game frame" (multiplayer only)
  Surface* glamourPicture;     // null when none
  DisplayColour* glamourPalette;
  uint8_t* currentPalette;
  uint8_t* desiredPalette;
  int16_t* fadeTable;          // one signed step a palette byte
  Surface* titleBackground;    // the outcome picture with the title, the score screen's own copy
  char glamourFileName[256];   // below the folder "bitmaps"
};

struct EndGameStats {
  EndGamePlayerStats players[kEndGameRecords];
  int32_t maxima[kEndGameColumns];  // each at least its floor
  int32_t missionIndex;             // the campaign mission that just ended
  int32_t won;
  char campaignProgress[kCampaignProgressMissions + 1];  // 'U', 'W' or 'L' a mission, then 0
  EndScreenState screen;
};

// Sign characters of the mission list (glyphs of the list's font).
constexpr uint8_t kMissionSignLost = 255;
constexpr uint8_t kMissionSignWon = 254;
constexpr uint8_t kMissionSignUnplayed = 253;
constexpr int kMissionListItemBytes = 128;

void EndGame_SetState(int state);
// Every campaign progress letter back to 'U'.
void EndGame_ResetCampaignProgress();
// Takes every player's figures, the maxima, the won flag and, in a campaign, the mission's
// progress letter; the world must still stand.
void EndGame_CollectPlayerStats();
// The score of a game time and a kill count under the mission's multipliers; never negative.
int32_t EndGame_Score(int32_t gameTime, float timeMul, int32_t kills, float killMul);
// One frame of the end screens (the mode-7 step).
void EndGame_Update();
// Whether the game is a campaign that goes on: a lost mission, or a won one with a next.
int EndGame_CampaignContinues();

// The fades: palette blocks, brightness 1.0, the glamour picture or the preloaded outcome picture.
void EndGame_PrepareFades();
// target and start are 1,024-byte palettes; start is shown at once.
void EndGame_BuildFadeTable(const uint8_t* target, const uint8_t* start, int divisor);
void EndGame_FadeStep();

void EndGame_OpenScoreScreen();
void EndGame_BuildScoreTable();
void EndGame_ShowScoreButtons();
void EndGame_OnScoreScreen(GuiManager* manager);
// From the next mission's briefing back to the score screen over the last game's figures.
void EndGame_ReopenScoreScreen();
void EndGame_PlayGlamourSound();
// A new list "ScrollItems1" of count items (each in kMissionListItemBytes, names cut to fit):
// the first 25 names each after its sign and a space, the rest as they are; names is the
// "MissionList" block of 256 bytes a mission, and is freed. Null for no missions.
char* EndGame_PrefixMissionList(char* names, const char* progress, int count);
