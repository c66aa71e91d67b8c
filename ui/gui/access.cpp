/*
 * Finds and changes the gadgets of a panel. A panel's gadgets lie in one array whose record 0 is
 * the header holding the count, so real gadgets have the indices 1 to count. Functions that take a
 * name look up the index, and many hand over to a twin that takes the index and checks it against
 * the top panel. Gadgets sharing a nonzero group number work together, as a list, its slider and
 * the slider's buttons do, and changes to one are carried to its partners here. Drawing is mostly
 * left to a redraw request raised on the manager.
 */
#include "ui/gui/access.h"

#include <cstring>
#include <string>

#include "foundation/environment.h"
#include "foundation/translate.h"
#include "graphics/anm.h"
#include "graphics/primitives.h"
#include "ui/gui/gadget.h"
#include "ui/gui/keys.h"
#include "ui/gui/widgets.h"

namespace {

// One less than the buffer, which leaves room for the terminator.
constexpr int kTextChars = kGadgetTextLength - 1;

// A null array counts as empty, so the loops over gadgets need no test of their own.
int CountOf(const Gadget* gadgets) { return gadgets ? gadgets[0].header.count : 0; }
Gadget* TopGadgets(const GuiManager* manager) { return manager && manager->top ? manager->top->gadgets : nullptr; }
// The top panel's record index (1..count), or null.
Gadget* At(const GuiManager* manager, int index) {
  Gadget* gadgets = TopGadgets(manager);
  return gadgets && index >= 1 && index <= CountOf(gadgets) ? &gadgets[index] : nullptr;
}
void Redraw(GuiManager* manager) { manager->redrawRequest = 1; }

// Copies at most limit characters and terminates.
void CopyText(char* to, const char* from, int limit) {
  // The source is read no further than the limit and may be null. The destination needs limit + 1
  // bytes and must not overlap the source.
  const size_t n = from ? strnlen(from, size_t(limit)) : 0;
  std::memcpy(to, from ? from : "", n);
  to[n] = '\0';
}

void SetInputText(GuiManager* manager, int index, const char* text) {
  Gadget* g = &TopGadgets(manager)[index];
  CopyText(g->input.text, text, kTextChars);
  // While this input is being edited, the cursor moves to the end of the new text; left alone it
  // could lie beyond a shorter one.
  if (manager->engaged == index) manager->textCursor = int32_t(std::strlen(g->input.text));
}

// Only the name is checked, not the kind. A missing gadget is a fatal error, so this is for
// gadgets the layout must have.
Gadget* FindTyped(Gadget* gadgets, const char* name) {
  Gadget* g = Gui_FindGadgetRecord(gadgets, name);
  if (!g) Env_FatalError("Error in GUI layout");
  return g;
}

// Group 0 is no group: a gadget of it has no partners.
int FindGroupKind(const Gadget* gadgets, int index, uint8_t kind) {
  // Returns the first match in array order, which can be the gadget itself if it is of the wanted
  // kind. 0 can mean "none" because that record is the header.
  if (!gadgets || index < 0 || index > CountOf(gadgets) || !gadgets[index].assoc) return 0;
  for (int i = 1; i <= CountOf(gadgets); ++i)
    if (gadgets[i].kind == kind && gadgets[i].assoc == gadgets[index].assoc) return i;
  return 0;
}

// At least 1, so that no count of lines divides by 0.
int LineHeight(const Gadget* list) {
  const int h = list->list.itemheight > 0 ? list->list.itemheight : Gui_FontHeight() + 1;
  return h > 0 ? h : 1;
}

// Returns the new record's index, or 0 when there is no panel or it is full. The count is raised
// first, so the last index is kGuiMaxGadgets and the array needs one record more than that for the
// header.
int AppendRecord(GuiManager* manager, const Gadget* model) {
  Gadget* gadgets = TopGadgets(manager);
  if (!gadgets || CountOf(gadgets) >= kGuiMaxGadgets) return 0;
  const int index = ++gadgets[0].header.count;
  gadgets[index] = *model;
  return index;
}

}  // namespace

// The first of several equal names wins, and case matters. The header is not searched, so a hit is
// at least 1 and -1 means none.
int Gui_FindGadget(const Gadget* gadgets, const char* name) {
  if (!gadgets || !name) return -1;
  for (int i = 1; i <= CountOf(gadgets); ++i)
    if (std::strncmp(gadgets[i].name, name, kGadgetNameLength) == 0) return i;
  return -1;
}

int Gui_FindGadgetContaining(const Gadget* gadgets, const char* text) {
  if (!gadgets || !text) return -1;
  for (int i = 1; i <= CountOf(gadgets); ++i)
    if (std::strstr(gadgets[i].name, text)) return i;
  return -1;
}

Gadget* Gui_FindGadgetRecord(Gadget* gadgets, const char* name) {
  const int index = Gui_FindGadget(gadgets, name);
  return index < 0 ? nullptr : &gadgets[index];
}

Gadget* Gui_GetListBox(Gadget* gadgets, const char* name) { return FindTyped(gadgets, name); }
Gadget* Gui_GetTextInput(Gadget* gadgets, const char* name) { return FindTyped(gadgets, name); }
Gadget* Gui_GetLabel(Gadget* gadgets, const char* name) { return FindTyped(gadgets, name); }
Gadget* Gui_GetSlider(Gadget* gadgets, const char* name) { return FindTyped(gadgets, name); }
Gadget* Gui_GetPictureGadget(Gadget* gadgets, const char* name) { return FindTyped(gadgets, name); }

// Unlike the search, this accepts index 0, the header's own name.
int Gui_IsGadgetNamed(const Gadget* gadgets, int index, const char* name) {
  if (!gadgets || !name || index < 0 || index > CountOf(gadgets)) return 0;
  return std::strncmp(gadgets[index].name, name, kGadgetNameLength) == 0;
}

int Gui_GadgetExists(GuiManager* manager, const char* name) { return Gui_FindGadget(TopGadgets(manager), name) > 0; }

// The buffer needs kGadgetNameLength + 1 bytes; an invalid index empties it.
void Gui_GetGadgetName(const Gadget* gadgets, char* buffer, int index) {
  const bool valid = gadgets && index >= 0 && index <= CountOf(gadgets);
  CopyText(buffer, valid ? gadgets[index].name : "", kGadgetNameLength);
}

void Gui_RenameGadget(GuiManager* manager, const char* oldName, const char* newName) {
  if (Gadget* g = Gui_FindGadgetRecord(TopGadgets(manager), oldName)) CopyText(g->name, newName, kGadgetNameLength);
}

int Gui_FindGroupListBox(const Gadget* gadgets, int index) { return FindGroupKind(gadgets, index, GADGET_LISTBOX); }
int Gui_FindGroupSlider(const Gadget* gadgets, int index) { return FindGroupKind(gadgets, index, GADGET_SLIDER); }
int Gui_FindGroupTextInput(const Gadget* gadgets, int index) {
  return FindGroupKind(gadgets, index, GADGET_TEXTINPUT);
}

// Packs the texts of a multi-stage button one behind the other, each with its own terminator:
// "Off|On" with two stages becomes "Off", 0, "On", 0. Each part is translated separately.
void Gui_SplitStageTexts(Gadget* g, const char* text) {
  char source[kGadgetTextLength];
  // Works on a copy, because the bars are overwritten with terminators while splitting.
  CopyText(source, text, kTextChars);
  char* out = g->button.text;
  int used = 0, parts = 0;
  char* part = source;
  while (parts < g->button.stages) {
    char* bar = std::strchr(part, '|');
    if (bar) *bar = '\0';
    const char* translated = Vks_Translate(part);
    // The byte held back is for the terminator of this part, so even a text that is cut ends
    // inside the buffer.
    const int room = kGadgetTextLength - used - 1;
    if (room <= 0) break;
    CopyText(out + used, translated, room);
    used += int(std::strlen(out + used)) + 1;
    ++parts;
    // With fewer parts than stages, the remaining stages read as empty strings from the zeros
    // filled in below.
    if (!bar) break;
    part = bar + 1;
  }
  if (used < kGadgetTextLength) std::memset(out + used, 0, size_t(kGadgetTextLength - used));
}

GuiManager* Gui_SetGadgetText(GuiManager* manager, const char* name, const char* text, int maxchars) {
  const int index = Gui_FindGadget(TopGadgets(manager), name);
  return index < 0 ? nullptr : Gui_SetGadgetTextByIndex(manager, index, text, maxchars);
}

GuiManager* Gui_SetGadgetTextByIndex(GuiManager* manager, int index, const char* text, int maxchars) {
  Gadget* g = At(manager, index);
  if (!g) return nullptr;
  // Null is treated as an empty text. The parts of a stage button are translated once more, one by
  // one, when they are split.
  const char* translated = Vks_Translate(text ? text : "");
  switch (g->kind) {
    case GADGET_BUTTON:
      if (g->button.stages) {
        Gui_SplitStageTexts(g, translated);
      } else {
        CopyText(g->button.text, translated, kTextChars);
      }
      // Assigned after the text is in place, since the key belongs to the new label.
      Gui_AssignQuickKey(manager, index);
      break;
    case GADGET_TEXTINPUT:
      SetInputText(manager, index, translated);
      // 0 leaves the input's limit as it is; other values are brought into the range 1 to
      // kTextChars.
      if (maxchars) g->input.maxchars = int16_t(maxchars < 1 ? 1 : maxchars > kTextChars ? kTextChars : maxchars);
      break;
    case GADGET_LABEL:
      CopyText(g->label.text, translated, kTextChars);
      // Only a label that is linked to another gadget gets a quick key.
      if (g->label.link[0]) Gui_AssignQuickKey(manager, index);
      break;
    default:
      break;
  }
  Redraw(manager);
  return manager;
}

void Gui_SetButtonLabel(GuiManager* manager, const char* name, const char* text) {
  const int index = Gui_FindGadget(TopGadgets(manager), name);
  Gadget* g = At(manager, index);
  if (!g || g->kind != GADGET_BUTTON) return;
  // The text goes in as given: neither translated nor split at bars, unlike the general setter.
  CopyText(g->button.text, text, kTextChars);
  Gui_AssignQuickKey(manager, index);
  Redraw(manager);
}

// Neither translates nor requests a redraw; the caller sees to both.
void Gui_SetTextInputTextByIndex(GuiManager* manager, int index, const char* text) {
  Gadget* g = At(manager, index);
  if (g && g->kind == GADGET_TEXTINPUT) SetInputText(manager, index, text);
}

void Gui_SetTextBeneath(GuiManager* manager, const char* name, const char* text) {
  // Reaches the panel directly under the top one, so an open dialog can pass a text back. Nothing
  // is translated, no quick key is assigned and no redraw is requested.
  GuiPanel* beneath = manager && manager->top ? manager->top->next : nullptr;
  Gadget* g = beneath ? Gui_FindGadgetRecord(beneath->gadgets, name) : nullptr;
  if (!g) return;
  if (g->kind == GADGET_BUTTON) CopyText(g->button.text, text, kTextChars);
  if (g->kind == GADGET_LABEL) CopyText(g->label.text, text, kTextChars);
  if (g->kind == GADGET_TEXTINPUT) CopyText(g->input.text, text, kTextChars);
}

const char* Gui_GetGadgetText(GuiManager* manager, const char* name, char* buffer) {
  // Calling this without an open panel is a fatal error, while a missing gadget or one without
  // text gives null.
  if (!TopGadgets(manager)) Env_FatalError("Internal error");
  const Gadget* g = Gui_FindGadgetRecord(TopGadgets(manager), name);
  const char* text = !g                            ? nullptr
                     : g->kind == GADGET_BUTTON    ? g->button.text
                     : g->kind == GADGET_TEXTINPUT ? g->input.text
                     : g->kind == GADGET_LABEL     ? g->label.text
                                                   : nullptr;
  // The buffer is optional, needs kGadgetTextLength bytes and stays untouched when there is no
  // text. The returned pointer leads into the gadget itself, so later changes show through it.
  if (text && buffer) CopyText(buffer, text, kTextChars);
  return text;
}

// Joins the packed stage texts with bars again, "Off", 0, "On" giving "Off|On", and sends them
// through the splitting, which translates each part.
void Gui_RetranslateStages(GuiManager* manager, int index) {
  Gadget* g = At(manager, index);
  if (!g || g->kind != GADGET_BUTTON || !g->button.stages) return;
  char joined[kGadgetTextLength];
  int used = 0;
  const char* part = g->button.text;
  for (int s = 0; s < g->button.stages && part < g->button.text + kGadgetTextLength; ++s) {
    // The search for the terminator is limited to what remains of the buffer, so a text that fills
    // it is not read past its end.
    const size_t n = strnlen(part, size_t(g->button.text + kGadgetTextLength - part));
    if (s && used < kTextChars) joined[used++] = '|';
    // Whatever exceeds kTextChars is dropped, which keeps the last byte free for the terminator.
    const int take = int(n) < kTextChars - used ? int(n) : kTextChars - used;
    std::memcpy(joined + used, part, size_t(take));
    used += take;
    part += n + 1;
  }
  joined[used] = '\0';
  Gui_SplitStageTexts(g, joined);
}

// Shortens the stored text itself, character by character from the end, until it fits the width
// less 6 pixels: a gadget 100 wide holds 94. Returns the final text width, or 0 for no text. Of a
// stage button only the first text is treated.
int Gui_FitGadgetText(GuiManager* manager, int index) {
  Gadget* g = At(manager, index);
  char* text = !g ? nullptr : g->kind == GADGET_BUTTON ? g->button.text : g->kind == GADGET_LABEL ? g->label.text : nullptr;
  if (!text || !text[0]) return 0;
  AnmFile* previous = manager->currentFont;
  // Labels and gadgets with this attribute are measured in font 1; the font in use before is put
  // back afterwards.
  const bool slot1 = g->kind == GADGET_LABEL || (g->attribs & 0x8000u);
  if (slot1) Gui_SelectFont(1);
  size_t length = std::strlen(text);
  while (length > 0 && Gui_TextWidth(text) > g->width - 6) text[--length] = '\0';
  const int width = Gui_TextWidth(text);
  manager->currentFont = previous;
  return width;
}

void Gui_FitLabelToText(GuiManager* manager, int index) {
  Gadget* g = At(manager, index);
  if (!g || g->kind != GADGET_LABEL) return;
  const int w = Gui_TextWidth(g->label.text);
  g->height = int16_t(Gui_FontHeight());
  if (g->attribs & 0x4u) {
    // The text now ends where the gadget's right edge was.
    g->xpos = int16_t(g->xpos + g->width - w);
  } else if (g->attribs & 0x2u) {
    // Keeps the centre and rounds the width down to an even number: x 100, width 80 and a text of
    // 51 give centre 140, width 50 and x 115.
    const int centre = g->xpos + g->width / 2, even = w & ~1;
    g->width = int16_t(even);
    g->xpos = int16_t(centre - even / 2);
  } else if (g->attribs & 0x1u) {
    g->width = int16_t(w);
  }
}

// Shortens the items in their own block and moves them together. The count must not exceed the
// number of items, or the reading would go on past the terminator.
void Gui_FitListTexts(GuiManager* manager, int width, char* items, int count) {
  if (!items) return;
  char* in = items;
  char* out = items;
  for (int i = 0; i < count; ++i) {
    const size_t length = std::strcspn(in, "\n");
    // The separator is saved and written back behind the shortened item, so the last one keeps its
    // terminator and the others their line feed.
    const char end = in[length];
    std::string item(in, length);
    // Gives the truncation a terminated buffer it may write to.
    item.push_back('\0');
    Gui_TruncateText(manager, item.data(), width, -1, 0);
    const size_t kept = std::strlen(item.c_str());
    // The item goes from the separate copy to the write position, which stays at or behind the
    // read position as long as items only shrink.
    std::memmove(out, item.c_str(), kept);
    out[kept] = end;
    out += kept + 1;
    in += length + 1;
  }
}

void Gui_SetGadgetActive(GuiManager* manager, const char* name, int active) {
  Gui_SetGadgetActiveByIndex(manager, Gui_FindGadget(TopGadgets(manager), name), active);
}

void Gui_SetGadgetActiveByIndex(GuiManager* manager, int index, int active) {
  Gadget* g = At(manager, index);
  if (!g) return;
  Gadget* gadgets = TopGadgets(manager);
  g->active = uint8_t(active);
  // The buttons of a slider's group follow it in both directions, shown and hidden together.
  if (g->kind == GADGET_SLIDER && g->assoc) {
    for (int i = 1; i <= CountOf(gadgets); ++i)
      if (gadgets[i].kind == GADGET_BUTTON && gadgets[i].assoc == g->assoc) gadgets[i].active = uint8_t(active);
  }
  // Hiding a list hides its slider, and through this call the slider's buttons. Showing a list
  // leaves the slider alone, because whether it is needed depends on the number of items.
  if (g->kind == GADGET_LISTBOX && !active) {
    if (const int slider = Gui_FindGroupSlider(gadgets, index)) Gui_SetGadgetActiveByIndex(manager, slider, 0);
  }
  // The focus must not stay on an inactive gadget. The flag is already cleared at this point,
  // before the focus looks for its next place.
  if (!active && manager->top->focus == index) Gui_MoveFocus(manager, 1);
  Redraw(manager);
}

int Gui_GetGadgetActive(GuiManager* manager, const char* name) {
  const Gadget* g = Gui_FindGadgetRecord(TopGadgets(manager), name);
  // A missing gadget gives 0xFF, which is not zero, so a plain truth test would take it for an
  // active one.
  return g ? g->active : 0xFF;
}

void Gui_SetGadgetGrayed(GuiManager* manager, const char* name, int grayed) {
  Gui_SetGadgetGrayedByIndex(manager, Gui_FindGadget(TopGadgets(manager), name), grayed);
}

void Gui_SetGadgetGrayedByIndex(GuiManager* manager, int index, int grayed) {
  Gadget* g = At(manager, index);
  if (!g) return;
  const unsigned bit = grayed ? 1u : 0u;
  // Each kind keeps the state in a field of its own. Where it is bit 0 of a larger field, the
  // other bits survive. No redraw is requested here.
  switch (g->kind) {
    case GADGET_BUTTON:
      g->button.grayed = uint16_t((g->button.grayed & ~1u) | bit);
      break;
    case GADGET_LISTBOX:
      g->attribs = grayed ? g->attribs | 0x100u : g->attribs & ~0x100u;
      break;
    case GADGET_SLIDER: {
      // Graying a slider also grays those buttons of its group that carry one of the attributes
      // 0x1800; other buttons in the group keep their state.
      g->slider.sliderGrayed = grayed;
      Gadget* gadgets = TopGadgets(manager);
      for (int i = 1; i <= CountOf(gadgets); ++i) {
        Gadget& b = gadgets[i];
        if (b.kind == GADGET_BUTTON && b.assoc == g->assoc && (b.attribs & 0x1800u))
          b.button.grayed = uint16_t((b.button.grayed & ~1u) | bit);
      }
      break;
    }
    case GADGET_LABEL:
      g->label.labelGrayed = int32_t((uint32_t(g->label.labelGrayed) & ~1u) | bit);
      break;
    case GADGET_TIMED:
      g->timed.timedGrayed = uint16_t((g->timed.timedGrayed & ~1u) | bit);
      break;
    default:
      break;
  }
}

void Gui_SetButtonGrayed(GuiManager* manager, const char* name, int grayed) {
  Gui_SetButtonGrayedByIndex(manager, Gui_FindGadget(TopGadgets(manager), name), grayed);
}

void Gui_SetButtonGrayedByIndex(GuiManager* manager, int index, int grayed) {
  // The kind is not checked, so the index must be that of a button.
  if (Gadget* g = At(manager, index)) g->button.grayed = uint16_t((g->button.grayed & ~1u) | (grayed ? 1u : 0u));
}

void Gui_DimGadget(GuiManager* manager, int index) {
  const Gadget* g = At(manager, index);
  if (!g) return;
  EnvRect r{};
  Gui_GetGadgetRectOf(g, &r);
  // Changes the pixels already drawn on the panel's surface and not the gadget's state, so drawing
  // the gadget again removes the effect.
  Surface* surface = manager->top->gadgets[0].header.surface;
  Gfx_GrayRect(surface, &r);
  Gfx_ShadeRect(surface, &r, -20);
}

int Gui_SetButtonStatus(GuiManager* manager, const char* name, int status) {
  const int index = Gui_FindGadget(TopGadgets(manager), name);
  Gadget* g = At(manager, index);
  if (!g) return 0;
  g->button.status = int16_t(status);
  // Only a press releases the other buttons of the group; setting the status to 0 leaves them
  // alone.
  if (status) Gui_ReleaseOtherButtons(manager, index);
  Redraw(manager);
  return 1;
}

// Unlike the named form, the group is released whatever the status.
void Gui_SetButtonStatusByIndex(GuiManager* manager, int index, int status) {
  Gadget* g = At(manager, index);
  if (!g) return;
  g->button.status = int16_t(status);
  Gui_ReleaseOtherButtons(manager, index);
}

int Gui_GetButtonStatusByIndex(GuiManager* manager, int index) {
  const Gadget* g = At(manager, index);
  // 0 stands both for a released button and for a missing gadget.
  return g ? g->button.status : 0;
}

int Gui_SetButtonStage(GuiManager* manager, const char* name, int stage) {
  Gadget* g = At(manager, Gui_FindGadget(TopGadgets(manager), name));
  if (!g) return 0;
  // Requests no redraw and does not check the kind, unlike the form by index.
  g->button.stage = uint8_t(stage);
  return 1;
}

int Gui_SetButtonStageByIndex(GuiManager* manager, int index, int stage) {
  Gadget* g = At(manager, index);
  if (!g || g->kind != GADGET_BUTTON) return 0;
  g->button.stage = uint8_t(stage);
  Redraw(manager);
  return 1;
}

int Gui_GetButtonStage(GuiManager* manager, const char* name) {
  return Gui_GetButtonStageByIndex(manager, Gui_FindGadget(TopGadgets(manager), name));
}

int Gui_GetButtonStageByIndex(GuiManager* manager, int index) {
  const Gadget* g = At(manager, index);
  // -1 tells a missing gadget or another kind apart from stage 0.
  return g && g->kind == GADGET_BUTTON ? g->button.stage : -1;
}

GuiManager* Gui_SetQuickKey(GuiManager* manager, const char* name, int character) {
  Gadget* g = Gui_FindGadgetRecord(TopGadgets(manager), name);
  if (g && g->kind == GADGET_BUTTON) g->button.quickKey = uint8_t(character);
  return manager;
}

GuiManager* Gui_SetGadgetColour(GuiManager* manager, const char* name, uint32_t value) {
  Gadget* g = Gui_FindGadgetRecord(TopGadgets(manager), name);
  // Failure is the pointer value -1, not null, so a test for null does not catch it.
  if (!g) return reinterpret_cast<GuiManager*>(intptr_t(-1));
  g->colorf = value;
  Redraw(manager);
  return manager;
}

void Gui_ReleaseButtonGroup(GuiManager* manager, int index) {
  const Gadget* g = At(manager, index);
  if (!g) return;
  // Includes the button at the index itself. Group number 0 is compared like any other here, so an
  // ungrouped index releases the ungrouped buttons.
  Gadget* gadgets = TopGadgets(manager);
  for (int i = 1; i <= CountOf(gadgets); ++i)
    if (gadgets[i].kind == GADGET_BUTTON && gadgets[i].assoc == g->assoc && gadgets[i].button.status)
      gadgets[i].button.status = 0;
  Redraw(manager);
}

void Gui_ReleaseAllButtons(GuiManager* manager) {
  Gadget* gadgets = TopGadgets(manager);
  for (int i = 1; i <= CountOf(gadgets); ++i)
    if (gadgets[i].kind == GADGET_BUTTON) gadgets[i].button.status = 0;
  if (gadgets) Redraw(manager);
}

// The highest first line that still fills the list: height 102 and line height 10 show 10 lines,
// so 25 items give 15, and 8 items give 0, meaning no scrolling.
int Gui_LastTopLine(const Gadget* list, int lineHeight) {
  if (lineHeight < 1) return 0;
  // Lines start 2 pixels below the list's top.
  const int fits = (list->height - 2) / lineHeight;
  const int last = list->list.itemCount - (fits > 0 ? fits : 0);
  return last > 0 ? last : 0;
}

// The list keeps the pointers to items and flags and copies nothing, so both blocks must outlive
// their use by the list. Null flags leave the earlier ones in place.
void Gui_SetListBoxItems(GuiManager* manager, const char* name, char* items, int count, uint8_t* itemFlags) {
  Gadget* gadgets = TopGadgets(manager);
  Gadget* list = FindTyped(gadgets, name);
  const int index = int(list - gadgets);
  list->attribs |= 0x10u;
  const int lineHeight = Gui_FontHeight() + 1;
  // Only raised, so a layout with taller lines keeps its own height.
  if (list->list.itemheight < lineHeight) list->list.itemheight = int16_t(lineHeight);
  list->list.items = items;
  list->list.itemCount = int16_t(count < 0 ? 0 : count);
  if (itemFlags) {
    list->list.itemFlags = itemFlags;
    list->attribs |= 0x800u;
  }
  list->list.topLine = list->list.selected = 0;
  // Needs the item count and line height set above.
  list->list.lastTopLine = int16_t(Gui_LastTopLine(list, LineHeight(list)));
  const int slider = Gui_FindGroupSlider(gadgets, index);
  // The slider is active only when there is something to scroll; for an inactive list it is left
  // as it is.
  if (list->active && slider) Gui_SetGadgetActiveByIndex(manager, slider, list->list.lastTopLine > 0);
  Redraw(manager);
}

namespace {

// A row list starts at its top; its rows are of one form, so the other form's attribute goes.
Gadget* SetRows(GuiPanel* panel, const char* name, uint32_t form, GadgetListRows rows, int count) {
  // A null panel ends in the same fatal error as a missing list.
  Gadget* list = FindTyped(panel ? panel->gadgets : nullptr, name);
  GadgetListBoxPart& l = list->list;
  list->attribs = (list->attribs & ~(kListPictureRows | kListFrameRows)) | form;
  l.rows = rows;
  l.itemCount = int16_t(count < 0 ? 0 : count);
  l.topLine = l.selected = 0;
  l.lastTopLine = int16_t(Gui_ListLastTopRow(*list));
  return list;
}

}  // namespace

// The rows are referenced and not copied; they must stay valid while the list shows them.
void Gui_SetListBoxRows(GuiPanel* panel, const char* name, AnmFrame* rows, int count) {
  GadgetListRows r{};
  r.frames = rows;
  SetRows(panel, name, kListFrameRows, r, count);
}

void Gui_SetListBoxPictures(GuiPanel* panel, const char* name, GuiPictureRow* const* rows, int count) {
  GadgetListRows r{};
  r.pictures = rows;
  SetRows(panel, name, kListPictureRows, r, count);
}

void Gui_SelectListItem(GuiManager* manager, const char* name, int item) {
  Gadget* gadgets = TopGadgets(manager);
  const int index = Gui_FindGadget(gadgets, name);
  if (index < 0) return;
  GadgetListBoxPart& l = gadgets[index].list;
  l.selected = int16_t(item);
  const int visible = Gui_ListHasRows(gadgets[index]) ? Gui_ListVisibleRows(gadgets[index])
                                                      : (gadgets[index].height - 2) / LineHeight(&gadgets[index]);
  if (l.lastTopLine && (item < l.topLine || item >= l.topLine + visible))
    l.topLine = int16_t(item > l.lastTopLine ? l.lastTopLine : item < 0 ? 0 : item);
  if (const int slider = Gui_FindGroupSlider(gadgets, index)) {
    GadgetSliderPart& s = gadgets[slider].slider;
    s.knobpos = int16_t(l.lastTopLine ? s.range * l.topLine / l.lastTopLine : 0);
  }
  Redraw(manager);
}

void Gui_ResetListBox(GuiManager* manager, int index) {
  Gadget* g = At(manager, index);
  if (!g) return;
  g->list.topLine = g->list.selected = 0;
  const int lineHeight = Gui_FontHeight();
  // Trims the list to whole lines plus the 2 pixels above them: height 105 with lines of 10
  // becomes 102.
  if (lineHeight > 0 && g->height > 2) g->height = int16_t((g->height - 2) / lineHeight * lineHeight + 2);
  g->list.nextScroll = int32_t(Env_GetTicks());
}

void Gui_ResetSlider(GuiManager* manager, int index) {
  if (Gadget* g = At(manager, index)) {
    g->slider.knobpos = 0;
    // The callback is dropped as well, so it has to be attached after a reset.
    g->slider.changeCallback = nullptr;
    g->slider.callbackValue = 0;
  }
}

// Carries the position of the gadget that changed over to its partners: a list moves other lists,
// sliders and, with attribute 0x8, a text input; a slider moves lists.
void Gui_SyncGroup(GuiManager* manager, int index) {
  Gadget* from = At(manager, index);
  if (!from) return;
  Gadget* gadgets = TopGadgets(manager);
  for (int i = 1; i <= CountOf(gadgets); ++i) {
    Gadget& other = gadgets[i];
    if (i == index || !from->assoc || other.assoc != from->assoc) continue;
    if (from->kind == GADGET_LISTBOX) {
      const GadgetListBoxPart& l = from->list;
      if (other.kind == GADGET_LISTBOX) {
        other.list.topLine = l.topLine;
        other.list.selected = l.selected;
      } else if (other.kind == GADGET_TEXTINPUT && (from->attribs & 0x8u)) {
        const char* text = Gui_ListItemText(*from, l.selected);
        // The item ends at its line feed or at the terminator, so only this one item is copied.
        const int length = text ? int(std::strcspn(text, "\n")) : 0;
        CopyText(other.input.text, text ? text : "", length < kTextChars ? length : kTextChars);
      } else if (other.kind == GADGET_SLIDER && l.itemCount > 1) {
        other.slider.knobpos = int16_t(l.lastTopLine ? l.topLine * other.slider.range / l.lastTopLine : 0);
      }
    } else if (from->kind == GADGET_SLIDER && other.kind == GADGET_LISTBOX && other.list.itemheight) {
      // Turns the knob position back into a top line: 25 items, height 102, item height 10, range
      // 101 and knob 50 give 15 * 50 / 100 = 7. The test for an item height of 0 protects the
      // division.
      const GadgetSliderPart& s = from->slider;
      GadgetListBoxPart& l = other.list;
      const bool pictures = (other.attribs & kListPictureRows) != 0;
      // For picture rows the knob position is shifted by one share of the range, so the list
      // reaches its next row earlier.
      const int d = pictures ? s.range / (l.lastTopLine + 1) : 0;
      // A range of one position or less cannot scroll: the list stays at its top.
      const int top = s.range > 1 ? (l.itemCount - other.height / l.itemheight) * (s.knobpos + d) / (s.range - 1) : 0;
      l.topLine = int16_t(top < 0 ? 0 : top > l.lastTopLine ? l.lastTopLine : top);
    }
  }
  Redraw(manager);
}

void Gui_GetGadgetRectOf(const Gadget* g, EnvRect* rect) {
  // Right and bottom are the last pixels inside: x 10 and width 20 give 10 to 29. The header's own
  // position is the panel's place on the screen, so within the panel it counts as 0.
  const int x = g->kind == GADGET_HEADER ? 0 : g->xpos, y = g->kind == GADGET_HEADER ? 0 : g->ypos;
  *rect = {x, y, x + g->width - 1, y + g->height - 1};
}

void Gui_GetGadgetRect(const Gadget* gadgets, int index, EnvRect* rect) {
  if (index == 0) {
    *rect = {0, 0, gadgets[0].width - 1, gadgets[0].height - 1};
    return;
  }
  Gui_GetGadgetRectOf(&gadgets[index], rect);
}

void Gui_GetScreenRect(const Gadget* gadgets, int index, EnvRect* rect) {
  Gui_GetGadgetRect(gadgets, index, rect);
  // The header's position turns panel coordinates into screen coordinates.
  rect->left += gadgets[0].xpos;
  rect->right += gadgets[0].xpos;
  rect->top += gadgets[0].ypos;
  rect->bottom += gadgets[0].ypos;
}

int Gui_PointInRect(const EnvRect* r, int32_t x, int32_t y) {
  return x >= r->left && x <= r->right && y >= r->top && y <= r->bottom;
}
int Gui_IsAbove(const EnvRect* r, int32_t y) { return y < r->top; }
int Gui_IsBelow(const EnvRect* r, int32_t y) { return y > r->bottom; }

void Gui_GetMouseRelative(const GuiManager* manager, const Gadget* gadget, MouseEvent* event) {
  *event = manager->mouse;
  event->x -= gadget->xpos;
  event->y -= gadget->ypos;
}

int Gui_MouseInPanel(const GuiManager* manager) {
  const Gadget* gadgets = TopGadgets(manager);
  if (!gadgets) return 0;
  EnvRect r{};
  Gui_GetScreenRect(gadgets, 0, &r);
  return Gui_PointInRect(&r, manager->mouse.x, manager->mouse.y);
}

void Gui_ShowHoverHelp(GuiManager* manager) {
  // With no gadget under the mouse the index is not valid and the help text is emptied. A panel
  // without "HELPTEXT" is left alone.
  const Gadget* hover = At(manager, manager->hover);
  Gui_SetGadgetText(manager, "HELPTEXT", hover ? hover->help : "", 0);
  manager->lastHover = manager->hover;
}

void Gui_AddLabel(GuiPanel* panel, const char* name, const char* text, int x, int y, int width, uint32_t attribs) {
  Gadget* gadgets = panel ? panel->gadgets : nullptr;
  if (!gadgets || CountOf(gadgets) >= kGuiMaxGadgets) return;
  Gadget& g = gadgets[++gadgets[0].header.count];
  // Clears the record first, since it may still hold a label from before the count was cut back,
  // as when help pages change.
  g = Gadget{};
  g.kind = GADGET_LABEL;
  CopyText(g.name, name, kGadgetNameLength);
  CopyText(g.label.text, text, kTextChars);
  g.xpos = int16_t(x);
  g.ypos = int16_t(y);
  // -1 extends the label to 5 pixels before the panel's right edge: a panel 300 wide and x 40 give
  // 255.
  g.width = int16_t(width == -1 ? gadgets[0].width - x - 5 : width);
  g.height = 15;
  g.attribs = attribs;
  g.colorf = 15;
  g.active = 1;
}

int Gui_AddButton(GuiManager* manager, const Gadget* model) {
  // The model stays unchanged; the kind is set on the copy whatever the model says.
  Gadget copy = *model;
  copy.kind = GADGET_BUTTON;
  return AppendRecord(manager, &copy) ? 1 : 0;
}

int Gui_AddHotArea(GuiManager* manager, const Gadget* model) {
  Gadget copy = *model;
  copy.kind = GADGET_HOTAREA;
  // The callback and art of the model are not taken over, so they must be set on the new record
  // afterwards.
  copy.hot.hotCallback = nullptr;
  copy.hot.hotArt = nullptr;
  copy.hot.hotPicture = nullptr;
  copy.hot.hotFrame = 0;
  return AppendRecord(manager, &copy) ? 1 : 0;
}

int Gui_AddProgressBar(GuiManager* manager, const Gadget* model) {
  Gadget copy = *model;
  copy.kind = GADGET_PROGRESS;
  return AppendRecord(manager, &copy) ? 1 : 0;
}

int Gui_AppendGadget(GuiManager* manager, GadgetKind kind) {
  Gadget record{};
  record.kind = kind;
  record.active = 1;
  // Returns the index itself and not just success, because the record has no name yet by which it
  // could be found.
  return AppendRecord(manager, &record);
}

void Gui_MoveGadgetToFront(Gadget* gadgets, int index) {
  if (!gadgets || index <= 1 || index > CountOf(gadgets)) return;
  // Copied out first, because the shift overwrites its place. For index 3 the records 1 and 2 move
  // to 2 and 3, so indices obtained earlier must be looked up again.
  const Gadget moved = gadgets[index];
  std::memmove(&gadgets[2], &gadgets[1], sizeof(Gadget) * size_t(index - 1));
  gadgets[1] = moved;
}
