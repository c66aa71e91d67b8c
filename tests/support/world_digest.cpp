#include "tests/support/world_digest.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/gamestate.h"
#include "orders/missions.h"
#include "world/economy.h"

namespace {

// Values only: pointers are left out, what they own is written as its contents.
void Players(const GameState& state, WorldDigestWriter& w) {
  for (int i = 0; i < kPlayerSlots; ++i) {
    const Player& p = state.players[i];
    w.Record("players[" + std::to_string(i) + "]");
    w.Field("inUse", p.inUse);
    w.Field("dpid", p.dpid);
    w.Field("reportedGameTime", p.reportedGameTime);
    w.Field("leaveReason", p.leaveReason);
    if (p.info) w.Bytes("info", p.info, kPlayerNetInfoSize);
    w.Field("name", p.name);
    w.Field("secondName", p.secondName);
    w.Field("firstUnitNumber", p.firstUnitNumber);
    w.Field("lastUnitNumber", p.lastUnitNumber);
    w.Field("controller", p.controller);
    w.Field("hasArmy", uint8_t(p.army != nullptr));
    w.Field("losWidth", p.losWidth);
    w.Field("losHeight", p.losHeight);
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
  w.Field("origin", std::array<int16_t, 2>{s.originX, s.originZ});
  w.Field("target", std::array<int16_t, 2>{s.targetX, s.targetZ});
  w.Field("usable", s.usable);
}


// The mission queues of every unit in use, the normal queue first.
void Missions(const GameState& state, WorldDigestWriter& w) {
  for (uint32_t n = 0; state.units && n < state.unitCount; ++n) {
    const Unit& u = state.units[n];
    if (!u.typeIndex) continue;
    const std::pair<const char*, const UnitMission*> queues[] = {{"missions", u.missionQueue},
                                                                 {"background", u.backgroundQueue}};
    for (const auto& [queue, head] : queues) {
      int i = 0;
      for (const UnitMission* m = head; m; m = m->next, ++i) {
        w.Record("units[" + std::to_string(n) + "]." + queue + "[" + std::to_string(i) + "]");
        w.Field("type", m->type);
        w.Field("state", m->state);
        w.Field("waitMask", m->waitMask);
        w.Field("wakeTick", m->wakeTick);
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

using Section = void (*)(const GameState&, WorldDigestWriter&);
constexpr Section kSections[] = {Players, Wind, Meteors, Missions};

void Mix(uint64_t& h, const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001B3ull;
}
// A length first, so that neighbouring names and values cannot run into each other.
void MixSized(uint64_t& h, const void* data, size_t size) {
  const uint64_t n = size;
  Mix(h, &n, sizeof n);
  Mix(h, data, size);
}

}  // namespace

void WorldDigestWriter::Bytes(const char* field, const void* data, size_t size) {
  const auto* b = static_cast<const uint8_t*>(data);
  fields_.push_back({record_, field, std::vector<uint8_t>(b, b + size)});
}

std::vector<WorldDigestField> World_Snapshot(const GameState& state) {
  WorldDigestWriter w;
  for (Section s : kSections) s(state, w);
  return std::move(w.Fields());
}

uint64_t World_Digest(const GameState& state) {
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
    if (a[i].record != b[i].record || a[i].field != b[i].field || a[i].bytes != b[i].bytes)
      return a[i].record + "." + a[i].field;
  }
  if (a.size() == b.size()) return "";
  const WorldDigestField& extra = a.size() > b.size() ? a[n] : b[n];
  return extra.record + "." + extra.field;
}
