// The end-of-game screens. Stand-in: no screens; the program goes back to the front end.
#pragma once

void EndGame_SetState(int state);
// One frame of the end screens (the mode-7 step).
void EndGame_Update();
