/*
 * Saves the current world, the one g_gameState points to, into the accounts of a bank and loads it
 * back, each part through its own module's functions. The byte functions wrap this for callers
 * that want a file's contents.
 */
#include "tests/support/world_save.h"

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "world/features.h"
#include "world/map.h"
#include "world/meteor.h"
#include "world/player.h"
#include "world/unitsave.h"

namespace {
constexpr char kSummary[] = "Summary";
}  // namespace

void World_SaveToBank(OrbaBank* bank) {
  const GameState& gs = *g_gameState;
  bank->SelectAccount(kSummary);
  bank->SetInt("maxunits", gs.settings.configuredUnitLimit);
  bank->SetInt("Game Time", gs.clock.gameTime);
  Player_SaveAll(bank);
  Unit_SaveAll(bank);
  Map_SaveMapping(bank);
  Feature_SaveAll(bank);
  Map_SavePlayerFeatures(bank);
  Map_SaveMetal(bank);
  Meteor_Save(bank);
}

void World_LoadFromBank(OrbaBank* bank) {
  GameSettings& settings = g_gameState->settings;
  // A bank without the summary or this item leaves the configured limit unchanged.
  if (bank->HasAccount(kSummary) && bank->SelectAccount(kSummary) && bank->HasItem("maxunits"))
    settings.configuredUnitLimit = uint16_t(bank->GetInt("maxunits", settings.configuredUnitLimit));
  Player_LoadAll(bank);
  Feature_LoadAll(bank);
  Map_LoadMetal(bank);
  Map_LoadPlayerFeatures(bank);
  Map_LoadMapping(bank);
  Unit_LoadAll(bank);
  Meteor_Load(bank);
}

bool World_SaveToBytes(std::vector<uint8_t>* out) {
  OrbaBank bank;
  bank.NewBank();
  World_SaveToBank(&bank);
  return bank.BuildBankBytes(kSaveBankName, 1, out) != 0;
}

// This only fills the caller's bank; the world changes when that bank is passed to
// World_LoadFromBank.
bool World_OpenBytes(const std::vector<uint8_t>& bytes, OrbaBank* bank) {
  return bank->LoadBankBytes(bytes.data(), bytes.size(), kSaveBankName, nullptr) != 0;
}
