#include "graphics/view.h"

#include "foundation/gamestate.h"
#include "graphics/anm.h"
#include "graphics/text.h"

namespace {
// The checked copy of the game font's file, made again at each selection.
Font* g_gameFont = nullptr;
}  // namespace

void View_SelectGameFont() {
  const GameData& gd = g_gameState->gameData;
  Gfx_FreeFont(g_gameFont);
  g_gameFont = gd.largeFont ? Gfx_ReadFont(gd.largeFont, size_t(gd.largeFontSize)) : nullptr;
  Gfx_SetFont(g_gameFont);
}

void View_DrawSideLogo(Surface* surface, const Player* player, const GfxRect* rect, int32_t dy) {
  if (!player->info) return;
  const AnmFrame* frame = Anm_SequenceFrame(g_gameState->gameData.sides.logoSequence, player->info[kNetInfoLogo]);
  if (!frame || !frame->width || !frame->height) return;
  const double sx = double(rect->right - rect->left + 1) / frame->width;
  const double sy = double(rect->bottom - rect->top + 1) / frame->height;
  Anm_DrawFrameScaled(surface, frame, rect->left + int32_t(sx * frame->originX),
                      rect->top + dy + int32_t(sy * frame->originY), sx, sy);
}

void View_DrawModel(Surface*, const Vec3i*, const ModelPiece*, const int16_t*) {}
