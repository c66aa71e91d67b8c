#include "session/campaign.h"

// There are no campaign objects, map description files or missions yet: nothing to replace,
// list or select.
void Campaign_Create(int) {}
void Campaign_SelectFirstMap(int) {}
const char* Campaign_GetMissionName() { return ""; }
