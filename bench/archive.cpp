// Byte-pair decoding speed and archive lookups by name, through the index and
// through the linear directory search.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/uFilePack.h"
#include "foundation/uMiscCodec.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// The fixed seed gives the same text on every call, so runs stay comparable. The size is tested
// only before each round, so the result can pass it by up to 30 bytes: an 18-byte message and a
// 13-byte label added at one byte short.
std::string ScriptLikeText(size_t size) {
  std::mt19937 rng(42);
  std::string s;
  while (s.size() < size) {
    s += "\\msg,\"line " + std::to_string(rng() % 5000) + "\"\r\n";
    if (rng() % 4 == 0) s += "@@label_" + std::to_string(rng() % 300) + "\r\n";
  }
  return s;
}

void BM_BytePairDecode(benchmark::State& state) {
  const std::string text = ScriptLikeText(static_cast<size_t>(state.range(0)));
  // The encoder's stream is a temporary that dies with this statement, so the bytes behind its
  // view are copied into a string here.
  const std::string packed(BytePairEncode(std::make_unique<TMemoryStream>(text))->View());
  for (auto _ : state) {
    auto out = BytePairDecode(std::make_unique<TMemoryStream>(packed));
    benchmark::DoNotOptimize(out->Memory());
  }
  // Throughput counts the decoded text, not the smaller or larger packed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BytePairDecode)->Arg(64 << 10)->Arg(4 << 20);

// Both decoders in turn on the same text within one run; "ratio" is our time over
// zlib's inflate of the same data compressed at its default level.
void BM_BytePairVsInflate(benchmark::State& state) {
  const std::string text = ScriptLikeText(static_cast<size_t>(state.range(0)));
  const std::string packed(BytePairEncode(std::make_unique<TMemoryStream>(text))->View());
  // Starts as the worst-case capacity; compress then overwrites it with the real compressed
  // length, which uncompress needs below.
  uLongf deflatedSize = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> deflated(deflatedSize);
  compress(deflated.data(), &deflatedSize, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  std::vector<Bytef> inflated(text.size());
  using Clock = std::chrono::steady_clock;
  std::chrono::duration<double> ours{}, zlib{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    // The result lives until the end of the iteration, past t2, so freeing it counts for neither
    // decoder.
    auto out = BytePairDecode(std::make_unique<TMemoryStream>(packed));
    benchmark::DoNotOptimize(out->Memory());
    auto t1 = Clock::now();
    // uncompress reads this as the buffer's capacity and overwrites it with the length produced,
    // so it is set afresh each pass.
    uLongf size = static_cast<uLongf>(inflated.size());
    uncompress(inflated.data(), &size, deflated.data(), deflatedSize);
    benchmark::DoNotOptimize(inflated.data());
    auto t2 = Clock::now();
    ours += t1 - t0;
    zlib += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  // Decimal megabytes per second: 4194304 bytes decoded 100 times in 0.5 s give about 838.9.
  state.counters["ours_MBps"] = static_cast<double>(text.size()) * n / ours.count() / 1e6;
  state.counters["zlib_MBps"] = static_cast<double>(text.size()) * n / zlib.count() / 1e6;
  // Below 1 means the byte-pair decoder took less time than inflate.
  state.counters["ratio"] = ours.count() / zlib.count();
}
BENCHMARK(BM_BytePairVsInflate)->Arg(64 << 10)->Arg(4 << 20);

void BM_BytePairEncode(benchmark::State& state) {
  const std::string text = ScriptLikeText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    auto out = BytePairEncode(std::make_unique<TMemoryStream>(text));
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BytePairEncode)->Arg(64 << 10);

// An archive of many small entries, written once per run.
struct Archive {
  // Declared before base, which is built from it; members initialise in declaration order.
  TTempFolder folder{"bench"};
  std::filesystem::path base = folder / "data0";
  std::vector<std::string> names;
  Archive() {
    std::vector<tools::TPackEntry> entries;
    for (int i = 0; i < 5000; ++i) {
      names.push_back("system\\image\\picture_" + std::to_string(i) + ".png");
      entries.push_back({names.back(), "x"});
    }
    tools::WritePack(base, entries);
  }
};

// Built on the first call and then shared. Each benchmark calls this before its loop, so writing
// the archive is never timed.
Archive& SharedArchive() {
  static Archive archive;
  return archive;
}

void BM_LookupThroughIndex(benchmark::State& state) {
  Archive& a = SharedArchive();
  THashFilePack pack(a.base, true);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pack.Exists(a.names[i]));
    // 7919 shares no factor with 5000, so the steps 0, 2919, 838 and so on reach every name once
    // before any repeats.
    i = (i + 7919) % a.names.size();
  }
}
BENCHMARK(BM_LookupThroughIndex);

void BM_LookupRepeatedName(benchmark::State& state) {
  Archive& a = SharedArchive();
  THashFilePack pack(a.base, true);
  // One fixed name throughout, in contrast to the stride through all names above.
  for (auto _ : state) benchmark::DoNotOptimize(pack.Exists(a.names[1234]));
}
BENCHMARK(BM_LookupRepeatedName);

void BM_LookupLinearDirectory(benchmark::State& state) {
  Archive& a = SharedArchive();
  // Works on a copy of the path, turning "data0" into "data0.pack" and leaving the shared base as
  // it was.
  TFilePack pack(std::filesystem::path(a.base).replace_extension(".pack"), true);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pack.Exists(a.names[i]));
    i = (i + 7919) % a.names.size();
  }
}
BENCHMARK(BM_LookupLinearDirectory);

void BM_OpenThroughIndex(benchmark::State& state) {
  Archive& a = SharedArchive();
  THashFilePack pack(a.base, true);
  size_t i = 0;
  for (auto _ : state) {
    // The returned stream is released at the end of each iteration, so the time covers both
    // opening and closing an entry.
    auto s = pack.OpenFile(a.names[i]);
    benchmark::DoNotOptimize(s.get());
    i = (i + 7919) % a.names.size();
  }
}
BENCHMARK(BM_OpenThroughIndex);

}  // namespace
