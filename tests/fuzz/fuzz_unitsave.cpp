// The units account on hostile bytes: records made from the input are loaded into the demo
// world. Every unit that loads lies in its owner's range with a known type, health no more than
// its maximum, transporter chains that end, no weapon slot index past the third and unit
// targets inside the array; the sight counters equal a rebuild; and once every unit is removed
// again no sight counter or map cell is left behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/gamestate.h"
#include "orders/missiontypes.h"
#include "tests/support/demo_data.h"
#include "platform/files.h"
#include "tests/support/archive_builder.h"
#include "tests/support/session_fixture.h"
#include "tests/support/tempdir.h"
#include "tests/support/scenario.h"
#include "world/los.h"
#include "world/unitdeath.h"
#include "world/unitsave.h"
#include "world/units.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

GameState& G() { return *g_gameState; }

void Ready() {
  static const bool ready = [] {
    // The demo data in a folder of the process's own; the scenario makes the game state.
    static TempDir dir;
    std::vector<FixtureFile> files;
    std::string error;
    if (!DemoData_Build(KELVANE_SOURCE_DIR "/demo/src", &files, &error) || !Fixture_WriteTree(dir.Path(), files))
      std::abort();
    Files_SetContentRoot(dir.Path());
    Fixture_SetUserDir(dir.File("user"));
    Scenario s;
    s.map = "greenvale";
    s.unitLimit = 20;
    s.players = {{0, 1, 1000, 1000, 0, 0}, {1, 2, 1000, 1000, 0, 0}};
    if (!Scenario_Load(s, &error)) std::abort();
    Mission_RegisterTypes();
    G().map.flags |= kMapFlagLineOfSight;
    Los_RebuildAll(0);
    std::atexit(Scenario_Free);
    return true;
  }();
  (void)ready;
}

std::vector<uint16_t> SightCounters() {
  std::vector<uint16_t> all;
  for (int i = 0; i < 2; ++i) {
    const Player& p = G().players[i];
    all.insert(all.end(), p.losBuffer, p.losBuffer + p.losSize);
  }
  return all;
}

void CheckUnit(const Unit& u) {
  const uint32_t n = u.unitNumber;
  Check(u.typeIndex < G().unitTypes.count);
  Check(u.owner && n >= u.owner->firstUnitNumber && n <= u.owner->lastUnitNumber);
  Check(u.health <= G().unitTypes.types[u.typeIndex].maxdamage);
  uint32_t steps = 0;
  for (const Unit* t = u.transporter; t; t = t->transporter) Check(++steps < G().unitCount && t->typeIndex);
  Check(!u.lastAttacker || (u.lastAttacker >= G().units && u.lastAttacker < G().units + G().unitCount));
  for (int i = 0; i < kUnitWeaponSlots; ++i) {
    const WeaponSlot& w = u.weapons[i];
    Check(((w.flags >> kSlotIndexShift) & 3) != 3);  // a slot index names one of the three
    if (w.target[1] == kTargetUnitTag) Check(uint16_t(w.target[0]) < G().unitCount);
  }
}

}  // namespace

// Input: a 32-bit record count, then records, each a length byte and that many bytes of a
// 184-byte record (shorter ones are padded with zeros, a length of 182 makes the older size).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ready();
  if (size < 4) return 0;
  OrbaBank bank;
  bank.SelectAccount(kUnitsAccount);
  bank.SetInt("Version", kUnitsVersion);
  bank.SetInt("Number of Units", int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                         uint32_t(data[3]) << 24));
  size_t at = 4;
  for (uint32_t key = 0; key < 8 && at < size; ++key) {
    const size_t length = data[at++];
    uint8_t record[kUnitRecordSize] = {};
    for (size_t i = 0; i < length && i < sizeof record && at + i < size; ++i) record[i] = data[at + i];
    at += length;
    bank.SelectBoxByKey(key);
    bank.WriteBox(record, length == size_t(kOldUnitRecordSize) ? kOldUnitRecordSize : kUnitRecordSize);
  }
  Unit_LoadAll(&bank);
  for (uint32_t n = 1; n < G().unitCount; ++n)
    if (G().units[n].typeIndex) CheckUnit(G().units[n]);
  const std::vector<uint16_t> loaded = SightCounters();
  Los_RebuildAll(0);
  Check(SightCounters() == loaded);
  for (uint32_t n = 1; n < G().unitCount; ++n)
    if (G().units[n].typeIndex) Unit_Kill(&G().units[n], 8);
  // A death leaves its sight behind for a while: once those sources have run out, nothing is.
  const int32_t now = G().clock.gameTime;
  G().clock.gameTime = now + 1000;
  Los_ExpireSightSources();
  G().clock.gameTime = now;
  for (uint16_t c : SightCounters()) Check(c == 0);
  const MapState& m = G().map;
  for (int32_t i = 0; i < m.widthCells * m.heightCells; ++i)
    Check(m.cells[i].groundOccupant == 0 && m.cells[i].airOccupant == 0);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto record = [](uint16_t number, int player, const char* type, int32_t x, uint16_t transporter,
                   uint16_t attacker) {
    SavedUnit r{};
    std::snprintf(r.unitname, sizeof r.unitname, "%s", type);
    r.player = uint8_t(player);
    r.unitNumber = number;
    r.x = x << 16;
    r.z = 300 << 16;
    r.health = 50;
    r.transporter = transporter;
    r.attacker = attacker;
    r.attachPiece = transporter ? 1 : 255;
    r.attackerPlayer = attacker ? 1 : kNoPlayer;
    r.squad = 2;
    r.packedFlags = 1u << 4;
    for (SavedWeaponSlot& s : r.slots) s.target[1] = kTargetUnitTag;
    r.slots[0].target[0] = int16_t(attacker);
    return r;
  };
  const SavedUnit records[] = {record(1, 0, "DEMOTANK", 200, 2, 21), record(2, 0, "DEMOBUILDER", 260, 0, 0),
                               record(21, 1, "DEMOTANK", 700, 0, 1), record(22, 1, "DEMOPLANT", 800, 0, 21)};
  std::vector<uint8_t> seed = {4, 0, 0, 0};
  for (const SavedUnit& r : records) {
    uint8_t bytes[kUnitRecordSize];
    UnitSave_Encode(r, bytes);
    seed.push_back(kUnitRecordSize);
    seed.insert(seed.end(), bytes, bytes + kUnitRecordSize);
    seeds->push_back(seed);
  }
  return seeds->size();
}
