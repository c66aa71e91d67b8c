// Movement classes and passability maps. Stand-in: no maps are built, so there is nothing to
// refresh.
#pragma once

// Recomputes the passability of every movement class over a rectangle of cells.
void MoveClass_RefreshRect(int x, int z, int width, int height);
