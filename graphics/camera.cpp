#include "graphics/camera.h"

#include "foundation/bank.h"
#include "session/campaign.h"

namespace {
CameraCentreRequest g_lastCentre;
CameraView g_view;
int32_t g_trackCalls = 0;
}  // namespace

void Camera_Update() {}

void Camera_CentreOn(int32_t x, int32_t z, int32_t y, int) {
  g_lastCentre = {x, z, y, g_lastCentre.count + 1};
}

CameraCentreRequest& Camera_LastCentreRequest() { return g_lastCentre; }

CameraView& Camera_GetView() { return g_view; }

void Camera_StopTracking() { g_view.trackedUnit = 0; }

void Camera_TrackNextUnit(int) { ++g_trackCalls; }
int32_t Camera_TrackNextUnitCalls() { return g_trackCalls; }

void Camera_Save(OrbaBank* bank) {
  bank->SelectAccount("Camera");
  bank->SetInt("X Position", g_view.viewX);
  bank->SetInt("Z Position", g_view.viewY);
}

void Camera_Load(OrbaBank* bank) {
  if (!bank->HasAccount("Camera")) return;
  bank->SelectAccount("Camera");
  g_view.viewX = bank->GetInt("X Position", g_view.viewX);
  g_view.viewY = bank->GetInt("Z Position", g_view.viewY);
}

void Camera_SetPosition(int32_t x, int32_t y, int) {
  g_view.viewX = x;
  g_view.viewY = y;
}

void Camera_Reset() {
  g_view.viewX = g_view.viewY = 0;
  g_view.trackedUnit = 0;
  g_view.followedProjectile = nullptr;
  g_view.holdPoint = Vec3i{};
  g_view.holdTime = 0;
}

void Camera_CentreOnStartPosition() {
  Vec3i p;
  if (Campaign_GetStartPosition(&p, 0)) Camera_CentreOn(p.x >> 16, p.z >> 16, 0, 0);
}
