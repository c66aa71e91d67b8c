/*
 * Opens ready-made dialog panels from layout files and fills their gadgets, which are found by
 * name. The plain dialogs share one path: Open loads the layout and sets the handler, then SetText
 * and Centre work on manager->top, so they may run only after an Open that succeeded. The message
 * box takes a longer path because its size depends on its text: it wraps the text, frees the built
 * panel, adds a label per line, resizes the box, builds it again and processes a frame before it
 * returns.
 */
#include "ui/gui/dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/memory.h"
#include "foundation/translate.h"
#include "graphics/text.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"
#include "ui/gui/manager.h"
#include "ui/gui/records.h"
#include "ui/gui/widgets.h"

namespace {

constexpr int kMessageChars = 255;  // of the text given
constexpr int kWrappedChars = 254;  // of the text wrapped
constexpr int kFirstLineY = 20;

// Sets a gadget's text as it is given; nothing when the layout lacks the gadget.
void SetText(GuiManager* m, const char* name, const char* text) {
  Gadget* g = Gui_FindGadgetRecord(m->top->gadgets, name);
  if (!g || !text) return;
  // Each kind keeps its text in a field of its own, so the kind picks the destination; a gadget of
  // another kind is left as it is. A null text keeps what the layout holds.
  char* field = g->kind == GADGET_BUTTON      ? g->button.text
                : g->kind == GADGET_LABEL     ? g->label.text
                : g->kind == GADGET_TEXTINPUT ? g->input.text
                                              : nullptr;
  if (!field) return;
  std::strncpy(field, text, kGadgetTextLength - 1);
  // strncpy writes no terminator when the text fills the field.
  field[kGadgetTextLength - 1] = '\0';
}

void Centre(GuiManager* m, const char* name) {
  if (Gadget* g = Gui_FindGadgetRecord(m->top->gadgets, name)) g->xpos = -1;
}

GuiPanel* Open(GuiManager* m, const char* file, uint32_t flags, GuiHandler handler) {
  GuiPanel* panel = Gui_OpenPanel(m, file, flags);
  if (panel) panel->handler = handler;
  return panel;
}

// Appends one centred label per line of the wrapped text; the number of lines.
int AddLines(GuiPanel* panel, const char* wrapped) {
  std::string text(wrapped, strnlen(wrapped, kWrappedChars));
  int lines = 0, y = kFirstLineY;
  size_t start = 0;
  // Start may equal the size, so an empty text still gives one empty label and a final newline an
  // empty last line. For "a\nb", of size 3, start runs 0, 2, 4 and two labels are made.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Gui_AddLabel(panel, "TEXT", line.c_str(), 0, y, -1, 0x2);
    ++lines;
    y += Gfx_GetFontHeight() + 5;
    start = end + 1;
  }
  return lines;
}

}  // namespace

int Gui_MessageBox(GuiManager* manager, const char* text, int width, int showOk, int fitWidth) {
  GuiPanel* panel = Gui_OpenPanel(manager, "MSGBOX.GUI", GUI_DIM_BENEATH);
  if (!panel) {
    // Without its layout the message is not lost: it goes to standard error.
    std::fprintf(stderr, "%s\n", text ? text : "");
    return 0;
  }
  char source[kMessageChars + 1];
  // The cut to 255 characters falls on the translation, not on the text passed in.
  std::strncpy(source, Vks_Translate(text ? text : ""), kMessageChars);
  source[kMessageChars] = '\0';
  char* wrapped = Gui_WordWrap(manager, source, width, -1);
  // Frees what was built at the layout's own size; GUI_BUILD below makes it again once the labels
  // and the box are final.
  Gui_BuildPanel(manager, GUI_FREE);
  Gadget* g = panel->gadgets;
  // Gadget 0 is the panel itself and its header counts the gadgets after it. With 2 gadgets in the
  // layout the first added line gets index 3, so the fit below measures the message and not the
  // layout's own labels.
  const int first = g[0].header.count + 1;
  const int lines = AddLines(panel, wrapped ? wrapped : "");
  int boxWidth = width;
  if (fitWidth) {
    boxWidth = 0;
    for (int i = first; i <= g[0].header.count; ++i) {
      const int w = Gui_TextWidth(g[i].label.text);
      if (w > boxWidth) boxWidth = w;
    }
    boxWidth += 20;
  }
  const int okHeight = g[0].header.count >= 1 ? g[1].height : 0;
  g[0].width = int16_t(boxWidth);
  // With 3 lines and a first gadget 20 high this gives 3 * 25 + 20 + 40 = 135; an OK button of
  // that height then goes to y = 135 - 20 - 15 = 100.
  g[0].height = int16_t(lines * 25 + okHeight + 40);
  g[0].xpos = g[0].ypos = -1;
  for (int i = 1; i <= g[0].header.count; ++i) {
    if (g[i].kind != GADGET_LABEL) continue;
    // The added labels start at x 0, so the full box width centres their text in the box.
    g[i].width = int16_t(boxWidth);
    g[i].attribs = 0x2;
  }
  if (showOk) {
    if (Gadget* ok = Gui_FindGadgetRecord(g, "OK")) {
      ok->xpos = int16_t(g[0].width - ok->width - 15);
      ok->ypos = int16_t(g[0].height - ok->height - 15);
    }
    std::strcpy(g[0].header.crdefault, "OK");
    std::strcpy(g[0].header.escdefault, "OK");
  } else {
    Gui_SetGadgetActive(manager, "OK", 0);
  }
  Gui_SetPanelTakesKeys(manager, 1);
  Gui_BuildPanel(manager, GUI_BUILD);
  panel->handler = Gui_OnMessageBoxClosed;
  manager->redrawRequest = 1;
  Gui_ProcessFrame(manager);
  Mem_Free(wrapped);
  return 1;
}

// Looks at the top panel only: a message box with another panel over it counts as not open.
int Gui_IsMessageBoxOpen(GuiManager* manager) {
  return manager->top && std::strncmp(manager->top->gadgets[0].name, "MSGBOX.GUI", kGadgetNameLength) == 0;
}

int Gui_OpenConfirm(GuiManager* manager, const char* title) {
  if (!Open(manager, "CONFIRM.GUI", 0, nullptr)) return 0;
  SetText(manager, "TITL", title);
  Centre(manager, "TITL");
  return 1;
}

// The second choice comes before the first in the parameters: "No", "Yes" puts "Yes" into CHC1 and
// "No" into CHC2. Gui_OpenInput takes its choices in the same order, Gui_OpenChoice3 in plain
// order.
int Gui_OpenYesNo(GuiManager* manager, const char* title, const char* secondChoice, const char* firstChoice) {
  if (!Open(manager, "YESORNO.GUI", GUI_DIM_BENEATH, Gui_OnYesNoClosed)) return 0;
  SetText(manager, "CHC1", firstChoice);
  SetText(manager, "CHC2", secondChoice);
  SetText(manager, "TITL", title);
  return 1;
}

int Gui_OpenChoice3(GuiManager* manager, const char* title, const char* first, const char* second, const char* third) {
  if (!Open(manager, "CHOICE3.GUI", 0, Gui_OnChoice3Closed)) return 0;
  SetText(manager, "CHC1", first);
  SetText(manager, "CHC2", second);
  SetText(manager, "CHC3", third);
  SetText(manager, "TITL", title);
  Centre(manager, "TITL");
  return 1;
}

int Gui_OpenInput(GuiManager* manager, const char* title, const char* initial, const char* secondChoice,
                  const char* firstChoice) {
  if (!Open(manager, "INPUT.GUI", 0, Gui_OnInputClosed)) return 0;
  SetText(manager, "INPT", initial);
  SetText(manager, "TITL", title);
  Centre(manager, "TITL");
  SetText(manager, "CHC1", firstChoice);
  SetText(manager, "CHC2", secondChoice);
  return 1;
}

int Gui_OpenNotExist(GuiManager* manager, const char* name) {
  if (!Open(manager, "NOTEXIST.GUI", 0, Gui_OnNotExistClosed)) return 0;
  SetText(manager, "NAME", name);
  Centre(manager, "NAME");
  return 1;
}

// Each leaves the activation in place, so that the dialog closes.
void Gui_OnMessageBoxClosed(GuiManager*) {}
void Gui_OnYesNoClosed(GuiManager*) {}
void Gui_OnChoice3Closed(GuiManager*) {}
void Gui_OnInputClosed(GuiManager*) {}
void Gui_OnNotExistClosed(GuiManager*) {}
