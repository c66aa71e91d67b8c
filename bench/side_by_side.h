// Our code and its peer timed side by side in one process: the caller first checks that both
// produce the same pixels or bytes, then Bench_SideBySide times them in alternating rounds
// (the side that goes first alternates too), each round long enough to swamp the clock, and
// reports per-round ratios peer time / our time (above 1: ours is faster):
//   x_med  the median ratio, x_lo and x_hi  the lowest and highest round,
//   us_ours and us_peer  the median microseconds of one call of each side.
// The benchmark's own time column is our side alone.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

template <class F>
double NanosFor(F& f, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    f();
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class Ours, class Peer>
void SideBySide(benchmark::State& state, Ours ours, Peer peer, int rounds = 25) {
  // Warm both up and size a round at about 2 ms of the slower side.
  ours();
  peer();
  const double once = std::max(NanosFor(ours, 3), NanosFor(peer, 3)) / 3;
  const int calls = std::clamp(int(2e6 / std::max(once, 1.0)), 1, 100000);
  std::vector<double> mine, theirs, ratios;
  for (int r = 0; r < rounds; ++r) {
    double a, b;
    if (r % 2) {
      b = NanosFor(peer, calls);
      a = NanosFor(ours, calls);
    } else {
      a = NanosFor(ours, calls);
      b = NanosFor(peer, calls);
    }
    mine.push_back(a / calls);
    theirs.push_back(b / calls);
    ratios.push_back(b / a);
  }
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  state.counters["x_med"] = Median(ratios);
  state.counters["x_lo"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["x_hi"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["us_ours"] = Median(mine) / 1000;
  state.counters["us_peer"] = Median(theirs) / 1000;
}

}  // namespace bench

namespace bench {

// Our code against several peers in one run, in alternating rounds whose order rotates: for
// each peer i, x_med_<name> is the median ratio peer time / our time, us_<name> its median
// microseconds of one call; us_ours is ours. Each call is run `calls` times a round.
struct Peer {
  const char* name;
  std::function<void()> run;
};

template <class Ours>
void SideBySidePeers(benchmark::State& state, Ours ours, std::vector<Peer> peers, int rounds, int calls = 1) {
  ours();
  for (Peer& p : peers) p.run();
  const size_t sides = peers.size() + 1;
  std::vector<std::vector<double>> nanos(sides);
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < sides; ++k) {
      const size_t side = (k + size_t(r)) % sides;
      const double t = side == 0 ? NanosFor(ours, calls) : NanosFor(peers[side - 1].run, calls);
      nanos[side].push_back(t / calls);
    }
  }
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  state.counters["us_ours"] = Median(nanos[0]) / 1000;
  for (size_t i = 0; i < peers.size(); ++i) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(nanos[i + 1][size_t(r)] / nanos[0][size_t(r)]);
    state.counters[std::string("x_med_") + peers[i].name] = Median(ratios);
    state.counters[std::string("x_lo_") + peers[i].name] = *std::min_element(ratios.begin(), ratios.end());
    state.counters[std::string("us_") + peers[i].name] = Median(nanos[i + 1]) / 1000;
  }
}

}  // namespace bench
