// The in-game menu and the exit question. Stand-in: no question is asked.
#pragma once

// The window-close handler while a game runs: quits at once (no exit question yet).
void Options_AskExitToWindows();
