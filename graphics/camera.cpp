#include "graphics/camera.h"

namespace {
CameraCentreRequest g_lastCentre;
CameraView g_view;
}  // namespace

void Camera_Update() {}

void Camera_CentreOn(int32_t x, int32_t z, int32_t y, int) {
  g_lastCentre = {x, z, y, g_lastCentre.count + 1};
}

CameraCentreRequest& Camera_LastCentreRequest() { return g_lastCentre; }

CameraView& Camera_GetView() { return g_view; }

void Camera_StopTracking() { g_view.trackedUnit = 0; }
