// PCX and BMP pictures. Stand-in: nothing is written.
#pragma once

// Writes the current draw target as the next numbered picture prefix####.PCX in folder;
// 0 when no draw target is active (always, until the graphics core exists).
int Image_SaveScreenshot(const char* folder, const char* prefix);
