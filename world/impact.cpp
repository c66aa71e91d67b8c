#include "world/impact.h"

#include "graphics/effects.h"
#include "world/projectiles.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapontypes.h"

void Projectile_Impact(Projectile* projectile, Unit*) {
  if (!(projectile->weapon->flags & kWeaponNoExplode)) Projectile_Finish(projectile);
}

void Unit_Explode(Unit* unit, int selfDestruct) {
  const WeaponType* weapon = selfDestruct ? unit->type->selfdestructas : unit->type->explodeas;
  Effect_AddExplosion(&unit->position, weapon ? weapon->explosion : nullptr, 0, 0);
}
