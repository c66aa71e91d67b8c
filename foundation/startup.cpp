#include "foundation/startup.h"

#include "foundation/gamestate.h"

int Main_Entry(int, char**) {
  GameState_Allocate();
  return 0;
}
