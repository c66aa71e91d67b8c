/*
 * Makes GUI test data in two forms: layout text for code that parses it, and ready records in
 * memory for code that works on an open panel. Block descriptions pass through a VksWriter in the
 * order given, while GuiTestPanel links one or two panels under a manager of its own, with no
 * files involved.
 */
#include "tests/support/gui_layout_fixture.h"

#include <cstring>

#include "tests/support/vks_text.h"

namespace {
void SetAll(VksWriter* w, const GuiKeys& keys) {
  for (const auto& [key, value] : keys) w->Set(key, value);
}
}  // namespace

std::string Fixture_GuiLayout(const std::vector<GuiBlockDesc>& blocks) {
  VksWriter w;
  for (const GuiBlockDesc& b : blocks) {
    w.Open(b.name);
    if (b.hasCommon) {
      w.Open("COMMON");
      SetAll(&w, b.common);
      w.Close();
    }
    if (!b.version.empty()) {
      w.Open("VERSION");
      SetAll(&w, b.version);
      w.Close();
    }
    SetAll(&w, b.keys);
    w.Close();
  }
  return w.Text();
}

GuiBlockDesc Fixture_GuiHeader(const std::string& name, int x, int y, int width, int height, GuiKeys keys) {
  // The header is an ordinary gadget block with index 0, so both share one set of common keys.
  return Fixture_GuiGadget(0, GADGET_HEADER, name, x, y, width, height, std::move(keys));
}

GuiBlockDesc Fixture_GuiGadget(int index, GadgetKind kind, const std::string& name, int x, int y, int width,
                               int height, GuiKeys keys) {
  return {"GADGET" + std::to_string(index),
          {{"id", std::to_string(kind)},
           {"name", name},
           {"xpos", std::to_string(x)},
           {"ypos", std::to_string(y)},
           {"width", std::to_string(width)},
           {"height", std::to_string(height)},
           {"active", "1"}},
          std::move(keys), true, {}};
}

Gadget Fixture_Gadget(GadgetKind kind, const char* name, int x, int y, int width, int height) {
  Gadget g{};
  g.kind = kind;
  // The record starts zeroed and the copy stops one byte short, so a long name is cut but still
  // terminated.
  std::strncpy(g.name, name, sizeof g.name - 1);
  g.xpos = int16_t(x);
  g.ypos = int16_t(y);
  g.width = int16_t(width);
  g.height = int16_t(height);
  g.active = 1;
  return g;
}

namespace {
std::unique_ptr<GuiPanel> PanelOf(const std::vector<Gadget>& records) {
  auto panel = std::make_unique<GuiPanel>();
  std::memset(static_cast<void*>(panel.get()), 0, sizeof(GuiPanel));
  // The panel points into its own records, so it must stay where it was allocated; a copy would
  // still point at the old one.
  panel->gadgets = panel->records;
  for (size_t i = 0; i < records.size() && i <= size_t(kGuiMaxGadgets); ++i) panel->records[i] = records[i];
  // Record 0 is the header and is not counted: three records give a count of 2.
  panel->records[0].header.count = int16_t(records.empty() ? 0 : records.size() - 1);
  panel->focus = -1;
  return panel;
}
}  // namespace

GuiTestPanel::GuiTestPanel(const std::vector<Gadget>& records, const std::vector<Gadget>& beneath) {
  top = PanelOf(records);
  // With nothing beneath, next stays null from the zero fill. The links are plain pointers, and
  // the unique_ptr members keep both panels alive.
  if (!beneath.empty()) {
    under = PanelOf(beneath);
    top->next = under.get();
  }
  manager.top = top.get();
  manager.engaged = -1;
  manager.hover = -1;
  manager.activated = -1;
}
