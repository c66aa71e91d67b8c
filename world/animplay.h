// Animation players. Stand-in: an empty per-tick pass.
#pragma once

void Anim_UpdateAll();
