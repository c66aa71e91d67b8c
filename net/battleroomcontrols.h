// The battle room's controls and team rules.
#pragma once

// Asks whether to reject the player in the slot. Stand-in: no question opens yet.
void NetGui_AskRejectPlayer(int slot);
// Shows each listed player's team on its TEAMICONS button. Stand-in: the buttons keep their
// stages.
void NetGui_ShowTeamIcons();
