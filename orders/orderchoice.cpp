#include "orders/orderchoice.h"

#include "orders/missiontypes.h"

uint8_t Order_ChooseMissionType(int action, Unit*, Unit*, const Vec3i*) {
  switch (action) {
    case kActionMove: return Mission_FindType("MOVE_GROUND");
    case kActionAttack: return Mission_FindType("ATTACK_CHASE");
    case kActionRepair: return Mission_FindType("REPAIRUNIT");
    default: return 0;
  }
}
