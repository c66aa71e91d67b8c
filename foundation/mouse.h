// Mouse events and the cursor thread. Stand-in: nothing runs yet.
#pragma once

// Stops the cursor thread and frees what it draws with.
void Input_ShutdownMouse();
