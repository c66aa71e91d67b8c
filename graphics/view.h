// The game view. Stand-in: the game font and the side logo drawing that the message log uses,
// and the direct drawing of a model piece, which draws nothing.
#pragma once
#include <cstdint>

#include "graphics/surface.h"

struct Player;

// Makes the large game font current (nothing when it is not loaded).
void View_SelectGameFont();
// Draws the player's logo frame of "32xlogos" scaled into rect (inclusive corners), moved down
// by dy; nothing for a logo past the sequence.
void View_DrawSideLogo(Surface* surface, const Player* player, const GfxRect* rect, int32_t dy);

struct ModelPiece;
struct Vec3i;
// Draws one model piece turned by the angles at a world position (16.16). Stand-in: nothing is
// drawn.
void View_DrawModel(Surface* surface, const Vec3i* position, const ModelPiece* piece, const int16_t angles[3]);
