/*
 * Draws the gadgets of the manager's top panel and turns mouse and key input into changes of their
 * state. Gadgets are records in one array: record 0 is the panel itself, with its surface and
 * count, and the gadgets follow from index 1, so a gadget is passed around by index. Drawing goes
 * to the panel's surface and marks the panel dirty; handlers that return an int give 1 when the
 * gadget is activated. A press makes a gadget the engaged one, its handler follows the held button
 * over later calls, and the release sets engaged back to -1. Gadgets with the same assoc number
 * work together, so that arrows move a slider, a list sizes its slider's knob and buttons release
 * one another.
 */
#include "ui/gui/gadget.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/keyboard.h"
#include "foundation/timers.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "graphics/surface.h"
#include "graphics/text.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/keys.h"
#include "ui/gui/manager.h"
#include "ui/gui/widgets.h"

namespace {

// Fixed GUI colours.
constexpr int kDarkEdge = 0, kUnderline = 2, kHotFill = 7, kTextCursor = 9, kBottomQuickKey = 10, kRowFrame = 12,
              kValueText = 15, kLightEdge = 17, kGrayedFill = 19, kFaceFill = 20;
// The two arrow attributes: 0x800 steps the group's slider up by one, 0x1000 without it steps
// down, as StepArrow tests only 0x800.
constexpr uint32_t kArrowAttribs = 0x800 | 0x1000;
// Ticks an arrow with attribute 0x2000 must be held before it repeats; from then on it steps at
// most once per tick.
constexpr int kArrowRepeatDelay = 15;
// Ticks between two steps of a list that scrolls while the button is held above or below it.
constexpr int kScrollInterval = 2;

// One pair of times serves all arrows, since a manager has a single engaged gadget.
uint32_t g_arrowPressTime = 0;  // when the held arrow was pressed
// Tick of the last step; a repeat needs a different tick, so several handler calls within one tick
// move the slider once.
uint32_t g_arrowLastStep = 0;

// Reads m->top without a test, so a panel has to be open; Valid checks that for an index.
Gadget* Records(GuiManager* m) { return m->top->gadgets; }
Surface* PanelSurface(GuiManager* m) { return m->top ? m->top->gadgets[0].header.surface : nullptr; }
// Looks the colour up in the manager's remap table. The mask keeps the index below 256, so only
// the low byte of k counts.
uint8_t Colour(const GuiManager* m, uint32_t k) { return m->remap[k & 0xFF]; }
// Right and bottom are inclusive: a gadget at x 10 with width 20 covers 10 to 29.
GfxRect RectOf(const Gadget& g) { return {g.xpos, g.ypos, g.xpos + g.width - 1, g.ypos + g.height - 1}; }
// Index 0 is refused because that record is the panel, while count itself is the last gadget's
// index.
bool Valid(GuiManager* m, int i) { return m->top && i > 0 && i <= m->top->gadgets[0].header.count; }

// The surface a gadget of the top panel draws on, with the panel marked for copying; null for an
// index outside the panel or a panel without a surface.
Surface* BeginDraw(GuiManager* m, int index) {
  if (!Valid(m, index)) return nullptr;
  m->top->dirty = 1;
  return PanelSurface(m);
}

// Gadget positions are relative to the panel, so the mouse is brought into the same space before
// any test.
int32_t MouseX(const GuiManager* m) { return m->mouse.x - m->top->gadgets[0].xpos; }
int32_t MouseY(const GuiManager* m) { return m->mouse.y - m->top->gadgets[0].ypos; }
bool Inside(const GuiManager* m, const GfxRect& r) {
  const int32_t x = MouseX(m), y = MouseY(m);
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}
bool MouseInside(const GuiManager* m, const Gadget& g) { return Inside(m, RectOf(g)); }

// Works on the pixels already on the surface, so it has to come after the gadget's art and text.
void Dim(Surface* s, const GfxRect& r) {
  Gfx_GrayRect(s, &r);
  Gfx_ShadeRect(s, &r, -20);
}

// The quick-key test every kind shares: the frame's key names the gadget's letter in either case.
bool QuickKeyHit(GuiManager* m, uint8_t quickKey, uint32_t key) {
  // The zero tests keep a gadget without a letter from matching a frame without a key, as 0 would
  // equal 0.
  if (!key || !quickKey || m->quickKeysEnabled != 1) return false;
  // While a text input has the focus, letters belong to the typing; with Alt held they still reach
  // the gadgets.
  if (Gui_FocusIsTextInput(m) && !Input_IsKeyDown(KEY_ALT)) return false;
  // toupper is defined only for unsigned char values and EOF, so larger key codes are turned away
  // first.
  if (key > 255 || std::toupper(int(key)) != std::toupper(int(quickKey))) return false;
  // A panel that takes keys has already taken this one from the ring.
  if (!m->top->takesKeys) Input_GetKey();
  return true;
}

// The pressing side of a handler: a left or right press inside engages the gadget.
bool Engage(GuiManager* m, int index, bool inside) {
  // An engaged gadget stays engaged wherever the mouse is, so a press can be followed outside the
  // gadget's rectangle.
  if (m->engaged == index) return true;
  if (!inside || !Gui_MouseDown(m, 3)) return false;
  m->engaged = index;
  m->hover = index;
  // Button 1 wins when both are down. The choice is kept because EngagedButton lets only button 1
  // advance a frame-cycling button.
  Gui_SetPressButton(m, Gui_MouseDown(m, 1) ? 1 : 2);
  return true;
}

// The text of the current stage: the stage texts lie NUL-separated in the text after the build.
const char* StageText(const GadgetButtonPart& b) {
  // Steps over one NUL per stage: with "Off", NUL, "On" in the buffer, stage 1 skips 4 bytes and
  // returns "On".
  const char* t = b.text;
  for (int s = 0; s < b.stage && s < b.stages; ++s) {
    // The search covers only what is left of the buffer, so a missing NUL gives an empty text and
    // not a read past the end.
    const char* end = static_cast<const char*>(std::memchr(t, 0, size_t(b.text + kGadgetTextLength - t)));
    if (!end || end + 1 >= b.text + kGadgetTextLength) return "";
    t = end + 1;
  }
  return t;
}

// Draws a line of text with its quick-key letter drawn again in its own colour and underlined.
void DrawQuickKeyLetter(GuiManager* m, Surface* s, const char* text, int32_t x, int32_t y, uint8_t quickKey,
                        int letterColour, int underlineColour) {
  if (!quickKey) return;
  // Marks the first occurrence in exactly this case, whereas QuickKeyHit accepts the key in either
  // case.
  const char* at = std::strchr(text, quickKey);
  if (!at) return;
  // Glyph widths differ, so the letter's place is measured: for "Save" with 'v' it is x plus the
  // width of "Sa".
  const std::string before(text, size_t(at - text));
  const char letter[2] = {*at, 0};
  const int32_t lx = x + Gui_TextWidth(before.c_str());
  const int32_t lw = Gui_TextWidth(letter);
  // A negative letter colour asks for the underline alone, which is how labels use this.
  if (letterColour >= 0) {
    Gfx_SetTextColours(Colour(m, uint32_t(letterColour)), Gfx_GetTextTransparentColour());
    Gui_DrawText(s, letter, lx, y, -1, 0);
  }
  // With a GUI font whose 'I' is 10 high the font height is 12, so the line lies at y + 11, one
  // row clear of the letter's last row at y + 9.
  const int32_t uy = y + Gui_FontHeight() - 1;
  if (lw > 0) Gfx_DrawLine(s, lx, uy, lx + lw - 1, uy, Colour(m, uint32_t(underlineColour)));
}

// Picks the frame from the button's state. A plain button's frames lie in runs of four from
// b.frame: up, pressed, grayed, grayed and pressed. With frame 8, status 1 draws 9, and status 1
// while grayed draws 8 + 3 = 11.
void DrawButtonArt(Surface* s, const Gadget& g) {
  const GadgetButtonPart& b = g.button;
  const int frames = Anm_SequenceFrameCount(g.art);
  const bool grayed = b.grayed & 1;
  int n;
  if (grayed) {
    // A grayed frame-cycling button shows the sequence's last frame; grayed stage and arrow
    // buttons keep their normal one and rely on the dimming in Gui_DrawButton.
    if (g.attribs & 0x100) n = frames - 1;
    else if (b.stages) n = b.stage;
    else if (g.attribs & kArrowAttribs) n = b.frame;
    else n = std::min(b.status + 2, frames - 1) + b.frame;
  } else if (b.status && b.stages < frames) {
    // A stage button's pressed picture is the last frame but one, whatever its stage. This needs
    // more frames than stages; otherwise the stage's own frame stays up during the press.
    n = b.stages ? frames - 2 : b.frame + b.status;
  } else {
    n = b.stages ? b.stage : b.frame;
  }
  const AnmFrame* f = Anm_SequenceFrame(g.art, n);
  if (!f) return;
  // With art, colorf is a light level and not a palette colour; 0 draws the frame as it is.
  if (g.colorf) Anm_DrawFrameLit(s, f, g.xpos, g.ypos, int(g.colorf));
  else Anm_DrawFrame(s, f, g.xpos, g.ypos);
}

// The face of a button that has no art. Grayed is tested before status, so a grayed button looks
// the same pressed or not.
void DrawButtonFace(GuiManager* m, Surface* s, const Gadget& g) {
  const GfxRect r = RectOf(g);
  if (g.button.grayed & 1)
    Gui_DrawBox2(s, &r, Colour(m, kDarkEdge), Colour(m, kGrayedFill), Colour(m, kGrayedFill));
  else if (g.button.status)
    Gui_DrawBox2(s, &r, Colour(m, kDarkEdge), Colour(m, kLightEdge), Colour(m, kFaceFill));
  else
    Gui_DrawBox2Inverse(s, &r, Colour(m, kDarkEdge), Colour(m, kLightEdge), Colour(m, kFaceFill));
}

void DrawButtonText(GuiManager* m, Surface* s, const Gadget& g) {
  const GadgetButtonPart& b = g.button;
  const char* text = b.stages ? StageText(b) : b.text;
  if (!text[0]) return;
  const bool pressed = b.status != 0;
  const int32_t tw = Gui_TextWidth(text), fh = Gui_FontHeight();
  int32_t y = g.ypos + (g.height - fh) / 2 + (pressed ? 1 : 0);
  int32_t x = g.xpos + (g.width - tw) / 2;
  // The first match wins: left, then right, then bottom, so these placements do not combine.
  // Bottom placement replaces y and with it the pixel that pressed text moves down.
  if (g.attribs & 0x1) x = g.xpos + 3;
  else if (g.attribs & 0x4) x = g.xpos + g.width - 3 - tw;
  else if (g.attribs & 0x20) y = g.ypos + g.height - fh - 2;
  Gui_DrawText(s, text, x, y, g.width, int32_t(g.colorf));
  // With neither 0x2 nor 0x20 set the quick key still works, but no letter is marked.
  if (g.attribs & 0x2)
    DrawQuickKeyLetter(m, s, text, x, y, b.quickKey, pressed ? kDarkEdge : int(g.colorf), pressed ? kDarkEdge : kUnderline);
  else if (g.attribs & 0x20)
    DrawQuickKeyLetter(m, s, text, x, y, b.quickKey, kBottomQuickKey, kBottomQuickKey);
}

// The slider an arrow button steps: the slider of its group.
int GroupSlider(GuiManager* m, const Gadget& arrow) {
  // The first slider in record order wins; -1 when the panel has none with this assoc.
  const Gadget* g = Records(m);
  for (int i = 1; i <= g[0].header.count; ++i)
    if (g[i].kind == GADGET_SLIDER && g[i].assoc == arrow.assoc) return i;
  return -1;
}

// Arrows and the mouse both move the knob through here, so clamping, redrawing, group sync and the
// callback stay in one order.
void MoveKnob(GuiManager* m, int slider, int target) {
  Gadget& g = Records(m)[slider];
  GadgetSliderPart& s = g.slider;
  // The outer max makes a range of 0 end at 0: min gives -1, then max gives 0.
  target = std::max(0, std::min(target, s.range - 1));
  // A knob held against an end does not move, so it is not redrawn or reported over and over.
  if (target == s.knobpos) return;
  s.knobpos = int16_t(target);
  m->top->dirty = 1;
  // Draws the track alone, because Gui_DrawSlider would first recompute knob size and range from
  // the group's list.
  Gui_DrawSliderTrack(m, slider);
  Gui_SyncGroup(m, slider);
  // Called last, so the callback finds the new position stored and the group already synced.
  if (s.changeCallback) s.changeCallback(m, s.callbackValue);
}

void StepArrow(GuiManager* m, const Gadget& arrow) {
  const int slider = GroupSlider(m, arrow);
  if (slider < 0) return;
  const GadgetSliderPart& s = Records(m)[slider].slider;
  const int step = (arrow.attribs & 0x800) ? 1 : -1;
  const int target = s.knobpos + step;
  // Positions run from 0 to range - 1: at knobpos 9 of range 10 a step up would be 10 and is
  // dropped.
  if (target < 0 || target > s.range - 1) return;
  MoveKnob(m, slider, target);
}

// A plain button looks pressed while held with the mouse inside and activates on a release inside.
// Arrows act during the hold instead and never return 1.
int PlainButtonHeld(GuiManager* m, int index, bool inside, bool pressedNow) {
  Gadget& g = Records(m)[index];
  GadgetButtonPart& b = g.button;
  const bool arrow = g.attribs & kArrowAttribs;
  if (Gui_MouseHeld(m, 3)) {
    b.status = inside ? 1 : 0;
    if (arrow) {
      const uint32_t now = Env_GetTicks();
      if (pressedNow) {
        // Both times start at the press: the first step comes at once, the first repeat no sooner
        // than 15 ticks later.
        g_arrowPressTime = g_arrowLastStep = now;
        StepArrow(m, g);
      } else if ((g.attribs & 0x2000) && now - g_arrowPressTime >= kArrowRepeatDelay && now != g_arrowLastStep) {
        // The unsigned difference from the press time stays right when the tick counter wraps. The
        // inside flag is not asked here, so a held arrow goes on stepping after the mouse has left
        // it.
        g_arrowLastStep = now;
        StepArrow(m, g);
      }
    }
    Gui_DrawButton(m, index);
    return 0;
  }
  m->engaged = -1;
  b.status = 0;
  Gui_ReleaseOtherButtons(m, index);
  if (inside && !arrow) {
    // Wraps after the last stage, so of 3 stages 2 goes to 0. It comes before the drawing, so that
    // the new stage's frame and text appear.
    if (b.stages) b.stage = uint8_t((b.stage + 1) % b.stages);
    Gui_DrawButton(m, index);
    return 1;
  }
  Gui_DrawButton(m, index);
  return 0;
}

// Chooses the press behaviour by attribute, the first match winning: 0x10 sets on the press, 0x40
// and 0x8 toggle on release, 0x100 cycles frames on the press, and the rest are plain buttons.
// pressedNow is true only in the call that took the press.
int EngagedButton(GuiManager* m, int index, bool inside, bool pressedNow) {
  Gadget& g = Records(m)[index];
  GadgetButtonPart& b = g.button;
  const bool held = Gui_MouseHeld(m, 3);
  if (g.attribs & 0x10) {
    if (!held && !pressedNow) {
      m->engaged = -1;
      return 0;
    }
    // The press itself decides, so the gadget lets go of the mouse at once and waits for no
    // release.
    m->engaged = -1;
    b.status = inside ? 1 : int16_t(m->pressedStatus);
    if (inside) Gui_ReleaseOtherButtons(m, index);
    Gui_DrawButton(m, index);
    return inside ? 1 : 0;
  }
  if (g.attribs & 0x40) {
    if (held) {
      b.status = inside ? 1 : 0;
      Gui_DrawButton(m, index);
      return 0;
    }
    m->engaged = -1;
    // The held branch has overwritten status with its preview, so the result comes from
    // pressedStatus, taken before the press: a release inside flips it, so a set button goes from
    // 1 to 0, and a release outside restores it.
    b.status = inside ? int16_t(!m->pressedStatus) : int16_t(m->pressedStatus);
    if (inside) Gui_ReleaseOtherButtons(m, index);
    Gui_DrawButton(m, index);
    return inside ? 1 : 0;
  }
  if (g.attribs & 0x8) {
    // Unlike the 0x40 kind this one shows no preview during the hold, so status is still the old
    // value and can be flipped directly below.
    if (held) return 0;
    m->engaged = -1;
    if (!inside) return 0;
    b.status = b.status ? 0 : 1;
    Gui_ReleaseOtherButtons(m, index);
    Gui_DrawButton(m, index);
    return 1;
  }
  if (g.attribs & 0x100) {
    m->engaged = -1;
    // Only a fresh press with button 1 counts; another button's press lets go without any change.
    if (!(pressedNow && inside && Gui_GetPressButton(m) == 1)) return 0;
    const int frames = Anm_SequenceFrameCount(g.art);
    // Here status is an offset into the frames and not a pressed flag: of 4 frames, 3 goes on to
    // 0. Without frames it is 0, since a modulo by zero is undefined.
    b.status = int16_t(frames > 0 ? (b.status + 1) % frames : 0);
    Gui_ReleaseOtherButtons(m, index);
    Gui_DrawButton(m, index);
    return 1;
  }
  return PlainButtonHeld(m, index, inside, pressedNow);
}

// An item's text up to its line end, with each '&' and the character after it left out: "&GOpen"
// followed by a newline gives "Open".
std::string ShownItemText(const char* item) {
  std::string out;
  for (const char* c = item; *c && *c != '\n'; ++c) {
    // An '&' that ends the line has no character to take with it and is shown.
    if (*c == '&' && c[1] && c[1] != '\n') {
      ++c;
      continue;
    }
    out += *c;
  }
  return out;
}

// Grayed either by a leading "&G" in the text or, in lists with attribute 0x800, by an item flag
// of exactly 1.
bool ItemGrayed(const Gadget& g, int item) {
  const char* text = Gui_ListItemText(g, item);
  if (text && text[0] == '&' && text[1] == 'G') return true;
  return (g.attribs & 0x800) && g.list.itemFlags && g.list.itemFlags[item] == 1;
}

// The panel's background picture (or the screen's) copied under the rectangle; false without one.
bool CopyBackgroundUnder(GuiManager* m, Surface* s, const GfxRect& r) {
  // The panel's own background goes before the screen's.
  Surface* bg = m->top->background ? m->top->background : m->screenBackground;
  if (!bg) return false;
  // A picture from the data may be smaller than the panel: only what it holds is copied.
  GfxRect clipped = r;
  clipped.left = std::max(clipped.left, 0);
  clipped.top = std::max(clipped.top, 0);
  clipped.right = std::min(clipped.right, bg->width - 1);
  clipped.bottom = std::min(clipped.bottom, bg->height - 1);
  // The picture does not reach under the rectangle, but there is one, so the answer stays true and
  // Gui_DrawListBox does not fall back to its frame art.
  if (clipped.left > clipped.right || clipped.top > clipped.bottom) return true;
  // Source and target are the same place, as the background is laid out in panel coordinates.
  const GfxPoint at{clipped.left, clipped.top};
  Gfx_BlitRect(s, bg, &clipped, &at);
  return true;
}

// A GUI font draws unless the gadget names a font gadget of its own.
struct GadgetFontScope {
  GuiManager* m;
  AnmFile* saved;
  // Gui_TextWidth, Gui_FontHeight and Gui_DrawText use the Gfx font only while currentFont is
  // null, so it is cleared when a font gadget was found. They ask Gui_GetManager, so m has to be
  // that same manager.
  GadgetFontScope(GuiManager* manager, int index) : m(manager), saved(manager->currentFont) {
    if (Gui_UseGadgetFont(Records(m), index) >= 0) m->currentFont = nullptr;
  }
  // Only currentFont is put back; the Gfx font chosen by Gui_UseGadgetFont stays set.
  ~GadgetFontScope() { m->currentFont = saved; }
};

void SelectListLine(GuiManager* m, int index, int line) {
  Gadget* g = Records(m);
  GadgetListBoxPart& l = g[index].list;
  const int16_t old = l.selected;
  // Clamped to the items first, then taken back if the item is grayed, so choosing a grayed line
  // leaves the selection as it was.
  l.selected = int16_t(std::max(0, std::min(line, l.itemCount - 1)));
  if (ItemGrayed(g[index], l.selected)) l.selected = old;
}

// The other lists of the group take the selection, each within its own items.
void ShareSelection(GuiManager* m, int index) {
  Gadget* g = Records(m);
  for (int i = 1; i <= g[0].header.count; ++i) {
    // An assoc of 0 means no group, so ungrouped lists do not share.
    if (i == index || g[i].kind != GADGET_LISTBOX || !g[index].assoc || g[i].assoc != g[index].assoc) continue;
    // A shorter list takes its last item: selection 7 becomes 4 in a list of 5, and 0 in an empty
    // one. The other lists are not redrawn here.
    g[i].list.selected = int16_t(std::min<int>(g[index].list.selected, std::max(0, g[i].list.itemCount - 1)));
  }
}

void ListScrollStep(GuiManager* m, int index, bool up, int visible) {
  Gadget& g = Records(m)[index];
  GadgetListBoxPart& l = g.list;
  const uint32_t now = Env_GetTicks();
  // Reading the difference as signed tells whether the time has come even after the tick counter
  // has wrapped.
  if (int32_t(now - uint32_t(l.nextScroll)) < 0) return;
  l.nextScroll = int32_t(now + kScrollInterval);
  const int16_t old = l.selected;
  if (up) {
    if (l.topLine > 0) --l.topLine;
    l.selected = l.topLine;
  } else {
    if (l.topLine < l.lastTopLine) ++l.topLine;
    l.selected = int16_t(std::min(l.topLine + visible - 1, l.itemCount - 1));
  }
  // A grayed item at the edge does not take the selection, though the list has scrolled all the
  // same.
  if (ItemGrayed(g, l.selected)) l.selected = old;
  Gui_DrawListBox(m, index);
  Gui_SyncGroup(m, index);
}

}  // namespace

// --- Text ------------------------------------------------------------------------------------

AnmFrame* Gui_GetGlyph(int character) {
  const GuiManager* m = Gui_GetManager();
  if (!m || !m->currentFont || m->currentFont->sequences.empty()) return nullptr;
  // A font's glyphs are the frames of its first sequence, indexed by character code.
  return Anm_SequenceFrame(&m->currentFont->sequences[0], character);
}

int32_t Gui_TextWidth(const char* text) {
  if (!text) return 0;
  const GuiManager* m = Gui_GetManager();
  if (!m || !m->currentFont) return Gfx_TextWidth(Gfx_GetFont(), text);
  int32_t width = 0;
  // Bytes are read as unsigned, since a plain char above 127 may be negative and would make a
  // wrong frame index.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (const AnmFrame* f = Gui_GetGlyph(*c)) width += f->width;
  return width;
}

int32_t Gui_FontHeight() {
  const GuiManager* m = Gui_GetManager();
  if (!m || !m->currentFont) return Gfx_GetFontHeight();
  const AnmFrame* f = Gui_GetGlyph('I');
  // A GUI font is as high as its 'I' plus 2, so even a font without that glyph has a height of 2.
  return (f ? f->height : 0) + 2;
}

void Gui_DrawText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t maxWidth, int32_t light) {
  const GuiManager* m = Gui_GetManager();
  if (!text) return;
  if (!m || !m->currentFont) {
    // The colours here come from Gfx_SetTextColours; light has no effect without a GUI font.
    Gfx_DrawText(surface, text, x, y, maxWidth);
    return;
  }
  int32_t left = maxWidth;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c < 32) continue;
    const AnmFrame* f = Gui_GetGlyph(*c);
    if (!f) continue;
    // A negative maxWidth means no limit. Otherwise the text is cut at a whole glyph: with
    // maxWidth 20 and glyphs 8 wide, two are drawn and 4 pixels stay empty.
    if (maxWidth >= 0 && f->width > left) break;
    if (*c != ' ') {
      if (light) Anm_DrawFrameLit(surface, f, x, y, light);
      else Anm_DrawFrame(surface, f, x, y);
    }
    x += f->width;
    left -= f->width;
  }
}

int32_t Gui_DrawWrappedText(Surface* surface, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t light) {
  if (!text) return y;
  // Words are gathered into a line until the next one would pass the width. The return value is
  // the y below the last line drawn, so more can be placed under it.
  const int32_t advance = Gui_FontHeight() + 2;
  const int32_t bottom = y + height;
  std::string line;
  auto flush = [&]() {
    // Only whole lines are drawn, and the callers stop at false. From y 0 with height 30 and
    // advance 14, lines land at 0 and 14; a third would end at 42.
    if (y + advance > bottom) return false;
    Gui_DrawText(surface, line.c_str(), x, y, width, light);
    y += advance;
    line.clear();
    return true;
  };
  const char* c = text;
  while (*c) {
    const char* end = c;
    while (*end && *end != ' ' && *end != '\r' && *end != '\n') ++end;
    const std::string word(c, size_t(end - c));
    // Two spaces in a row give an empty word that adds its own space, so inner runs keep their
    // width; spaces met while the line is empty are dropped.
    const std::string joined = line.empty() ? word : line + " " + word;
    // A word wider than the whole width is not split: it starts on an empty line, and the width
    // passed to Gui_DrawText limits it.
    if (!line.empty() && Gui_TextWidth(joined.c_str()) > width) {
      if (!flush()) return y;
      line = word;
    } else {
      line = joined;
    }
    // A break flushes even an empty line, so blank lines take up room. A carriage return with its
    // line feed counts as one break.
    if (*end == '\r' || *end == '\n') {
      if (!flush()) return y;
      if (end[0] == '\r' && end[1] == '\n') ++end;
    }
    c = *end ? end + 1 : end;
  }
  if (!line.empty()) flush();
  return y;
}

void Gui_SelectFont(int slot) {
  GuiManager* m = Gui_GetManager();
  // A slot outside 0 to 2 changes nothing. An empty slot makes currentFont null, which switches
  // the text functions to the Gfx font.
  if (m && slot >= 0 && slot < 3) m->currentFont = m->fonts[slot];
}

int Gui_UseGadgetFont(const Gadget* g, int index) {
  const GuiManager* m = Gui_GetManager();
  // fontnumber counts font gadgets from 0 in record order: with font gadgets at records 4 and 9,
  // fontnumber 1 means record 9.
  int ordinal = 0;
  for (int i = 1; i <= g[0].header.count; ++i) {
    if (g[i].kind != GADGET_FONT) continue;
    if (ordinal++ != g[index].fontnumber) continue;
    // A font gadget without data counts as found but leaves the Gfx font as it was.
    if (g[i].font.fontData) Gfx_SetFont(g[i].font.fontData);
    return i;
  }
  // No such font gadget: the default font is set if there is one, and -1 tells the caller to keep
  // its GUI font.
  if (m && m->defaultFont) Gfx_SetFont(m->defaultFont);
  return -1;
}

// --- Buttons ---------------------------------------------------------------------------------

void Gui_DrawButton(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  const Gadget& g = Records(m)[index];
  AnmFile* font = m->currentFont;
  // Attribute 0x8000 uses font slot 1 for this button's text alone; the former font is put back
  // after the text is drawn.
  if (g.attribs & 0x8000) m->currentFont = m->fonts[1];
  if (g.art) DrawButtonArt(s, g);
  else DrawButtonFace(m, s, g);
  // Sets only the Gfx font. currentFont is left alone here, so the gadget's own font shows when no
  // GUI font is current.
  Gui_UseGadgetFont(Records(m), index);
  DrawButtonText(m, s, g);
  m->currentFont = font;
  // Attribute 0x80000000 spares a plain button the dimming. Stage and arrow buttons are dimmed
  // regardless, because their grayed frame is normally the same as their normal one.
  const bool dims = !(g.attribs & 0x80000000u) || g.button.stages || (g.attribs & kArrowAttribs);
  if ((g.button.grayed & 1) && dims) Dim(s, RectOf(g));
}

int Gui_HandleButton(GuiManager* m, int index, uint32_t key) {
  Gadget& g = Records(m)[index];
  if (g.button.grayed & 1) return 0;
  const bool inside = MouseInside(m, g);
  const bool wasEngaged = m->engaged == index;
  if (!wasEngaged) {
    if (Engage(m, index, inside)) {
      // Has to be saved before EngagedButton overwrites status, since a release outside goes back
      // to it.
      m->pressedStatus = g.button.status;
      return EngagedButton(m, index, inside, true);
    }
    if (!QuickKeyHit(m, g.button.quickKey, key)) return 0;
    // A quick key does the work of press and release in one call, without engaging the gadget.
    // Buttons with neither 0x40 nor 0x10 keep their status and stage and are only reported as
    // activated.
    if (g.attribs & 0x40) g.button.status = g.button.status ? 0 : 1;
    if (g.attribs & 0x10) g.button.status = 1;
    if (g.attribs & (0x40 | 0x10)) Gui_DrawButton(m, index);
    Gui_ReleaseOtherButtons(m, index);
    return 1;
  }
  return EngagedButton(m, index, inside, false);
}

void Gui_ReleaseOtherButtons(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  Gadget* g = Records(m);
  const uint8_t group = g[index].assoc;
  if (!group) return;
  for (int i = 1; i <= g[0].header.count; ++i) {
    // Buttons already up are passed over, so only those that change are drawn again.
    if (i == index || g[i].kind != GADGET_BUTTON || g[i].assoc != group || !g[i].button.status) continue;
    g[i].button.status = 0;
    Gui_DrawButton(m, i);
  }
  m->top->dirty = 1;
}

void Gui_ChooseButtonArt(GuiManager* m, Gadget* b) {
  AnmFile* panelArt = m->top ? m->top->gadgets[0].header.panelArt : nullptr;
  // Art is looked up by the button's name, in the panel's own art and then in the common art; only
  // then does a stock sequence stand in.
  b->art = Anm_FindSequence(panelArt, b->name);
  if (!b->art) b->art = Anm_FindSequence(m->commonArt, b->name);
  if (!b->art) {
    char name[24];
    GadgetButtonPart& p = b->button;
    if (b->attribs & 0x80) {
      std::snprintf(name, sizeof name, "CHECKBOX");
    } else if (p.stages && (p.stages == 1 || (b->attribs & 0x4000))) {
      std::snprintf(name, sizeof name, "stagebuttn1");
      // A single stage becomes two, and 0x4000 records it, so a second call that finds 2 stages
      // still picks the same sequence.
      p.stages = 2;
      b->attribs |= 0x4000;
    } else if (p.stages) {
      std::snprintf(name, sizeof name, "stagebuttn%d", std::min<int>(p.stages, 4));
    } else {
      std::snprintf(name, sizeof name, "BUTTONS0");
    }
    b->art = Anm_FindSequence(m->commonArt, name);
    const int frames = Anm_SequenceFrameCount(b->art);
    // This writes to the common art itself, so the zeroed origins hold for every gadget drawing
    // from this sequence.
    for (int i = 0; i < frames; ++i)
      if (AnmFrame* f = Anm_SequenceFrame(b->art, i)) f->originX = f->originY = 0;
    int best = 1000;
    // Each fourth frame begins one button size, and the closest in width plus height wins: for a
    // 60 by 20 button, 64 by 20 (off by 4) beats 50 by 20 (off by 10). Ties keep the earlier
    // frame. If none is closer than 1000, p.frame keeps its value.
    for (int i = 0; i < frames; i += 4) {
      const AnmFrame* f = Anm_SequenceFrame(b->art, i);
      if (!f) continue;
      const int d = std::abs(f->width - b->width) + std::abs(f->height - b->height);
      if (d < best) best = d, p.frame = uint8_t(i);
    }
  }
  // The gadget takes on its frame's size, so the area that answers the mouse matches the picture.
  if (const AnmFrame* f = Anm_SequenceFrame(b->art, b->button.frame)) {
    b->width = int16_t(f->width);
    b->height = int16_t(f->height);
  }
}

// --- List boxes ------------------------------------------------------------------------------

const char* Gui_ListItemText(const Gadget& g, int n) {
  // Null outside the list, which Gui_DrawListBox takes as the end of the items.
  if (!g.list.items || n < 0 || n >= g.list.itemCount) return nullptr;
  return Env_SkipLines(g.list.items, n);
}

int Gui_ListLineHeight(GuiManager* m, int index) {
  // The height is read before the scope ends, so it is that of the list's own font, and the
  // manager's font is back on return.
  GadgetFontScope font(m, index);
  return Gui_FontHeight();
}

int Gui_ListVisibleLines(GuiManager* m, int index) {
  const Gadget& g = Records(m)[index];
  if (Gui_ListHasRows(g)) return Gui_ListVisibleRows(g);
  // Each line takes one pixel more than the font: height 102 with a font height of 9 gives 100 /
  // 10 = 10 lines.
  return (g.height - 2) / std::max(1, Gui_ListLineHeight(m, index) + 1);
}

bool Gui_ListHasRows(const Gadget& g) { return g.attribs & (kListPictureRows | kListFrameRows); }

const AnmFrame* Gui_ListRowPicture(const Gadget& g, int n) {
  if (n < 0 || n >= g.list.itemCount) return nullptr;
  // The attribute decides how rows is read: picture lists hold a pointer per row, which may be
  // null, frame lists one array of frames.
  if (g.attribs & kListPictureRows) {
    const GuiPictureRow* row = g.list.rows.pictures ? g.list.rows.pictures[n] : nullptr;
    return row ? row->picture : nullptr;
  }
  if (g.attribs & kListFrameRows) return g.list.rows.frames ? &g.list.rows.frames[n] : nullptr;
  return nullptr;
}

int Gui_ListRowHeight(const Gadget& g, int n) {
  // A set itemheight goes before the picture's height; a row with neither has height 0.
  if (g.list.itemheight > 0) return g.list.itemheight;
  const AnmFrame* f = Gui_ListRowPicture(g, n);
  return f ? f->height : 0;
}

int Gui_ListVisibleRows(const Gadget& g) {
  // Counts the whole rows from topLine on. Rows of 30, 40 and 50 in a list 100 high use 70 after
  // two and 120 after three, more than 98, so the answer is 2.
  int used = 0, rows = 0;
  for (int n = std::max<int>(g.list.topLine, 0); n < g.list.itemCount; ++n, ++rows) {
    used += Gui_ListRowHeight(g, n);
    if (used > g.height - 2) break;
  }
  return rows;
}

int Gui_ListLastTopRow(const Gadget& g) {
  // Goes back from the end while the rows still fit, which gives the topLine that shows the last
  // page. For rows of 30, 40 and 50 and height 100 the last two use 90, so the answer is 1; an
  // empty list gives 0.
  int first = g.list.itemCount, used = 0;
  while (first > 0) {
    used += Gui_ListRowHeight(g, first - 1);
    if (used > g.height - 2) break;
    --first;
  }
  return first;
}

namespace {

// The shown row under a panel y, by the rows' heights from topLine; below the last shown row the
// last one.
int RowAt(const Gadget& g, int32_t y) {
  int32_t top = g.ypos + 2;
  const int first = std::max<int>(g.list.topLine, 0), last = first + Gui_ListVisibleRows(g) - 1;
  // The last shown row is left out of the loop, as it also takes everything below it.
  for (int n = first; n < last; ++n) {
    top += Gui_ListRowHeight(g, n);
    if (y < top) return n;
  }
  // When no row is shown, last is first - 1 and the max still gives first.
  return std::max(first, last);
}

// Each row's picture stretched over the row, 2 pixels in from both sides of the list; shaded,
// framed and lightened by its flags and the selection.
void DrawRows(GuiManager* m, Surface* s, const Gadget& g) {
  // The right edge is inclusive: a list at x 0 with width 100 has rows from 2 to 97.
  const int32_t left = g.xpos + 2, right = g.xpos + g.width - 3;
  int32_t top = g.ypos + 2;
  const int first = std::max<int>(g.list.topLine, 0), end = first + Gui_ListVisibleRows(g);
  for (int n = first; n < end; ++n) {
    const int h = Gui_ListRowHeight(g, n);
    const GfxRect row{left, top, right, top + h - 1};
    top += h;
    if (h <= 0 || right < left) continue;
    if (const AnmFrame* f = Gui_ListRowPicture(g, n); f && f->width && f->height) {
      // A run-length frame cannot be stretched: it is drawn as it is.
      if (f->compressed) Anm_DrawFrame(s, f, left, row.top);
      else Anm_DrawFrameScaled(s, f, left, row.top, double(right - left + 1) / f->width, double(h) / f->height);
    }
    const uint8_t flags = g.list.itemFlags ? g.list.itemFlags[n] : 0;
    if (flags & 0x1) Gfx_ShadeRect(s, &row, -20);
    if (flags & 0x2) Gfx_DrawRect(s, &row, Colour(m, kRowFrame));
    if (n == g.list.selected) Gfx_ShadeRect(s, &row, 20);
  }
}

}  // namespace

void Gui_DrawListBox(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  const Gadget& g = Records(m)[index];
  const GfxRect r = RectOf(g);
  // Old lines are wiped by copying the background back; the list's frame art is drawn only where
  // there is no background.
  if (!CopyBackgroundUnder(m, s, r) && g.list.listArt) Gui_DrawPanelFrame(m, index, g.list.listArt);
  if (Gui_ListHasRows(g)) {
    DrawRows(m, s, g);
    return;
  }
  // Without attribute 0x10 a text list stops here, with its items not drawn.
  if (!(g.attribs & 0x10)) return;
  GadgetFontScope font(m, index);
  const int lineHeight = Gui_FontHeight();
  const int h = g.list.itemheight ? g.list.itemheight : lineHeight + 1;
  if (h <= 0) return;
  const bool listGrayed = g.attribs & 0x100;
  // Only whole lines are drawn, so a last line that would be cut off is left out.
  for (int n = 0; (n + 1) * h <= g.height - 2; ++n) {
    const int item = g.list.topLine + n;
    const char* raw = Gui_ListItemText(g, item);
    if (!raw) break;
    const std::string text = ShownItemText(raw);
    const GfxRect line{g.xpos + 2, g.ypos + 2 + n * h, g.xpos + g.width, g.ypos + 2 + (n + 1) * h};
    const int32_t tw = Gui_TextWidth(text.c_str());
    int32_t x = line.left;
    if (g.attribs & 0x4) x = line.right - tw;
    else if (g.attribs & 0x2) x = std::max(line.left, g.xpos + (g.width - tw) / 2);
    // A line more than 6 pixels higher than the font has its item wrapped inside it; a lower one
    // shows a single line.
    if (h > lineHeight + 6) Gui_DrawWrappedText(s, text.c_str(), x, line.top, g.width - 2, h, 0);
    else Gui_DrawText(s, text.c_str(), x, line.top, g.width - 2, 0);
    if (ItemGrayed(g, item))
      for (int level : {-19, -20, -21, -22}) Gfx_ShadeRect(s, &line, level);
    // The selection is lightened over the finished text, and not at all in a grayed list.
    if (!listGrayed && item == g.list.selected) Gfx_ShadeRect(s, &line, 30);
  }
}

int Gui_HandleListBox(GuiManager* m, int index) {
  Gadget& g = Records(m)[index];
  GadgetListBoxPart& l = g.list;
  // From here on the list has at least one item and the manager has no activated gadget.
  if (m->activated != -1 || l.itemCount <= 0) return 0;
  const int lh = std::max(1, Gui_ListLineHeight(m, index));
  const GfxRect area{g.xpos, g.ypos + 2, g.xpos + g.width - 1, g.ypos + g.height - 1 - 3};
  const bool rows = Gui_ListHasRows(g);
  const int visible = rows ? Gui_ListVisibleRows(g) : (g.height - 2) / lh;
  const bool inArea = Inside(m, area);
  const int offsetLine = (MouseY(m) - area.top) / lh;
  const int line = rows ? RowAt(g, MouseY(m)) : l.topLine + std::max(0, std::min(offsetLine, std::max(0, visible - 1)));
  if (inArea && Gui_MouseDoubleClick(m, 1)) {
    // Without 0x200 a double-click activates the list with the selection it has; with it, the line
    // under the mouse must first take the selection.
    if (!(g.attribs & 0x200)) return 1;
    const int16_t old = l.selected;
    SelectListLine(m, index, line);
    // Returns 0 when the line was refused: it is grayed, or the selection stayed although the line
    // is a different one. A double-click on the selected line still returns 1.
    return ItemGrayed(g, line) || (l.selected == old && line != old) ? 0 : 1;
  }
  if (!Engage(m, index, inArea)) return 0;
  if (!Gui_MouseHeld(m, 3)) {
    m->engaged = -1;
    // The choice falls on release, so moving out of the list before letting go drops it.
    if (!inArea) return 0;
    m->top->focus = index;
    const int16_t old = l.selected;
    SelectListLine(m, index, line);
    ShareSelection(m, index);
    if (l.selected != old) {
      Gui_DrawListBox(m, index);
      if (l.changeCallback) l.changeCallback(m, &g);
    }
    // Attribute 0x40 makes a single click activate the list; otherwise a redraw is asked for and
    // nothing is reported.
    if (g.attribs & 0x40) return 1;
    m->redrawRequest = 1;
    return 0;
  }
  // The button is still held. The area leaves out 2 pixels at the top and 3 at the bottom, so
  // scrolling already starts in those margins; inside it nothing happens until release.
  if (MouseY(m) < area.top) ListScrollStep(m, index, true, visible);
  else if (MouseY(m) > area.bottom) ListScrollStep(m, index, false, visible);
  return 0;
}

// --- Text inputs -----------------------------------------------------------------------------

void Gui_DrawTextInput(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  const Gadget& g = Records(m)[index];
  const GfxRect r = RectOf(g);
  if (g.attribs & 0x1) Gfx_FillRect(s, &r, Colour(m, kDarkEdge));
  else CopyBackgroundUnder(m, s, r);
  GadgetFontScope font(m, index);
  // colorf serves twice: as a palette colour for the Gfx font here, and as the light level for GUI
  // glyphs in the call below.
  Gfx_SetTextColours(Colour(m, g.colorf), Gfx_GetTextTransparentColour());
  Gui_DrawText(s, g.input.text, g.xpos, g.ypos + 3, g.width, int32_t(g.colorf));
  if (m->engaged != index) return;
  // The cursor belongs to the manager and not to this text, so it is clamped to the text's length;
  // strnlen stops at the buffer's end should there be no NUL. Cursor 2 in "abc" puts the line
  // after "ab".
  const std::string before(g.input.text, size_t(std::clamp<int32_t>(m->textCursor, 0, int32_t(strnlen(g.input.text, kGadgetTextLength)))));
  const int32_t cx = g.xpos + Gui_TextWidth(before.c_str());
  Gfx_DrawLine(s, cx, g.ypos + 3, cx, g.ypos + 3 + Gui_FontHeight() - 1, Colour(m, kTextCursor));
}

int Gui_HandleTextInput(GuiManager* m, int index, uint32_t key) {
  Gadget& g = Records(m)[index];
  if (m->engaged != index) {
    // This call only starts the input; keys are edited in later calls, once engaged names this
    // gadget.
    if (MouseInside(m, g) && Gui_MouseDown(m, 3)) Gui_StartTextInput(m, index);
    return 0;
  }
  Gfx_SetTextColours(Colour(m, g.colorf), Colour(m, g.colorb));
  const uint32_t last = Gui_EditTextStep(m, index, key);
  if (last == KEY_ENTER || last == KEY_ESCAPE) {
    m->engaged = -1;
    // Escape empties the text and does not bring the former one back; like Enter it ends the input
    // and returns 1.
    if (last == KEY_ESCAPE) g.input.text[0] = 0;
    // Drawn after engaged is cleared, so the cursor line disappears.
    Gui_DrawTextInput(m, index);
    return 1;
  }
  m->top->dirty = 1;
  return 0;
}

// --- Sliders ---------------------------------------------------------------------------------

namespace {

// Serves both as the drawn knob of a slider without art and as the hit area for all sliders. A
// horizontal one at x 0 with knobpos 20 and knobsize 10 covers x 21 to 30.
GfxRect KnobRect(const Gadget& g) {
  const GadgetSliderPart& s = g.slider;
  if (g.attribs & 0x1)
    return {g.xpos + s.knobpos + 1, g.ypos + 1, g.xpos + s.knobpos + s.knobsize, g.ypos + g.height - 2};
  return {g.xpos + 1, g.ypos + s.knobpos + 2, g.xpos + g.width - 2, g.ypos + s.knobpos + s.knobsize};
}

// Frames count from frameBase: 0 start, 1 middle, 2 end. A horizontal knob is the single frame 3,
// while a vertical one is put together from top 3, fill 4 and bottom 5, so it can take any length.
void DrawTrackArt(Surface* s, const Gadget& g) {
  const GadgetSliderPart& sl = g.slider;
  auto frame = [&](int n) { return Anm_SequenceFrame(sl.sliderArt, sl.frameBase + n); };
  const AnmFrame *start = frame(0), *middle = frame(1), *end = frame(2);
  if (!start || !middle || !end) return;
  if (g.attribs & 0x1) {
    Anm_DrawFrame(s, start, g.xpos, g.ypos);
    // The width test keeps an empty middle frame from looping forever. The last tile may run into
    // the end piece, which is therefore drawn after it.
    for (int x = g.xpos + start->width; middle->width > 0 && x < g.xpos + g.width - end->width; x += middle->width)
      Anm_DrawFrame(s, middle, x, g.ypos);
    Anm_DrawFrame(s, end, g.xpos + g.width - end->width, g.ypos);
    if (const AnmFrame* knob = frame(3)) {
      const int x = std::min<int>(g.xpos + sl.knobpos + 3, g.xpos + g.width - knob->width);
      Anm_DrawFrame(s, knob, x, g.ypos + (g.height - knob->height) / 2);
    }
    return;
  }
  Anm_DrawFrame(s, start, g.xpos, g.ypos);
  for (int y = g.ypos + start->height; middle->height > 0 && y < g.ypos + g.height - end->height; y += middle->height)
    Anm_DrawFrame(s, middle, g.xpos, y);
  Anm_DrawFrame(s, end, g.xpos, g.ypos + g.height - end->height);
  const AnmFrame *top = frame(3), *fill = frame(4), *bottom = frame(5);
  if (!top || !fill || !bottom) return;
  const int x = g.xpos + (g.width - top->width) / 2;
  const int y0 = g.ypos + sl.knobpos + 3;
  const int y1 = std::min<int>(y0 + sl.knobsize, g.ypos + g.height - 4);
  Anm_DrawFrame(s, top, x, y0);
  for (int y = y0 + top->height; fill->height > 0 && y < y1 - bottom->height; y += fill->height) Anm_DrawFrame(s, fill, x, y);
  // Placed from the knob's lower end and drawn last, so it covers a fill tile that ran too far.
  Anm_DrawFrame(s, bottom, x, y1 - bottom->height);
}

// The knob of a row list's slider is the shown share of the rows: a picture list counts every row
// as high as its first, a frame list as high as itemheight. A list of rows without height, or
// whose rows all fit, gives a knob as long as the slider, which cannot move.
void FollowRows(Gadget& slider, const Gadget& list) {
  GadgetSliderPart& s = slider.slider;
  const int64_t length = (slider.attribs & 0x1) ? slider.width : slider.height;
  const int64_t rowHeight = (list.attribs & kListPictureRows) ? Gui_ListRowHeight(list, 0) : list.list.itemheight;
  int64_t knob = length;
  // In a list 100 high with 10 rows of 30 and a slider 100 long, picture rows give 100 * 100 / 300
  // = 33. Frame rows count whole rows only: 3 * 100 / 10 = 30. The caller has ruled out an empty
  // list.
  if (rowHeight > 0 && (list.attribs & kListPictureRows)) knob = list.height * length / (list.list.itemCount * rowHeight);
  else if (rowHeight > 0) knob = (list.height / rowHeight) * length / list.list.itemCount;
  // Rows that all fit give more than the full length; cut back to it, they leave a range of 0.
  knob = std::clamp<int64_t>(knob, 0, length);
  s.knobsize = int16_t(knob);
  s.range = int16_t(length - knob);
}

// A list of the slider's group brings the knob in line with its items.
void FollowList(GuiManager* m, Gadget& slider) {
  const Gadget* g = Records(m);
  for (int i = 1; i <= g[0].header.count; ++i) {
    const Gadget& list = g[i];
    if (list.kind != GADGET_LISTBOX || !slider.assoc || list.assoc != slider.assoc) continue;
    // Keeps the knob as it was and avoids dividing by zero. Whatever happens below, the first list
    // of the group is the only one asked.
    if (list.list.itemCount <= 0) return;
    if (Gui_ListHasRows(list)) {
      FollowRows(slider, list);
      return;
    }
    if (!(list.attribs & 0x10)) return;
    const int lines = (list.height - 2) / std::max<int>(Gui_ListLineHeight(m, i) + 1, list.list.itemheight);
    GadgetSliderPart& s = slider.slider;
    // With 10 lines shown of 40 items and a slider 103 high the knob is 10 * 100 / 40 = 25 and the
    // range 103 - 25 - 3 = 75. The knob is at least 10 long, and a list that fits gets range 0,
    // which holds it at 0.
    s.knobsize = int16_t(std::max(10, lines * (slider.height - 3) / list.list.itemCount));
    s.range = int16_t(list.list.itemCount > lines ? slider.height - s.knobsize - 3 : 0);
    return;
  }
}

}  // namespace

void Gui_DrawSlider(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  // Knob size and range follow the list first, so this is the call to use after the list's items
  // have changed.
  FollowList(m, Records(m)[index]);
  Gui_DrawSliderTrack(m, index);
}

void Gui_DrawSliderTrack(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  const Gadget& g = Records(m)[index];
  const GadgetSliderPart& sl = g.slider;
  const GfxRect r = RectOf(g);
  if (sl.sliderArt) {
    DrawTrackArt(s, g);
  } else {
    Gui_DrawBox2(s, &r, Colour(m, kDarkEdge), Colour(m, kLightEdge), Colour(m, kFaceFill));
    const GfxRect knob = KnobRect(g);
    Gui_DrawBox2Inverse(s, &knob, Colour(m, kDarkEdge), Colour(m, kLightEdge), Colour(m, kFaceFill));
  }
  if (g.attribs & 0x4) {
    char text[kGadgetTextLength];
    // A text of its own goes first, then the position scaled to thick, then the bare position,
    // counted from 1 with attribute 0x8. Width 110, knobsize 10, thick 200 and knobpos 50 show 50
    // * 200 / 100 = 100; the width test prevents a division by zero.
    if (sl.text[0]) std::snprintf(text, sizeof text, "%s", sl.text);
    else if (sl.thick && g.width != sl.knobsize)
      std::snprintf(text, sizeof text, "%d", int(int64_t(sl.knobpos) * sl.thick / (g.width - sl.knobsize)));
    else std::snprintf(text, sizeof text, "%d", (g.attribs & 0x8) ? sl.knobpos + 1 : sl.knobpos);
    Gfx_SetTextColours(Colour(m, kValueText), Gfx_GetTextTransparentColour());
    Gui_DrawText(s, text, g.xpos + g.width + 2, g.ypos + 4, -1, 0);
  }
  // The value stands to the right of r and so is not dimmed.
  if ((g.attribs & 0x10) || sl.sliderGrayed) Dim(s, r);
}

void Gui_HandleSlider(GuiManager* m, int index) {
  Gadget& g = Records(m)[index];
  GadgetSliderPart& s = g.slider;
  if ((g.attribs & 0x10) || s.sliderGrayed) return;
  if (m->engaged != index) {
    if (!Engage(m, index, MouseInside(m, g))) return;
    // A press on the knob starts a drag; a press beside it makes the knob step towards the mouse
    // for as long as it is held.
    if (Inside(m, KnobRect(g))) {
      m->dragging = 1;
      m->dragStart = m->mouse;
      m->dragStartKnob = s.knobpos;
    }
  }
  if (!Gui_MouseHeld(m, 3)) {
    m->engaged = -1;
    m->dragging = 0;
    return;
  }
  const bool horizontal = g.attribs & 0x1;
  int target = s.knobpos;
  if (m->dragging) {
    // Measured from where the drag began and not from the last call, so a knob that was stopped at
    // an end meets the mouse again on the way back. Start 20 and a move of 15 give 35.
    target = m->dragStartKnob + (horizontal ? m->mouse.x - m->dragStart.x : m->mouse.y - m->dragStart.y);
  } else {
    const GfxRect knob = KnobRect(g);
    const int32_t at = horizontal ? MouseX(m) : MouseY(m);
    const int32_t lo = horizontal ? knob.left : knob.top, hi = horizontal ? knob.right : knob.bottom;
    // One step per call, ending when the knob lies under the mouse; MoveKnob holds the result
    // within the range.
    if (at < lo) --target;
    else if (at > hi) ++target;
  }
  MoveKnob(m, index, target);
}

// --- Labels ----------------------------------------------------------------------------------

void Gui_DrawLabel(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  Gadget& g = Records(m)[index];
  // Labels draw with font slot 1 and leave slot 0 selected at the end, whatever was current
  // before.
  Gui_SelectFont(1);
  // -1 asks for centring. The result is written back, so the mouse test uses it too: 100 wide in a
  // panel of 320 gives 110.
  if (g.xpos == -1) g.xpos = int16_t((m->top->gadgets[0].width - g.width) / 2);
  const GfxRect r = RectOf(g);
  if (g.colorb) Gfx_FillRect(s, &r, Colour(m, g.colorb));
  const bool fontGadget = Gui_UseGadgetFont(Records(m), index) >= 0;
  AnmFile* guiFont = m->currentFont;
  // Makes Gui_TextWidth measure with the Gfx font that is about to draw the text.
  if (fontGadget) m->currentFont = nullptr;
  const char* text = g.label.text;
  const int32_t tw = Gui_TextWidth(text);
  int32_t x = g.xpos;
  if (g.attribs & 0x4) x = g.xpos + g.width - tw;
  else if (g.attribs & 0x2) x = g.xpos + (g.width - tw) / 2;
  const int32_t y = g.ypos;
  if (fontGadget || !guiFont) {
    // The dark copy, 1 right and 3 down, goes first so that the text lies over its shadow.
    if (g.attribs & 0x8) {
      Gfx_SetTextColours(Colour(m, kDarkEdge), Gfx_GetTextTransparentColour());
      Gfx_DrawText(s, text, x + 1, y + 3, -1);
    }
    Gfx_SetTextColours(Colour(m, g.colorf), Gfx_GetTextTransparentColour());
    Gfx_DrawText(s, text, x, y, -1);
  } else if (g.height > 2 * Gui_FontHeight()) {
    // Only a label more than two font heights tall wraps; a lower one is drawn as one line without
    // a width limit.
    Gui_DrawWrappedText(s, text, x, y, g.width, g.height, int32_t(g.colorf));
  } else {
    Gui_DrawText(s, text, x, y, -1, int32_t(g.colorf));
  }
  // Comes before the font is put back, since the underline is measured in the font that drew the
  // text. A grayed label shows no underline.
  if (g.label.labelGrayed & 1) Dim(s, r);
  else DrawQuickKeyLetter(m, s, text, x, y, g.label.labelQuickKey, -1, kUnderline);
  m->currentFont = guiFont;
  Gui_SelectFont(0);
}

int Gui_HandleLabel(GuiManager* m, int index, uint32_t key) {
  Gadget& g = Records(m)[index];
  // Attribute 0x10 marks a label that takes neither mouse nor quick key.
  if (g.attribs & 0x10) return 0;
  const bool inside = MouseInside(m, g);
  if (m->engaged != index) {
    // The press reports nothing; a release inside does, so moving off the label cancels it.
    if (Engage(m, index, inside)) return 0;
    return QuickKeyHit(m, g.label.labelQuickKey, key) ? 1 : 0;
  }
  if (Gui_MouseHeld(m, 3)) return 0;
  m->engaged = -1;
  return inside ? 1 : 0;
}

// --- Hot areas, placeholders, timed animations, progress bars --------------------------------

void Gui_DrawHotArea(GuiManager* m, int index) {
  Surface* s = BeginDraw(m, index);
  if (!s) return;
  const Gadget& g = Records(m)[index];
  auto stretch = [&](const AnmFrame* f) {
    // A frame without width or height has no scale to compute and is not drawn.
    if (f->width && f->height)
      Anm_DrawFrameScaled(s, f, g.xpos, g.ypos, double(g.width) / f->width, double(g.height) / f->height);
  };
  if (const AnmFrame* f = Anm_SequenceFrame(g.hot.hotArt, g.hot.hotFrame)) {
    if (f->compressed) Anm_DrawFrame(s, f, g.xpos, g.ypos);
    else stretch(f);
  } else if (g.hot.hotPicture) {
    stretch(g.hot.hotPicture);
  } else {
    const GfxRect r = RectOf(g);
    Gfx_FillRect(s, &r, Colour(m, kHotFill));
  }
}

int Gui_HandleHotArea(GuiManager* m, int index) {
  GuiPanel* panel = m->top;
  Gadget& g = Records(m)[index];
  // Runs on every call, whether or not the mouse is near.
  if (g.hot.hotCallback) g.hot.hotCallback(m, &g);
  // Bit 0 of hotFlags lets the area take clicks. If the callback has changed the top panel, index
  // no longer means this gadget, so handling ends.
  if (!(g.hot.hotFlags & 1) || m->top != panel) return 0;
  const bool inside = MouseInside(m, g);
  if (m->engaged != index) {
    Engage(m, index, inside);
    return 0;
  }
  if (Gui_MouseHeld(m, 3)) return 0;
  m->engaged = -1;
  return inside ? 1 : 0;
}

void Gui_ResetHotArea(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  GadgetHotAreaPart& h = Records(m)[index].hot;
  // hotFlags stays, so the area goes on taking clicks as before; without art or picture it is
  // drawn as a plain fill.
  h.hotCallback = nullptr;
  h.hotArt = nullptr;
  h.hotPicture = nullptr;
  h.hotFrame = 0;
}

void Gui_DrawPlaceholder(GuiManager* m, int index, uint32_t buildFlags) {
  // Drawn only when the panel is built or redrawn as a whole.
  if (!Valid(m, index) || !(buildFlags & (GUI_BUILD | GUI_REDRAW_ALL))) return;
  const Gadget& g = Records(m)[index];
  Surface* s = PanelSurface(m);
  if (!s) return;
  const uint8_t c = Colour(m, g.colorf);
  const int32_t right = g.xpos + g.width - 1, bottom = g.ypos + g.height - 1;
  // The attributes can be combined: 0x1 the top edge, 0x2 the left edge, 0x4 the diagonal from top
  // left to bottom right.
  if (g.attribs & 0x1) Gfx_DrawLine(s, g.xpos, g.ypos, right, g.ypos, c);
  if (g.attribs & 0x2) Gfx_DrawLine(s, g.xpos, g.ypos, g.xpos, bottom, c);
  if (g.attribs & 0x4) Gfx_DrawLine(s, g.xpos, g.ypos, right, bottom, c);
  m->top->dirty = 1;
}

void Gui_DrawTimedGadget(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  const Gadget& g = Records(m)[index];
  m->top->dirty = 1;
  Surface* s = PanelSurface(m);
  const AnmFrame* f = g.timed.timedFrame;
  if (!s || !f) return;
  // Each frame is shifted by its own origin, so frames with different origins still land in their
  // places.
  const int32_t x = g.xpos + f->originX, y = g.ypos + f->originY;
  // Read as signed, so 0 and negative values draw the frame unlit.
  if (int32_t(g.colorf) > 0) Anm_DrawFrameLit(s, f, x, y, int(g.colorf));
  else Anm_DrawFrame(s, f, x, y);
  if (g.timed.timedGrayed & 1) {
    const GfxRect r = RectOf(g);
    Gfx_ShadeRect(s, &r, -28);
  }
}

void Gui_DrawProgressBar(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  const Gadget& g = Records(m)[index];
  const GadgetProgressPart& p = g.progress;
  m->top->dirty = 1;
  // In a panel without a surface the bar goes onto the screen's background picture.
  Surface* s = PanelSurface(m) ? PanelSurface(m) : m->screenBackground;
  if (!s) return;
  Gui_SelectFont(1);
  const GfxRect face{g.xpos, g.ypos, g.xpos + g.width, g.ypos + g.height};
  Gui_DrawBox2Inverse(s, &face, Colour(m, kDarkEdge), Colour(m, kLightEdge), Colour(m, kFaceFill));
  const GfxRect inner{face.left + 2, face.top + 2, face.right - 2, face.bottom - 2};
  // colorb and colorf are used here as they stand, not through the manager's remap table as the
  // frame colours are.
  Gfx_FillRect(s, &inner, uint8_t(g.colorb));
  const int64_t innerWidth = inner.right - inner.left + 1;
  // The value is held between 0 and fullScale and multiplied in 64 bits: 30 of 120 over 100 pixels
  // fills 25. A fullScale of 0 or less leaves the bar empty.
  const int64_t filled = p.fullScale > 0 ? int64_t(std::clamp(p.value, 0, p.fullScale)) * innerWidth / p.fullScale : 0;
  if (filled > 0) {
    const GfxRect done{inner.left, inner.top, int32_t(inner.left + filled - 1), inner.bottom};
    Gfx_FillRect(s, &done, uint8_t(g.colorf));
  }
  if (p.showNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(p.value));
    const int32_t x = g.xpos + (g.width - Gui_TextWidth(text)) / 2;
    Gui_DrawText(s, text, x, g.ypos + (g.height - Gui_FontHeight()) / 2, -1, 0);
  }
  Gui_SelectFont(0);
}

void Gui_StepProgressBar(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  GadgetProgressPart& p = Records(m)[index].progress;
  p.value += int32_t(p.stepAmount);
  // The last step stops at the full scale: 95 plus 10 of 100 becomes 100 and clears running.
  if (p.value >= p.fullScale) {
    p.value = p.fullScale;
    p.running = 0;
  }
  // Restarted for a finished bar as well; running is what marks it as done.
  Gui_RestartProgressTimer(m, index);
  Gui_DrawProgressBar(m, index);
}

void Gui_RestartProgressTimer(GuiManager* m, int index) {
  if (!Valid(m, index)) return;
  GadgetProgressPart& p = Records(m)[index].progress;
  // Counted from now and not from the time the step was due, so a late step moves the following
  // ones back.
  p.nextStep = int32_t(Env_GetTicks() + uint32_t(p.stepInterval));
}

void Gui_DrawFocusGlow(GuiManager* m, int index) {
  if (!m->top) return;
  m->redrawRequest = 1;
  Gadget* g = Records(m);
  for (int i = 1; i <= g[0].header.count; ++i)
    if (g[i].kind == GADGET_TEXTINPUT) g[i].colorf = 0;
  // All text inputs have lost their highlight by now, so an index outside the panel, such as 0,
  // just clears the focus look.
  if (!Valid(m, index)) return;
  Gadget& gad = g[index];
  if (gad.kind == GADGET_TEXTINPUT) {
    // For a text input the glow is its text colour, not a frame around it.
    gad.colorf = 30;
    return;
  }
  if (gad.kind == GADGET_LABEL || gad.kind == GADGET_LISTBOX) return;
  Surface* s = PanelSurface(m);
  if (!s) return;
  // Six frames of one light level each, every one a pixel further out and weaker: 31 next to the
  // gadget, 6 at a distance of 6. They lie outside its rectangle.
  const int levels[6] = {31, 28, 24, 19, 13, 6};
  GfxRect r = RectOf(gad);
  for (int level : levels) {
    r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    Gfx_DrawLightRect(s, &r, level);
  }
  m->top->dirty = 1;
}
