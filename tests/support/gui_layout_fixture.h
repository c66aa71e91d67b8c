// Builds .GUI layout texts and gadget records for tests and the demo data.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/gui/records.h"

using GuiKeys = std::vector<std::pair<std::string, std::string>>;

// One top-level block: its name, the keys of its "COMMON" sub-block (none written when
// hasCommon is false) and its own keys; the header's "VERSION" keys when given.
struct GuiBlockDesc {
  std::string name;
  GuiKeys common;
  GuiKeys keys;
  bool hasCommon = true;
  GuiKeys version;
};

std::string Fixture_GuiLayout(const std::vector<GuiBlockDesc>& blocks);
// A header block (kind 0) for a panel of the given size at (x, y).
GuiBlockDesc Fixture_GuiHeader(const std::string& name, int x, int y, int width, int height, GuiKeys keys = {});
// A gadget block of the kind: name, position and size, active, and its own keys.
GuiBlockDesc Fixture_GuiGadget(int index, GadgetKind kind, const std::string& name, int x, int y, int width,
                               int height, GuiKeys keys = {});

// A cleared, active gadget record of the kind.
Gadget Fixture_Gadget(GadgetKind kind, const char* name, int x, int y, int width, int height);

// A manager with one open panel (built from the records, record 0 the header; the header's
// count is the number of records less 1) and, when beneath is given, a panel under it.
struct GuiTestPanel {
  explicit GuiTestPanel(const std::vector<Gadget>& records, const std::vector<Gadget>& beneath = {});
  Gadget* Gadgets() { return manager.top->gadgets; }
  Gadget& At(int index) { return manager.top->gadgets[index]; }
  GuiManager manager{};
  std::unique_ptr<GuiPanel> top, under;
};
