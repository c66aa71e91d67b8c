// The battle room's layout LOUNGE2.GUI as tests build it: the nine row templates, the chat, the
// map gadgets, the seven option switches, the three sliders with their texts, the start and
// leave buttons; and the question panel YESORNO.GUI.
#pragma once
#include <cstdint>
#include <string>

#include "net/session.h"
#include "tests/support/gui_fixture.h"

struct Player;

FixtureLayout Fixture_BattleRoomLayout();
FixtureLayout Fixture_YesNoLayout();

// A network game in the front end with both layouts and a plain background written: this
// machine's human in slot 0 (DPID 20), "Tamsin", and the host unless a test puts the host bit
// elsewhere; send pacing off so that messages go straight to the outbox.
class BattleRoomTest : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  static Player& P(int i);
  static Player& Named(Player& p, const char* name);
  static Player& Local(int slot, uint8_t kind, int32_t dpid, const char* name);
  // Another machine's player, human unless the controller byte says otherwise.
  static Player& Remote(int slot, int32_t dpid, const char* name, uint8_t controller = kNetInfoHuman);
  static void MakeHost(Player& p);
  static uint16_t Options(const Player& p);
  int Index(const std::string& name);
};
