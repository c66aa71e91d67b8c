// The camera. Stand-in: the view does not move; the last centring request is kept, and the
// follow fields are kept for the weapon code to set.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Projectile;
struct Unit;

void Camera_Update();

struct CameraCentreRequest {
  int32_t x;
  int32_t z;
  int32_t y;
  int32_t count;  // requests so far
};
// Centres the view on a map point in pixels.
void Camera_CentreOn(int32_t x, int32_t z, int32_t y, int smooth);
CameraCentreRequest& Camera_LastCentreRequest();

// The camera record's follow fields: the unit it tracks, the projectile it follows, and the
// point it holds on (for holdTime ticks) after a followed projectile ended.
struct CameraFollow {
  const Unit* trackedUnit;
  Projectile* followedProjectile;
  Vec3i holdPoint;
  int32_t holdTime;
};
CameraFollow& Camera_Follow();
// Follows the local player's next (0) or previous (1) selected unit. Stand-in: the calls are
// counted; the view does not follow.
void Camera_TrackNextUnit(int backwards);
int32_t Camera_TrackNextUnitCalls();
