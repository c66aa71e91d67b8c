// The economy of 10 players x 500 units (consumers, generators, extractors, moving units, wind
// generators of five types a player; half the players computer players on medium): one tick is the step of every
// player; goal at most 50 microseconds ("us_per_tick"). The peer is a plain statement of the
// same step over the same records, checked first to leave the same stocks, shortages and
// totals after 100 ticks.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/side_by_side.h"
#include "foundation/gamestate.h"
#include "tests/support/economy_fixture.h"

namespace {

constexpr int kPlayers = 10, kUnits = 500;

void Populate(EconomyWorld& w) {
  g_gameState->wind.strength = 0.6f;
  g_gameState->settings.difficulty = 1;
  for (int p = 0; p < kPlayers; ++p) {
    Player& pl = w.player(p);
    pl.controller = p % 2 ? kControllerComputer : kControllerHuman;
    pl.energy = 500.0f;
    pl.metal = 100.0f;
    pl.flags = kPlayerAddStorage;
    pl.baseEnergyStorage = 1000.0f;
    pl.baseMetalStorage = 1000.0f;
    for (int i = 0; i < kUnits; ++i) {
      // Five types a player, as a game has a few dozen types for thousands of units.
      UnitType& t = w.type(p, i % 5);
      w.unit(p, i).type = &t;
      switch (i % 5) {
        case 0: w.building(p, i, 0.0f), t.energyuse = 2.0f, t.makesmetal = 1; break;
        case 1: w.building(p, i, 0.0f), t.energyuse = -3.0f, t.energystorage = 50.0f; break;
        case 2:
          w.building(p, i, 0.0f).extractionRate = 0.4f;
          t.energyuse = 1.0f, t.extractsmetal = 0.1f, t.metalstorage = 20.0f;
          break;
        case 3: w.unit(p, i).flags |= 0x4, t.energyuse = 0.5f + float(p); break;
        default: w.building(p, i, 0.0f), t.energyuse = 0.0f, t.windgenerator = 5.0f; break;
      }
    }
  }
}

// The step as a plain loop, every unit kind spelled out.
void PlainRollOver(ResourceHalf& h, float rs, float rd) {
  h.producedLast = h.produced;
  h.requestedLast = h.requested;
  h.shortage = h.accepted * (1.0f - rd) + h.shortage * (1.0f - rs);
  h.produced = h.requested = h.accepted = 0.0f;
}

void PlainServe(float& stock, float storage, double& wasted, float produced, float shortage, float accepted,
                float& rs, float& rd) {
  float avail = stock + produced;
  if (avail < 0) avail = 0;
  if (storage < 0) storage = 0;
  if (shortage <= avail) rs = 1, avail -= shortage; else rs = avail / shortage, avail = 0;
  if (accepted <= avail) rd = 1, avail -= accepted; else rd = avail / accepted, avail = 0;
  stock = avail > storage ? storage : avail;
  if (avail > storage) wasted += avail - storage;
}

void PlainStep(EconomyWorld& w) {
  for (int p = 0; p < kPlayers; ++p) {
    Player& pl = w.player(p);
    const float k = pl.controller == kControllerComputer ? 0.7f : 1.0f;
    float sum[8] = {};  // energy produced, requested, accepted, shortage; then metal
    pl.energyStorage = pl.metalStorage = 0;
    for (int i = 0; i < kUnits; ++i) {
      Unit& u = w.unit(p, i);
      const UnitType& t = *u.type;
      ResourceHalf& e = u.account.energy;
      ResourceHalf& m = u.account.metal;
      const bool on = u.activity & kActivityActive;
      if (u.flags & kUnitFlagBuilding && on) {
        bool powered = false;
        if (t.energyuse >= 0) {
          e.requested += t.energyuse;
          if (e.shortage <= 0) e.accepted += t.energyuse, powered = true;
        } else {
          e.produced += -t.energyuse * k;
        }
        if (t.extractsmetal > 0) { if (powered) m.produced += u.extractionRate * k; }
        else if (t.makesmetal) { if (powered) m.produced += float(t.makesmetal) * k; }
        else if (t.windgenerator > 0) e.produced += g_gameState->wind.strength * t.windgenerator * k;
      } else if (on || (u.flags & kUnitFlagMoveRateMask)) {
        e.requested += t.energyuse;
        if (e.shortage <= 0) e.accepted += t.energyuse;
      }
      pl.energyStorage += t.energystorage;
      pl.metalStorage += t.metalstorage;
      const ResourceHalf* halves[2] = {&e, &m};
      for (int h = 0; h < 2; ++h) {
        sum[h * 4] += halves[h]->produced;
        sum[h * 4 + 1] += halves[h]->requested;
        sum[h * 4 + 2] += halves[h]->accepted;
        sum[h * 4 + 3] += halves[h]->shortage;
      }
    }
    pl.energyStorage += pl.baseEnergyStorage;
    pl.metalStorage += pl.baseMetalStorage;
    pl.energyProduced = sum[0], pl.energyUsed = sum[1], pl.metalProduced = sum[4], pl.metalUsed = sum[5];
    pl.totalEnergyProduced += sum[0], pl.totalEnergyConsumed += sum[1];
    pl.totalMetalProduced += sum[4], pl.totalMetalConsumed += sum[5];
    float ers, erd, mrs, mrd;
    PlainServe(pl.energy, pl.energyStorage, pl.energyWasted, sum[0], sum[3], sum[2], ers, erd);
    PlainServe(pl.metal, pl.metalStorage, pl.metalWasted, sum[4], sum[7], sum[6], mrs, mrd);
    for (int i = 0; i < kUnits; ++i) {
      PlainRollOver(w.unit(p, i).account.energy, ers, erd);
      PlainRollOver(w.unit(p, i).account.metal, mrs, mrd);
    }
  }
}

std::vector<uint8_t> Figures(EconomyWorld& w) {
  std::vector<uint8_t> out;
  auto put = [&](const void* v, size_t n) { out.insert(out.end(), (const uint8_t*)v, (const uint8_t*)v + n); };
  for (int p = 0; p < kPlayers; ++p) {
    const Player& pl = w.player(p);
    put(&pl.energy, sizeof(float) * 8);  // the stocks, figures and storages in their order
    put(&pl.totalEnergyProduced, sizeof(double) * 6);
    for (int i = 0; i < kUnits; ++i) put(&w.unit(p, i).account, sizeof(ResourceHalf) * 2);
  }
  return out;
}

void BM_EconomyTick(benchmark::State& state) {
  EconomyWorld w(kPlayers, kUnits);
  // Equivalence first: the same 100 ticks from the same start.
  Populate(w);
  for (int t = 0; t < 100; ++t) w.Step();
  const std::vector<uint8_t> ours = Figures(w);
  for (int p = 0; p < kPlayers; ++p) {  // back to the start
    Player& pl = w.player(p);
    pl.totalEnergyProduced = pl.totalEnergyConsumed = pl.totalMetalProduced = pl.totalMetalConsumed = 0;
    pl.energyWasted = pl.metalWasted = 0;
    for (int i = 0; i < kUnits; ++i) Economy_InitAccount(&w.unit(p, i).account, p);
  }
  Populate(w);
  for (int t = 0; t < 100; ++t) PlainStep(w);
  if (Figures(w) != ours) {
    state.SkipWithError("the plain step differs");
    return;
  }
  bench::SideBySide(state, [&] { w.Step(); }, [&] { PlainStep(w); });
  state.counters["us_per_tick"] = state.counters["us_ours"];
}
BENCHMARK(BM_EconomyTick)->Unit(benchmark::kMicrosecond);

}  // namespace
