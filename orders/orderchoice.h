// The choice of order for one command of the player: for one unit, one action and the thing
// under the mouse (a unit, or a point on the ground), the mission type the unit gets and the
// cursor picture the player sees before clicking. Flying units get the air twin of each
// ground type.
#pragma once
#include <cstdint>

struct Unit;
struct Vec3i;

// Actions: 1 a plain click, the others armed by the orders panel or the build menu.
constexpr int kActionDefault = 1;
constexpr int kActionMove = 2;
constexpr int kActionAttack = 3;
constexpr int kActionSpecialAttack = 4;
constexpr int kActionUnload = 5;
constexpr int kActionLoad = 6;
constexpr int kActionGuard = 7;
constexpr int kActionRepair = 8;
constexpr int kActionPatrol = 9;
constexpr int kActionStop = 10;
constexpr int kActionTeleport = 11;
constexpr int kActionReclaim = 12;
constexpr int kActionCapture = 13;
constexpr int kActionBuild = 14;

// The mission type id for the action by the unit on the target or point; 0 when it has none,
// and for a target that no longer exists.
uint8_t Order_ChooseMissionType(int action, Unit* unit, Unit* target, const Vec3i* point);
// The cursor kind the player sees for the action by the unit over the target or point.
uint8_t Order_ChooseCursorAction(int action, Unit* unit, Unit* target, const Vec3i* point);
// 0 for unload, stop and build, whose group orders take no unit as target; 1 otherwise.
int Order_ActionTakesTarget(int action);
