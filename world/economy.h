// Resource accounts and the economy. Every unit and every player has an account of energy and
// metal; during a tick the unit's activities book what they produce and ask for into it, and
// once per tick the economy step of a local player adds the accounts up, serves older shortages
// and then new demand from the stock and the tick's production (every account short by the same
// fraction), caps the stock at the storage, keeps the totals and rolls the accounts over.
// Immediate payments take from the stock at once.
#pragma once
#include <cstdint>

class OrbaBank;
struct Player;
struct Unit;

struct ResourceHalf {
  float produced;   // booked in this tick
  float requested;  // everything asked for or taken in this tick, served or not
  float accepted;   // demand accepted in this tick (asked while there was no shortage)
  float shortage;   // accepted demand of earlier ticks that could not be served
  float producedLast;
  float requestedLast;
};

struct ResourceAccount {
  ResourceHalf energy;
  ResourceHalf metal;
  Player* owner;  // whose stock the account draws on
};

// A unit's saved account: the energy half then the metal half, six little-endian floats each.
constexpr int kAccountBoxSize = 48;

// Zeroes both halves and binds the account to the player of that slot.
void Economy_InitAccount(ResourceAccount* account, int playerNumber);

// Demand served by the next economy step. Always booked as requested; accepted (and 1 returned)
// only while the account has no shortage (of either resource for UseResources).
int Economy_UseEnergy(ResourceAccount* account, float amount);
int Economy_UseResources(ResourceAccount* account, float energy, float metal);

// 1 when the owner's stock holds the amount: it is taken and booked as requested; else 0 and
// nothing changes.
int Economy_TakeEnergy(ResourceAccount* account, float amount);
int Economy_TakeMetal(ResourceAccount* account, float amount);
// 0 unless the stock holds both amounts; then both are taken and booked.
int Economy_TakeResources(ResourceAccount* account, float energy, float metal);

// The box "u%04xacc" of the bank's current account. A load does nothing when the box is absent
// or is not kAccountBoxSize bytes; a value that is not finite loads as 0.
void Economy_SaveAccount(const ResourceAccount* account, const Unit* unit, OrbaBank* bank);
void Economy_LoadAccount(ResourceAccount* account, const Unit* unit, OrbaBank* bank);

// The economy step of one (local) player.
void Economy_UpdatePlayer(Player* player);

// The rollover of one half with the shortage ratio and the accepted ratio.
void Economy_RollOverHalf(ResourceHalf* half, float shortageRatio, float acceptedRatio);

// What a player's account keeps of what it receives: computer players get 0.5 on easy and 0.7
// on medium difficulty, everybody else all of it.
float Economy_GetHandicap(const Player* player);
