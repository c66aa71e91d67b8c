// The camera: which part of the map the game view shows. The view glides toward a scroll
// target once a tick, follows a unit or a projectile, holds on an explosion, keeps four
// bookmarks and shakes; keys, screen edges, a right-button drag and the minimap move it, and
// every move keeps it inside the map.
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"
#include "foundation/mouse.h"

class OrbaBank;
struct Projectile;
struct Unit;

constexpr int kCameraBookmarks = 4;
constexpr uint8_t kCameraShaking = 0x1;  // shake flags bit 0
constexpr int32_t kCameraMaxGlide = 320;  // pixels a tick toward the scroll target

// Right-button drag scrolling: the mouse state when it began, the screen centre the cursor is
// held at, and the view in 16-pixel cells.
struct CameraDrag {
  uint8_t dragging;
  MouseEvent start;
  int32_t centreX, centreY;
  int32_t cellX, cellY;
};

struct CameraState {
  Unit* trackedUnit;               // null = none
  Projectile* followedProjectile;  // null = none
  int32_t bookmarkX[kCameraBookmarks];
  int32_t bookmarkY[kCameraBookmarks];
  uint8_t bookmarkSet[kCameraBookmarks];
  int32_t viewX, viewY;      // map pixel at the game view's top-left corner
  int32_t targetX, targetY;  // scroll target
  int32_t shakeDuration, shakeRemaining;  // ticks
  int32_t shakeAmplitudeX, shakeAmplitudeY;  // pixels
  Vec3i holdPoint;      // 16.16, looked at while the hold counter runs
  int16_t holdCounter;  // ticks
  uint8_t shakeFlags;
  CameraDrag drag;
};

// Zeroes the whole state (the scroll speed lives with the options and stays).
void Camera_Reset();
// Once a tick: the look point sets the scroll target, the view glides, shakes and is clamped.
void Camera_Update();
// Keeps the view inside the map (and tells the minimap where the view is).
void Camera_ClampView();
// One step of a running shake.
void Camera_ApplyShake();

// The view's top-left corner (SetPosition) or its centre (CentreOn) at map pixel (x, y).
// Smooth sets only the scroll target; direct moves the view at once.
void Camera_SetPosition(int32_t x, int32_t y, int smooth);
void Camera_CentreOn(int32_t x, int32_t y, int smooth);
// Centres on a world point (16.16): x and z - y / 2.
void Camera_CentreOnPosition(const Vec3i* position, int smooth);
// Centres directly on the mission's first start position.
void Camera_CentreOnStartPosition();

// Follows the local player's next (0) or previous (1) selected unit after the one followed.
void Camera_TrackNextUnit(int backwards);
// Follows the local player's last unit of the "Commander" category.
void Camera_TrackCommander();
void Camera_StopTracking();

void Camera_AddShake(int32_t amplitudeX, int32_t amplitudeY, int32_t duration);

// Once a frame: the arrow keys and the screen edges scroll by the scroll speed.
void Camera_EdgeScroll();
void Camera_BeginDragScroll();
// A mouse move while dragging (the event's position and keys).
void Camera_DragScroll(const MouseEvent* event);
// Centres on the map point under the cursor in the minimap picture.
void Camera_MinimapClick();

void Camera_StoreBookmark(int n);
void Camera_RecallBookmark(int n);

// The "Camera" account of a saved game.
void Camera_Save(OrbaBank* bank);
void Camera_Load(OrbaBank* bank);
