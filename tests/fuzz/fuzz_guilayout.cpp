// The layout reader on hostile .GUI files: it reads a panel or fails cleanly (a malformed text
// raises the text reader's fatal error, caught here), never fills more records than it is
// given, and leaves every string of every record terminated within its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fatal_trap.h"
#include "tests/support/fuzz_folder.h"
#include "tests/support/gui_layout_fixture.h"
#include "ui/gui/layout.h"

namespace {

TempDir& Folder() {
  return Fixture_FuzzDataFolder([] { return std::vector<FixtureFile>{{"guis/FUZZ.GUI", {}}}; });
}

// N is deduced from the array, so each field is measured against its own size. strnlen returns N
// only when no terminator lies within the field.
template <size_t N>
void CheckText(const char (&text)[N]) {
  if (strnlen(text, N) == N) std::abort();
}

// The header is record 0 and its count leaves itself out, so records 0 to count are in use and
// count must stay below capacity.
void Check(const std::vector<Gadget>& records, int capacity) {
  const int count = records[0].header.count;
  if (count < 0 || count >= capacity) std::abort();
  for (int i = 0; i <= count; ++i) {
    const Gadget& g = records[size_t(i)];
    CheckText(g.name);
    CheckText(g.help);
    if (g.kind == GADGET_HEADER) {
      CheckText(g.header.panel);
      CheckText(g.header.crdefault);
      CheckText(g.header.escdefault);
      CheckText(g.header.defaultfocus);
    }
    // The first seed asks for 300 characters, so the reader has to bring the number into 0 to 128.
    if (g.kind == GADGET_TEXTINPUT && (g.input.maxchars < 0 || g.input.maxchars > 128)) std::abort();
    if (g.kind == GADGET_LABEL) CheckText(g.label.link);
  }
  for (size_t i = size_t(capacity); i < records.size(); ++i)
    if (records[i].kind != 0xEE) std::abort();  // past the capacity nothing is touched
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Fixture_WriteHostFile(Folder().File("guis/FUZZ.GUI"), FixtureBytes(data, data + size))) std::abort();
  constexpr int capacity = kGuiMaxGadgets + 1;
  // Two records more than the reader may fill are allocated and marked, so a small overrun lands
  // in owned memory and shows as a changed kind. The reader is handed only a pointer and must keep
  // to the limit by itself.
  std::vector<Gadget> records(size_t(capacity) + 2, Gadget{});
  for (size_t i = size_t(capacity); i < records.size(); ++i) records[i].kind = 0xEE;
  FatalTrap trap;
  try {
    // The path differs from the written file in case and separator, so the lookup has to bridge
    // both. Records are examined only when the reader reports success.
    if (Gui_ReadLayout(records.data(), "guis\\fuzz.gui")) Check(records, capacity);
  } catch (const FatalError&) {
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // The header claims nine gadgets while four follow, so the claimed and the real number disagree.
  // The overlong link, file name, panel and header name press on the fixed-size fields, and the
  // slider has a negative range.
  GuiBlockDesc header = Fixture_GuiHeader("PANEL", -1, -1, 200, 100, {{"crdefault", "OK"}, {"totalgadgets", "9"}});
  header.version = {{"major", "1"}};
  const std::string texts[] = {
      Fixture_GuiLayout({header, Fixture_GuiGadget(1, GADGET_BUTTON, "OK", 1, 2, 3, 4, {{"text", "Off|On"}, {"stages", "2"}}),
                         Fixture_GuiGadget(2, GADGET_TEXTINPUT, "IN", 0, 0, 9, 9, {{"maxchars", "300"}}),
                         Fixture_GuiGadget(3, GADGET_LABEL, "L", 0, 0, 9, 9, {{"link", std::string(40, 'k')}}),
                         Fixture_GuiGadget(4, GADGET_FONT, "F", 0, 0, 9, 9, {{"filename", std::string(60, 'n')}})}),
      Fixture_GuiLayout({Fixture_GuiHeader(std::string(50, 'x'), 0, 0, 1, 1, {{"panel", std::string(50, 'p')}}),
                         Fixture_GuiGadget(1, GADGET_SLIDER, "S", 0, 0, 1, 1, {{"range", "-9"}})}),
  };
  for (const auto& t : texts) seeds->emplace_back(t.begin(), t.end());
  return seeds->size();
}
