/*
 * Turns a unit's end into an 11-byte message and carries out that same message on the machine that
 * built it and on those that receive it, so all take the same steps. Carrying out a death first
 * uses the unit's type, owner and build state for score, explosion and wreck, and only then
 * empties its slot. Deaths spread from here: cargo follows its transporter, and a commander can
 * take the army along. A capture is no transfer of the record: the unit is created anew among the
 * new owner's slots and the old one is destroyed.
 */
#include "world/unitdeath.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "foundation/bytes.h"
#include "foundation/gamestate.h"
#include "foundation/settings.h"
#include "foundation/textcase.h"
#include "foundation/translate.h"
#include "graphics/objdraw.h"
#include "graphics/particles.h"
#include "net/messages.h"
#include "net/session.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/squads.h"
#include "session/campaign.h"
#include "session/conditions.h"
#include "session/game.h"
#include "session/ingamepanels.h"
#include "ui/skirmish.h"
#include "world/impact.h"
#include "world/los.h"
#include "world/occupancy.h"
#include "world/projectiles.h"
#include "world/unitdamage.h"
#include "world/unitrefs.h"
#include "world/unittypes.h"
#include "world/unitupdate.h"

namespace {

constexpr int32_t kDeathSightTicks = 60;
constexpr int kCaptureLockTicks = 150;
// Feature indices from here up are the cells' own marks, never a type.
constexpr uint16_t kWreckNone = 65531;
// A wreck under water sinks at this speed (16.16 pixels per tick).
constexpr int32_t kWreckSinkSpeed = -11468;
constexpr int kLeadMessageKind = 2;
// Two fields of two bits each. Unit_Create fills them from the type's defaults, and
// Unit_ChangeOwner clears both again on a captured unit.
constexpr uint32_t kStandingOrderBits = (3u << kUnitFlagStandingMoveShift) | (3u << kUnitFlagStandingFireShift);

GameState& Gs() { return *g_gameState; }


// A pointer alone proves nothing: a dead unit's slot stays in the array, so the flag tells whether
// it still holds a unit.
bool Exists(const Unit* u) { return u && (u->flags & kUnitFlagExists); }
// Computer players count as local too: this machine announces the deaths of their units just as
// for a human's.
bool IsLocal(const Player* p) {
  return p && p->inUse && (p->controller == kControllerHuman || p->controller == kControllerComputer);
}
// Valid only for a pointer into the game's own player array, since the slot is the distance from
// its start.
int SlotOf(const Player* p) { return p ? int(p - Gs().players) : kNoPlayer; }
Player* PlayerAt(int slot) { return slot >= 0 && slot < kPlayerSlots ? &Gs().players[slot] : nullptr; }
// Gives -1 for a slot out of range or not in use; Unit_Kill writes that when there is no attacking
// player.
int32_t DpidOf(int slot) {
  const Player* p = PlayerAt(slot);
  return p && p->inUse ? p->dpid : -1;
}
bool IsWatcher(const Player* p) { return Player_GetInfoWord(p, kNetInfoOptions) & kNetInfoWatcherBit; }

// The commander-death rule removes the army when the commander really leaves the game, by
// dying or by capture; never for the silent removals at session end, from the console or when
// a creation message takes the slot over, which run while the world may be torn down.
bool EndsArmy(int reason) { return reason != kDamageTakenOver && reason != kDamageSilent; }

// Takes the unit out of its transporter's cargo list, whatever the transport rules say.
void Unlink(Unit* unit) {
  // The regular detach comes first. When it is refused, the transporter link is still set and the
  // unit is cut out of the list by hand below.
  Unit_AttachToTransport(unit, nullptr, 255, 1);
  Unit* transporter = unit->transporter;
  if (!transporter) return;
  // Walks the links rather than the units, so removing the first cargo unit needs no special case.
  for (Unit** link = &transporter->firstCargo; *link; link = &(*link)->nextLink) {
    if (*link != unit) continue;
    *link = unit->nextLink;
    break;
  }
  unit->transporter = nullptr;
  unit->nextLink = nullptr;
  unit->attachPiece = 255;
}

// The cargo dies with its transporter. The list is copied first: an unload can be refused and
// the units' links change while they are destroyed.
void DestroyCargo(Unit* unit, int reason) {
  std::vector<Unit*> cargo;
  for (Unit* c = unit->firstCargo; c; c = c->nextLink) cargo.push_back(c);
  // Self-destruction is handed down unchanged, so the cargo counts as losses without a kill. Any
  // other reason becomes kDamageCargo, which CountStatistics treats as a kill.
  const int kind = reason == kDamageSelfDestruct ? kDamageSelfDestruct : kDamageCargo;
  for (Unit* c : cargo) {
    // The transporter's last attacker is passed on as the attacker of its cargo.
    Unit_ApplyDamage(unit->lastAttacker, c, kDamageDestroy, kind, 0);
    Unlink(c);
  }
  unit->firstCargo = nullptr;
}

// The count that decides the ranking; under the respawn rule only commander kills matter.
int32_t Score(const Player& p) {
  return Gs().settings.commanderDeathRule == kCommanderRuleRespawn ? p.commanderKills : p.kills;
}

// A kill may move the attacker up the ranking; reaching the top is announced.
void UpdateRanks(Player* attacker, Player* victim) {
  // Rank 0 is the top. The new rank is the smallest rank number among the playing, non-watching
  // players whom the attacker now outscores. For example, an attacker at rank 3 who has passed the
  // players at 1 and 2 takes rank 1, and those two move to 2 and 3.
  GameState& gs = Gs();
  const int type = Campaign_GetGameType();
  if (!attacker->inUse || !attacker->controller || attacker->playerNumber == kNoPlayer) return;
  if ((type != kGameTypeSkirmish && type != kGameTypeMultiplayer) || attacker->rank == 0) return;
  const uint8_t oldRank = attacker->rank;
  uint8_t newRank = oldRank;
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = gs.players[i];
    if (p.inUse && !IsWatcher(&p) && Score(p) < Score(*attacker)) newRank = std::min(newRank, p.rank);
  }
  if (newRank < oldRank) {
    // Only the ranks from the new one up to just before the old one shift by one. That fills the
    // place the attacker leaves, so no rank is doubled or left open.
    for (int i = 0; i < kPlayerSlots; ++i) {
      Player& p = gs.players[i];
      if (p.inUse && &p != attacker && p.rank >= newRank && p.rank < oldRank) ++p.rank;
    }
    attacker->rank = newRank;
    if (newRank == 0) {
      char text[kMessageTextSize + 1];
      std::snprintf(text, sizeof text, Vks_Translate("%s has taken the lead with %d kills"), attacker->name,
                    int(Score(*attacker)));
      Player_AddMessage(text, kLeadMessageKind, 0, kNoPlayer);
    }
  }
  if (gs.settings.displayOptions & kDisplayKillsBoard) Game_FlashKillsPanel(attacker, victim);
}

// Kills and losses of a death; true when they were counted as a kill.
bool CountStatistics(Unit* unit, int reason, Player* attacker) {
  // Must run while the unit still has its owner, type and build fraction. The result tells the
  // caller whether to update the ranking, which reads the counts raised here.
  GameState& gs = Gs();
  Player* owner = unit->owner;
  if (!owner) return false;
  const bool finished = unit->buildFractionLeft == 0.0f;
  const bool commander = Unit_IsCommander(unit);
  // Being reclaimed counts as a kill only when another player did it; reclaiming one's own unit
  // changes no count.
  const bool kill = reason == kDamageWeapon || reason == kDamageCargo ||
                    (reason == kDamageReclaimed && attacker && attacker != owner);
  if (kill) {
    ++owner->losses;
    // The owner's loss counts even for an unfinished unit, but the attacker gets credit only for a
    // finished one of another player.
    if (attacker && finished && attacker != owner) ++attacker->kills;
    if (commander) {
      if (attacker) ++attacker->commanderKills;
      ++owner->commanderLosses;
    }
    Unit* last = unit->lastAttacker;
    // The attacking unit keeps its own tally, apart from its player's, and must still exist to
    // receive it.
    if (Exists(last) && finished && last->ownerNumber != unit->ownerNumber) ++last->kills;
    if (attacker && SlotOf(attacker) == gs.localPlayer) Game_AddBattleActivity(5);
    return true;
  }
  // A self-destruction is a loss but nobody's kill. It is skipped once the local player's record
  // marks the owner's statistics as received.
  if (reason == kDamageSelfDestruct && !gs.players[gs.localPlayer % kPlayerSlots].statsReceived[SlotOf(owner)]) {
    ++owner->losses;
    if (commander) ++owner->commanderLosses;
  }
  return false;
}

// Reads the layout that SendCapture writes. The numbers come from another machine, so health and
// fraction are forced into their ranges before the unit uses them.
void ReadCaptureValues(Unit* unit, const uint8_t* m) {
  // At least 1, because clamp needs its upper bound not to lie below its lower one.
  const int32_t max = std::max<int32_t>(1, unit->type->maxdamage);
  unit->health = int16_t(std::clamp<int32_t>(Bytes_GetS32(m + 11), 1, max));
  // The field holds a whole number, so the result is exactly 0 (finished) or 1 (barely begun). A
  // fraction of 0.5 was sent as 0 and gives a finished unit.
  unit->buildFractionLeft = std::clamp(float(Bytes_GetS32(m + 7)), 0.0f, 1.0f);
  unit->angles[0] = Bytes_GetU16(m + 15);
  unit->angles[1] = Bytes_GetU16(m + 17);
  unit->angles[2] = Bytes_GetU16(m + 19);
  for (int i = 0; i < kUnitWeaponSlots; ++i)
    if (unit->weapons[i].flags & kSlotHasWeapon) unit->weapons[i].stockpileCount = m[21 + i];
}

// The counterpart for a capture between two players of this machine. The fraction is copied as it
// is, so a unit with 0.5 left keeps 0.5.
void CopyCaptureValues(Unit* unit, const Unit* old) {
  unit->health = old->health;
  unit->buildFractionLeft = old->buildFractionLeft;
  for (int i = 0; i < 3; ++i) unit->angles[i] = old->angles[i];
  for (int i = 0; i < kUnitWeaponSlots; ++i)
    if (unit->weapons[i].flags & kSlotHasWeapon) unit->weapons[i].stockpileCount = old->weapons[i].stockpileCount;
}

// Layout: kind at 0, unit number at 1, new owner's network id at 3, fraction at 7, health at 11,
// three angles from 15, one stockpile byte per weapon slot from 21. ReadCaptureValues and
// Unit_ReceiveCapture use the same offsets, so all three must change together.
void SendCapture(const Unit* unit, const Player* from, const Player* to) {
  uint8_t m[kUnitCapturedLength] = {kMsgUnitCaptured};
  Bytes_PutU16(m + 1, unit->unitNumber);
  Bytes_PutU32(m + 3, uint32_t(to->dpid));
  // The fraction travels truncated to an integer: a half-built unit arrives finished, with the
  // health it had. The peers depend on this layout.
  Bytes_PutU32(m + 7, uint32_t(int32_t(unit->buildFractionLeft)));
  Bytes_PutU32(m + 11, uint32_t(int32_t(unit->health)));
  for (int i = 0; i < 3; ++i) Bytes_PutU16(m + 15 + 2 * i, unit->angles[i]);
  for (int i = 0; i < kUnitWeaponSlots; ++i)
    m[21 + i] = (unit->weapons[i].flags & kSlotHasWeapon) ? unit->weapons[i].stockpileCount : 0;
  // Sent in the old owner's name: the receivers look the unit up in the sender's number range, and
  // there it still belongs to the old owner.
  Net_SendToAll(from->dpid, m, sizeof m);
}

// The sender's slot and the unit it speaks for, or null.
Unit* SendersUnit(int32_t fromDpid, const uint8_t* bytes) {
  const int sender = Player_FromWire(fromDpid, fromDpid, true);
  // Passing true limits the look-up to the sender's own range, so a message about another player's
  // unit yields null.
  Unit* unit = sender < 0 ? nullptr : Unit_FromWire(Bytes_GetU16(bytes + 1), sender, true);
  return Exists(unit) ? unit : nullptr;
}

}  // namespace

bool Unit_IsCommander(const Unit* unit) {
  // The exists flag is required, so the question must be asked before Unit_ProcessDeath clears it.
  if (!Exists(unit) || !unit->owner) return false;
  const SideTable& sides = Gs().gameData.sides;
  // A player without an info block is taken as side 0.
  const int side = unit->owner->info ? unit->owner->info[kNetInfoSide] : 0;
  if (side >= std::min(sides.count, kMaxSides)) return false;
  return Text_EqualsNoCase(sides.records[side].commander, unit->type->unitname);
}

// Works out how violent the death is and which wreck remains, packs both into the message, sends
// it if the owner is local and then applies the very same bytes here.
void Unit_Kill(Unit* unit, int reason) {
  if (!Exists(unit)) return;
  Player* owner = unit->owner;
  // Remembered now, because after Unit_ProcessDeath the unit no longer exists and the test would
  // say no.
  const bool commander = Unit_IsCommander(unit);
  if (commander) owner->flags &= ~kPlayerAddStorage;
  int32_t severity = 0;
  int32_t wreck = 0;
  // A corpse death keeps severity 0, so there is no explosion, only the first wreck kind.
  if (reason == kDamageCorpse) {
    wreck = 1;
  } else if (reason != kDamageCaptured && reason != kDamageReclaimed && reason != kDamageUnbuilt &&
             unit->health <= 0) {
    const int32_t max = std::max<int32_t>(1, unit->type->maxdamage);
    // The mean of the overkill in percent and the health percentage before. With maxdamage 1000,
    // health -200 and 40 percent before, it is (20 + 40) / 2 = 30. The lower limit of 1 matters,
    // since severity 0 means no explosion.
    severity = std::clamp((-int32_t(unit->health) * 100 / max + unit->previousHealthPercent) / 2, 1, 100);
    if (unit->script) {
      // The script gets a copy, so the severity in the message stays as computed. The wreck kind
      // comes back from the script; without one it stays 0 here and nothing is left behind.
      int32_t first = severity;
      unit->script->CallScript(kScriptKilled, &first, &wreck, nullptr, nullptr);
    }
  }
  if (unit->buildFractionLeft != 0.0f) wreck = 0;

  uint8_t m[kUnitKilledLength] = {kMsgUnitKilled};
  Bytes_PutU16(m + 1, unit->unitNumber);
  Bytes_PutU32(m + 3, uint32_t(DpidOf(unit->attackerPlayer)));
  Bytes_PutU16(m + 7, unit->lastAttacker ? unit->lastAttacker->unitNumber : 0);
  m[9] = uint8_t(int8_t(severity));
  // Reason in the upper four bits, wreck kind in the lower four, so both must stay below 16.
  // Reason 3 with wreck 1 gives 0x31.
  m[10] = uint8_t((reason << 4) | (wreck & 15));
  if (IsLocal(owner)) Net_SendToAll(owner->dpid, m, sizeof m);
  Unit_ProcessDeath(m, 1);

  // Only the owner's machine starts this; the others learn of each death by message. The commander
  // is already gone from its slot, so the sweep does not meet it again.
  if (commander && Gs().settings.commanderDeathRule != 0 && IsLocal(owner) && EndsArmy(reason)) {
    Game_CloseMenus(1);
    Unit_KillAllOfPlayer(SlotOf(owner));
  }
}

void Unit_ProcessDeath(const uint8_t* message, int isLocal) {
  GameState& gs = Gs();
  Unit* unit = Unit_FromWire(Bytes_GetU16(message + 1), -1, false);
  // A second message for the same death ends here, since the first one cleared the flag.
  if (!Exists(unit)) return;
  const int severity = int8_t(message[9]);
  const int reason = message[10] >> 4;
  const int wreck = message[10] & 15;
  Player* owner = unit->owner;
  const UnitType* type = unit->type;

  // The unit's own sight is taken away further down; this source keeps the spot visible to the
  // focus player for a while longer.
  if (unit->ownerNumber == gs.players[gs.focusPlayer % kPlayerSlots].playerNumber)
    Los_AddSightSource(&unit->position, type->sightdistance, UnitType_EyeHeight(type), kDeathSightTicks);
  const uint16_t attackerNumber = Bytes_GetU16(message + 7);
  unit->lastAttacker = attackerNumber ? Unit_FromWire(attackerNumber, -1, false) : nullptr;
  const int attackerSlot = Player_FromWire(Bytes_GetS32(message + 3), 0, false);
  unit->attackerPlayer = attackerSlot < 0 ? kNoPlayer : uint8_t(attackerSlot);
  Player* attacker = PlayerAt(attackerSlot);

  Condition_OnUnitKilled(gs.conditions, unit);
  Mission_ClearQueue(unit, 1);
  Sound_CancelUnitSpeech(unit);
  Select_SetUnitSquad(unit, kNoSquad);
  Projectile_StopBursts(unit);  // shots already in flight fly on

  // A unit that dies aboard must leave the list, or its living transporter would keep a link to an
  // emptied slot.
  if (unit->transporter) Unlink(unit);
  DestroyCargo(unit, reason);

  Map_RemoveUnitFromMap(unit);
  Los_UnstampUnit(unit);
  // Only for a received death. For one built here, Unit_Kill has already run this script while
  // choosing the wreck.
  if (!isLocal && severity > 0 && unit->script) unit->script->StartScript(kScriptKilled, nullptr, 1, 1, severity, 0, 0, 0);

  if (CountStatistics(unit, reason, attacker) && attacker) UpdateRanks(attacker, owner);
  const bool finished = unit->buildFractionLeft == 0.0f;
  Unit* reclaimer = unit->lastAttacker;
  if (reason == kDamageReclaimed && Exists(reclaimer)) {
    // Pays back the metal for the part that was built: a unit costing 400 with 0.25 left yields
    // 300, times the reclaiming owner's handicap.
    reclaimer->account.metal.produced +=
        (1.0f - unit->buildFractionLeft) * type->buildcostmetal * Economy_GetHandicap(reclaimer->owner);
  }
  if (severity > 0 && finished) Unit_Explode(unit, reason == kDamageSelfDestruct);
  if (wreck > 0) Unit_LeaveWreck(unit, wreck, reason != kDamageCorpse);

  // Holders are told and their handles cleared before the slot is given up, so that none ends up
  // pointing at whichever unit takes the slot next.
  Unit_ReleaseRefs(unit);
  delete unit->script;
  unit->script = nullptr;
  ObjDraw_FreeObjectState(unit->objectState);
  unit->objectState = nullptr;
  Move_FreeMotion(unit);
  // Type index 0 is what marks the slot as free for a new unit.
  unit->typeIndex = 0;
  unit->flags &= ~(kUnitFlagExists | kUnitFlagSelected | kUnitFlagSelectable);
  // An empty slot points at type entry 0 instead of null, the same state Unit_AllocMemory sets up.
  unit->type = gs.unitTypes.types;

  // The zero test keeps the count from wrapping below zero; the announcements come only when the
  // last unit is gone.
  if (!owner || !owner->unitsAlive || --owner->unitsAlive) return;
  if (Campaign_GetGameType() == kGameTypeMultiplayer) Net_ShowPlayerLeftMessage(owner);
  if (Campaign_GetGameType() == kGameTypeSkirmish) SpMenu_AnnounceSideDestroyed(owner);
}

void Unit_ReceiveDeath(int32_t fromDpid, const uint8_t* bytes, int length) {
  if (length != kUnitKilledLength || bytes[0] != kMsgUnitKilled) return;
  const uint16_t attacker = Bytes_GetU16(bytes + 7);
  // The attacker may belong to any player, so its number is checked against the whole array and
  // not the sender's range.
  if (attacker && !Unit_FromWire(attacker, -1, false)) return;
  if (SendersUnit(fromDpid, bytes)) Unit_ProcessDeath(bytes, 0);
}

void Unit_LeaveWreck(Unit* unit, int wreckKind, int withSmoke) {
  // A corpse of -1 becomes 65535 here, which lies above kWreckNone and so means no wreck.
  uint16_t feature = uint16_t(unit->type->corpse);
  // Kind 1 skips the loop. Kind 3 takes two steps: from the corpse to its deadType, then to the
  // deadType of that. A missing feature ends the chain with no wreck.
  for (int step = 1; step < wreckKind && feature < kWreckNone; ++step) {
    const FeatureType* t = Feature_GetType(feature);
    feature = t ? uint16_t(t->deadType) : kWreckNone;
  }
  if (feature >= kWreckNone || !Feature_GetType(feature)) return;
  PlotCell* cell = Map_GetPlotCellAt(&unit->position);
  if (!cell) return;
  const int16_t angles[3] = {int16_t(unit->angles[0]), int16_t(unit->angles[1]), int16_t(unit->angles[2])};
  const int slot = Feature_Place(cell, feature, &unit->position, angles, unit->ownerNumber);
  // Ground at or below sea level: the wreck sinks and gives no smoke, even when no feature slot
  // came back. Types that are features themselves do not sink.
  if (Map_GetGroundHeight(&unit->position) <= Gs().map.seaLevel) {
    if (slot >= 0 && !(unit->type->flags & kUnitIsFeature)) {
      Gs().features.slots[slot].velocity.y = kWreckSinkSpeed;
      Gs().features.slots[slot].velocity.z = 0;
    }
    withSmoke = 0;
  }
  if (withSmoke) Particle_AddSmokePuff(&unit->position, 15, 900, 9);
}

void Unit_KillAll() {
  GameState& gs = Gs();
  // The silent reason keeps a commander among them from setting off the removal of its army.
  for (uint32_t i = 0; gs.units && i < gs.unitCount; ++i)
    if (gs.units[i].typeIndex) Unit_Kill(&gs.units[i], kDamageSilent);
}

void Unit_KillAllOfType(uint16_t typeIndex) {
  GameState& gs = Gs();
  if (!typeIndex) return;
  for (uint32_t i = 0; gs.units && i < gs.unitCount; ++i)
    if (gs.units[i].typeIndex == typeIndex) Unit_Kill(&gs.units[i], kDamageSilent);
}

void Unit_KillAllOfPlayer(int playerIndex) {
  Player* p = PlayerAt(playerIndex);
  if (!p || !p->unitsAlive || !p->firstUnit) return;
  for (Unit* u = p->firstUnit; u <= p->lastUnit; ++u) {
    // Units already marked as dying are left alone, so none is destroyed twice.
    if (!Exists(u) || (u->flags & kUnitFlagDying)) continue;
    if (IsLocal(u->owner)) {
      // Dies in the next tick pass, so that its death message reaches the other machines.
      Unit_ApplyDamage(u, u, kDamageDestroy, kDamageSelfDestruct, 0);
    } else {
      // Exploded by hand, because a unit with health left gets severity 0 in Unit_Kill and would
      // vanish without a blast.
      Unit_Explode(u, 1);
      u->flags |= kUnitFlagDying;
      Unit_Kill(u, kDamageSelfDestruct);
    }
  }
}

void Unit_ChangeOwner(Unit* unit, Player* newOwner, const uint8_t* message) {
  // A dying unit can't be captured, and handing it to its present owner does nothing.
  if (!newOwner || !Exists(unit) || (unit->flags & kUnitFlagDying) || newOwner == unit->owner) return;
  Condition_OnUnitCaptured(g_gameState->conditions, unit);
  Player* old = unit->owner;
  if (IsLocal(old)) {
    if (!newOwner->inUse) return;
    if (newOwner->controller == kControllerRemote) {
      unit->captureLock = kCaptureLockTicks;
      unit->flags &= ~kUnitFlagSelected;
      // The message must go out before the unit is destroyed, since the receivers drop a capture
      // whose unit no longer exists.
      SendCapture(unit, old, newOwner);
      Unit_ApplyDamage(nullptr, unit, kDamageDestroy, kDamageCaptured, 0);
      return;
    }
  }
  // With a remote new owner nothing is made here; the unit arrives through the creation message
  // from that player's machine.
  if (!IsLocal(newOwner)) return;
  const Vec3i at = unit->position;
  // Created as finished and in the first free slot; its real health and build fraction are written
  // over it below. Creation fails when the type limit is reached or the range is full, and then
  // the old unit is left as it was.
  Unit* made = Unit_Create(uint8_t(SlotOf(newOwner)), unit->typeIndex, at.x, at.y, at.z, 1,
                           int(unit->flags & kUnitLayerMask), 0);
  if (!made) return;
  made->flags &= ~kStandingOrderBits;
  // With a message the old unit isn't touched: its owner's machine destroys it and sends that
  // death itself.
  if (message) {
    ReadCaptureValues(made, message);
  } else {
    CopyCaptureValues(made, unit);
    Unit_ApplyDamage(nullptr, unit, kDamageDestroy, kDamageCaptured, 0);
  }
  // The first call switches on the bits the old unit had, the second switches off the rest, as
  // creation may have activated the new one. Activity 0x05 switches 0x05 on and 0xFA off.
  Unit_SetActivityFlags(made, unit->activity, 1);
  Unit_SetActivityFlags(made, uint8_t(~unit->activity), 0);
}

void Unit_ReceiveCapture(int32_t fromDpid, const uint8_t* bytes, int length) {
  if (length != kUnitCapturedLength || bytes[0] != kMsgUnitCaptured) return;
  Unit* unit = SendersUnit(fromDpid, bytes);
  Player* newOwner = PlayerAt(Player_FromWire(Bytes_GetS32(bytes + 3), fromDpid, false));
  if (unit && newOwner) Unit_ChangeOwner(unit, newOwner, bytes);
}
