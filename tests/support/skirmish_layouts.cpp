#include "tests/support/skirmish_layouts.h"

namespace {

FixtureGadget Piece(uint8_t kind, const std::string& name, int x, int y, int w, int h) {
  return GuiFixture_Field(kind, name, x, y, w, h);
}

// stages has to match the number of texts between the bars: "All|High|Flat" goes with 3.
FixtureGadget Stages(const std::string& name, int x, int y, const std::string& texts, int stages) {
  FixtureGadget g = GuiFixture_Button(name, x, y, 160, 20, texts);
  g.keys["stages"] = std::to_string(stages);
  return g;
}

}  // namespace

FixtureLayout SkirmishFixture_Layout() {
  FixtureLayout l{0, 0, 640, 480, "Start", "PrevMenu", "Start", {}};
  // The stage buttons are 160 wide, so the column at 45 ends at 205, before the next one at 220.
  l.gadgets = {Stages("StartLocation", 45, 300, "Fixed|Random", 2),
               Stages("CommanderDeath", 45, 330, "Ends|Goes on", 2),
               Stages("Mapping", 220, 300, "Dark|Seen", 2),
               Stages("LineOfSight", 220, 330, "All|High|Flat", 3),
               Stages("Difficulty", 45, 360, "Easy|Medium|Hard", 3),
               Piece(GADGET_LABEL, "MapName", 410, 100, 200, 14),
               GuiFixture_Button("SelectMap", 410, 120, 150, 24, "Pick"),
               GuiFixture_Button("PrevMenu", 45, 420, 160, 30, "Back"),
               GuiFixture_Button("Start", 435, 420, 160, 30, "Go")};
  return l;
}

FixtureLayout SkirmishFixture_MapLayout(bool withList) {
  FixtureLayout l{110, 90, 420, 300, withList ? "LOAD" : "OK", withList ? "PREVMENU" : "OK", "", {}};
  if (withList) l.gadgets.push_back(Piece(GADGET_LISTBOX, "MAPNAMES", 20, 32, 160, 220));
  l.gadgets.push_back(Piece(GADGET_HOTAREA, "MAPPIC", 200, 32, 128, 128));
  // The first entry spells out std::pair so that the type of the whole list can be deduced. Rows
  // are 18 apart and 14 high, starting below the picture, which ends at 160.
  for (const auto& [name, y] : {std::pair{"MAPNAME", 166}, {"SIZE", 184}, {"DESCRIPTION", 202}})
    l.gadgets.push_back(Piece(GADGET_LABEL, name, 200, y, 200, 14));
  // PREVMENU and OK share the same spot, so only one of them may be present.
  if (withList) {
    l.gadgets.push_back(GuiFixture_Button("LOAD", 200, 262, 90, 24, "Load"));
    l.gadgets.push_back(GuiFixture_Button("PREVMENU", 300, 262, 90, 24, "Cancel"));
  } else {
    l.gadgets.push_back(GuiFixture_Button("OK", 300, 262, 90, 24, "OK"));
  }
  return l;
}

FixtureLayout SkirmishFixture_MessageBox() {
  return FixtureLayout{0, 0, 300, 100, "", "", "", {GuiFixture_Button("OK", 10, 10, 60, 24, "OK")}};
}
