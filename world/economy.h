// Resource accounts. Stand-in: the account record, its binding to a player and the immediate
// takes that gifts use; the economy step is not built.
#pragma once
#include <cstdint>

struct Player;

struct ResourceHalf {
  float produced;  // booked in this tick
  float requested;
  float accepted;
  float shortage;
  float producedLast;
  float requestedLast;
};

struct ResourceAccount {
  ResourceHalf energy;
  ResourceHalf metal;
  Player* owner;  // whose stock the account draws on
};

// Zeroes both halves and binds the account to the player of that slot.
void Economy_InitAccount(ResourceAccount* account, int playerNumber);
// 1 when the owner's stock holds the amount: it is taken and booked as requested; else 0.
int Economy_TakeEnergy(ResourceAccount* account, float amount);
int Economy_TakeMetal(ResourceAccount* account, float amount);
// What a player's account keeps of what it receives: computer players get 0.5 on easy and 0.7
// on medium difficulty, everybody else all of it.
float Economy_GetHandicap(const Player* player);
