// Callback timers. Stand-in: only the rate is kept.
#pragma once

void Env_InitTimers(int unitsPerSecond);
void Env_RunTimers();
