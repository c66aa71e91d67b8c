// K3D parsing: a 40-piece model of 2,000 primitives parsed into our records (goal: at most
// 0.5 ms), against copying its bytes ("x_copy": copy time / parse time), and the primitive
// order against the plain form of repeated neighbour-swap passes on the same pieces
// ("x_passes": their time / ours; the orders are checked equal first).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/side_by_side.h"
#include "tests/support/k3d_builder.h"
#include "world/model.h"

namespace {

std::vector<uint8_t> FortyPieces() {
  std::mt19937 rng(40);
  std::vector<K3dPieceDesc> chain(8);
  for (K3dPieceDesc& top : chain) top.children.resize(4);  // 8 tops with 4 children each: 40
  auto fill = [&](K3dPieceDesc* p) {
    p->name = "piece" + std::to_string(rng() % 1000);
    p->y = int32_t(rng() % 100000);
    for (int v = 0; v < 40; ++v)
      p->vertices.push_back({int32_t(rng()), int32_t(rng() % 2000000) - 1000000, int32_t(rng())});
    for (int r = 0; r < 50; ++r) {
      K3dPrimitiveDesc prim;
      prim.colour = uint32_t(r);
      for (int k = 0; k < 4; ++k) prim.indices.push_back(uint16_t(rng() % 40));
      if (r % 5 == 0) prim.texture = "tex" + std::to_string(r);
      p->primitives.push_back(prim);
    }
    p->selection = int32_t(rng() % 50);
  };
  for (K3dPieceDesc& top : chain) {
    fill(&top);
    for (K3dPieceDesc& c : top.children) fill(&c);
  }
  return BuildK3dFile(chain);
}

void BM_ParseFortyPieces(benchmark::State& state) {
  const std::vector<uint8_t> file = FortyPieces();
  Model* check = Model_Parse(file.data(), file.size());
  if (!check || Model_PieceCount(check) != 40 || check->primitives.size() != 2000) std::abort();
  Model_Free(check);
  std::vector<uint8_t> copy(file.size());
  bench::SideBySide(
      state, [&] { Model_Free(Model_Parse(file.data(), file.size())); },
      [&] {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
      });
  state.counters["goal_us"] = 500;
}

// The plain form: passes over neighbouring pairs until one swaps nothing.
void NeighbourPasses(ModelPiece* p) {
  if (p->selection != -1 && p->primitiveCount > 0) {
    std::swap(p->primitives[0], p->primitives[p->selection]);
    p->selection = 0;
  }
  if (p->primitiveCount <= 2) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int i = 1; i + 1 < p->primitiveCount; ++i)
      if (Model_PrimitiveMeanY(p, &p->primitives[i + 1]) < Model_PrimitiveMeanY(p, &p->primitives[i])) {
        std::swap(p->primitives[i], p->primitives[i + 1]);
        swapped = true;
      }
  }
}

void BM_SortVsNeighbourPasses(benchmark::State& state) {
  const std::vector<uint8_t> file = FortyPieces();
  // Every round starts from the same shuffled order of each piece's primitives 1..n - 1.
  Model* shuffled = Model_Parse(file.data(), file.size());
  std::mt19937 rng(7);
  for (ModelPiece& p : shuffled->pieces) std::shuffle(p.primitives + 1, p.primitives + p.primitiveCount, rng);
  Model* ours = Model_Parse(file.data(), file.size());
  Model* theirs = Model_Parse(file.data(), file.size());
  auto run = [&](Model* m, void (*sort)(ModelPiece*)) {
    m->primitives = shuffled->primitives;  // same size: the pieces' pointers stay valid
    for (ModelPiece& p : m->pieces) sort(&p);
  };
  run(ours, Model_SortPrimitives);
  run(theirs, NeighbourPasses);
  for (size_t r = 0; r < ours->primitives.size(); ++r)
    if (ours->primitives[r].colour != theirs->primitives[r].colour) std::abort();
  bench::SideBySide(
      state, [&] { run(ours, Model_SortPrimitives); }, [&] { run(theirs, NeighbourPasses); });
  for (Model* m : {shuffled, ours, theirs}) Model_Free(m);
}

}  // namespace

BENCHMARK(BM_ParseFortyPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortVsNeighbourPasses)->Unit(benchmark::kMicrosecond);
