/*
 * Builds, draws and frees the manager's top panel, and loads the art, fonts and palette map the
 * gadgets are drawn with. Gui_BuildPanel is the main path: it places the header, prepares every
 * record and the panel surface on GUI_BUILD, draws what the flags ask for, and releases everything
 * again on GUI_FREE. Preparing a record finds its sequence in the panel's own art first and then
 * in the manager's common art, so the common art has to be loaded before a panel is built. Record
 * 0 is the header; it holds the gadget count, the panel art and both surfaces.
 */
#include "ui/gui/art.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/file.h"
#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/timers.h"
#include "graphics/anm.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "ui/gui/access.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"

namespace {

// Strip kept free at the left of the screen when a panel is centred with the -2 marker in
// PlaceHeader.
constexpr int kSideBarWidth = 128;
constexpr int kFontSlots = 3;

// "<folder><name><suffix>": the folders end with their separator. False when the path does not
// fit, so that a cut name never opens another file.
bool ArtPath(char (&out)[kFilePathMax], const char* folder, const char* name, const char* suffix) {
  // snprintf returns the length the whole path needs without its terminator, so a result equal to
  // the buffer size already means a cut path; a negative result is an error.
  const int n = std::snprintf(out, sizeof out, "%s%s%s", folder, name, suffix);
  return n >= 0 && size_t(n) < sizeof out;
}

AnmFile* LoadArt(const char* folder, const char* name, const char* suffix) {
  char path[kFilePathMax];
  return ArtPath(path, folder, name, suffix) ? Anm_LoadFile(path) : nullptr;
}

// Changes the frames of the loaded art itself, so everything else that draws this sequence sees
// the zero origins too, until the art is loaded again.
void ZeroOrigins(AnmSequence* sequence) {
  for (int i = 0; i < Anm_SequenceFrameCount(sequence); ++i) {
    AnmFrame* f = Anm_SequenceFrame(sequence, i);
    f->originX = f->originY = 0;
  }
}

// Null both when no common art is loaded and when it has no sequence of that name; callers treat
// the two alike.
AnmSequence* CommonSequence(GuiManager* m, const char* name, bool zeroOrigins) {
  AnmSequence* s = m->commonArt ? Anm_FindSequence(m->commonArt, name) : nullptr;
  if (s && zeroOrigins) ZeroOrigins(s);
  return s;
}

// The sequence of that name in the panel's own art, else in the common art.
AnmSequence* PanelOrCommon(GuiManager* m, const char* name) {
  AnmFile* panelArt = m->top->gadgets[0].header.panelArt;
  AnmSequence* s = panelArt ? Anm_FindSequence(panelArt, name) : nullptr;
  return s ? s : CommonSequence(m, name, false);
}

// A missing frame measures 0, which lets callers test the size instead of the frame.
int FrameWidth(const AnmSequence* s, int n) {
  const AnmFrame* f = Anm_SequenceFrame(s, n);
  return f ? f->width : 0;
}
int FrameHeight(const AnmSequence* s, int n) {
  const AnmFrame* f = Anm_SequenceFrame(s, n);
  return f ? f->height : 0;
}

// An xpos of -1 or -2 is a marker, not a position: -1 centres on the screen, -2 on the part right
// of the side bar. On a 640-wide screen a 200-wide panel gets 220 for -1 and (640 - 128 - 200) / 2
// + 128 = 284 for -2. The markers are overwritten with real coordinates, so later calls without
// GUI_BUILD leave the panel where it is.
void PlaceHeader(Gadget* header, uint32_t flags) {
  const int screenW = Env_GetScreenWidth(), screenH = Env_GetScreenHeight();
  if ((flags & GUI_CENTRE) && (flags & GUI_BUILD)) header->xpos = header->ypos = -1;
  if ((flags & GUI_CENTRE_RIGHT_OF_BAR) && (flags & GUI_BUILD)) header->xpos = header->ypos = -2;
  if (header->xpos == -1) {
    header->xpos = int16_t((screenW - header->width) / 2);
    header->ypos = int16_t((screenH - header->height) / 2);
  } else if (header->xpos == -2) {
    header->xpos = int16_t((screenW - kSideBarWidth - header->width) / 2 + kSideBarWidth);
    header->ypos = int16_t((screenH - header->height) / 2);
  }
  // A panel that would run over the right or bottom edge is centred on that axis instead of being
  // pushed back to the edge.
  if (header->xpos + header->width > screenW) header->xpos = int16_t((screenW - header->width) / 2);
  if (header->ypos + header->height > screenH) header->ypos = int16_t((screenH - header->height) / 2);
}

// The header's step, repeated by panel-frame gadgets.
void PrepareFrameArt(GuiManager* m, Gadget* g) {
  // A negative ypos counts from the bottom of the screen: -40 on a 480-high screen becomes 440.
  if (g->ypos < 0) g->ypos = int16_t(g->ypos + Env_GetScreenHeight());
  GadgetHeaderPart& panel = m->top->gadgets[0].header;
  // Loaded only while there is none, so the header's load serves the panel-frame gadgets that
  // follow.
  if (!panel.panelArt) panel.panelArt = LoadArt(m->artFolder, m->top->gadgets[0].name, ".ANM");
  AnmSequence* s = panel.panelArt ? Anm_FindSequence(panel.panelArt, g->header.panel) : nullptr;
  if (!s) s = CommonSequence(m, g->header.panel, false);
  if (!s) s = CommonSequence(m, "BackTile", true);
  g->header.backgroundArt = s;
}

void PrepareButton(GuiManager* m, int index) {
  Gadget* g = &m->top->gadgets[index];
  g->colorf = 0;
  // Slider arrows carry 0x1000 or 0x0800 and leave here, keeping the art, frame and size
  // AppendArrow gave them. Buttons with art of their own keep the sequence PrepareRecord has just
  // set.
  if ((g->attribs & 0x1800u) || (g->gadgetFlags & 1)) return;
  Gui_AssignQuickKey(m, index);
  g->button.frame = 0;
  g->art = PanelOrCommon(m, g->name);
  if (!g->art) {
    // Set before the art is chosen and kept by the attribute reset below, so an "Off|On" button
    // without named art stays marked after its text has been split.
    if (g->button.stages && std::strcmp(g->button.text, "Off|On") == 0) g->attribs |= 0x4000u;
    Gui_ChooseButtonArt(m, g);
  }
  if (g->art) {
    // The art decides the button's size; the width and height in the record count only when no art
    // was found.
    g->width = int16_t(FrameWidth(g->art, g->button.frame));
    g->height = int16_t(FrameHeight(g->art, g->button.frame));
  }
  if (g->button.stages) {
    char text[kGadgetTextLength];
    // Works from a copy because the split rewrites the button's own text while it reads its
    // source. With two stages "Off|On" becomes two NUL-separated texts, one for each stage.
    std::memcpy(text, g->button.text, sizeof text);
    text[kGadgetTextLength - 1] = '\0';
    Gui_SplitStageTexts(g, text);
    // A staged button keeps no attribute but 0x4000 and gains 0x1; bits needed later must be added
    // to this mask.
    g->attribs = 0x1u | (g->attribs & 0x4000u);
  }
}

// List boxes sharing a non-zero assoc end with the tallest itemheight of the group, so their rows
// line up. With heights 12, 14 and 16 the first list's turn leaves 16, 14, 16, and the second
// list's turn raises the 14.
void PrepareListBox(GuiManager* m, int index) {
  Gadget* gadgets = m->top->gadgets;
  Gadget* g = &gadgets[index];
  g->list.listArt = CommonSequence(m, "LISTBOX", true);
  for (int i = 1; i <= gadgets[0].header.count; ++i) {
    Gadget& other = gadgets[i];
    if (i == index || other.kind != GADGET_LISTBOX || !g->assoc || other.assoc != g->assoc) continue;
    const int16_t larger = other.list.itemheight > g->list.itemheight ? other.list.itemheight : g->list.itemheight;
    other.list.itemheight = g->list.itemheight = larger;
  }
}

// Appends an arrow button of the slider's group showing frame n of its art.
void AppendArrow(GuiManager* m, int slider, uint32_t attribs, int frame, int x, int y) {
  const int index = Gui_AppendGadget(m, GADGET_BUTTON);
  if (!index) return;  // the panel is full: the slider goes without this arrow
  // The arrow takes the slider's group and active state, so it belongs to the same assoc and
  // starts shown or hidden with it.
  Gadget& s = m->top->gadgets[slider];
  Gadget& a = m->top->gadgets[index];
  a.attribs = attribs;
  a.assoc = s.assoc;
  a.active = s.active;
  a.art = s.slider.sliderArt;
  a.button.frame = uint8_t(frame);
  a.xpos = int16_t(x);
  a.ypos = int16_t(y);
  a.width = int16_t(FrameWidth(a.art, frame));
  a.height = int16_t(FrameHeight(a.art, frame));
}

void PrepareSlider(GuiManager* m, int index) {
  Gadget* g = &m->top->gadgets[index];
  GadgetSliderPart& s = g->slider;
  s.frameBase = 0;
  s.sliderArt = PanelOrCommon(m, "SLIDERS");
  if (!s.sliderArt) {
    // Without art the range is the longer side less 6: a slider 200 by 16 gets 194.
    s.range = int16_t((g->width > g->height ? g->width : g->height) - 6);
    return;
  }
  ZeroOrigins(s.sliderArt);
  const bool horizontal = g->width > g->height;
  // The art holds two sets of frames, vertical from 0 and horizontal from 10; the offsets 5, 6 and
  // 8 used below for knob and arrows count from this base.
  const int base = s.frameBase = horizontal ? 10 : 0;
  if (horizontal) {
    g->height = int16_t(FrameHeight(s.sliderArt, base));
  } else {
    g->width = int16_t(FrameWidth(s.sliderArt, base));
  }
  const int arrowW = FrameWidth(s.sliderArt, base + 8), arrowH = FrameHeight(s.sliderArt, base + 8);
  // The full rectangle is noted before the slider shrinks, as both arrows are placed at its outer
  // ends.
  const int x = g->xpos, y = g->ypos, w = g->width, h = g->height;
  AppendArrow(m, index, 0x3400u, base + 6, x, y);
  AppendArrow(m, index, 0x2C00u, base + 8, horizontal ? x + w - arrowW : x, horizontal ? y : y + h - arrowH);
  g = &m->top->gadgets[index];
  // The slider gives up an arrow's length at each end. With x 100, width 200, arrows 16 wide and a
  // knob of 20, the arrows sit at 100 and 284, the slider becomes x 116 and width 168, and the
  // range is 168 - 20 - 4 = 144.
  if (horizontal) {
    g->xpos = int16_t(x + arrowW);
    g->width = int16_t(w - 2 * arrowW);
    g->slider.knobsize = int16_t(FrameWidth(s.sliderArt, base + 5));
    g->slider.range = int16_t(g->width - g->slider.knobsize - 4);
  } else {
    g->ypos = int16_t(y + arrowH);
    g->height = int16_t(h - 2 * arrowH);
  }
}

// The caller owns the returned block; Free releases a picture's with Mem_Free. On failure the
// result is null and the size 0.
void* LoadWhole(const char* folder, const char* name, const char* suffix, uint32_t* size) {
  char path[kFilePathMax];
  int64_t length = -1;
  void* data = ArtPath(path, folder, name, suffix) ? File_LoadWhole(path, &length) : nullptr;
  if (size) *size = data ? uint32_t(length) : 0;
  return data;
}

void PrepareRecord(GuiManager* m, int index) {
  Gadget* g = &m->top->gadgets[index];
  // Done before the switch, because PrepareButton leaves such a button's art alone and relies on
  // it being set already.
  if (g->gadgetFlags & 1) {
    g->ownArt = LoadArt(m->artFolder, g->name, "_gadget.ANM");
    g->art = g->ownArt ? Anm_FindSequence(g->ownArt, g->name) : nullptr;
  }
  switch (g->kind) {
    case GADGET_HEADER:
      if (index == 0) PrepareFrameArt(m, g);
      break;
    case GADGET_PANELFRAME:
      PrepareFrameArt(m, g);
      break;
    case GADGET_BUTTON:
      PrepareButton(m, index);
      break;
    case GADGET_LISTBOX:
      PrepareListBox(m, index);
      break;
    case GADGET_TEXTINPUT:
      g->input.inputArt = CommonSequence(m, "TEXTINPUT", true);
      // Leaves room for the terminator in the text field.
      if (g->input.maxchars > kGadgetTextLength - 1) g->input.maxchars = kGadgetTextLength - 1;
      // Every build empties the input, so a starting text has to be set after the panel is built.
      g->input.text[0] = '\0';
      break;
    case GADGET_SLIDER:
      PrepareSlider(m, index);
      break;
    case GADGET_LABEL:
      if (g->label.link[0]) {
        Gui_AssignQuickKey(m, index);
      } else {
        g->attribs |= 0x10u;
      }
      g->colorf = 0;
      break;
    case GADGET_FONT: {
      char path[kFilePathMax];
      g->font.fontData = ArtPath(path, m->fontFolder, g->font.filename, ".FNT") ? Gfx_LoadFont(path) : nullptr;
      break;
    }
    case GADGET_PICTURE:
      g->picture.pictureData = static_cast<uint8_t*>(LoadWhole(m->guiFolder, g->picture.filename, "", &g->picture.pictureSize));
      break;
    case GADGET_TIMED: {
      g->colorf = 0;
      AnmSequence* s = PanelOrCommon(m, g->name);
      g->timed.timedFrame = s ? Anm_SequenceFrame(s, 0) : nullptr;
      break;
    }
    case GADGET_PROGRESS:
      g->progress.nextStep = int32_t(Env_GetTicks() + uint32_t(g->progress.stepInterval));
      break;
    default:
      break;
  }
}

// Builds the panel's records and surfaces; false when it cannot be on the screen.
bool Build(GuiManager* m) {
  // Drops keys still waiting from before, so that they do not act on the new panel.
  while (Input_GetKey()) {
  }
  Gadget* gadgets = m->top->gadgets;
  // Cleared before any record is prepared, so that Gui_AssignQuickKey starts with no button
  // holding a key.
  if (m->resetQuickKeys) {
    for (int i = 1; i <= gadgets[0].header.count; ++i)
      if (gadgets[i].kind == GADGET_BUTTON) gadgets[i].button.quickKey = 0;
  }
  Gadget& header = gadgets[0];
  // Tested before any art or surface is touched; a panel larger than the screen is refused, not
  // clipped.
  if (header.width > Env_GetScreenWidth() || header.height > Env_GetScreenHeight()) return false;
  // A second build without a free in between starts from fresh art and surfaces.
  Anm_FreeFile(header.header.panelArt);
  // PrepareFrameArt loads the panel art only when this is null, so a stale pointer would keep the
  // freed file in use.
  header.header.panelArt = nullptr;
  // Record 0 goes first because it loads the panel art the other records search. The count is read
  // afresh on each turn, since sliders append arrows during the loop, and those are visited as
  // well.
  for (int i = 0; i <= gadgets[0].header.count; ++i) PrepareRecord(m, i);
  Gfx_FreeSurface(header.header.surface);
  Gfx_FreeSurface(header.header.saveUnder);
  header.header.saveUnder = nullptr;
  header.header.surface = Gfx_CreateSurface(header.name, header.width, header.height);
  if (!header.header.surface) return false;
  // A null source is the screen. The negative offset brings the screen pixel at the panel's corner
  // to 0,0 of the surface, so the surface starts out as what lies behind the panel.
  Gfx_CopySurface(header.header.surface, nullptr, -header.xpos, -header.ypos);
  return true;
}

// Has to run between Build and Draw, while the panel surface still holds the bare screen. If the
// surface cannot be made, saveUnder stays null and Free restores nothing.
void MakeSaveUnder(Gadget& header) {
  header.header.saveUnder = Gfx_CreateSurface("SAVE UNDER", header.width, header.height);
  if (header.header.saveUnder) Gfx_CopySurface(header.header.saveUnder, header.header.surface, 0, 0);
}

// Buttons can be redrawn on their own, while panel frames and timed gadgets are drawn in every
// pass that reaches them. The header is not drawn here, since Draw paints it as the background.
bool DrawsInPass(uint8_t kind, uint32_t flags) {
  switch (kind) {
    case GADGET_BUTTON:
      return flags & (GUI_BUILD | GUI_DRAW_BUTTONS | GUI_REDRAW_ALL);
    case GADGET_LISTBOX:
    case GADGET_TEXTINPUT:
    case GADGET_SLIDER:
    case GADGET_LABEL:
    case GADGET_HOTAREA:
    case GADGET_PLACEHOLDER:
    case GADGET_PROGRESS:
      return flags & (GUI_BUILD | GUI_REDRAW_ALL);
    case GADGET_PANELFRAME:
    case GADGET_TIMED:
      return true;
    default:
      return false;
  }
}

// Runs ahead of the gadget's first drawing, and only for gadgets that are active at build time.
void ResetAfterBuild(GuiManager* m, int index) {
  switch (m->top->gadgets[index].kind) {
    case GADGET_LISTBOX:
      Gui_ResetListBox(m, index);
      break;
    case GADGET_SLIDER:
      Gui_ResetSlider(m, index);
      break;
    case GADGET_HOTAREA:
      Gui_ResetHotArea(m, index);
      break;
    case GADGET_PROGRESS:
      Gui_RestartProgressTimer(m, index);
      break;
    default:
      break;
  }
}

void DrawGadget(GuiManager* m, int index, uint32_t flags) {
  switch (m->top->gadgets[index].kind) {
    case GADGET_BUTTON: Gui_DrawButton(m, index); break;
    case GADGET_LISTBOX: Gui_DrawListBox(m, index); break;
    case GADGET_TEXTINPUT: Gui_DrawTextInput(m, index); break;
    case GADGET_SLIDER: Gui_DrawSlider(m, index); break;
    case GADGET_LABEL: Gui_DrawLabel(m, index); break;
    case GADGET_HOTAREA: Gui_DrawHotArea(m, index); break;
    case GADGET_PLACEHOLDER: Gui_DrawPlaceholder(m, index, flags); break;
    case GADGET_PROGRESS: Gui_DrawProgressBar(m, index); break;
    case GADGET_PANELFRAME: Gui_DrawPanelFrame(m, index, m->top->gadgets[index].header.backgroundArt); break;
    case GADGET_TIMED: Gui_DrawTimedGadget(m, index); break;
    default: break;
  }
}

void Draw(GuiManager* m, uint32_t flags) {
  GuiPanel* panel = m->top;
  Gadget* gadgets = panel->gadgets;
  if (flags & (GUI_BUILD | GUI_REDRAW_ALL)) {
    // A background surface takes the place of the header's frame art, and GUI_NO_BACKGROUND does
    // not hold it back.
    if (panel->background) {
      Gfx_CopySurface(gadgets[0].header.surface, panel->background, 0, 0);
    } else if (!(flags & GUI_NO_BACKGROUND)) {
      Gui_DrawPanelFrame(m, 0, gadgets[0].header.backgroundArt);
    }
  }
  if (!(flags & (GUI_BUILD | GUI_GADGETS_ONLY | GUI_REDRAW_ALL))) return;
  // Index order is drawing order, so a later gadget covers an earlier one where they overlap.
  for (int i = 1; i <= gadgets[0].header.count; ++i) {
    if (!gadgets[i].active) continue;
    if (flags & GUI_BUILD) ResetAfterBuild(m, i);
    if (DrawsInPass(gadgets[i].kind, flags)) DrawGadget(m, i, flags);
  }
  // The glow comes last, on top of the gadgets. A focus outside 1..count means none. When the
  // focus is not on a button, the active gadget named by crdefault glows as well; a name that is
  // not found gives -1 and is passed over.
  const int focus = panel->focus;
  if (focus >= 1 && focus <= gadgets[0].header.count && m->keysEnabled) {
    Gui_DrawFocusGlow(m, focus);
    const int enter = Gui_FindGadget(gadgets, gadgets[0].header.crdefault);
    if (gadgets[focus].kind != GADGET_BUTTON && enter > 0 && gadgets[enter].active) Gui_DrawFocusGlow(m, enter);
  }
}

void Free(GuiManager* m) {
  Gadget* gadgets = m->top->gadgets;
  Gadget& header = gadgets[0];
  // Puts the screen behind the panel back, at the header's present position; xpos and ypos must
  // therefore not change while the panel is up. A panel built with GUI_NO_SAVE_UNDER has nothing
  // to put back.
  if (header.header.saveUnder) {
    Gfx_CopySurface(nullptr, header.header.saveUnder, header.xpos, header.ypos);
    Gfx_FreeSurface(header.header.saveUnder);
    header.header.saveUnder = nullptr;
  }
  Gfx_FreeSurface(header.header.surface);
  header.header.surface = nullptr;
  for (int i = 0; i <= header.header.count; ++i) {
    Gadget& g = gadgets[i];
    // The same test under which PrepareRecord loaded ownArt; the two must stay in step.
    if (g.gadgetFlags & 1) {
      Anm_FreeFile(g.ownArt);
      g.ownArt = nullptr;
    }
    if (g.kind == GADGET_FONT) {
      Gfx_FreeFont(g.font.fontData);
      g.font.fontData = nullptr;
    }
    if (g.kind == GADGET_PICTURE) {
      Mem_Free(g.picture.pictureData);
      g.picture.pictureData = nullptr;
    }
  }
  Anm_FreeFile(header.header.panelArt);
  header.header.panelArt = nullptr;
}

}  // namespace

// Returns 1 when the pass was done, 0 without a panel or when the build failed. The order is
// fixed: placing first, because the screen copy uses the position, then building, drawing and
// freeing, so one call may combine them.
int Gui_BuildPanel(GuiManager* manager, uint32_t flags) {
  if (!manager || !manager->top) return 0;
  Gadget& header = manager->top->gadgets[0];
  PlaceHeader(&header, flags);
  if (flags & GUI_BUILD) {
    if (!Build(manager)) return 0;
    if (!(flags & GUI_NO_SAVE_UNDER)) MakeSaveUnder(header);
  }
  Draw(manager, flags);
  if (flags & GUI_FREE) Free(manager);
  return 1;
}

void Gui_DrawPanelFrame(GuiManager* manager, int index, AnmSequence* sequence) {
  if (!manager || !manager->top) return;
  Gadget* gadgets = manager->top->gadgets;
  Surface* surface = gadgets[0].header.surface;
  EnvRect r{};
  Gui_GetGadgetRect(gadgets, index, &r);
  if (!sequence) {
    sequence = CommonSequence(manager, "Listbox", false);
    if (!sequence) return;
    // The substitute border lies around the gadget, so the rectangle grows by 3 on each side.
    r = {r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
  }
  const int frames = Anm_SequenceFrameCount(sequence);
  if (frames < 1) return;
  if (frames < 2) {
    Anm_DrawFrame(surface, Anm_SequenceFrame(sequence, 0), 0, 0);
    return;
  }
  const int tileW = FrameWidth(sequence, 0), tileH = FrameHeight(sequence, 0);
  // The loops below step by the tile size and would never end with 0.
  if (tileW < 1 || tileH < 1) return;
  const int width = r.right - r.left + 1, height = r.bottom - r.top + 1;
  // Positions count from the surface origin for the panel, from the rectangle for a gadget.
  const int originX = index == 0 ? 0 : r.left, originY = index == 0 ? 0 : r.top;
  // Nine frames make the border: 0 to 2 the top row, 3 to 5 the middle, 6 to 8 the bottom. The
  // last row is set flush with the far edge and overlaps the one before: height 100 with tiles of
  // 32 draws at 0, 32, 64 and 68. Columns work alike. Frame 0 gives the step, so all frames should
  // share its size.
  for (int top = 0; top < height; top += tileH) {
    const bool lastRow = top + tileH >= height;
    const int row = top == 0 ? 0 : lastRow ? 6 : 3;
    const int y = lastRow ? height - tileH : top;
    for (int left = 0; left < width; left += tileW) {
      const bool lastColumn = left + tileW >= width;
      const int column = left == 0 ? 0 : lastColumn ? 2 : 1;
      const int x = lastColumn ? width - tileW : left;
      // Art with fewer than nine frames draws only the parts it has.
      if (AnmFrame* f = Anm_SequenceFrame(sequence, column + row)) Anm_DrawFrame(surface, f, originX + x, originY + y);
    }
  }
}

AnmSequence* Gui_FindArtSequence(GuiManager* manager, const char* name) {
  if (!manager->top) return CommonSequence(manager, name, false);
  return PanelOrCommon(manager, name);
}

// Sequences found in the old common art end with it, so a panel built from them needs building
// again.
void Gui_LoadCommonArt(GuiManager* manager, const char* name) {
  Gui_FreeCommonArt(manager);
  manager->commonArt = LoadArt(manager->artFolder, name, ".ANM");
}

void Gui_FreeCommonArt(GuiManager* manager) {
  Anm_FreeFile(manager->commonArt);
  manager->commonArt = nullptr;
}

// Fills the slot and makes the font current; when the file cannot be loaded both become null.
void Gui_LoadFont(GuiManager* manager, const char* name, int slot) {
  if (slot < 0 || slot >= kFontSlots) return;
  Gui_FreeFont(manager, slot);
  AnmFile* font = LoadArt(manager->artFolder, name, ".ANM");
  manager->fonts[slot] = font;
  manager->currentFont = font;
  if (!font || font->sequences.empty()) return;
  AnmSequence* glyphs = &font->sequences[0];
  // Glyph frames are numbered by character code. Every glyph moves by the height of 'I', so they
  // keep their places relative to each other; with an 'I' of 9 an originY of 0 becomes -9.
  const int lift = FrameHeight(glyphs, 'I');
  for (int i = 0; i < Anm_SequenceFrameCount(glyphs); ++i) {
    AnmFrame* f = Anm_SequenceFrame(glyphs, i);
    f->originY = int16_t(f->originY - lift);
  }
}

void Gui_FreeFont(GuiManager* manager, int slot) {
  if (slot < 0 || slot >= kFontSlots) return;
  Anm_FreeFile(manager->fonts[slot]);
  manager->fonts[slot] = nullptr;
  // Cleared whichever slot is freed, so a font in another slot must be made current again before
  // use.
  manager->currentFont = nullptr;
}

// Replaces the panel art for later lookups by name. Call it after the build, since Build drops the
// panel art and loads the file named after the header.
int Gui_LoadPanelArt(GuiManager* manager, const char* name) {
  if (!manager->top) return 0;
  GadgetHeaderPart& h = manager->top->gadgets[0].header;
  Anm_FreeFile(h.panelArt);
  h.panelArt = LoadArt(manager->artFolder, name, ".ANM");
  return h.panelArt ? 1 : 0;
}

// The buffer must hold as many bytes as the artFolder field, since the whole field is copied.
void Gui_GetArtFolder(const GuiManager* manager, char* buffer) {
  std::memcpy(buffer, manager->artFolder, sizeof manager->artFolder);
  buffer[sizeof manager->artFolder - 1] = '\0';
}

// For each colour of a, stores the index of the closest colour in b by the summed channel
// differences: (10,20,30) against (12,20,25) is 2 + 0 + 5 = 7.
void Gui_BuildNearestColourMap(const PaletteEntry* a, const PaletteEntry* b, uint8_t* map) {
  for (int i = 0; i < 256; ++i) {
    int best = 0, bestDistance = 1 << 30;
    for (int j = 0; j < 256; ++j) {
      const int d = std::abs(a[i].red - b[j].red) + std::abs(a[i].green - b[j].green) + std::abs(a[i].blue - b[j].blue);
      // Strictly less, so among equally close colours the lowest index wins.
      if (d < bestDistance) best = j, bestDistance = d;
    }
    map[i] = uint8_t(best);
  }
}

void Gui_SetPaletteRemap(GuiManager* manager, const PaletteEntry* display, const PaletteEntry* gui) {
  static_assert(sizeof(PaletteEntry) * 256 == sizeof manager->guiPalette);
  std::memcpy(manager->guiPalette, gui, sizeof manager->guiPalette);
  // The GUI palette is the source here: remap is indexed by GUI colour and gives the display
  // colour, the reverse of this function's parameter order.
  Gui_BuildNearestColourMap(gui, display, manager->remap);
}

// The buffer receives all 256 entries in their stored layout, so it must be as large as
// guiPalette.
void Gui_GetGuiPalette(const GuiManager* manager, uint8_t* buffer) {
  std::memcpy(buffer, manager->guiPalette, sizeof manager->guiPalette);
}
