// Line of sight: every player's sight counters and the explored bits, stamped by units and by
// temporary sight sources through sight pictures (the "vismask" frames) or sight tables walked
// over a coarse height grid of the terrain; restamping, the full rebuild and expiry.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Player;
struct Unit;
struct VksDocument;

constexpr int kMaxSightSources = 20;

// Caps of the sight tables file; a file past them is refused whole.
constexpr int kLosMaxTables = 64;
constexpr int kLosMaxLines = 1024;      // lines of a table before the quarter turns
constexpr int kLosMaxLinePoints = 256;  // pairs of a line
constexpr int kLosMaxOffset = 1024;     // a point further off lies outside every grid

// One stamping request: a unit builds one for each operation (its last line-of-sight cell and
// its table index hold the stamped square and the stamp byte), a temporary source is one.
struct SightSource {
  Player* player;
  int16_t* square;  // the stamped square: x, z
  int16_t sightDistance;
  uint8_t eyeHeight;
  uint8_t ownStamp;
  // Sight pictures: the picture index in use; sight tables: the eye height in use, 0 when
  // nothing is stamped.
  uint8_t* stamp;
  Vec3i position;  // 16.16; y at least sea level + 1 pixel
  int32_t endTick;
  int16_t ownSquare[2];
};

struct LosTables;  // the sight tables of the "los" file
struct LosMasks;   // the sight pictures, taken from the "vismask" frames

// The line-of-sight region of GameState.
struct LosState {
  SightSource sources[kMaxSightSources];  // "EYEBALL MEMORY"
  int32_t sourceCount;
  uint8_t* heightGrid;  // per square a high and a low terrain height, row by row
  int32_t gridWidth, gridHeight;
  LosTables* tables;
  LosMasks* masks;
};

// The sight tables: "gamedata\los.vks". A missing file leaves no tables; a file whose counts
// pass the caps, or with a number that does not read, is refused whole with a line on
// standard error and leaves no tables. Read returns 1 when the document was taken.
void LosTables_Load();
int LosTables_Read(VksDocument* doc);
void LosTables_Free();
int LosTables_Count();

// At map load: the height grid from the plot cells; at map release: the grid and the
// temporary sources go.
void Los_BuildHeightGrid();
void Los_FreeMap();
// The high and low height of a square of the grid; false outside.
bool Los_GetGridHeights(int32_t sx, int32_t sz, uint8_t* high, uint8_t* low);

// The one reader of the sight counters: the player's count for a square, 0 outside its grid.
uint16_t Los_GetSightCount(const Player* player, int32_t sx, int32_t sz);

// The unit's sight at its creation, after it moved, and at its death.
void Los_StampUnit(Unit* unit);
void Los_UpdateUnit(Unit* unit);
void Los_UnstampUnit(Unit* unit);

// A temporary source for the viewing player, ending at the game tick + duration; nothing with
// line of sight off or when 20 sources live.
void Los_AddSightSource(const Vec3i* position, int16_t distance, uint8_t eyeHeight, int32_t duration);
// Unstamps the sources whose end tick has passed and closes the gap, keeping their order.
void Los_ExpireSightSources();
// Every counter, explored bit and stamp made again for the current map flags.
void Los_RebuildAll(int resetMapped);

// The stamping steps of one source.
void Los_Restamp(SightSource* source);
void Los_StampSight(SightSource* source);
void Los_UnstampSight(SightSource* source);
void Los_MapArea(SightSource* source);
void Los_StampSource(SightSource* source);
