#include "graphics/camera.h"

namespace {
CameraCentreRequest g_lastCentre;
CameraFollow g_follow;
}  // namespace

void Camera_Update() {}

void Camera_CentreOn(int32_t x, int32_t z, int32_t y, int) {
  g_lastCentre = {x, z, y, g_lastCentre.count + 1};
}

CameraCentreRequest& Camera_LastCentreRequest() { return g_lastCentre; }

CameraFollow& Camera_Follow() { return g_follow; }
namespace {
int32_t g_trackCalls = 0;
}  // namespace

void Camera_TrackNextUnit(int) { ++g_trackCalls; }
int32_t Camera_TrackNextUnitCalls() { return g_trackCalls; }
