// The per-tick unit pass, and the small operations that move a unit: its position and cell,
// its height on ground or water with its tilt and a hovering unit's bob, loading into and
// unloading from transporters (message 0x0a), and its activity bits (message 0x11).
#pragma once
#include <cstdint>

#include "foundation/fixedmath.h"

struct Unit;

constexpr uint8_t kMsgTransport = 0x0a;
constexpr int kTransportLength = 7;
constexpr uint8_t kMsgActivity = 0x11;
constexpr int kActivityLength = 4;
constexpr int kLocalSender = -1;  // a message built on this machine, not received

constexpr uint16_t kBigBrotherPeriod = 90;  // ticks between two steps of the touring mode

// The steps of one unit in the pass, in their order; an observer sees each one that runs.
enum class UnitPassStep : uint8_t {
  Count, Wind, Weapons, Scripts, Countdowns, Selection, HealthPercent, WaterDamage, Repair,
  Missions, Motion, Kill,
};
using UnitPassObserver = void (*)(const Unit* unit, UnitPassStep step);
// Null for none. Used to record the order of the steps.
void Unit_SetPassObserver(UnitPassObserver observer);

// The unit pass of one tick: every unit of every playing slot, then the touring mode.
void Unit_UpdateAll();

// Moves the unit to a 16.16 position and layer; a new cell or layer lifts and stamps the
// footprint again and moves the sight. The moved flag is set.
void Unit_SetPosition(Unit* unit, int32_t x, int32_t y, int32_t z, uint32_t layer);
// Height of a moved (or hovering) unit on the ground layer from ground or water.
void Unit_SettleHeight(Unit* unit);
// Height and tilt from the terrain under the four corners of the model's selection primitive;
// unchanged when the model has none or a corner lies beyond the map's last row or column.
void Unit_FollowGround(Unit* unit);
// Height from the ground, or the water surface for a hovering type when it is higher.
void Unit_SetHeightOnGround(Unit* unit);
// The heading (16-bit angle) of from - to.
uint16_t Unit_HeadingTo(const Vec3i* from, const Vec3i* to);
// The same, or the fallback when the two positions are equal.
uint16_t Unit_HeadingBetween(const Vec3i* a, const Vec3i* b, uint16_t fallback);

// Loads the unit onto the transporter at the piece (255 carried out of sight), or unloads it
// when the transporter is null, on every machine: message 0x0a is sent and applied here.
// Refused for a unit that is missing, a building or carries cargo, and for a transporter that
// is missing, the unit itself or carried.
void Unit_AttachToTransport(Unit* unit, Unit* transporter, int32_t attachPiece, int32_t layer);
// Carries out message 0x0a; sender is the slot of the player it came from, or kLocalSender.
// A received one must name the sender's own cargo or transporter (for an unload, the one that
// carries the cargo now) and a piece of the transporter.
void Unit_ApplyAttachMessage(const uint8_t* message, int length, int sender);
// Switches the activity bits on (set non-zero) or off, with their scripts, replies and, for a
// local owner, message 0x11.
void Unit_SetActivityFlags(Unit* unit, uint8_t bits, int set);
// A received message 0x11 from the player of the sender slot, for one of its own units.
void Unit_ReceiveActivityMessage(const uint8_t* message, int length, int sender);
// The units whose transporter it is.
int32_t Unit_CountCargo(const Unit* transporter);
