/*
 * Draws the projectiles of the pool onto one surface, picking the look from the weapon's
 * renderType. Weapon_DrawProjectiles locks the surface once, walks the pool in record order and
 * passes the records that have a weapon, are no burst template and are visible to the focus to
 * DrawOne. Its switch leads to lines, models, sprites or lightning, which share one projection
 * from world pixels to the screen. Shadows go down before the models and shells they belong to.
 */
#include "graphics/projectiledraw.h"

#include <cmath>
#include <cstdlib>

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/camera.h"
#include "graphics/effects.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "graphics/terrain.h"
#include "graphics/view.h"
#include "world/los.h"
#include "world/model.h"
#include "world/player.h"
#include "world/weapontypes.h"

namespace {

constexpr int kBoltStep = 5;  // pixels
// As a signed 16-bit angle this is -32768; adding it or taking it away gives the same half turn
// once the sum wraps.
constexpr int16_t kHalfTurn = int16_t(0x8000);

uint8_t GuiColour(int k) { return g_gameState->gui.remap[k & 0xFF]; }

int64_t Px(int32_t v) { return v >> 16; }

// The game view's projection of a point in pixels.
GfxPoint Project(int64_t x, int64_t y, int64_t z) {
  const CameraState& view = g_gameState->camera;
  // Height lifts a point by half its value: y = 40 moves it 20 rows up.
  return {int32_t(x - view.viewX + kGameViewLeft), int32_t(z - y / 2 - view.viewY + kGameViewTop)};
}

GfxPoint Project(const Vec3i& p) { return Project(Px(p.x), Px(p.y), Px(p.z)); }

bool Visible(const Projectile& p) { return View_FocusSeesPoint(p.position); }

// Uses groundHeight in place of the projectile's own height, so the shadow stays on the ground
// below it. That height is already in pixels and takes no shift.
void DrawShadow(Surface* s, const Projectile& p) {
  const AnmFrame* f = Anm_SequenceFrame(g_gameState->gameData.sequences.fx[kFxShadow], 0);
  const GfxPoint at = Project(Px(p.position.x), p.groundHeight, Px(p.position.z));
  if (f) Anm_DrawFrameBlended(s, f, at.x, at.y);
}

void DrawModel(Surface* s, const Projectile& p, const int16_t angles[3]) {
  Model* m = p.weapon->model;
  if (!m || m->pieces.empty()) return;
  View_DrawModel(s, &p.position, Model_Root(m), angles);
}

void DrawLine(Surface* s, const Projectile& p, const WeaponType* w) {
  GfxPoint a = Project(p.launchPoint), b = Project(p.position);
  if (w->color2) {
    // The second colour runs beside the main line, shifted across its longer axis; a mostly level
    // line gets it one row higher.
    if (std::abs(int64_t(b.x) - a.x) > std::abs(int64_t(b.y) - a.y)) {
      if (b.x < a.x) std::swap(a, b);
      Gfx_DrawLine(s, a.x, a.y - 1, b.x, b.y - 1, GuiColour(w->color2));
    } else {
      if (b.y < a.y) std::swap(a, b);
      Gfx_DrawLine(s, a.x - 1, a.y, b.x + 1, b.y, GuiColour(w->color2));
    }
  }
  // Projected afresh because the branch above may have swapped a and b. Drawn last, the main
  // colour wins where the two lines meet.
  const GfxPoint from = Project(p.launchPoint), to = Project(p.position);
  Gfx_DrawLine(s, from.x, from.y, to.x, to.y, GuiColour(w->color));
}

// A random offset of -5..+5 pixels from the run-time generator: drawing never moves the
// game-logic generator.
int64_t Jitter() { return int64_t(Rand_Next()) * 11 / 32768 - 5; }

// Two separate bolts between the launch point and the projectile. The offsets are taken from the
// straight line, not from the previous point, so they do not add up along the way.
void DrawLightning(Surface* s, const Projectile& p, const WeaponType* w) {
  const double ax = p.launchPoint.x / 65536.0, ay = p.launchPoint.y / 65536.0, az = p.launchPoint.z / 65536.0;
  const double dx = p.position.x / 65536.0 - ax, dy = p.position.y / 65536.0 - ay, dz = p.position.z / 65536.0 - az;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const int64_t steps = int64_t(d / kBoltStep);
  // A distance of 23 gives 4 steps, at 5, 10, 15 and 20. Below 5 there is no step, which also
  // keeps a zero distance out of the division below.
  if (steps <= 0) return;
  const uint8_t colour = GuiColour(w->color);
  for (int bolt = 0; bolt < 2; ++bolt) {
    GfxPoint last = Project(p.launchPoint);
    for (int64_t k = 1; k <= steps; ++k) {
      const double t = double(k * kBoltStep) / d;
      const int64_t x = int64_t(std::floor(ax + dx * t)) + Jitter();
      const int64_t y = int64_t(std::floor(ay + dy * t)) + Jitter();
      const int64_t z = int64_t(std::floor(az + dz * t)) + Jitter();
      const GfxPoint end = Project(x, y, z);
      Gfx_DrawLine(s, last.x, last.y, end.x, end.y, colour);
      last = end;
    }
  }
}

// Stays in 0..b-1 for negative a too, as long as b is positive: -3 with b = 8 gives 5.
int FloorMod(int64_t a, int64_t b) { return int(((a % b) + b) % b); }

void DrawOne(Surface* s, const Projectile& p) {
  const WeaponType* w = p.weapon;
  const GameState& gs = *g_gameState;
  const int32_t now = gs.clock.gameTime;
  const AnmSequence* const* fx = gs.gameData.sequences.fx;
  const int16_t angles[3] = {p.spin, int16_t(p.heading), int16_t(p.pitch)};
  switch (w->renderType) {
    case kRenderLine: DrawLine(s, p, w); break;
    case kRenderModel: {
      DrawShadow(s, p);
      const int16_t turned[3] = {angles[0], int16_t(angles[1] + kHalfTurn), int16_t(angles[2] + kHalfTurn)};
      DrawModel(s, p, turned);
      Model* m = w->model;
      const ModelPiece* child = m && !m->pieces.empty() ? Model_Root(m)->child : nullptr;
      // The root's child is drawn again on its own until endTime; with kWeaponPropeller its first
      // angle comes from propellerAngle instead of the spin.
      if (child && now < p.endTime) {
        const int16_t spun[3] = {(w->flags & kWeaponPropeller) ? p.propellerAngle : turned[0], turned[1], turned[2]};
        View_DrawModel(s, &p.position, child, spun);
      }
      break;
    }
    case kRenderLens: {
      const GfxPoint at = Project(p.position);
      const GfxRect& v = g_gameState->view.viewport;
      if (at.x >= v.left && at.x <= v.right && at.y >= v.top && at.y <= v.bottom)
        Anm_DrawLensFrame(s, Effect_LensFrame(), at.x, at.y);
      break;
    }
    case kRenderFixedModel: {
      // Nothing turns these: they are drawn as the model stands.
      const int16_t none[3] = {0, 0, 0};
      DrawShadow(s, p);
      DrawModel(s, p, none);
      break;
    }
    case kRenderShell: {
      if (w->color == 255) break;
      DrawShadow(s, p);
      static const int kShells[] = {kFxShell1, kFxShell2, kFxShell3, kFxShell4, kFxShell5};
      // Colours from 5 on have no entry in kShells and leave only the shadow; 255 leaves out the
      // shadow as well.
      if (w->color >= 5) break;
      const AnmSequence* seq = fx[kShells[w->color]];
      const int n = Anm_SequenceFrameCount(seq);
      if (n <= 0) break;
      const GfxPoint at = Project(p.position);
      // The animation loops from the moment of firing: 13 ticks after it, a sequence of 8 frames
      // shows frame 5.
      Anm_DrawFrame(s, Anm_SequenceFrame(seq, FloorMod(int64_t(now) - p.fireTime, n)), at.x, at.y);
      break;
    }
    case kRenderFlame: {
      const AnmSequence* seq = fx[kFxFlameStream];
      const int64_t n = Anm_SequenceFrameCount(seq);
      if (n <= 0 || w->weaponTimer == 0) break;
      // Plays the sequence once over weaponTimer: with 10 frames, a timer of 40 and 30 ticks left,
      // the index is 10 - 7 = 3. With no time left it equals n and is rejected below.
      const int64_t index = n - (int64_t(p.endTime) - now) * n / w->weaponTimer;
      if (index < 0 || index >= n) break;
      const GfxPoint at = Project(p.position);
      Anm_DrawFrameBlended(s, Anm_SequenceFrame(seq, int(index)), at.x, at.y);
      break;
    }
    case kRenderPlainModel:
      DrawShadow(s, p);
      DrawModel(s, p, angles);
      break;
    case kRenderLightning: DrawLightning(s, p, w); break;
    default: break;
  }
}

}  // namespace

void Weapon_DrawProjectiles(Surface* target) {
  const ProjectilePool& pool = g_gameState->projectiles;
  // The lock object lives until the function returns, so it spans the whole loop.
  SurfaceLock lock(target);
  Surface* s = lock.get();
  if (!s) return;
  const int32_t count = std::min(pool.count, kProjectilePoolSize);
  for (int32_t i = 0; i < count; ++i) {
    const Projectile& p = pool.records[i];
    // A burst template never flies itself: its shots are drawn.
    if (!p.weapon || p.burstLeft || !Visible(p)) continue;
    DrawOne(s, p);
  }
}
