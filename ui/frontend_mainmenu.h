// The main menu with its running sparks and one-time notices, the cache of full-screen
// background pictures that every front-end screen shows through, and drop-shadowed labels.
#pragma once
#include <cstdint>

struct Surface;
struct DisplayColour;
struct GuiManager;

constexpr int kBackgroundCacheSize = 10;
constexpr int kBackgroundNameLength = 32;

struct BackgroundEntry {
  Surface* surface;        // null when the entry is empty
  DisplayColour* palette;  // 256 colours, a block tagged "Palette"
  char name[kBackgroundNameLength];
};

struct Spark {
  int16_t x, y;
  uint8_t active;
  int8_t dx, dy;  // -3, 0 or +3
  uint8_t steps;  // moves left before the spark dies
  uint8_t turn;   // moves left before it turns
  int32_t position;  // x + 640 y
};
constexpr int kSparkCount = 100;
constexpr uint8_t kSparkColour = 170;

// Shows a full-screen picture through the cache; a null name clears the background. 1, or 0
// when preloading only or when no picture was loaded.
int FrontEnd_SetBackground(const char* name, int clearFirst, int setPalette, int preloadOnly);
void FrontEnd_FreeBackgrounds();
void FrontEnd_ResetBackgroundCache();
// The cache, most recently shown first.
const BackgroundEntry* FrontEnd_GetBackgroundCache();
void FrontEnd_ShadowLabels();
void FrontEnd_OpenMainMenu();
void FrontEnd_OnMainMenu(GuiManager* manager);
void FrontEnd_UpdateSparks();
// The sparks while the main menu is open, else null.
Spark* FrontEnd_GetSparks();
void FrontEnd_AskCloseCdPlayer();
void FrontEnd_OnCloseCdPlayer(GuiManager* manager);
// Lets the next opening of the main menu show its one-time notices again (a new run).
void FrontEnd_ResetNotices();
