// The projectiles in flight as the game view shows them: lines, models with their shadows,
// shells, flames, the lens and lightning, each by its weapon's render type.
#pragma once

struct Surface;

// Render types of a weapon.
enum ProjectileRender : int {
  kRenderLine = 0,
  kRenderModel = 1,
  kRenderLens = 2,
  kRenderFixedModel = 3,
  kRenderShell = 4,
  kRenderFlame = 5,
  kRenderPlainModel = 6,
  kRenderLightning = 7,
};

// Draws every projectile the focus player sees, in pool order.
void Weapon_DrawProjectiles(Surface* surface);
