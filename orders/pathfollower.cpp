#include "orders/pathfollower.h"

#include "orders/missions.h"
#include "orders/orderflags.h"

void PathFollower::SetGoal(MoveGoal* newGoal, UnitMission* newHolder) {
  UnitMission* old = holder;
  goal = newGoal;
  holder = newGoal ? newHolder : nullptr;
  if (old && old != newHolder && newGoal) old->Notify(EV_GOAL_REPLACED);
}
