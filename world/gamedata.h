// The small loaders every world loader goes through: data paths with the language-folder
// override, the data version check, pictures, fonts, palettes, the radar picture of a map
// file, the whole-file reader with progress, the ANM file cache and the fixed ANM sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/palette.h"
#include "world/sides.h"
#include "world/sounds.h"

struct AnmFile;
struct AnmFrame;
struct AnmSequence;
struct Surface;

// Paths are built into buffers of this size; a path that does not fit counts as missing.
constexpr int kGameDataPathMax = 256;

// The maker's web address named by the data version warning.
constexpr const char* kMakerWebAddress = "http://www.kelvane.example/";

// One loaded ANM file of the cache; the name is kept whole, so a long name matches itself.
struct AnimCacheEntry {
  char* name;
  AnmFile* file;
};

constexpr int kCursorCount = 21;  // the cursor table is indexed from 1

// The sequences of "fx", in the order of their fields.
enum FxSequence : int {
  kFxShell1, kFxShell2, kFxShell3, kFxShell4, kFxShell5, kFxSmoke1, kFxSmoke2, kFxFire1,
  kFxAlfBoom1, kFxRadLogo, kFxRadLogoHigh, kFxNucLogo, kFxH2oBoom2, kFxLavaSplash, kFxFlameStream,
  kFxExplosion, kFxExplode2, kFxExplode3, kFxExplode4, kFxExplode5, kFxNuke1, kFxShadow,
  kFxSequenceCount
};
enum TitleSequence : int { kTitleVictory, kTitleDefeat, kTitlePaused, kTitleSequenceCount };
enum FogSequence : int {
  kFogBlack1, kFogBlack2, kFogBlack3, kFogBlack4, kFogGray1, kFogGray2, kFogGray3, kFogGray4,
  kFogSequenceCount
};

// The named sequences of the common ANM files; any may be null.
struct CommonSequences {
  AnmSequence* fx[kFxSequenceCount];
  AnmSequence* titles[kTitleSequenceCount];  // "igtitles"
  AnmSequence* vismask;                      // "vismasks"
  AnmSequence* fog[kFogSequenceCount];
  AnmSequence* cursors[kCursorCount + 1];  // entry 0 unused
};

struct SidePanels {
  AnmSequence* top;
  AnmSequence* side;
  AnmSequence* bottom;
};

// The game data region of the game-state record.
struct GameData {
  PaletteEntry palette[256];  // the game palette
  uint8_t* largeFont;         // whole "COMIX" font file
  uint8_t* smallFont;         // whole "smlfont" font file
  int64_t largeFontSize;
  int64_t smallFontSize;
  uint8_t paletteRebuilt;     // the game palette was made from its picture in this run

  int32_t animCount;
  AnimCacheEntry* anims;  // "Animation Files"

  AnmFile* fx;
  AnmFile* igtitles;
  AnmFile* vismasks;
  AnmFile* fog;
  AnmFile* cursorFile;
  AnmFile* sideInterface[kMaxSides];
  CommonSequences sequences;
  SidePanels sidePanels[kMaxSides];
  int32_t baseHeight;  // the screen height the side interface is laid out for

  uint8_t mapLoadProgress;  // percentage of the map file read so far

  SideTable sides;
  SoundCategories soundCategories;
};

// <dir>-<language>\<name> when a language is set and that file opens, else <dir>\<name>; a
// non-empty ext replaces the name's extension. name must be a plain name. Returns dst (of
// kGameDataPathMax bytes), or null with dst empty when the name is not plain or the path
// does not fit.
char* GameData_MakePath(char* dst, const char* dir, const char* name, const char* ext);
// The data path of a required file; fatal, naming the path, when the name cannot make one.
void GameData_RequirePath(char* dst, const char* dir, const char* name, const char* ext);

// Warns once when gamedata\version.vks is not the version this program expects.
void GameData_CheckDataVersion();

Surface* GameData_LoadBitmap(const char* name, PaletteEntry* palette);
// fonts\<name>.FNT whole; fatal when missing. The size goes to *size when given.
uint8_t* GameData_LoadFont(const char* name, int64_t* size = nullptr);
void GameData_LoadFonts();
void GameData_FreeFonts();

// A new 1,024-byte palette block (free with Mem_Free).
PaletteEntry* GameData_LoadPalette(const char* name);
int GameData_LoadMainPalette();

// The map file's minimap as a frame named "RADARPIC" (free with Mem_Free), or null; the map's
// width and height in cells go to *width and *height when both are given.
AnmFrame* GameData_LoadRadarPicture(const char* path, int32_t* width, int32_t* height);

// The whole file, with the map-load progress; fatal when it cannot be read. *length is set
// when given.
void* GameData_LoadWholeFile(const char* path, int64_t* length = nullptr);

AnmFile* GameData_LoadAnim(const char* name);
AnmSequence* GameData_FindAnimSequence(AnmFile* anm, const char* name);
void GameData_LoadCommonAnms();
void GameData_FreeAnims();

// The service points the loaders call that tests may replace.
struct GameDataCalls {
  int (*messageBox)(const char* text, int width);
  Surface* (*loadPcx)(const char* path, PaletteEntry* palette);
  int (*loadPcxPalette)(const char* path, PaletteEntry* palette);
};
GameDataCalls& GameData_Calls();

// Ends the program with the path that failed, built as the loaders build it; a path that is
// not a plain name or does not fit is named as given.
[[noreturn]] void GameData_FatalMissing(const char* dir, const char* name, const char* ext);
