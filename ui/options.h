// The options menu and its slide-in.
#pragma once

// Stand-in: the options menu is not built yet; nothing opens.
void Options_OpenOptionsMenu();
// Ends the slide-in and frees its surfaces. Stand-in: there is no slide-in yet.
void Options_EndSlide();
