// Archive mounting. Stand-in: no archives are mounted yet.
#pragma once

int GameData_MountArchives();
