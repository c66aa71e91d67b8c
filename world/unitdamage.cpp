#include "world/unitdamage.h"

#include <algorithm>

#include "foundation/gamestate.h"
#include "world/units.h"
#include "world/unittypes.h"

void Unit_ApplyDamage(Unit*, Unit* victim, int32_t amount, int kind, int) {
  if (!victim || !victim->typeIndex || (victim->flags & kUnitFlagDying)) return;
  const int32_t maximum = victim->type->maxdamage;
  amount = std::clamp<int32_t>(amount, 0, 32767);
  if (kind == kDamageRepair) {
    victim->health = int16_t(std::min<int32_t>(victim->health + amount, maximum));
    return;
  }
  victim->damageKind = uint8_t(kind);
  victim->health = int16_t(std::clamp<int32_t>(victim->health - amount, -32768, maximum));
  const Player* owner = victim->owner;
  const bool local = owner && (owner->controller == kControllerHuman || owner->controller == kControllerComputer);
  if (victim->health <= 0) {
    if (local) victim->flags |= kUnitFlagDying;
    else victim->health = 0;
  }
}
