/*
 * Manages the one array that holds the units: it gives each player a fixed run of slots, fills
 * slots with new units and frees the whole at the end. A unit's number is its index, so the number
 * alone tells whose it is, and a type index of 0 means the slot is free. Local creation picks a
 * slot and tells the other machines; creation from a message uses the slot named there and sends
 * nothing. Both then share the same order: basic record, script and other parts, height,
 * footprint, sight and finally the counts.
 */
#include "world/units.h"

#include <cstring>
#include <new>

#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "graphics/objdraw.h"
#include "net/messages.h"
#include "orders/motion.h"
#include "orders/squads.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/unitdamage.h"
#include "world/unitdeath.h"
#include "world/unitupdate.h"
#include "world/weapons.h"
#include "world/wind.h"

namespace {

GameState& Gs() { return *g_gameState; }


// Both ends belong to the range. Without an allocated array firstUnit is null and no number
// matches.
bool InRange(const Player* p, uint32_t number) {
  return p && p->firstUnit && number >= p->firstUnitNumber && number <= p->lastUnitNumber;
}

// The players in the order their ranges follow: by network id in a multiplayer game (equal ids
// keep slot order), else by slot, so every machine gives a player the same unit numbers.
void OrderPlayers(Player* order[kPlayerSlots]) {
  for (int i = 0; i < kPlayerSlots; ++i) order[i] = &Gs().players[i];
  if (Campaign_GetGameType() != kGameTypeMultiplayer) return;
  // An insertion sort; the strict comparison is what leaves equal ids in slot order.
  for (int i = 1; i < kPlayerSlots; ++i) {
    Player* p = order[i];
    int j = i;
    for (; j > 0 && order[j - 1]->dpid > p->dpid; --j) order[j] = order[j - 1];
    order[j] = p;
  }
}

// Steps 5 and 6 of creation, shared by both kinds: script, weapons, extraction, motion.
void SetUpParts(Unit* unit) {
  // Needs a finished Unit_InitRecord, since these steps read the unit's type. Only types with
  // bmcode 1 get a motion; those with 0 are flagged as buildings.
  Unit_CreateScript(unit);
  Weapon_InitUnitSlots(unit);
  Unit_InitExtraction(unit);
  if (unit->type->bmcode == 1) Unit_CreateMotion(unit);
}

// Raises the unitsAlive count that Unit_ProcessDeath lowers, so each creation must pass here
// exactly once.
void CountCreated(Unit* unit) {
  if (Player* owner = unit->owner) {
    ++owner->unitsAlive;
    ++owner->unitsCreated;
  }
  Condition_OnUnitCreated(g_gameState->conditions, unit);
}

Unit* ChooseSlot(const Player* p, uint16_t typeIndex, uint16_t wanted) {
  const UnitType& type = Gs().unitTypes.types[typeIndex];
  // A limit of -1 means none. The count covers unfinished and dying units too, as they hold their
  // type index until the slot is emptied. With a limit of 1 and one such unit present, creation is
  // refused.
  if (type.limit != -1) {
    int32_t count = 0;
    for (Unit* u = p->firstUnit; u <= p->lastUnit; ++u) count += u->typeIndex == typeIndex;
    if (count >= type.limit) return nullptr;
  }
  // A wanted number is taken or refused; there is no falling back to another slot.
  if (wanted) {
    if (!InRange(p, wanted)) return nullptr;
    Unit* u = &Gs().units[wanted];
    return u->typeIndex ? nullptr : u;
  }
  for (Unit* u = p->firstUnit; u <= p->lastUnit; ++u)
    if (!u->typeIndex) return u;
  return nullptr;
}

}  // namespace

void Unit_AllocMemory() {
  GameState& gs = Gs();
  UnitArray& a = gs.unitArray;
  a.hotUnitCount = 0;
  a.flags &= ~kUnitArrayBigBrother;
  a.unitsPerPlayer = gs.settings.gameUnitLimit;
  // One slot more than the players need: slot 0 never holds a unit, so number 0 can stand for no
  // unit in messages.
  gs.unitCount = uint32_t(a.unitsPerPlayer) * kPlayerSlots + 1;
  gs.units = new Unit[gs.unitCount]();
  a.hotUnits = new uint8_t[size_t(a.unitsPerPlayer) * 20]();
  a.hotRadarUnits = new uint8_t[size_t(a.unitsPerPlayer) * 100]();
  a.lastUnit = &gs.units[gs.unitCount - 1];
  for (uint32_t i = 0; i < gs.unitCount; ++i) {
    gs.units[i].unitNumber = uint16_t(i);
    // Empty slots point at type entry 0, so the type table has to be in place before this runs.
    gs.units[i].type = gs.unitTypes.types;
  }
  Player* order[kPlayerSlots];
  OrderPlayers(order);
  gs.units[0].owner = nullptr;
  gs.units[0].ownerNumber = 255;
  for (int k = 0; k < kPlayerSlots; ++k) {
    Player* p = order[k];
    // With a limit of 250 the first player in the order gets numbers 1 to 250 and the second 251
    // to 500.
    p->firstUnitNumber = uint16_t(k * a.unitsPerPlayer + 1);
    p->lastUnitNumber = uint16_t((k + 1) * a.unitsPerPlayer);
    p->firstUnit = &gs.units[p->firstUnitNumber];
    p->lastUnit = &gs.units[p->lastUnitNumber];
    for (Unit* u = p->firstUnit; u <= p->lastUnit; ++u) {
      // The owner belongs to the slot and stays when a unit dies. That is why a capture has to
      // create the unit again in another range.
      u->owner = p;
      u->ownerNumber = p->playerNumber;
      u->squad = -1;
    }
  }
}

void Unit_FreeMemory() {
  GameState& gs = Gs();
  if (!gs.units) return;
  // The units die while the array and the players' ranges still stand, which releases their
  // scripts, object states and motions.
  Unit_KillAll();
  UnitArray& a = gs.unitArray;
  delete[] a.hotRadarUnits;
  a.hotRadarUnits = nullptr;
  delete[] a.hotUnits;
  a.hotUnits = nullptr;
  delete[] gs.units;
  gs.units = nullptr;
  gs.unitCount = 0;
  a.lastUnit = nullptr;
  // Cleared so that Unit_Create and InRange refuse any number until the next allocation.
  for (Player& p : gs.players) p.firstUnit = p.lastUnit = nullptr;
}

// Checks only the bounds, and the range when the sender must own the unit. The slot returned may
// be empty, so callers test for a unit themselves. The sender's slot is ignored when
// speaksForOwner is false.
Unit* Unit_FromWire(int32_t number, int senderSlot, bool speaksForOwner) {
  const GameState* gs = g_gameState;
  if (!gs || !gs->units || number < 1 || uint32_t(number) >= gs->unitCount) return nullptr;
  if (!speaksForOwner) return &gs->units[number];
  const bool owned = senderSlot >= 0 && senderSlot < kPlayerSlots && InRange(&gs->players[senderSlot], uint32_t(number));
  return owned ? &gs->units[number] : nullptr;
}

Unit* Unit_FromNumber(int32_t number) {
  Unit* unit = Unit_FromWire(number, -1, false);
  return unit && unit->typeIndex ? unit : nullptr;
}

// Expects the type index to be set already, because the type is looked up through it. Resets what
// a former unit left in the slot but keeps its number and owner.
void Unit_InitRecord(Unit* unit, int32_t x, int32_t y, int32_t z, int fullyBuilt) {
  GameState& gs = Gs();
  UnitType* type = &gs.unitTypes.types[unit->typeIndex];
  unit->type = type;
  uint32_t f = unit->flags;
  f = (f | kUnitFlagExists) & ~(kUnitFlagDying | kUnitFlagBuilding | kUnitFlagHasWeapons | kUnitFlagAirBase);
  if (type->bmcode == 0) f |= kUnitFlagBuilding;
  if (type->flags & kUnitHasWeapon) f |= kUnitFlagHasWeapons;
  if (type->flags & kUnitIsAirBase) f |= kUnitFlagAirBase;
  unit->footprintX = uint16_t(type->footprintx);
  unit->footprintZ = uint16_t(type->footprintz);
  unit->flags2 = (unit->flags2 & ~1u) | ((type->flags & kUnitZBuffer) ? 1u : 0u);
  // An unfinished unit starts with the whole fraction left and no health.
  unit->buildFractionLeft = fullyBuilt ? 0.0f : 1.0f;
  unit->health = fullyBuilt ? int16_t(type->maxdamage) : int16_t(0);
  unit->scriptBits &= 0xF0;
  f &= ~(0x1Eu | kUnitFlagJammed | kUnitFlagCloakWanted | kUnitFlagCarriedOutOfSight);
  f = (f & ~kUnitLayerMask) | kUnitLayerGround | kUnitFlagSelectable | kUnitFlagMoved;
  unit->healthPercent = unit->previousHealthPercent = 0;
  unit->activity = 0;
  unit->cloakBlockTime = 0;
  unit->angles[2] = 0;
  unit->position = {x, y, z};
  // The footprint's top-left cell: half the footprint back from the centre, to the nearest cell.
  // In 64 bits: a position from the wire may lie anywhere.
  unit->plotX = int16_t((int64_t(x) - type->footprintx * (8 << 16) + (8 << 16)) >> 20);
  // A cell is 16 pixels, or 1 << 20 in 16.16. With a footprint of 2 and z at 100 pixels: 100 - 16
  // + 8 = 92, which falls in cell 5.
  unit->plotZ = int16_t((int64_t(z) - type->footprintz * (8 << 16) + (8 << 16)) >> 20);
  const uint16_t spread = uint16_t(type->buildangle);
  // A random heading around 0x8000: a buildangle of 4096 starts from 30720 and adds the random
  // part. Units with a motion get the plain buildangle later.
  unit->angles[1] = uint16_t(0x8000 - spread / 2 + Math_Random(spread));
  unit->angles[0] = 0;
  unit->lastLosCell[0] = unit->lastLosCell[1] = 0;
  unit->radarBlip = 0;
  unit->captureLock = 0;
  f &= ~(kUnitFlagOnRadar | kUnitFlagOnSonar);
  if (unit->ownerNumber == gs.players[gs.focusPlayer % kPlayerSlots].playerNumber) f |= kUnitFlagOnSonar;
  // The flags gathered so far are stored before the weapon calls, which work on the unit itself;
  // afterwards they are read again rather than taken from the old copy.
  unit->flags = f;
  for (int i = 0; i < 3; ++i) {
    Unit_ResetWeaponTarget(unit, i);
    Unit_EnableAutoTarget(unit, i);
  }
  unit->eventBits = 0;
  unit->kills = 0;
  unit->lastAttacker = nullptr;
  unit->attackerPlayer = kNoPlayer;
  f = unit->flags & ~((3u << kUnitFlagStandingMoveShift) | (3u << kUnitFlagStandingFireShift) | kUnitFlagCloakWanted |
                      kUnitFlagDisplaced | kUnitFlagRestamp | kUnitFlagBuildMenu | (7u << kUnitFlagBuildPageShift));
  // The type's standing orders become the unit's starting ones.
  f |= (type->flags & kUnitStandingMoveMask) << kUnitFlagStandingMoveShift;
  f |= ((type->flags >> kUnitStandingFireShift) & 3u) << kUnitFlagStandingFireShift;
  if (type->flags & kUnitInitCloaked) f |= kUnitFlagCloakWanted;
  if (type->buildPages > 1) f |= kUnitFlagBuildMenu | (1u << kUnitFlagBuildPageShift);
  unit->flags = f;
  unit->losTableIndex = 0;
  Economy_InitAccount(&unit->account, unit->owner ? int(unit->owner - gs.players) : -1);
  unit->attachPiece = 255;
  unit->randomWord = uint16_t(Math_Random(65536));
  Select_SetUnitSquad(unit, 0);
}

void Unit_CreateScript(Unit* unit) {
  const UnitTypeTable& t = Gs().unitTypes;
  UnitType* type = unit->type;
  Model* model = t.models ? t.models[unit->typeIndex] : nullptr;
  if (type->script) {
    UnitScript* script = new UnitScript;
    unit->script = script;
    script->AttachFile(type->script);
    unit->objectState = ObjDraw_CreateScriptedObjectState(model, type->script, unit);
    script->SetObjectState(unit->objectState);
    unit->objectState->useCount = 0;
    // Started only once the object state is attached, so the script has it from its first step.
    script->StartScriptNoArgs(kScriptCreate, nullptr, 1);
    return;
  }
  unit->objectState = ObjDraw_CreateObjectState(model);
  unit->objectState->owner = unit;
  unit->objectState->useCount = 0;
}

void Unit_CreateMotion(Unit* unit) {
  // The heading first: an air follower starts from the unit's heading.
  unit->angles[1] = uint16_t(unit->type->buildangle);
  // If memory runs out the unit stays in the game without a motion.
  unit->motion = new (std::nothrow) UnitMotion{};
  if (unit->motion) Move_InitMotion(unit);
}

void Unit_InitAt(uint16_t typeIndex, int32_t x, int32_t y, int32_t z, int fullyBuilt, Unit* unit) {
  // Set first, as Unit_InitRecord finds the type by it. Map, sight, messages and counts are left
  // to the caller.
  unit->typeIndex = typeIndex;
  Unit_InitRecord(unit, x, y, z, fullyBuilt);
  SetUpParts(unit);
}

Unit* Unit_Create(uint8_t playerIndex, uint16_t typeIndex, int32_t x, int32_t y, int32_t z, int fullyBuilt,
                  int layer, uint16_t wantedUnitNumber) {
  GameState& gs = Gs();
  if (!gs.units || playerIndex >= kPlayerSlots || typeIndex == 0 || typeIndex >= gs.unitTypes.count) return nullptr;
  const UnitType& type = gs.unitTypes.types[typeIndex];
  if (!(type.flags & kUnitUsable)) return nullptr;
  Player* p = &gs.players[playerIndex];
  if (!p->firstUnit) return nullptr;
  Unit* unit = ChooseSlot(p, typeIndex, wantedUnitNumber);
  if (!unit) return nullptr;
  Unit_InitAt(typeIndex, x, y, z, fullyBuilt, unit);
  // Replaces the ground layer that Unit_InitRecord set, before the height is settled.
  unit->flags = (unit->flags & ~kUnitLayerMask) | (uint32_t(layer) & kUnitLayerMask);
  Unit_SettleHeight(unit);
  Map_StampUnitFootprint(unit);
  // The other machines must know the unit before the message that it is built.
  Net_SendUnitCreated(unit);
  if (fullyBuilt) {
    if (type.bmcode == 0) Net_SendUnitBuilt(unit, unit);
    if (type.flags & kUnitActivateWhenBuilt) Unit_SetActivityFlags(unit, kActivityActive, 1);
    if (type.flags & kUnitIsFeature) {
      // A type that is really a feature is marked to die at once; with this reason Unit_Kill
      // leaves the type's corpse without an explosion.
      unit->damageKind = kDamageCorpse;
      unit->flags |= kUnitFlagDying;
    }
  }
  Los_StampUnit(unit);
  CountCreated(unit);
  return unit;
}

Unit* Unit_CreateFromMessage(uint8_t playerIndex, const uint8_t* message, int length) {
  GameState& gs = Gs();
  if (length != kUnitCreatedLength || message[0] != kMsgUnitCreated) return nullptr;
  // A peer may only create in its own range, and only types this machine has.
  const uint16_t typeIndex = Bytes_GetU16(message + 1);
  Unit* unit = Unit_FromWire(Bytes_GetU16(message + 3), playerIndex, true);
  if (!unit || typeIndex == 0 || typeIndex >= gs.unitTypes.count) return nullptr;
  // The sender's word on its own slot wins: a unit still in it is removed first, with a reason
  // that does not end the army.
  if (unit->typeIndex) Unit_Kill(unit, kDamageTakenOver);
  unit->typeIndex = typeIndex;
  // Starts as unfinished, with health 0, whatever its state on the sender's machine.
  Unit_InitRecord(unit, Bytes_GetS32(message + 5), Bytes_GetS32(message + 9), Bytes_GetS32(message + 13), 0);
  SetUpParts(unit);
  Unit_SettleHeight(unit);
  Map_StampUnitFootprint(unit);
  Los_StampUnit(unit);
  CountCreated(unit);
  return unit;
}
