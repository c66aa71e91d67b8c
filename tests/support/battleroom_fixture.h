// The battle room's layout LOUNGE2.GUI as tests build it: the nine row templates, the chat, the
// map gadgets, the seven option switches, the three sliders with their texts, the start and
// leave buttons; and the question panel YESORNO.GUI.
#pragma once
#include "tests/support/gui_fixture.h"

FixtureLayout Fixture_BattleRoomLayout();
FixtureLayout Fixture_YesNoLayout();
