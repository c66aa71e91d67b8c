// The camera. Stand-in: the view does not move; the last centring request is kept.
#pragma once
#include <cstdint>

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
// Follows the local player's next (0) or previous (1) selected unit. Stand-in: the calls are
// counted; the view does not follow.
void Camera_TrackNextUnit(int backwards);
int32_t Camera_TrackNextUnitCalls();
