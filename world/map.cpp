/*
 * Turns the bytes of a TRN terrain file into the map region of g_gameState and answers questions
 * about cells and heights from it. Loading checks the complete layout first, then frees the old
 * map, and after that fills sizes, tiles, cells and features before the steps that derive corner
 * heights, grids and blocked edges from them. The queries and the saved-game routines work on that
 * same shared state, so they depend on the sizes and the cell array matching. Positions are 16.16
 * pixels and a cell is 16 pixels wide, which is why a shift by 20 turns a coordinate into a cell
 * number.
 */
#include "world/map.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "graphics/anm.h"
#include "session/gamestart.h"
#include "world/features.h"
#include "world/gamedata.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/player.h"

namespace {

MapState& Map() { return g_gameState->map; }

// Builds the value byte by byte, low byte first, so the offset needs no alignment and the
// machine's byte order does not matter. Nothing is checked here: the caller must know that four
// bytes exist at the offset.
uint32_t Word(const uint8_t* data, size_t at) {
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
         uint32_t(data[at + 3]) << 24;
}
uint16_t Half(const uint8_t* data, size_t at) { return uint16_t(data[at] | data[at + 1] << 8); }

// Callers carry on after a failed check without a return of their own, so the code behind each
// check relies on this not coming back. Text past 159 characters is cut off.
[[noreturn]] void Refuse(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Env_FatalError(text);
}

// The file's regions, every one checked to lie inside the file.
struct TrnLayout {
  uint32_t version;
  int32_t width, height;
  size_t tileMapAt, cellsAt, tilesAt, namesAt, minimapAt;
  uint32_t tileCount, nameCount;
  uint8_t seaLevel;
  int32_t minWind, maxWind;
  uint32_t gravity;  // 0: the default
  bool hasMinimap;
  uint16_t minimapWidth, minimapHeight;
  size_t cellSize;
};

// The offset is tested first so that the subtraction cannot wrap, and no sum is formed that could
// overflow. In a file of 150 bytes, a region at 100 of length 60 is refused because only 50 bytes
// remain.
void RequireRegion(uint64_t at, uint64_t length, size_t fileSize, const char* what) {
  if (at > fileSize || length > fileSize - at) Refuse("Damaged TRN map: the %s lies outside the file", what);
}

// Works only on the file bytes and touches no map state, which is what lets a refused file leave
// the loaded map as it was. The version needs just four bytes and is judged before the full header
// size, so a short file of an unknown kind is reported by its version.
TrnLayout ReadLayout(const uint8_t* data, size_t size) {
  if (size < 4) Refuse("Damaged TRN map: %zu bytes", size);
  TrnLayout t{};
  t.version = Word(data, 0);
  if (t.version != kTrnVersion1020 && t.version != kTrnVersion2000) Refuse("Unknown TRN version:  0x%08x", t.version);
  if (size < kTrnHeaderSize) Refuse("Damaged TRN map: %zu bytes", size);
  auto word = [&](int i) { return Word(data, 4 * size_t(i)); };
  const uint32_t w = word(1), h = word(2);
  // Within these sizes every pixel coordinate the map forms fits a 16.16 value.
  if (w < kTrnMinCells || w > kTrnMaxCells || h < kTrnMinCells || h > kTrnMaxCells)
    Refuse("Damaged TRN map: size %u x %u cells", w, h);
  t.width = int32_t(w);
  t.height = int32_t(h);
  // The two versions share header words 1 to 9 and differ after them: words 10 and 11 are the wind
  // limits in a 0x1020 file but the minimap's offset and flag in a 0x2000 file. Reading one with
  // the other's positions would take a wind speed for an offset.
  const bool old = t.version == kTrnVersion1020;
  t.cellSize = old ? kTrnCellSize1020 : kTrnCellSize2000;
  t.tileMapAt = word(3);
  t.cellsAt = word(4);
  t.tilesAt = word(5);
  t.tileCount = word(6);
  t.nameCount = word(7);
  t.namesAt = word(8);
  t.seaLevel = uint8_t(word(9));
  t.minWind = old ? int32_t(word(10)) : kDefaultMinWind;
  t.maxWind = old ? int32_t(word(11)) : kDefaultMaxWind;
  t.gravity = old ? word(13) : 0;
  t.minimapAt = word(old ? 14 : 10);
  t.hasMinimap = word(old ? 15 : 11) & 1;

  // A tile number past the set is drawn as tile 0, so the set must hold one.
  if (t.tileCount == 0) Refuse("Damaged TRN map: no tiles");
  // A tile covers two cells each way and takes two bytes in the tile map. A map of 5 x 4 cells has
  // 2 x 2 tiles, so 8 bytes are required. The products are formed in 64 bits so that large counts
  // from the file cannot wrap past the check.
  RequireRegion(t.tileMapAt, 2 * uint64_t(w / 2) * (h / 2), size, "tile map");
  RequireRegion(t.cellsAt, uint64_t(w) * h * t.cellSize, size, "cell data");
  RequireRegion(t.tilesAt, uint64_t(t.tileCount) * kTrnTileBytes, size, "tile graphics");
  RequireRegion(t.namesAt, uint64_t(t.nameCount) * kTrnFeatureNameEntry, size, "feature name list");
  // The eight size bytes must be known to exist before they are read, and only then can the pixels
  // be checked. The sides are cut to 16 bits before the second check, so it covers the same byte
  // count that ReadMinimap copies later.
  if (t.hasMinimap) {
    RequireRegion(t.minimapAt, 8, size, "minimap");
    t.minimapWidth = uint16_t(Word(data, t.minimapAt));
    t.minimapHeight = uint16_t(Word(data, t.minimapAt + 4));
    RequireRegion(t.minimapAt + 8, uint64_t(t.minimapWidth) * t.minimapHeight, size, "minimap");
  }
  return t;
}

// value x 65,536 / 900 truncated; 0 means the default.
int32_t GravityFrom(int64_t value) {
  // A value of 112 gives 7,340,032 / 900 = 8155, the same as the default. The 64-bit product
  // leaves room for a full 32-bit header value, whose result is then clamped to what the field can
  // hold.
  if (value == 0) return kDefaultGravity;
  return int32_t(std::clamp<int64_t>(value * 65536 / 900, INT32_MIN, INT32_MAX));
}

// The memory is cleared but no constructor runs, so this suits plain data only. Callers count on
// the zeros: cells start without occupants and the mapped bits start with nothing explored. A
// failed allocation is handed back as null.
template <typename T>
T* NewBlock(const char* tag, size_t count) {
  auto* block = static_cast<T*>(Mem_Alloc(tag, count * sizeof(T)));
  if (block) std::memset(static_cast<void*>(block), 0, count * sizeof(T));
  return block;
}

template <typename T>
void FreeBlock(T*& block) {
  Mem_Free(block);
  block = nullptr;
}

// A negative mission value means not given. Wind and gravity from the mission count only for
// version 0x2000, whose header carries none, while tidal strength comes from the mission for both
// versions. A mission wind of 0 is kept as 0, but a mission gravity of 0 ends as the default
// through GravityFrom.
void ApplyHeader(const TrnLayout& t, const MissionMapSettings& mission) {
  MapState& m = Map();
  m.minWindSpeed = t.minWind;
  m.maxWindSpeed = t.maxWind;
  int64_t gravity = t.gravity;
  if (t.version == kTrnVersion2000) {
    if (mission.minWindSpeed >= 0) m.minWindSpeed = mission.minWindSpeed;
    if (mission.maxWindSpeed >= 0) m.maxWindSpeed = mission.maxWindSpeed;
    if (mission.gravity >= 0) gravity = mission.gravity;
  }
  m.gravity = GravityFrom(gravity);
  m.tidalStrength = mission.tidalStrength >= 0 ? mission.tidalStrength : kDefaultTidalStrength;
  m.seaLevel = t.seaLevel;
  m.widthCells = t.width;
  m.heightCells = t.height;
  m.widthPixels = t.width * 16;
  m.heightPixels = t.height * 16;
}

void ReadMinimap(const uint8_t* data, const TrnLayout& t) {
  if (!t.hasMinimap) return;
  AnmFrame* pic = Anm_CreateFrame("KOD GENERATED PIC", t.minimapWidth, t.minimapHeight);
  if (!pic) return;
  std::memcpy(pic->pixels, data + t.minimapAt + 8, size_t(t.minimapWidth) * t.minimapHeight);
  Map().minimap = pic;
}

void ReadTileMap(const uint8_t* data, const TrnLayout& t) {
  MapState& m = Map();
  // The halves round down, so with an odd number of cells the last column or row has no tile of
  // its own. ReadLayout checked the region with the same rounding.
  m.tilesX = t.width / 2;
  m.tilesY = t.height / 2;
  const size_t n = size_t(m.tilesX) * m.tilesY;
  m.tileMap = NewBlock<uint16_t>("TILE MAP", n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t tile = Half(data, t.tileMapAt + 2 * i);
    m.tileMap[i] = tile < t.tileCount ? tile : 0;
  }
}

// A name's place in the list is the feature number that the cells refer to, so empty names must
// keep their place. The length is capped at the field size because a name that fills all 128 bytes
// has no terminating zero.
std::vector<std::string> FeatureNames(const uint8_t* data, const TrnLayout& t) {
  std::vector<std::string> names(t.nameCount);
  for (uint32_t i = 0; i < t.nameCount; ++i) {
    const char* name = reinterpret_cast<const char*>(data + t.namesAt + i * kTrnFeatureNameEntry + 4);
    names[i].assign(name, strnlen(name, kTrnFeatureNameSize));
  }
  return names;
}

void ReadCells(const uint8_t* data, const TrnLayout& t, const MapLoadOptions& options) {
  MapState& m = Map();
  const size_t n = size_t(t.width) * t.height;
  const bool old = t.version == kTrnVersion1020;
  // Cells of a 0x2000 file hold no metal value, so all of them start with the mission's surface
  // metal, or 0 when it is not given. For a 0x1020 file this is 0 and byte 6 of each cell replaces
  // it below.
  const uint8_t metal =
      !old && options.settings.surfaceMetal >= 0 ? uint8_t(options.settings.surfaceMetal) : 0;
  m.cells = NewBlock<PlotCell>("PLOT MEMORY", n);
  for (size_t i = 0; i < n; ++i) {
    m.cells[i].featureCode = kCellFree;
    m.cells[i].metal = metal;
  }
  Feature_SetUpMap(FeatureNames(data, t));
  // The owner nibble reads 10: bits 4 and 6 set, 3 and 5 clear.
  const uint8_t noOwner = uint8_t(kCellOwnerNone << kCellOwnerShift);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* r = data + t.cellsAt + i * t.cellSize;
    PlotCell& c = m.cells[i];
    c.height = r[0];
    c.flags = uint8_t((c.flags & ~kCellOwnerMask) | noOwner);
    if (old) c.metal = r[6];
    else if (Half(r, 1) == kTrn2000Void) c.featureCode = kCellVoid;
  }
  // Heights, voids and owner bits have been taken from the file by now, also for a saved game.
  // Besides the placement, the metal step and the mission's own features are skipped too.
  if (options.loadingSave) return;
  // A number past the map's name list names no type: it places nothing.
  for (size_t i = 0; i < n; ++i) {
    // Placement is a pass of its own because a feature can cover several cells. In a single pass
    // it could reach cells whose height and void mark are still unread, and the loop would later
    // reset their owner bits.
    const uint8_t* r = data + t.cellsAt + i * t.cellSize;
    const uint32_t number = old ? r[2] : Half(r, 1);
    const uint32_t firstNone = old ? kTrn1020NoFeature : kTrn2000FirstNone;
    if (number < firstNone && number < t.nameCount)
      Feature_Place(&m.cells[i], int(number), nullptr, nullptr, kCellOwnerNone);
  }
  if (!old) {
    Feature_ApplyMetal();
    Feature_PlaceMissionFeatures();
  }
}

// The header and the graphics share one block, with the graphics directly behind the struct.
// Freeing the set therefore frees both, and the graphics pointer must not be freed separately. The
// tiles are copied because the file's bytes do not outlive Map_Load.
void ReadTileSet(const uint8_t* data, const TrnLayout& t) {
  const size_t bytes = size_t(t.tileCount) * kTrnTileBytes;
  auto* set = static_cast<TileSet*>(Mem_Alloc("TILE SET", sizeof(TileSet) + bytes));
  if (!set) return;
  set->count = t.tileCount;
  set->graphics = reinterpret_cast<uint8_t*>(set + 1);
  std::memcpy(set->graphics, data + t.tilesAt, bytes);
  Map().tileSet = set;
}

// Columns (or rows) of the fog mask for a view of that many pixels.
int32_t FogSide(int32_t viewPixels) { return viewPixels / 16 / 2 + 2 + (viewPixels % 32 != 0); }

// Negative sizes count as 0. A view of 640 x 480 gives 40 x 30 cells, 20 x 15 tiles and a fog mask
// of 22 x 17 = 374 entries, which rounds up to 376. A side that is not a multiple of 32 gets one
// more fog column or row for the partly shown tile.
void MakeViewBuffers(const MapLoadOptions& options) {
  MapState& m = Map();
  const int32_t vw = std::max(options.viewWidth, 0), vh = std::max(options.viewHeight, 0);
  m.viewCellsX = vw / 16;
  m.viewCellsY = vh / 16;
  m.viewTilesX = vw / 32;
  m.viewTilesY = vh / 32;
  m.fogColumns = FogSide(vw);
  m.fogRows = FogSide(vh);
  m.fogEntries = (uint32_t(m.fogColumns) * uint32_t(m.fogRows) + 7) & ~7u;
  m.fogMask = NewBlock<uint16_t>("FOG MASK", m.fogEntries);
}

// Takes its sizes from the view cells, so MakeViewBuffers must have run. For a view of 40 x 30
// cells there are 62 rows and the unit list holds 62 x 52 = 3224 words.
void MakeSortBuffers() {
  MapState& m = Map();
  const size_t rows = size_t(m.viewCellsY) + 32;
  m.sortUnitList = NewBlock<uint32_t>("SORT UNIT LIST", rows * (size_t(m.viewCellsX) + 12));
  m.sortIndices = NewBlock<uint32_t>("SORT INDICES", rows);
  m.sortLineCount = NewBlock<uint16_t>("SORT LINE COUNT", rows);
}

// Origin cells keep their feature number and void cells stay void. A further cell of a feature
// does lose its code, after which Map_GetFeatureOriginCell returns that cell itself instead of
// leading to the origin.
void Block(PlotCell* c) {
  if (c->featureCode == kCellFree || c->featureCode == kCellFeaturePart) c->featureCode = kCellBlocked;
}

// The row at which a cell's corner is drawn.
int32_t DrawnRow(int z, const PlotCell* c) { return z * 16 - c->height / 2; }

PlotCell* CellUnchecked(int x, int z) { return &Map().cells[size_t(z) * Map().widthCells + x]; }

bool Inside(int x, int z) { return x >= 0 && z >= 0 && x < Map().widthCells && z < Map().heightCells; }

// The cell holding a 16.16 coordinate pair, or null.
PlotCell* CellAtFixed(int32_t x, int32_t z) {
  if (x < 0 || z < 0) return nullptr;
  // The shift drops 16 fraction bits and 4 more for the 16 pixels of a cell: pixel 40 is 2,621,440
  // in 16.16 and gives cell 2.
  return Map_GetPlotCell(x >> 20, z >> 20);
}

// Outside the map the ground height is -1, so the sea level wins there and the result is never
// below 0. Map_ScreenToGround needs this for its search to end.
int32_t GroundOrSea(int32_t xPixels, int64_t zFixed) {
  Vec3i p{xPixels * 65536, 0, int32_t(zFixed)};
  return std::max<int32_t>(Map().seaLevel, Map_GetGroundHeight(&p));
}

// Selects the account's box for reading; 0 when either is missing.
bool SelectSavedBox(OrbaBank* bank, const char* account, const char* box) {
  if (!bank || !bank->SelectAccount(account) || bank->FindBoxByName(box, 0) < 0) return false;
  bank->SelectBoxByName(box);
  bank->SeekBox(0);
  return true;
}

void WriteSavedBox(OrbaBank* bank, const char* account, const char* box, const void* data, size_t size) {
  if (!bank) return;
  bank->SelectAccount(account);
  bank->SelectBoxByName(box);
  bank->SeekBox(0);
  bank->WriteBox(data, int32_t(size));
}

// The box's bytes when it holds exactly size bytes.
bool ReadSavedBox(OrbaBank* bank, const char* account, const char* box, size_t size, std::vector<uint8_t>* out) {
  // The exact size match keeps data saved for a map of another cell count from being spread over
  // this one. Size 0 succeeds without a read.
  if (!SelectSavedBox(bank, account, box) || size_t(bank->GetBoxSize()) != size) return false;
  out->resize(size);
  return size == 0 || bank->ReadBox(out->data(), int32_t(size)) == int32_t(size);
}

size_t CellCount() { return size_t(Map().widthCells) * Map().heightCells; }

}  // namespace

uint16_t PlotCell_GetOriginWord(const PlotCell* cell) {
  return uint16_t(cell->originZDistance | cell->originXDistance << 8);
}
// Only meant for a feature's origin cell. On a further cell the same two bytes are the distances
// to the origin, and writing here would break the way back to it.
void PlotCell_SetOriginWord(PlotCell* cell, uint16_t value) {
  cell->originZDistance = uint8_t(value);
  cell->originXDistance = uint8_t(value >> 8);
}
// Flags of 0x50 give 0x50 >> 3 = 10, which is kCellOwnerNone; the animation, yard and renderer
// bits are masked off.
int PlotCell_GetOwner(const PlotCell* cell) { return (cell->flags & kCellOwnerMask) >> kCellOwnerShift; }

// Owns the file's bytes only until it returns, so whatever the map keeps must be copied out of
// them. Without a campaign the settings are those that count as not given.
void Map_Load() {
  const Campaign* campaign = g_gameState->campaign;
  const char* path = Campaign_GetFilePath(campaign, kCampaignSlotMap);
  int64_t length = -1;
  if (!path) Env_FatalError("");
  // The whole-file reader shows the terrain's load progress and is fatal with the path.
  std::unique_ptr<void, void (*)(void*)> data(GameData_LoadWholeFile(path, &length), Mem_Free);
  MapLoadOptions options{campaign ? campaign->mapSettings : kMapSettingsNotGiven, Game_IsLoadingSave(), 640, 480};
  // The game view once the game start has set it (the screen less the side panel and the two
  // bars, which the minimap's view rectangle and the sounds in view go by); else the screen.
  const GfxRect& view = g_gameState->view.viewport;
  if (view.right > view.left && view.bottom > view.top) {
    // The rectangle's edges are inclusive, hence the 1: left 128 and right 639 make 512 pixels. A
    // rectangle still all zero fails the test above and the screen size is used.
    options.viewWidth = view.right - view.left + 1;
    options.viewHeight = view.bottom - view.top + 1;
  } else if (const Environment* env = Env_Get()) {
    options.viewWidth = env->width;
    options.viewHeight = env->height;
  }
  Map_LoadFromMemory(static_cast<const uint8_t*>(data.get()), size_t(length), options);
}

// The order matters. ReadLayout comes before Map_Free so that a refusal leaves the old map alone,
// the header's sizes come before all that is sized by them, and the corner heights come before
// Map_BlockEdges, which compares them with the sea on a lava world.
void Map_LoadFromMemory(const uint8_t* data, size_t size, const MapLoadOptions& options) {
  const TrnLayout t = ReadLayout(data, size);
  Map_Free();
  ApplyHeader(t, options.settings);
  ReadMinimap(data, t);
  ReadTileMap(data, t);
  ReadCells(data, t, options);
  ReadTileSet(data, t);
  LosTables_Load();
  MakeViewBuffers(options);
  MapState& m = Map();
  // Map_Free carries the flags over, so without this the bit would still call the previous map's
  // fog picture current.
  m.flags &= ~kMapFlagFogPictureCurrent;
  // Covers the full map: the width in the low half and the height in the high half, so 256 x 128
  // cells are packed as 0x00800100. The limit of 2000 cells a side keeps both within a signed
  // 16-bit half.
  Map_ComputeHeightRanges(0, m.widthCells | m.heightCells << 16);
  Map_BuildGrids();
  Map_BlockEdges(options.settings.lavaWorld > 0);
  // One 16-bit word serves a square of 2 x 2 cells, which makes half a byte per cell: 256 x 128
  // cells need 16,384 bytes. The allocation rounds up to full words, so 15 cells give 7 bytes and
  // a block of 4 words.
  m.mappedBytes = uint32_t(CellCount() / 2);
  m.mappedBits = NewBlock<uint16_t>("MAPPED MEMORY", (m.mappedBytes + 1) / 2);
  MakeSortBuffers();
  std::atomic_ref(g_gameState->gameData.mapLoadProgress).store(uint8_t(100), std::memory_order_relaxed);
}

// The sight grid, the other grids and the features go first, while the cells are still there. The
// reset at the end leaves zero sizes and null pointers, so later cell queries answer as if outside
// the map.
void Map_Free() {
  MapState& m = Map();
  Los_FreeMap();
  Map_FreeGrids();
  Feature_FreeAll();
  FreeBlock(m.minimap);
  FreeBlock(m.sortUnitList);
  FreeBlock(m.sortIndices);
  FreeBlock(m.sortLineCount);
  FreeBlock(m.tileSet);
  FreeBlock(m.mappedBits);
  FreeBlock(m.cells);
  FreeBlock(m.tileMap);
  FreeBlock(m.fogMask);
  const uint16_t flags = m.flags;  // the game start's rules, not the map's
  m = MapState{};
  m.flags = flags;
}

PlotCell* Map_GetPlotCell(int x, int z) {
  if (!Map().cells || !Inside(x, z)) return nullptr;
  return CellUnchecked(x, z);
}

PlotCell* Map_GetPlotCellAt(const Vec3i* position) { return CellAtFixed(position->x, position->z); }

PlotCell* Map_GetFeatureOriginCell(const Vec3i* position) {
  PlotCell* c = Map_GetPlotCellAt(position);
  if (!c || c->featureCode != kCellFeaturePart) return c;
  // The stored distances point up and left: from cell (12, 7) with an x distance of 2 and a z
  // distance of 1 the origin is (10, 6).
  return Map_GetPlotCell((position->x >> 20) - c->originXDistance, (position->z >> 20) - c->originZDistance);
}

int Map_GetCellHeightAt(int16_t x, int16_t z) {
  const PlotCell* c = Map_GetPlotCell(x, z);
  return c ? c->height : 0;
}

int32_t Map_GetGroundHeight(const Vec3i* position) {
  const MapState& m = Map();
  // Unsigned, a negative coordinate's cell lies past any map (at most 2000 cells a side), and
  // without a map the width is 0.
  const uint32_t cx = uint32_t(position->x) >> 20, cz = uint32_t(position->z) >> 20;
  if (cx + 1 >= uint32_t(m.widthCells) || cz + 1 >= uint32_t(m.heightCells)) return -1;
  const PlotCell* c = m.cells + size_t(cz) * m.widthCells + cx;
  const PlotCell* below = c + m.widthCells;
  // Only the full pixel inside the cell counts, 0 to 15 each way; the fraction is dropped. With 40
  // and 56 on the upper corners, 40 on both lower ones and an offset of (8, 4), top is 48, bottom
  // is 40 and the result is 48 - 2 = 46.
  const int32_t fx = (position->x >> 16) & 15, fz = (position->z >> 16) & 15;
  const int32_t top = c[0].height + (c[1].height - c[0].height) * fx / 16;
  const int32_t bottom = below[0].height + (below[1].height - below[0].height) * fx / 16;
  return top + (bottom - top) * fz / 16;
}

int32_t Map_GetCellMidHeight(const Vec3i* position) {
  // Division toward zero puts pixels -15 to -1 in cell 0, so a position slightly off the left or
  // upper edge still gets a height here, while Map_GetPlotCellAt returns null for it.
  const PlotCell* c = Map_GetPlotCell((position->x >> 16) / 16, (position->z >> 16) / 16);
  return c ? (c->highestCorner + c->lowestCorner) / 2 : -1;
}

// Ground is drawn raised by half its height, so several rows can compete for one pixel and the
// search starts from the lowest. On flat ground of height 40 with y = 200 it begins at z = 320 and
// stops at z = 208, drawn at 188. The next row is drawn at 204, so z moves on by 12 x 16 / 16 = 12
// to 220, and 220 - 20 is 200 again.
void Map_ScreenToGround(int32_t x, int32_t y, Vec3i* out) {
  const MapState& m = Map();
  x = std::clamp(x, 0, std::max(m.widthPixels - 1, 0));
  y = std::clamp(y, 0, std::max(m.heightPixels - 1, 0));
  // Starting 128 pixels below is enough because a height byte lifts a row by at most 127 pixels:
  // the row at top + 144 is drawn at top + 17 or lower, and y is at most top + 15.
  const int32_t top = y & ~15;
  // Nine rows from 128 pixels below the point upward: the first ground row drawn at or above
  // the point. The search always ends by the top row, whose ground (never below 0) is drawn at
  // or above it.
  int32_t z = top + 128, height = 0, drawn = 0;
  for (;; z -= 16) {
    height = GroundOrSea(x, int64_t(z) * 65536);
    drawn = z - height / 2;
    if (drawn <= y) break;
  }
  int64_t zFixed = int64_t(z) * 65536;
  const int32_t next = z + 16 - GroundOrSea(x, int64_t(z + 16) * 65536) / 2;
  // Guards the division below against an empty span. The height is then taken again at the final
  // z, so that the returned y belongs to the point and not to the row where the search stopped.
  if (next > drawn) {
    zFixed += int64_t(y - drawn) * 16 * 65536 / (next - drawn);
    height = GroundOrSea(x, zFixed);
  }
  *out = Vec3i{x * 65536, height * 65536, int32_t(zFixed)};
}

void Map_GetCellPosition(int x, int z, Vec3i* out) {
  *out = Vec3i{x << 20, Map_GetCellHeightAt(int16_t(x), int16_t(z)) << 16, z << 20};
}

void Map_ClampPosition(Vec3i* position) {
  // Without a map the sizes are 0 and the upper bound would be -1, below the lower one, which
  // std::clamp does not allow. The bound is a full pixel, so on a map 1600 pixels wide an x of
  // 1599.5 becomes 1599. The height is left alone.
  const int32_t maxX = std::max(Map().widthPixels - 1, 0) * 65536, maxZ = std::max(Map().heightPixels - 1, 0) * 65536;
  position->x = std::clamp(position->x, 0, maxX);
  position->z = std::clamp(position->z, 0, maxZ);
}

// A cell's range takes in its right, lower and lower-right neighbours, so a changed height also
// affects the cells to the left, above and upper left. After a change at cell (5, 5) the rectangle
// must start at (4, 4) with size 2 x 2. In the last column and row only the neighbours that exist
// are used.
void Map_ComputeHeightRanges(int32_t packedXZ, int32_t packedSize) {
  const MapState& m = Map();
  if (!m.cells) return;
  const int x0 = int16_t(packedXZ), z0 = int16_t(uint32_t(packedXZ) >> 16);
  const int x1 = std::min(x0 + int16_t(packedSize), m.widthCells);
  const int z1 = std::min(z0 + int16_t(uint32_t(packedSize) >> 16), m.heightCells);
  for (int z = std::max(z0, 0); z < z1; ++z) {
    for (int x = std::max(x0, 0); x < x1; ++x) {
      PlotCell* c = CellUnchecked(x, z);
      uint8_t hi = c->height, lo = c->height;
      const bool right = x + 1 < m.widthCells, down = z + 1 < m.heightCells;
      auto take = [&](const PlotCell* n) {
        hi = std::max(hi, n->height);
        lo = std::min(lo, n->height);
      };
      if (right) take(c + 1);
      if (down) take(c + m.widthCells);
      if (right && down) take(c + m.widthCells + 1);
      c->highestCorner = hi;
      c->lowestCorner = lo;
    }
  }
}

void Map_BlockEdges(int lavaWorld) {
  MapState& m = Map();
  m.cameraLimitX = m.widthPixels - 32;
  m.cameraLimitY = m.heightPixels - 128;
  if (!m.cells) return;
  const int w = m.widthCells, h = m.heightCells;
  for (int z = 0; z < h; ++z)
    for (int x = std::max(w - 2, 0); x < w; ++x) Block(CellUnchecked(x, z));
  for (int x = 0; x < w; ++x) {
    // Blocks cells from the top down while their corner is drawn above pixel 0, and stops at the
    // first visible one. With height 40 the cell in row 1 is drawn at 16 - 20 = -4 and blocked,
    // and row 2 at 12 ends the loop.
    for (int z = 0; z < h && DrawnRow(z, CellUnchecked(x, z)) < 0; ++z) Block(CellUnchecked(x, z));
    // A cell drawn below the camera's reach blocks the cell above it; the top row has none.
    for (int z = h - 1; z > 0 && DrawnRow(z, CellUnchecked(x, z)) > m.cameraLimitY; --z)
      Block(CellUnchecked(x, z - 1));
  }
  if (!lavaWorld) return;
  // Compares the lowest corner, so a cell with just one corner at or below the sea is blocked too.
  // The ranges from Map_ComputeHeightRanges must be up to date.
  for (size_t i = 0; i < CellCount(); ++i)
    if (m.cells[i].lowestCorner <= m.seaLevel) Block(&m.cells[i]);
}

void Map_SaveMetal(OrbaBank* bank) {
  std::vector<uint8_t> metal(CellCount());
  for (size_t i = 0; i < metal.size(); ++i) metal[i] = Map().cells[i].metal;
  WriteSavedBox(bank, "Metal", "Plotmap", metal.data(), metal.size());
}

void Map_LoadMetal(OrbaBank* bank) {
  std::vector<uint8_t> metal;
  if (!ReadSavedBox(bank, "Metal", "Plotmap", CellCount(), &metal)) return;
  for (size_t i = 0; i < metal.size(); ++i) Map().cells[i].metal = metal[i];
}

// One byte for each pair of neighbouring cells: the even cell's owner nibble high, the odd
// cell's low. With an odd cell count the last cell is not saved; the format has no room for it.
void Map_SavePlayerFeatures(OrbaBank* bank) {
  std::vector<uint8_t> owners(CellCount() / 2);
  // Owners 3 and 10 are stored as 0x3A. A nibble is enough because the owner field in the flags is
  // four bits wide.
  for (size_t i = 0; i < owners.size(); ++i)
    owners[i] = uint8_t(PlotCell_GetOwner(&Map().cells[2 * i]) << 4 | PlotCell_GetOwner(&Map().cells[2 * i + 1]));
  WriteSavedBox(bank, "PlayerFeatures", "Plotmap", owners.data(), owners.size());
}

void Map_LoadPlayerFeatures(OrbaBank* bank) {
  std::vector<uint8_t> owners;
  if (!ReadSavedBox(bank, "PlayerFeatures", "Plotmap", CellCount() / 2, &owners)) return;
  // Replaces only the owner bits, so the animation, yard and renderer flags survive the load. A
  // byte of 0x3A puts 0x18 in the even cell's owner bits and 0x50 in the odd cell's.
  auto set = [](PlotCell* c, int owner) {
    c->flags = uint8_t((c->flags & ~kCellOwnerMask) | (owner << kCellOwnerShift));
  };
  for (size_t i = 0; i < owners.size(); ++i) {
    set(&Map().cells[2 * i], owners[i] >> 4);
    set(&Map().cells[2 * i + 1], owners[i] & 15);
  }
}

void Map_SaveMapping(OrbaBank* bank) {
  if (!Map().mappedBits) return;
  WriteSavedBox(bank, "Mapping", "Data", Map().mappedBits, Map().mappedBytes);
}

void Map_LoadMapping(OrbaBank* bank) {
  std::vector<uint8_t> bytes;
  // The size match makes the copy below fit, since the block holds at least mappedBytes bytes.
  if (!Map().mappedBits || !ReadSavedBox(bank, "Mapping", "Data", Map().mappedBytes, &bytes)) return;
  std::memcpy(Map().mappedBits, bytes.data(), bytes.size());
}

// Works one way: b gains what a has explored and a gains nothing. With a = 1 and b = 3 a word of
// 0x0002 becomes 0x000A. Slots out of range are turned away before they are used as shift counts.
void Map_ShareMapping(int a, int b) {
  MapState& m = Map();
  if (!m.mappedBits || a < 0 || b < 0 || a >= kPlayerSlots || b >= kPlayerSlots) return;
  for (size_t i = 0; i < m.mappedBytes / 2; ++i)
    if (m.mappedBits[i] & (1u << a)) m.mappedBits[i] = uint16_t(m.mappedBits[i] | 1u << b);
}
