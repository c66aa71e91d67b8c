/*
 * Finds a path on the cell grid with simple containers, so that its result and step count can be
 * compared. Run takes the nearest seed as aim, and Probe walks towards it, round obstacles, to
 * learn how near the goal one can get. That estimate becomes the limit for a best-first search, in
 * which Expand opens cells and Extract turns the stored directions into a path. The cell table
 * carries state from one stage to the next, so an object serves one run.
 */
#include "tests/support/plain_pathsearch.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "foundation/gamestate.h"
#include "tests/support/path_fixtures.h"

namespace {

// Even directions are straight and odd ones diagonal; 0 is towards smaller z, 2 towards smaller x,
// and adding 4 gives the opposite.
const int kDx[8] = {0, -1, -1, -1, 0, 1, 1, 1};
const int kDz[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Cost by turn relative to the present direction: nothing straight ahead, 100 for a full reversal,
// and the same for left and right.
const int kTurn[8] = {0, 40, 60, 80, 100, 80, 60, 40};

class PlainSearch {
 public:
  PlainSearch(const MovementClass& c, const MoveGoal& goal, int player)
      : c_(c), goal_(goal), player_(player) {}

  PlainResult Run(int sx, int sz, uint16_t heading) {
    PlainResult out;
    out.steps = 100;
    sx_ = sx;
    sz_ = sz;
    std::vector<uint32_t> seeds;
    goal_.SeedCells(&seeds);
    long best = -1;
    for (uint32_t s : seeds) {
      const int x = int16_t(s & 0xFFFF), z = int16_t(s >> 16);
      if (OnMap(x, z)) cell_[{x, z}].accepted = true;
      const long d = long(x - sx) * (x - sx) + long(z - sz) * (z - sz);
      // The strict comparison keeps the first of equally near seeds. A seed off the map can still
      // be the aim, though it is never marked as accepted.
      if (best < 0 || d < best) {
        best = d;
        ax_ = x;
        az_ = z;
      }
    }
    if (goal_.ContainsCell(sx, sz)) {
      out.events = 0x100;
      out.answered = true;
      return out;
    }
    const long e0 = H(sx, sz);
    if (!OnMap(sx, sz) || seeds.empty()) {
      out.events = 0x200;
      out.answered = true;
      return out;
    }
    const long r = Probe(&out.steps);
    out.events = r == 0 ? 0x100 : 0x200;
    // The probe came no nearer than the start, so the answer is an empty path and no search is
    // made.
    if (r != 0 && r >= e0) {
      out.answered = true;
      return out;
    }
    // Cells whose estimate is at most this count as arrival. If the start has 150 and the probe
    // got down to 60, a cell at 60 ends the search even when the goal itself can't be reached.
    limit_ = r;
    Cell& st = cell_[{sx, sz}];
    st.state = 1;
    // Rounds a 16-bit heading to the nearest of eight directions: 12000 gives 16096 / 8192 = 1,
    // and 61440 gives 8, which wraps to 0.
    st.dir = ((heading + 4096) / 8192) % 8;
    nodes_.push_back({sx, sz, 0, e0, 0, 100});
    st.node = 0;
    heap_.push_back(0);
    // The first expansion looks in all eight directions; later ones take only the five within two
    // steps of the direction of travel.
    int spread = 4;
    for (;;) {
      // A pending top entry has already been taken, so a heap holding nothing else is exhausted.
      if (int(heap_.size()) == pending_) {
        out.answered = true;
        return out;
      }
      ++out.steps;
      if (pending_) RemoveAt(0);
      const int n = heap_[0];
      pending_ = 1;
      // A copy is needed because Expand appends to nodes_, which may move its elements.
      const Node node = nodes_[size_t(n)];
      Cell& here = cell_[{node.x, node.z}];
      // Arrival is tested when a cell is taken from the heap, not when it is found, so a cheaper
      // way there can still replace the first.
      if (here.accepted) {
        out.path = Extract(node.x, node.z);
        out.answered = true;
        return out;
      }
      here.state = 2;
      for (int k = -spread; k <= spread; ++k) Expand(node, (k + 8) % 8);
      spread = 2;
    }
  }

 private:
  // State 0 is unseen, 1 open, 2 expanded and 3 blocked. For an opened cell, dir is the step that
  // led into it, and node is its index in nodes_.
  struct Cell {
    int state = 0;
    bool accepted = false, walked = false;
    int dir = 0, node = -1;
  };
  // f is g plus the estimate, and run counts the steps since the last turn. The penalty is kept so
  // that a later, cheaper route adds the same amount.
  struct Node {
    int x, z;
    long g, f;
    int penalty, run;
  };

  bool OnMap(int x, int z) const { return x >= 0 && z >= 0 && x < int(c_.mapWidth) && z < int(c_.mapHeight); }
  // Scales the estimate by 1.5 and drops the fraction: 45 becomes 67.
  long H(int x, int z) const { return long(goal_.Estimate(x, z)) * 0x18000 / 65536; }
  // Zero means impassable. The player's mapped bit is looked up in squares of two cells, near the
  // footprint's middle: x = 5 with footprint 4 gives square 2 + 1 = 3. Ground the player has not
  // mapped rates 2 whatever the class map says.
  int Rate(int x, int z) const {
    if (!OnMap(x, z)) return 0;
    const MapState& m = g_gameState->map;
    const int bx = x / 2 + c_.footprintX / 4, bz = z / 2 + c_.footprintZ / 4;
    if (bx >= m.widthCells / 2 || bz >= m.heightCells / 2) return 0;
    if (!(m.mappedBits[bz * (m.widthCells / 2) + bx] >> player_ & 1)) return 2;
    return int(c_.Code(x, z));
  }
  void Walk(int x, int z, int d) {
    Cell& c = cell_[{x, z}];
    c.walked = true;
    c.dir = d;
  }

  // Returns the lowest estimate met, or 0 as soon as an accepted cell is entered. It goes along x
  // until level with the aim, then along z, and traces round whatever blocks it.
  long Probe(int64_t* steps) {
    int x = sx_, z = sz_;
    long r = H(x, z);
    if (Rate(x, z) == 0) return r;
    // One budget covers straight steps and tracing together, so the walk must end. It is the cell
    // count rounded up to a multiple of 8: 100 cells allow 104.
    const long cap = long((c_.mapWidth * c_.mapHeight + 7) / 8 * 8);
    long used = 0;
    for (;;) {
      if (used >= cap) return r;
      if (r == 0) return 0;
      int d = 0;
      if (ax_ < x) d = 2;
      else if (ax_ > x) d = 6;
      else if (az_ > z) d = 4;
      ++used;
      ++*steps;
      if (Rate(x + kDx[d], z + kDz[d]) > 0) {
        x += kDx[d];
        z += kDz[d];
        Walk(x, z, d);
        if (cell_[{x, z}].accepted) return 0;
        r = std::min(r, H(x, z));
        continue;
      }
      const int hx = x, hz = z;
      // Both tracers start at the cell before the obstacle with the same direction, but the second
      // steps against its own, so they go round opposite sides.
      int t1x = x, t1z = z, t1d = (d + 2) % 8, t2x = x, t2z = z, t2d = (d + 2) % 8;
      bool t1moved = false, out = false;
      // True once a tracer is back on the planned course beyond the hit point. From (5, 5) with
      // aim (2, 9), cell (3, 5) is on the x leg and (2, 7) on the z leg, while (6, 5) lies behind.
      auto leaves = [&](int tx, int tz) {
        const int ex = ax_ >= hx ? tx - hx : hx - tx, ez = az_ >= hz ? tz - hz : hz - tz;
        const int ddx = std::abs(ax_ - hx), ddz = std::abs(az_ - hz);
        return (ez == 0 && ex > 0 && ex <= ddx) || (ex == ddx && ez > 0 && ez <= ddz);
      };
      while (!out) {
        if (used >= cap) return r;
        ++used;
        ++*steps;
        // Tracer 1: d-2, d-1, d, ..., d+5.
        int nd = -1;
        for (int j = -2; j <= 5 && nd < 0; ++j) {
          const int c = ((t1d + j) % 8 + 8) % 8;
          if (Rate(t1x + kDx[c], t1z + kDz[c]) > 0) nd = c;
        }
        if (nd < 0) return r;
        // The tracers have met and this step would follow the other's track, so the obstacle is
        // circled without a way out. The moved flag keeps this from firing at the start, where
        // both stand on one cell.
        if (t1moved && t1x == t2x && t1z == t2z && nd == t2d) return r;
        t1x += kDx[nd];
        t1z += kDz[nd];
        t1d = nd;
        t1moved = true;
        Walk(t1x, t1z, nd);
        if (cell_[{t1x, t1z}].accepted) return 0;
        if (leaves(t1x, t1z)) {
          x = t1x;
          z = t1z;
          out = true;
          continue;
        }
        r = std::min(r, H(t1x, t1z));
        // Tracer 2: d+2, d+1, d, ..., d-5, stepping against the direction.
        nd = -1;
        for (int j = 2; j >= -5 && nd < 0; --j) {
          const int c = ((t2d + j) % 8 + 8) % 8;
          if (Rate(t2x - kDx[c], t2z - kDz[c]) > 0) nd = c;
        }
        if (nd < 0) return r;
        if (t1x == t2x && t1z == t2z && t1d == nd) return r;
        t2x -= kDx[nd];
        t2z -= kDz[nd];
        t2d = nd;
        Walk(t2x, t2z, nd);
        if (cell_[{t2x, t2z}].accepted) return 0;
        if (leaves(t2x, t2z)) {
          x = t2x;
          z = t2z;
          out = true;
          continue;
        }
        r = std::min(r, H(t2x, t2z));
      }
    }
  }

  void Up(size_t i) {
    while (i > 0) {
      const size_t p = (i - 1) / 2;
      if (nodes_[size_t(heap_[p])].f <= nodes_[size_t(heap_[i])].f) break;
      std::swap(heap_[p], heap_[i]);
      i = p;
    }
  }
  void Down(size_t i) {
    for (;;) {
      const size_t l = 2 * i + 1, r = l + 1;
      if (l >= heap_.size()) return;
      size_t c = l;
      if (r < heap_.size() && nodes_[size_t(heap_[r])].f < nodes_[size_t(heap_[l])].f) c = r;
      if (nodes_[size_t(heap_[c])].f >= nodes_[size_t(heap_[i])].f) return;
      std::swap(heap_[c], heap_[i]);
      i = c;
    }
  }
  // Fills the gap with the last entry and lets it sink, then marks the top as valid again.
  void RemoveAt(size_t pos) {
    heap_[pos] = heap_.back();
    heap_.pop_back();
    if (pos < heap_.size()) Down(pos);
    pending_ = 0;
  }

  void Expand(const Node& from, int k) {
    const int d = (cell_[{from.x, from.z}].dir + k) % 8;
    const int x = from.x + kDx[d], z = from.z + kDz[d];
    if (!OnMap(x, z)) return;
    Cell& c = cell_[{x, z}];
    // A step costs 16 straight or 22 diagonal, plus the turn, plus 75 for turning after fewer than
    // five steps in line. One notch onto a diagonal with run 2 costs 40 + 22 + 75 = 137. The start
    // node's run of 100 spares the first turn that charge.
    const long extra = kTurn[k] + (d % 2 ? 22 : 16) + (k != 0 && from.run < 5 ? 75 : 0);
    const int run = k == 0 ? from.run + 1 : 1;
    if (c.state == 0) {
      const int rating = Rate(x, z);
      if (rating == 0 && !c.walked) {
        c.state = 3;
        return;
      }
      const long h = H(x, z);
      c.state = 1;
      if (h <= limit_) c.accepted = true;
      c.dir = d;
      const int penalty = rating == 1 || rating == 0 ? 30 : 0;
      const long g = from.g + extra + penalty;
      nodes_.push_back({x, z, g, g + h, penalty, run});
      c.node = int(nodes_.size() - 1);
      // The first new cell takes over the spent top entry and sinks from there, which saves a
      // removal and an insertion.
      if (pending_) {
        heap_[0] = c.node;
        pending_ = 0;
        Down(0);
      } else {
        heap_.push_back(c.node);
        Up(heap_.size() - 1);
      }
      return;
    }
    // Expanded and blocked cells are final; just open ones can get a cheaper route.
    if (c.state != 1) return;
    Node& n = nodes_[size_t(c.node)];
    const long g = from.g + extra + n.penalty;
    if (g >= n.g) return;
    c.dir = d;
    n.f -= n.g - g;
    n.g = g;
    n.run = run;
    const int top = heap_[0];
    Up(size_t(std::find(heap_.begin(), heap_.end(), c.node) - heap_.begin()));
    // If the cheaper cell rose above the spent top entry, that entry now sits lower in the heap
    // and must go at once, or it would be expanded a second time.
    if (pending_ && heap_[0] != top) RemoveAt(size_t(std::find(heap_.begin(), heap_.end(), top) - heap_.begin()));
  }

  // Follows the directions back from the end and lists only the cells where they change. The route
  // (0, 0), (1, 0), (2, 0), (2, 1) gives (0, 0), (2, 0), (2, 1).
  std::vector<PathPoint> Extract(int fx, int fz) {
    std::vector<std::pair<int, int>> listed{{fx, fz}};
    int x = fx, z = fz;
    while (x != sx_ || z != sz_) {
      const int d = cell_[{x, z}].dir;
      x -= kDx[d];
      z -= kDz[d];
      if (x == sx_ && z == sz_) break;
      if (cell_[{x, z}].dir != d) listed.push_back({x, z});
    }
    if (fx != sx_ || fz != sz_) listed.push_back({sx_, sz_});
    std::reverse(listed.begin(), listed.end());
    // Cut after the reversal, so a long path loses its far end and keeps its start.
    if (listed.size() > 64) listed.resize(64);
    return PathCells(listed, c_.footprintX, c_.footprintZ);
  }

  const MovementClass& c_;
  const MoveGoal& goal_;
  int player_;
  int sx_ = 0, sz_ = 0, ax_ = 0, az_ = 0;
  long limit_ = 0;
  // 1 while heap_[0] still holds the node being expanded, 0 when that entry is a live one.
  int pending_ = 0;
  std::map<std::pair<int, int>, Cell> cell_;
  std::vector<Node> nodes_;
  std::vector<int> heap_;
};

}  // namespace

PlainResult PlainPath_Run(const MovementClass& cls, const MoveGoal& goal, int player, int sx, int sz,
                          uint16_t heading) {
  return PlainSearch(cls, goal, player).Run(sx, sz, heading);
}
