// Timing one of our routines against its peer on the same work in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

template <class F>
double NanosPerCall(F f, int calls = 200) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) f();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / calls;
}

// Both sides are warmed up first, then timed in alternating rounds; the best round of each
// counts, so that other work on the machine does not favour either side. The counter is the
// peer's time over ours: above 1 means faster than the peer.
template <class Ours, class Base>
void Compare(benchmark::State& state, const char* name, Ours ours, Base base, int calls = 200, int rounds = 40) {
  base();
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  double mine = 1e300, theirs = 1e300;
  for (int round = 0; round < rounds; ++round) {
    mine = std::min(mine, NanosPerCall(ours, calls));
    theirs = std::min(theirs, NanosPerCall(base, calls));
  }
  state.counters[name] = theirs / mine;
}
