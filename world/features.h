// Features of the map. Stand-in: an empty per-tick pass.
#pragma once

void Feature_UpdateAll();
