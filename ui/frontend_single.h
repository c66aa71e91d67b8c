// The single-player menu SINGLE.GUI: new campaign, skirmish, any mission, load and options.
#pragma once

struct GuiManager;

// The code that, typed on the menu, shows or hides "AnyMsn" and flips "AllMissions".
constexpr const char* kAnyMissionCode = "KOLVIPS";

void SpMenu_OpenSinglePlayer();
void SpMenu_OnSinglePlayer(GuiManager* manager);
void SpMenu_OnSinglePlayerKey(GuiManager* manager);
