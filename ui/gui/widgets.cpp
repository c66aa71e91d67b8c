#include "ui/gui/widgets.h"

#include <cstring>

#include "foundation/keyboard.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"

namespace {

void DrawEdges2(Surface* s, const GfxRect& r, uint8_t a, uint8_t b) {
  Gfx_DrawLine(s, r.left, r.top, r.right, r.top, a);
  Gfx_DrawLine(s, r.left, r.top + 1, r.right - 1, r.top + 1, a);
  Gfx_DrawLine(s, r.left, r.top, r.left, r.bottom, a);
  Gfx_DrawLine(s, r.left + 1, r.top, r.left + 1, r.bottom - 1, a);
  Gfx_DrawLine(s, r.right, r.top + 1, r.right, r.bottom, b);
  Gfx_DrawLine(s, r.right - 1, r.top + 2, r.right - 1, r.bottom, b);
  Gfx_DrawLine(s, r.left + 1, r.bottom, r.right, r.bottom, b);
  Gfx_DrawLine(s, r.left + 2, r.bottom - 1, r.right, r.bottom - 1, b);
}

}  // namespace

// Stand-in: the cursor position only.
void Gui_BeginTextEdit(GuiManager* m, int, char* text, int maxchars, int clear) {
  const int length = int(strnlen(text, kGadgetTextLength));
  if (clear || length > maxchars) text[0] = 0;
  m->textCursor = int32_t(strnlen(text, kGadgetTextLength));
}

// Stand-in: no character is taken; only the first key is reported, so Enter and Esc end editing.
uint32_t Gui_EditTextStep(GuiManager* m, int, uint32_t key) {
  if (!m->top->takesKeys) key = Input_GetKey();
  return key;
}

// Stand-in for the box drawing of the small widgets.
void Gui_DrawBox2(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  Gfx_FillRect(s, r, fill);
  DrawEdges2(s, *r, a, b);
}

void Gui_DrawBox2Inverse(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  Gfx_FillRect(s, r, fill);
  DrawEdges2(s, *r, b, a);
}
