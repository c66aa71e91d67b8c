// Unit types. Stand-in: no types are read.
#pragma once

// The front end's first pass over the unit types, when none are loaded.
void UnitType_EnsureLoaded();
