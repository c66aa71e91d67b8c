// The camera. Stand-in: the view does not move; the last centring request is kept, and the
// view's position, rectangles and followed unit are plain fields that callers and tests set.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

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
// the radar map, and the unit the camera follows (0 none).
struct CameraView {
  int32_t viewX;
  int32_t viewY;
  GfxRect viewport;
  GfxRect radarRect;
  uint16_t trackedUnit;
};
CameraView& Camera_GetView();
// The camera no longer follows a unit.
void Camera_StopTracking();
