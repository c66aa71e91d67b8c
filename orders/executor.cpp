/*
 * Moves a unit's orders forward once a tick by calling their handlers. In the normal queue the
 * head runs, and goes on running within the tick, until it has a wait that no event has met; its
 * result code changes its state, its place or its existence. Background missions run side by side,
 * each on its own timer and without events. A handler may remove its own mission or kill the unit,
 * so both are checked after a call before the code is acted on. When the normal queue runs empty
 * the unit's type may supply a default mission.
 */
#include "orders/executor.h"

#include <cstdio>

#include "foundation/fixedmath.h"
#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "world/player.h"
#include "world/units.h"
#include "world/unitdamage.h"
#include "world/unittypes.h"

namespace {

// One flag per mission type, so each type is reported once however many units reach the cap.
bool g_capReported[256];

uint32_t Now() { return uint32_t(g_gameState->clock.gameTime); }

void Sleep(UnitMission* m, uint32_t ticks) {
  // Added to the mask, so events the handler chose to wait for can still end the sleep early.
  m->waitMask |= EV_TIMER;
  m->wakeTick = Now() + ticks;
}

// A handler that never sleeps would hold the tick: its mission waits for the next one.
void HoldAtCap(UnitMission* m) {
  Sleep(m, 1);
  if (g_capReported[m->type]) return;
  g_capReported[m->type] = true;
  std::fprintf(stderr, "Mission \"%s\" made %d handler calls in one tick; it waits for the next\n",
               Mission_GetType(m->type).name, kMissionCallCap);
}

int32_t Call(UnitMission* m, uint32_t events) { return Mission_GetType(m->type).handler(m->owner, m, events); }

// The mission must be in the normal queue: the search for its link has no other end. A lone
// mission stays where it is, with its state kept.
void MoveToTail(Unit* unit, UnitMission* m) {
  UnitMission** link = &unit->missions;
  while (*link != m) link = &(*link)->next;
  *link = m->next;
  while (*link) link = &(*link)->next;
  *link = m;
  m->next = nullptr;
}

// Acts on a normal-queue code; false when the executor stops for the tick.
bool ActOnNormal(Unit* unit, UnitMission* m, int32_t code) {
  switch (code) {
    case MR_RESTART: m->state = 0; return true;
    case MR_NEXT_STATE: ++m->state; return true;
    case MR_CONTINUE:
    case 4: return true;
    case MR_SLEEP: Sleep(m, 30 + uint32_t(Math_Random(15))); return true;
    case MR_DONE:
    case 8: Mission_Remove(unit, m); return true;
    case MR_ROTATE: MoveToTail(unit, m); return true;
    case MR_UNREACHABLE:
      m->flags |= MF_UNREACHABLE;
      // With other orders waiting the unreachable one is dropped. As the last one it starts over
      // from state 0 after 30 to 59 ticks.
      if (m->next) {
        Mission_Remove(unit, m);
      } else {
        m->state = 0;
        Sleep(m, 30 + uint32_t(Math_Random(30)));
      }
      return true;
    default: Mission_ClearQueue(unit, 1); return false;  // code 7 and codes out of range
  }
}

void GiveDefaultMission(Unit* unit) {
  const Player* player = unit->owner;
  // Units without an active player, and units of players that are neither human nor computer, stay
  // idle.
  if (!player || !player->inUse || !unit->type) return;
  if (player->controller != kControllerHuman && player->controller != kControllerComputer) return;
  uint8_t type = unit->type->defaultmissiontype;
  if (type == 0) return;
  bool background = Mission_GetType(type).orderFlags & MF_BACKGROUND;
  // A background default goes beside the normal queue, which stays empty: one is enough.
  if (background)
    for (const UnitMission* m = unit->backgroundMissions; m; m = m->next)
      if (m->flags & MF_DEFAULT) return;
  auto* m = new UnitMission(type, nullptr, nullptr, 0, 0, 0);
  m->flags |= MF_DEFAULT;
  Mission_InsertBefore(unit, m, background ? unit->backgroundMissions : unit->missions);
}

}  // namespace

void Mission_RunQueue(Unit* unit) {
  for (int calls = 0;; ++calls) {
    UnitMission* m = unit->missions;
    if (!m) break;
    if (Now() >= m->wakeTick) {
      m->events |= EV_TIMER;
      // Resetting the wake tick makes the timer fire once. The event itself stays pending until a
      // wait mask asks for it.
      m->wakeTick = kNoWakeTick;
    }
    uint32_t woken = m->waitMask & (m->events | unit->eventBits);
    if (m->waitMask && !woken) return;
    // The cap is tested before the events are used up, so what woke the mission is still pending
    // next tick.
    if (calls == kMissionCallCap) return HoldAtCap(m);
    // Bits the mission did not wait for are left in place for a later mask.
    unit->eventBits = uint16_t(unit->eventBits & ~woken);
    m->events &= ~woken;
    // Cleared before the call: a handler that sets no new wait is called again in this same tick.
    m->waitMask = 0;
    if (woken & EV_TARGET_CLOAKED)
      for (int slot = 0; slot < 3; ++slot) Unit_ClearWeaponTarget(unit, slot);
    // The mission stays allocated until the scope ends, even when the handler destroyed it.
    MissionCallScope scope;
    int32_t code = Call(m, woken);
    if (!unit->typeIndex) return;              // the unit died during the call
    if (!Mission_IsQueued(unit, m)) continue;  // it ended during the call
    // The handler may have pushed an order in front. The code still applies to the mission that
    // ran, and the next round takes the new head.
    if (!ActOnNormal(unit, m, code)) return;
  }
  GiveDefaultMission(unit);
}

void Mission_RunBackground(Unit* unit) {
  int calls = 0;
  for (UnitMission* m = unit->backgroundMissions; m;) {
    if (m->waitMask && Now() < m->wakeTick) {
      m = m->next;
      continue;
    }
    if (calls++ == kMissionCallCap) return HoldAtCap(m);
    m->waitMask = 0;
    MissionCallScope scope;
    int32_t code = Call(m, 0);
    if (!unit->typeIndex) return;
    if (Mission_IsQueued(unit, m)) {
      switch (code) {
        case MR_RESTART: m->state = 0; break;
        case MR_NEXT_STATE: ++m->state; break;
        case MR_CONTINUE:
        case 4: break;
        case MR_SLEEP: Sleep(m, 30 + uint32_t(Math_Random(15))); break;
        case MR_ROTATE:
        // Either code ends this mission and the background work of the tick. The normal queue is
        // not touched.
        case MR_CLEAR_ALL: Mission_Remove(unit, m); return;
        default: Mission_Remove(unit, m); break;
      }
    }
    // The call may have changed the list, so the walk starts again from the head. Missions that
    // now sleep are skipped.
    m = unit->backgroundMissions;
  }
}
