/*
 * Holds the view's top-left corner and a scroll target in the game state and moves them in two
 * ways. A direct move sets the view at once and brings the target along, while a smooth move sets
 * only the target and leaves Camera_Update to close the gap tick by tick. Camera_Update takes a
 * new target from the hold point, the followed projectile or the tracked unit, in that order. The
 * edge scroll, drag, minimap and bookmark paths therefore call Camera_StopTracking, or the next
 * tick would pull the view back.
 */
#include "graphics/camera.h"

#include <algorithm>
#include <cstring>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "graphics/radar.h"
#include "graphics/view.h"
#include "orders/selection.h"
#include "session/campaign.h"
#include "ui/gui/manager.h"
#include "world/units.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"

namespace {

constexpr const char* kAccount = "Camera";
constexpr int32_t kMaxEdgeStep = 128;
constexpr int32_t kDragPixelsPerCell = 4;
constexpr int32_t kCell = 16;
constexpr uint32_t kRightButton = 2;

CameraState& Cam() { return g_gameState->camera; }

// The largest corner position is the map size less the view size. The inner max gives 0 when the
// map is smaller than the view, which also keeps the clamp's upper bound from falling below its
// lower one.
void ClampPoint(int32_t* x, int32_t* y) {
  const MapState& m = g_gameState->map;
  *x = std::clamp(*x, 0, std::max(m.widthPixels - View_GetWidth(), 0));
  *y = std::clamp(*y, 0, std::max(m.heightPixels - View_GetHeight(), 0));
}

void FlagMinimap() { g_gameState->radar.flags |= kRadarFlagCopy; }
void FlagFogStale() { g_gameState->map.flags &= uint16_t(~kMapFlagFogPictureCurrent); }

// A direct move: the view jumps there and the scroll target comes with it.
void MoveDirect(int32_t x, int32_t y) {
  CameraState& c = Cam();
  c.viewX = x;
  c.viewY = y;
  FlagMinimap();
  // The clamp has to come before the copy below: a target left outside the map would make the next
  // tick glide toward a place the view can't reach.
  Camera_ClampView();
  c.targetX = c.viewX;
  c.targetY = c.viewY;
  FlagFogStale();
}

// The target is clamped here because the glide moves toward it unchecked. The view itself is
// untouched, so the minimap is flagged later by Glide, once there is movement.
void MoveSmooth(int32_t x, int32_t y) {
  CameraState& c = Cam();
  ClampPoint(&x, &y);
  c.targetX = x;
  c.targetY = y;
  FlagFogStale();
}

bool Exists(const Unit* u) { return u && u->typeIndex && (u->flags & kUnitFlagExists); }

// One axis of the glide: far targets at most 320 pixels a tick, near ones half the distance,
// so that a last pixel is never closed (the view then stays one pixel short on purpose).
void Glide(int32_t* view, int32_t target) {
  if (*view == target) return;
  FlagMinimap();
  FlagFogStale();
  const int32_t d = *view - target;
  if (d > kCameraMaxGlide) *view -= kCameraMaxGlide;
  else if (d < -kCameraMaxGlide) *view += kCameraMaxGlide;
  else *view -= d / 2;
}

void ScreenSize(int32_t* width, int32_t* height) {
  const Surface* s = g_gameState->offscreen;
  *width = s ? s->width : 0;
  *height = s ? s->height : 0;
}

}  // namespace

void Camera_Reset() { std::memset(static_cast<void*>(&Cam()), 0, sizeof(CameraState)); }

void Camera_ClampView() {
  CameraState& c = Cam();
  ClampPoint(&c.viewX, &c.viewY);
  Radar_UpdateViewRect();
}

// The swing shrinks in step with the ticks left. With amplitude 20, duration 10 and 5 ticks left,
// ax is 10; a random 16384 gives 10 * 16384 / 32768 - 5 = 0, so the jitter is centred on the view.
// It shifts the view and not the target, so the glide draws the view back on later ticks.
void Camera_ApplyShake() {
  CameraState& c = Cam();
  if (!(c.shakeFlags & kCameraShaking) || c.shakeRemaining <= 0) return;
  const int32_t duration = std::max(c.shakeDuration, 1);
  const int32_t ax = int32_t(int64_t(c.shakeRemaining) * c.shakeAmplitudeX / duration);
  const int32_t ay = int32_t(int64_t(c.shakeRemaining) * c.shakeAmplitudeY / duration);
  const int32_t r1 = Math_Random(32768);
  const int32_t r2 = Math_Random(32768);
  c.viewX += int32_t(int64_t(ax) * r1 / 32768) - ax / 2;
  c.viewY += int32_t(int64_t(ay) * r2 / 32768) - ay / 2;
  if (--c.shakeRemaining <= 0) c.shakeFlags &= uint8_t(~kCameraShaking);
}

// The order matters: the look point sets the target, the glide uses it, the shake is added on top,
// and the clamp comes last because the shake can push the view off the map.
void Camera_Update() {
  CameraState& c = Cam();
  Vec3i look{};
  bool looking = false;
  // The hold outranks both kinds of following without clearing them, so following resumes when the
  // counter reaches 0.
  if (c.holdCounter > 0) {
    --c.holdCounter;
    look = c.holdPoint;
    looking = true;
  } else if (c.followedProjectile) {
    look = c.followedProjectile->position;
    looking = true;
  } else if (c.trackedUnit) {
    if (Exists(c.trackedUnit)) {
      look = c.trackedUnit->position;
      looking = true;
    } else {
      Camera_StopTracking();
    }
  }
  if (looking) {
    int32_t x = (look.x >> 16) - View_GetWidth() / 2;
    // Height lifts a point up the screen by half its value: z = 100 and y = 20 in whole pixels
    // give row 90, from which half the view is taken to centre it.
    int32_t y = ((look.z - look.y / 2) >> 16) - View_GetHeight() / 2;
    ClampPoint(&x, &y);
    c.targetX = x;
    c.targetY = y;
  }
  Glide(&c.viewX, c.targetX);
  Glide(&c.viewY, c.targetY);
  Camera_ApplyShake();
  Camera_ClampView();
}

void Camera_SetPosition(int32_t x, int32_t y, int smooth) {
  if (smooth) MoveSmooth(x, y);
  else MoveDirect(x, y);
}

void Camera_CentreOn(int32_t x, int32_t y, int smooth) {
  Camera_SetPosition(x - View_GetWidth() / 2, y - View_GetHeight() / 2, smooth);
}

void Camera_CentreOnPosition(const Vec3i* position, int smooth) {
  Camera_CentreOn(position->x >> 16, (position->z - position->y / 2) >> 16, smooth);
}

void Camera_CentreOnStartPosition() {
  Vec3i start{};
  if (Campaign_GetStartPosition(&start, 0)) Camera_CentreOnPosition(&start, 0);
}

// When the selection offers no unit, the one already tracked stays.
void Camera_TrackNextUnit(int backwards) {
  Unit* next = Select_NextSelectedUnit(Cam().trackedUnit, backwards);
  if (next) Cam().trackedUnit = next;
}

void Camera_TrackCommander() {
  const GameState& gs = *g_gameState;
  const Player& local = gs.players[gs.localPlayer % kPlayerSlots];
  const uint32_t* commander = UnitType_GetCategory("Commander");
  if (!commander || !local.firstUnit || !local.lastUnit) return;
  Unit* last = nullptr;
  for (Unit* u = local.firstUnit; u <= local.lastUnit; ++u) {
    const uint16_t t = u->typeIndex;
    // The category is a bit set with one bit per unit type, 32 to a word: type 70 is bit 6 of word
    // 2. Type 0 is skipped, and the bound keeps the index inside the set.
    if (t && t < kCategoryWords * 32 && ((commander[t / 32] >> (t % 32)) & 1u)) last = u;
  }
  if (last) Cam().trackedUnit = last;
}

void Camera_StopTracking() {
  CameraState& c = Cam();
  c.trackedUnit = nullptr;
  c.followedProjectile = nullptr;
  c.holdCounter = 0;
}

// The new duration is averaged with the stored one, which outlives a finished shake: after a
// reset, 30 ticks become 15, and a second call with 30 makes 22. Amplitudes add up only while a
// shake is running; otherwise they start again from 0.
void Camera_AddShake(int32_t amplitudeX, int32_t amplitudeY, int32_t duration) {
  CameraState& c = Cam();
  if (g_gameState->settings.flags & kSettingsNoShake) return;
  if (!(c.shakeFlags & kCameraShaking)) c.shakeAmplitudeX = c.shakeAmplitudeY = 0;
  c.shakeDuration = int32_t((int64_t(duration) + c.shakeDuration) / 2);
  c.shakeRemaining = c.shakeDuration;
  c.shakeAmplitudeX += amplitudeX;
  c.shakeAmplitudeY += amplitudeY;
  if (c.shakeDuration > 0) c.shakeFlags |= kCameraShaking;
}

void Camera_EdgeScroll() {
  GameState& gs = *g_gameState;
  // The step grows with the time since the last frame, multiplied in 64 bits, and the cap keeps a
  // long frame from throwing the view far across the map.
  const int32_t step = int32_t(std::min<int64_t>(int64_t(gs.scrollspeed) * gs.clock.elapsedTimerUnits, kMaxEdgeStep));
  if (step <= 0) return;
  int32_t width = 0, height = 0;
  ScreenSize(&width, &height);
  MouseEvent mouse{};
  Input_GetMouseState(&mouse);
  const int32_t mx = std::clamp(mouse.x, 0, std::max(width - 1, 0));
  const int32_t my = std::clamp(mouse.y, 0, std::max(height - 1, 0));
  const bool mouseOn = width > 0 && height > 0;
  // The arrow keys are ignored while this panel is on top; the screen edges still scroll.
  const bool keys = !Gui_IsTopPanel(&gs.gui, "TALK.GUI");
  auto key = [&](uint32_t code) { return keys && Input_IsKeyDown(code); };
  CameraState& c = Cam();
  int32_t x = c.viewX, y = c.viewY;
  if (key(KEY_LEFT) || (mouseOn && mx == 0 && my < height - 1)) x -= step;
  else if (key(KEY_RIGHT) || (mouseOn && mx == width - 1)) x += step;
  if (key(KEY_UP) || (mouseOn && my == 0 && mx < width - 1)) y -= step;
  else if (key(KEY_DOWN) || (mouseOn && my == height - 1)) y += step;
  // The comparison is made before clamping, so pushing against the map's border still ends
  // tracking although the view stays where it is.
  if (x == c.viewX && y == c.viewY) return;
  MoveDirect(x, y);
  Camera_StopTracking();
}

void Camera_BeginDragScroll() {
  CameraState& c = Cam();
  Camera_StopTracking();
  Input_HideCursor();
  c.drag.dragging = 1;
  // The mouse state must be read before the cursor is put at the centre, since DragScroll returns
  // the cursor to this place on release.
  Input_GetMouseState(&c.drag.start);
  c.drag.cellX = c.viewX / kCell;
  c.drag.cellY = c.viewY / kCell;
  int32_t width = 0, height = 0;
  ScreenSize(&width, &height);
  c.drag.centreX = width / 2;
  c.drag.centreY = height / 2;
  Input_SetCursorPos(c.drag.centreX, c.drag.centreY);
}

void Camera_DragScroll(const MouseEvent* event) {
  CameraDrag& d = Cam().drag;
  if (!d.dragging) return;
  if (!(event->keyFlags & kRightButton)) {
    d.dragging = 0;
    Input_SetCursorPos(d.start.x, d.start.y);
    Input_ShowCursor();
    return;
  }
  // The offset from the centre is counted in whole cells: 13 pixels to the right give 13 / 4 = 3
  // cells, or 48 map pixels.
  MoveDirect((d.cellX + (event->x - d.centreX) / kDragPixelsPerCell) * kCell,
             (d.cellY + (event->y - d.centreY) / kDragPixelsPerCell) * kCell);
  // The cells are read back from the clamped view, so dragging past the border builds up no
  // distance that would have to be undone. The cursor then returns to the centre, from which the
  // next event is measured.
  d.cellX = Cam().viewX / kCell;
  d.cellY = Cam().viewY / kCell;
  Input_SetCursorPos(d.centreX, d.centreY);
}

void Camera_MinimapClick() {
  const GameState& gs = *g_gameState;
  const EnvRect& picture = gs.radar.pictureRect;
  // The rectangle's right and bottom edges are inclusive, hence the + 1. On a picture 128 wide and
  // a map of 4096 pixels, a click 32 pixels in lands on map pixel 1024, less half the view.
  const int64_t pw = int64_t(picture.right) - picture.left + 1;
  const int64_t ph = int64_t(picture.bottom) - picture.top + 1;
  if (pw <= 0 || ph <= 0) return;
  MouseEvent mouse{};
  Input_GetMouseState(&mouse);
  const int64_t x = (int64_t(mouse.x) - picture.left) * gs.map.widthPixels / pw - View_GetWidth() / 2;
  const int64_t y = (int64_t(mouse.y) - picture.top) * gs.map.heightPixels / ph - View_GetHeight() / 2;
  MoveDirect(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
  Camera_StopTracking();
}

void Camera_StoreBookmark(int n) {
  if (n < 0 || n >= kCameraBookmarks) return;
  CameraState& c = Cam();
  c.bookmarkX[n] = c.viewX;
  c.bookmarkY[n] = c.viewY;
  c.bookmarkSet[n] = 1;
}

// A slot that was not stored is ignored, as its zeroed position would otherwise send the view to
// the map's corner.
void Camera_RecallBookmark(int n) {
  if (n < 0 || n >= kCameraBookmarks || !Cam().bookmarkSet[n]) return;
  Camera_StopTracking();
  MoveDirect(Cam().bookmarkX[n], Cam().bookmarkY[n]);
}

void Camera_Save(OrbaBank* bank) {
  bank->SelectAccount(kAccount);
  bank->SetInt("X Position", Cam().viewX);
  bank->SetInt("Z Position", Cam().viewY);
}

// Without the account the current position is used. Either way MoveDirect clamps it to the present
// map and view size and brings the target along.
void Camera_Load(OrbaBank* bank) {
  CameraState& c = Cam();
  int32_t x = c.viewX, y = c.viewY;
  if (bank->HasAccount(kAccount) && bank->SelectAccount(kAccount)) {
    x = bank->GetInt("X Position", x);
    y = bank->GetInt("Z Position", y);
  }
  MoveDirect(x, y);
}
