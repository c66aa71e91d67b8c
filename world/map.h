// The terrain map of a game: the TRN map file read into our own tile map, tile set and plot
// cells, the queries on heights and cells that the whole game uses, the way a point of the
// drawn map turns back into a ground position, edge blocking, and the map's parts of a saved
// game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/fixedmath.h"
#include "session/campaign.h"

struct AnmFrame;
class OrbaBank;

// TRN file layout.
constexpr uint32_t kTrnVersion1020 = 0x1020;
constexpr uint32_t kTrnVersion2000 = 0x2000;
constexpr int kTrnHeaderWords = 16;
constexpr size_t kTrnHeaderSize = 4 * kTrnHeaderWords;
constexpr size_t kTrnCellSize1020 = 8;
constexpr size_t kTrnCellSize2000 = 4;
constexpr size_t kTrnTileBytes = 1024;  // 32 rows of 32 palette indices
constexpr size_t kTrnFeatureNameEntry = 132;  // 4 bytes not read, then a 128-byte name
constexpr size_t kTrnFeatureNameSize = 128;
constexpr int kTrnMinCells = 2;  // a side; smaller or larger maps are refused
constexpr int kTrnMaxCells = 2000;

// Feature numbers of the cell data.
constexpr uint8_t kTrn1020NoFeature = 252;  // this and above: none
constexpr uint16_t kTrn2000FirstNone = 0xFFFB;
constexpr uint16_t kTrn2000Void = 0xFFFC;

// Feature codes of a plot cell.
constexpr uint16_t kCellVoid = 0xFFFC;
constexpr uint16_t kCellBlocked = 0xFFFD;   // map edge, lava
constexpr uint16_t kCellFeaturePart = 0xFFFE;  // a further cell of a feature larger than one cell
constexpr uint16_t kCellFree = 0xFFFF;
constexpr uint16_t kCellFirstCode = 0xFFFB;  // below: a feature number on its origin cell

// Plot cell flag bits.
constexpr uint8_t kCellFlagAnimSlot = 0x01;  // the feature on the cell holds an animation slot
constexpr uint8_t kCellFlagYard = 0x02;      // a building's yard blocks the cell
constexpr uint8_t kCellFlagRenderer = 0x04;  // the drawing code's own bit
constexpr int kCellOwnerShift = 3;           // bits 3-6: the player who owns the feature
constexpr uint8_t kCellOwnerMask = 0x78;
constexpr uint8_t kCellOwnerNone = 10;

constexpr int32_t kDefaultGravity = 8155;  // 112 x 65,536 / 900
constexpr int32_t kDefaultMinWind = 100;   // version 0x2000 maps
constexpr int32_t kDefaultMaxWind = 2000;
constexpr float kDefaultTidalStrength = 0.5f;

// One 16 x 16-pixel cell of the map.
struct PlotCell {
  uint16_t groundOccupant;  // unit number standing on the cell, 0 none
  uint16_t airOccupant;     // unit number of the air unit over the cell, 0 none
  uint8_t height;           // terrain height at the cell's top-left corner, in pixels
  uint8_t highestCorner;    // of the cell's corner and its right, lower, lower-right neighbours
  uint8_t lowestCorner;
  uint8_t metal;
  uint16_t featureCode;      // a feature number on its origin cell, or one of kCell*
  uint8_t originZDistance;   // code 0xFFFE: rows up to the origin cell
  uint8_t originXDistance;   // code 0xFFFE: columns left to the origin cell
  uint8_t flags;             // kCellFlag*, the owner nibble
};

// On a feature's origin cell the two distance bytes form one u16 (z distance the low byte):
// the feature's animation slot while flag bit 0 is set, otherwise its damage.
uint16_t PlotCell_GetOriginWord(const PlotCell* cell);
void PlotCell_SetOriginWord(PlotCell* cell, uint16_t value);
int PlotCell_GetOwner(const PlotCell* cell);

// "TILE SET": the tile count, the address of the graphics, then the graphics.
struct TileSet {
  uint32_t count;
  uint8_t* graphics;  // count x 1,024 bytes
};

// The map region of GameState.
struct MapState {
  int32_t widthCells, heightCells;
  int32_t widthPixels, heightPixels;  // cells x 16
  int32_t cameraLimitX, cameraLimitY;  // pixel width - 32, pixel height - 128
  int32_t viewCellsX, viewCellsY;      // the game view's size in cells
  int32_t viewTilesX, viewTilesY;      // and in tiles
  uint8_t seaLevel;
  int32_t minWindSpeed, maxWindSpeed;
  int32_t gravity;  // 16.16 pixels per tick squared
  float tidalStrength;
  uint16_t flags;    // bit 0 mapping, bit 1 line of sight, bit 2 sight type, bit 3 fog picture current
  AnmFrame* minimap;  // "KOD GENERATED PIC", null when the file has none
  int32_t tilesX, tilesY;  // the tile map's size: cells / 2 each way
  uint16_t* tileMap;       // "TILE MAP": tilesX x tilesY tile numbers, each below the tile count
  PlotCell* cells;         // "PLOT MEMORY": widthCells x heightCells, row by row
  TileSet* tileSet;        // "TILE SET"
  uint16_t* mappedBits;    // "MAPPED MEMORY": width x height / 2 bytes, a player bit per square
  uint32_t mappedBytes;
  uint16_t* fogMask;       // sized here, drawn by the terrain drawing
  int32_t fogColumns, fogRows;
  uint32_t fogEntries;     // columns x rows rounded up to a multiple of 8
  uint32_t* sortUnitList;  // "SORT UNIT LIST": (view rows + 32) x (view columns + 12) words
  uint32_t* sortIndices;   // "SORT INDICES": view rows + 32 words
  uint16_t* sortLineCount;  // "SORT LINE COUNT": view rows + 32 halfwords
};

constexpr uint16_t kMapFlagMapping = 0x0001;
constexpr uint16_t kMapFlagLineOfSight = 0x0002;  // per-player sight buffers
constexpr uint16_t kMapFlagSightType = 0x0004;
constexpr uint16_t kMapFlagFogPictureCurrent = 0x0008;

// What a map load takes from the mission and the game start.
struct MapLoadOptions {
  MissionMapSettings settings;
  int loadingSave;  // a saved game is being loaded: its features come from the save
  int32_t viewWidth, viewHeight;  // the game view's size in pixels
};

// Builds the map of the current mission from its map file (file slot 1 of the campaign).
void Map_Load();
// Builds the map from the bytes of a TRN file. An unknown version ends the program with
// "Unknown TRN version:  0x%08x", a file whose size or regions do not fit with
// "Damaged TRN map: ..."; a refused map changes nothing of the map loaded before.
void Map_LoadFromMemory(const uint8_t* data, size_t size, const MapLoadOptions& options);
// Frees every map block and clears the map fields.
void Map_Free();

// Cells by cell coordinates and by 16.16 position; null outside the map.
PlotCell* Map_GetPlotCell(int x, int z);
PlotCell* Map_GetPlotCellAt(const Vec3i* position);
// Like Map_GetPlotCellAt, but a further cell of a feature leads to the feature's origin cell.
PlotCell* Map_GetFeatureOriginCell(const Vec3i* position);
// The cell's height byte, 0 outside.
int Map_GetCellHeightAt(int16_t x, int16_t z);
// Bilinear terrain height in pixels at a 16.16 position; -1 outside, and in the last row and
// column (the cell's right or lower neighbour lies outside).
int32_t Map_GetGroundHeight(const Vec3i* position);
// (highest + lowest corner) / 2 of the cell under the position, -1 outside; the cell is the
// pixel coordinate divided by 16 toward zero.
int32_t Map_GetCellMidHeight(const Vec3i* position);
// The ground position (16.16) shown at pixel (x, y) of the drawn map.
void Map_ScreenToGround(int32_t x, int32_t y, Vec3i* out);
// The cell's corner as a 16.16 position with its height as y.
void Map_GetCellPosition(int x, int z, Vec3i* out);
// Keeps x and z within 0 .. map pixel size - 1 pixel.
void Map_ClampPosition(Vec3i* position);

// Recomputes the highest and lowest corners over a rectangle clipped to the map: position and
// size are packed s16 pairs, x (or width) in the low half.
void Map_ComputeHeightRanges(int32_t packedXZ, int32_t packedSize);
// Stores the camera limits and blocks the cells at the edges of the map (and on a lava world
// every cell at or below the sea); only free cells and further cells of features are blocked.
void Map_BlockEdges(int lavaWorld);

// The map's accounts of a saved game. A loader leaves the map as built when the account or box
// is missing or the box has the wrong size.
void Map_SaveMetal(OrbaBank* bank);
void Map_LoadMetal(OrbaBank* bank);
void Map_SavePlayerFeatures(OrbaBank* bank);
void Map_LoadPlayerFeatures(OrbaBank* bank);
void Map_SaveMapping(OrbaBank* bank);
void Map_LoadMapping(OrbaBank* bank);
// Every word of the mapped bits that has player a's bit gets player b's bit too.
void Map_ShareMapping(int a, int b);
