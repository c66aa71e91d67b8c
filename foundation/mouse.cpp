#include "foundation/mouse.h"

void Input_ShutdownMouse() {}
