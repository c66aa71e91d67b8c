#include "ui/gui/art.h"

#include <gtest/gtest.h>

#include "platform/display.h"

namespace {

// Each GUI colour takes the display colour with the smallest sum of channel differences; of
// equally near ones the first.
TEST(GuiRemap, EachGuiColourTakesTheNearestDisplayColour) {
  DisplayColour display[256];
  for (DisplayColour& c : display) c = {255, 255, 255, 0};
  display[0] = {0, 0, 0, 0};
  display[1] = {10, 10, 10, 0};
  display[2] = {10, 10, 10, 0};
  display[3] = {200, 0, 0, 0};
  DisplayColour gui[256];
  for (DisplayColour& c : gui) c = {0, 0, 0, 0};
  gui[1] = {9, 9, 9, 0};        // 3 from entry 1 (and from 2, which comes later)
  gui[2] = {180, 20, 0, 0};     // 40 from entry 3
  gui[3] = {250, 250, 250, 7};  // the flags count for nothing; entry 4 is the first white
  gui[4] = {5, 5, 5, 0};        // 15 from entry 0 and from entry 1: the first wins
  GuiManager manager{};
  Gui_SetPaletteRemap(&manager, display, gui);
  EXPECT_EQ(manager.remap[0], 0);
  EXPECT_EQ(manager.remap[1], 1);
  EXPECT_EQ(manager.remap[2], 3);
  EXPECT_EQ(manager.remap[3], 4);
  EXPECT_EQ(manager.remap[4], 0);
}

}  // namespace
