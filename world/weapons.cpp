#include "world/weapons.h"

void Weapon_UpdateProjectiles() {}
void Weapon_AreaDamageAt(const WeaponType*, const Vec3i*, Unit*) {}

std::vector<MeteorLaunch>& Projectile_MeteorLaunches() {
  static std::vector<MeteorLaunch> launches;
  return launches;
}

void Projectile_LaunchMeteor(WeaponType* weapon, const Vec3i* start, const Vec3i* velocity, int sendMessage) {
  Projectile_MeteorLaunches().push_back({weapon, *start, *velocity, sendMessage});
}
