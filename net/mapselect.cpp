#include "net/mapselect.h"

void NetGui_ShowMapInfo() {}
void NetGui_OpenMapSelection() {}
void NetGui_OpenMapView() {}
