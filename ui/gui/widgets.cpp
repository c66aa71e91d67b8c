/*
 * Implements text editing, wrapping and truncation, blinking words, bevelled boxes and the palette
 * picker for the top panel. An edit starts with Gui_BeginTextEdit, which places the manager's one
 * shared text cursor; Gui_EditTextStep then feeds keys through EditKey to Insert or Paste and
 * redraws. Blinking words live in a table that Gui_InitBlinkWords must create before words are
 * added, and Gui_DrawBlinkWords advances them as it draws. The picker functions find their gadgets
 * by name in the top panel, and text is measured in either the current font or a gadget's font.
 */
#include "ui/gui/widgets.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/keyboard.h"
#include "foundation/memory.h"
#include "foundation/timers.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "graphics/text.h"
#include "platform/clipboard.h"
#include "ui/gui/access.h"
#include "ui/gui/art.h"
#include "ui/gui/gadget.h"

namespace {

// None of these codes lies in 32 to 127, the range Insert accepts as characters, so a command key
// cannot be mistaken for text.
constexpr uint32_t kKeyBackspace = 8, kKeyEscape = 27, kKeyPaste = 191, kKeyInsert = 238, kKeyDelete = 239,
                   kKeyHome = 240, kKeyEnd = 241, kKeyLeft = 244, kKeyRight = 246;
constexpr int kCellSize = 8;

// Index 0 is refused because it is the header record. Callers that get a gadget back may rely on
// manager->top being set.
Gadget* TopGadget(GuiManager* m, int index) {
  Gadget* gadgets = m && m->top ? m->top->gadgets : nullptr;
  return gadgets && index >= 1 && index <= gadgets[0].header.count ? &gadgets[index] : nullptr;
}

// The characters a text input takes: at most its maxchars, never past its field.
int InputLimit(const Gadget& g) {
  // The upper bound leaves a byte for the terminating NUL: a maxchars of 200 gives 127 in the
  // 128-byte field.
  const int m = g.input.maxchars;
  return m < 0 ? 0 : m > kGadgetTextLength - 1 ? kGadgetTextLength - 1 : m;
}

// std::isalnum is defined only for unsigned char values and EOF; Insert drops keys outside 32 to
// 127 before calling this.
bool NameCharacter(uint32_t key) {
  return std::isalnum(int(key)) || key == ' ' || key == '\'' || key == '_';
}

// Replaces the whole text instead of inserting at the cursor, then trims characters from the end
// until the rest fits the gadget's width.
void Paste(GuiManager* m, Gadget& g) {
  const std::string clip = Clipboard_GetText();
  const int limit = InputLimit(g) - 1;
  // The sign is tested before the cast, since a limit of -1 would turn into a huge size_t.
  const size_t take = limit > 0 ? (clip.size() < size_t(limit) ? clip.size() : size_t(limit)) : 0;
  std::memcpy(g.input.text, clip.data(), take);
  g.input.text[take] = '\0';
  size_t length = std::strlen(g.input.text);  // the clipboard's text may hold a NUL
  while (length > 0 && Gui_TextWidth(g.input.text) > g.width) g.input.text[--length] = '\0';
  // The cursor moves only if the new text ends before it.
  if (m->textCursor > int32_t(length)) m->textCursor = int32_t(length);
}

void Insert(GuiManager* m, Gadget& g, uint32_t key) {
  char* text = g.input.text;
  const int length = int(std::strlen(text));
  if (length >= InputLimit(g) || key < 32 || key >= 128) return;
  if ((g.attribs & 0x2u) && !NameCharacter(key)) return;
  // The width is tried on a copy with the character at the end, so a key that does not fit leaves
  // the field and cursor untouched.
  std::string wider(text);
  wider += char(key);
  if (Gui_TextWidth(wider.c_str()) > g.width - 4) return;
  const int at = m->textCursor < 0 ? 0 : m->textCursor > length ? length : m->textCursor;
  // The tail moves together with its NUL. With "abd" and the cursor at 2, two bytes shift right,
  // 'c' goes in at 2, and the text is "abcd" with the cursor at 3.
  std::memmove(text + at + 1, text + at, size_t(length - at + 1));
  text[at] = char(key);
  m->textCursor = at + 1;
}

void EditKey(GuiManager* m, Gadget& g, uint32_t key) {
  char* text = g.input.text;
  const int length = int(std::strlen(text));
  int& cursor = m->textCursor;
  // The text may have become shorter since the cursor was set; a position past the end would give
  // the moves below a wrong byte count.
  if (cursor > length) cursor = length;
  switch (key) {
    case kKeyBackspace:
      if (cursor > 0) {
        --cursor;
        // The cursor has already stepped back, so the count includes the NUL: "abc" with the
        // cursor at 2 moves "c" and its NUL to 1, leaving "ac".
        std::memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
      }
      break;
    case kKeyDelete:
      // At the end of the text there is nothing to remove, and cursor + 1 would lie beyond the
      // NUL.
      if (cursor < length) std::memmove(text + cursor, text + cursor + 1, size_t(length - cursor));
      break;
    case kKeyHome: cursor = 0; break;
    case kKeyEnd: cursor = length; break;
    case kKeyLeft: if (cursor > 0) --cursor; break;
    case kKeyRight: if (cursor < length) ++cursor; break;
    case kKeyPaste:
    case kKeyInsert: Paste(m, g); break;
    default: Insert(m, g, key); break;
  }
}

// Any index but -1 needs an open panel. The gadget's font is selected and not put back here, so
// later drawing must choose its own font.
int32_t Measure(GuiManager* m, const char* text, int index) {
  if (index == -1) return Gui_TextWidth(text);
  Gui_UseGadgetFont(m->top->gadgets, index);
  return Gfx_TextWidth(Gfx_GetFont(), text);
}

// Reversed ends are skipped, so a rectangle too small for an inner stroke simply loses that
// stroke.
void Line(Surface* s, int x0, int y0, int x1, int y1, uint8_t colour) {
  if (x1 >= x0 && y1 >= y0) Gfx_DrawLine(s, x0, y0, x1, y1, colour);
}

// Colour a takes the top and left edges with the top right and bottom left corners; b starts one
// pixel in, so no pixel of a normal box is drawn in both.
void Edges1(Surface* s, const GfxRect& r, uint8_t a, uint8_t b) {
  Line(s, r.left, r.top, r.right, r.top, a);
  Line(s, r.left, r.top, r.left, r.bottom, a);
  Line(s, r.right, r.top + 1, r.right, r.bottom, b);
  Line(s, r.left + 1, r.bottom, r.right, r.bottom, b);
}

// A non-null result also proves that a panel is open, which the grid functions rely on when they
// use manager->top.
Gadget* ColourGrid(GuiManager* m) { return m->top ? Gui_FindGadgetRecord(m->top->gadgets, "COLS") : nullptr; }

}  // namespace

void Gui_BeginTextEdit(GuiManager* manager, int index, char* text, int maxchars, int clear) {
  // Text over the limit is dropped whole, not shortened: "abcdef" with a maxchars of 5 starts as
  // an empty field.
  if (clear || int(std::strlen(text)) > maxchars) text[0] = '\0';
  manager->textCursor = int32_t(std::strlen(text));
  if (TopGadget(manager, index)) Gui_DrawTextInput(manager, index);
}

uint32_t Gui_EditTextStep(GuiManager* manager, int index, uint32_t key) {
  Gadget* g = TopGadget(manager, index);
  if (!g || g->kind != GADGET_TEXTINPUT) return 0;
  uint32_t last = 0;
  // A panel that takes keys starts with the key passed in, and a 0 there ends the step without
  // reading the input. Otherwise the argument is ignored and the first key is read here. Both then
  // read on until Input_GetKey gives 0.
  for (uint32_t k = manager->top->takesKeys ? key : Input_GetKey(); k; k = Input_GetKey()) {
    last = k;
    // Escape is returned without being applied, and keys behind it stay unread.
    if (k == kKeyEscape) break;
    EditKey(manager, *g, k);
  }
  if (last) Gui_DrawTextInput(manager, index);
  return last;
}

// A line is measured only when a space, hyphen or newline ends a word, and a word with no earlier
// break on its line is kept whole. At 8 pixels a character and width 40, "aa bb cc" reaches 40
// after "aa bb", so it is cut back to "aa" and becomes "aa\r\nbb cc". The caller owns the returned
// block, which is null for null text or a failed allocation.
char* Gui_WordWrap(GuiManager* manager, const char* text, int width, int index) {
  if (!text) return nullptr;
  std::string out;
  size_t lineStart = 0;
  size_t breakAt = std::string::npos;  // the line's last space or hyphen: in out, and in text
  size_t breakSource = 0;
  // A byte of 0xFF ends the text just as a NUL does.
  for (size_t i = 0; text[i] && uint8_t(text[i]) != 0xFF; ++i) {
    const char c = text[i];
    if (c == '\n' || c == ' ' || c == '-') {
      if (breakAt != std::string::npos && Measure(manager, out.c_str() + lineStart, index) >= width) {
        out.resize(breakAt);
        out += "\r\n";
        lineStart = out.size();
        breakAt = std::string::npos;
        // The loop's increment then steps past the break character, so the new line begins with
        // the next word.
        i = breakSource;  // copying resumes after the break
        continue;
      }
      if (c == '\n') {
        out += c;
        lineStart = out.size();
        // Forgetting the break keeps a later wrap from cutting back across this newline.
        breakAt = std::string::npos;
        continue;
      }
      // Recorded before the character is appended, so resizing to this position removes the
      // character as well.
      breakAt = out.size();
      breakSource = i;
    }
    out += c;
  }
  char* result = static_cast<char*>(Mem_Alloc("WordWrap", out.size() + 1));
  if (result) std::memcpy(result, out.c_str(), out.size() + 1);
  return result;
}

// With the dots at least three characters go first, so that the text never grows past its
// buffer (the dots can be narrower than the letters they replace).
void Gui_TruncateText(GuiManager* manager, char* text, int width, int index, int ellipsis) {
  // Text strictly narrower than width is left as it is.
  if (!text || Measure(manager, text, index) < width) return;
  const int dots = ellipsis ? Measure(manager, "...", index) : 0;
  const size_t original = std::strlen(text);
  size_t length = original;
  // At 8 pixels a character, "abcdefgh" with width 50 and dots of 24 shrinks to "abc", giving
  // "abc..." at 48 pixels. Text of one or two characters that is too wide ends up empty, without
  // dots.
  while (length > 0 && (Measure(manager, text, index) + dots > width || (ellipsis && original - length < 3))) {
    text[--length] = '\0';
  }
  if (ellipsis && original - length >= 3) std::memcpy(text + length, "...", 4);
}

// Any earlier table is dropped with its words. A count below 1 leaves no table and blinking off.
void Gui_InitBlinkWords(GuiManager* manager, int count) {
  Gui_FreeBlinkWords(manager);
  if (count < 1) return;
  manager->blinkWords = static_cast<BlinkWord*>(Mem_AllocZeroed(size_t(count), sizeof(BlinkWord)));
  if (!manager->blinkWords) return;
  manager->blinkCount = count;
  // The zeroed entries already count as free, but a font gadget of 0 would be taken as an index,
  // so "none" has to be set.
  manager->blinkWords[0].blinkFontGadget = -1;
  manager->blinkEnabled = 1;
}

// The count is cleared along with the pointer because adding, removing and clearing words check
// only the count before touching the table.
void Gui_FreeBlinkWords(GuiManager* manager) {
  Mem_Free(manager->blinkWords);
  manager->blinkWords = nullptr;
  manager->blinkCount = 0;
  manager->blinkEnabled = 0;
}

void Gui_PauseBlink(GuiManager* manager) {
  if (manager->blinkWords) manager->blinkEnabled = 0;
}

// Change times are not moved on by a pause, so an overdue word switches colour at the first draw
// after it.
void Gui_ResumeBlink(GuiManager* manager) {
  if (manager->blinkWords) manager->blinkEnabled = 1;
}

// The setting sits in entry 0 but applies to the whole table; adding or clearing words leaves it
// alone.
void Gui_SetBlinkFont(GuiManager* manager, int index) {
  if (manager->blinkWords) manager->blinkWords[0].blinkFontGadget = index;
}

// Takes the lowest free entry and returns 1, or 0 when the table is full or absent. Text beyond
// 127 characters is cut, and empty or null text leaves the entry free.
int Gui_AddBlinkWord(GuiManager* manager, const char* text, int x, int y, int colourA, int colourB, float periodA,
                     float periodB) {
  for (int i = 0; i < manager->blinkCount; ++i) {
    BlinkWord& w = manager->blinkWords[i];
    if (w.blinkText[0]) continue;
    std::snprintf(w.blinkText, sizeof w.blinkText, "%s", text ? text : "");
    w.blinkX = x, w.blinkY = y;
    w.blinkColourA = colourA, w.blinkColourB = colourB;
    w.blinkPeriodA = periodA, w.blinkPeriodB = periodB;
    w.blinkPhase = 0;
    // Periods are in seconds: 0.5 at a tick rate of 60 puts the first change 30 ticks ahead.
    w.blinkNext = float(Env_GetTicks()) + periodA * float(Env_GetTickRate());
    return 1;
  }
  return 0;
}

void Gui_RemoveBlinkWord(GuiManager* manager, int entry) {
  if (entry >= 0 && entry < manager->blinkCount) manager->blinkWords[entry].blinkText[0] = '\0';
}

void Gui_ClearBlinkWords(GuiManager* manager) {
  for (int i = 0; i < manager->blinkCount; ++i) manager->blinkWords[i].blinkText[0] = '\0';
}

void Gui_DrawBlinkWords(GuiManager* manager) {
  if (!manager->blinkEnabled || !manager->blinkWords || !manager->top) return;
  Gadget* gadgets = manager->top->gadgets;
  const int fontGadget = manager->blinkWords[0].blinkFontGadget;
  // Selected once for all words; with -1 they use whatever font is current.
  if (fontGadget != -1) Gui_UseGadgetFont(gadgets, fontGadget);
  const float now = float(Env_GetTicks()), rate = float(Env_GetTickRate());
  for (int i = 0; i < manager->blinkCount; ++i) {
    BlinkWord& w = manager->blinkWords[i];
    if (!w.blinkText[0]) continue;
    if (now > w.blinkNext) {
      w.blinkPhase ^= 1;
      // Counted from now instead of from the missed time, so a long gap causes one switch and not
      // a burst of them.
      w.blinkNext = now + rate * (w.blinkPhase ? w.blinkPeriodB : w.blinkPeriodA);
    }
    Gfx_SetTextColours(w.blinkPhase ? w.blinkColourB : w.blinkColourA, Gfx_GetTextTransparentColour());
    Gfx_DrawText(gadgets[0].header.surface, w.blinkText, w.blinkX, w.blinkY, -1);
  }
}

// The inner strokes are shortened so that the colours meet along a diagonal. In a box from 0 to 9,
// a owns (9,0) and (8,1) while b owns (9,1) and (8,2).
void Gui_DrawEdges2(Surface* s, const GfxRect* r, uint8_t a, uint8_t b) {
  Line(s, r->left, r->top, r->right, r->top, a);
  Line(s, r->left, r->top + 1, r->right - 1, r->top + 1, a);
  Line(s, r->left, r->top, r->left, r->bottom, a);
  Line(s, r->left + 1, r->top, r->left + 1, r->bottom - 1, a);
  Line(s, r->right, r->top + 1, r->right, r->bottom, b);
  Line(s, r->right - 1, r->top + 2, r->right - 1, r->bottom, b);
  Line(s, r->left + 1, r->bottom, r->right, r->bottom, b);
  Line(s, r->left + 2, r->bottom - 1, r->right, r->bottom - 1, b);
}

void Gui_DrawEdges2Inverse(Surface* s, const GfxRect* r, uint8_t a, uint8_t b) { Gui_DrawEdges2(s, r, b, a); }

void Gui_DrawBox2(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  // The fill covers the whole rectangle, edges included, so it must come before the edges.
  Gfx_FillRect(s, r, fill);
  Gui_DrawEdges2(s, r, a, b);
}

void Gui_DrawBox2Inverse(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  Gui_DrawBox2(s, r, b, a, fill);
}

void Gui_DrawBox1(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  Gfx_FillRect(s, r, fill);
  Edges1(s, *r, a, b);
}

void Gui_DrawBox1Inverse(Surface* s, const GfxRect* r, uint8_t a, uint8_t b, uint8_t fill) {
  Gui_DrawBox1(s, r, b, a, fill);
}

void Gui_DrawTextInputBar(GuiManager* manager, int index) {
  const Gadget* g = TopGadget(manager, index);
  if (!g || g->kind != GADGET_TEXTINPUT) return;
  const AnmSequence* art = g->input.inputArt;
  const AnmFrame *left = Anm_SequenceFrame(art, 0), *middle = Anm_SequenceFrame(art, 1),
                 *right = Anm_SequenceFrame(art, 2);
  // A middle frame of zero width would keep the tiling loop below from ever advancing.
  if (!left || !middle || !right || middle->width == 0) return;
  Surface* surface = manager->top->gadgets[0].header.surface;
  const int y = g->ypos + (g->height - left->height) / 2;
  const int end = g->xpos + g->width - right->width;
  Anm_DrawFrame(surface, left, g->xpos, y);
  for (int x = g->xpos + left->width; x < end; x += middle->width) Anm_DrawFrame(surface, middle, x, y);
  // Drawn last to cover the overrun of the final middle tile. For a gadget at 0 with width 100,
  // caps of 10 and a middle of 12, the last tile spans 82 to 93 and the cap covers 90 to 99.
  Anm_DrawFrame(surface, right, end, y);
}

// The grid lies on the panel surface at the position of "COLS"; on the screen the panel's
// position comes on top, as the point look-up counts it.
void Gui_DrawColourGrid(GuiManager* manager) {
  const Gadget* cols = ColourGrid(manager);
  if (!cols) return;
  Surface* surface = manager->top->gadgets[0].header.surface;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      const GfxRect cell{cols->xpos + column * kCellSize, cols->ypos + row * kCellSize,
                         cols->xpos + column * kCellSize + kCellSize - 1, cols->ypos + row * kCellSize + kCellSize - 1};
      // The cell's place is its colour number: row 2, column 3 is colour 35.
      Gfx_FillRect(surface, &cell, uint8_t(row * 16 + column));
    }
  }
}

void Gui_OutlineColourCell(GuiManager* manager, int colour, uint8_t outline) {
  const Gadget* cols = ColourGrid(manager);
  if (!cols || colour < 0 || colour > 255) return;
  const int x = cols->xpos + colour % 16 * kCellSize, y = cols->ypos + colour / 16 * kCellSize;
  // The frame lies one pixel outside the cell, on its neighbours' pixels. Colour 35 starts at
  // offset (24,16), so its frame runs from (23,15) to (32,24).
  const GfxRect around{x - 1, y - 1, x + kCellSize, y + kCellSize};
  Gfx_DrawRect(manager->top->gadgets[0].header.surface, &around, outline);
}

// Takes screen coordinates. With the panel at (100,50) and the grid at (10,20), point (135,88) is
// offset (25,18), column 3 and row 2, colour 35. Points outside the grid go to the nearest edge
// cell, and a missing grid gives 0, the same as colour 0.
int Gui_ColourAtPoint(GuiManager* manager, int32_t x, int32_t y) {
  const Gadget* cols = ColourGrid(manager);
  if (!cols) return 0;
  const Gadget& panel = manager->top->gadgets[0];
  auto cell = [](int32_t offset) { return offset / kCellSize < 0 ? 0 : offset / kCellSize > 15 ? 15 : offset / kCellSize; };
  return cell(x - panel.xpos - cols->xpos) + cell(y - panel.ypos - cols->ypos) * 16;
}

// A slider the panel lacks is skipped. This does not set pickerColour, which
// Gui_ApplyColourSliders reads, so the two must be kept in step by the caller.
void Gui_SetColourSliders(GuiManager* manager, const PaletteEntry* palette, int colour) {
  if (!manager->top || colour < 0 || colour > 255) return;
  const PaletteEntry& e = palette[colour];
  const char* names[3] = {"RED", "GREN", "BLUE"};
  const uint8_t values[3] = {e.red, e.green, e.blue};
  for (int i = 0; i < 3; ++i)
    if (Gadget* s = Gui_FindGadgetRecord(manager->top->gadgets, names[i])) s->slider.knobpos = values[i];
  Gui_BuildPanel(manager, GUI_GADGETS_ONLY);
}

void Gui_ApplyColourSliders(GuiManager* manager, PaletteEntry* palette) {
  const int colour = manager->pickerColour;
  if (!manager->top || colour < 0 || colour > 255) return;
  const char* names[3] = {"RED", "GREN", "BLUE"};
  // A channel whose slider is missing is written back as 0.
  uint8_t values[3] = {};
  for (int i = 0; i < 3; ++i)
    if (const Gadget* s = Gui_FindGadgetRecord(manager->top->gadgets, names[i])) values[i] = uint8_t(s->slider.knobpos);
  palette[colour].red = values[0];
  palette[colour].green = values[1];
  palette[colour].blue = values[2];
  // Only the edited entry is sent to the display.
  Gfx_SetPalette(&palette[colour], colour, 1);
}

// The palette is packed three bytes to an entry. The two end entries stay unchanged, and they may
// be given in either order.
void Gui_BlendPaletteRange(uint8_t* palette, int a, int b) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  if (lo < 0 || hi > 255 || lo == hi) return;
  for (int i = lo + 1; i < hi; ++i)
    for (int c = 0; c < 3; ++c) {
      const int from = palette[lo * 3 + c], to = palette[hi * 3 + c];
      // Worked in int, so falling channels blend too. Between 0 at entry 10 and 100 at entry 14,
      // entry 11 gets 0 + 100 * 1 / 4 = 25.
      palette[i * 3 + c] = uint8_t(from + (to - from) * (i - lo) / (hi - lo));
    }
}
