#include "foundation/archive.h"

int GameData_MountArchives() { return 1; }
