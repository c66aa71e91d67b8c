#include "orders/indicators.h"

void Mission_DrawBuildSite(Surface*, UnitMission*, Vec3i*, int) {}
void Mission_DrawRoute(Surface*, UnitMission*, Vec3i*, int) {}
void Mission_DrawTarget(Surface*, UnitMission*, Vec3i*, int) {}
