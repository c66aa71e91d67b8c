// The per-unit motion record of a mobile unit. Stand-in: the fields the path search reads,
// made and freed with the unit; nothing moves.
#pragma once

class OrbaBank;
class PathFollower;
struct MovementClass;
struct Unit;

struct UnitMotion {
  MovementClass* moveClass = nullptr;  // copied from the unit's type
  PathFollower* follower = nullptr;
};

// Sets up the unit's new record: the movement class from its type.
void Move_InitMotion(Unit* unit);
// Frees the unit's record; its pointer becomes null. Nothing when there is none.
void Move_FreeMotion(Unit* unit);
// The box "u%04xmob" of the unit's record. Stand-in: the record holds nothing that moves, so
// nothing is written or read.
void Move_SaveMotion(Unit* unit, OrbaBank* bank);
void Move_LoadMotion(Unit* unit, OrbaBank* bank);
