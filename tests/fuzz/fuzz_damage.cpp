// Feeds runs of damage messages from any sender into a world of units of a human, a computer
// and a remote player: each is a sender byte, a length byte and that many message bytes. A
// message the wire check must drop (wrong length, unknown sender, victim outside the array,
// attacker not the sender's, a repair without the sender's unit) leaves every unit record and
// player record byte for byte as it was; no unit's health passes its type's maximum.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "tests/support/combat_fixture.h"
#include "world/unitdamage.h"
#include "world/units.h"

namespace {

void ClearMissions() {
  for (uint32_t n = 1; n < g_gameState->unitCount; ++n)
    if (g_gameState->units[n].typeIndex) Mission_ClearQueue(&g_gameState->units[n], 1);
}

// One world for the run, freed at exit.
struct World {
  World() : world({"TANK", "TOWER"}) {
    world.Type(2).maxdamage = 30000;
    Mission_RegisterTypes();
    for (int player = 0; player < 3; ++player)
      for (int i = 0; i < 4; ++i) world.Place(player, 1 + i % 2, 100 + 40 * i, 100 + 200 * player);
  }
  ~World() {
    ClearMissions();
    Mission_ClearTypes();
  }
  FixtureCombatWorld world;
};

void Fresh() {
  static World world;
  ClearMissions();
  for (uint32_t n = 1; n < g_gameState->unitCount; ++n) {
    Unit& u = g_gameState->units[n];
    if (!u.typeIndex) continue;
    u.health = int16_t(u.type->maxdamage / 2);
    u.flags &= ~kUnitFlagDying;
    u.lastAttacker = nullptr;
    u.attackerPlayer = 10;
    u.damageKind = 0;
  }
}

uint16_t U16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// The wire check, stated independently: senders 0..2 are the players' network ids.
bool MayApply(int32_t sender, const uint8_t* m, size_t length) {
  if (length != size_t(kDamageMessageLength) || sender > 2) return false;
  const uint32_t victim = U16(m + 1), attacker = U16(m + 3);
  if (victim < 1 || victim >= g_gameState->unitCount) return false;
  const Player& p = g_gameState->players[sender];
  const bool own = attacker >= p.firstUnitNumber && attacker <= p.lastUnitNumber;
  if (attacker != 0 && !own) return false;
  return m[8] != kDamageRepair || own;
}

void Check() {
  for (uint32_t n = 1; n < g_gameState->unitCount; ++n) {
    const Unit& u = g_gameState->units[n];
    if (u.typeIndex && u.health > u.type->maxdamage) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fresh();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t sender = data[at] % 12;
    const size_t length = data[at + 1];
    at += 2;
    if (length > size - at) break;
    const size_t unitBytes = g_gameState->unitCount * sizeof(Unit);
    std::vector<uint8_t> units(unitBytes), players(sizeof g_gameState->players);
    std::memcpy(units.data(), static_cast<const void*>(g_gameState->units), unitBytes);
    std::memcpy(players.data(), static_cast<const void*>(g_gameState->players), players.size());
    Unit_ReceiveDamageMessage(sender, data + at, int(length));
    if (!MayApply(sender, data + at, length) &&
        (std::memcmp(units.data(), static_cast<const void*>(g_gameState->units), unitBytes) != 0 ||
         std::memcmp(players.data(), static_cast<const void*>(g_gameState->players), players.size()) != 0))
      std::abort();
    Check();
    at += length;
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Player 2's units are 41..44 and player 0's 1..4 (20 a player).
  auto message = [](uint8_t sender, uint16_t victim, uint16_t attacker, uint16_t amount, uint8_t kind) {
    return std::vector<uint8_t>{sender, 9, kMsgDamage, uint8_t(victim), uint8_t(victim >> 8), uint8_t(attacker),
                                uint8_t(attacker >> 8), uint8_t(amount), uint8_t(amount >> 8), 0x40, kind};
  };
  std::vector<uint8_t> run;
  for (const auto& m : {message(2, 1, 41, 30, kDamageWeapon), message(2, 2, 0, 40000, kDamageWeapon),
                        message(2, 3, 42, 100, kDamageRepair), message(2, 4, 41, 50, kDamageParalysis),
                        message(1, 1, 41, 30, kDamageWeapon), message(2, 1, 0, 5, kDamageRepair)})
    run.insert(run.end(), m.begin(), m.end());
  seeds->push_back(run);
  seeds->push_back(message(7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF));
  return seeds->size();
}
