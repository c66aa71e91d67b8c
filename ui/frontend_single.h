// The single-player menu SINGLE.GUI: new campaign, skirmish, any mission, load and options.
#pragma once

struct GuiManager;

// The code that, typed on the menu, shows or hides "AnyMsn" and flips "AllMissions".
constexpr const char* kAnyMissionCode = "KOLVIPS";

void SpMenu_OpenSinglePlayer();
void SpMenu_OnSinglePlayer(GuiManager* manager);
void SpMenu_OnSinglePlayerKey(GuiManager* manager);

// Shows the difficulty setting: the stage of "Difficulty" and the pressed one of "Easy",
// "Medium" and "Hard" (each that the layout holds); requests a redraw.
void SpMenu_ShowDifficulty();
// Stand-in: the briefing text is not prepared or shown yet, and no narration starts.
void SpMenu_PrepareBriefingText();
// Stand-in: shows nothing yet.
void SpMenu_ShowBriefingPage();
