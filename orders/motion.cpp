/*
 * Gives a unit's motion record its type's movement class, and deletes the record, nulling its
 * pointer.
 */
#include "orders/motion.h"

#include "world/units.h"
#include "world/unittypes.h"

void Move_InitMotion(Unit* unit) {
  if (unit->motion) unit->motion->moveClass = unit->type->movementClass;
}

void Move_FreeMotion(Unit* unit) {
  delete unit->motion;
  unit->motion = nullptr;
}

void Move_SaveMotion(Unit*, OrbaBank*) {}
void Move_LoadMotion(Unit*, OrbaBank*) {}
