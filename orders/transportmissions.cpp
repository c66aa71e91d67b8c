/*
 * Carries out loading, unloading and teleporting as mission handlers. The two loading orders are
 * state machines: start the unit script, wait until it is no longer busy, look at the cargo's
 * transporter field and, if nothing changed, drive closer and start over. The mission's param1
 * counts the script starts across those rounds. Teleporting has no states and finishes in one
 * call.
 */
#include "orders/transportmissions.h"

#include <vector>

#include "audio/sound.h"
#include "graphics/particles.h"
#include "orders/buildmissions.h"
#include "orders/genericmissions.h"
#include "orders/missions.h"
#include "orders/orderflags.h"
#include "world/occupancy.h"
#include "world/script.h"
#include "world/units.h"
#include "world/unitscript.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

// What a transporter waits for while it drives closer: the target gone, or the drive ended.
constexpr uint32_t kDriveWaits = EV_TARGET_GONE | EV_ARRIVED | EV_NO_ROUTE | EV_GOAL_REPLACED;
// Compared after an attempt has been checked: when the third one fails, param1 is 3 and the order
// gives up without another drive.
constexpr int kAttempts = 3;
constexpr int32_t kTeleportTrailTicks = 30;
constexpr int32_t kTeleportLayer = 5;

// State 0 of both orders tests this first, which is why they read unit->type without a null check.
bool CanLoad(const Unit* u) { return u->motion && u->type && (u->type->flags2 & kUnitCanLoad); }

void Fail(const Unit* unit, const char* text) { Sound_UnitReply(unit, kReplyCant, text); }

// Without a script nothing starts, but the callers count the attempt all the same, so their
// retries stay bounded.
void RunScript(Unit* unit, const char* name, int32_t count, int32_t value1, int32_t value2) {
  if (unit->script) unit->script->StartScript(name, nullptr, 0, count, value1, value2, 0, 0);
}

// The units other than the teleporter whose position lies in its box, bounds included.
class BoxCollector : public UnitVisitor {
 public:
  BoxCollector(const Unit* teleporter, const Vec3i& lo, const Vec3i& hi) : self_(teleporter), lo_(lo), hi_(hi) {}
  void Visit(Unit* u) override {
    // Comparing both masked bits with the exists bit alone lets through units that exist and are
    // not dying.
    if (u == self_ || (u->flags & (kUnitFlagExists | kUnitFlagDying)) != kUnitFlagExists) return;
    // The map search is given only x and z, so height is tested here.
    if (u->position.y < lo_.y || u->position.y > hi_.y) return;
    units.push_back(u);
  }
  std::vector<Unit*> units;

 private:
  const Unit* self_;
  Vec3i lo_, hi_;
};

}  // namespace

int32_t Mission_PackDropPoint(int32_t x, int32_t z) {
  // With x at 100 pixels and z at 50, both in 16.16, the result is 100 * 65536 + 50 = 6553650.
  return int32_t((uint32_t(x >> 16) << 16) + uint32_t(z >> 16));
}

int32_t Mission_Ground_Pickup(Unit* unit, UnitMission* m, uint32_t events) {
  Unit* target = m->target.target;
  if (!target || (events & EV_TARGET_GONE)) {
    Fail(unit, "Transport mission failed");
    return 8;
  }
  switch (m->state) {
    case 0:
      if (!CanLoad(unit)) return MR_CLEAR_ALL;
      // Only the footprint's X size counts, and an equal size fits: transportsize 2 takes a
      // footprint of 2 and refuses 3.
      if (unit->type->transportsize < target->footprintX) {
        Fail(unit, "Unit is too large to transport");
        return 8;
      }
      m->Acknowledge("Loading unit");
      return MR_NEXT_STATE;
    case 1:
    case 3: return Mission_WaitNotBusy(unit, m, EV_TARGET_GONE);
    case 2:
      RunScript(unit, kScriptTransportPickup, 1, target->unitNumber, 0);
      Sound_UnitReply(unit, kReplyLoad, nullptr);
      ++m->param1;
      m->SleepFor(15);
      return MR_NEXT_STATE;
    case 4:
      if (target->transporter) return MR_DONE;
      if (m->param1 >= kAttempts) return MR_UNREACHABLE;
      m->SetCircleGoal(target->position, 0);
      m->waitMask = kDriveWaits;
      return MR_NEXT_STATE;
    case 5: m->SetGoal(nullptr); return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Ground_Unload(Unit* unit, UnitMission* m, uint32_t events) {
  if (events & EV_TARGET_GONE) {
    Fail(unit, "Unloading process is proceeding non-optimally");
    return 8;
  }
  switch (m->state) {
    case 0: {
      if (!CanLoad(unit)) return MR_CLEAR_ALL;
      Unit* cargo = unit->firstCargo;
      // The cargo is remembered as the mission's target so that state 2 checks this same unit,
      // whatever firstCargo is by then.
      m->target.Set(cargo);
      if (!cargo) return MR_DONE;
      m->Acknowledge("Unloading");
      RunScript(unit, kScriptTransportDrop, 2, cargo->unitNumber, Mission_PackDropPoint(m->position.x, m->position.z));
      ++m->param1;
      m->SleepFor(15);
      return MR_NEXT_STATE;
    }
    case 1: return Mission_WaitNotBusy(unit, m, EV_TARGET_GONE);
    case 2: {
      const Unit* cargo = m->target.target;
      if (!cargo || cargo->transporter != unit) {
        Sound_UnitReply(unit, kReplyUnload, nullptr);
        return MR_DONE;
      }
      if (m->param1 >= kAttempts) return MR_UNREACHABLE;
      // A hovercraft may drop from over the water near the point; others drive onto its cell.
      const int32_t depth = unit->type->box.sizeZ >> 16;
      // The box size is 16.16, hence the shift: a hovercraft 40 pixels deep gets a goal radius of
      // 60.
      m->SetCircleGoal(m->position, (unit->type->flags & kUnitCanHover) ? depth * 3 / 2 : 0);
      m->waitMask = kDriveWaits;
      return MR_NEXT_STATE;
    }
    case 3: return MR_RESTART;
    default: return MR_CLEAR_ALL;
  }
}

int32_t Mission_Teleport(Unit* unit, UnitMission* m, uint32_t) {
  Vec3i lo, hi;
  Mission_UnitBox(unit, &lo, &hi);
  // Units are gathered first and moved afterwards, so that no position changes while the map is
  // still being searched.
  BoxCollector inside(unit, lo, hi);
  Map_VisitUnitsInBox(lo.x, lo.z, hi.x, hi.z, &inside);
  // One shift for all keeps the group's layout: from a teleporter at x 100 to a destination at
  // 500, a unit at 110 lands at 510.
  const Vec3i shift = {m->position.x - unit->position.x, m->position.y - unit->position.y,
                       m->position.z - unit->position.z};
  for (Unit* u : inside.units) {
    const Vec3i from = u->position;
    const Vec3i to = {from.x + shift.x, from.y + shift.y, from.z + shift.z};
    Particle_AddTeleportStream(&from, &to, kTeleportTrailTicks, kTeleportLayer);
    Unit_SetPosition(u, to.x, to.y, to.z, kUnitLayerGround);
  }
  return MR_DONE;
}
