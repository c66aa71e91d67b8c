#include "orders/aistate.h"

#include <cstdint>

#include "foundation/gamestate.h"
#include "world/occupancy.h"
#include "world/player.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"

void Ai_CreatePlayerAi(int) {}
void Ai_DestroyPlayerAi(int) {}
void Ai_UpdatePlayerAi(int) {}
void Ai_ApplyTypeWeightScripts(int) {}
void Ai_ApplyTypeLimitScripts(int) {}
void Ai_CollectMapFeatures(int) {}

Unit* Ai_PickTarget(Unit* unit, int, int useWeaponRange) {
  const GameState* gs = g_gameState;
  if (!gs || !gs->units || !unit->type || !unit->owner) return nullptr;
  const int64_t range = unit->type->sightdistance;
  Unit* best = nullptr;
  int64_t bestDistance = range * range;
  for (uint32_t i = 1; i < gs->unitCount; ++i) {
    Unit* c = &gs->units[i];
    if (c == unit || !c->typeIndex || !c->type || (c->flags & (kUnitFlagExists | kUnitFlagDying)) != kUnitFlagExists)
      continue;
    if (c->ownerNumber >= kPlayerRecords || unit->owner->alliances[c->ownerNumber]) continue;
    if (!useWeaponRange && UnitType_IsInCategory(unit->type->noChaseCategory, c->typeIndex)) continue;
    const int64_t dx = (int64_t(c->position.x) - unit->position.x) >> 16;
    const int64_t dz = (int64_t(c->position.z) - unit->position.z) >> 16;
    const int64_t d = dx * dx + dz * dz;
    if (d > bestDistance || (best && d == bestDistance)) continue;  // the first of equals stays
    best = c;
    bestDistance = d;
  }
  return best;
}

namespace {

class EnemyCollector : public UnitVisitor {
 public:
  EnemyCollector(const Player* player, std::vector<Unit*>* out) : player_(player), out_(out) {}
  void Visit(Unit* u) override {
    if ((u->flags & (kUnitFlagExists | kUnitFlagDying)) != kUnitFlagExists) return;
    if (u->ownerNumber >= kPlayerRecords || player_->alliances[u->ownerNumber]) return;
    out_->push_back(u);
  }

 private:
  const Player* player_;
  std::vector<Unit*>* out_;
};

}  // namespace

void Ai_CollectTargetsNear(const Player* player, const Vec3i* position, int32_t radius, std::vector<Unit*>* out) {
  if (!player) return;
  EnemyCollector collector(player, out);
  Map_ForEachUnitInRadius(position, radius, &collector);
}
