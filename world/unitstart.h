// Unit types at game start: the first pass's types become the game's (the unusable dropped, the
// rest sorted by name and numbered for the whole game), each completed with its full
// definition, model, build-menu pages, script and build list; the build menus of the folder
// "download"; the mission's list of the types it allows; a developer reload of one type; and
// the release of all of it at the end of the game.
#pragma once
#include <cstdint>

constexpr int kBuildMenuEntries = 5;  // blocks read from one download file

struct BuildMenuEntry {
  uint16_t builder;  // type index of the builder whose menu shows it, 0 for none
  uint8_t menu;
  uint8_t button;
  char unitname[32];
};

// One file of download\*.vks.
struct BuildMenu {
  uint32_t entryCount;
  BuildMenuEntry entries[kBuildMenuEntries];
};

// The build-menu region of the game state.
struct BuildMenuTable {
  int32_t count;
  BuildMenu* menus;  // "DOWNLOADMENU"
};

// The full load at game start; a missing "moveinfo" or "sidedata" document or model file ends
// the program.
void UnitType_LoadAll();
// The download build menus and their additions to the build lists, after the full load.
void UnitType_LoadBuildMenus();
void UnitType_AddDownloadedBuildOptions();
// Marks each type named by the first entry of a build menu as downloadable.
void UnitType_SetDownloadableFlags();
// A single-player mission's list of allowed types (file slot 6): before the full load, only
// the types it names stay usable.
void UnitType_ApplyUseOnlyList();
// Developer command "Reload": the definition and script of one usable type read again.
void UnitType_Reload(int index);
// End of a game: models, yard maps, scripts, build lists, the picture cache, the model array
// and the type array freed; the number of types stays and the front end reads the types again.
void UnitType_FreeGameData();
void UnitType_FreeBuildMenus();

// The number of bits of a type count: the right shifts that bring it to 0.
int32_t UnitType_CountBits(int32_t count);
// The picture cache's byte budget for a screen and the installed memory in megabytes.
uint32_t UnitType_CompositeBudget(int32_t width, int32_t height, uint64_t megabytes);
