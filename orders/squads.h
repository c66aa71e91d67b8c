// Squads: the ten numbered groups of a player's units. Stand-in: the block is made and freed
// with the player; no unit joins a squad yet.
#pragma once
#include <cstdint>
#include <vector>

struct Player;
struct Unit;

constexpr int kSquadCount = 10;

struct Squad {
  Player* owner;
  int32_t number;  // 0..9
  int32_t unused[2];
  std::vector<Unit*> members;
};

// The player's ten squads, numbered 0..9 and empty.
void Select_CreateSquads(Player* player);
// Frees the block; the player's pointer becomes null. Nothing when there is none.
void Select_FreeSquads(Player* player);
