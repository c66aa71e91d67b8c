// A small world for mission tests: the real mission types plus scripted ones whose handlers
// run a test's lambda and record every call, a unit array whose units belong to a local human
// player and have a unit type, and a few unit types for build orders.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "orders/missions.h"
#include "tests/support/unit_fixture.h"
#include "world/unittypes.h"

struct MissionCall {
  uint8_t type;
  uint8_t state;
  uint32_t events;
  uint32_t flags;
};

using MissionScript = std::function<int32_t(Unit* unit, UnitMission* mission, uint32_t events)>;

class MissionWorld {
 public:
  // Units 1..unitCount-1 exist; scripted types "ScriptA", "ScriptB", "ScriptC" (no flags),
  // "ScriptKeep" (MF_KEEP), "ScriptBg" (MF_BACKGROUND) and "ScriptCleanup" (MF_TARGET) join
  // the registry. Unit types: 1 "ALPHA", 2 "BRAVO".
  // Without scripted, only the real types are registered (their ids as a game has them).
  explicit MissionWorld(uint32_t unitCount = 6, bool scripted = true);
  ~MissionWorld();
  MissionWorld(const MissionWorld&) = delete;
  MissionWorld& operator=(const MissionWorld&) = delete;

  Unit& unit(int i) { return units_[size_t(i)]; }
  static uint8_t Type(const char* name);
  // The handler of a scripted type; without one it records the call and returns 5.
  void Script(const char* name, MissionScript script);
  void SetTime(uint32_t tick);
  // The types of a queue from its head.
  static std::vector<uint8_t> Types(const UnitMission* head);
  static std::vector<UnitMission*> Missions(UnitMission* head);
  UnitMission* Give(const char* type, int queued, int unitIndex, Unit* target = nullptr,
                    const Vec3i* position = nullptr, int32_t param1 = 0, int32_t param2 = 0);

  std::vector<MissionCall> calls;
  UnitType unitType{};  // the units' type
  std::vector<UnitType> unitTypes;

 private:
  static int32_t Handler(Unit* unit, UnitMission* mission, uint32_t events);
  FixtureUnitArray units_;
  std::map<uint8_t, MissionScript> scripts_;
  UnitTypeTable savedTypes_;
};

class OrbaBank;

// The fields of a mission's saved box, written little-endian in the box's order; size cuts
// the box short (or pads it with zeros).
struct MissionBoxFields {
  uint16_t owner = 1, target = 0;
  uint32_t goalKind = 0;
  uint8_t type = 0, state = 0;
  uint32_t waitMask = 0, wakeTick = 0xFFFFFFFF;
  int32_t position[3] = {};
  int16_t originX = 0, originZ = 0, seenX = 0, seenZ = 0;
  int32_t param1 = 0, param2 = 0, param3 = 0;
  uint32_t flags = 0, events = 0;
  int size = 58;
};
std::vector<uint8_t> MissionBoxBytes(const MissionBoxFields& f);
// Writes the box under chunk in the current account, and chunk + "_name" when name is not null.
void WriteMissionBox(OrbaBank* bank, const char* chunk, const MissionBoxFields& f, const char* name);
