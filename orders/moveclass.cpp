#include "orders/moveclass.h"

#include <cstdio>

#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/vks.h"

namespace {

MovementClass MakeDefault() {
  MovementClass c{};
  MoveClass_Init(&c);
  return c;
}

struct Classes {
  MovementClass records[kMoveClassCount];
  Classes() {
    for (MovementClass& c : records) c = MakeDefault();
  }
};

Classes g_classes;

uint8_t Min8(uint8_t a, uint8_t b) { return a < b ? a : b; }

}  // namespace

MovementClass* MoveClass_Table() { return g_classes.records; }

void MoveClass_Init(MovementClass* cls) {
  *cls = MovementClass{};
  cls->maxWaterDepth = 10000;
  cls->minWaterDepth = -10000;
  cls->maxSlope = cls->badSlope = cls->maxWaterSlope = cls->badWaterSlope = 255;
}

void MoveClass_Read(MovementClass* c, const VksNode* s) {
  c->footprintX = int16_t(Vks_GetInt(s, "FootPrintX", 0));
  c->footprintZ = int16_t(Vks_GetInt(s, "FootPrintZ", 0));
  c->maxWaterDepth = int16_t(Vks_GetInt(s, "maxwaterdepth", c->maxWaterDepth));
  c->minWaterDepth = int16_t(Vks_GetInt(s, "minwaterdepth", c->minWaterDepth));
  c->maxSlope = uint8_t(Vks_GetInt(s, "maxslope", c->maxSlope));
  c->badSlope = uint8_t(Vks_GetInt(s, "badslope", (c->maxSlope / 2) & 0x7F));
  c->maxWaterSlope = uint8_t(Vks_GetInt(s, "maxwaterslope", c->maxWaterSlope));
  c->badWaterSlope = uint8_t(Vks_GetInt(s, "badwaterslope", (c->maxWaterSlope / 2) & 0x7F));
  c->maxSlope = Min8(c->maxSlope, c->maxWaterSlope);
  c->badSlope = Min8(c->badSlope, c->maxSlope);
  c->badWaterSlope = Min8(c->badWaterSlope, c->maxWaterSlope);
}

void MoveClass_ReadAll(VksDocument* doc) {
  for (int k = 0; k < kMoveClassCount; ++k) {
    char block[16];
    snprintf(block, sizeof block, "CLASS%d", k);
    Vks_ResetCursor(doc);
    if (!Vks_SelectBlock(doc, block)) continue;
    MovementClass* c = &g_classes.records[k];
    MoveClass_Free(c);
    char name[100] = "";
    Vks_CopyString(Vks_GetCursor(doc), name, "name", sizeof name, "");
    c->name = Mem_StrDup(name);
    MoveClass_Read(c, Vks_GetCursor(doc));
  }
  Vks_ResetCursor(doc);
}

MovementClass* MoveClass_Find(const char* name) {
  if (!name) return nullptr;
  for (MovementClass& c : g_classes.records)
    if (c.name && Text_CompareNoCase(c.name, name) == 0) return &c;
  return nullptr;
}

void MoveClass_Free(MovementClass* cls) {
  Mem_Free(cls->name);
  Mem_Free(cls->codes);
  cls->name = nullptr;
  cls->codes = nullptr;
}

void MoveClass_FreeAllMaps() {
  for (MovementClass& c : g_classes.records) {
    MoveClass_Free(&c);
    c.mapWidth = c.mapHeight = 0;
  }
}

void MoveClass_RefreshRect(int, int, int, int) {}
