// The selection: a bit in each unit's flags, every way of changing it (click, Shift-click,
// rectangle, all, on screen, same types, category, squad, cycling, the commander), picking the
// unit under the mouse, the group order with formation offsets and the cursor for a command.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/fixedmath.h"

struct MouseEvent;
struct Surface;
struct Unit;
struct CameraState;

// The cursor and order state of the game view.
struct SelectionState {
  int32_t dragCorners[2][3];  // the dragged rectangle's corners: world x, y, z in whole pixels
  Vec3i orderPoint;           // the map point under the mouse, 16.16
  uint16_t unitUnderCursor;   // 0 none
  uint8_t armedAction;        // the orders panel's action, 1 when nothing is armed
  uint16_t lastCentredUnit;
  uint16_t hotRadarUnitCount;  // dots in the "HOT RADAR UNITS" list
  // Until the console and the interface own them: the "ShowRanges" switch and the interface
  // colour table (palette indices).
  uint8_t showRanges;
  uint8_t interfaceColours[16];
};

// One dot of the "HOT RADAR UNITS" list: a unit number and its screen point.
struct HotRadarDot {
  uint16_t unitNumber;
  int16_t unused;
  int32_t x, y;
};
constexpr int kHotRadarDotsPerUnitSlot = 100 / int(sizeof(HotRadarDot));

// Flag 0x20, finished, not capture-locked, and not carried unless on an air base.
bool Select_IsSelectable(const Unit* unit);
// Selects the local player's selectable members of squad (0..9), leaving out the "CTRL_F"
// members when an armed unit is among them; unless add, the other selectable units are
// deselected. 1 when a unit was selected; a squad outside 0..9 changes nothing.
int Select_SelectSquad(int32_t squad, int add);
// Deselects every unit (also clearing the cycle bits) and closes the in-game menus.
void Select_ClearSelection();
// A selected unit that is no longer selectable loses its bit, and the orders panel redraws.
void Select_DropIfUnselectable(Unit* unit);
// Empties units, then appends the local player's selected units in unit order.
void Select_ListSelectedUnits(std::vector<Unit*>* units);
// Over the focus player's units: the selection moves to the next selectable unit after the
// first selected one, wrapping to the first selectable unit.
void Select_CycleSelection();
// Centres the view on the focus player's commander; when select is set the menus close and the
// commander becomes the only unit selected.
void Select_CenterOnCommander(int select);
// Selects every selectable unit of the local player.
void Select_SelectAll();
// Selects the local player's selectable units of the named category; unless add, deselects
// its other selectable units. An unknown name is an empty category.
void Select_SelectByCategory(const char* category, int add);
// The local player's selected unit after unit (before it when backwards) in unit order,
// wrapping round to unit itself; a unit outside the range counts as the first. Null if none.
Unit* Select_NextSelectedUnit(Unit* unit, int backwards);

// Deselects all and selects the local player's selectable units of the "HOT UNITS" list.
void Select_SelectAllOnScreen();
// Selects every selectable unit of the local player whose type a selected one of them has.
void Select_SelectSameTypes();
// The unit under the cursor, when it is the local player's and selectable: with Shift its bit
// toggles, without it the selection becomes that unit alone.
void Select_ClickSelect(const MouseEvent* event);
// Selects (Shift: toggles) the local player's selectable units inside the dragged rectangle.
// 1 when any such unit is selected afterwards.
int Select_SelectInRectangle(const MouseEvent* event);
// Centres the view on the focus player's commander; with select it becomes the selection.
void Select_CenterOnCommander(int select);
// Centres the view on the next local unit not yet visited; the selection stays.
void Select_CenterOnNextUnit();
// 1 when the unit's number is in the "HOT UNITS" list.
int Select_IsUnitInView(const Unit* unit);
// The unit number under the mouse in the view or on the radar map, 0 when none.
uint16_t Select_PickUnitAtCursor(int32_t mouseX, int32_t mouseY);
// One command to every selected unit of the local player but the target: the chosen mission
// (action 0: the given type) at the position plus the unit's offset in the group.
void Select_GiveOrder(const MouseEvent* event, int action, uint8_t missionType, const Vec3i* position,
                      int32_t param1, int32_t param2);
// The cursor kind for the action at the mouse: the smallest over the selected units.
uint8_t Select_GetCursorAction(int action);
// The indicators of the local player's units for this frame.
void Select_DrawOrderIndicators(Surface* surface, const CameraState* camera);

// Facilities the in-game keys may use: clear the cycle bits of every unit; mark the local
// units on screen as visited (their count); the first unvisited local unit (all visited: the
// bits are cleared and the search starts again), null when the player has none.
void Select_ClearVisited();
int Select_MarkVisibleVisited();
Unit* Select_FindUnvisitedUnit();
