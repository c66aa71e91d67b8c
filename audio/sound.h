// The game sound layer and the speech queue. Stand-in: nothing is said.
#pragma once

// Once per idle frame.
void Sound_UpdateSpeech();
