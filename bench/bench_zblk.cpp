// ZBLK blocks of 64 KB against zlib on the same bytes, side by side (bench/side_by_side.h).
// Unpacking: Zblk_Decompress of a whole block (header, checksum, decoder) against zlib's
// uncompress of the same bytes packed at level 6; both results are checked against the
// original first. Packing: Zblk_Compress against zlib's compress2 at level 6. "ratio" is the
// packed size over the unpacked size of our side.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

#include "bench/side_by_side.h"
#include "foundation/zblk.h"
#include "tests/support/archive_builder.h"

namespace {

// Times packing and unpacking of six kinds of 64 KB block, for two ZBLK pack types, against zlib
// at level 6. The benchmark argument picks the kind and the captured value picks the pack type.
// Each benchmark first runs both sides once and stops with an error if a call fails or a ZBLK
// round trip does not restore the source; only then are the same lambdas timed.
constexpr uint32_t kBlock = 65536;

// The values index the tables in Block and KindName, so all three must keep the same order.
enum Kind { kText, kBinary, kRepetitive, kImage, kRuns, kRandom };

// The blocks are built once, on the first call, and every later benchmark shares them by
// reference.
const FixtureBytes& Block(int kind) {
  static const FixtureBytes blocks[] = {Fixture_SampleText(kBlock, 11), Fixture_SampleBinary(kBlock, 12),
                                        Fixture_SampleRepetitive(kBlock), Fixture_SampleImage(kBlock),
                                        Fixture_SampleRuns(kBlock, 13),   Fixture_Random(kBlock, 14)};
  return blocks[kind];
}

const char* KindName(int kind) {
  static const char* const names[] = {"text", "binary", "repetitive", "image", "runs", "random"};
  return names[kind];
}

FixtureBytes ZlibPacked(const FixtureBytes& src) {
  // compress2 takes the capacity in n and leaves the packed size there, hence the resize
  // afterwards.
  uLongf n = compressBound(uLong(src.size()));
  FixtureBytes out(n);
  compress2(out.data(), &n, src.data(), uLong(src.size()), 6);
  out.resize(n);
  return out;
}

FixtureBytes ZblkPacked(const FixtureBytes& src, int type) {
  FixtureBytes out(Zblk_MaxPackedSize(src.size(), type));
  uint32_t n = uint32_t(out.size());
  // The result is not checked here; a bad block shows up when the caller unpacks it and compares.
  Zblk_Compress(out.data(), &n, src.data(), uint32_t(src.size()), type, 0);
  out.resize(n);
  return out;
}

void BM_ZblkUnpackVsInflate(benchmark::State& state, int type) {
  const int kind = int(state.range(0));
  const FixtureBytes& src = Block(kind);
  const FixtureBytes ours = ZblkPacked(src, type), theirs = ZlibPacked(src);
  FixtureBytes a(kBlock), b(kBlock);
  const auto unpack = [&] { return Zblk_Decompress(a.data(), kBlock, ours.data(), uint32_t(ours.size())); };
  const auto inflate = [&] {
    // Reset on each call, since uncompress replaces the capacity with the length it wrote.
    uLongf n = kBlock;
    return uncompress(b.data(), &n, theirs.data(), uLong(theirs.size()));
  };
  if (unpack() != ZBLKERR_OK || inflate() != Z_OK || a != src || b != src)
    return state.SkipWithError("a side did not restore the block");
  bench::SideBySide(state, unpack, inflate);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(KindName(kind));
  state.counters["ratio"] = double(ours.size()) / kBlock;
}

void BM_ZblkPackVsDeflate(benchmark::State& state, int type) {
  const int kind = int(state.range(0));
  const FixtureBytes& src = Block(kind);
  FixtureBytes a(Zblk_MaxPackedSize(kBlock, type)), b(compressBound(kBlock));
  uint32_t n = 0;
  const auto pack = [&] {
    // n lives outside the lambda so the check and the ratio can read the packed size. Each call
    // must restore the full capacity first, or the next pack would be offered only the previous
    // packed size.
    n = uint32_t(a.size());
    return Zblk_Compress(a.data(), &n, src.data(), kBlock, type, 0);
  };
  const auto deflate = [&] {
    uLongf m = uLongf(b.size());
    return compress2(b.data(), &m, src.data(), kBlock, 6);
  };
  FixtureBytes back(kBlock);
  // The order matters: pack has to run before Zblk_Decompress reads a and n.
  if (pack() != ZBLKERR_OK || deflate() != Z_OK || Zblk_Decompress(back.data(), kBlock, a.data(), n) != ZBLKERR_OK ||
      back != src)
    return state.SkipWithError("a side did not pack the block");
  bench::SideBySide(state, pack, deflate, 9);
  state.SetBytesProcessed(int64_t(state.iterations()) * kBlock);
  state.SetLabel(KindName(kind));
  state.counters["ratio"] = double(n) / kBlock;
}

// Adds one run per kind, so the four registrations below give 4 * 6 = 24 benchmarks.
void Kinds(benchmark::internal::Benchmark* b) {
  for (int k : {kText, kBinary, kRepetitive, kImage, kRuns, kRandom}) b->Arg(k);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ZblkUnpackVsInflate, lz77, ZBLK_PACK_LZ77)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkUnpackVsInflate, zlib, ZBLK_PACK_ZLIB)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkPackVsDeflate, lz77, ZBLK_PACK_LZ77)->Apply(Kinds);
BENCHMARK_CAPTURE(BM_ZblkPackVsDeflate, zlib, ZBLK_PACK_ZLIB)->Apply(Kinds);
