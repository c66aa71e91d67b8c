/*
 * Turns a key press into a focus move, an activation, or a slider or list step on the manager's
 * top panel. Gui_HandleKey hands the key to UseKey, which acts at once or names a candidate
 * gadget, and Gui_HandleKey then stores the candidate as activated. Two indexes drive this: the
 * panel's focus, and the manager's engaged, which holds the keyboard and is -1 for none. Starting
 * a text input sets both. Gadget 0 is the panel's header, and its count is the index of the last
 * gadget.
 */
#include "ui/gui/keys.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "foundation/keyboard.h"
#include "graphics/text.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/widgets.h"

namespace {

// Must exceed the spread of the position keys in Gui_MoveFocus. For positions from 0 to 4999 the
// largest key is 4999 * 5000 + 4999 = 24999999, just below it.
constexpr int64_t kWrap = 25000000;
// One row outweighs any x difference below 5000: (600, 10) gives 50600 and (20, 11) gives 55020,
// so the lower row comes later.
constexpr int64_t kRowWeight = 5000;

Gadget* Records(GuiManager* m) { return m->top ? m->top->gadgets : nullptr; }
int Count(const Gadget* g) { return g[0].header.count; }
// Index 0 fails as well as -1, since the header is no gadget to act on.
bool Valid(GuiManager* m, int i) { return m->top && i > 0 && i <= Count(m->top->gadgets); }

bool Grayed(const Gadget& g) { return g.kind == GADGET_BUTTON && (g.button.grayed & 1); }
bool Horizontal(const Gadget& g) { return g.width > g.height; }

bool FocusCandidate(const Gadget& g) {
  if (!g.active || (g.attribs & 0x400)) return false;
  switch (g.kind) {
    case GADGET_BUTTON: return !Grayed(g);
    case GADGET_LISTBOX: return !(g.attribs & 0x100);
    case GADGET_TEXTINPUT:
    case GADGET_HOTAREA: return true;
    // A slider taller than wide is passed over: UseKey steps sliders with left and right alone,
    // and needs a horizontal one.
    case GADGET_SLIDER: return g.width >= g.height && !g.slider.sliderGrayed;
    default: return false;
  }
}

// Space on the focus gadget: its activation, as a click would give.
bool UseFocus(GuiManager* m, int f, int* candidate) {
  if (!Valid(m, f)) return false;
  Gadget& g = m->top->gadgets[f];
  if (g.kind != GADGET_BUTTON && g.kind != GADGET_LISTBOX && g.kind != GADGET_HOTAREA) return false;
  if (!g.active || Grayed(g)) return false;
  *candidate = f;
  if (g.kind == GADGET_BUTTON) {
    // A 0x10 button stays pressed, so its group is released here; a button with stages moves on
    // cyclically, 0, 1, 2, 0 for three. Zero stages must skip the modulo.
    if (g.attribs & 0x10) {
      g.button.status = 1;
      Gui_ReleaseOtherButtons(m, f);
      Gui_DrawButton(m, f);
    }
    if (g.button.stages) g.button.stage = uint8_t((g.button.stage + 1) % g.button.stages);
  }
  return true;
}

// Finds the header's default gadget by name; an empty or unknown name gives no candidate. Enter
// refuses a grayed button, Escape accepts one. Unlike UseFocus, this leaves the button's status
// and stage alone.
bool DefaultCandidate(GuiManager* m, const char* name, bool rejectGrayed, int* candidate) {
  const int i = name[0] ? Gui_FindGadget(m->top->gadgets, name) : -1;
  if (i < 0) return false;
  const Gadget& g = m->top->gadgets[i];
  if (!g.active || (rejectGrayed && Grayed(g))) return false;
  *candidate = i;
  return true;
}

void ListKey(GuiManager* m, int f, bool up) {
  Gadget& g = m->top->gadgets[f];
  if (up) Gui_ListSelectPrevious(m, f);
  else Gui_ListSelectNext(m, f);
  // Runs after every step, even when the selection stayed where it was.
  if (g.list.changeCallback) g.list.changeCallback(m, &g);
}

// Whether the key was used; candidate is the gadget it activates.
bool UseKey(GuiManager* m, uint32_t key, int* candidate) {
  const int f = m->top->focus;
  const Gadget* g = m->top->gadgets;
  const Gadget* focus = Valid(m, f) ? &g[f] : nullptr;
  const bool focusIsInput = focus && focus->kind == GADGET_TEXTINPUT;
  switch (key) {
    case KEY_TAB: Gui_MoveFocus(m, Input_IsKeyDown(KEY_SHIFT) ? 0 : 1); break;
    case KEY_ENTER:
      // This tests the engaged gadget, while focusIsInput above tests the panel's focus. Enter
      // goes back to the caller unused while a text input is engaged.
      if (Gui_FocusIsTextInput(m)) return false;
      if (DefaultCandidate(m, g[0].header.crdefault, true, candidate)) return true;
      return UseFocus(m, f, candidate);
    case KEY_ESCAPE: return DefaultCandidate(m, g[0].header.escdefault, false, candidate);
    case KEY_SPACE: return UseFocus(m, f, candidate);
    case KEY_LEFT:
    case KEY_RIGHT:
      if (focusIsInput) return false;
      if (focus && focus->kind == GADGET_SLIDER && Horizontal(*focus)) {
        if (key == KEY_LEFT) Gui_SliderStepDown(m, f);
        else Gui_SliderStepUp(m, f);
      } else {
        Gui_MoveFocus(m, key == KEY_LEFT ? 0 : 1);
      }
      break;
    case KEY_UP:
    case KEY_DOWN:
      // A focused list keeps up and down for its selection, so leaving it takes Tab, left or
      // right.
      if (focus && focus->kind == GADGET_LISTBOX) ListKey(m, f, key == KEY_UP);
      else Gui_MoveFocus(m, key == KEY_UP ? 2 : 3);
      break;
    default: return false;
  }
  m->redrawRequest = 1;
  return true;
}

bool ItemGrayed(const Gadget& g, int item) {
  const char* text = Gui_ListItemText(g, item);
  return text && text[0] == '&' && text[1] == 'G';
}

bool SelectionVisible(const Gadget& g, int visible) {
  return g.list.selected >= g.list.topLine && g.list.selected < g.list.topLine + visible;
}

void ListChanged(GuiManager* m, int index) {
  Gui_DrawListBox(m, index);
  Gui_SyncGroup(m, index);
}

void StepSlider(GuiManager* m, int index, int step) {
  if (!Valid(m, index)) return;
  Gadget& g = m->top->gadgets[index];
  GadgetSliderPart& s = g.slider;
  int next = s.knobpos + step;
  // The upper bound is applied first, so a range of 0 gives -1 here and then 0, never a negative
  // knob position.
  if (next > s.range - 1) next = s.range - 1;
  if (next < 0) next = 0;
  if (next != s.knobpos) {
    s.knobpos = int16_t(next);
    m->redrawRequest = 1;
    Gui_DrawSliderTrack(m, index);
    Gui_SyncGroup(m, index);
  }
  if (s.changeCallback) s.changeCallback(m, s.callbackValue);
}

uint8_t* QuickKeyOf(Gadget& g) {
  if (g.kind == GADGET_BUTTON) return &g.button.quickKey;
  if (g.kind == GADGET_LABEL) return &g.label.labelQuickKey;
  return nullptr;
}

// Letters are compared without case, and a stored 0 means no key. The cast keeps characters above
// 127 from reaching toupper as negative values.
bool QuickKeyTaken(Gadget* g, int count, char c) {
  for (int i = 0; i <= count; ++i) {
    const uint8_t* k = QuickKeyOf(g[i]);
    if (k && *k && std::toupper(*k) == std::toupper(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

uint32_t Gui_HandleKey(GuiManager* m, uint32_t key) {
  if (!m->top) return key;
  int candidate = -1;
  if (!UseKey(m, key, &candidate)) return key;
  if (!m->top->takesKeys) Input_GetKey();
  if (candidate >= 0) {
    m->activated = candidate;
    m->redrawRequest = 1;
  }
  return 0;
}

void Gui_MoveFocus(GuiManager* m, int direction) {
  GuiPanel* panel = m->top;
  if (!panel || panel->focus == -1) return;
  Gadget* g = panel->gadgets;
  const int count = Count(g);
  // Holds the header and kGuiMaxGadgets gadgets, so the header's count must not exceed that limit.
  int32_t column[kGuiMaxGadgets + 1] = {};
  column[0] = g[0].xpos;
  for (int i = 1; i <= count; ++i) {
    column[i] = g[i].xpos;
    // Nearly aligned gadgets share the column of an earlier one less than 10 pixels away. With x
    // at 100, 106 and 112 the second takes 100, but the third keeps 112, as it is compared with
    // 100 and not 106.
    for (int j = 1; j < i && column[j] != 0; ++j)
      if (column[j] - g[i].xpos < 10 && g[i].xpos - column[j] < 10) {
        column[i] = column[j];
        break;
      }
  }
  const bool rows = direction < 2;
  auto keyOf = [&](int i) { return rows ? g[i].xpos + g[i].ypos * kRowWeight : g[i].ypos + column[i] * kRowWeight; };
  const int f = panel->focus <= count ? panel->focus : 0;
  const int64_t current = keyOf(f);
  const bool next = direction == 1 || direction == 3;
  int64_t best = next ? current + kWrap : current - kWrap;
  int winner = -1;
  for (int i = 1; i <= count; ++i) {
    if (!FocusCandidate(g[i])) continue;
    int64_t k = keyOf(i);
    // Keys on the wrong side of the current one are moved a full wrap away, so they win only when
    // nothing lies ahead. From 50600 going forward, 55020 beats 30000, which became 25030000. The
    // focused gadget itself lands exactly on the starting best and cannot win.
    if (next && k <= current) k += kWrap;
    if (!next && k >= current) k -= kWrap;
    if (next ? k < best : k > best) best = k, winner = i;
  }
  if (winner < 0) return;
  m->engaged = -1;
  panel->focus = winner;
  if (g[winner].kind == GADGET_TEXTINPUT) Gui_StartTextInput(m, winner);
}

int Gui_SetKeyboardFocus(GuiManager* m, int index) {
  const Gadget* g = Records(m);
  // An engaged text input gives way to any gadget; another engaged kind keeps the keyboard, and
  // the request returns 0.
  if (g && Valid(m, m->engaged) && g[m->engaged].kind == GADGET_TEXTINPUT) m->engaged = -1;
  if (m->engaged != -1 && m->engaged != index) return 0;
  m->engaged = index;
  if (Valid(m, index) && g[index].kind == GADGET_TEXTINPUT)
    m->textCursor = int32_t(strnlen(g[index].input.text, kGadgetTextLength));
  return 1;
}

void Gui_ClearKeyboardFocus(GuiManager* m) { m->engaged = -1; }
int Gui_HasKeyboardFocus(GuiManager* m, int index) { return m->engaged == index ? 1 : 0; }
int Gui_AnyKeyboardFocus(GuiManager* m) { return m->engaged != -1 ? 1 : 0; }
int Gui_FocusIsTextInput(GuiManager* m) {
  return Valid(m, m->engaged) && m->top->gadgets[m->engaged].kind == GADGET_TEXTINPUT ? 1 : 0;
}

// The index is stored unchecked. With -1 the panel has no focus, and Gui_MoveFocus then does
// nothing.
void Gui_SetPanelFocus(GuiManager* m, int index) {
  if (!m->top) return;
  m->engaged = -1;
  m->top->focus = index;
  if (Valid(m, index) && m->top->gadgets[index].kind == GADGET_TEXTINPUT) Gui_StartTextInput(m, index);
}

void Gui_SetFocusByName(GuiManager* m, const char* name) {
  if (!m->top) return;
  const int i = Gui_FindGadget(m->top->gadgets, name);
  if (i >= 0) Gui_SetPanelFocus(m, i);
}

void Gui_StartTextInput(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  Gadget& g = m->top->gadgets[index];
  Gfx_SetTextColours(m->remap[g.colorf & 0xFF], Gfx_GetTextTransparentColour());
  Gui_UseGadgetFont(m->top->gadgets, index);
  m->engaged = index;
  m->top->focus = index;
  Gui_BeginTextEdit(m, index, g.input.text, g.input.maxchars, 0);
  Input_ClearKeys();
}

void Gui_SliderStepDown(GuiManager* m, int index) { StepSlider(m, index, -1); }
void Gui_SliderStepUp(GuiManager* m, int index) { StepSlider(m, index, 1); }

void Gui_ListSelectPrevious(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  Gadget& g = m->top->gadgets[index];
  GadgetListBoxPart& l = g.list;
  // With the selection scrolled out of view, the key reselects the current item instead of
  // stepping from it.
  if (!SelectionVisible(g, Gui_ListVisibleLines(m, index))) {
    Gui_SelectListItem(m, g.name, l.selected);
    return;
  }
  if (l.itemCount <= 0 || l.selected <= 0) return;
  const int16_t old = l.selected;
  --l.selected;
  if (l.selected < l.topLine) --l.topLine;
  // A grayed item is not skipped: the selection returns to the old item.
  if (ItemGrayed(g, l.selected)) l.selected = old;
  ListChanged(m, index);
}

void Gui_ListSelectNext(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  Gadget& g = m->top->gadgets[index];
  GadgetListBoxPart& l = g.list;
  const int visible = Gui_ListVisibleLines(m, index);
  if (!SelectionVisible(g, visible)) {
    Gui_SelectListItem(m, g.name, l.selected);
    return;
  }
  // Stops at the last item: with 10 items, 4 visible and lastTopLine 6, the selection 9 gives 10
  // on both sides.
  if (l.itemCount <= 0 || visible + l.lastTopLine == l.selected + 1) return;
  const int16_t old = l.selected;
  if (l.selected < l.itemCount - 1) ++l.selected;
  if (l.selected >= l.topLine + visible) ++l.topLine;
  if (ItemGrayed(g, l.selected)) l.selected = old;
  ListChanged(m, index);
}

void Gui_AssignQuickKey(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  Gadget* g = m->top->gadgets;
  Gadget& gad = g[index];
  const char* text = nullptr;
  if (gad.kind == GADGET_BUTTON) {
    if (gad.attribs & 0x10000) return;
    if (gad.button.stages) {
      gad.button.quickKey = 0;
      return;
    }
    if (!gad.button.text[0]) return;
    text = gad.button.text;
  } else if (gad.kind == GADGET_LABEL && gad.label.link[0]) {
    text = gad.label.text;
  } else {
    return;
  }
  // The gadget's own key is cleared before the search, or it would count as taken. The first free
  // character wins: "Save" gets 'a' when S is in use. When all are taken the key stays 0.
  uint8_t* key = QuickKeyOf(gad);
  *key = 0;
  for (const char* c = text; *c && c < text + kGadgetTextLength; ++c) {
    if (*c == ' ' || QuickKeyTaken(g, Count(g), *c)) continue;
    *key = uint8_t(*c);
    return;
  }
}

int Gui_NextTextInput(const Gadget* g, int index) {
  const int count = Count(g);
  for (int i = index + 1; i <= count; ++i)
    if (g[i].kind == GADGET_TEXTINPUT) return i;
  // The second pass includes index itself, so a lone text input is its own successor.
  for (int i = 1; i <= count; ++i)
    if (g[i].kind == GADGET_TEXTINPUT) return i;
  return -1;
}
