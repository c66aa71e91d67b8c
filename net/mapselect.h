// Map selection and map view: the host chooses the multiplayer map on "SELMAP.GUI", any player
// looks at the chosen one on "VIEWMAP.GUI". Both show the map's name, size and player count, a
// scaled radar picture ("MAPPIC", a hot area that owns its picture) and its description. The
// skirmish set-up's map picker lists its maps through the same calls.
#pragma once

#include "ui/gui/records.h"

// Fills the map gadgets of the top panel from the campaign object's current map.
void NetGui_ShowMapInfo();
// The host's map selection ("SELMAP.GUI").
void NetGui_OpenMapSelection();
// The map view ("VIEWMAP.GUI").
void NetGui_OpenMapView();
void NetGui_MapSelectionHandler(GuiManager* manager);
void NetGui_OnMapListSelected(GuiManager* manager, Gadget* list);
void NetGui_MapViewHandler(GuiManager* manager);

// Shared by both map pickers: "MAPNAMES" of the top panel gets the multiplayer maps sorted by
// name, with the change callback, and the line equal to current (case ignored) selected. The
// number of maps.
int NetGui_FillMapList(GuiManager* manager, const char* current, GadgetCallback onChange);
// The map name on the selected line of "MAPNAMES", or null.
const char* NetGui_SelectedMapName(GuiManager* manager);
// Selects the map of the selected line; "MAPPIC" is hidden when that fails, else shown with the
// map information. 1 when the map was selected.
int NetGui_SelectListedMap(GuiManager* manager);
// Frees the picture of "MAPPIC" and the list of the top panel.
void NetGui_FreeMapList(GuiManager* manager);
