// The loading screen: six progress bars, the map's name and, in a multiplayer game, the
// synchronisation panel with every playing player's load progress.
#pragma once

struct Surface;

// One loading frame's picture: lowers the bar flash counters by 2 per timer unit since the
// last picture, then draws the map's name, the six bars from the gathered progress (a bar that
// has just reached 100 % flashes from 30) and, in a multiplayer game, the synchronisation panel.
void Game_DrawLoadingScreen(Surface* surface);
// The multiplayer part: one box per playing player with its load progress and name, and the
// count of the ready players (or that the synchronisation is complete).
void Game_DrawSyncPanel(Surface* surface);

// Where the bars are drawn.
constexpr int kLoadBarLeft = 205;
constexpr int kLoadBarHeight = 20;
constexpr int kLoadLabelLeft = 90;
constexpr int kLoadBarTops[6] = {135, 177, 218, 262, 304, 347};
constexpr int kLoadFlashStart = 30;
