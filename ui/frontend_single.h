// The single-player screens: the menu SINGLE.GUI (new campaign, skirmish, any mission, load and
// options), the mission choice NEWGAME.GUI (side, campaign, mission and difficulty) and the
// briefing MSNBRIEF.GUI (turning planet, scrolling panorama with wind and gravity, the briefing
// text in pages with blinking words, and the narration).
#pragma once

struct GuiManager;
struct Gadget;

// The code that, typed on the menu, shows or hides "AnyMsn" and flips "AllMissions".
constexpr const char* kAnyMissionCode = "KOLVIPS";

void SpMenu_OpenSinglePlayer();
void SpMenu_OnSinglePlayer(GuiManager* manager);
void SpMenu_OnSinglePlayerKey(GuiManager* manager);

// Shows the difficulty setting: the stage of "Difficulty" and the pressed one of "Easy",
// "Medium" and "Hard" (each that the layout holds); requests a redraw.
void SpMenu_ShowDifficulty();

// The list "Campaign" is moved to this y and "Missions" made this high when NEWGAME.GUI opens.
constexpr int kCampaignListY = 308;
constexpr int kMissionListHeight = 62;

void SpMenu_OpenNewGame();
void SpMenu_OnNewGame(GuiManager* manager);
// Change callback of "Campaign": lists the chosen campaign's missions.
void SpMenu_OnCampaignListChange(GuiManager* manager, Gadget* list);
// Presses "Raz" and "Side0", or "Zede" and "Side1", by the side setting; player slot 0 gets
// that side and slot 1 the other.
void SpMenu_ShowSides();
// The names of the campaign files whose "HEADER" key "campaignside" is the side's name or "ALL",
// as a packed list (a new block, or null when none is kept); their count.
int SpMenu_ListCampaignsForSide(char** out, int side);

void SpMenu_OpenBriefing();
void SpMenu_OnBriefing(GuiManager* manager);
// Draw callbacks of the hot areas "PANORAMA" and "PLANET".
void SpMenu_DrawPanorama(GuiManager* manager, Gadget* gadget);
void SpMenu_DrawPlanet(GuiManager* manager, Gadget* gadget);
// Wraps the mission's briefing text to "TextRegion", shows its first page and, outside the game,
// schedules the narration.
void SpMenu_PrepareBriefingText();
// A copy of the text (up to a 0 or 255 byte) in which a blinking word ("&" and a colour letter
// to the closing "&") broken by a line end is closed before it and opened again after it; the
// input is freed.
char* SpMenu_KeepWordsAcrossLines(char* text);
// The next page of the prepared text, back to the first after the last.
void SpMenu_ShowBriefingPage();
// The frame callback of a briefing panel (here and in the game): its blinking words drawn over
// the text in their colour of the moment.
void SpMenu_BriefingFrame();
