#include "ui/gamemenu.h"

#include "net/session.h"

void Options_AskExitToWindows() { Net_OnWindowClose(); }
