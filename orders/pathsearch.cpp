/*
 * Finds grid paths for units, one request at a time, in slices charged against per-player step
 * balances. Update shares out the tick's budget and calls Serve, which picks the next unit whose
 * follower wants a path and starts its search, or continues the running one. StartSearch marks the
 * goal's cells and sends a cheap probe ahead; the probe's best estimate decides whether the search
 * runs and how near is near enough. Step then pops the cheapest open cell and reaches its
 * neighbours until an accepted cell is popped or none are left. The follower gets its answer
 * through SetPath, an empty one on failure.
 */
#include "orders/pathsearch.h"

#include <algorithm>
#include <climits>
#include <new>

#include "foundation/gamestate.h"
#include "orders/motion.h"
#include "orders/movegoal.h"
#include "orders/moveclass.h"
#include "world/unittypes.h"
#include "world/units.h"

// Odd directions are the diagonals and d + 4 modulo 8 is the reverse of d; the step costs and the
// mirrored tracer of the probe depend on this layout.
const int8_t kPathDirX[8] = {0, -1, -1, -1, 0, 1, 1, 1};
const int8_t kPathDirZ[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

namespace {

// Indexed by the heading change modulo 8, so 1 and 7 are the same turn to either side and 4 is a
// full reversal.
constexpr uint8_t kTurnCosts[8] = {0, 40, 60, 80, 100, 80, 60, 40};
constexpr int32_t kRoughPenalty = 30;
constexpr int32_t kQuickTurnCost = 75;  // a turn within 5 steps of the last one
// The start cell's straight run. Being well above 5, it keeps the first turn of a path free of the
// quick-turn cost.
constexpr int16_t kStartRun = 100;

// Each half keeps its sign through the int16_t casts in CellX and CellZ, so a seed with a negative
// coordinate unpacks as negative and fails OnMap.
uint32_t Pack(int x, int z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; }
int CellX(uint32_t c) { return int16_t(c & 0xFFFF); }
int CellZ(uint32_t c) { return int16_t(c >> 16); }

// The key goes through uint32_t so that a negative f cannot spill into the node half; KeyOf turns
// it back into a signed value.
uint64_t HeapEntry(int32_t f, int32_t node) { return uint32_t(f) | uint64_t(uint32_t(node)) << 32; }
int32_t KeyOf(uint64_t e) { return int32_t(uint32_t(e)); }
int32_t NodeOf(uint64_t e) { return int32_t(e >> 32); }

// Pixel coordinates pass the int16_t range from cell 2048 on (2048 * 16 = 32768), so they are held
// at the limit instead of wrapping to negative.
int16_t Saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

bool Eligible(const Player& p) {
  return p.inUse && p.controller >= 1 && p.controller <= 3 && p.playerNumber != kNoPlayer;
}

// Both ends are inclusive: numbers 1 to 500 give 500.
int32_t UnitsPerPlayer(const Player& p) {
  return int32_t(p.lastUnitNumber) - int32_t(p.firstUnitNumber) + 1;
}

}  // namespace

PathSearch::PathSearch()
    : freeNode(-1), nodesUsed(0), nodeCapacity(0), heapSize(0), popPending(0), width(0),
      height(0), cellCount(0), startX(0), startZ(0), found(0), aimX(0), aimZ(0), acceptLimit(0),
      spread(0), budget(kPathBudget), sliceSteps(0), weight(0), baseWeight(kPathBaseWeight),
      unit(nullptr), follower(nullptr), goal(nullptr), cls(nullptr), turnCosts{}, stepCosts{},
      currentPlayer(0), cursors{}, balances{}, playerWeights{}, visits{}, recountCounter(0),
      lastTickSteps(0), stepOffsets{}, moveCosts{} {
  const MapState& map = g_gameState->map;
  width = uint32_t(std::max(0, map.widthCells));
  height = uint32_t(std::max(0, map.heightCells));
  // Rounded up to whole groups of 8, the unit of the touched bits: 100 x 101 = 10100 cells become
  // 10104.
  cellCount = int32_t((width * height + 7) & ~7u);
  cells.assign(size_t(cellCount), PathCell{});
  cellNodes.assign(size_t(cellCount), 0);
  // One word covers 32 groups of 8 cells, hence 256 cells. All bits start set, so that
  // ClearTouched below visits every word and leaves them at zero.
  touched.assign((size_t(cellCount) + 255) / 256, ~0u);
  for (int d = 0; d < 8; ++d) stepOffsets[d] = ptrdiff_t(kPathDirZ[d]) * ptrdiff_t(width) + kPathDirX[d];
  ClearTouched();
  for (int p = 0; p < kPlayerSlots; ++p) {
    playerWeights[p] = baseWeight;
    cursors[p] = g_gameState->players[p].firstUnitNumber;
  }
}

// Resets the flags of the touched groups only, which costs far less than wiping a large map for
// each request. Directions and pool node indexes stay stale; they have meaning only while a cell's
// state bits are set.
void PathSearch::ClearTouched() {
  for (size_t w = 0; w < touched.size(); ++w) {
    for (uint32_t bits = touched[w]; bits; bits &= bits - 1) {
      const size_t first = (w * 32 + size_t(__builtin_ctz(bits))) * 8;
      for (size_t i = first; i < first + 8 && i < cells.size(); ++i) cells[i].flags = 0;
    }
    touched[w] = 0;
  }
}

// Whoever sets a cell's flags must also call this, or the flags survive into the next search. The
// cell must be on the map.
void PathSearch::Touch(int x, int z) {
  const size_t group = (size_t(z) * width + size_t(x)) / 8;
  touched[group / 32] |= 1u << (group % 32);
}

void PathSearch::SetCosts() {
  for (int d = 0; d < 8; ++d) {
    turnCosts[d] = kTurnCosts[d];
    stepCosts[d] = d % 2 ? 22 : 16;
  }
  // Tabulates the cost of every move a normal expansion can make. Quick, from direction 0 with i =
  // 3: one step of turn (40) into a diagonal (22) plus 75 gives 137. Expand works out the same
  // sum, so the two must stay in step.
  for (int quick = 0; quick < 2; ++quick)
    for (int from = 0; from < 8; ++from)
      for (int i = 0; i < 5; ++i) {
        const int kk = (i - 2) & 7, d = (from + kk) & 7;
        moveCosts[quick][from][i] = turnCosts[kk] + stepCosts[d] + (kk != 0 && quick ? kQuickTurnCost : 0);
      }
}

// Rates the cell as the current player knows it. It reads currentPlayer, so that must not change
// while a search runs; Serve moves it on only when no unit is being served.
uint32_t PathSearch::RateCell(int x, int z) const {
  if (!cls->codes || x < 0 || z < 0 || uint32_t(x) >= cls->mapWidth || uint32_t(z) >= cls->mapHeight)
    return kPassBlocked;
  const MapState& map = g_gameState->map;
  // The mapped bits are kept per block of 2 x 2 cells. Adding a quarter of the footprint looks up
  // the block under the middle of the unit rather than under its corner.
  const int bx = x / 2 + cls->footprintX / 4, bz = z / 2 + cls->footprintZ / 4;
  const int blocksX = map.widthCells / 2, blocksZ = map.heightCells / 2;
  if (bx >= blocksX || bz >= blocksZ) return kPassBlocked;
  // Tested before the class code, so terrain the player has not seen cannot steer the path.
  if (map.mappedBits && !(map.mappedBits[size_t(bz) * size_t(blocksX) + size_t(bx)] & (1u << currentPlayer)))
    return kPassUnexplored;
  return cls->Code(x, z);
}

// The weight is 16.16, so 0x18000 turns an estimate of 100 into 150. The product is taken in 64
// bits because it can pass 32 before the division. A larger weight drives the search harder toward
// the goal and opens fewer cells, at the price of longer paths.
int32_t PathSearch::WeightedEstimate(int x, int z) const {
  return int32_t(int64_t(goal->Estimate(x, z)) * weight / 65536);
}

// A null unit is how Serve and Update know that the search is idle.
void PathSearch::EndSearch() {
  unit = nullptr;
  follower = nullptr;
  goal = nullptr;
  cls = nullptr;
}

// The request ends without a path.
void PathSearch::Fail() {
  follower->SetPath(nullptr, 0);
  // Needs both unit and cls, so it has to come before EndSearch clears them.
  cls->RefreshUnitArea(unit);
  EndSearch();
}

// Drops the running request without calling SetPath on the follower. The null test matters:
// follower is null while idle, so a null argument would match it and the code below would use a
// null unit.
void PathSearch::ForgetFollower(PathFollower* f) {
  if (!f || f != follower) return;
  // The unit may have stood as an obstacle before its search freed its own cells.
  if (unit->typeIndex) cls->RefreshUnitArea(unit);
  EndSearch();
}

// Marks a cell the probe found passable. Reach later lets the search through such a cell even if
// it has become blocked in the meantime.
void PathSearch::Walk(int x, int z, int direction) {
  PathCell& c = CellAt(x, z);
  c.flags |= kPathWalked;
  c.direction = uint8_t(direction);
  Touch(x, z);
}

// Walks straight at the aim and around obstacles, and returns the smallest weighted estimate it
// came across, or 0 once it touches an accepted cell. It runs to its end within one call; its
// steps are still charged to the slice.
int32_t PathSearch::Probe() {
  int x = startX, z = startZ;
  int32_t r = WeightedEstimate(x, z);
  // The start's own estimate makes StartSearch give up, as it is no better than where the unit
  // stands.
  if (RateCell(x, z) == kPassBlocked) return r;
  // A tracer walk that never meets or leaves must not hold the tick: the probe gives up after
  // as many steps as the map has cells, with what it reached.
  for (int32_t steps = 0; steps < cellCount;) {
    if (r == 0) return 0;
    // The x distance is closed first, then z. From (5, 9) to (8, 4) it heads in direction 6 until
    // x is 8, then in direction 0.
    const int d = x > aimX ? 2 : x < aimX ? 6 : z < aimZ ? 4 : 0;
    const int nx = x + kPathDirX[d], nz = z + kPathDirZ[d];
    ++steps;
    ++sliceSteps;
    if (RateCell(nx, nz) != kPassBlocked) {
      Walk(nx, nz, d);
      if (CellAt(nx, nz).flags & kPathAccepted) return 0;
      x = nx;
      z = nz;
      r = std::min(r, WeightedEstimate(x, z));
      continue;
    }
    // The straight route was left here. Signs and distances toward the aim are kept so that the
    // tracers can tell when they are back on that route, further along.
    const int hitX = x, hitZ = z;
    const int sx = aimX >= hitX ? 1 : -1, sz = aimZ >= hitZ ? 1 : -1;
    const int dx = std::abs(aimX - hitX), dz = std::abs(aimZ - hitZ);
    // Both start on the same cell with the same heading number, but the second one negates its
    // steps, so they set off to opposite sides of the obstacle.
    struct Tracer {
      int x, z, d;
      bool moved;
    } t[2] = {{x, z, (d + 2) % 8, false}, {x, z, (d + 2) % 8, false}};
    bool left = false;
    while (!left && steps < cellCount) {
      ++steps;
      ++sliceSteps;
      for (int i = 0; i < 2 && !left; ++i) {
        Tracer& me = t[i];
        // Tracer 1 keeps the wall on one side, tracer 2 walks the mirror image of its turns.
        int nd = -1, mx = 0, mz = 0;
        // Tries headings from the wall side outward and takes the first passable one. On the first
        // move this begins with the blocked direction itself, for both tracers.
        for (int j = 0; j < 8; ++j) {
          const int c = i == 0 ? (me.d - 2 + j + 16) % 8 : (me.d + 2 - j + 16) % 8;
          const int cx = i == 0 ? me.x + kPathDirX[c] : me.x - kPathDirX[c];
          const int cz = i == 0 ? me.z + kPathDirZ[c] : me.z - kPathDirZ[c];
          if (RateCell(cx, cz) != kPassBlocked) {
            nd = c;
            mx = cx;
            mz = cz;
            break;
          }
        }
        // No neighbour is passable, so the unit is shut in where it stands.
        if (nd < 0) return r;
        // Standing on one cell with equal heading numbers means one tracer is about to step onto
        // the cell the other came from: the obstacle has been circled without a way past. They
        // also share a cell at the outset, hence the moved test for the first tracer.
        const bool met = t[0].x == t[1].x && t[0].z == t[1].z;
        if (i == 0 && me.moved && met && nd == t[1].d) return r;
        if (i == 1 && met && t[0].d == nd) return r;
        me.x = mx;
        me.z = mz;
        me.d = nd;
        me.moved = true;
        Walk(mx, mz, nd);
        if (CellAt(mx, mz).flags & kPathAccepted) return 0;
        // Progress from the hit point, positive toward the aim. With the hit at (5, 9) and the aim
        // at (8, 4), cell (7, 9) gives ex 2, ez 0 and lies on the x leg; (8, 6) gives 3 and 3 and
        // lies on the z leg. Either one ends the tracing and the straight walk resumes there.
        const int ex = (mx - hitX) * sx, ez = (mz - hitZ) * sz;
        if ((ez == 0 && ex > 0 && ex <= dx) || (ex == dx && ez > 0 && ez <= dz)) {
          x = mx;
          z = mz;
          left = true;
        } else {
          r = std::min(r, WeightedEstimate(mx, mz));
        }
      }
    }
  }
  return r;
}

// Prepares one request and either ends it at once or leaves the start cell as the only open node
// for Step to pop.
void PathSearch::StartSearch() {
  startX = unit->plotX;
  startZ = unit->plotZ;
  // Must precede any rating of cells. Each way a search can end pairs it with RefreshUnitArea:
  // Fail, Step on success and ForgetFollower.
  cls->RefreshForSearch(unit);
  SetCosts();
  // Has to come before the seeds are marked, or it would wipe their accepted flags.
  ClearTouched();
  goal->SeedCells(&seeds);
  int64_t best = INT64_MAX;
  for (uint32_t s : seeds) {
    const int x = CellX(s), z = CellZ(s);
    if (OnMap(x, z)) {
      CellAt(x, z).flags = kPathAccepted;
      Touch(x, z);
    }
    const int64_t ddx = x - startX, ddz = z - startZ;
    const int64_t d2 = ddx * ddx + ddz * ddz;
    // The nearest seed becomes the probe's aim, the first one on ties.
    if (d2 < best) {
      best = d2;
      aimX = x;
      aimZ = z;
    }
  }
  // The unit already stands in its goal: it is reported as reachable, but the request ends with an
  // empty path.
  if (goal->ContainsCell(startX, startZ)) {
    goal->NotifyMission(EV_REACHABLE);
    Fail();
    return;
  }
  const int32_t e0 = WeightedEstimate(startX, startZ);
  // Without a seed there is no aim to probe toward.
  if (!OnMap(startX, startZ) || seeds.empty()) {
    goal->NotifyMission(EV_NOT_DIRECT);
    Fail();
    return;
  }
  const int32_t r = Probe();
  if (r == 0) {
    goal->NotifyMission(EV_REACHABLE);
  } else {
    goal->NotifyMission(EV_NOT_DIRECT);
    // The probe got no nearer than the start, so a full search is not attempted.
    if (r >= e0) {
      Fail();
      return;
    }
  }
  // Any cell estimated this low will do as the end of the path. If the start is at 900 and the
  // probe got to 300, the search settles for the first popped cell at 300 or less; after a probe
  // that reached the goal the limit is 0.
  acceptLimit = r;
  heapSize = 0;
  freeNode = -1;
  nodesUsed = 0;
  popPending = 0;
  // SetHeapEnd writes the slot after the last entry, which must exist even before the pool has
  // first grown.
  if (heap.empty()) heap.resize(1);
  SetHeapEnd();
  PathCell& start = CellAt(startX, startZ);
  Touch(startX, startZ);
  // Only the state bits are replaced, so marks made by the seeds or the probe are kept.
  start.flags = uint8_t((start.flags & ~kPathStateMask) | kPathOpen);
  // Rounds the unit's heading to the nearest of the 8 directions: 12000 gives 16096 / 8192 = 1,
  // and 62000 gives 8, which the modulo brings back to 0.
  start.direction = uint8_t(((unit->angles[1] + 4096) / 8192) % 8);
  const int32_t n = NewNode();
  nodes[size_t(n)] = PathNode{Pack(startX, startZ), 0, 0, kStartRun};
  cellNodes[size_t(startZ) * width + size_t(startX)] = uint32_t(n);
  heapPos[size_t(n)] = heapSize++;
  SetHeapEnd();
  Rise(n, e0);
  // The first expansion looks in every direction, as the unit may have to turn right round; Step
  // narrows it to 2 afterwards.
  spread = 4;
}

// Hands out a freed node first, then grows the pool by half plus 16 (0, 16, 40). Growth moves the
// arrays, so no reference into them may be held across this call.
int32_t PathSearch::NewNode() {
  if (freeNode >= 0) {
    const int32_t n = freeNode;
    freeNode = heapPos[size_t(n)];
    return n;
  }
  if (nodesUsed == nodeCapacity) {
    nodeCapacity = nodeCapacity + nodeCapacity / 2 + 16;
    nodes.resize(size_t(nodeCapacity));
    heapPos.resize(size_t(nodeCapacity));
    heap.resize(size_t(nodeCapacity) + 1);
  }
  return nodesUsed++;
}

// Moves the node, now of the given f, up from its heap slot.
void PathSearch::Rise(int32_t n, int32_t f) {
  // Locals, so that the stores below need not be assumed to change the fields.
  uint64_t* const h = heap.data();
  int32_t* const where = heapPos.data();
  size_t i = size_t(where[n]);
  while (i > 0) {
    const size_t parent = (i - 1) / 2;
    const uint64_t p = h[parent];
    // Equal keys stop here as well. A node is only ever moved up, so the given f must not exceed
    // the one it had.
    if (KeyOf(p) <= f) break;
    h[i] = p;
    where[NodeOf(p)] = int32_t(i);
    i = parent;
  }
  h[i] = HeapEntry(f, n);
  where[n] = int32_t(i);
}

// Restores the order below a slot whose entry was replaced. It reads one slot past the last entry,
// so SetHeapEnd must have been called for the current size.
void PathSearch::Sink(int32_t pos) {
  uint64_t* const h = heap.data();
  int32_t* const where = heapPos.data();
  const size_t size = size_t(heapSize);
  const uint64_t e = h[pos];
  size_t i = size_t(pos);
  for (size_t l = 2 * i + 1; l < size; l = 2 * i + 1) {
    // The smaller child, the left one on ties, chosen without a branch (which is smaller is a
    // coin toss); a missing right child is the end slot, never smaller.
    const size_t c = l + (KeyOf(h[l + 1]) < KeyOf(h[l]));
    const uint64_t child = h[c];
    if (KeyOf(child) >= KeyOf(e)) break;
    h[i] = child;
    where[NodeOf(child)] = int32_t(i);
    i = c;
  }
  h[i] = e;
  where[NodeOf(e)] = int32_t(i);
}

// Removes the logically removed top for real, wherever it now sits: its pool node goes to the
// free list and the last heap node takes its place and sinks.
void PathSearch::CompletePop(int32_t top) {
  // The old top is in slot 0, or in slot 1 or 2 if a cheaper node has just risen past it. Its
  // parent is then the root, the smallest entry, so the replacement never needs to rise, only to
  // sink.
  const int32_t pos = heapPos[size_t(top)];
  heapPos[size_t(top)] = freeNode;
  freeNode = top;
  --heapSize;
  popPending = 0;
  const uint64_t last = heap[size_t(heapSize)];
  SetHeapEnd();
  // When the removed node was itself the last entry, nothing has to be moved.
  if (pos < heapSize) {
    heap[size_t(pos)] = last;
    heapPos[size_t(NodeOf(last))] = pos;
    Sink(pos);
  }
}

// The checked way to a neighbour, used for the first expansion and along the map's edge. A change
// of -3 becomes index 5 and costs 80, the same as +3.
void PathSearch::Expand(const PathNode& from, int fromDirection, int k) {
  const int kk = (k + 8) % 8;
  const int d = (fromDirection + kk) % 8;
  const int x = CellX(from.cell) + kPathDirX[d], z = CellZ(from.cell) + kPathDirZ[d];
  if (!OnMap(x, z)) return;
  const int32_t cost = turnCosts[kk] + stepCosts[d] + (kk != 0 && from.run < 5 ? kQuickTurnCost : 0);
  Reach(from, size_t(z) * width + size_t(x), x, z, d, cost, kk == 0 ? int16_t(from.run + 1) : int16_t(1));
}

inline void PathSearch::Reach(const PathNode& from, size_t index, int x, int z, int d, int32_t cost, int16_t run) {
  PathCell& c = cells[index];
  const uint8_t state = c.flags & kPathStateMask;
  if (state == 0) {
    Touch(x, z);
    const uint32_t rating = RateCell(x, z);
    // A blocked cell that the probe walked was passable then; it stays enterable, at the rough
    // penalty set below.
    if (rating == kPassBlocked && !(c.flags & kPathWalked)) {
      c.flags = uint8_t((c.flags & ~kPathStateMask) | kPathBlocked);
      return;
    }
    const int32_t h = WeightedEstimate(x, z);
    c.flags = uint8_t((c.flags & ~kPathStateMask) | kPathOpen | (h <= acceptLimit ? kPathAccepted : 0));
    c.direction = uint8_t(d);
    const int16_t penalty = rating == kPassRough || rating == kPassBlocked ? kRoughPenalty : 0;
    const int32_t g = from.g + cost + penalty;
    int32_t n;
    // The popped node's pool entry and heap slot go straight to the first new neighbour, which
    // saves a removal and an insertion. This overwrites the popped node, so from must be a copy
    // and not a reference into the pool.
    if (popPending) {
      n = NodeOf(heap[0]);
      popPending = 0;
      nodes[size_t(n)] = PathNode{Pack(x, z), g, penalty, run};
      cellNodes[index] = uint32_t(n);
      heap[0] = HeapEntry(g + h, n);
      Sink(0);
    } else {
      n = NewNode();
      nodes[size_t(n)] = PathNode{Pack(x, z), g, penalty, run};
      heapPos[size_t(n)] = heapSize++;
      SetHeapEnd();
      cellNodes[index] = uint32_t(n);
      Rise(n, g + h);
    }
    return;
  }
  // Closed and blocked cells are final: a cheaper way to them found later is ignored.
  if (state != kPathOpen) return;
  const int32_t n = int32_t(cellNodes[index]);
  PathNode& node = nodes[size_t(n)];
  // The penalty was stored when the cell was opened, so the cell need not be rated again.
  const int32_t g = from.g + cost + node.penalty;
  if (g >= node.g) return;
  c.direction = uint8_t(d);
  // The estimate inside f does not change, so f falls by as much as g: g from 200 to 170 takes an
  // f of 500 to 470.
  const int32_t f = KeyOf(heap[size_t(heapPos[size_t(n)])]) - (node.g - g);
  node.g = g;
  node.run = run;
  const int32_t top = NodeOf(heap[0]);
  Rise(n, f);
  // Replacing the popped node relies on it being in slot 0. Once another node has risen above it,
  // it has to be removed for good.
  if (popPending && NodeOf(heap[0]) != top) CompletePop(top);
}

// Lists the corners from the end back to the start, then hands them over in travel order. When
// there are more than the ring holds, the ones near the goal are overwritten and the part nearest
// the unit survives: of 70, the 64 from the start on are kept.
void PathSearch::ExtractPath() {
  uint32_t ring[kPathMaxPoints];
  int listed = 0;
  int x = CellX(found), z = CellZ(found);
  ring[listed++ % kPathMaxPoints] = found;
  // Each cell was reached from the cell one step back along its direction; a bound on the
  // walk keeps a damaged chain from looping.
  for (int32_t guard = 0; (x != startX || z != startZ) && guard < cellCount; ++guard) {
    const int d = CellAt(x, z).direction;
    x -= kPathDirX[d];
    z -= kPathDirZ[d];
    if (!OnMap(x, z)) break;
    if (x == startX && z == startZ) break;
    // Reached in one direction and left in another, so the path bends on this cell.
    if (CellAt(x, z).direction != d) ring[listed++ % kPathMaxPoints] = Pack(x, z);
  }
  if (found != Pack(startX, startZ)) ring[listed++ % kPathMaxPoints] = Pack(startX, startZ);
  const int count = std::min(listed, kPathMaxPoints);
  PathPoint points[kPathMaxPoints];
  for (int i = 0; i < count; ++i) {
    const uint32_t c = ring[(listed - 1 - i) % kPathMaxPoints];
    // The pixel centre of the footprint: cell 10 with a footprint of 3 gives 160 + 24 = 184.
    points[i].x = Saturate16(CellX(c) * 16 + cls->footprintX * 8);
    points[i].z = Saturate16(CellZ(c) * 16 + cls->footprintZ * 8);
  }
  // The points live on this stack frame, so a follower has to copy what it wants to keep.
  follower->SetPath(points, count);
}

void PathSearch::Step() {
  ++sliceSteps;
  if (popPending) CompletePop(NodeOf(heap[0]));
  if (heapSize == 0) return;
  const int32_t n = NodeOf(heap[0]);
  // The top is only marked as removed; it stays in the heap until Reach reuses its slot or
  // CompletePop takes it out. Until then heapSize counts one node too many.
  popPending = 1;
  // A copy, because Reach may overwrite this pool entry or grow the pool.
  const PathNode node = nodes[size_t(n)];
  const int x = CellX(node.cell), z = CellZ(node.cell);
  PathCell& c = CellAt(x, z);
  // Tested when a cell is popped and not when it is opened, so a cheaper open route still gets its
  // turn first.
  if (c.flags & kPathAccepted) {
    found = node.cell;
    ExtractPath();
    cls->RefreshUnitArea(unit);
    EndSearch();
    return;
  }
  c.flags = uint8_t((c.flags & ~kPathStateMask) | kPathClosed);
  // Expansion changes the direction of other cells only.
  const int fromDirection = c.direction;
  if (spread != 2) {
    // From the start, heading changes -4 and +4 reach the same cell: the second sees the first.
    for (int k = -spread; k <= spread; ++k) Expand(node, fromDirection, k);
    spread = 2;
    return;
  }
  // The five neighbours are distinct cells and expanding one changes no other, so which of them
  // need work is known before any is expanded.
  if (x == 0 || z == 0 || uint32_t(x) + 1 >= width || uint32_t(z) + 1 >= height) {
    for (int k = -2; k <= 2; ++k) Expand(node, fromDirection, k);
    return;
  }
  // Inside the border every neighbour is on the map.
  const size_t index = size_t(z) * width + size_t(x);
  const int32_t* const costs = moveCosts[node.run < 5][fromDirection];
  for (uint32_t due = DueNeighbours(node, fromDirection, index); due; due &= due - 1) {
    const int i = __builtin_ctz(due);
    const int d = (fromDirection + i - 2) & 7;
    // A negative offset wraps in size_t, and the sum wraps back to the right index.
    Reach(node, index + size_t(stepOffsets[d]), x + kPathDirX[d], z + kPathDirZ[d], d, costs[i],
          i == 2 ? int16_t(node.run + 1) : int16_t(1));
  }
}

uint32_t PathSearch::DueNeighbours(const PathNode& from, int fromDirection, size_t index) const {
  const PathCell* const cs = cells.data();
  const uint32_t* const cn = cellNodes.data();
  const PathNode* const pool = nodes.data();
  const int32_t* const costs = moveCosts[from.run < 5][fromDirection];
  uint32_t due = 0;
  // Without branches: what each neighbour needs is a coin toss.
  for (int i = 0; i < 5; ++i) {
    const size_t n = index + size_t(stepOffsets[(fromDirection + i - 2) & 7]);
    const uint32_t state = cs[n].flags & kPathStateMask;
    // A cell that is not open keeps the index of a pool node it had before, or 0; the pool
    // never shrinks, so the read stays inside it and its result is not used.
    const PathNode& other = pool[cn[n]];
    const int32_t g = from.g + costs[i] + other.penalty;
    // Bit i stands for the heading change i - 2, so the caller's lowest-bit-first loop goes from
    // -2 to +2.
    due |= uint32_t((state == 0) | ((state == kPathOpen) & (g < other.g))) << i;
  }
  return due;
}

// One slice of work for the current player.
void PathSearch::Serve() {
  sliceSteps = 0;
  if (!unit) {
    // Even a visit that finds nothing costs a step, which lets the loop in Update run out.
    sliceSteps = 1;
    // The turn passes on only when the current player's balance is used up; a player with steps
    // left goes on to its next unit.
    for (int i = 0; i < kPlayerSlots && balances[currentPlayer] <= 0; ++i)
      currentPlayer = uint8_t((currentPlayer + 1) % kPlayerSlots);
    const int p = currentPlayer;
    const Player& player = g_gameState->players[p];
    ++visits[p];
    // Cycles through the player's unit numbers, the last one included, so every unit gets its
    // turn.
    cursors[p] = cursors[p] >= player.lastUnitNumber ? player.firstUnitNumber : cursors[p] + 1;
    Unit* u = Unit_FromNumber(cursors[p]);
    if (!u || !u->motion || !u->motion->moveClass || !u->motion->follower) return;
    PathFollower* f = u->motion->follower->RequestDue();
    if (!f) return;
    // A flat charge for starting a request, on top of the probe's steps.
    sliceSteps += 100;
    unit = u;
    follower = f;
    goal = f->Goal();
    cls = u->motion->moveClass;
    weight = playerWeights[p];
    if (!goal) {
      Fail();
      return;
    }
    StartSearch();
    return;
  }
  // At most the node already popped remains: every reachable cell was tried and none was accepted.
  if (heapSize == popPending) {
    Fail();
    return;
  }
  while (unit && sliceSteps < kPathSliceSteps && heapSize != popPending) Step();
}

void PathSearch::Update() {
  GameState* gs = g_gameState;
  lastTickSteps = 0;
  if (gs->playerCount == 0) return;
  // The number of full rounds over a player's unit numbers sets the weight of its next searches.
  // With 500 numbers, 700 visits make 1 round and triple it from 1.5 to 4.5; fewer than 500 give
  // 9, and 1000 or more the plain 1.5. Players whose units wait long thus get quicker, rougher
  // searches.
  if (++recountCounter >= kPathRecountTicks) {
    recountCounter = 0;
    for (int p = 0; p < kPlayerSlots; ++p) {
      const int32_t per = UnitsPerPlayer(gs->players[p]);
      const int32_t n = per > 0 ? visits[p] / per : 0;
      playerWeights[p] = n < 1 ? baseWeight * 6 : n == 1 ? baseWeight * 3 : baseWeight;
      visits[p] = 0;
    }
  }
  // Split by the player count: 4 players get 333 steps each. Balances carry over, so a player that
  // overspent pays for it in later ticks.
  const int32_t share = budget / gs->playerCount;
  int64_t sum = 0;
  for (int p = 0; p < kPlayerSlots; ++p) {
    if (!Eligible(gs->players[p])) continue;
    balances[p] += share;
    sum += balances[p];
  }
  while (sum > 0) {
    // With no search running, some player must have steps left to start one. A running search goes
    // on while the sum is positive, even if its own player is in debt.
    if (!unit) {
      bool any = false;
      for (int p = 0; p < kPlayerSlots; ++p) any |= balances[p] > 0;
      if (!any) break;
    }
    Serve();
    balances[currentPlayer] -= sliceSteps;
    sum -= sliceSteps;
    lastTickSteps += sliceSteps;
  }
}

void Path_CreateSearch() {
  Path_DestroySearch();
  g_gameState->movement.pathSearch = new (std::nothrow) PathSearch();
}

void Path_DestroySearch() {
  delete g_gameState->movement.pathSearch;
  g_gameState->movement.pathSearch = nullptr;
}

void Path_UpdateSearch() {
  if (PathSearch* s = g_gameState->movement.pathSearch) s->Update();
}
