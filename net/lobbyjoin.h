// The lobby join thread and the time-out panel. Stand-in: no join thread runs yet.
#pragma once

// Checks the remote players' last-heard times after each dispatch call. Stand-in: nothing.
void Net_CheckTimeouts();
