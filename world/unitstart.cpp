/*
 * Turns the first pass's table of unit types into the one a game runs on, and later reloads single
 * types or frees everything. UnitType_LoadAll drops unusable types, sorts and numbers the rest,
 * then adds definitions, models, build pages, scripts and build lists. That order is fixed because
 * models, build lists and download menus refer to types by index, so no index may be stored before
 * the sort. Entry 0 is kept out of the sort, and a result of 0 from UnitType_FindByName means no
 * match. The table is normally read-only, so functions that change it lift the protection first.
 */
#include "world/unitstart.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/environment.h"
#include "foundation/file.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"
#include "graphics/objdraw.h"
#include "orders/moveclass.h"
#include "session/campaign.h"
#include "world/model.h"
#include "world/scriptfile.h"
#include "world/textures.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

UnitTypeTable& Table() { return g_gameState->unitTypes; }
BuildMenuTable& Menus() { return g_gameState->buildMenus; }

bool Exists(const char* path) {
  FileHandle* h = File_OpenRead(path);
  if (h) File_Close(h);
  return h != nullptr;
}

// A file of the type's own: empty when its unitname cannot make a path.
std::string TypeFile(const UnitType* type, const char* dir, const std::string& suffix) {
  // A unitname that does not fit the path buffer gives an empty string, and the callers treat that
  // like a missing file.
  char path[kFilePathMax];
  return UnitType_MakePath(path, sizeof path, dir, type->unitname, suffix.c_str()) ? path : "";
}

bool GuiPageExists(const UnitType* type, int page) {
  const std::string path = TypeFile(type, "guis", std::to_string(page) + ".GUI");
  return !path.empty() && Exists(path.c_str());
}

ScriptFile* LoadScript(const UnitType* type) {
  const std::string path = TypeFile(type, "scripts", ".USC");
  return path.empty() ? nullptr : ScriptFile_Load(path.c_str());
}

void ReadMoveClasses() {
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\moveinfo.vks")) Env_FatalError("Can't load MOVEINFO.VKS");
  MoveClass_ReadAll(&doc);
}

void CreateComposite() {
  const Environment* env = Env_Get();
  auto* composite = new CompositeBuffer;
  // Memory is passed in megabytes; without an environment the budget falls back to 640 by 480 with
  // 0 megabytes, which gives the smallest factor.
  composite->Init(env ? UnitType_CompositeBudget(env->width, env->height, env->physicalMemory / 1048576)
                      : UnitType_CompositeBudget(640, 480, 0));
  Table().composite = composite;
}

// Drops the types that may not take part, keeping the order of the rest.
void KeepUsable() {
  UnitTypeTable& t = Table();
  // Entry 0 is kept whatever its flags. Packing in place works because kept never passes i: with
  // entries 1 and 3 usable, 3 is copied down to 2, which has already been examined.
  int32_t kept = 1;
  for (int32_t i = 1; i < t.count; ++i)
    if (t.types[i].flags & kUnitUsable) UnitType_Copy(&t.types[kept++], &t.types[i]);
  if (t.count <= kept) return;
  // The tail is cleared so that nothing of dropped or moved entries remains beyond the new count.
  std::memset(&t.types[kept], 0, sizeof(UnitType) * size_t(t.count - kept));
  t.count = kept;
}

// Units refer to types by index and the index goes on the wire, so the order must be the same
// on every machine: a stable sort keeps the first pass's order for names that compare equal.
void SortAndNumber() {
  UnitTypeTable& t = Table();
  std::stable_sort(t.types + 1, t.types + t.count,
                   [](const UnitType& a, const UnitType& b) { return UnitType_CompareNames(&a, &b) < 0; });
  for (int32_t i = 0; i < t.count; ++i) t.types[i].typeIndex = uint16_t(i);
  // The bits are counted for the number of types, not the highest index: 300 types give 9 bits,
  // and 256 also give 9 although index 255 would fit in 8.
  t.idBits = UnitType_CountBits(t.count);
}

void CompleteType(int32_t index) {
  UnitTypeTable& t = Table();
  UnitType* type = &t.types[index];
  // The loading screen reads the progress on the main thread while the load thread loads.
  std::atomic_ref(t.progress).store(uint8_t(index * 100 / t.count), std::memory_order_relaxed);
  const std::string definition = TypeFile(type, "units", ".UDF");
  if (!definition.empty()) UnitType_ParseDefinition(definition.c_str(), type);
  // The model goes under the same index as its type, which is why sorting must be finished before
  // this runs.
  Model* model = GameData_LoadModel(type->objectname);
  t.models[index] = model;
  const int32_t height = Model_GetHeight(Model_Root(model));
  type->box.minY = 0;
  type->box.maxY = height;
  type->box.sizeY = height;
  const bool page0 = GuiPageExists(type, 0);
  // The files decide this flag, so a value left by the definition is overwritten either way.
  type->flags = page0 ? type->flags | kUnitHasBuildPage0 : type->flags & ~kUnitHasBuildPage0;
  int pages = 1;
  while (GuiPageExists(type, pages)) ++pages;
  // The scan stops at the first missing page and ends one past the last found. Pages 1 and 2 give
  // 3, with or without page 0; page 0 alone gives 1, and no page gives 0.
  type->buildPages = uint8_t(pages > 1 ? pages : page0 ? 1 : 0);
  type->script = LoadScript(type);
}

void ReadBuildList(const VksNode* lists, UnitType* type) {
  type->canbuildCount = 0;
  type->canbuildList = nullptr;
  // A type that is not a builder keeps a null list, which UnitType_AddDownloadedBuildOptions uses
  // to pass over it.
  if (!(type->flags & kUnitBuilder)) return;
  uint16_t entries[kCanBuildMax];
  int32_t count = 0;
  const VksNode* own = lists ? Vks_FindChild(lists, type->unitname) : nullptr;
  // Keys are read as canbuild1, canbuild2 and so on up to the first missing number. An unknown
  // name is skipped without leaving a hole, because k advances but count does not.
  for (int k = 1; own && count < kCanBuildMax; ++k) {
    char key[24], name[32];
    std::snprintf(key, sizeof key, "canbuild%d", k);
    if (!Vks_CopyString(own, name, key, sizeof name, nullptr)) break;
    if (uint32_t found = UnitType_FindByName(name)) entries[count++] = uint16_t(found);
  }
  char tag[64];
  std::snprintf(tag, sizeof tag, "CANBUILD %s", type->unitname);
  // The full kCanBuildMax entries are allocated even for a short or empty list, so that downloaded
  // options can later be appended in place.
  type->canbuildList = static_cast<uint16_t*>(Mem_Alloc(tag, kCanBuildMax * sizeof(uint16_t)));
  std::memset(type->canbuildList, 0, kCanBuildMax * sizeof(uint16_t));
  std::copy(entries, entries + count, type->canbuildList);
  type->canbuildCount = count;
}

void ReadBuildLists() {
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\sidedata.vks")) Env_FatalError("Can't load GAMEDATA.VKS");
  const VksNode* lists = Vks_FindChild(doc.root.get(), "CANBUILD");
  UnitTypeTable& t = Table();
  for (int32_t i = 1; i < t.count; ++i) ReadBuildList(lists, &t.types[i]);
}

// The first type, from entry 0 up, whose unitname is name; -1 when none.
int32_t FindFromZero(const char* name) {
  // Here 0 is a valid result, so a missing name needs -1, unlike UnitType_FindByName where 0 means
  // not found.
  const UnitTypeTable& t = Table();
  for (int32_t i = 0; i < t.count; ++i)
    if (Text_CompareNoCase(t.types[i].unitname, name) == 0) return i;
  return -1;
}

void ReadMenu(const std::string& file, BuildMenu* menu) {
  const std::string path = "download\\" + file;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, path.c_str())) return;
  const VksNode* root = doc.root.get();
  const int blocks = Vks_GetChildCount(root);
  if (blocks > kBuildMenuEntries)
    std::fprintf(stderr, "%s: %d blocks, only the first %d are read\n", path.c_str(), blocks, kBuildMenuEntries);
  for (int k = 0; k < std::min(blocks, kBuildMenuEntries); ++k) {
    const VksNode* block = Vks_GetChild(root, k);
    // The count is raised before the block is checked, so a skipped block stays as a zeroed entry.
    // Such an entry has builder 0 and menu 0: it raises no page count, and the loop over builders
    // from 1 ignores it.
    menu->entryCount = uint32_t(k + 1);
    char name[32];
    if (!Vks_CopyString(block, name, "UNITMENU", sizeof name, nullptr)) continue;
    const int32_t builder = FindFromZero(name);
    if (builder < 0) continue;
    BuildMenuEntry& e = menu->entries[k];
    e.builder = uint16_t(builder);
    e.menu = uint8_t(Vks_GetInt(block, "MENU", 0));
    e.button = uint8_t(Vks_GetInt(block, "BUTTON", 0));
    Vks_CopyString(block, e.unitname, "UNITNAME", sizeof e.unitname, "");
  }
}

template <typename F>
void ForEachEntry(F&& f) {
  const BuildMenuTable& m = Menus();
  for (int32_t r = 0; r < m.count; ++r)
    for (uint32_t k = 0; k < m.menus[r].entryCount; ++k) f(m.menus[r].entries[k]);
}

void RaiseBuildPages() {
  UnitType* types = Table().types;
  // Taking the larger value means a download menu can add pages but cannot hide those found as
  // files.
  ForEachEntry([types](const BuildMenuEntry& e) {
    types[e.builder].buildPages = std::max(types[e.builder].buildPages, e.menu);
  });
}

bool TypeInUse(int index) {
  const GameState& gs = *g_gameState;
  for (uint32_t n = 0; gs.units && n < gs.unitCount; ++n)
    if (gs.units[n].typeIndex == index) return true;
  return false;
}

void KeepReplacedScript(ScriptFile* script) {
  if (!script) return;
  UnitTypeTable& t = Table();
  // The list grows by one pointer at a time and owns its scripts until UnitType_FreeGameData
  // unloads them.
  t.replacedScripts = static_cast<ScriptFile**>(
      Mem_Realloc(t.replacedScripts, "REPLACED SCRIPTS", sizeof(ScriptFile*) * size_t(t.replacedScriptCount + 1)));
  t.replacedScripts[t.replacedScriptCount++] = script;
}

}  // namespace

int32_t UnitType_CountBits(int32_t count) {
  int32_t bits = 0;
  for (uint32_t n = uint32_t(count); n; n >>= 1) ++bits;
  return bits;
}

uint32_t UnitType_CompositeBudget(int32_t width, int32_t height, uint64_t megabytes) {
  // The product is formed in 64 bits to avoid overflow. For 640 by 480 this gives 614400 * 1.3 =
  // 798720. With 64 megabytes the factor is 65 / 16 = 4.0625, so the budget is 3244800, rounded up
  // to the next multiple of 4096 as 3248128. The factor reaches its cap of 5 at 79 megabytes.
  const double b = std::trunc(double(2 * int64_t(width) * height) * 1.3);
  const double factor = megabytes < 16 ? 1.0 : std::min((double(megabytes) + 1) / 16, 5.0);
  const uint64_t budget = uint64_t(factor * b);
  return uint32_t((budget + 4095) & ~uint64_t(4095));
}

void UnitType_LoadAll() {
  ReadMoveClasses();
  CreateComposite();
  UnitTypeTable& t = Table();
  UnitType_UnprotectTable();
  KeepUsable();
  SortAndNumber();
  // The array is sized by the count left after KeepUsable. Entry 0 stays null, since the loading
  // loop starts at 1.
  t.models = static_cast<Model**>(Mem_Alloc("MODEL PTRS", sizeof(Model*) * size_t(t.count)));
  std::memset(t.models, 0, sizeof(Model*) * size_t(t.count));
  for (int32_t i = 1; i < t.count; ++i) CompleteType(i);
  Mem_ProtectReadOnly(t.models);
  ReadBuildLists();
  std::atomic_ref(t.progress).store(uint8_t(100), std::memory_order_relaxed);
  // The front end reads the first pass again after the game.
  t.reloadNeeded = 1;
  UnitType_ProtectTable();
}

void UnitType_LoadBuildMenus() {
  std::vector<std::string> files;
  File_ListMatchesOnce("download\\*.vks", 0, &files);
  BuildMenuTable& m = Menus();
  // Menus from an earlier call are released first, so this function does not leak them when it
  // runs again.
  UnitType_FreeBuildMenus();
  if (!files.empty()) {
    m.menus = static_cast<BuildMenu*>(Mem_Alloc("DOWNLOADMENU", sizeof(BuildMenu) * files.size()));
    std::memset(m.menus, 0, sizeof(BuildMenu) * files.size());
  }
  m.count = int32_t(files.size());
  // Builders are stored as type indexes, so the type table must already be sorted. The steps below
  // in turn need the menus read.
  for (size_t i = 0; i < files.size(); ++i) ReadMenu(files[i], &m.menus[i]);
  UnitType_UnprotectTable();
  RaiseBuildPages();
  UnitType_ProtectTable();
  UnitType_SetDownloadableFlags();
  UnitType_AddDownloadedBuildOptions();
}

void UnitType_SetDownloadableFlags() {
  const BuildMenuTable& m = Menus();
  UnitTypeTable& t = Table();
  UnitType_UnprotectTable();
  for (int32_t r = 0; r < m.count; ++r) {
    // The first entry of each menu alone names the downloadable type; an empty menu or name marks
    // nothing.
    const char* name = m.menus[r].entryCount ? m.menus[r].entries[0].unitname : "";
    for (int32_t i = 0; name[0] && i < t.count; ++i)
      if (Text_CompareNoCase(t.types[i].unitname, name) == 0) t.types[i].flags |= kUnitDownloadable;
  }
  UnitType_ProtectTable();
}

void UnitType_AddDownloadedBuildOptions() {
  UnitTypeTable& t = Table();
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < t.count; ++i) {
    UnitType& builder = t.types[i];
    if (!builder.canbuildList) continue;
    ForEachEntry([&](const BuildMenuEntry& e) {
      // The list has room for kCanBuildMax entries, so further options are ignored once it is
      // full.
      if (e.builder != i || builder.canbuildCount >= kCanBuildMax) return;
      if (uint32_t found = UnitType_FindByName(e.unitname))
        builder.canbuildList[builder.canbuildCount++] = uint16_t(found);
    });
  }
  UnitType_ProtectTable();
}

void UnitType_ApplyUseOnlyList() {
  const char* path = Campaign_GetFilePath(g_gameState->campaign, kCampaignSlotUseOnlyUnits);
  VksDocument doc;
  // Without a list the usable flags stay as they were; with one, they are cleared and set again
  // just for the names in it. KeepUsable acts on them later, so this must run before
  // UnitType_LoadAll.
  if (!path || !Vks_LoadFile(&doc, path)) return;
  UnitTypeTable& t = Table();
  UnitType_UnprotectTable();
  for (int32_t i = 1; i < t.count; ++i) t.types[i].flags &= ~kUnitUsable;
  // The array is still in the first pass's order, so each name is looked for in every entry.
  for (int b = 0; b < Vks_GetChildCount(doc.root.get()); ++b) {
    const char* name = Vks_GetNodeName(Vks_GetChild(doc.root.get(), b));
    for (int32_t i = 1; name && i < t.count; ++i)
      if (Text_CompareNoCase(t.types[i].unitname, name) == 0) t.types[i].flags |= kUnitUsable;
  }
  UnitType_ProtectTable();
}

void UnitType_Reload(int index) {
  UnitTypeTable& t = Table();
  if (!t.types || index <= 0 || index >= t.count || !(t.types[index].flags & kUnitUsable)) return;
  UnitType* type = &t.types[index];
  const std::string definition = TypeFile(type, "units", ".UDF");
  // The file is checked before anything changes, so a type whose definition is missing keeps its
  // old data.
  if (definition.empty() || !Exists(definition.c_str())) return;
  UnitType_UnprotectTable();
  // The copy is shallow: it holds the old yard map and script pointers, and exactly one branch
  // below keeps or releases them.
  const UnitType before = *type;
  type->yardMap = nullptr;  // the parse would free it
  UnitType_ParseDefinition(definition.c_str(), type);
  if (TypeInUse(index)) {
    // Units of the type stand on the map with the old footprint and run the old script: the
    // footprint and yard stay, and the old script lives until the end of the game.
    Mem_Free(type->yardMap);
    type->yardMap = before.yardMap;
    type->footprintx = before.footprintx;
    type->footprintz = before.footprintz;
    type->box = before.box;
    KeepReplacedScript(before.script);
  } else {
    // With no unit of the type in the game nothing refers to the old yard map and script, so both
    // can go at once.
    Mem_Free(before.yardMap);
    ScriptFile_Unload(before.script);
  }
  type->script = LoadScript(type);
  UnitType_ProtectTable();
}

void UnitType_FreeGameData() {
  UnitTypeTable& t = Table();
  UnitType_UnprotectTable();
  // UnitType_LoadAll left the model array read-only, so access is restored before it is released.
  Mem_ProtectReadWrite(t.models);
  for (int32_t i = 1; t.types && i < t.count; ++i) {
    UnitType& type = t.types[i];
    if (t.models) Model_Free(t.models[i]);
    Mem_Free(type.yardMap);
    type.yardMap = nullptr;
    ScriptFile_Unload(type.script);
    type.script = nullptr;
    Mem_Free(type.canbuildList);
    type.canbuildList = nullptr;
    type.canbuildCount = 0;
  }
  // Replaced scripts go here, since units may have been running them up to the end of the game.
  for (int32_t i = 0; i < t.replacedScriptCount; ++i) ScriptFile_Unload(t.replacedScripts[i]);
  Mem_Free(t.replacedScripts);
  t.replacedScripts = nullptr;
  t.replacedScriptCount = 0;
  if (t.composite) t.composite->Free();
  delete t.composite;
  t.composite = nullptr;
  Mem_Free(t.models);
  t.models = nullptr;
  Mem_Free(t.types);
  t.types = nullptr;
}

void UnitType_FreeBuildMenus() {
  BuildMenuTable& m = Menus();
  Mem_Free(m.menus);
  m.menus = nullptr;
  m.count = 0;
}
