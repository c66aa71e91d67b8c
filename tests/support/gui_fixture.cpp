/*
 * Drives the game's GUI from tests, from layout text on disk to single frames.
 * GuiFixture_LayoutText turns a described layout into text, GuiLayoutFolder writes it below a
 * temporary content root and prepares the manager, and the mouse and key helpers queue input and
 * then run a frame. All of it works on the manager inside g_gameState and on process-wide input,
 * clock and content root settings. The game state must therefore exist before a GuiLayoutFolder is
 * made, and the fake clock must be installed before the helpers advance it.
 */
#include "tests/support/gui_fixture.h"

#include <filesystem>
#include <sstream>

#include "foundation/environment.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/mouse.h"
#include "foundation/timers.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/session_fixture.h"
#include "ui/gui/access.h"
#include "ui/gui/manager.h"

namespace {

// The value is written as it stands, with no escaping, so text containing ";" or a line break
// would upset the layout's structure.
void Key(std::ostringstream& out, const char* indent, const std::string& key, const std::string& value) {
  out << indent << key << "=" << value << ";\n";
}

void Common(std::ostringstream& out, int id, const std::string& name, int x, int y, int w, int h, uint32_t attribs,
            uint8_t assoc, int active, uint32_t colorf, uint32_t colorb, const std::string& help,
            uint8_t commonattribs = 0) {
  out << "\t[COMMON]\n\t\t{\n";
  Key(out, "\t\t", "id", std::to_string(id));
  // std::to_string makes digits of the uint8_t; streamed directly, it would come out as a
  // character.
  Key(out, "\t\t", "assoc", std::to_string(assoc));
  Key(out, "\t\t", "name", name);
  Key(out, "\t\t", "xpos", std::to_string(x));
  Key(out, "\t\t", "ypos", std::to_string(y));
  Key(out, "\t\t", "width", std::to_string(w));
  Key(out, "\t\t", "height", std::to_string(h));
  Key(out, "\t\t", "attribs", std::to_string(attribs));
  Key(out, "\t\t", "colorf", std::to_string(colorf));
  Key(out, "\t\t", "colorb", std::to_string(colorb));
  Key(out, "\t\t", "texturenumber", "0");
  Key(out, "\t\t", "fontnumber", "0");
  Key(out, "\t\t", "active", std::to_string(active));
  Key(out, "\t\t", "commonattribs", std::to_string(commonattribs));
  Key(out, "\t\t", "help", help);
  Key(out, "\t\t", "anmfile", "0");
  out << "\t\t}\n";
}

}  // namespace

std::string GuiFixture_LayoutText(const FixtureLayout& layout) {
  std::ostringstream out;
  out << "[GADGET0]\n\t{\n";
  Common(out, 0, "HEADER", layout.x, layout.y, layout.width, layout.height, 0, 0, 1, 0, 0, "");
  // The header is not counted: three gadgets give a total of 3 in a text of four blocks, GADGET0
  // to GADGET3.
  Key(out, "\t", "totalgadgets", std::to_string(layout.gadgets.size()));
  out << "\t[VERSION]\n\t\t{\n\t\tmajor=1;\n\t\tminor=0;\n\t\trevision=0;\n\t\t}\n";
  Key(out, "\t", "panel", "");
  Key(out, "\t", "crdefault", layout.crdefault);
  Key(out, "\t", "escdefault", layout.escdefault);
  Key(out, "\t", "defaultfocus", layout.defaultfocus);
  out << "\t}\n";
  for (size_t i = 0; i < layout.gadgets.size(); ++i) {
    const FixtureGadget& g = layout.gadgets[i];
    out << "[GADGET" << i + 1 << "]\n\t{\n";
    Common(out, g.kind, g.name, g.x, g.y, g.width, g.height, g.attribs, g.assoc, g.active, g.colorf, g.colorb, g.help,
           g.commonattribs);
    // The keys come from a std::map, so they are written in sorted order, not in the order the
    // test gave them.
    for (const auto& [key, value] : g.keys) Key(out, "\t", key, value);
    out << "\t}\n";
  }
  return out.str();
}

FixtureGadget GuiFixture_Gadget(uint8_t kind, const std::string& name, int x, int y, int width, int height,
                                uint32_t attribs, std::map<std::string, std::string> keys) {
  FixtureGadget g;
  g.kind = kind;
  g.name = name;
  g.x = x, g.y = y, g.width = width, g.height = height;
  g.attribs = attribs;
  g.keys = std::move(keys);
  return g;
}

FixtureGadget GuiFixture_Button(const std::string& name, int x, int y, int width, int height, const std::string& text,
                                uint32_t attribs) {
  // The "text" key is written even when the text is empty.
  return GuiFixture_Gadget(GADGET_BUTTON, name, x, y, width, height, attribs, {{"text", text}});
}

FixtureGadget GuiFixture_Field(uint8_t kind, const std::string& name, int x, int y, int width, int height) {
  FixtureGadget g = GuiFixture_Gadget(kind, name, x, y, width, height);
  if (kind == GADGET_LABEL) g.keys["text"] = "";
  if (kind == GADGET_TEXTINPUT) g.keys["maxchars"] = "63";
  return g;
}

// content_ is built from dir_, which works because dir_ is declared first in the class; keep that
// order.
GuiLayoutFolder::GuiLayoutFolder() : content_(dir_.Path() + "/content") {
  std::filesystem::create_directories(content_ + "/guis");
  Fixture_SetUserDir(dir_.Path() + "/user");
  Files_SetContentRoot(content_);
  Env_SetDisplaySize(640, 480);
  GuiManager* gui = &g_gameState->gui;
  // The manager is initialised before its folder and remap table are set, so that initialising
  // cannot undo them.
  Gui_Init(gui);
  Gui_SetGuiFolder(gui, "guis");
  // The value wraps at 8 bits: colour 155 maps to 255, 156 to 0 and 200 to 44.
  for (int i = 0; i < 256; ++i) gui->remap[i] = uint8_t(100 + i);
}

// Panels are closed in the body, while dir_ is still alive, since members are destroyed only
// afterwards. The content root is set to the current directory, not to whatever it was before.
GuiLayoutFolder::~GuiLayoutFolder() {
  while (Gui_IsPanelOpen(&g_gameState->gui)) Gui_ClosePanel(&g_gameState->gui);
  Files_SetContentRoot(".");
}

bool GuiLayoutFolder::Write(const std::string& file, const FixtureLayout& layout) {
  return Fixture_WriteTree(content_, {{"guis/" + file, Fixture_Text(GuiFixture_LayoutText(layout))}});
}

bool GuiLayoutFolder::WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return Fixture_WriteTree(content_, {{path, bytes}});
}

void GuiFixture_Mouse(int x, int y, uint32_t message, uint32_t buttons) {
  const MouseEvent e{x, y, buttons, Env_GetTicks(), message, 0};
  Input_PushMouseEvent(e);
  // The polled state is set to the same place and buttons as the queued event, so code reading
  // either one agrees. Both are stamped before the clock moves on, so the frame runs one unit
  // later than its input.
  Input_SetMouseState({x, y, buttons, Env_GetTicks(), MOUSE_MOVE, 0});
  FakeClock_AdvanceUnits(1);
  Gui_ProcessFrame(&g_gameState->gui);
}

void GuiFixture_ClickGadget(const char* name, bool right) {
  const GuiPanel* top = g_gameState->gui.top;
  ASSERT_NE(top, nullptr) << name;
  const Gadget* g = top->gadgets;
  const int index = Gui_FindGadget(g, name);
  // Index 0 is the header record, so it is refused along with any negative result. A failed
  // assertion only returns from this helper; the calling test carries on unless it checks for a
  // fatal failure.
  ASSERT_GT(index, 0) << name;
  // Gadget positions are relative to the header's: a panel at 100 with a gadget at 20 of width 30
  // is clicked at x = 135. The point is worked out once, so the release lands there even if the
  // press changes the panel.
  const int x = g[0].xpos + g[index].xpos + g[index].width / 2, y = g[0].ypos + g[index].ypos + g[index].height / 2;
  GuiFixture_Mouse(x, y, right ? MOUSE_RBUTTONDOWN : MOUSE_LBUTTONDOWN, right ? 2 : 1);
  GuiFixture_Mouse(x, y, right ? MOUSE_RBUTTONUP : MOUSE_LBUTTONUP, 0);
}

void GuiTest::SetUp() {
  // The fresh state comes first because the folder's constructor initialises the manager inside
  // it.
  Fixture_FreshGameState();
  FakeClock_Install();
  Input_InitKeys(kKeyRingSlots);
  Input_InitMouse(32, 0);
  folder_ = std::make_unique<GuiLayoutFolder>();
}

void GuiTest::TearDown() {
  // The folder goes first: its destructor closes the open panels while the input rings and fake
  // clock are still in place.
  folder_.reset();
  Input_ClearKeys();
  Input_ClearMouseEvents();
  FakeClock_Remove();
}

GuiManager* GuiTest::Gui() { return &g_gameState->gui; }

int GuiTest::Frame() {
  FakeClock_AdvanceUnits(1);
  return Gui_ProcessFrame(Gui());
}

void GuiTest::Mouse(int x, int y, uint32_t message, uint32_t buttons) {
  // Messages 515 and 518 set the event's last field to 1 and all others leave it 0, whereas
  // GuiFixture_Mouse passes 0 for every message.
  MouseEvent e{x, y, buttons, Env_GetTicks(), message, message == 515 || message == 518 ? 1u : 0u};
  Input_PushMouseEvent(e);
  Input_SetMouseState({x, y, buttons, Env_GetTicks(), 512, 0});
  Frame();
}

void GuiTest::Press(int x, int y) { Mouse(x, y, 513, 1); }
void GuiTest::Release(int x, int y) { Mouse(x, y, 514, 0); }

void GuiTest::Key(uint32_t key) {
  Input_PushKey(key);
  Frame();
}
