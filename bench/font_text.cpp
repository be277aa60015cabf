// A 400-character Japanese page drawn through font slot 0 (the installed face at 24
// pixels, quality 1) with a warm glyph cache, and again cold (every glyph rendered by
// FreeType), each against one full-frame composition measured in the same run: the
// frame of bench_argb_compose, an 800x600 background copied and six full-frame layers
// drawn over it in the blend modes 2 to 7. A lighter frame (background and two alpha
// layers) is reported beside it.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Sjis.h"

using namespace vek;
using namespace vek::bench;

namespace {

constexpr int kCell = 24, kPerLine = 25;

// The page as lines of kPerLine characters, in Shift-JIS.
std::vector<std::string> PageLines() {
  const std::string sjis = Sjis(kPassage);
  std::vector<std::string> lines;
  std::string line;
  int chars = 0, total = 0;
  for (size_t i = 0; i < sjis.size() && total < 400; ++total) {
    const size_t n = (static_cast<uint8_t>(sjis[i]) >= 0x81 && i + 1 < sjis.size()) ? 2 : 1;
    line.append(sjis, i, n);
    i += n;
    if (++chars == kPerLine) {
      lines.push_back(line);
      line.clear();
      chars = 0;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Scene {
  TComposeScene compose;
  TARGB8888 surface;
  std::vector<std::string> lines = PageLines();
  Scene() { surface.SetSize(kPerLine * kCell, 20 * kCell); }
  void DrawPage() {
    for (size_t i = 0; i < lines.size(); ++i)
      surface.DrawText(lines[i], kCell, kCell, 0, static_cast<int32_t>(i) * kCell, 0xFFFFFFFF, 0,
                       false);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double frameNs = 0, lightNs = 0, warmNs = 0, coldNs = 0;

void BM_FrameComposition(benchmark::State& state) {
  TComposeScene& s = TheScene().compose;
  Timed(state, frameNs, [&] { s.Compose(); });
}

void BM_LightFrame(benchmark::State& state) {
  TComposeScene& s = TheScene().compose;
  Timed(state, lightNs, [&] { s.Compose(2, true); });
}

void BM_PageWarm(benchmark::State& state) {
  Scene& s = TheScene();
  ResetFontSlots();
  s.DrawPage();
  Timed(state, warmNs, [&] {
    s.DrawPage();
    benchmark::DoNotOptimize(s.surface.Bits());
  });
}

void BM_PageCold(benchmark::State& state) {
  Scene& s = TheScene();
  Timed(state, coldNs, [&] {
    SystemFontCache().Clear();
    s.DrawPage();
    benchmark::DoNotOptimize(s.surface.Bits());
  });
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(frameNs);
  state.counters["warm/frame"] = warmNs / frameNs;
  state.counters["cold/frame"] = coldNs / frameNs;
  state.counters["warm/light_frame"] = warmNs / lightNs;
  std::printf(
      "400-character page: warm %.1f us, cold %.1f us; frame composition %.1f us (light frame "
      "%.1f us); warm/frame %.3f (target below 0.10), cold/frame %.2f, warm/light frame %.3f\n",
      warmNs / 1000, coldNs / 1000, frameNs / 1000, lightNs / 1000, warmNs / frameNs,
      coldNs / frameNs, warmNs / lightNs);
}

}  // namespace

BENCHMARK(BM_FrameComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratios)->Iterations(1);
