// The build and orders menu. Stand-in: only the refresh request of a shown unit.
#pragma once

struct Unit;

// Asks the orders panel to redraw when it shows this unit.
void BuildMenu_RefreshIfSelected(const Unit* unit);
// Stand-in: the menu for the selection is not built; nothing is shown.
void BuildMenu_UpdateForSelection();
// Stand-in: there are no build pages to turn yet.
void BuildMenu_PrevPage(int redraw);
void BuildMenu_NextPage(int redraw);
void BuildMenu_SetPage(int page);
