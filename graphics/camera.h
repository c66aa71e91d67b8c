// The camera. Stand-in: the view does not move; the last centring request is kept, and the
// view's position, rectangles, followed unit and followed projectile are plain fields that
// callers and tests set.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "graphics/surface.h"

class OrbaBank;
struct Projectile;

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

// Where the game view looks: its top-left map pixel, the screen rectangles of the view and of
// the radar map, the unit the camera follows (0 none), the projectile it follows, and the
// point it holds on (for holdTime ticks) after a followed projectile ended.
struct CameraView {
  int32_t viewX;
  int32_t viewY;
  GfxRect viewport;
  GfxRect radarRect;
  uint16_t trackedUnit;
  Projectile* followedProjectile;
  Vec3i holdPoint;
  int32_t holdTime;
};
CameraView& Camera_GetView();
// Stand-in: the view's top-left map pixel is set as given, without clamping or gliding.
void Camera_SetPosition(int32_t x, int32_t y, int smooth);
// Stand-in: the view's position, followed unit and projectile and the hold point are cleared;
// the screen rectangles stay.
void Camera_Reset();
// Stand-in: a centring request on the mission's start position 0, when it has one.
void Camera_CentreOnStartPosition();
// The camera no longer follows a unit.
void Camera_StopTracking();
// Follows the local player's next (0) or previous (1) selected unit. Stand-in: the calls are
// counted; the view does not follow.
void Camera_TrackNextUnit(int backwards);
int32_t Camera_TrackNextUnitCalls();

// The "Camera" account of a saved game: "X Position" and "Z Position" of the view. Stand-in:
// the load sets the view's position as saved, without clamping it to the map.
void Camera_Save(OrbaBank* bank);
void Camera_Load(OrbaBank* bank);
