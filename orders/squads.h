// Squads: the ten numbered groups of a player's units, their member arrays, the assignment
// of the selection to a squad and the order to a whole squad.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Player;
struct Unit;
struct Vec3i;

constexpr int kSquadCount = 10;
constexpr int32_t kNoSquad = -1;

struct Squad {
  Player* owner;
  int32_t number;  // 0..9
  int32_t unused[2];
  std::vector<Unit*> members;  // unordered
};

// The player's ten squads, numbered 0..9 and empty.
void Select_CreateSquads(Player* player);
// Frees the block; the player's pointer becomes null. Nothing when there is none.
void Select_FreeSquads(Player* player);

// A squad number from a save, the wire or a computer player: -1..9 kept, anything else 0.
int32_t Select_CheckSquadNumber(int32_t squad);
// Moves the unit out of its squad's members and into squad's (-1: none); a number outside
// -1..9 counts as 0.
void Select_SetUnitSquad(Unit* unit, int32_t squad);
// The local player's selected units join squad (0..9); its unselected members go to squad 0.
void Select_AssignSquad(int32_t squad);
// Every unit of the player's range with a type and that squad number gets the mission chosen
// for the action, even the idle one. A squad outside 0..9 orders nothing.
void Select_OrderSquad(Player* player, int32_t squad, int action, int queued, Unit* target,
                       const Vec3i* position, int32_t param1, int32_t param2);

// Removing from an unordered array of units: the last element fills the gap.
void Select_RemoveUnitAt(std::vector<Unit*>& units, size_t index);
// Removes the first occurrence of unit; false when it is not there.
bool Select_RemoveUnit(std::vector<Unit*>& units, Unit* unit);
