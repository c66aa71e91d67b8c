// Construction and repair. Stand-in: the repair step heals the rate's whole part (at least 1)
// without paying energy.
#pragma once

struct Unit;

// One step of repair of the target by the builder; 1 when a step was made.
int BuildMenu_RepairStep(Unit* builder, Unit* target, float rate);
