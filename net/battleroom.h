// The battle room: the players of a session, their sides, colours and teams, the map and the
// game options, and the start. Stand-in: the battle room screen is not built here.
#pragma once

// Opens the battle room. Stand-in: no screen opens.
void NetGui_OpenBattleRoom();
// One frame of the battle room. Stand-in: nothing happens.
void NetGui_UpdateBattleRoom();
