/*
 * Fills the game state's side table from the side document and loads the logo file. The walk over
 * the SIDE blocks and the readers are tied by the document's cursor: the walk selects a block, and
 * the readers take strings, font, colours and rectangles from wherever the cursor stands. Fonts
 * and the logo file stay with the table until the matching free function runs.
 */
#include "world/sides.h"

#include <cstdio>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/memory.h"
#include "foundation/vks.h"
#include "graphics/anm.h"
#include "world/gamedata.h"

const char* const kSideRectNames[kSideRectCount] = {
    "LOGO",          "ENERGYBAR",      "ENERGYNUM",      "METALBAR",      "METALNUM",      "TOTALUNITS",
    "TOTALTIME",     "ENERGYMAX",      "METALMAX",       "ENERGY0",       "METAL0",        "ENERGYPRODUCED",
    "ENERGYCONSUMED", "METALPRODUCED", "METALCONSUMED",  "LOGO2",         "UNITNAME",      "DAMAGEBAR",
    "UNITENERGYMAKE", "UNITENERGYUSE", "UNITMETALMAKE",  "UNITMETALUSE",  "MISSIONTEXT",   "UNITNAME2",
    "DAMAGEBAR2",    "NAME",           "DESCRIPTION",    "RELOAD1",       "RELOAD2",       "RELOAD3",
};

namespace {
SideTable& Sides() { return g_gameState->gameData.sides; }

void ReadSide(VksDocument* doc, SideData* side, int n) {
  const VksNode* node = Vks_GetCursor(doc);
  side->sideIndex = n;
  // A missing key leaves the field as it was.
  Vks_CopyString(node, side->name, "name", sizeof side->name, nullptr);
  Vks_CopyString(node, side->nameprefix, "nameprefix", sizeof side->nameprefix, nullptr);
  Vks_CopyString(node, side->commander, "commander", sizeof side->commander, nullptr);
  // The old font is freed only when a new one is named, so a second read does not leak it, and
  // without the key it stays.
  if (const char* font = Vks_GetString(node, "font")) {
    Mem_Free(side->font);
    side->font = GameData_LoadFont(font, &side->fontSize);
  }
  // Unlike the strings above, a missing colour becomes 0 instead of keeping its value.
  side->energycolor = Vks_GetInt(node, "energycolor", 0);
  side->metalcolor = Vks_GetInt(node, "metalcolor", 0);
  for (int i = 0; i < kSideRectCount; ++i) GameData_ReadSideRect(doc, &side->rects[i], kSideRectNames[i], side->name);
}
}  // namespace

void GameData_ReadSideRect(VksDocument* doc, SideRect* rect, const char* blockName, const char* sideName) {
  const VksNode* block = Vks_FindChild(Vks_GetCursor(doc), blockName);
  if (!block) {
    char text[160];
    std::snprintf(text, sizeof text, "No [%s] in GAMEDATA/SIDEDATA.VKS for side:%s", blockName, sideName);
    Env_FatalError(text);
  }
  *rect = {Vks_GetInt(block, "x1", 0), Vks_GetInt(block, "y1", 0), Vks_GetInt(block, "x2", 0),
           Vks_GetInt(block, "y2", 0)};
}

// The first gap in the numbering ends the walk: with SIDE0, SIDE1 and SIDE3 the result is 2.
int GameData_ForEachSideBlock(VksDocument* doc, const std::function<void(int)>& visit) {
  int n = 0;
  for (;; ++n) {
    char block[16];
    std::snprintf(block, sizeof block, "SIDE%d", n);
    // The last select left the cursor inside its block, so each search has to start from the top
    // again.
    Vks_ResetCursor(doc);
    if (!Vks_SelectBlock(doc, block)) break;
    // n can reach 5 here, but visit sees only 0 to 4, which keeps the caller's index into the
    // records in range.
    if (n >= kMaxSides) {
      std::fprintf(stderr, "gamedata\\sidedata.vks: [%s] ignored, there is room for %d sides\n", block, kMaxSides);
      break;
    }
    visit(n);
  }
  return n;
}

void GameData_LoadSideData() {
  SideTable& table = Sides();
  table.count = 0;
  VksDocument doc;
  if (!Vks_LoadFile(&doc, "gamedata\\sidedata.vks")) return;
  table.count = GameData_ForEachSideBlock(&doc, [&](int n) { ReadSide(&doc, &table.records[n], n); });
}

void GameData_FreeSideData() {
  // Covers all records and not just the first count, because a later load may have found fewer
  // sides than the one that filled the fonts.
  for (SideData& side : Sides().records) {
    Mem_Free(side.font);
    side.font = nullptr;
    side.fontSize = 0;
  }
}

void GameData_LoadLogos() {
  SideTable& table = Sides();
  char path[kGameDataPathMax];
  table.logos = GameData_MakePath(path, "textures", "logos", "ANM") ? Anm_LoadFile(path) : nullptr;
  table.logoSequence = Anm_FindSequence(table.logos, "32xlogos");
}

void GameData_FreeLogos() {
  SideTable& table = Sides();
  Anm_FreeFile(table.logos);
  table.logos = nullptr;
  // The sequence was looked up in the file just freed, so it must not outlive it.
  table.logoSequence = nullptr;
}
