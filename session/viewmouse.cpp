#include "session/viewmouse.h"

#include <cstdlib>

#include "foundation/gamestate.h"
#include "graphics/camera.h"
#include "orders/orderchoice.h"
#include "orders/selection.h"
#include "world/map.h"

namespace {

constexpr int32_t kDragThreshold = 4;  // screen pixels a press must travel to become a drag
bool g_leftDown = false;
int32_t g_pressX = 0, g_pressY = 0;

// The ground point under the screen point, as world x, y, z in whole pixels.
void GroundCorner(const Vec3i& ground, int32_t corner[3]) {
  corner[0] = ground.x >> 16;
  corner[1] = ground.y >> 16;
  corner[2] = ground.z >> 16;
}

}  // namespace

void Game_UpdateViewCursor() {
  GameState& gs = *g_gameState;
  if (!gs.units) return;
  const MouseEvent& ev = gs.frameMouseEvent;
  const CameraState& camera = gs.camera;
  SelectionState& s = gs.selection;
  const bool inView = Env_PointInRect(gs.view.viewport, ev.x, ev.y);
  if (inView) Map_ScreenToGround(ev.x - 128 + camera.viewX, ev.y - 32 + camera.viewY, &s.orderPoint);
  s.unitUnderCursor = Select_PickUnitAtCursor(ev.x, ev.y);
  const int action = s.armedAction ? s.armedAction : kActionDefault;
  gs.cursorIndex = int8_t(Select_GetCursorAction(action));
  if (!inView) return;
  switch (ev.message) {
    case MOUSE_LBUTTONDOWN:
      g_leftDown = true;
      g_pressX = ev.x;
      g_pressY = ev.y;
      GroundCorner(s.orderPoint, s.dragCorners[0]);
      break;
    case MOUSE_LBUTTONUP:
      if (!g_leftDown) break;
      g_leftDown = false;
      GroundCorner(s.orderPoint, s.dragCorners[1]);
      if (std::abs(ev.x - g_pressX) > kDragThreshold || std::abs(ev.y - g_pressY) > kDragThreshold)
        Select_SelectInRectangle(&ev);
      else if (action == kActionDefault)
        Select_ClickSelect(&ev);
      else
        Select_GiveOrder(&ev, action, 0, &s.orderPoint, 0, 0);
      break;
    case MOUSE_RBUTTONDOWN:
      Select_GiveOrder(&ev, action, 0, &s.orderPoint, 0, 0);
      break;
    default: break;
  }
}
