// Feeds arbitrary banks to the "Players" account reader: the players are either restored with
// every index in range and every stock finite and not negative, or left exactly as they were.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "tests/support/world_digest.h"
#include "world/player.h"

namespace {
// Sets up a human in slot 0 and a computer in slot 1, then loads the input's bank over them. Input
// that is not a bank returns before the players are touched. The seeds go the other way, saving a
// slightly changed set of players.
void FreshPlayers() {
  if (!g_gameState) GameState_Allocate();
  Player_ResetAll();
  Player_InitSlot(0, kControllerHuman);
  Player_InitSlot(1, kControllerComputer);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OrbaBank bank;
  if (!bank.LoadBankBytes(data, size, nullptr, nullptr)) return 0;
  FreshPlayers();
  // Taken after the reset and before the load, so that a refused load can be shown to have changed
  // nothing.
  const uint64_t before = World_Digest(*g_gameState);
  const uint8_t local = g_gameState->localPlayer;
  if (!Player_LoadAll(&bank)) {
    if (World_Digest(*g_gameState) != before || g_gameState->localPlayer != local) std::abort();
    return 0;
  }
  if (g_gameState->localPlayer >= kPlayerSlots || g_gameState->focusPlayer >= kPlayerSlots) std::abort();
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = g_gameState->players[i];
    if (p.controller > kControllerRemote || p.info[kNetInfoSide] >= 5 || p.info[kNetInfoLogo] >= 10) std::abort();
    // The finite test is needed beside the sign test, since a NaN is not less than 0.
    if (!std::isfinite(p.energy) || !std::isfinite(p.metal) || p.energy < 0 || p.metal < 0) std::abort();
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  FreshPlayers();
  g_gameState->players[1].energy = 750;
  g_gameState->players[1].alliances[0] = 1;
  OrbaBank bank;
  bank.NewBank();
  Player_SaveAll(&bank);
  // The same bank is built with pack 0 and 1, giving two seeds.
  for (int pack : {0, 1}) {
    std::vector<uint8_t> bytes;
    bank.BuildBankBytes("Save", pack, &bytes);
    seeds->push_back(bytes);
  }
  return seeds->size();
}
