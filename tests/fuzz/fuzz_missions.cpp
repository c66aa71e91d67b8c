// Feeds damaged saved missions to the loader of a unit's queues: either every mission comes
// back with a real type, its owner and indices in range, or the set is refused and the unit's
// queues and the target's handles are as they were. The loaded missions then run a few ticks.
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "orders/executor.h"
#include "orders/missions.h"
#include "orders/missiontypes.h"
#include "orders/orderflags.h"
#include "tests/support/mission_fixture.h"

namespace {

// Turns the input into a bank of at most eight saved missions and loads it into the queues of unit
// 1. A refused set must leave both queues empty and no handle on unit 3, the target the first seed
// names; an accepted one is checked mission by mission and then run for three ticks. The world is
// built once and shared by all inputs, so whatever a run leaves on its units is still there for
// the next.
const char* const kNames[] = {"Stop", "BuildWeapon", "MobileBuild", "Resurrect", "Attack_Chase",
                              "ScriptBg", "NoSuchOrder", "", "selfrepair", nullptr};

MissionWorld& World() {
  static MissionWorld* world = new MissionWorld(6);
  return *world;
}

// Records of [box length][name choice][unit type name choice][box bytes].
OrbaBank BankFrom(const uint8_t* data, size_t size) {
  OrbaBank bank;
  bank.SelectAccount("Units");
  size_t at = 0;
  for (int index = 0; index < 8 && at + 3 <= size; ++index) {
    // The length is at most 63 and is cut to what remains after the three header bytes: a byte of
    // 200 asks for 8, but gets 5 if only 5 are left.
    size_t length = std::min<size_t>(data[at] % 64, size - at - 3);
    const char* name = kNames[data[at + 1] % std::size(kNames)];
    uint8_t typeName = data[at + 2];
    char chunk[16];
    std::snprintf(chunk, sizeof chunk, "u0001m%04x", index);
    bank.SelectBoxByName(chunk);
    if (length) bank.WriteBox(data + at + 3, int32_t(length));
    // A null choice stores no name at all, which is a different case from storing the empty one.
    if (name) bank.SetString((std::string(chunk) + "_name").c_str(), name);
    char item[24];
    std::snprintf(item, sizeof item, "UTYPENAME%4d", typeName % 4);
    // The top bit decides whether a name is stored and the next bit which one, while the low two
    // bits number the item. So 0xC1 stores ALPHA as number 1, and a later record with the same
    // number writes that item again.
    if (typeName & 0x80) bank.SetString(item, typeName & 0x40 ? "ALPHA" : "NOSUCH");
    at += 3 + length;
  }
  return bank;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MissionWorld& w = World();
  Unit& u = w.unit(1);
  OrbaBank bank = BankFrom(data, size);
  if (!Mission_LoadQueues(&u, &bank)) {
    Check(!u.missions && !u.backgroundMissions && !w.unit(3).firstRef);
    return 0;
  }
  for (UnitMission* head : {u.missions, u.backgroundMissions}) {
    for (UnitMission* m = head; m; m = m->next) {
      Check(m->type != 0 && m->type < Mission_TypeCount() && m->owner == &u);
      const char* name = Mission_GetType(m->type).name;
      // The limits on param1 depend on the type, so they are tested before any mission runs.
      if (Mission_GetType(m->type).orderFlags & MF_WEAPON_BUILD) Check(m->param1 >= 0 && m->param1 <= 2);
      if (!std::strcmp(name, "MobileBuild")) Check(m->param1 == 1);
      if (!std::strcmp(name, "Resurrect")) Check(m->param1 >= 0 && m->param1 < 3);
    }
  }
  for (uint32_t tick = 0; tick < 3; ++tick) {
    w.SetTime(tick);
    Mission_RunQueue(&u);
    Mission_RunBackground(&u);
  }
  Mission_ClearQueue(&u, 1);
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  struct Seed {
    uint8_t name;
    uint8_t typeName;
    MissionBoxFields box;
  };
  MissionBoxFields attack;
  attack.target = 3;
  MissionBoxFields build;
  build.param1 = 1;
  build.param2 = 4;
  MissionBoxFields weapon;
  weapon.param1 = 2;
  // This vector is not emptied between rounds, so the seeds grow: the first holds one record and
  // the last all four.
  std::vector<uint8_t> seed;
  for (const Seed& s : {Seed{4, 0, attack}, Seed{2, 0xC1, build}, Seed{1, 0, weapon}, Seed{0, 0, MissionBoxFields{}}}) {
    std::vector<uint8_t> box = MissionBoxBytes(s.box);
    seed.push_back(uint8_t(box.size()));
    seed.push_back(s.name);
    seed.push_back(s.typeName);
    seed.insert(seed.end(), box.begin(), box.end());
    seeds->push_back(seed);
  }
  return seeds->size();
}
