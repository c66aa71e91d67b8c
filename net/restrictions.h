// The unit restriction screen of the battle room and its list files. Stand-in: no screen opens.
#pragma once

// Stand-in: no screen opens.
void NetGui_OpenRestrictions();
