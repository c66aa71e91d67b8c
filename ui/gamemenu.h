// The in-game menu and the exit question. Stand-in: no question is asked.
#pragma once

// The window-close handler while a game runs: leaves the game and the program at once, as the
// answer yes to the exit question does (no question is asked yet).
void Options_AskExitToWindows();
