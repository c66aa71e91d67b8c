// The layouts of the connection screens, the session list and the new-game screen: every
// gadget the screens ask for, placed for a 640 x 480 screen. The tests build them; the demo
// data set carries the same layouts as text.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "tests/support/fatal_trap.h"
#include "tests/support/gui_fixture.h"

FixtureLayout ConnectLayout_Provider();  // SELPROV.GUI
FixtureLayout ConnectLayout_Tcp();       // TCP.GUI
FixtureLayout ConnectLayout_Serial();    // SERIAL.GUI
FixtureLayout ConnectLayout_GameList();  // SELGAME.GUI
FixtureLayout ConnectLayout_NewGame();   // NEWMULTI.GUI
// Every layout with its file name.
std::vector<std::pair<std::string, FixtureLayout>> ConnectLayout_All();
// Writes every layout, and a small picture for each screen's background, into the folder.
bool ConnectLayout_WriteAll(GuiLayoutFolder* folder);

// The connection screens on their layouts in a fresh game state, with an in-memory options
// store and no online configuration; afterwards the connection and the wrapper are let go.
class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MemoryRegistry store_;
  FatalTrap trap_;
  std::unique_ptr<GuiLayoutFolder> folder_;
};
