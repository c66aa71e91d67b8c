// The layouts of the network screens that choose unit restrictions, restriction lists and
// score-reporting services, for the tests and the demo data.
#pragma once
#include "tests/support/gui_fixture.h"

// RESTRICT2.GUI: the picture and description lists with their scroll slider (group 1), twelve
// horizontal limit sliders of 102 positions ("SLIDER0".."SLIDER11") with their "COUNT" labels
// beside the list rows, the cost labels and the buttons Load, Save, Reset, OK and Cancel.
FixtureLayout Fixture_RestrictLayout();
// SAVELIST.GUI and LOADLIST.GUI: "TITLE", the list "GAMES", the name input "GAMENAME", the
// buttons LOAD, DELETE and CANCEL and the labels "LoadGame" and "SaveGame".
FixtureLayout Fixture_RestrictionListLayout();
// REPORT.GUI: sixteen toggle buttons as check boxes "CHK0".."CHK15" with their service buttons "SERVICE0".., all
// hidden until a service is offered, and OK.
FixtureLayout Fixture_ReportLayout();
