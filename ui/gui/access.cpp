#include "ui/gui/access.h"

#include <cstdio>
#include <cstring>

#include "ui/gui/gadget.h"

namespace {

int Count(const Gadget* g) { return g ? g[0].header.count : 0; }

// The text field of the kinds that have one.
char* TextOf(Gadget& g) {
  switch (g.kind) {
    case GADGET_BUTTON: return g.button.text;
    case GADGET_TEXTINPUT: return g.input.text;
    case GADGET_SLIDER: return g.slider.text;
    case GADGET_LABEL: return g.label.text;
    default: return nullptr;
  }
}

}  // namespace

int Gui_FindGadget(const Gadget* g, const char* name) {
  for (int i = 1; i <= Count(g); ++i)
    if (std::strncmp(g[i].name, name, kGadgetNameLength) == 0) return i;
  return -1;
}

int Gui_FindGadgetContaining(const Gadget* g, const char* text) {
  for (int i = 1; i <= Count(g); ++i)
    if (std::strstr(g[i].name, text)) return i;
  return -1;
}

// Stand-in: copies the text (no stages, translation or redraw).
GuiManager* Gui_SetGadgetText(GuiManager* m, const char* name, const char* text, int maxchars) {
  if (!m->top) return nullptr;
  const int i = Gui_FindGadget(m->top->gadgets, name);
  char* field = i < 0 ? nullptr : TextOf(m->top->gadgets[i]);
  if (!field) return nullptr;
  const int room = maxchars > 0 && maxchars < kGadgetTextLength ? maxchars + 1 : kGadgetTextLength;
  std::snprintf(field, size_t(room), "%s", text);
  return m;
}

// Stand-in: sets the flag (no redraw).
void Gui_SetGadgetActive(GuiManager* m, const char* name, int active) {
  if (!m->top) return;
  const int i = Gui_FindGadget(m->top->gadgets, name);
  if (i >= 0) m->top->gadgets[i].active = uint8_t(active ? 1 : 0);
}

void Gui_ReleaseButtonGroup(GuiManager* m, int index) {
  if (!m->top || index < 1 || index > Count(m->top->gadgets)) return;
  Gadget* g = m->top->gadgets;
  for (int i = 1; i <= Count(g); ++i) {
    if (g[i].kind != GADGET_BUTTON || g[i].assoc != g[index].assoc || !g[i].button.status) continue;
    g[i].button.status = 0;
    Gui_DrawButton(m, i);
  }
}

// Stand-in: the selection only (no scrolling, no slider).
void Gui_SelectListItem(GuiManager* m, const char* name, int item) {
  if (!m->top) return;
  const int i = Gui_FindGadget(m->top->gadgets, name);
  if (i >= 0) m->top->gadgets[i].list.selected = int16_t(item);
}

// Stand-in: no partner follows.
void Gui_SyncGroup(GuiManager*, int) {}

GuiManager* Gui_SetQuickKey(GuiManager* m, const char* name, int character) {
  const int i = m->top ? Gui_FindGadget(m->top->gadgets, name) : -1;
  if (i > 0 && m->top->gadgets[i].kind == GADGET_BUTTON) m->top->gadgets[i].button.quickKey = uint8_t(character);
  return m;
}
