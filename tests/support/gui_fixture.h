// Builders for GUI tests: .GUI layouts described in code and written in the layout writer's
// text form, and a test base with a content folder for them, the GUI manager ready, a fake
// clock and the key and mouse rings, with helpers that drive frames by mouse and keys.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "ui/gui/records.h"

struct FixtureGadget {
  uint8_t kind = GADGET_BUTTON;
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  uint32_t attribs = 0;
  uint8_t assoc = 0;
  int active = 1;
  uint8_t commonattribs = 0;
  uint32_t colorf = 0, colorb = 0;
  std::string help;
  std::map<std::string, std::string> keys;  // the kind's own keys, such as text or stages
};

struct FixtureLayout {
  int x = 0, y = 0, width = 100, height = 100;
  std::string crdefault, escdefault, defaultfocus;
  std::vector<FixtureGadget> gadgets;
};

// The layout as .GUI text: blocks "GADGET0" (the header) to "GADGETn".
std::string GuiFixture_LayoutText(const FixtureLayout& layout);
FixtureGadget GuiFixture_Button(const std::string& name, int x, int y, int width, int height,
                                const std::string& text = "", uint32_t attribs = 0);
// A gadget of any kind with its rectangle, attributes and the kind's own keys.
FixtureGadget GuiFixture_Gadget(uint8_t kind, const std::string& name, int x, int y, int width, int height,
                                uint32_t attribs = 0, std::map<std::string, std::string> keys = {});
// A gadget as the screens' layouts give them: a label with empty text, a text input of 63
// characters, any other kind plain.
FixtureGadget GuiFixture_Field(uint8_t kind, const std::string& name, int x, int y, int width, int height);

// While it lives: a content folder whose "guis" holds the layouts written, the game state's GUI
// manager initialised on it (GUI colour k remapped to display colour 100 + k), a 640x480
// screen; afterwards every panel is closed and the content root goes back.
class GuiLayoutFolder {
 public:
  GuiLayoutFolder();
  ~GuiLayoutFolder();
  GuiLayoutFolder(const GuiLayoutFolder&) = delete;
  GuiLayoutFolder& operator=(const GuiLayoutFolder&) = delete;
  bool Write(const std::string& file, const FixtureLayout& layout);
  // Any other file of the content folder, such as a background picture.
  bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

 private:
  TempDir dir_;
  std::string content_;
};

// One GUI frame of the game state's manager with a mouse event at (x, y) (the fake clock moves
// on one timer unit); a press and release of the left or right button on the centre of the top
// panel's gadget of that name, which must exist.
void GuiFixture_Mouse(int x, int y, uint32_t message, uint32_t buttons);
void GuiFixture_ClickGadget(const char* name, bool right = false);

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void WriteLayout(const std::string& file, const FixtureLayout& layout) { ASSERT_TRUE(folder_->Write(file, layout)); }
  GuiManager* Gui();
  GuiPanel* Top() { return Gui()->top; }
  Gadget& G(int index) { return Top()->gadgets[index]; }
  int Frame();  // one GUI frame
  void Mouse(int x, int y, uint32_t message, uint32_t buttons);
  void Move(int x, int y) { Mouse(x, y, 512, 0); }
  void Press(int x, int y);    // left button down, one frame
  void Release(int x, int y);  // left button up, one frame
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  void Key(uint32_t key);  // a key in the ring, then one frame

  std::unique_ptr<GuiLayoutFolder> folder_;
};
