#include "world/unitdeath.h"

#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "orders/motion.h"
#include "orders/squads.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/unitrefs.h"

void Unit_Kill(Unit* unit, int reason) {
  (void)reason;
  if (!unit || !unit->typeIndex) return;
  Unit_ReleaseRefs(unit);
  Los_UnstampUnit(unit);
  Map_RemoveUnitFromMap(unit);
  delete unit->script;
  unit->script = nullptr;
  ObjDraw_FreeObjectState(unit->objectState);
  unit->objectState = nullptr;
  Select_SetUnitSquad(unit, kNoSquad);
  Move_FreeMotion(unit);
  if (unit->owner && unit->owner->unitsAlive) --unit->owner->unitsAlive;
  unit->typeIndex = 0;
  unit->type = g_gameState->unitTypes.types;
  unit->flags &= ~(kUnitFlagExists | kUnitFlagDying);
}
