// Hostile unit-state bits into the replicas' followers and hostile goal boxes into the goal
// loader: a read either ends (overrun) having applied nothing, or leaves a follower whose
// waypoints, flight state and rebuilt goal are all usable; a loaded goal answers every query.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bank.h"
#include "foundation/bitstream.h"
#include "foundation/gamestate.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/pathfollower.h"
#include "tests/support/motion_fixture.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Unit 1 a remote ground replica, unit 2 a remote flyer, unit 3 a local unit for goal queries.
MotionWorld& World() {
  // Built once and kept for the whole run, so a follower meets each input in the state the last
  // one left.
  static MotionWorld* world = [] {
    auto* w = new MotionWorld(std::vector<std::string>(32, std::string(32, '.')), 4);
    w->units[1].owner = w->units[2].owner = &g_gameState->players[1];
    w->Spawn(1, 100, 100);
    // All three units share one type. The flag is raised only around the second spawn, so the
    // follower's kind has to be settled at that moment and not read from the type later.
    w->type.flags |= kUnitCanFly;
    w->Spawn(2, 200, 200);
    w->type.flags &= ~kUnitCanFly;
    w->Spawn(3, 300, 300);
    return w;
  }();
  return *world;
}

// The answers are mostly dropped: it is enough that each query returns for whatever goal the bytes
// produced. A null goal is accepted, as a refused read or load may give none.
void UseGoal(MoveGoal* g, Unit* unit) {
  if (!g) return;
  Vec3i p{};
  uint16_t h;
  std::vector<uint32_t> seeds;
  g->WorldPosition(&p);
  g->Heading(&h);
  g->ContainsUnit(unit);
  g->ContainsCell(unit->plotX, unit->plotZ);
  g->Estimate(0, 0);
  g->HasTargetUnit();
  if (g->IsCellGoal()) {
    g->SeedCells(&seeds);
    // The 32 is the side of the map built in World, widened by the slack at both ends.
    Check(seeds.size() < 8u * (32 + 2 * kRectSaveSlack + 1));
  }
  BitStream s;
  g->WriteBits(&s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MotionWorld& w = World();
  if (size == 0) return 0;
  // The first byte picks the reader by its remainder: 0 the ground follower, 1 the flyer, 2 the
  // goal loader. The rest is that reader's data.
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode % 3 == 0) {
    auto* f = static_cast<RemoteGroundFollower*>(w.units[1].motion->follower);
    const int before = f->count;
    BitStream s(data, size);
    const int ok = f->ReadBits(&s);
    // Success means the bits sufficed; failure must keep the old waypoint count.
    Check(ok ? !s.Overrun() : f->count == before);
    Check(f->count >= 0 && f->count <= kRemoteWaypoints);
    Vec3i pts[3];
    // Three points are asked for whatever the count, so a follower holding fewer must cope.
    f->GetWaypoints(pts, 3);
  } else if (mode % 3 == 1) {
    Unit& u = w.units[2];
    auto* f = static_cast<RemoteAirFollower*>(u.motion->follower);
    BitStream s(data, size);
    const int ok = f->ReadBits(&s);
    const int flight = u.motion->state & kMotionFlightMask;
    // Checked after failed reads too, so a refusal may not disturb the flight state.
    Check(flight == 1 || flight == 2);
    // A failed read must leave no goal, not even one from an earlier input.
    Check(ok || f->goal == nullptr);
    UseGoal(f->goal, &u);
    f->Update();
  } else if (size > 0) {
    OrbaBank bank;
    bank.SelectAccount("Units");
    bank.SelectBoxByName("g");
    // With no bytes left the box is selected but never written, which tests loading from a missing
    // or empty box.
    if (size > 1) bank.WriteBox(data + 1, int32_t(size - 1));
    std::unique_ptr<MoveGoal> g(Goal_Load(nullptr, data[0] % 8, &bank, "g"));
    UseGoal(g.get(), &w.units[3]);
  }
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  // Each seed starts with its mode byte; in the last two the second byte is the goal kind, 6 and
  // 2.
  seeds->push_back({0, 0x07, 0x10, 0x01, 0x20, 0x02});
  seeds->push_back({1, 0x01, 0xB3, 0x03, 0x00, 0x02, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
  seeds->push_back({1, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 1});
  seeds->push_back({2, 6, 0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0});
  seeds->push_back({2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1F});
  return seeds->size();
}
