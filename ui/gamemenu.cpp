#include "ui/gamemenu.h"

#include "session/sessionend.h"

void Options_AskExitToWindows() { Game_QuitFromGame(); }
