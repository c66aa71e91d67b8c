#include "world/units.h"

#include "foundation/gamestate.h"

void Unit_UpdateAll() {}

Unit* Unit_FromNumber(int32_t number) {
  const GameState* gs = g_gameState;
  if (!gs || !gs->units || number < 1 || uint32_t(number) >= gs->unitCount) return nullptr;
  Unit* unit = &gs->units[number];
  return unit->typeIndex ? unit : nullptr;
}

void Unit_SetActivityFlags(Unit* unit, uint8_t bits, int set) {
  unit->activity = uint8_t(set ? unit->activity | bits : unit->activity & ~bits);
}

void Unit_AttachToTransport(Unit* unit, Unit* transporter, int32_t piece, int32_t layer) {
  (void)layer;  // the layer goes to the motion record, not built yet
  if (!unit || !unit->typeIndex || unit->firstCargo) return;
  if (transporter && (!transporter->typeIndex || transporter == unit || transporter->transporter)) return;
  if (Unit* old = unit->transporter) {
    for (Unit** link = &old->firstCargo; *link; link = &(*link)->nextLink) {
      if (*link != unit) continue;
      *link = unit->nextLink;
      break;
    }
  }
  unit->attachPiece = uint8_t(piece);
  unit->nextLink = nullptr;
  unit->transporter = transporter;
  unit->flags &= ~kUnitFlagCarriedOutOfSight;
  if (!transporter) return;
  unit->nextLink = transporter->firstCargo;
  transporter->firstCargo = unit;
  if (unit->attachPiece == 255) unit->flags |= kUnitFlagCarriedOutOfSight;
}

void Unit_EnableAutoTarget(Unit*, int) {}
void Unit_ClearWeaponTarget(Unit*, int) {}
