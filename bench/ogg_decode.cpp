// Our whole-file decode against a plain library read loop over the same stream.
#include <benchmark/benchmark.h>

#include <chrono>

#include "sound/OggDataLib.h"
#include "sound/OggWuvorbisLib.h"
#include "tools/lib/OggWriter.h"

namespace {

// Written once, on the first call, and kept, so both decoders read the same bytes: 441000 frames
// make ten seconds at 44100 Hz.
const std::string& TenSeconds() {
  static const std::string ogg = [] {
    vek::tools::TOggToneSpec spec;
    spec.frames = 441000;
    spec.sweep = 100;
    return vek::tools::WriteOggTone(spec);
  }();
  return ogg;
}

// The clock covers making the memory stream as well as the decode; handing the samples to
// DoNotOptimize keeps the compiler from dropping the work.
double OursSeconds() {
  auto start = std::chrono::steady_clock::now();
  vek::TMemoryStream src(TenSeconds());
  auto pcm = vek::DecodeOggToPCM(&src);
  benchmark::DoNotOptimize(pcm->Memory());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainSeconds() {
  auto start = std::chrono::steady_clock::now();
  auto ref = vek::tools::DecodeOggReference(TenSeconds());
  benchmark::DoNotOptimize(ref.samples.data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_OggDecodeOurs(benchmark::State& state) {
  // The library is loaded ahead of the loop, so the iterations do not pay for it.
  vek::LoadVorbisDLL("DLL\\wuvorbis.dll");
  for (auto _ : state) OursSeconds();
}
BENCHMARK(BM_OggDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_OggDecodePlainLibrary(benchmark::State& state) {
  for (auto _ : state) PlainSeconds();
}
BENCHMARK(BM_OggDecodePlainLibrary)->Unit(benchmark::kMillisecond);

// Both in turn within one run; "ratio" is our time over the library's.
void BM_OggDecodeRatio(benchmark::State& state) {
  vek::LoadVorbisDLL("DLL\\wuvorbis.dll");
  double ours = 0, plain = 0;
  for (auto _ : state) {
    ours += OursSeconds();
    plain += PlainSeconds();
  }
  // The sums are in seconds: 0.5 s over 10 iterations gives a mean of 50 ms.
  state.counters["ours_ms"] = 1000 * ours / static_cast<double>(state.iterations());
  state.counters["plain_ms"] = 1000 * plain / static_cast<double>(state.iterations());
  // A ratio of the two sums, not a mean of each pass's ratio, so one odd short pass weighs little.
  state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_OggDecodeRatio)->Unit(benchmark::kMillisecond);

}  // namespace
