#include "orders/genericmissions.h"

#include <algorithm>
#include <cstdint>

#include "net/messages.h"
#include "orders/missions.h"
#include "orders/orderflags.h"
#include "world/script.h"
#include "world/units.h"
#include "world/unitscript.h"
#include "world/unittypes.h"

void Mission_StartBuildScript(Unit* unit, UnitMission* mission, uint16_t heading) {
  if (unit->script) unit->script->StartScript(kScriptStartBuilding, nullptr, 0, 1, heading, 0, 0, 0);
  Net_SendScriptCallByName(unit, kScriptStartBuilding, 1, heading, 0);
  mission->flags |= MF_BUILDING;
}

void Mission_StopBuildScript(Unit* unit, UnitMission* mission) {
  if (!(mission->flags & MF_BUILDING)) return;
  if (unit->script) unit->script->StartScriptNoArgs(kScriptStopBuilding, nullptr, 1);
  Net_SendScriptCallByName(unit, kScriptStopBuilding, 0, 0, 0);
  mission->flags &= ~MF_BUILDING;
}

int32_t Mission_WaitBuildStance(Unit* unit, UnitMission* mission, uint32_t mask) {
  if (unit->scriptBits & 1) return MR_NEXT_STATE;
  mission->waitMask = mask | EV_SCRIPT_VALUE;
  return MR_CONTINUE;
}

int32_t Mission_ReclaimUnitAmount(const Unit* reclaimer, const Unit* target, int32_t n) {
  const UnitType& by = *reclaimer->type;
  const UnitType& of = *target->type;
  // In 64 bits: a veteran reclaimer on a sturdy target passes 32.
  const int64_t work = int64_t(by.workertime) * ((int64_t(reclaimer->kills) + 5) / 5) * of.maxdamage * n;
  const double blow = double(work) / (double(std::max(of.buildcostmetal, 10.0f)) * 300.0);
  return int32_t(std::clamp(blow, 1.0, double(INT32_MAX)));
}
