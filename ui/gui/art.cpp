#include "ui/gui/art.h"

#include <cstdlib>

#include "foundation/timers.h"
#include "graphics/surface.h"
#include "platform/display.h"
#include "ui/gui/gadget.h"

namespace {

// Stand-in: the gadget pass of a build, each active gadget in index order by the flags.
void DrawGadgets(GuiManager* m, uint32_t flags) {
  const Gadget* g = m->top->gadgets;
  const bool all = flags & (GUI_BUILD | GUI_REDRAW_ALL);
  for (int i = 1; i <= g[0].header.count; ++i) {
    if (!g[i].active) continue;
    switch (g[i].kind) {
      case GADGET_BUTTON:
        if (all || (flags & GUI_DRAW_BUTTONS)) Gui_DrawButton(m, i);
        break;
      case GADGET_LISTBOX: if (all) Gui_DrawListBox(m, i); break;
      case GADGET_TEXTINPUT: if (all) Gui_DrawTextInput(m, i); break;
      case GADGET_SLIDER: if (all) Gui_DrawSlider(m, i); break;
      case GADGET_LABEL: if (all) Gui_DrawLabel(m, i); break;
      case GADGET_HOTAREA: if (all) Gui_DrawHotArea(m, i); break;
      case GADGET_PLACEHOLDER: Gui_DrawPlaceholder(m, i, flags); break;
      case GADGET_PROGRESS: if (all) Gui_DrawProgressBar(m, i); break;
      case GADGET_TIMED: Gui_DrawTimedGadget(m, i); break;
      default: break;
    }
  }
}

}  // namespace

// Stand-in: a build gives the panel a cleared surface of its size (refused when larger than the
// screen) and runs the gadget pass; a free frees the surface. No art, save-under or placing.
int Gui_BuildPanel(GuiManager* m, uint32_t flags) {
  if (!m->top) return 0;
  Gadget& h = m->top->gadgets[0];
  if (flags & GUI_FREE) {
    Gfx_FreeSurface(h.header.surface);
    h.header.surface = nullptr;
    return 1;
  }
  if ((flags & GUI_BUILD) && !h.header.surface) {
    if (h.width <= 0 || h.height <= 0 || h.width > Env_GetScreenWidth() || h.height > Env_GetScreenHeight()) return 0;
    h.header.surface = Gfx_CreateSurface(h.name, h.width, h.height);
    if (!h.header.surface) return 0;
    Gfx_ClearSurface(h.header.surface, 0);
  }
  // Stand-in: the background pass draws only the panel's picture, copied whole.
  if ((flags & (GUI_BUILD | GUI_REDRAW_ALL)) && m->top->background && h.header.surface)
    Gfx_CopySurface(h.header.surface, m->top->background, 0, 0);
  if (flags & (GUI_BUILD | GUI_GADGETS_ONLY | GUI_REDRAW_ALL | GUI_DRAW_BUTTONS)) DrawGadgets(m, flags);
  m->top->dirty = 1;
  return 1;
}

// Stand-in: no GUI art is loaded, so there is no frame to tile.
void Gui_DrawPanelFrame(GuiManager*, int, AnmSequence*) {}

AnmSequence* Gui_FindArtSequence(GuiManager*, const char*) { return nullptr; }

void Gui_SetPaletteRemap(GuiManager* manager, const DisplayColour* display, const DisplayColour* gui) {
  for (int i = 0; i < 256; ++i) {
    int best = 0, bestDistance = 1 << 30;
    for (int j = 0; j < 256; ++j) {
      const int d = std::abs(gui[i].red - display[j].red) + std::abs(gui[i].green - display[j].green) +
                    std::abs(gui[i].blue - display[j].blue);
      if (d < bestDistance) best = j, bestDistance = d;
    }
    manager->remap[i] = uint8_t(best);
  }
}
