#include "net/restrictions.h"

void NetGui_OpenRestrictions() {}
