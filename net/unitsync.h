// Unit-state replication. Stand-in: the unit-state message is not built; each call is recorded.
#pragma once
#include <vector>

struct Player;

// Builds and sends the player's unit-state message of this tick.
void Unit_SendStatus(Player* player);
// The slots whose message was asked for, in call order; tests clear it.
std::vector<int>& Unit_SendStatusCalls();
