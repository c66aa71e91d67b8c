#include "world/impact.h"

#include "graphics/effects.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

void Unit_Explode(Unit* unit, int selfDestruct) {
  const WeaponType* weapon = selfDestruct ? unit->type->selfdestructas : unit->type->explodeas;
  Effect_AddExplosion(&unit->position, weapon ? weapon->explosion : nullptr, 0, 0);
}
