// The mouse over the game view: each frame the ground point, plot cell, feature and unit under
// the cursor and the cursor picture for the armed action; then presses and releases become
// selections (a click, or a dragged rectangle), orders to the selection, build placements,
// minimap scrolling and right-button drag scrolling. Interface type 0 does everything with the
// left button; type 1 selects with the left and orders with the right.
#pragma once
#include <cstdint>

struct CameraState;
struct MouseEvent;
struct Vec3i;

// Bits of cursorFlags.
constexpr uint8_t kCursorOverMinimap = 0x01;
constexpr uint8_t kCursorOverView = 0x02;
constexpr uint8_t kCursorOverMap = 0x04;       // over either of the two
constexpr uint8_t kCursorRectDrag = 0x08;      // a left-button rectangle drag is under way
constexpr uint8_t kCursorMinimapDrag = 0x10;
constexpr uint8_t kCursorOrderSticky = 0x20;   // the armed order stays armed while Shift is held
constexpr uint8_t kCursorSiteValid = 0x40;     // the build placement under the cursor is allowed

// The game view's mouse state besides the fields the selection keeps (dragged rectangle,
// order point, unit under the cursor, armed action) and the cursor picture of GameState.
struct ViewMouseState {
  int16_t cellX, cellZ;         // the plot cell under the cursor
  int32_t pressTime;            // timer time of the left press that began a rectangle drag
  uint16_t featureUnderCursor;  // 0xFFFF none
  uint8_t cursorFlags;
};

// A press and release closer together than this (timer units) and than kClickPixels along x
// and along z is a click, not a rectangle.
constexpr int32_t kClickTimerUnits = 25;
constexpr int32_t kClickPixels = 32;

// The mouse part of the in-game mode's frame, from the frame's mouse event.
void Game_UpdateViewCursor();
// The order point, plot cell, feature under the cursor and the over-minimap/view flags for the
// event's screen position.
void Game_UpdateCursorPoint(const MouseEvent* event);
// A click that acts on the map: places the armed building, selects, or orders the selection.
void Game_HandleMapClick(const MouseEvent* event);
// A right-button press.
void Game_HandleRightButton(const MouseEvent* event);
// The ground point (16.16) shown at a screen point (x, y) of the game view.
void Game_ScreenToGround(int32_t x, int32_t y, const CameraState* view, Vec3i* ground);
// The map point under the mouse in the minimap picture: x, z in map pixels, y the ground height
// there (pixels). 0, and out untouched, when the picture is empty.
int Game_MinimapToMap(Vec3i* out);
