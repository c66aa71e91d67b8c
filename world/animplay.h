// Animation players: the animated textures of the 3D models advance by one tick.
#pragma once

// Steps every cursor of the animated texture list once, from the last to the first.
void Anim_UpdateAll();
