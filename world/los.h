// Line of sight. Stand-in: no sight tables and no temporary sight sources.
#pragma once

void Los_ExpireSightSources();
// Reads the sight tables "los".
void LosTables_Load();
struct Unit;
// Stamps a new unit's sight. Stand-in: nothing is stamped.
void Los_StampUnit(Unit* unit);
