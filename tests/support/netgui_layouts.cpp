/*
 * Describes three network screens as gadget lists in fixed pixel positions. Piece and Slider make
 * the single gadgets, and each layout function appends them in order and then sets the texts by
 * position in the list. Nothing is kept between calls, so a caller may change the layout it gets.
 */
#include "tests/support/netgui_layouts.h"

#include <string>

namespace {

FixtureGadget Piece(uint8_t kind, const std::string& name, int x, int y, int w, int h) {
  return GuiFixture_Field(kind, name, x, y, w, h);
}

FixtureGadget Slider(const std::string& name, int x, int y, int w, int h, uint32_t attribs, int range) {
  FixtureGadget g = Piece(GADGET_SLIDER, name, x, y, w, h);
  g.attribs = attribs;
  // The values are stored as text, so the range is turned into a string.
  g.keys = {{"range", std::to_string(range)}, {"thick", "0"}, {"knobpos", "0"}, {"knobsize", "10"}};
  return g;
}

// Lists and limit sliders share these two numbers, which keeps each slider beside its row. Twelve
// rows take 384 pixels and end at 414, just above the cost labels at 420.
constexpr int kRowTop = 30;
constexpr int kRowHeight = 32;

}  // namespace

FixtureLayout Fixture_RestrictLayout() {
  FixtureLayout l{20, 0, 600, 480, "OK", "Cancel", "DESCLIST", {}};
  FixtureGadget pictures = Piece(GADGET_LISTBOX, "PICLIST", 10, kRowTop, 64, 12 * kRowHeight);
  FixtureGadget texts = Piece(GADGET_LISTBOX, "DESCLIST", 76, kRowTop, 250, 12 * kRowHeight);
  FixtureGadget scroll = Slider("SCROLLSLIDER", 328, kRowTop, 14, 12 * kRowHeight, 0, 0);
  // The common group number ties both lists to the one scroll slider.
  pictures.assoc = texts.assoc = scroll.assoc = 1;
  l.gadgets = {Piece(GADGET_LABEL, "TITLE", 10, 8, 300, 14), pictures, texts, scroll};
  l.gadgets.front().keys["text"] = "Unit Restrictions";
  for (int j = 0; j < 12; ++j) {
    // The 10 pixels put a 12 pixel slider in the middle of its 32 pixel row: row 0 is at 40 and
    // row 11 at 392.
    const int y = kRowTop + j * kRowHeight + 10;
    l.gadgets.push_back(Slider("SLIDER" + std::to_string(j), 350, y, 112, 12, 1, 102));
    l.gadgets.push_back(Piece(GADGET_LABEL, "COUNT" + std::to_string(j), 470, y, 80, 12));
  }
  l.gadgets.push_back(Piece(GADGET_LABEL, "ENERGYTEXT", 76, 420, 80, 12));
  l.gadgets.push_back(Piece(GADGET_LABEL, "METALTEXT", 170, 420, 80, 12));
  const char* buttons[] = {"Load", "Save", "Reset", "OK", "Cancel"};
  // A step of 118 leaves 18 pixels between buttons; the fifth starts at 482 and ends at 582,
  // inside the width of 600.
  for (int i = 0; i < 5; ++i) l.gadgets.push_back(GuiFixture_Button(buttons[i], 10 + 118 * i, 446, 100, 22, buttons[i]));
  return l;
}

FixtureLayout Fixture_RestrictionListLayout() {
  FixtureLayout l{120, 90, 400, 300, "LOAD", "CANCEL", "GAMES", {}};
  l.gadgets = {Piece(GADGET_LABEL, "TITLE", 10, 5, 200, 12),
               Piece(GADGET_LISTBOX, "GAMES", 10, 20, 380, 150),
               Piece(GADGET_TEXTINPUT, "GAMENAME", 10, 180, 200, 14),
               GuiFixture_Button("LOAD", 10, 260, 80, 20, "OK"),
               GuiFixture_Button("DELETE", 100, 260, 80, 20, "Delete"),
               GuiFixture_Button("CANCEL", 300, 260, 80, 20, "Cancel"),
               Piece(GADGET_LABEL, "LoadGame", 10, 240, 120, 12),
               Piece(GADGET_LABEL, "SaveGame", 10, 240, 120, 12)};
  l.gadgets.front().keys["text"] = "Load Game";
  // Indices 6 and 7 are the last two labels of the list above and must follow any change of its
  // order. Both labels lie on the same spot.
  l.gadgets[6].keys["text"] = "Load a list";
  l.gadgets[7].keys["text"] = "Save the list";
  return l;
}

FixtureLayout Fixture_ReportLayout() {
  FixtureLayout l{120, 40, 400, 400, "OK", "OK", "OK", {}};
  l.gadgets = {Piece(GADGET_LABEL, "TITLE", 10, 5, 300, 12)};
  l.gadgets.front().keys["text"] = "Score reporting services";
  for (int i = 0; i < 16; ++i) {
    // Rows are 20 pixels apart; the last starts at 324 and ends at 340, clear of the OK button at
    // 368.
    const int y = 24 + 20 * i;
    FixtureGadget check = GuiFixture_Button("CHK" + std::to_string(i), 10, y, 16, 16, "", 0x40);  // a toggle
    check.active = 0;
    FixtureGadget service = GuiFixture_Button("SERVICE" + std::to_string(i), 32, y, 300, 16, "");
    service.active = 0;
    l.gadgets.push_back(check);
    l.gadgets.push_back(service);
  }
  l.gadgets.push_back(GuiFixture_Button("OK", 150, 368, 100, 22, "OK"));
  return l;
}
