// Explosions and debris. Stand-in: nothing flies.
#pragma once

void Effect_Update();
