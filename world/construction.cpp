#include "world/construction.h"

#include <algorithm>

#include "world/unitdamage.h"
#include "world/units.h"
#include "world/unittypes.h"

int BuildMenu_RepairStep(Unit* builder, Unit* target, float rate) {
  if (!target || target->health >= target->type->maxdamage) return 0;
  Unit_ApplyDamage(builder, target, std::max<int32_t>(1, int32_t(std::min(rate, 32767.0f))), kDamageRepair, 0);
  return 1;
}
