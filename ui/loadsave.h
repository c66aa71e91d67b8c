// The load and save screens: one layout, LOADGAME.GUI, lists the saved games of the folder
// "SAVEGAME" by their descriptions and previews the selected one from its summary. The save
// screen writes the game under a typed name; the load screen sets the game up from a save and
// hands over to the game start, or to the briefing of a game saved between missions.
#pragma once
#include <cstdint>

struct GuiManager;
struct Gadget;

constexpr int kSavePathBytes = 256;
constexpr int kSaveDescriptionBytes = 64;  // a listed description keeps at most 63 characters
constexpr int kSideNameBytes = 30;
constexpr uint16_t kGameFlagLoadingSave = 0x0008;  // a saved game is being set up

// The path of the saved game last written or loaded.
struct LoadSaveState {
  char savePath[kSavePathBytes];
};

void LoadSave_OpenSaveScreen();
void LoadSave_OpenLoadScreen();
void LoadSave_OnSaveScreen(GuiManager* manager);
void LoadSave_OnLoadScreen(GuiManager* manager);
// Lists the saved games whose summary opens and holds a description into "GAMES"; their
// count into *count. The packed file names (each ended by a NUL) in list order, or null when
// there are none. The list lives until the screen closes.
const char* LoadSave_ListGames(int* count);
// Fills the preview from the game selected in "GAMES" (or empties it); also the change
// callback of "GAMES", so the gadget is not used.
void LoadSave_ShowGameSummary(GuiManager* manager, Gadget* gadget);
// The side names with every letter after the first in lower case, kSideNameBytes each; the
// count into *count.
const char* LoadSave_ListSideNames(int* count);
// Whether a typed name may become a saved game's file name: a plain name of letters, digits,
// spaces, apostrophes and underscores, short enough for the save path.
int LoadSave_IsValidSaveName(const char* name);
// "%02d:%02d:%02d" of a game time in ticks (30 a second) into buffer (at least 16 bytes).
void LoadSave_FormatGameTime(int32_t ticks, char* buffer, int size);
