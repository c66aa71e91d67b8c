#include "world/construction.h"

#include <algorithm>
#include <cmath>

#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "net/messages.h"
#include "session/game.h"
#include "ui/buildmenu.h"
#include "ui/gui/manager.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/unitupdate.h"

namespace {

constexpr uint16_t kEventBeingBuilt = 0x8000;
constexpr const char* kBuilderPanel = "BUILDER.GUI";
// Every accepted repair step heals at least one point for at least one energy; a faster
// builder heals its rounded-up share of the type's health for its share of the energy cost.
// (Bounding the amounts from above instead would heal one point a step whatever the rate.)
constexpr float kRepairStepMinimum = 1.0f;
constexpr float kRepairStepMaximum = 32767.0f;

bool Exists(const Unit* u) { return u && (u->flags & kUnitFlagExists); }
bool IsLocal(const Player* p) {
  return p && p->inUse && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}
float BuildTime(const UnitType* type) { return float(std::max<int32_t>(1, type->buildtime)); }

// The rounded-up share of total that rate build-time units are worth, within the step bounds.
int32_t RepairShare(float total, float rate, float buildTime) {
  float share = std::trunc((total * rate - 1.0f) / buildTime + 1.0f);
  if (!(share >= kRepairStepMinimum)) share = kRepairStepMinimum;  // also for a rate that is not a number
  return int32_t(std::min(share, kRepairStepMaximum));
}

}  // namespace

int BuildMenu_BuildStep(Unit* builder, Unit* target, float amount) {
  if (!Exists(builder) || !Exists(target) || target->buildFractionLeft == 0.0f) return 0;
  if (amount >= 0.0f) target->eventBits |= kEventBeingBuilt;
  if (amount == 0.0f || !std::isfinite(amount)) return 0;
  const UnitType* type = target->type;
  const float f = target->buildFractionLeft;
  const float left = std::clamp(f - amount / BuildTime(type), 0.0f, 1.0f);
  const float delta = f - left;
  const float energy = type->buildcostenergy * delta;
  const float metal = type->buildcostmetal * delta;
  const int32_t max = type->maxdamage;
  const int32_t change = int32_t(f * float(max)) - int32_t(left * float(max));
  int result = 0;
  if (amount > 0.0f) {
    if (!Economy_UseResources(&builder->account, energy, metal)) return 0;
    // Compared unsigned as the peers do: a health below 0 ends at the maximum.
    const int32_t health = int32_t(target->health) + change;
    target->health = int16_t(uint32_t(health) < uint32_t(max) ? health : max);
    result = 1;
  } else {
    target->account.metal.produced += -metal * Economy_GetHandicap(target->owner);
    target->health = int16_t(std::max(0, int32_t(target->health) + change));
  }
  target->buildFractionLeft = left;
  target->flags |= kUnitFlagBuildStep;
  if (amount < 0.0f && left == 1.0f) Unit_ApplyDamage(target, target, kDamageDestroy, kDamageUnbuilt, 0);
  if (target->buildFractionLeft == 0.0f) BuildMenu_FinishConstruction(builder, target);
  return result;
}

void BuildMenu_UnbuildSelf(Unit* unit, float energy) {
  if (!Exists(unit) || !(unit->type->buildcostenergy > 0.0f)) return;
  BuildMenu_BuildStep(unit, unit, -(energy * float(unit->type->buildtime) / unit->type->buildcostenergy));
}

int BuildMenu_RepairStep(Unit* builder, Unit* target, float rate) {
  if (!Exists(builder) || !Exists(target)) return 0;
  const UnitType* type = target->type;
  if (target->health >= type->maxdamage) return 0;
  const float buildTime = BuildTime(type);
  const int32_t heal = RepairShare(float(type->maxdamage), rate, buildTime);
  const int32_t energy = RepairShare(type->buildcostenergy, rate, buildTime);
  if (!Economy_UseEnergy(&builder->account, float(energy))) return 0;
  Unit_ApplyDamage(builder, target, heal, kDamageRepair, 0);
  return 1;
}

void BuildMenu_FinishConstruction(Unit* builder, Unit* unit) {
  GameState& gs = *g_gameState;
  if (!Exists(builder) || !Exists(unit) || !builder->type->canbuildList) return;
  if (unit->objectState) unit->objectState->useCount = 0;
  unit->buildFractionLeft = 0.0f;
  unit->flags |= kUnitFlagBuildStep;
  const bool local = IsLocal(unit->owner);
  if (local && (unit->flags & kUnitFlagBuilding)) {
    Gui_RedrawPanelIfTop(&gs.gui, kBuilderPanel);
  } else if (local && unit->transporter) {
    Unit_AttachToTransport(unit, nullptr, 255, 1);  // a mobile unit finished inside its factory leaves it
  }
  const uint32_t typeFlags = unit->type->flags;
  if (typeFlags & kUnitActivateWhenBuilt) Unit_SetActivityFlags(unit, kActivityActive, 1);
  BuildMenu_RefreshForUnit(builder);  // the counts of the orders panel that shows the builder
  if (typeFlags & kUnitIsFeature) {
    unit->damageKind = kDamageCorpse;
    unit->flags |= kUnitFlagDying;
  }
  if (local) Net_SendUnitBuilt(builder, unit);
  if ((builder->flags | unit->flags) & kUnitFlagSelected) gs.inGameFlags |= kInGameRefreshOrders;
}

void BuildMenu_ReceiveFinished(int32_t fromDpid, const uint8_t* bytes, int length) {
  if (length != kUnitBuiltLength || bytes[0] != kMsgUnitBuilt) return;
  const int sender = Player_FromWire(fromDpid, fromDpid, true);
  Unit* unit = sender < 0 ? nullptr : Unit_FromWire(bytes[1] | bytes[2] << 8, sender, true);
  const int32_t builderNumber = bytes[3] | bytes[4] << 8;
  Unit* builder = builderNumber ? Unit_FromWire(builderNumber, -1, false) : nullptr;
  if (!Exists(unit) || (builderNumber && !builder)) return;
  BuildMenu_FinishConstruction(builder, unit);
}
