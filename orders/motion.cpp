#include "orders/motion.h"

#include "world/units.h"

void Move_InitMotion(Unit* unit) {
  if (unit->motion) unit->motion->unit = unit;
}

void Move_FreeMotion(Unit* unit) {
  delete unit->motion;
  unit->motion = nullptr;
}
