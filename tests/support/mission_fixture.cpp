/*
 * Sets up a small game state in which mission handlers can be replaced by a test's own functions,
 * and encodes saved mission boxes. The constructor resets the global state, registers the mission
 * types and fills the unit array. Scripted types share one static Handler, which finds the current
 * world through g_world, records the call and runs the script stored for that type. Because of
 * that pointer and the global game state, one MissionWorld may exist at a time. The destructor
 * undoes the setup in an order that matters.
 */
#include "tests/support/mission_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "tests/support/session_fixture.h"

namespace {
// Handler is static and gets no world argument, so it reaches the script map and the call list
// through this pointer. It is set for the lifetime of a MissionWorld.
MissionWorld* g_world = nullptr;
}  // namespace

int32_t MissionWorld::Handler(Unit* unit, UnitMission* mission, uint32_t events) {
  // Recorded before the script runs, so the entry shows the state and flags as they were on entry,
  // even if the script changes the mission.
  g_world->calls.push_back({mission->type, mission->state, events, mission->flags});
  auto it = g_world->scripts_.find(mission->type);
  if (it == g_world->scripts_.end()) return MR_DONE;
  MissionScript script = it->second;  // the script may replace itself
  return script(unit, mission, events);
}

// Wide enough for the far positions the tests use (8,192 pixels a side).
constexpr int kMissionWorldCells = 512;

// The comma expression resets the game state before the unit array is constructed, which the
// constructor's body would be too late to do.
MissionWorld::MissionWorld(uint32_t unitCount, bool scripted) : units_((Fixture_FreshGameState(), unitCount)) {
  g_world = this;
  Player& owner = Fixture_AddPlayer(0, kControllerHuman, 1);
  Mission_ClearTypes();
  Mission_RegisterTypes();
  static const MissionType kScripted[] = {
      {"ScriptA", Handler, nullptr, 0, 0, 0, "ScriptA"},
      {"ScriptB", Handler, nullptr, 0, 0, 0, "ScriptB"},
      {"ScriptC", Handler, nullptr, 0, 0, 0, "ScriptC"},
      {"ScriptKeep", Handler, nullptr, 0, 0, MF_KEEP, "ScriptKeep"},
      {"ScriptBg", Handler, nullptr, 0, 0, MF_BACKGROUND, "ScriptBg"},
      {"ScriptCleanup", Handler, nullptr, 0, 0, MF_TARGET, "ScriptCleanup"},
  };
  if (scripted) Mission_AddTypeTable(kScripted, int(std::size(kScripted)));
  unitTypes.resize(3);
  std::strcpy(unitTypes[1].unitname, "ALPHA");
  std::strcpy(unitTypes[2].unitname, "BRAVO");
  for (int i = 0; i < 3; ++i) unitTypes[size_t(i)].typeIndex = uint16_t(i);
  // Kept so that the destructor can put the table back before unitTypes is freed.
  savedTypes_ = g_gameState->unitTypes;
  g_gameState->unitTypes.count = 3;
  // Points into the vector's own storage, so a test that resizes unitTypes must set this pointer
  // and the count again.
  g_gameState->unitTypes.types = unitTypes.data();
  // Unit 0 is left without an owner, a type or the exists flag.
  for (uint32_t i = 1; i < unitCount; ++i) {
    units_[i].owner = &owner;
    units_[i].type = &unitType;
    units_[i].flags |= kUnitFlagExists;
    for (WeaponSlot& slot : units_[i].weapons) slot.weaponType = &g_gameState->weaponTypes[0];  // as units start
  }
  Fixture_SeeWithoutMap(kMissionWorldCells, kMissionWorldCells);
}

MissionWorld::~MissionWorld() {
  Fixture_FreeSight();
  // Scripts go before the queues, so a Handler call during the clearing finds none and returns
  // MR_DONE instead of running a lambda whose captures may be gone. The call is still recorded, so
  // g_world must stay set until the end.
  scripts_.clear();
  // The queues are emptied while the mission types are still registered.
  for (size_t i = 0; i < g_gameState->unitCount; ++i) Mission_ClearQueue(&units_[i], 1);
  g_gameState->unitTypes = savedTypes_;
  Mission_ClearTypes();
  g_world = nullptr;
}

uint8_t MissionWorld::Type(const char* name) { return Mission_FindType(name); }

void MissionWorld::Script(const char* name, MissionScript script) { scripts_[Type(name)] = std::move(script); }

void MissionWorld::SetTime(uint32_t tick) { g_gameState->clock.gameTime = int32_t(tick); }

std::vector<uint8_t> MissionWorld::Types(const UnitMission* head) {
  std::vector<uint8_t> types;
  for (; head; head = head->next) types.push_back(head->type);
  return types;
}

std::vector<UnitMission*> MissionWorld::Missions(UnitMission* head) {
  std::vector<UnitMission*> missions;
  for (; head; head = head->next) missions.push_back(head);
  return missions;
}

// Gives the order and then looks up the mission to return, going by the flags of its type. The
// background flag is tested first, so it decides when a type has both. The result is null when no
// mission in the main queue carries MF_LAST_QUEUED.
UnitMission* MissionWorld::Give(const char* type, int queued, int unitIndex, Unit* target, const Vec3i* position,
                                int32_t param1, int32_t param2) {
  Unit* u = &unit(unitIndex);
  uint8_t id = Type(type);
  Mission_Give(id, queued, u, target, position, param1, param2);
  // A front or background order heads its queue; any other holds MF_LAST_QUEUED.
  uint32_t flags = Mission_GetType(id).orderFlags;
  if (flags & MF_BACKGROUND) return u->backgroundMissions;
  if (flags & MF_FRONT) return u->missions;
  for (UnitMission* m = u->missions; m; m = m->next)
    if (m->flags & MF_LAST_QUEUED) return m;
  return nullptr;
}

std::vector<uint8_t> MissionBoxBytes(const MissionBoxFields& f) {
  std::vector<uint8_t> b;
  // Appends the low bytes of v, lowest first: put(0x0102, 2) adds 02 01. The order of the calls
  // below is the box's layout.
  auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(f.owner, 2);
  put(f.target, 2);
  put(f.goalKind, 4);
  put(f.type, 1);
  put(f.state, 1);
  put(f.waitMask, 4);
  put(f.wakeTick, 4);
  for (int32_t v : f.position) put(uint32_t(v), 4);
  for (int16_t v : {f.originX, f.originZ, f.seenX, f.seenZ}) put(uint16_t(v), 2);
  for (int32_t v : {f.param1, f.param2, f.param3}) put(uint32_t(v), 4);
  put(f.flags, 4);
  put(f.events, 4);
  // The fields above add up to 58 bytes, the default size. A size of 50 drops flags and events,
  // and 60 adds two zero bytes.
  b.resize(size_t(f.size));
  return b;
}

void WriteMissionBox(OrbaBank* bank, const char* chunk, const MissionBoxFields& f, const char* name) {
  std::vector<uint8_t> bytes = MissionBoxBytes(f);
  bank->SelectBoxByName(chunk);
  // Writing starts at the front of the box, whatever position it was left at.
  bank->SeekBox(0);
  bank->WriteBox(bytes.data(), int32_t(bytes.size()));
  if (name) bank->SetString((std::string(chunk) + "_name").c_str(), name);
}
