/*
 * Advances the units of each playing slot by one game tick and changes the unit state that peers
 * must share. Unit_UpdateAll walks the slots and runs UpdateUnit on each live unit: weapons,
 * missions and motion run only where the owner is local, while scripts, countdowns and death run
 * for remote units too. Moving goes through Unit_SetPosition, which sets the moved flag that
 * Unit_SettleHeight later uses up to fit the unit to ground or water. Loading and activity changes
 * are applied here and sent as messages, and the receiving functions feed the same code that local
 * changes use.
 */
#include "world/unitupdate.h"

#include <algorithm>
#include <cstdlib>

#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/keyboard.h"
#include "foundation/timers.h"
#include "graphics/camera.h"
#include "graphics/objdraw.h"
#include "net/messages.h"
#include "net/session.h"
#include "net/unitsync.h"
#include "orders/executor.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/selection.h"
#include "session/campaign.h"
#include "ui/buildmenu.h"
#include "world/construction.h"
#include "world/los.h"
#include "world/map.h"
#include "world/model.h"
#include "world/occupancy.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/unitrefs.h"
#include "world/units.h"
#include "world/unittypes.h"
#include "world/weapons.h"
#include "world/wind.h"

namespace {

// The periods are in game ticks and are tested as time % period, so all units take such a step on
// the same tick.
constexpr int kHealthPeriod = 30;
constexpr int kWaterPeriod = 30;
constexpr int kRepairPeriod = 8;
constexpr int kDamageWater = 11;
constexpr int kReplyActivate = 3, kReplyDeactivate = 4, kReplyCloak = 14, kReplyUncloak = 15;
constexpr uint32_t kEventTargetCloaked = 0x10000;
constexpr int kBobFadeTicks = 60;
// As an attach piece this value means "carried but on no piece", so it is accepted without a check
// against the carrier's piece count.
constexpr uint8_t kPieceOutOfSight = 255;

UnitPassObserver g_observer = nullptr;

bool Hovers(const UnitType* type) { return (type->flags & kUnitCanHover) != 0; }

GameState& Gs() { return *g_gameState; }

void Report(const Unit* unit, UnitPassStep step) {
  if (g_observer) g_observer(unit, step);
}

bool IsLocal(const Player* p) {
  return p && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}

// A link read from a unit record names a live unit of the array, or it is not followed.
Unit* LiveLink(Unit* link) {
  // Entry 0 of the array is never a valid link, hence <= at the lower end. A slot whose typeIndex
  // is 0 is free, so a link to a unit that has died also comes back as null.
  const GameState& gs = Gs();
  if (!link || !gs.units || link <= gs.units || link >= gs.units + gs.unitCount) return nullptr;
  return link->typeIndex ? link : nullptr;
}

// A carrier link that names no live unit is dropped: the unit stands on its own again.
void DropStaleCarrier(Unit* unit) {
  if (!unit->transporter || LiveLink(unit->transporter)) return;
  unit->transporter = nullptr;
  // nextLink chained the unit to the other cargo of the lost carrier, so it has no meaning once
  // the carrier is gone.
  unit->nextLink = nullptr;
  unit->attachPiece = kPieceOutOfSight;
  unit->flags &= ~kUnitFlagCarriedOutOfSight;
}

void UpdateHealthPercent(Unit* unit) {
  unit->previousHealthPercent = unit->healthPercent;
  // At least 1, so a type without maxdamage cannot cause a division by zero. Health 250 of 1000
  // gives 25, and negative health clamps to 0.
  const int32_t maximum = std::max<int32_t>(unit->type->maxdamage, 1);
  unit->healthPercent = uint8_t(std::clamp<int32_t>(int32_t(unit->health) * 100 / maximum, 0, 100));
}

void ApplyWaterDamage(Unit* unit, int32_t time) {
  const Campaign* c = Gs().campaign;
  if (!c || !c->waterDoesDamage || !c->waterDamage || time % kWaterPeriod != 0) return;
  // The position is 16.16 and the sea level whole pixels. A unit exactly at sea level still takes
  // damage; only one above it, or a hovering type, is spared.
  if ((unit->position.y >> 16) > Gs().map.seaLevel || Hovers(unit->type)) return;
  Report(unit, UnitPassStep::WaterDamage);
  Unit_ApplyDamage(nullptr, unit, c->waterDamage, kDamageWater, 0);
}

void SelfRepair(Unit* unit, int32_t time) {
  const UnitType* t = unit->type;
  if (!t->healtime || unit->health >= t->maxdamage || time % kRepairPeriod != 0) return;
  Report(unit, UnitPassStep::Repair);
  // The unit is both repairer and repaired. The product is divided as an integer before it becomes
  // a float, so healtime 10 gives 80 / 30 = 2.0 for each eight-tick step.
  BuildMenu_RepairStep(unit, unit, float(int32_t(t->healtime) * 8 / 30));
}

// Steps 1 to 9 of one unit of a playing slot.
void UpdateUnit(Unit* unit, bool local, int32_t time) {
  Report(unit, UnitPassStep::Wind);
  Unit_UpdateWindGenerator(unit);
  // Only the owner's machine decides about firing; the other machines learn of shots through
  // messages.
  if (local) {
    Report(unit, UnitPassStep::Weapons);
    Weapon_UpdateUnit(unit);
  }
  if (unit->script) {
    Report(unit, UnitPassStep::Scripts);
    unit->script->RunAll(1);
  }
  // Weapons and scripts may have killed the unit: its slot is free now.
  if (!unit->typeIndex) return;
  Report(unit, UnitPassStep::Countdowns);
  if (unit->radarBlip > 0) --unit->radarBlip;
  if (unit->captureLock > 0) --unit->captureLock;
  Report(unit, UnitPassStep::Selection);
  DropStaleCarrier(unit);
  Select_DropIfUnselectable(unit);
  if (time % kHealthPeriod == 0) {
    Report(unit, UnitPassStep::HealthPercent);
    UpdateHealthPercent(unit);
  }
  if (local) {
    ApplyWaterDamage(unit, time);
    SelfRepair(unit, time);
    Report(unit, UnitPassStep::Missions);
    Mission_RunQueue(unit);
    Mission_RunBackground(unit);
    // Missions may also have freed the slot, so typeIndex is tested again before the motion and
    // the flags are used.
    if (!unit->typeIndex) return;
    if (unit->motion) {
      Report(unit, UnitPassStep::Motion);
      Move_UpdateMotion(unit);
      // Runs after the motion so that the height is taken at the place the unit has just reached.
      Unit_SettleHeight(unit);
    }
  }
  // Death is carried out last, so a unit marked as dying by any earlier step of this tick is
  // removed in the same tick.
  if (unit->flags & kUnitFlagDying) {
    Report(unit, UnitPassStep::Kill);
    Unit_Kill(unit, unit->damageKind);
  }
}

// The unit pointers are part of the test because Unit_UpdateAll walks from firstUnit to lastUnit
// without checking them again.
bool Plays(const Player& p) {
  return p.inUse && p.controller >= kControllerHuman && p.controller <= kControllerRemote &&
         p.playerNumber != kNoPlayer && p.firstUnit && p.lastUnit;
}

void StepBigBrother() {
  UnitArray& a = Gs().unitArray;
  if (!(a.flags & kUnitArrayBigBrother) || Input_IsKeyDown(KEY_SHIFT)) return;
  a.bigBrotherCountdown = uint16_t(a.bigBrotherCountdown - 1);
  // The countdown is unsigned but is read as signed: from 0 it wraps to 65535, which reads as -1
  // and triggers at once. While Shift is held the countdown stands still.
  if (int16_t(a.bigBrotherCountdown) > 0) return;
  a.bigBrotherCountdown = kBigBrotherPeriod;
  Select_CycleSelection();
  Camera_TrackNextUnit(0);
}


bool IsBuilding(const Unit* u) { return (u->flags & kUnitFlagBuilding) != 0; }

// The refusals of loading and unloading, on this machine's records.
bool MayAttach(const Unit* unit, const Unit* transporter) {
  // Refusing a unit that has cargo, together with a carrier that is itself carried, keeps
  // transport one level deep. A null transporter means unloading and passes.
  if (!unit || !unit->typeIndex || IsBuilding(unit) || unit->firstCargo) return false;
  return !transporter || (transporter->typeIndex && transporter != unit && !transporter->transporter);
}

// Unlinks the unit from its transporter's cargo list; the walk ends within the array's size.
void LeaveTransporter(Unit* unit) {
  // Walking the address of each link lets the head and a middle entry be unlinked in the same way.
  // The step limit ends the walk even if the list has become a loop. The caller must have made
  // sure that the transporter is live.
  uint32_t steps = Gs().unitCount;
  for (Unit** link = &unit->transporter->firstCargo; *link && steps; link = &(*link)->nextLink, --steps) {
    if (*link != unit) continue;
    *link = unit->nextLink;
    return;
  }
}

bool OwnedBy(const Unit* unit, int sender) { return unit && Unit_FromWire(unit->unitNumber, sender, true); }

// A peer loads or unloads only its own units, or any unit with its own transporter (the load
// rule lets a transporter carry other players' units).
bool SpeaksForLoad(const Unit* unit, const Unit* transporter, int sender) {
  // An unload message names no transporter, so the owner of the unit's present carrier may speak
  // for it.
  const Unit* carrier = transporter ? transporter : LiveLink(unit->transporter);
  return OwnedBy(unit, sender) || OwnedBy(carrier, sender);
}

bool PieceOfTransporter(const Unit* transporter, uint8_t piece) {
  if (piece == kPieceOutOfSight) return true;
  return transporter->objectState && piece < transporter->objectState->pieceCount;
}

// Heights of the four selection corners, with the hover bob; false when a corner is off the map.
struct GroundCorners {
  // Whole pixels, while the model corners are 16.16. Both arrays keep the order of the primitive's
  // first four indices.
  int32_t height[4];
  Vec3i model[4];
};

// Gives 0 to 2 pixels. A standing unit starts at 2, one from a quarter of its top speed at 1, and
// one from half its top speed at 0. The result then fades to 0 over 60 ticks after movedTick: 30
// ticks after, a full 2 has become 2 - 2 * 30 / 60 = 1.
int32_t BobAmplitude(const Unit* unit) {
  const UnitMotion* m = unit->motion;
  if (!m) return 0;
  // A type too slow for a speed band bobs as when standing.
  const int64_t half = unit->type->maxvelocity / 2;
  const int64_t band = half > 0 ? 2 * std::min<int64_t>(m->speed, half) / half : 0;
  const int64_t since = std::min<int64_t>(int64_t(Gs().clock.gameTime) - m->movedTick, kBobFadeTicks);
  const int64_t full = 2 - std::max<int64_t>(band, 0);
  return int32_t(full - full * std::max<int64_t>(since, 0) / kBobFadeTicks);
}

int32_t CellHeight(int32_t x, int32_t z) { return Map_GetPlotCell(x, z)->height; }

bool CornerHeights(const Unit* unit, const ModelPiece* piece, const ModelPrimitive* p, GroundCorners* out) {
  const MapState& map = Gs().map;
  const bool hovers = unit->typeIndex && Hovers(unit->type) && !(unit->flags & kUnitFlagDying);
  const int32_t amplitude = hovers ? BobAmplitude(unit) : 0;
  for (int i = 0; i < 4; ++i) {
    const Vec3i v = piece->vertices[p->indices[i]];
    out->model[i] = v;
    Point2i r = {v.x, v.z};
    Math_RotatePoint2D(unit->angles[1], &r);
    const int32_t px = int32_t((int64_t(unit->position.x) + r.a) >> 16);
    // The rotated model z is subtracted, not added, because model z and map z run in opposite
    // directions.
    const int32_t pz = int32_t((int64_t(unit->position.z) - r.b) >> 16);
    const int32_t cx = px >> 4, cz = pz >> 4;
    // The interpolation below reads the next cell in x and z, so the last row and column count as
    // off the map.
    if (cx < 0 || cz < 0 || cx >= map.widthCells - 1 || cz >= map.heightCells - 1) return false;
    // Cells are 16 pixels wide. Pixel 37 lies in cell 2 with remainder 5, and between heights 100
    // and 116 that gives 100 + 16 * 5 / 16 = 105. The same blend is then done in z.
    const int32_t fx = px & 15, fz = pz & 15;
    const int32_t h00 = CellHeight(cx, cz), h10 = CellHeight(cx + 1, cz);
    const int32_t h01 = CellHeight(cx, cz + 1), h11 = CellHeight(cx + 1, cz + 1);
    const int32_t top = h00 + (h10 - h00) * fx / 16;
    const int32_t bottom = h01 + (h11 - h01) * fx / 16;
    int32_t h = top + (bottom - top) * fz / 16;
    if (hovers) {
      h = std::max<int32_t>(h, map.seaLevel);
      // 32 ticks times 2048 make 65536, one full turn of a 16-bit angle. Each corner is 8 ticks, a
      // quarter turn, ahead of the one before, so the unit rocks instead of rising evenly, and
      // randomWord keeps units out of step.
      const uint16_t angle = uint16_t((((Env_GetTicks() & 31) + uint32_t(i) * 8) << 11) + unit->randomWord);
      h += Math_CosMul(angle, amplitude);
    }
    out->height[i] = h;
  }
  return true;
}

const ModelPrimitive* SelectionPrimitive(const Unit* unit, const ModelPiece** piece) {
  const UnitTypeTable& t = Gs().unitTypes;
  Model* model = t.models && unit->typeIndex < t.count ? t.models[unit->typeIndex] : nullptr;
  if (!model || model->pieces.empty()) return nullptr;
  const ModelPiece* root = Model_Root(model);
  // The root piece names its selection primitive by index. A negative or too large index, or a
  // primitive with fewer than four corners, gives null, and Unit_FollowGround then leaves the unit
  // as it is.
  if (root->selection < 0 || root->selection >= root->primitiveCount) return nullptr;
  const ModelPrimitive* p = &root->primitives[root->selection];
  if (p->indexCount < 4) return nullptr;
  *piece = root;
  return p;
}

// In whole pixels, lowered by how deep the type sits: sea level 75 with waterline 10 gives 65.
int32_t WaterSurface(const Unit* unit) { return int32_t(Gs().map.seaLevel) - unit->type->waterline; }

void StartScript(Unit* unit, const char* name) {
  if (unit->script) unit->script->StartScriptNoArgs(name, nullptr, 0);
}

}  // namespace

// Passing null turns the reports off.
void Unit_SetPassObserver(UnitPassObserver observer) { g_observer = observer; }

void Unit_UpdateAll() {
  GameState& gs = Gs();
  gs.unitArray.liveUnitCount = 0;
  const int32_t time = gs.clock.gameTime;
  const bool network = (gs.networkFlags & kNetFlagNetworkGame) != 0;
  for (int slot = 0; slot < kPlayerSlots; ++slot) {
    Player& p = gs.players[slot];
    if (!Plays(p)) continue;
    const bool local = IsLocal(&p);
    for (Unit* u = p.firstUnit; u <= p.lastUnit; ++u) {
      if (!u->typeIndex) continue;
      // Counted before the update, so a unit that dies during this tick is still in liveUnitCount.
      ++gs.unitArray.liveUnitCount;
      Report(u, UnitPassStep::Count);
      UpdateUnit(u, local, time);
    }
    // Sent after the whole slot has been updated, so the status describes the end of the tick.
    if (network && local) Unit_SendStatus(&p);
  }
  StepBigBrother();
}

// The anchor cell is the footprint's low corner rounded to the nearest 16-pixel cell; the shift by
// 20 drops 16 fraction bits and 4 cell bits. With footprint 2 and x at 100 pixels, 100 - 16 + 8 =
// 92 gives cell 5. The 64-bit sums avoid overflow near the ends of the range.
void Unit_SetPosition(Unit* unit, int32_t x, int32_t y, int32_t z, uint32_t layer) {
  const int16_t cellX = int16_t((int64_t(x) - unit->footprintX * (8 << 16) + (8 << 16)) >> 20);
  const int16_t cellZ = int16_t((int64_t(z) - unit->footprintZ * (8 << 16) + (8 << 16)) >> 20);
  layer &= kUnitLayerMask;
  if (cellX == unit->plotX && cellZ == unit->plotZ && layer == (unit->flags & kUnitLayerMask)) {
    unit->position = {x, y, z};
  } else {
    // The footprint has to be lifted while the record still holds the old anchor and layer, and
    // stamped only after the new ones are stored. Otherwise cells at the old place would stay
    // occupied.
    Map_RemoveUnitFootprint(unit);
    unit->position = {x, y, z};
    unit->plotX = cellX;
    unit->plotZ = cellZ;
    unit->flags = (unit->flags & ~kUnitLayerMask) | layer;
    Map_StampUnitFootprint(unit);
    Los_UpdateUnit(unit);
  }
  unit->flags |= kUnitFlagMoved;
}

void Unit_SettleHeight(Unit* unit) {
  // Hovering types are settled on each call, moved or not, because their bob changes while they
  // stand still.
  if (!(unit->flags & kUnitFlagMoved) && !Hovers(unit->type)) return;
  // The flag is used up even when the unit is in another layer or has no motion and its height
  // stays as it is.
  unit->flags &= ~kUnitFlagMoved;
  if (!unit->motion || (unit->flags & kUnitLayerMask) != kUnitLayerGround) return;
  if (unit->type->flags & kUnitUpright) {
    Unit_SetHeightOnGround(unit);
  } else if (unit->type->flags & kUnitFloater) {
    unit->position.y = WaterSurface(unit) << 16;
  } else {
    Unit_FollowGround(unit);
  }
}

void Unit_SetHeightOnGround(Unit* unit) {
  const int32_t ground = Map_GetGroundHeight(&unit->position);
  if (ground < 0) return;  // off the map, or on its last row or column
  const int32_t water = WaterSurface(unit);
  // With ground 60 and water surface 70 a hovering type is set to 70 and any other type to 60.
  const bool onWater = Hovers(unit->type) && water >= ground;
  unit->position.y = (onWater ? water : ground) << 16;
}

void Unit_FollowGround(Unit* unit) {
  const ModelPiece* piece = nullptr;
  const ModelPrimitive* primitive = SelectionPrimitive(unit, &piece);
  GroundCorners c;
  if (!primitive || !Gs().map.cells || !CornerHeights(unit, piece, primitive, &c)) return;
  // Corners 0 and 1 form one end of the unit and 2 and 3 the other. Heights 100, 104, 120 and 124
  // give ends of 102 and 122 and a unit height of 112. The slope between the ends sets angles[2],
  // the one between corners 0 and 1 sets angles[0], and the heading stays untouched.
  const int32_t a = (c.height[0] + c.height[1]) / 2;
  const int32_t b = (c.height[2] + c.height[3]) / 2;
  unit->position.y = ((a + b) / 2) << 16;
  const int32_t depth = std::abs(c.model[0].z - c.model[3].z) >> 16;
  const int32_t width = std::abs(c.model[0].x - c.model[1].x) >> 16;
  unit->angles[2] = uint16_t(Math_Atan2Angle(b - a, depth));
  unit->angles[0] = uint16_t(Math_Atan2Angle(c.height[0] - c.height[1], width));
}

uint16_t Unit_HeadingTo(const Vec3i* from, const Vec3i* to) {
  return uint16_t(Math_Atan2Angle(double(int64_t(from->x) - to->x), double(int64_t(from->z) - to->z)));
}

uint16_t Unit_HeadingBetween(const Vec3i* a, const Vec3i* b, uint16_t fallback) {
  // Two points with the same x and z have no direction between them, even if their heights differ.
  return a->x == b->x && a->z == b->z ? fallback : Unit_HeadingTo(a, b);
}

void Unit_AttachToTransport(Unit* unit, Unit* transporter, int32_t attachPiece, int32_t layer) {
  if (!MayAttach(unit, transporter)) return;
  uint8_t m[kTransportLength] = {kMsgTransport};
  m[1] = uint8_t(unit->unitNumber);
  m[2] = uint8_t(unit->unitNumber >> 8);
  const uint16_t carrier = transporter ? transporter->unitNumber : 0;
  m[3] = uint8_t(carrier);
  m[4] = uint8_t(carrier >> 8);
  m[5] = uint8_t(attachPiece);
  m[6] = uint8_t(layer);
  Net_SendToAll(Net_GetLocalPlayerDpid(), m, sizeof m);
  // The sender applies the very bytes it sent, so all machines run the same code. kLocalSender
  // skips the ownership and piece checks meant for received messages.
  Unit_ApplyAttachMessage(m, sizeof m, kLocalSender);
}

void Unit_ApplyAttachMessage(const uint8_t* message, int length, int sender) {
  if (!message || length != kTransportLength || message[0] != kMsgTransport) return;
  const bool received = sender != kLocalSender;
  Unit* unit = Unit_FromWire(Bytes_GetU16(message + 1), sender, false);
  const uint16_t carrierNumber = Bytes_GetU16(message + 3);
  Unit* transporter = carrierNumber ? Unit_FromWire(carrierNumber, sender, false) : nullptr;
  // A carrier number that names no unit is refused, not taken as 0, which would turn a load into
  // an unload.
  if ((carrierNumber && !transporter) || !MayAttach(unit, transporter)) return;
  const uint8_t piece = message[5];
  if (received && !SpeaksForLoad(unit, transporter, sender)) return;
  if (received && transporter && !PieceOfTransporter(transporter, piece)) return;
  // A carried unit is in its carrier's list and not in a map bucket, so it leaves one or the other
  // before it is linked again.
  if (LiveLink(unit->transporter)) {
    LeaveTransporter(unit);
  } else {
    Map_RemoveFromBucket(unit);
  }
  unit->attachPiece = piece;
  unit->flags &= ~kUnitFlagCarriedOutOfSight;
  if (transporter) {
    unit->transporter = transporter;
    // New cargo goes to the head of the list, so the unit loaded last comes first.
    unit->nextLink = transporter->firstCargo;
    transporter->firstCargo = unit;
    if (piece == kPieceOutOfSight) unit->flags |= kUnitFlagCarriedOutOfSight;
  } else {
    unit->nextLink = nullptr;
    unit->transporter = nullptr;
    Map_PutInBucket(unit);
  }
  if (UnitMotion* m = unit->motion) m->state = uint8_t((m->state & ~kUnitLayerMask) | (message[6] & kUnitLayerMask));
  // Only the owner's machine runs missions, so only it starts the carried one. Units on an air
  // base keep their own.
  if (transporter && IsLocal(unit->owner) && !(transporter->flags & kUnitFlagAirBase)) Mission_StartBeingCarried(unit);
  Select_DropIfUnselectable(unit);
}

void Unit_SetActivityFlags(Unit* unit, uint8_t bits, int set) {
  const uint8_t old = unit->activity;
  const uint8_t now = uint8_t(set ? old | bits : old & ~bits);
  // Without a change there is no script, sound or message, so callers may set the same bits
  // repeatedly.
  if (now == old) return;
  unit->activity = now;
  // Scripts and sounds answer only to bits that changed. Setting 6 on an old value of 3 gives 7,
  // so on is 4 and off is 0.
  const uint8_t on = now & ~old, off = old & ~now;
  if (on & kActivityActive) {
    StartScript(unit, kScriptActivate);
    Sound_UnitReply(unit, kReplyActivate, nullptr);
  }
  if (off & kActivityActive) {
    StartScript(unit, kScriptDeactivate);
    Sound_UnitReply(unit, kReplyDeactivate, nullptr);
  }
  if (on & kActivityBuilding) StartScript(unit, kScriptStartBuilding);
  if (off & kActivityBuilding) StartScript(unit, kScriptStopBuilding);
  if (on & kActivityCloaked) {
    Sound_UnitReply(unit, kReplyCloak, nullptr);
    Unit_NotifyRefs(unit, kEventTargetCloaked);
  }
  if (off & kActivityCloaked) Sound_UnitReply(unit, kReplyUncloak, nullptr);
  BuildMenu_RefreshIfSelected(unit);
  const Player* owner = unit->owner;
  // Only the owner's machine sends, so a change received from a peer is not echoed back.
  if (!owner || !owner->inUse || !IsLocal(owner)) return;
  const uint8_t m[kActivityLength] = {kMsgActivity, uint8_t(unit->unitNumber), uint8_t(unit->unitNumber >> 8), now};
  Net_SendToAll(owner->dpid, m, sizeof m);
}

void Unit_ReceiveActivityMessage(const uint8_t* message, int length, int sender) {
  if (!message || length != kActivityLength || message[0] != kMsgActivity) return;
  Unit* unit = Unit_FromWire(Bytes_GetU16(message + 1), sender, true);
  if (!unit || !unit->typeIndex) return;
  // The message holds the whole activity byte, not a change, so it takes two calls: for 5, the
  // first sets bits 5 and the second clears the other six.
  Unit_SetActivityFlags(unit, message[3], 1);
  Unit_SetActivityFlags(unit, uint8_t(~message[3]), 0);
}

int32_t Unit_CountCargo(const Unit* transporter) {
  const GameState& gs = Gs();
  int32_t count = 0;
  // Scans the whole array instead of following firstCargo, so the count does not depend on the
  // links of the list.
  for (uint32_t i = 1; gs.units && i < gs.unitCount; ++i)
    count += gs.units[i].typeIndex && gs.units[i].transporter == transporter;
  return count;
}
