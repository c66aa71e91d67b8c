// The load and save screens.
#pragma once

// Stand-in: the save screen is not built yet; nothing opens.
void LoadSave_OpenSaveScreen();
// Stand-in: the load screen is not built yet; nothing opens.
void LoadSave_OpenLoadScreen();
