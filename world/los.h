// Line of sight. Stand-in: no temporary sight sources.
#pragma once

void Los_ExpireSightSources();
