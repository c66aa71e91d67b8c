// The game view. Stand-in: the game font and the side logo drawing that the message log uses,
// and the list of units on screen, which keeps what it holds.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

struct Player;

// Makes the large game font current (nothing when it is not loaded).
void View_SelectGameFont();
// Draws the player's logo frame of "32xlogos" scaled into rect (inclusive corners), moved down
// by dy; nothing for a logo past the sequence.
void View_DrawSideLogo(Surface* surface, const Player* player, const GfxRect* rect, int32_t dy);

// Refills the "HOT UNITS" list of the units on screen. Stand-in: the list is left as it is.
void Select_BuildHotUnits();
