// The grid path search of a game: one request at a time, a straight probe toward the goal and
// then a weighted best-first search over 8 directions with turn costs, its work spread over the
// ticks under a budget of steps shared among the players.
#pragma once
#include <cstddef>
#include <climits>
#include <cstdint>
#include <vector>

#include "orders/pathfollower.h"

class MoveGoal;
struct MovementClass;
struct Unit;

constexpr int kPathMaxPoints = 64;
constexpr int32_t kPathBudget = 1333;
constexpr int32_t kPathBaseWeight = 0x18000;  // 1.5 in 16.16
constexpr int32_t kPathSliceSteps = 100;
constexpr int kPathRecountTicks = 150;

// Cell flag bits.
constexpr uint8_t kPathStateMask = 0x03;
constexpr uint8_t kPathOpen = 1;
constexpr uint8_t kPathClosed = 2;
constexpr uint8_t kPathBlocked = 3;
constexpr uint8_t kPathAccepted = 0x04;
constexpr uint8_t kPathWalked = 0x08;

// Two bytes a cell, so that the cells of a large map stay in the cache; a cell's pool node
// while open lies in a parallel array.
struct PathCell {
  uint8_t flags;
  uint8_t direction;  // by which the cell was reached, 0..7
};

struct PathNode {
  uint32_t cell;    // x low, z high 16 bits
  int32_t g;
  int16_t penalty;
  int16_t run;  // steps since the last heading change
};

struct PathSearch {
  std::vector<PathNode> nodes;
  std::vector<int32_t> heapPos;  // each pool node's heap slot; while free: the next free node
  // A heap slot holds its node's f in the low and the node in the high 32 bits, so that sifting
  // compares without reaching into the pool; the slot after the last holds the largest f. The
  // array grows with the pool.
  std::vector<uint64_t> heap;
  int32_t freeNode;
  int32_t nodesUsed;
  int32_t nodeCapacity;
  int32_t heapSize;
  int32_t popPending;
  std::vector<PathCell> cells;
  std::vector<uint32_t> cellNodes;  // the pool node of each open cell
  uint32_t width, height;
  int32_t cellCount;
  std::vector<uint32_t> touched;  // "AISearch touched mapentries": a bit per 8 cells
  int16_t startX, startZ;
  uint32_t found;
  int32_t aimX, aimZ;
  int32_t acceptLimit;
  int32_t spread;
  int32_t budget;
  int32_t sliceSteps;
  int32_t weight;
  int32_t baseWeight;
  Unit* unit;
  PathFollower* follower;
  MoveGoal* goal;
  MovementClass* cls;
  uint8_t turnCosts[8];
  uint8_t stepCosts[8];
  uint8_t currentPlayer;
  int32_t cursors[10];  // unit slot visited last
  int32_t balances[10];
  int32_t playerWeights[10];
  int32_t visits[10];
  int32_t recountCounter;  // 0..149
  int32_t lastTickSteps;   // steps charged in the last Update
  std::vector<uint32_t> seeds;

  PathSearch();
  void Update();
  void ForgetFollower(PathFollower* f);
  void ClearTouched();
  void SetCosts();
  uint32_t RateCell(int x, int z) const;
  int32_t WeightedEstimate(int x, int z) const;
  void StartSearch();
  int32_t Probe();
  void Step();
  // Expands toward the direction k steps (-4..4) from fromDirection, by which `from` was reached.
  void Expand(const PathNode& from, int fromDirection, int k);
  void ExtractPath();
  void EndSearch();

 private:
  PathCell& CellAt(int x, int z) { return cells[size_t(z) * width + size_t(x)]; }
  bool OnMap(int x, int z) const { return x >= 0 && z >= 0 && uint32_t(x) < width && uint32_t(z) < height; }
  void Touch(int x, int z);
  void Walk(int x, int z, int direction);
  void Fail();
  void Serve();
  int32_t NewNode();
  void Rise(int32_t node, int32_t f);
  void Sink(int32_t pos);
  void CompletePop(int32_t top);
  void SetHeapEnd() { heap[size_t(heapSize)] = uint32_t(INT32_MAX); }
  // The work of reaching the cell (x, z) at index by direction d from the node, at the given
  // turn and step cost and with the given straight run.
  void Reach(const PathNode& from, size_t index, int x, int z, int d, int32_t cost, int16_t run);
  // Marks which of the five neighbours (heading changes -2..2) of a popped node inside the
  // map's border need work: the untouched ones and the open ones it reaches more cheaply.
  uint32_t DueNeighbours(const PathNode& from, int fromDirection, size_t index) const;

  ptrdiff_t stepOffsets[8];  // cell index change of a step in each direction
  int32_t moveCosts[2][8][5];  // [run below 5][direction][heading change + 2]: turn and step
};

// Direction steps: 0 (0, -1), 1 (-1, -1), 2 (-1, 0) ... 7 (+1, -1).
extern const int8_t kPathDirX[8];
extern const int8_t kPathDirZ[8];

// Builds the game's search over the current map; the pointer stays null when it cannot.
void Path_CreateSearch();
void Path_DestroySearch();
// The per-tick update of the game's search; nothing without one.
void Path_UpdateSearch();
