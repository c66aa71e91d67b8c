// Unit-type synchronisation: the machines of a session agree on the unit types in play.
// Stand-in: nothing is synchronised.
#pragma once

// Applies the agreed unit settings at game start and ends the synchronisation. Stand-in:
// nothing to apply.
void UnitSync_ApplyAndDestroy();
// Ends the synchronisation without applying it. Stand-in: nothing to end.
void UnitSync_Destroy();
