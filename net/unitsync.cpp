#include "net/unitsync.h"

#include "foundation/gamestate.h"

namespace {
std::vector<int> g_calls;
}  // namespace

void Unit_SendStatus(Player* player) { g_calls.push_back(int(player - g_gameState->players)); }

std::vector<int>& Unit_SendStatusCalls() { return g_calls; }
