// The mission executor: once per tick for each unit of a local player it wakes the head of the
// normal queue on its wait mask, timer or the unit's pending events, runs its handler and moves
// the queue on by the result code; the background queue wakes on timers only. An idle unit
// gets its type's default mission.
#pragma once
#include <cstdint>

struct Unit;

// Handler calls per unit per tick in each queue; at the cap the mission waits a tick.
constexpr int kMissionCallCap = 64;

void Mission_RunQueue(Unit* unit);
void Mission_RunBackground(Unit* unit);
