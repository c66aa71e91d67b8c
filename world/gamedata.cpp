/*
 * Turns short resource names into data paths and loads what they name: fonts, palettes, pictures,
 * map previews and animation files. Most loaders get their path from GameData_RequirePath, which
 * ends the program when the name cannot form one, and then report a failed load through
 * Env_FatalError themselves. Animation files go through a cache in GameData that owns them; the
 * fx, title, fog, cursor and side pointers only borrow from it, and GameData_FreeAnims drops them
 * together. The game state must exist first, since Data() reads g_gameState on each call.
 */
#include "world/gamedata.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/cmdline.h"
#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "graphics/images.h"
#include "platform/files.h"
#include "ui/gui/dialogs.h"
#include "world/sides.h"

namespace {

int ShowMessageBox(const char* text, int width) { return Gui_MessageBox(&g_gameState->gui, text, width, 1, 1); }

// The loaders read these pointers at the moment of the call, so a replacement made through
// GameData_Calls takes effect from the next load or warning on.
GameDataCalls g_calls = {ShowMessageBox, Image_LoadPcx, Image_LoadPcxPalette};

GameData& Data() { return g_gameState->gameData; }

// <dir>\<name>, its extension replaced by ext when ext is non-empty; false when it does not fit.
bool Compose(char* dst, const std::string& dir, const char* name, const char* ext) {
  // The path is built in a local buffer and copied out only once all of it fits, so a failure
  // leaves dst as it was.
  char path[kGameDataPathMax];
  int n = std::snprintf(path, sizeof path, "%s\\%s", dir.c_str(), name);
  // The length is tested before the old extension is stripped, so a name too long with its own
  // extension fails even if the new one would have fitted. The longest path is 255 characters and
  // its terminator.
  if (n < 0 || n >= kGameDataPathMax) return false;
  if (ext && *ext) {
    File_StripExtension(path);
    size_t used = std::strlen(path);
    n = std::snprintf(path + used, sizeof path - used, ".%s", ext);
    if (n < 0 || used + size_t(n) >= sizeof path) return false;
  }
  std::memcpy(dst, path, std::strlen(path) + 1);
  return true;
}

// Builds the path for an error message in a growing string, so an overlong name is reported whole
// where Compose would refuse it. A null name counts as empty. For example, "anims", "fx" and "ANM"
// give anims\fx.ANM.
std::string Unbounded(const char* dir, const char* name, const char* ext) {
  std::string base = name ? name : "";
  if (ext && *ext) {
    // Only a dot in the last component starts an extension ("..\up" has none).
    const size_t sep = base.find_last_of("\\/"), dot = base.rfind('.');
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) base.resize(dot);
    base += ".";
    base += ext;
  }
  return std::string(dir) + "\\" + base;
}


// Reads a little-endian word whatever the alignment of p: the bytes 20 10 00 00 (hex) give 0x1020.
// The top byte is made unsigned before the shift so that a value of 0x80 or more does not run into
// the sign bit of an int.
uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The header words that give the minimap's offset and its presence, by map version.
bool MinimapWords(uint32_t version, int* offsetWord, int* flagWord) {
  // Word 14 starts at byte 56 and word 15 ends at byte 63, so both still lie in the 64-byte header
  // that GameData_LoadRadarPicture reads.
  if (version == 0x1020) {
    *offsetWord = 14, *flagWord = 15;
  } else if (version == 0x2000) {
    *offsetWord = 10, *flagWord = 11;
  } else {
    return false;
  }
  return true;
}

// At the offset the file holds two 4-byte dimensions and then one byte per pixel. The handle stays
// open on every return; the caller closes it.
AnmFrame* ReadMinimap(FileHandle* h, const uint32_t* words, int offsetWord) {
  const uint32_t offset = words[offsetWord];
  uint8_t size[8];
  if (File_Seek(h, offset) < 0 || ORBA_readfromfile(h, size, 8) != 8) return nullptr;
  // Only the low 16 bits of each dimension count, as the map loader reads them.
  const uint32_t width = Word(size) & 0xFFFF;
  const uint32_t height = Word(size + 4) & 0xFFFF;
  const uint64_t pixels = uint64_t(width) * height;
  // Checked before the frame is allocated, so a damaged size cannot ask for more pixels than the
  // file holds. The sum is done in 64 bits because offset + 8 + pixels can pass the 32-bit range.
  if (uint64_t(offset) + 8 + pixels > uint64_t(File_GetLength(h))) return nullptr;
  AnmFrame* frame = Anm_CreateFrame("RADARPIC", int(width), int(height));
  if (!frame) return nullptr;
  // A picture with a zero dimension skips the read and is still returned as a frame.
  if (pixels && ORBA_readfromfile(h, frame->pixels, int64_t(pixels)) != int64_t(pixels)) {
    Mem_Free(frame);
    return nullptr;
  }
  return frame;
}

struct SequenceName {
  const char* name;
  bool once;
};

// The order must match FxSequence, since FindSequences stores by position. "plasmasm" stands twice
// on purpose of the table's layout: kFxShell2 and kFxShell5 both get that sequence.
constexpr SequenceName kFxNames[kFxSequenceCount] = {
    {"cannonshell", false}, {"plasmasm", false},   {"plasmamd", false},    {"ultrashell", false},
    {"plasmasm", false},    {"smoke 1", false},    {"smoke 2", false},     {"fire1", false},
    {"alfboom1", true},     {"radlogo", false},    {"radlogohigh", false}, {"nuclogo", false},
    {"h2oboom2", true},     {"lavasplash", true},  {"flamestream", false}, {"explosion", true},
    {"explode2", true},     {"explode3", true},    {"explode4", true},     {"explode5", true},
    {"nuke1", true},        {"shadow", false},
};
constexpr SequenceName kTitleNames[kTitleSequenceCount] = {{"igvictory", false}, {"igdefeat", false}, {"igpaused", false}};
constexpr SequenceName kFogNames[kFogSequenceCount] = {{"Black1", false}, {"Black2", false}, {"Black3", false}, {"Black4", false},
                                                       {"Gray1", false},  {"Gray2", false},  {"Gray3", false},  {"Gray4", false}};
constexpr SequenceName kCursorNames[kCursorCount] = {
    {"cursorattack", false},    {"cursorairstrike", false}, {"cursortoofar", false},   {"cursorcapture", false},   {"cursordefend", false},
    {"cursorrepair", false},    {"cursorpatrol", false},    {"cursorpickup", false},   {"cursorteleport", false},  {"cursorrevive", false},
    {"cursorreclamate", false}, {"cursorload", false},      {"cursorunload", false},   {"cursormove", false},      {"cursorselect", false},
    {"cursorfindsite", false},  {"cursorred", false},       {"cursorgrn", false},      {"cursornormal", false},    {"cursorhourglass", false},
    {"pathicon", false},
};

// Fills slots[i] from names[i]; slots must have room for N entries, and N comes from the table
// itself. A name that is not found leaves a null in its slot.
template <size_t N>
void FindSequences(AnmFile* file, const SequenceName (&names)[N], AnmSequence** slots) {
  for (size_t i = 0; i < N; ++i) {
    slots[i] = Anm_FindSequence(file, names[i].name);
    // Clears the low byte and keeps the high one, so 0x0101 becomes 0x0100. The change is made in
    // the cached file's own sequence, so every later user of that file sees it too.
    if (slots[i] && names[i].once) slots[i]->loop &= 0xFF00;  // the loop flag is the low byte
  }
}

// The interface ANM of every side block of the side data document, and the base height.
void LoadSideInterfaces() {
  GameData& gd = Data();
  // Set before the document is opened, so a missing file or a missing GENERAL block still leaves a
  // usable height.
  gd.baseHeight = 480;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\sidedata.vks")) return;
  if (Vks_SelectBlock(&doc, "GENERAL")) gd.baseHeight = Vks_GetInt(Vks_GetCursor(&doc), "baseheight", 480);
  GameData_ForEachSideBlock(&doc, [&](int n) {
    char intanm[31];
    // A side without "intanm" is skipped and its interface and panel entries are left alone. Sides
    // that name the same file share one cached copy.
    if (!Vks_CopyString(Vks_GetCursor(&doc), intanm, "intanm", sizeof intanm, nullptr)) return;
    AnmFile* anm = GameData_LoadAnim(intanm);
    gd.sideInterface[n] = anm;
    gd.sidePanels[n] = {Anm_FindSequence(anm, "PANELTOP"), Anm_FindSequence(anm, "PANELSIDE"),
                        Anm_FindSequence(anm, "PANELBOT")};
  });
}

}  // namespace

GameDataCalls& GameData_Calls() { return g_calls; }

void GameData_FatalMissing(const char* dir, const char* name, const char* ext) {
  Env_FatalError(Unbounded(dir, name, ext).c_str());
}

// The language folder is tried first and taken only if the file there really opens. With the
// language "german", PALETTE.PAL is looked for in palettes-german and then falls back to palettes.
// The fallback path is returned without a look at the disk, so a non-null result does not prove
// that the file exists; callers find that out when they load it.
char* GameData_MakePath(char* dst, const char* dir, const char* name, const char* ext) {
  dst[0] = '\0';
  if (!name || !Files_IsPlainName(name)) return nullptr;
  if (const char* language = Main_GetLanguage()) {
    if (Compose(dst, std::string(dir) + "-" + language, name, ext)) {
      if (FileHandle* h = File_OpenRead(dst)) {
        File_Close(h);
        return dst;
      }
    }
  }
  if (Compose(dst, dir, name, ext)) return dst;
  // Compose may have filled dst with a language path that did not open, so it is emptied again
  // before the failure is reported.
  dst[0] = '\0';
  return nullptr;
}

// No version document at all means no warning. A document that lacks the block or the key, or
// holds another value, does warn. Case is ignored, so "V3.0" passes.
void GameData_CheckDataVersion() {
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\version.vks")) return;
  char version[65] = "";
  bool ok = Vks_SelectBlock(&doc, "Version") &&
            Vks_CopyString(Vks_GetCursor(&doc), version, "YKTVersion", sizeof version, nullptr) &&
            Text_CompareNoCase(version, "v3.0") == 0;
  if (ok) return;
  std::string text = Vks_Translate(
      "Warning!  Your copy of Revision.YKT is the wrong version for this executable.  You may experience some "
      "problems if you continue playing.  Please download the latest version of the ZK patch from ");
  text += kMakerWebAddress;
  text += " and reinstall the patch.";
  g_calls.messageBox(text.c_str(), 480);
}

Surface* GameData_LoadBitmap(const char* name, PaletteEntry* palette) {
  char path[kGameDataPathMax];
  GameData_RequirePath(path, "bitmaps", name, "PCX");
  Surface* surface = g_calls.loadPcx(path, palette);
  if (!surface) Env_FatalError(path);
  return surface;
}

uint8_t* GameData_LoadFont(const char* name, int64_t* size) {
  char path[kGameDataPathMax];
  GameData_RequirePath(path, "fonts", name, "FNT");
  int64_t length = 0;
  auto* font = static_cast<uint8_t*>(File_LoadWhole(path, &length));
  if (!font) Env_FatalError(path);
  if (size) *size = length;
  return font;
}

void GameData_LoadFonts() {
  GameData& gd = Data();
  gd.largeFont = GameData_LoadFont("COMIX", &gd.largeFontSize);
  gd.smallFont = GameData_LoadFont("smlfont", &gd.smallFontSize);
}

void GameData_FreeFonts() {
  GameData& gd = Data();
  Mem_Free(gd.largeFont);
  Mem_Free(gd.smallFont);
  gd.largeFont = gd.smallFont = nullptr;
  gd.largeFontSize = gd.smallFontSize = 0;
}

// Prefers the ready PAL file. When that is absent or empty, the palette is read from the PCX of
// the same name and written back to the PAL path, so a later run can take the short way.
PaletteEntry* GameData_LoadPalette(const char* name) {
  constexpr int64_t kPaletteBytes = 256 * sizeof(PaletteEntry);
  char pal[kGameDataPathMax];
  GameData_RequirePath(pal, "palettes", name, "PAL");
  if (File_GetSizeByName(pal) > 0) {
    int64_t length = 0;
    void* block = File_LoadWhole(pal, &length);
    // A palette file of another size would be read past its end by every user.
    if (!block || length != kPaletteBytes) Env_FatalError(pal);
    return static_cast<PaletteEntry*>(block);
  }
  char pcx[kGameDataPathMax];
  GameData_RequirePath(pcx, "palettes", name, "PCX");
  auto* palette = static_cast<PaletteEntry*>(Mem_Alloc("PALETTE", kPaletteBytes));
  if (!g_calls.loadPcxPalette(pcx, palette)) Env_FatalError(pcx);
  File_SaveWhole(pal, palette, kPaletteBytes);
  // These tables were computed from the old palette, so they are removed once a new one has been
  // made.
  for (const char* ext : {"ALP", "LHT", "SHD"}) {
    char table[kGameDataPathMax];
    if (GameData_MakePath(table, "palettes", "PALETTE", ext)) File_Delete(table);
  }
  // Tables cached in the read-only content folder cannot be deleted; this run computes them anew.
  Data().paletteRebuilt = 1;
  return palette;
}

// The loaded block is only a carrier: its 256 entries are copied into the game state and it is
// freed at once. The result is always 1, because a failed load ends the program.
int GameData_LoadMainPalette() {
  PaletteEntry* palette = GameData_LoadPalette("PALETTE");
  std::memcpy(Data().palette, palette, sizeof Data().palette);
  Mem_Free(palette);
  return 1;
}

AnmFrame* GameData_LoadRadarPicture(const char* path, int32_t* width, int32_t* height) {
  FileHandle* h = File_OpenRead(path);
  if (!h) return nullptr;
  uint8_t header[64];
  AnmFrame* frame = nullptr;
  // A file shorter than the header gives null and leaves *width and *height untouched.
  if (ORBA_readfromfile(h, header, sizeof header) == int64_t(sizeof header)) {
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = Word(header + 4 * i);
    int offsetWord = 0;
    int flagWord = 0;
    if (MinimapWords(words[0], &offsetWord, &flagWord) && (words[flagWord] & 1))
      frame = ReadMinimap(h, words, offsetWord);
    // The size is reported even when the version is unknown or the map has no minimap, so a null
    // result can still come with valid dimensions.
    if (width && height) {
      *width = int32_t(words[1]);
      *height = int32_t(words[2]);
    }
  }
  File_Close(h);
  return frame;
}

void* GameData_LoadWholeFile(const char* path, int64_t* length) {
  FileHandle* h = File_OpenRead(path);
  if (!h) Env_FatalError(path);
  const int64_t size = File_GetLength(h);
  // An empty file still gets a one-byte block.
  auto* block = static_cast<uint8_t*>(Mem_Alloc(path, size_t(size > 0 ? size : 1)));
  // Ten equal slices and a remainder: 1,234 bytes are read as ten times 123 and then 4. Below 10
  // bytes the slices are empty and the remainder reads everything. Progress climbs in steps of 9
  // and ends at 90 here.
  const int64_t slice = size / 10;
  int64_t at = 0;
  GameData& gd = Data();
  for (int i = 1; i <= 10; ++i) {
    if (ORBA_readfromfile(h, block + at, slice) != slice) Env_FatalError(path);
    at += slice;
    // The loading screen reads the progress on the main thread while the load thread reads.
    std::atomic_ref(gd.mapLoadProgress).store(uint8_t(9 * i), std::memory_order_relaxed);
  }
  const int64_t rest = size % 10;
  if (ORBA_readfromfile(h, block + at, rest) != rest) Env_FatalError(path);
  File_Close(h);
  if (length) *length = size;
  return block;
}

// The cache compares the name as given, ignoring case, so "FX" finds "fx", but "fx.anm" would get
// an entry of its own. The cache keeps ownership of the file; callers must not free it.
AnmFile* GameData_LoadAnim(const char* name) {
  GameData& gd = Data();
  for (int i = 0; i < gd.animCount; ++i)
    if (Text_CompareNoCase(gd.anims[i].name, name) == 0) return gd.anims[i].file;
  char path[kGameDataPathMax];
  GameData_RequirePath(path, "anims", name, "ANM");
  AnmFile* file = Anm_LoadFile(path);
  if (!file) Env_FatalError(path);
  // Growing may move the array, so no pointer to an entry may be kept across a call. The AnmFile
  // pointers themselves stay valid.
  gd.anims = static_cast<AnimCacheEntry*>(
      Mem_Realloc(gd.anims, "Animation Files", sizeof(AnimCacheEntry) * size_t(gd.animCount + 1)));
  const size_t length = std::strlen(name) + 1;
  // The name is copied because the caller's buffer may be short-lived, like the local intanm in
  // LoadSideInterfaces.
  char* copy = static_cast<char*>(Mem_Alloc("Animation Files", length));
  std::memcpy(copy, name, length);
  gd.anims[gd.animCount++] = {copy, file};
  return file;
}

AnmSequence* GameData_FindAnimSequence(AnmFile* anm, const char* name) { return Anm_FindSequence(anm, name); }

void GameData_LoadCommonAnms() {
  GameData& gd = Data();
  CommonSequences& s = gd.sequences;
  gd.fx = GameData_LoadAnim("fx");
  FindSequences(gd.fx, kFxNames, s.fx);
  gd.igtitles = GameData_LoadAnim("igtitles");
  FindSequences(gd.igtitles, kTitleNames, s.titles);
  gd.vismasks = GameData_LoadAnim("vismasks");
  s.vismask = Anm_FindSequence(gd.vismasks, "vismask");
  gd.fog = GameData_LoadAnim("fog");
  FindSequences(gd.fog, kFogNames, s.fog);
  gd.cursorFile = GameData_LoadAnim("cursors");
  // The cursor table counts from 1, so "cursorattack" lands in entry 1 and "pathicon" in entry 21.
  FindSequences(gd.cursorFile, kCursorNames, s.cursors + 1);
  LoadSideInterfaces();
}

// Each file is freed once, through its cache entry. The named pointers are second references to
// the same files, so they are only cleared, and the next GameData_LoadAnim starts with an empty
// cache.
void GameData_FreeAnims() {
  GameData& gd = Data();
  for (int i = 0; i < gd.animCount; ++i) {
    Anm_FreeFile(gd.anims[i].file);
    Mem_Free(gd.anims[i].name);
  }
  Mem_Free(gd.anims);
  gd.anims = nullptr;
  gd.animCount = 0;
  gd.fx = gd.igtitles = gd.vismasks = gd.fog = gd.cursorFile = nullptr;
  for (AnmFile*& side : gd.sideInterface) side = nullptr;
  // The sequences lived in the freed files.
  gd.sequences = {};
  for (SidePanels& panels : gd.sidePanels) panels = {};
}

// Fatal only when the name is not plain or the path does not fit; a missing file passes here and
// is caught by the loader.
void GameData_RequirePath(char* dst, const char* dir, const char* name, const char* ext) {
  if (!GameData_MakePath(dst, dir, name, ext)) GameData_FatalMissing(dir, name, ext);
}
