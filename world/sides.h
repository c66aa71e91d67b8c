// The sides of the game: each side's name, unit-name prefix, commander, interface font, bar
// colours and the rectangles of its in-game interface, read from gamedata\sidedata.vks; and
// the player logo ANM.
#pragma once
#include <cstdint>
#include <functional>

struct AnmFile;
struct AnmSequence;
struct VksDocument;

constexpr int kMaxSides = 5;
constexpr int kSideRectCount = 30;

struct SideRect {
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
};

// The sub-block names of the interface rectangles, in the order of SideData::rects.
extern const char* const kSideRectNames[kSideRectCount];

struct SideData {
  char name[30];
  char nameprefix[4];
  char commander[32];
  SideRect rects[kSideRectCount];
  int32_t energycolor;
  int32_t metalcolor;
  int32_t sideIndex;
  uint8_t* font;  // whole font file, or null
  int64_t fontSize;
};

struct SideTable {
  SideData records[kMaxSides];
  int32_t count;  // sides read
  AnmFile* logos;
  AnmSequence* logoSequence;  // "32xlogos", or null
};

// Calls visit(n) for each block "SIDE<n>" of the side data document from 0 up, at most
// kMaxSides of them (a further block is ignored with a warning); returns the number visited.
int GameData_ForEachSideBlock(VksDocument* doc, const std::function<void(int)>& visit);
void GameData_LoadSideData();
void GameData_FreeSideData();
// Reads the rectangle sub-block blockName of the current side block; fatal when it is missing.
void GameData_ReadSideRect(VksDocument* doc, SideRect* rect, const char* blockName, const char* sideName);
void GameData_LoadLogos();
void GameData_FreeLogos();
