#include "world/colortables.h"

#include <cstdint>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "world/gamedata.h"

namespace {

struct CachedTable {
  const char* ext;
  int64_t size;
  uint8_t* (*build)(const PaletteEntry*);
  void (*set)(const uint8_t*);
};

// A cache file of exactly the table's size is taken; any other is computed and written again,
// as is every table after the palette itself was made afresh in this run.
int LoadCached(const PaletteEntry* palette, const CachedTable& t) {
  char path[kGameDataPathMax];
  const bool named = GameData_MakePath(path, "palettes", "PALETTE", t.ext) != nullptr;
  if (named && !g_gameState->gameData.paletteRebuilt && File_GetSizeByName(path) == t.size) {
    int64_t length = 0;
    void* block = File_LoadWhole(path, &length);
    if (!block) Env_FatalError(path);
    if (length == t.size) {
      t.set(static_cast<const uint8_t*>(block));
      Mem_Free(block);
      return 1;
    }
    Mem_Free(block);
  }
  const uint8_t* table = t.build(palette);
  if (table && named) File_SaveWhole(path, table, t.size);  // a failed write is ignored
  return 1;
}

}  // namespace

int GameData_LoadBlendTable(const PaletteEntry* palette) {
  return LoadCached(palette, {"ALP", kAlphaTableSize, Gfx_BuildAlphaTable, Gfx_SetAlphaTable});
}
int GameData_LoadShadeTable(const PaletteEntry* palette) {
  return LoadCached(palette, {"SHD", kShadeTableSize, Gfx_BuildShadeTable, Gfx_SetShadeTable});
}
int GameData_LoadLightTable(const PaletteEntry* palette) {
  return LoadCached(palette, {"LHT", kLightTableSize, Gfx_BuildLightTable, Gfx_SetLightTable});
}
void GameData_MakeGrayRemap(const PaletteEntry* palette) { Gfx_BuildGrayTable(palette); }
void GameData_MakeTintRemap(const PaletteEntry* palette) { Gfx_BuildBlueTable(palette); }
