// Pack and unpack speed of ZBLK types 1 and 2 on 64 KB blocks, against zlib's one-call
// compress (level 6) and uncompress on the same blocks. Each ZBLK benchmark reports
// "vs_zlib": zlib's time for the same work divided by ours (above 1 means faster than zlib),
// and "ratio": packed size over unpacked size. Goals: type-1 unpack of text at least 2x
// zlib's uncompress, type-1 pack at least as fast as zlib level 6.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <vector>

#include "foundation/zblk.h"
#include "tests/support/archive_builder.h"

namespace {

constexpr uint32_t kBlock = 65536;

enum Kind { kText, kBinary, kRepetitive, kImage };

const FixtureBytes& Block(int kind) {
  static const FixtureBytes blocks[] = {Fixture_SampleText(kBlock, 11), Fixture_SampleBinary(kBlock, 12),
                                        Fixture_SampleRepetitive(kBlock), Fixture_SampleImage(kBlock)};
  return blocks[kind];
}

const char* KindName(int kind) {
  static const char* const names[] = {"text", "binary", "repetitive", "image"};
  return names[kind];
}

FixtureBytes ZlibPacked(const FixtureBytes& src) {
  uLongf n = compressBound(uLong(src.size()));
  FixtureBytes out(n);
  compress2(out.data(), &n, src.data(), uLong(src.size()), 6);
  out.resize(n);
  return out;
}

FixtureBytes ZblkPacked(const FixtureBytes& src, int type) {
  FixtureBytes out(Zblk_MaxPackedSize(src.size(), type));
  uint32_t n = uint32_t(out.size());
  Zblk_Compress(out.data(), &n, src.data(), uint32_t(src.size()), type, 0);
  out.resize(n);
  return out;
}

// Seconds per call of fn, timed over at least 0.2 s.
template <typename Fn>
double SecondsPerCall(Fn fn) {
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  auto start = Clock::now();
  double elapsed = 0;
  while (elapsed < 0.2) {
    fn();
    ++calls;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return elapsed / calls;
}

double ZlibPackSeconds(int kind) {
  static double cached[4] = {};
  if (!cached[kind]) {
    const FixtureBytes& src = Block(kind);
    FixtureBytes out(compressBound(kBlock));
    cached[kind] = SecondsPerCall([&] {
      uLongf n = uLongf(out.size());
      compress2(out.data(), &n, src.data(), kBlock, 6);
      benchmark::DoNotOptimize(out.data());
    });
  }
  return cached[kind];
}

double ZlibUnpackSeconds(int kind) {
  static double cached[4] = {};
  if (!cached[kind]) {
    FixtureBytes packed = ZlibPacked(Block(kind));
    FixtureBytes out(kBlock);
    cached[kind] = SecondsPerCall([&] {
      uLongf n = kBlock;
      uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
      benchmark::DoNotOptimize(out.data());
    });
  }
  return cached[kind];
}

void Report(benchmark::State& state, double zlibSeconds, double packedSize, double elapsedSeconds) {
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(KindName(int(state.range(0))));
  state.counters["ratio"] = packedSize / kBlock;
  state.counters["vs_zlib"] = zlibSeconds / (elapsedSeconds / double(state.iterations()));
}

void BM_ZblkPack(benchmark::State& state, int type) {
  int kind = int(state.range(0));
  const FixtureBytes& src = Block(kind);
  FixtureBytes out(Zblk_MaxPackedSize(kBlock, type));
  double zlib = ZlibPackSeconds(kind);
  uint32_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    n = uint32_t(out.size());
    Zblk_Compress(out.data(), &n, src.data(), kBlock, type, 0);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, zlib, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_ZblkUnpack(benchmark::State& state, int type) {
  int kind = int(state.range(0));
  FixtureBytes packed = ZblkPacked(Block(kind), type);
  FixtureBytes out(kBlock);
  double zlib = ZlibUnpackSeconds(kind);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Zblk_Decompress(out.data(), kBlock, packed.data(), uint32_t(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, zlib, double(packed.size()), std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void BM_ZlibCompress6(benchmark::State& state) {
  const FixtureBytes& src = Block(int(state.range(0)));
  FixtureBytes out(compressBound(kBlock));
  uLongf n = 0;
  for (auto _ : state) {
    n = uLongf(out.size());
    compress2(out.data(), &n, src.data(), kBlock, 6);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(KindName(int(state.range(0))));
  state.counters["ratio"] = double(n) / kBlock;
}

void BM_ZlibUncompress(benchmark::State& state) {
  FixtureBytes packed = ZlibPacked(Block(int(state.range(0))));
  FixtureBytes out(kBlock);
  for (auto _ : state) {
    uLongf n = kBlock;
    uncompress(out.data(), &n, packed.data(), uLong(packed.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(KindName(int(state.range(0))));
}

void Kinds(benchmark::internal::Benchmark* b) {
  for (int k : {kText, kBinary, kRepetitive, kImage}) b->Arg(k);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ZblkPack, lz77, ZBLK_PACK_LZ77)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkPack, zlib, ZBLK_PACK_ZLIB)->Apply(Kinds);
BENCHMARK(BM_ZlibCompress6)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkUnpack, lz77, ZBLK_PACK_LZ77)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkUnpack, zlib, ZBLK_PACK_ZLIB)->Apply(Kinds);
BENCHMARK(BM_ZlibUncompress)->Apply(Kinds);
