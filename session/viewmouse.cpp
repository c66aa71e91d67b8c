/*
 * Turns the frame's mouse event into a cursor picture, selections and orders.
 * Game_UpdateViewCursor runs the steps: it finds the point under the mouse, chooses the cursor,
 * drops a kept order once Shift is up, and lets the buttons act last. That order matters because
 * the steps talk through shared game state: the cursor flags, the order point and the cursor
 * index, by which Game_HandleMapClick tells selecting from ordering. With no action armed, the
 * right button gives the default order in interface type 1; otherwise it clears the selection or
 * starts a drag.
 */
#include "session/viewmouse.h"

#include <algorithm>
#include <cstdlib>

#include "audio/sound.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/view.h"
#include "orders/missiontypes.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "session/frame.h"
#include "session/game.h"
#include "ui/buildmenu.h"
#include "world/features.h"
#include "world/map.h"

namespace {

constexpr uint32_t kShiftKey = 4;    // MouseEvent key flags
constexpr uint32_t kControlKey = 8;
constexpr uint16_t kNoFeature = 0xFFFF;

GameState& Gs() { return *g_gameState; }
uint8_t& Flags() { return Gs().viewMouse.cursorFlags; }
bool Has(uint8_t bit) { return (Flags() & bit) != 0; }
bool InterfaceType1() { return Gs().settings.interfaceType == 1; }
bool Armed() { return Gs().selection.armedAction != kActionDefault; }
bool Shift(const MouseEvent* event) { return (event->keyFlags & kShiftKey) != 0; }

// After an order: Shift keeps it armed for the next click, otherwise it is dropped.
void KeepArmedIfShift(const MouseEvent* event) { Game_SetOrderSticky(Shift(event)); }

void ClearSelectionAndMenus() {
  Select_ClearSelection();
  Game_CloseMenus(1);
}

void StartMinimapDrag() {
  Flags() |= kCursorMinimapDrag;
  Game_SetCursor(kCursorNormal);
}

// Both corners of the dragged rectangle at the order point, in whole pixels.
void SetDragCorner(int corner) {
  const Vec3i& p = Gs().selection.orderPoint;
  int32_t* c = Gs().selection.dragCorners[corner];
  c[0] = p.x >> 16;
  c[1] = p.y >> 16;
  c[2] = p.z >> 16;
}

// The release of a rectangle drag: a short, small one is a click.
void EndRectDrag(const MouseEvent* event) {
  GameState& gs = Gs();
  Flags() &= uint8_t(~kCursorRectDrag);
  // The unsigned subtraction gives the right time held even when the tick counter wraps during the
  // press.
  const int32_t held = int32_t(Env_GetTicks() - uint32_t(gs.viewMouse.pressTime));
  const int32_t(*c)[3] = gs.selection.dragCorners;
  // Only x and z are compared, since ground height says nothing about mouse travel. A press that
  // is held too long counts as a rectangle even if the mouse never moved.
  const bool small = std::abs(int64_t(c[1][0]) - c[0][0]) < kClickPixels &&
                     std::abs(int64_t(c[1][2]) - c[0][2]) < kClickPixels;
  if (held < kClickTimerUnits && small) Game_HandleMapClick(event);
  else if (!Select_SelectInRectangle(event)) ClearSelectionAndMenus();
}

void LeftPress(const MouseEvent* event) {
  GameState& gs = Gs();
  if (Has(kCursorOverView)) {
    Flags() |= kCursorRectDrag;
    gs.viewMouse.pressTime = int32_t(Env_GetTicks());
    SetDragCorner(0);
    // Both corners start at the press point, so a release without movement measures as a
    // zero-sized rectangle and can pass as a click.
    SetDragCorner(1);
    Game_SetCursor(kCursorNormal);
  } else if (Has(kCursorOverMinimap)) {
    if (InterfaceType1()) StartMinimapDrag();
    else Game_HandleMapClick(event);
  }
}

// The cursor picture for what lies under the mouse.
void UpdateCursor(const MouseEvent& event) {
  GameState& gs = Gs();
  // An armed build is checked against its site only over the view; over the minimap it takes the
  // ordinary cursor choice below.
  if (Has(kCursorOverView) && gs.selection.armedAction == kActionBuild) {
    BuildMenu_UpdatePlacement();
  } else if (!Has(kCursorOverMap)) {
    Game_SetCursor(kCursorNormal);
  } else {
    gs.selection.unitUnderCursor = Select_PickUnitAtCursor(event.x, event.y);
    const int cursor = Select_GetCursorAction(gs.selection.armedAction);
    if (cursor != gs.cursorIndex) Game_SetCursor(cursor);
  }
}

// The event's button work: exactly one of these acts.
void HandleButtons(const MouseEvent* event) {
  GameState& gs = Gs();
  const uint32_t message = event->message;
  // A running minimap drag swallows every other button event. It ends on the release of the button
  // that started it: left in interface type 1, right otherwise.
  if (Has(kCursorMinimapDrag)) {
    const uint32_t release = InterfaceType1() ? MOUSE_LBUTTONUP : MOUSE_RBUTTONUP;
    if (message == release) Flags() &= uint8_t(~kCursorMinimapDrag);
    else Camera_MinimapClick();
  } else if (gs.camera.drag.dragging) {
    Camera_DragScroll(event);
  } else if (message == MOUSE_RBUTTONDOWN) {
    // Tested before the armed case so that a right press can still cancel an armed action.
    Game_HandleRightButton(event);
  } else if (Armed()) {
    // With an action armed the click acts on the press, and no rectangle drag can begin.
    if (message == MOUSE_LBUTTONDOWN) Game_HandleMapClick(event);
  } else if (Has(kCursorRectDrag)) {
    if (message == MOUSE_LBUTTONUP) EndRectDrag(event);
    else SetDragCorner(1);
  } else if (message == MOUSE_LBUTTONDOWN) {
    LeftPress(event);
  }
}

}  // namespace

void Game_ScreenToGround(int32_t x, int32_t y, const CameraState* view, Vec3i* ground) {
  // With the camera at 1000, a mouse 50 pixels right of the view's origin asks for map column
  // 1050.
  Map_ScreenToGround(x + view->viewX - kViewOriginX, y + view->viewY - kViewOriginY, ground);
}

int Game_MinimapToMap(Vec3i* out) {
  const GameState& gs = Gs();
  const EnvRect& picture = gs.radar.pictureRect;
  const int64_t width = int64_t(picture.right) - picture.left + 1;
  const int64_t height = int64_t(picture.bottom) - picture.top + 1;
  // The picture's right and bottom edges are inclusive, hence the 1 added above. An empty picture
  // returns 0 with the output untouched.
  if (width <= 0 || height <= 0) return 0;
  MouseEvent mouse{};
  Input_GetMouseState(&mouse);
  // On a map 2048 pixels wide with a picture 128 wide, a mouse 64 pixels in gives 1024. The mouse
  // is not held to the picture, so the result can lie off the map.
  const int64_t x = gs.map.widthPixels * (int64_t(mouse.x) - picture.left) / width;
  const int64_t z = gs.map.heightPixels * (int64_t(mouse.y) - picture.top) / height;
  out->x = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  out->z = int32_t(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX));
  const Vec3i at{out->x * 65536, 0, out->z * 65536};
  out->y = Map_GetGroundHeight(&at);
  return 1;
}

void Game_UpdateCursorPoint(const MouseEvent* event) {
  GameState& gs = Gs();
  ViewMouseState& m = gs.viewMouse;
  const EnvRect& picture = gs.radar.pictureRect;
  int32_t mapX = 0, mapZ = 0;
  // During a rectangle drag the minimap is ignored, so a drag that strays over it keeps following
  // the view.
  if (Env_PointInRect(picture, event->x, event->y) && !Has(kCursorRectDrag)) {
    m.cursorFlags = uint8_t((m.cursorFlags | kCursorOverMinimap) & ~kCursorOverView);
    // Inside the inclusive rectangle each size is at least 1.
    const int64_t width = int64_t(picture.right) - picture.left + 1;
    const int64_t height = int64_t(picture.bottom) - picture.top + 1;
    mapX = int32_t((int64_t(event->x) - picture.left) * gs.map.widthPixels / width);
    mapZ = int32_t((int64_t(event->y) - picture.top) * gs.map.heightPixels / height);
  } else {
    const GfxRect& v = gs.view.viewport;
    m.cursorFlags &= uint8_t(~kCursorOverMinimap);
    // Outside the view the point sticks to the nearest edge: with the view spanning 128 to 639 and
    // the camera at 1000, a mouse at 700 gives 639 + 1000 - 128 = 1511. The inner max keeps the
    // clamp's bounds in order for an empty viewport.
    mapX = std::clamp(event->x, v.left, std::max(v.left, v.right)) + gs.camera.viewX - v.left;
    mapZ = std::clamp(event->y, v.top, std::max(v.top, v.bottom)) + gs.camera.viewY - v.top;
    if (Env_PointInRect(v, event->x, event->y)) m.cursorFlags |= kCursorOverView;
    else m.cursorFlags &= uint8_t(~kCursorOverView);
  }
  if (m.cursorFlags & (kCursorOverMinimap | kCursorOverView)) m.cursorFlags |= kCursorOverMap;
  else m.cursorFlags &= uint8_t(~kCursorOverMap);
  Map_ScreenToGround(mapX, mapZ, &gs.selection.orderPoint);
  // The shift drops 16 fraction bits and 4 more for cells of 16 pixels, so pixel 100 lies in cell
  // 6.
  m.cellX = int16_t(gs.selection.orderPoint.x >> 20);
  m.cellZ = int16_t(gs.selection.orderPoint.z >> 20);
  const int feature = Feature_GetIndexAtCell(Map_GetPlotCell(m.cellX, m.cellZ));
  m.featureUnderCursor = feature < 0 ? kNoFeature : uint16_t(feature);
}

void Game_HandleMapClick(const MouseEvent* event) {
  GameState& gs = Gs();
  SelectionState& s = gs.selection;
  if (s.armedAction == kActionBuild) {
    if (!Has(kCursorSiteValid)) {
      // A refused site leaves the build armed, so the next click can try another place.
      Sound_PlayByName("notoktobuild");
      return;
    }
    BuildMenu_OrderMobileBuild(event);
    Sound_PlayByName("oktobuild");
    KeepArmedIfShift(event);
  } else if (gs.cursorIndex == kCursorSelect) {
    Select_ClickSelect(event);
  } else if (gs.cursorIndex >= kCursorRed) {
    // Cursor indices from kCursorRed upward give no order, so this test depends on the numbering
    // of the cursors.
    if (InterfaceType1() && !Armed()) ClearSelectionAndMenus();
  } else {
    Select_GiveOrder(event, s.armedAction, 0, &s.orderPoint, 0, 0);
    KeepArmedIfShift(event);
  }
}

void Game_HandleRightButton(const MouseEvent* event) {
  GameState& gs = Gs();
  if (Armed()) {
    Game_ResetOrderButtons();
  } else if (!InterfaceType1()) {
    if (Has(kCursorOverView)) {
      if (event->keyFlags & kControlKey) Camera_BeginDragScroll();
      else ClearSelectionAndMenus();
    } else if (Has(kCursorOverMinimap)) {
      StartMinimapDrag();
    }
  } else if (Has(kCursorOverMap)) {
    Select_GiveOrder(event, kActionDefault, 0, &gs.selection.orderPoint, 0, 0);
  }
}

void Game_UpdateViewCursor() {
  GameState& gs = Gs();
  if (!gs.units) return;
  const MouseEvent event = gs.frameMouseEvent;
  Game_UpdateCursorPoint(&event);
  UpdateCursor(event);
  BuildMenu_ApplyPageRequest();
  // This runs before the buttons so that a click arriving once Shift is up does not reuse the kept
  // order.
  if (Has(kCursorOrderSticky) && !Input_IsKeyDown(KEY_SHIFT)) Game_ResetOrderButtons();
  HandleButtons(&event);
}
