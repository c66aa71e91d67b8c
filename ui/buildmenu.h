// The build and orders menu. Stand-in: only the refresh request of a shown unit and the calls
// of the game view's mouse.
#pragma once

struct MouseEvent;
struct Unit;

// Adds count units of the type with that unitname to the factory's build queue. Stand-in: the
// build order is queued directly, without the menu's counts or redraw.
void BuildMenu_AddToBuildQueue(Unit* factory, const char* unitname, int count);

// Asks the orders panel to redraw when it shows this unit.
void BuildMenu_RefreshIfSelected(const Unit* unit);
// Rebuilds the orders and build panel when it shows this unit. Stand-in: the redraw request of
// the shown unit, as above.
void BuildMenu_RefreshForUnit(const Unit* unit);

// Judges the build site under the cursor for the building being placed; 1 when allowed (the
// site-valid cursor flag). Stand-in: no building can be armed yet; the flag stays as it is.
int BuildMenu_UpdatePlacement();
// Orders the selected builders to build the placed building. Stand-in: nothing is ordered; the
// calls are counted.
void BuildMenu_OrderMobileBuild(const MouseEvent* event);
int& BuildMenu_MobileBuildCalls();
// Applies one pending page request of the orders panel. Stand-in: there is no panel.
void BuildMenu_ApplyPageRequest();
// Stand-in: the menu for the selection is not built; nothing is shown.
void BuildMenu_UpdateForSelection();
// Stand-in: there are no build pages to turn yet.
void BuildMenu_PrevPage(int redraw);
void BuildMenu_NextPage(int redraw);
void BuildMenu_SetPage(int page);
