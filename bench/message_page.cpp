// A 400-character Japanese page laid out and drawn by a message window (codes, line-break
// rules, the page start, glyphs through font slot 0 at 24 pixels with a warm glyph cache),
// and again cold (every glyph rendered by FreeType), each against one full-frame
// composition measured in the same run: an 800x600 background copied and six full-frame
// layers drawn over it in the blend modes 2 to 7.
#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchKit.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/MessageLib.h"
#include "platform/Sjis.h"

using namespace vek;
using namespace vek::bench;

namespace {

// The first 400 characters, in Shift-JIS.
std::string Page() {
  const std::string sjis = Sjis(kPassage);
  size_t i = 0;
  for (int chars = 0; chars < 400 && i < sjis.size(); ++chars)
    i += (static_cast<uint8_t>(sjis[i]) >= 0x81 && i + 1 < sjis.size()) ? 2 : 1;
  return sjis.substr(0, i);
}

struct Scene {
  TComposeScene compose;
  TARGB8888CellDraw cd;
  std::unique_ptr<TMessageLib> window;
  std::string page = "[s,24,24]" + Page();
  Scene() {
    InitializeAnimationUnit();
    cd.SetTarget(&compose.frame);
    window = TImageLib::New<TMessageLib>(&cd, nullptr, nullptr);
    window->SetTextArea(0, 0, 620, 420);
    window->SetAutoScroll(true);
    window->Show();
  }
  void LayOutPage() {
    window->ClearPage();
    window->AddText(page);
    window->Flush();
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double frameNs = 0, warmNs = 0, coldNs = 0;

void BM_FrameComposition(benchmark::State& state) {
  TComposeScene& s = TheScene().compose;
  Timed(state, frameNs, [&] { s.Compose(); });
}

void BM_WindowPageWarm(benchmark::State& state) {
  Scene& s = TheScene();
  ResetFontSlots();
  s.LayOutPage();
  Timed(state, warmNs, [&] {
    s.LayOutPage();
    // Looking at the surface pays whatever the page clear still owes.
    benchmark::DoNotOptimize(s.window->Surface().Bits());
  });
}

void BM_WindowPageCold(benchmark::State& state) {
  Scene& s = TheScene();
  Timed(state, coldNs, [&] {
    SystemFontCache().Clear();
    s.LayOutPage();
    benchmark::DoNotOptimize(s.window->Surface().Bits());
  });
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(frameNs);
  state.counters["warm/frame"] = warmNs / frameNs;
  state.counters["cold/frame"] = coldNs / frameNs;
  std::printf(
      "message window, 400-character page: warm %.1f us, cold %.1f us; frame composition %.1f "
      "us; warm/frame %.3f (target below 0.10), cold/frame %.2f\n",
      warmNs / 1000, coldNs / 1000, frameNs / 1000, warmNs / frameNs, coldNs / frameNs);
}

}  // namespace

BENCHMARK(BM_FrameComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowPageWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowPageCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratios)->Iterations(1);
