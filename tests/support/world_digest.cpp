/*
 * Flattens a game state into a list of named byte fields that can be hashed or compared.
 * World_Snapshot runs the section functions in table order over one writer; a section opens a
 * record, and the fields that follow carry that record's name until the next one is opened.
 * World_Digest hashes the resulting list and World_FirstDifference walks two lists side by side,
 * so the order of sections, records and fields is part of the result. Links between objects are
 * written as numbers or indexes, because addresses may differ between two runs that reach the same
 * world.
 */
#include "tests/support/world_digest.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "orders/motion.h"
#include "orders/pathfollower.h"
#include "world/economy.h"

namespace {

// Values only: pointers are left out, what they own is written as its contents.
void Players(const GameState& state, WorldDigestWriter& w) {
  // Slots not in use are written too, so each player's record is present in both snapshots of a
  // comparison.
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = state.players[i];
    w.Record("players[" + std::to_string(i) + "]");
    w.Field("inUse", p.inUse);
    w.Field("dpid", p.dpid);
    w.Field("reportedGameTime", p.reportedGameTime);
    w.Field("leaveReason", p.leaveReason);
    // A null buffer leaves its field out instead of writing an empty one. Against a snapshot that
    // has the buffer, the lists then diverge at this place, and the comparison reports a field
    // name even though no shared value differs.
    if (p.info) w.Bytes("info", p.info, kPlayerNetInfoSize);
    w.Field("name", p.name);
    w.Field("secondName", p.secondName);
    w.Field("firstUnitNumber", p.firstUnitNumber);
    w.Field("lastUnitNumber", p.lastUnitNumber);
    w.Field("controller", p.controller);
    // The army is reduced to whether there is one; nothing of its contents enters the digest.
    w.Field("hasArmy", uint8_t(p.army != nullptr));
    w.Field("losWidth", p.losWidth);
    w.Field("losHeight", p.losHeight);
    // losSize counts elements, so it is scaled to bytes here.
    if (p.losBuffer) w.Bytes("losBuffer", p.losBuffer, size_t(p.losSize) * sizeof *p.losBuffer);
    w.Field("energy", p.energy);
    w.Field("energyProduced", p.energyProduced);
    w.Field("energyUsed", p.energyUsed);
    w.Field("metal", p.metal);
    w.Field("metalProduced", p.metalProduced);
    w.Field("metalUsed", p.metalUsed);
    w.Field("energyStorage", p.energyStorage);
    w.Field("metalStorage", p.metalStorage);
    w.Field("totalEnergyProduced", p.totalEnergyProduced);
    w.Field("totalMetalProduced", p.totalMetalProduced);
    w.Field("totalEnergyConsumed", p.totalEnergyConsumed);
    w.Field("totalMetalConsumed", p.totalMetalConsumed);
    w.Field("energyWasted", p.energyWasted);
    w.Field("metalWasted", p.metalWasted);
    w.Field("baseEnergyStorage", p.baseEnergyStorage);
    w.Field("baseMetalStorage", p.baseMetalStorage);
    w.Field("metalShareThreshold", p.metalShareThreshold);
    w.Field("energyShareThreshold", p.energyShareThreshold);
    if (p.account) {
      w.Field("account.energy", p.account->energy);
      w.Field("account.metal", p.account->metal);
    }
    w.Field("updateTime", p.updateTime);
    w.Field("winLoseTime", p.winLoseTime);
    w.Field("displayTimer", p.displayTimer);
    w.Field("kills", p.kills);
    w.Field("losses", p.losses);
    w.Field("commanderKills", p.commanderKills);
    w.Field("commanderLosses", p.commanderLosses);
    w.Field("alliances", p.alliances);
    w.Field("team", p.team);
    w.Field("unitsCreated", p.unitsCreated);
    w.Field("unitsAlive", p.unitsAlive);
    w.Field("playerNumber", p.playerNumber);
    w.Field("startPosition", p.startPosition);
    w.Field("rank", p.rank);
    w.Field("flags", p.flags);
  }
}

void Wind(const GameState& state, WorldDigestWriter& w) {
  const WindState& s = state.wind;
  w.Record("wind");
  w.Field("nextChangeTime", s.nextChangeTime);
  w.Field("divisor", s.divisor);
  w.Field("vectorX", s.vectorX);
  w.Field("vectorZ", s.vectorZ);
  w.Field("direction", s.direction);
  w.Field("speed", s.speed);
  w.Field("strength", s.strength);
  w.Field("changed", s.changed);
}

void Meteors(const GameState& state, WorldDigestWriter& w) {
  const MeteorState& s = state.meteor;
  w.Record("meteor");
  w.Field("weaponName", s.weaponName);
  // No weapon is written as 0.
  w.Field("weaponSlot", s.weapon ? s.weapon->slot : uint8_t(0));
  w.Field("radius", s.radius);
  w.Field("spacing", s.spacing);
  w.Field("duration", s.duration);
  w.Field("interval", s.interval);
  w.Field("enabled", s.enabled);
  w.Field("active", s.active);
  w.Field("nextStrikeTime", s.nextStrikeTime);
  w.Field("strikeEndTime", s.strikeEndTime);
  w.Field("nextMeteorTime", s.nextMeteorTime);
  // Field copies the raw bytes of its value. Two int16_t side by side have no padding, so no unset
  // bytes can make equal worlds look different; keep to such types when adding fields.
  w.Field("origin", std::array<int16_t, 2>{s.originX, s.originZ});
  w.Field("target", std::array<int16_t, 2>{s.targetX, s.targetZ});
  w.Field("usable", s.usable);
}


// The mission queues of every unit in use, the normal queue first.
void Missions(const GameState& state, WorldDigestWriter& w) {
  // The test of state.units covers a world without a unit array, which then writes no mission
  // records.
  for (uint32_t n = 0; state.units && n < state.unitCount; ++n) {
    const Unit& u = state.units[n];
    if (!u.typeIndex) continue;
    // The queue's name becomes part of the record, as in "units[4].background[0]", so a mission
    // that moves from one queue to the other shows as a difference.
    const std::pair<const char*, const UnitMission*> queues[] = {{"missions", u.missions},
                                                                 {"background", u.backgroundMissions}};
    for (const auto& [queue, head] : queues) {
      int i = 0;
      // The index is the place in the queue, not an identity: a mission put in at the head renames
      // all those behind it. An empty queue writes no record.
      for (const UnitMission* m = head; m; m = m->next, ++i) {
        w.Record("units[" + std::to_string(n) + "]." + queue + "[" + std::to_string(i) + "]");
        w.Field("type", m->type);
        w.Field("state", m->state);
        w.Field("waitMask", m->waitMask);
        w.Field("wakeTick", m->wakeTick);
        // The target becomes its unit number, with 0 for none.
        w.Field("target", m->target.target ? m->target.target->unitNumber : uint16_t(0));
        w.Field("position", m->position);
        w.Field("origin", std::pair<int16_t, int16_t>(m->originX, m->originZ));
        w.Field("seen", std::pair<int16_t, int16_t>(m->seenX, m->seenZ));
        w.Field("param1", m->param1);
        w.Field("param2", m->param2);
        w.Field("param3", m->param3);
        w.Field("flags", m->flags);
        w.Field("createdTick", m->createdTick);
        w.Field("events", m->events);
      }
    }
  }
}

// The motion record and, for a local ground unit, its follower's path and flags.
void Motion(const Unit& u, const UnitMotion& m, WorldDigestWriter& w) {
  // These fields join the record that is open at the time, so the caller must have opened the
  // unit's record first.
  w.Field("motion.velocity", m.velocity);
  w.Field("motion.lean", m.lean);
  w.Field("motion.speed", m.speed);
  w.Field("motion.turn", m.turn);
  w.Field("motion.movedTick", m.movedTick);
  w.Field("motion.state", m.state);
  w.Field("footprintTick", u.footprintTick);
  // The cast gives null for another kind of follower as well as for none, and the follower fields
  // are then left out.
  if (const auto* f = dynamic_cast<const LocalGroundFollower*>(m.follower)) {
    w.Field("follower.count", f->count);
    w.Field("follower.lastRequest", f->lastRequest);
    w.Field("follower.flags", f->flags);
    // Only the waypoints in use are written: with a count of 3, the first three, so leftovers
    // behind them do not matter. The clamp keeps the read inside the array when count is out of
    // range, while the field above still records the count as it stands.
    w.Bytes("follower.waypoints", f->waypoints, sizeof(PathPoint) * size_t(std::clamp(f->count, 0, kFollowerMaxWaypoints)));
  }
}

// A free slot is its number, owner and squad; a unit also its state, weapons and script.
void Units(const GameState& state, WorldDigestWriter& w) {
  w.Record("unitArray");
  w.Field("unitCount", state.unitCount);
  w.Field("unitsPerPlayer", state.unitArray.unitsPerPlayer);
  w.Field("liveUnitCount", state.unitArray.liveUnitCount);
  w.Field("hotUnitCount", state.unitArray.hotUnitCount);
  w.Field("flags", state.unitArray.flags);
  for (uint32_t i = 0; state.units && i < state.unitCount; ++i) {
    const Unit& u = state.units[i];
    w.Record("units[" + std::to_string(i) + "]");
    w.Field("unitNumber", u.unitNumber);
    w.Field("typeIndex", u.typeIndex);
    w.Field("ownerNumber", u.ownerNumber);
    w.Field("squad", u.squad);
    // A type index of 0 marks a free slot. Stopping here keeps what an earlier unit left in the
    // slot out of the digest.
    if (!u.typeIndex) continue;
    // Written with or without a motion record, so that a missing one is reported by this name.
    w.Field("hasMotion", uint8_t(u.motion != nullptr));
    if (const UnitMotion* m = u.motion) Motion(u, *m, w);
    for (int s = 0; s < 3; ++s) {
      const WeaponSlot& ws = u.weapons[s];
      const std::string slot = "weapons[" + std::to_string(s) + "].";
      // The joined name is a temporary that lives until the call returns, and the writer keeps its
      // own copy, so passing c_str() is enough.
      w.Field((slot + "target").c_str(), ws.target);
      w.Field((slot + "aimed").c_str(), ws.aimCallback.aimed);
      w.Field((slot + "aimHeight").c_str(), ws.aimHeight);
      w.Field((slot + "reloadCountdown").c_str(), ws.reloadCountdown);
      w.Field((slot + "aimedHeading").c_str(), ws.aimedHeading);
      w.Field((slot + "aimedPitch").c_str(), ws.aimedPitch);
      w.Field((slot + "stockpileCount").c_str(), ws.stockpileCount);
      w.Field((slot + "flags").c_str(), ws.flags);
    }
    w.Field("extractionRate", u.extractionRate);
    w.Field("angles", u.angles);
    w.Field("position", u.position);
    w.Field("plotX", u.plotX);
    w.Field("plotZ", u.plotZ);
    w.Field("lastLosCell", u.lastLosCell);
    w.Field("footprintX", u.footprintX);
    w.Field("footprintZ", u.footprintZ);
    w.Field("transporter", uint16_t(u.transporter ? u.transporter->unitNumber : 0));
    w.Field("randomWord", u.randomWord);
    w.Field("cloakBlockTime", u.cloakBlockTime);
    w.Field("kills", u.kills);
    w.Field("eventBits", u.eventBits);
    w.Field("account.energy", u.account.energy);
    w.Field("account.metal", u.account.metal);
    w.Field("lastAttacker", uint16_t(u.lastAttacker ? u.lastAttacker->unitNumber : 0));
    w.Field("attackerPlayer", u.attackerPlayer);
    w.Field("damageKind", u.damageKind);
    w.Field("healthPercent", u.healthPercent);
    w.Field("previousHealthPercent", u.previousHealthPercent);
    w.Field("losTableIndex", u.losTableIndex);
    w.Field("attachPiece", u.attachPiece);
    w.Field("radarBlip", u.radarBlip);
    w.Field("captureLock", u.captureLock);
    w.Field("buildFractionLeft", u.buildFractionLeft);
    w.Field("health", u.health);
    w.Field("occupyState", u.occupyState);
    w.Field("activity", u.activity);
    w.Field("scriptBits", u.scriptBits);
    w.Field("flags", u.flags);
    w.Field("flags2", u.flags2);
    if (const ScriptMachine* s = u.script) {
      // A script without static variables writes no such field.
      if (s->StaticCount()) w.Bytes("script.statics", s->Statics(), sizeof(int32_t) * size_t(s->StaticCount()));
      // All thread slots are written whatever their state, so the thread number in a name is the
      // slot number.
      for (int t = 0; t < kScriptThreads; ++t) {
        const ScriptThread& th = s->Thread(t);
        const std::string name = "script.threads[" + std::to_string(t) + "].";
        w.Field((name + "state").c_str(), th.state);
        w.Field((name + "pc").c_str(), th.pc);
        w.Field((name + "sleepTicks").c_str(), th.sleepTicks);
      }
    }
  }
}

// The live records of the pool; the pointers as the weapon id, unit numbers and pool index.
void Projectiles(const GameState& state, WorldDigestWriter& w) {
  const ProjectilePool& pool = state.projectiles;
  w.Record("projectiles");
  w.Field("count", pool.count);
  // The loop stops at the pool's size even if count is larger; the field above records count
  // unchanged.
  for (int32_t i = 0; i < pool.count && i < kProjectilePoolSize; ++i) {
    const Projectile& p = pool.records[i];
    w.Record("projectiles[" + std::to_string(i) + "]");
    w.Field("weapon", p.weapon ? p.weapon->slot : uint8_t(0));
    w.Field("position", p.position);
    w.Field("launchPoint", p.launchPoint);
    w.Field("velocity", p.velocity);
    w.Field("targetPoint", p.targetPoint);
    w.Field("spin", p.spin);
    w.Field("heading", p.heading);
    w.Field("pitch", p.pitch);
    w.Field("speed", p.speed);
    w.Field("launchDistance", p.launchDistance);
    w.Field("fireTime", p.fireTime);
    w.Field("endTime", p.endTime);
    w.Field("nextSmokeTime", p.nextSmokeTime);
    w.Field("targetUnit", uint16_t(p.targetUnit ? p.targetUnit->unitNumber : 0));
    w.Field("ownerUnit", uint16_t(p.ownerUnit ? p.ownerUnit->unitNumber : 0));
    // The pointer difference is the index in the pool, which does not depend on where the pool
    // lies in memory. None is -1, because 0 is a valid index.
    w.Field("chased", int32_t(p.chased ? p.chased - pool.records : -1));
    w.Field("lastHitCell", p.lastHitCell);
    w.Field("groundHeight", p.groundHeight);
    w.Field("burstLeft", p.burstLeft);
    w.Field("firePiece", p.firePiece);
    w.Field("propellerAngle", p.propellerAngle);
    w.Field("ownerPlayer", p.ownerPlayer);
    w.Field("flags", p.flags);
  }
}

// The plot cells that hold a feature or a unit. A feature's animation slot is written as its
// contents: slots are numbered in the order they were taken, which a load does not keep.
void MapCells(const GameState& state, WorldDigestWriter& w) {
  const MapState& m = state.map;
  if (!m.cells) return;
  for (int z = 0; z < m.heightCells; ++z) {
    for (int x = 0; x < m.widthCells; ++x) {
      // Cells lie row by row: on a map 10 cells wide, x = 3 and z = 2 is cell 2 x 10 + 3 = 23.
      const PlotCell& c = m.cells[size_t(z) * size_t(m.widthCells) + size_t(x)];
      // A cell with no feature and no occupant writes nothing, whatever its metal or flags, which
      // keeps the snapshot small on a mostly empty map.
      if (c.featureCode == kCellFree && !c.groundOccupant && !c.airOccupant) continue;
      w.Record("cells[" + std::to_string(x) + "," + std::to_string(z) + "]");
      w.Field("groundOccupant", c.groundOccupant);
      w.Field("airOccupant", c.airOccupant);
      w.Field("metal", c.metal);
      w.Field("featureCode", c.featureCode);
      w.Field("flags", c.flags);
      const uint16_t word = PlotCell_GetOriginWord(&c);
      // The word is a slot number only when the cell's flag says so, the slots exist and it is in
      // range. Otherwise it is written as it stands, under "origin", and the slot is not looked
      // up.
      if (!(c.flags & kCellFlagAnimSlot) || !state.features.slots || word >= kFeatureSlotCount) {
        w.Field("origin", word);
        continue;
      }
      const FeatureSlot& f = state.features.slots[word];
      w.Field("slot.type", f.type);
      w.Field("slot.cell", std::array<int16_t, 2>{f.cellX, f.cellZ});
      w.Field("slot.position", f.position);
      w.Field("slot.angles", f.angles);
      w.Field("slot.damage", f.damage);
      w.Field("slot.sparkCountdown", f.sparkCountdown);
      w.Field("slot.flags", f.flags);
      w.Field("slot.list", f.list);
    }
  }
}

using Section = void (*)(const GameState&, WorldDigestWriter&);
// The order here is the order of the snapshot, so moving or adding a section changes the digest; a
// digest is comparable only with one made from the same table.
constexpr Section kSections[] = {Players, Units, Projectiles, MapCells, Wind, Meteors, Missions};

// Takes the bytes one at a time, xor before multiply. The product wraps at 64 bits, which is
// defined for unsigned values and intended; with size 0 the hash stays as it was.
void Mix(uint64_t& h, const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
}
// A length first, so that neighbouring names and values cannot run into each other.
void MixSized(uint64_t& h, const void* data, size_t size) {
  // Without lengths, "ab" then "c" would hash the same as "a" then "bc". The copy into a uint64_t
  // makes the length eight bytes even where size_t is narrower.
  const uint64_t n = size;
  Mix(h, &n, sizeof n);
  Mix(h, data, size);
}

}  // namespace

// Copies the bytes, so a snapshot stays valid after the state changes or is freed and can be held
// for a later comparison.
void WorldDigestWriter::Bytes(const char* field, const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  fields_.push_back({record_, field, std::vector<uint8_t>(b, b + size)});
}

std::vector<WorldDigestField> World_Snapshot(const GameState& state) {
  WorldDigestWriter w;
  for (Section s : kSections) s(state, w);
  // Fields() returns a reference, so without the move the whole list would be copied out of the
  // local writer.
  return std::move(w.Fields());
}

uint64_t World_Digest(const GameState& state) {
  // The running hash passes through all fields, so their order counts as well as their contents.
  // An empty snapshot would return this start value.
  uint64_t h = 0xCBF29CE484222325ull;
  for (const WorldDigestField& f : World_Snapshot(state)) {
    MixSized(h, f.record.data(), f.record.size());
    MixSized(h, f.field.data(), f.field.size());
    MixSized(h, f.bytes.data(), f.bytes.size());
  }
  return h;
}

std::string World_FirstDifference(const std::vector<WorldDigestField>& a, const std::vector<WorldDigestField>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // A differing name counts as much as a differing value. If one world has a record the other
    // lacks, the lists are out of step from there on, and the name returned is the one that a has
    // at that place.
    if (a[i].record != b[i].record || a[i].field != b[i].field || a[i].bytes != b[i].bytes)
      return a[i].record + "." + a[i].field;
  }
  if (a.size() == b.size()) return "";
  // The shared part is equal here, so the difference is the first field that only the longer list
  // has: with 10 and 12 fields, the one at index 10.
  const WorldDigestField& extra = a.size() > b.size() ? a[n] : b[n];
  return extra.record + "." + extra.field;
}
