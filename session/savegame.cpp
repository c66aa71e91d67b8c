/*
 * Returns 0 at once and leaves the bank pointer unread.
 */
#include "session/savegame.h"

int SaveGame_LoadAccounts(OrbaBank*) { return 0; }
