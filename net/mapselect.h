// Map selection (host) and the map view (any player) of the battle room. Stand-in: no screen
// opens and no map information is shown.
#pragma once

// Stand-in: nothing is shown.
void NetGui_ShowMapInfo();
// Stand-in: no screen opens.
void NetGui_OpenMapSelection();
void NetGui_OpenMapView();
