// The layouts of the skirmish set-up and the map screens as the tests build them: every gadget
// that the screens ask for, and nothing of the demo's decoration.
#pragma once
#include "tests/support/gui_fixture.h"

// SKIRMISH.GUI: 640 x 480 with Start, PrevMenu, SelectMap, the label MapName, the rule
// buttons (StartLocation, CommanderDeath and Mapping of two stages, LineOfSight of three) and
// Difficulty of three stages; Enter means Start, Esc PrevMenu.
FixtureLayout SkirmishFixture_Layout();
// SELMAP.GUI (withList) or VIEWMAP.GUI: the list MAPNAMES (selection only), the hot area
// MAPPIC of 128 x 128, the labels MAPNAME, SIZE and DESCRIPTION and the buttons LOAD and
// PREVMENU, or OK for the view.
FixtureLayout SkirmishFixture_MapLayout(bool withList);
// MSGBOX.GUI: a 300 x 100 box with its OK button.
FixtureLayout SkirmishFixture_MessageBox();
