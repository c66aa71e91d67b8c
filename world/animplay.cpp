/*
 * Advances the game's shared list of animated texture cursors by one step.
 */
#include "world/animplay.h"

#include "foundation/gamestate.h"
#include "graphics/anm.h"

void Anim_UpdateAll() {
  const TextureTable& t = g_gameState->textures;
  for (int32_t i = t.animCount - 1; i >= 0; --i) Anm_StepCursor(t.anims[i]);
}
