#include "net/battleroomcontrols.h"

// Stand-in: the battle room's reject question is not built yet.
void NetGui_AskRejectPlayer(int) {}
// Stand-in: the team icons are not built yet.
void NetGui_ShowTeamIcons() {}
