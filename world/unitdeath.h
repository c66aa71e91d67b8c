// Unit death, wrecks and capture. A unit leaves the game through Unit_Kill: on its owner's
// machine the death goes to the other machines as message 0x0c, and every machine carries it
// out with Unit_ProcessDeath. Also the mass removals and the change of owner (message 0x14),
// which re-creates the unit for its new owner.
#pragma once
#include <cstdint>

#include "world/unitdamage.h"  // the damage kinds are the reasons for a death

struct Player;
struct Unit;

constexpr uint8_t kMsgUnitKilled = 0x0c;
constexpr int kUnitKilledLength = 11;
constexpr uint8_t kMsgUnitCaptured = 0x14;
constexpr int kUnitCapturedLength = 24;

// Kills a unit on this machine for the reason (a damage kind); a unit without the exists flag
// is ignored.
void Unit_Kill(Unit* unit, int reason);
// Carries out a death from a message 0x0c, built here (isLocal 1) or received (0).
void Unit_ProcessDeath(const uint8_t* message, int isLocal);
// A received 0x0c from the player with that network id: dropped unless it is 11 bytes long,
// names a live unit of the sender's range and an attacker that is 0 or a unit number.
void Unit_ReceiveDeath(int32_t fromDpid, const uint8_t* bytes, int length);

// The wreck feature of a dying unit: kind 1 its type's corpse, each further step the "destroyed"
// form of the one before.
void Unit_LeaveWreck(Unit* unit, int wreckKind, int withSmoke);

// Silent removals: every unit; every unit of a type (nothing for 0).
void Unit_KillAll();
void Unit_KillAllOfType(uint16_t typeIndex);
// A player's whole army blows itself up.
void Unit_KillAllOfPlayer(int playerIndex);

// Capture. From a local owner to a remote one the capture message goes out and the unit is
// removed; for a local new owner the unit is made again in its range, from the message when one
// was received, else from the old unit, which is removed.
void Unit_ChangeOwner(Unit* unit, Player* newOwner, const uint8_t* message);
// A received 0x14: dropped unless it is 24 bytes long, names a live unit of the sender's range
// and a new owner that is a player of the game.
void Unit_ReceiveCapture(int32_t fromDpid, const uint8_t* bytes, int length);

// Whether the unit's type is the commander of its owner's side.
bool Unit_IsCommander(const Unit* unit);
