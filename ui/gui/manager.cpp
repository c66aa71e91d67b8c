#include "ui/gui/manager.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "foundation/file.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/mouse.h"
#include "foundation/textcase.h"
#include "foundation/timers.h"
#include "foundation/translate.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "platform/window.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/layout.h"

namespace {

GuiManager* g_manager = nullptr;
uint32_t g_lastTickTime = 0;  // the tick flag is shared by every panel

constexpr int kDimLevel = -24;
constexpr uint32_t kFirstFunctionKey = 226, kLastUnpeekedKey = 235;

std::string_view Name16(const char* s) { return {s, strnlen(s, kGadgetNameLength)}; }
bool StartsNoCase(const char* name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return strnlen(name, n) == n && Text_EqualsNoCase({name, n}, prefix);
}

void CopyFolder(char* out, const char* folder) {
  std::snprintf(out, 257, "%.255s\\", folder);
}

// The file name with its extension (if any) replaced by "GUI", after the GUI folder.
void LayoutPath(const GuiManager* m, const char* fileName, char* out, size_t size) {
  const char* dot = std::strrchr(fileName, '.');
  const int stem = int(dot ? dot - fileName : std::strlen(fileName));
  std::snprintf(out, size, "%s%.*s.GUI", m->guiFolder, stem, fileName);
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

void Dim(GuiManager* m) {
  if (GuiPanel* top = m->top) {
    Surface* s = top->gadgets[0].header.surface;
    if (s) {
      const GfxRect all{0, 0, s->width - 1, s->height - 1};
      Gfx_ShadeRect(s, &all, kDimLevel);
    }
    top->dirty = 1;
    return;
  }
  const GfxRect all{0, 0, Env_GetScreenWidth() - 1, Env_GetScreenHeight() - 1};
  Gfx_ShadeRect(nullptr, &all, kDimLevel);
}

int BuildWithHiddenCursor(GuiManager* m, uint32_t flags) {
  Input_HideCursor();
  const int built = Gui_BuildPanel(m, flags);
  Input_ShowCursor();
  return built;
}

// Reads the merged file into a scratch array and appends its gadgets to the top panel, placed
// in its "PANEL" gadget or at the merged header's position. A merge that would pass the
// panel's 199 gadgets is refused.
bool MergeLayout(GuiManager* m, const char* path, uint32_t* flags) {
  auto* scratch = static_cast<Gadget*>(Mem_AllocZeroed(kGuiMaxGadgets + 1, sizeof(Gadget)));
  if (!scratch) return false;
  GuiPanel* top = m->top;
  Gadget* g = top->gadgets;
  const int old = g[0].header.count;
  const int added = Gui_ReadLayout(scratch, path) ? scratch[0].header.count : -1;
  if (added < 0 || old + added > kGuiMaxGadgets) {
    Mem_Free(scratch);
    return false;
  }
  const Gadget& merged = scratch[0];
  int dx = merged.xpos, dy = merged.ypos;
  for (int i = 1; i <= old; ++i) {
    if (Name16(g[i].name) != "PANEL") continue;
    g[i].active = 0;
    *flags |= GUI_NO_SAVE_UNDER;
    dx = g[i].xpos + (g[i].width - merged.width) / 2;
    dy = g[i].ypos + (g[i].height - merged.height) / 2;
    break;
  }
  for (int i = 1; i <= added; ++i) {
    g[old + i] = scratch[i];
    g[old + i].xpos = int16_t(g[old + i].xpos + dx);
    g[old + i].ypos = int16_t(g[old + i].ypos + dy);
  }
  g[0].header.count = int16_t(old + added);
  Mem_Free(scratch);
  return true;
}

// The first button, in index order, whose name begins with one of the prefixes.
const char* FirstButtonBeginning(const Gadget* g, const char* a, const char* b) {
  for (int i = 1; i <= g[0].header.count; ++i)
    if (g[i].kind == GADGET_BUTTON && (StartsNoCase(g[i].name, a) || StartsNoCase(g[i].name, b))) return g[i].name;
  return nullptr;
}

void FillDefaults(GuiPanel* panel) {
  GadgetHeaderPart& h = panel->gadgets[0].header;
  if (!h.crdefault[0])
    if (const char* n = FirstButtonBeginning(panel->gadgets, "OK", "NEXT")) std::snprintf(h.crdefault, sizeof h.crdefault, "%s", n);
  if (!h.escdefault[0])
    if (const char* n = FirstButtonBeginning(panel->gadgets, "PREV", "Cancel"))
      std::snprintf(h.escdefault, sizeof h.escdefault, "%s", n);
}

void SetStartFocus(GuiManager* m, GuiPanel* panel) {
  const GadgetHeaderPart& h = panel->gadgets[0].header;
  if (h.defaultfocus[0]) {
    panel->focus = Gui_FindGadget(panel->gadgets, h.defaultfocus);
    return;
  }
  panel->focus = 0;
  Gui_MoveFocus(m, 1);
}

void FreePanel(GuiPanel* panel) { Mem_Free(panel); }

bool InsidePanel(const GuiPanel* panel, int32_t x, int32_t y) {
  const Gadget& h = panel->gadgets[0];
  return x >= h.xpos && x <= h.xpos + h.width - 1 && y >= h.ypos && y <= h.ypos + h.height - 1;
}

bool InsideGadget(const Gadget& g, int32_t x, int32_t y) {
  return x >= g.xpos && x < g.xpos + g.width && y >= g.ypos && y < g.ypos + g.height;
}

void RememberTypedKey(GuiPanel* panel, uint32_t key) {
  std::memmove(panel->typedKeys, panel->typedKeys + 1, sizeof panel->typedKeys - 1);
  panel->typedKeys[sizeof panel->typedKeys - 1] = uint8_t(std::toupper(int(key & 0xFF)));
}

// What a label's activation does: it stands for the gadget it links to.
int LabelCandidate(GuiManager* m, int label) {
  Gadget* g = m->top->gadgets;
  const int target = Gui_FindGadget(g, g[label].label.link);
  if (target < 0) return label;
  Gadget& t = g[target];
  if (!t.active) return -1;
  if (t.kind == GADGET_BUTTON) {
    if (t.button.grayed & 1) return -1;
    if (t.button.stages) t.button.stage = uint8_t((t.button.stage + 1) % t.button.stages);
    Gui_DrawButton(m, target);
    return target;
  }
  if (t.kind == GADGET_SLIDER && t.slider.sliderGrayed) return -1;
  m->engaged = -1;
  m->top->focus = target;
  if (t.kind == GADGET_TEXTINPUT) Gui_StartTextInput(m, target);
  return target;
}

// The gadgets of the top panel react in index order; the first that is activated ends the pass.
int RunGadgets(GuiManager* m, uint32_t key, bool tick, int candidate) {
  GuiPanel* panel = m->top;
  Gadget* g = panel->gadgets;
  const int32_t mx = m->mouse.x - g[0].xpos, my = m->mouse.y - g[0].ypos;
  const uint32_t now = Env_GetTicks();
  for (int i = 1; i <= g[0].header.count; ++i) {
    Gadget& gad = g[i];
    if (!gad.active) continue;
    if (InsideGadget(gad, mx, my)) m->hover = i;
    int hit = 0;
    switch (gad.kind) {
      case GADGET_BUTTON:
        hit = Gui_HandleButton(m, i, key);
        if (tick && gad.colorf > 0) {
          gad.colorf = gad.colorf > 2 ? gad.colorf - 2 : 0;
          panel->dirty = 1;
        }
        break;
      case GADGET_LISTBOX: hit = Gui_HandleListBox(m, i); break;
      case GADGET_TEXTINPUT: hit = Gui_HandleTextInput(m, i, Input_IsKeyDown(KEY_ALT) ? 0 : key); break;
      case GADGET_SLIDER: Gui_HandleSlider(m, i); break;
      case GADGET_LABEL:
        if (Gui_HandleLabel(m, i, key)) {
          const int c = LabelCandidate(m, i);
          if (c >= 0) return c;
        }
        break;
      case GADGET_HOTAREA: hit = Gui_HandleHotArea(m, i); break;
      case GADGET_TIMED:
        if (gad.colorf && tick) {
          --gad.colorf;
          Gui_DrawTimedGadget(m, i);
          panel->dirty = 1;
        }
        break;
      case GADGET_PROGRESS:
        if (gad.progress.running && gad.progress.value < gad.progress.fullScale) {
          if (int32_t(now - uint32_t(gad.progress.nextStep)) >= 0) Gui_StepProgressBar(m, i);
          else Gui_DrawProgressBar(m, i);
        }
        break;
      default: break;
    }
    if (hit) return i;
    if (m->top != panel) return -1;  // a callback closed the panel
  }
  return candidate;
}

void ShowHoverHelp(GuiManager* m) {
  const Gadget* g = m->top->gadgets;
  const char* help = m->hover > 0 ? g[m->hover].help : "";
  char text[kGadgetTextLength];
  std::snprintf(text, sizeof text, "%s", help[0] ? Vks_Translate(help) : "");
  Gui_SetGadgetText(m, "HELPTEXT", text, kGadgetTextLength - 1);
  m->redrawRequest = 1;
}

void ShowStill(GuiManager* m, AnmFrame* picture) {
  m->cursorAnimFlags &= ~1u;
  if (Input_GetCursorImage() != picture) Input_SetCursorImage(picture);
}

void RunAnimated(GuiManager* m, AnmSequence* sequence) {
  if ((m->cursorAnimFlags & 1) && m->cursorAnim.sequence == sequence) return;
  Anm_StartSequence(&m->cursorAnim, sequence, 0);
  m->cursorAnimFlags |= 1;
  Input_SetCursorImage(Anm_CursorFrame(&m->cursorAnim));
}

}  // namespace

void Gui_Init(GuiManager* m) {
  const uint8_t text = m->textColour, highlight = m->highlightColour;
  *m = GuiManager{};
  m->textColour = text;
  m->highlightColour = highlight;
  g_manager = m;
  m->activated = m->engaged = m->hover = m->lastHover = -1;
  m->frameTime = Env_GetTicks();
  m->keysEnabled = 1;
  m->quickKeysEnabled = 1;
  m->resetQuickKeys = 1;
  m->pickerColour = -1;
}

GuiManager* Gui_GetManager() { return g_manager; }
void Gui_SetGuiFolder(GuiManager* m, const char* folder) { CopyFolder(m->guiFolder, folder); }
void Gui_SetArtFolder(GuiManager* m, const char* folder) { CopyFolder(m->artFolder, folder); }
void Gui_SetFontFolder(GuiManager* m, const char* folder) { CopyFolder(m->fontFolder, folder); }
void Gui_SetDefaultFont(GuiManager* m, Font* font) { m->defaultFont = font; }

GuiPanel* Gui_OpenPanel(GuiManager* m, const char* fileName, uint32_t flags) {
  if (flags & GUI_DIM_BENEATH) Dim(m);
  char path[600];
  LayoutPath(m, fileName, path, sizeof path);
  if (File_GetSizeByName(path) == 0) return nullptr;
  const bool merge = (flags & GUI_MERGE) && m->top;
  GuiPanel* panel = m->top;
  if (merge) {
    if (!MergeLayout(m, path, &flags)) return nullptr;
    panel->flags = flags & GUI_DIM_BENEATH;
  } else {
    panel = static_cast<GuiPanel*>(Mem_Alloc(BaseName(fileName), sizeof(GuiPanel)));
    if (!panel) return nullptr;
    std::memset(static_cast<void*>(panel), 0, sizeof(GuiPanel));
    panel->gadgets = panel->records;
    if (!Gui_ReadLayout(panel->gadgets, path)) {
      FreePanel(panel);
      return nullptr;
    }
    panel->next = m->top;
    m->top = panel;
    panel->flags = flags & (GUI_NO_BACKGROUND | GUI_DIM_BENEATH);
  }
  panel->frameCallback = nullptr;
  panel->background = nullptr;
  panel->keyCallback = nullptr;
  panel->dirty = 1;
  panel->takesKeys = 0;
  std::snprintf(panel->gadgets[0].name, sizeof panel->gadgets[0].name, "%s", BaseName(fileName));
  m->engaged = -1;
  const int built = (flags & GUI_NO_BUILD) ? 1 : BuildWithHiddenCursor(m, flags | GUI_BUILD);
  FillDefaults(panel);
  SetStartFocus(m, panel);
  m->activated = -1;
  if (!built && !merge) {
    m->top = panel->next;
    FreePanel(panel);
    return nullptr;
  }
  if (!built) return nullptr;
  const Gadget* g = panel->gadgets;
  if (g[0].header.count == 1 && g[1].kind == GADGET_TEXTINPUT) Gui_SetPanelFocus(m, 1);
  return panel;
}

void Gui_ClosePanel(GuiManager* m) {
  GuiPanel* panel = m->top;
  if (!panel) return;
  const uint32_t kept = panel->flags;
  m->engaged = m->activated = m->hover = -1;
  if (panel->handler) panel->handler(m);
  BuildWithHiddenCursor(m, GUI_FREE);
  m->top = panel->next;
  if (m->top) m->top->dirty = 1;
  FreePanel(panel);
  if ((kept & GUI_DIM_BENEATH) && m->top) Gui_BuildPanel(m, GUI_REDRAW_ALL);
}

int Gui_IsTopPanel(GuiManager* m, const char* name) {
  return m->top && Text_EqualsNoCase(Name16(m->top->gadgets[0].name), Name16(name)) ? 1 : 0;
}
int Gui_IsPanelOpen(GuiManager* m) { return m->top ? 1 : 0; }

int Gui_ProcessFrame(GuiManager* m) {
  GuiPanel* panel = m->top;
  if (!panel) return 0;
  const uint32_t now = Env_GetTicks();
  m->frameDelta = now - m->frameTime;
  m->frameTime = now;
  Gui_UpdateMouse(m);
  uint32_t key = panel->takesKeys ? Input_GetKey() : Input_PeekKey();
  if (!panel->takesKeys && key >= kFirstFunctionKey && key <= kLastUnpeekedKey) key = 0;
  if (panel->takesKeys && m->keysEnabled && key && Gui_HandleKey(m, key)) {
    RememberTypedKey(panel, key);
    if (panel->keyCallback) panel->keyCallback(m);
    m->activated = -1;
  }
  int candidate = m->activated;
  if (m->top != panel) return 1;
  if (m->redrawRequest) {
    m->redrawRequest = 0;
    Gui_BuildPanel(m, panel->flags | GUI_REDRAW_ALL);
  }
  Gui_UpdateCursorForPanel(m, InsidePanel(panel, m->mouse.x, m->mouse.y) ? 1 : 0);
  const int hoverBefore = m->hover;
  m->hover = -1;
  const bool tick = now != g_lastTickTime;
  if (tick) g_lastTickTime = now;
  candidate = RunGadgets(m, key, tick, candidate);
  if (m->top != panel) return 1;
  if (m->hover != hoverBefore) {
    if (m->hover != -1) m->lastHover = m->hover;
    ShowHoverHelp(m);
  }
  if (panel->frameCallback) panel->frameCallback();
  if (candidate < 0 || m->top != panel) return 1;
  m->activated = candidate;
  m->engaged = -1;
  panel->focus = candidate;
  if (panel->gadgets[candidate].kind == GADGET_TEXTINPUT) Gui_StartTextInput(m, candidate);
  if (panel->handler) panel->handler(m);
  if (m->activated != -1 && m->top) Gui_ClosePanel(m);
  return 1;
}

void Gui_RunModal(GuiManager* m, const char* panelName) {
  while (m->top && Gui_IsTopPanel(m, panelName)) {
    WinMessage msg;
    if (Win_PeekMessage(&msg) && Win_GetMessage(&msg)) {
      Win_TranslateMessage(msg);
      Win_DispatchMessage(msg);
    }
    Gui_ProcessFrame(m);
    Gui_BlitPanels(m, nullptr, nullptr);
    Input_ShowCursor();
    Gfx_UpdateScreen();
  }
}

int Gui_IsActivated(GuiManager* m, const char* gadgetName) {
  if (!m->top || m->activated < 0 || m->activated > m->top->gadgets[0].header.count) return 0;
  return Name16(m->top->gadgets[m->activated].name) == Name16(gadgetName) ? 1 : 0;
}

GuiManager* Gui_ConsumeActivation(GuiManager* m) {
  m->activated = -1;
  return m;
}

int Gui_BlitPanels(GuiManager* m, Surface* target, const GuiRect* rect) {
  GuiPanel* stack[64];
  int n = 0;
  for (GuiPanel* p = m->top; p && n < 64; p = p->next) stack[n++] = p;
  while (n-- > 0) {
    GuiPanel* p = stack[n];
    const Gadget& h = p->gadgets[0];
    const bool meets = rect && rect->left <= h.xpos + h.width - 1 && rect->right >= h.xpos &&
                       rect->top <= h.ypos + h.height - 1 && rect->bottom >= h.ypos;
    if (!p->dirty && !meets) continue;
    if (h.header.surface) Gfx_CopySurface(target, h.header.surface, h.xpos, h.ypos);
    p->dirty = 0;
  }
  return 1;
}

GuiPanel* Gui_InvalidateTopPanel(GuiManager* m) {
  if (m->top) m->top->dirty = 1;
  return m->top;
}
void Gui_ClearTopPanelDirty(GuiManager* m) {
  if (m->top) m->top->dirty = 0;
}
void Gui_RequestRedraw(GuiManager* m) { m->redrawRequest = 1; }
void Gui_CancelRedraw(GuiManager* m) { m->redrawRequest = 0; }
void Gui_RedrawPanelIfTop(GuiManager* m, const char* fileName) {
  if (Gui_IsTopPanel(m, fileName)) Gui_RequestRedraw(m);
}
void Gui_EnableKeys(GuiManager* m) { m->keysEnabled = 1; }
void Gui_DisableKeys(GuiManager* m) { m->keysEnabled = 0; }
void Gui_SetPanelTakesKeys(GuiManager* m, int takes) {
  if (m->top) m->top->takesKeys = uint32_t(takes);
}
uint32_t Gui_GetPanelTakesKeys(GuiManager* m) { return m->top ? m->top->takesKeys : 0; }
void Gui_SetQuickKeysEnabled(GuiManager* m, int enabled) { m->quickKeysEnabled = uint32_t(enabled); }
int Gui_SetPanelBackground(GuiManager* m, Surface* background) {
  if (m->top) m->top->background = background;
  return 1;
}

void Gui_UpdateMouse(GuiManager* m) {
  if (m->cursorAnimFlags & 1) {
    const AnmFrame* before = Anm_CursorFrame(&m->cursorAnim);
    Anm_AdvanceCursor(&m->cursorAnim, int(m->frameDelta));
    const AnmFrame* after = Anm_CursorFrame(&m->cursorAnim);
    if (after != before) Input_SetCursorImage(after);
  }
  MouseEvent event;
  if (!Input_PeekMouseEvent(&event)) {
    Input_GetMouseState(&m->mouse);
    return;
  }
  if (!m->top) return;
  if (!InsidePanel(m->top, event.x, event.y) && (event.keyFlags & 3)) return;
  Input_GetMouseEvent(&m->mouse);
  m->mouseButtons = m->mouse.keyFlags;
}

int Gui_MouseDown(GuiManager* m, uint32_t mask) {
  const uint32_t msg = m->mouse.message;
  if ((mask & 1) && (msg == MOUSE_LBUTTONDOWN || msg == MOUSE_LBUTTONDBLCLK)) return 1;
  if ((mask & 2) && (msg == MOUSE_RBUTTONDOWN || msg == MOUSE_RBUTTONDBLCLK)) return 1;
  return 0;
}
int Gui_MouseDoubleClick(GuiManager* m, uint32_t mask) {
  const uint32_t msg = m->mouse.message;
  return ((mask & 1) && msg == MOUSE_LBUTTONDBLCLK) || ((mask & 2) && msg == MOUSE_RBUTTONDBLCLK) ? 1 : 0;
}
int Gui_MouseHeld(GuiManager* m, uint32_t mask) { return (m->mouseButtons & mask) ? 1 : 0; }
void Gui_SetPressButton(GuiManager* m, uint32_t button) {
  m->pressButton = button;
  if (m->top) m->top->panelPressButton = button;
}
uint32_t Gui_GetPressButton(GuiManager* m) { return m->pressButton; }

void Gui_InitCursor(GuiManager* m, AnmFrame* picture) {
  m->defaultCursor = m->insideCursor = m->outsideCursor = picture;
  m->insideAnimCursor = m->outsideAnimCursor = nullptr;
  m->cursorAnimFlags &= ~1u;
  m->mouseButtons = 0;
  Input_SetCursorImage(picture);
}

void Gui_SetCursor(GuiManager* m, AnmSequence* sequence) {
  m->outsideAnimCursor = sequence;
  Anm_StartSequence(&m->cursorAnim, sequence, 0);
  m->cursorAnimFlags |= 1;
  Input_SetCursorImage(Anm_CursorFrame(&m->cursorAnim));
}

void Gui_ShowDefaultCursor(GuiManager* m) { ShowStill(m, m->defaultCursor); }

void Gui_UpdateCursorForPanel(GuiManager* m, int inside) {
  AnmSequence* animated = inside ? m->insideAnimCursor : m->outsideAnimCursor;
  if (animated) RunAnimated(m, animated);
  else ShowStill(m, inside ? m->insideCursor : m->outsideCursor);
}
