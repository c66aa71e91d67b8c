// Construction and repair steps: building and unbuilding move a unit's build fraction a step at
// a time, paid through the builder's resource account, with health in proportion; repairing
// heals for energy; completion finishes a unit, starts its behaviour and tells the other
// machines (message 0x12).
#pragma once
#include <cstdint>

struct Unit;

// A step of amount build-time units: positive builds, negative unbuilds. 1 when a paid
// building step was made.
int BuildMenu_BuildStep(Unit* builder, Unit* target, float amount);
// One unbuilding step of a unit on itself worth that much energy; nothing for a type that costs
// no energy.
void BuildMenu_UnbuildSelf(Unit* unit, float energy);
// A repair step at rate build-time units; 1 when a paid step was made.
int BuildMenu_RepairStep(Unit* builder, Unit* target, float rate);
// Finishes the unit; also run for a received message 0x12.
void BuildMenu_FinishConstruction(Unit* builder, Unit* unit);
// A received 0x12 from the player with that network id: dropped unless it is 5 bytes long,
// names a live unit of the sender's range and a builder that is 0 or a unit number.
void BuildMenu_ReceiveFinished(int32_t fromDpid, const uint8_t* bytes, int length);
