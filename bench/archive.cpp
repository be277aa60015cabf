// Byte-pair decoding speed and archive lookups by name, through the index and
// through the linear directory search.
#include <benchmark/benchmark.h>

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
  const std::string packed(BytePairEncode(std::make_unique<TMemoryStream>(text))->View());
  for (auto _ : state) {
    auto out = BytePairDecode(std::make_unique<TMemoryStream>(packed));
    benchmark::DoNotOptimize(out->Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BytePairDecode)->Arg(64 << 10)->Arg(4 << 20);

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
    i = (i + 7919) % a.names.size();
  }
}
BENCHMARK(BM_LookupThroughIndex);

void BM_LookupRepeatedName(benchmark::State& state) {
  Archive& a = SharedArchive();
  THashFilePack pack(a.base, true);
  for (auto _ : state) benchmark::DoNotOptimize(pack.Exists(a.names[1234]));
}
BENCHMARK(BM_LookupRepeatedName);

void BM_LookupLinearDirectory(benchmark::State& state) {
  Archive& a = SharedArchive();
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
    auto s = pack.OpenFile(a.names[i]);
    benchmark::DoNotOptimize(s.get());
    i = (i + 7919) % a.names.size();
  }
}
BENCHMARK(BM_OpenThroughIndex);

}  // namespace
