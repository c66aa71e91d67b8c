// Wind. Stand-in: the wind never changes.
#pragma once

void Game_UpdateWind();
