#include "world/impact.h"

#include "world/projectiles.h"
#include "world/weapontypes.h"

void Projectile_Impact(Projectile* projectile, Unit*) {
  if (!(projectile->weapon->flags & kWeaponNoExplode)) Projectile_Finish(projectile);
}
