// Music mood. Stand-in: the mood never changes.
#pragma once

// Once per idle frame.
void Music_UpdateMood();
