// The build and orders menu. Stand-in: only the refresh request of a shown unit.
#pragma once

struct Unit;

// Asks the orders panel to redraw when it shows this unit.
void BuildMenu_RefreshIfSelected(const Unit* unit);
