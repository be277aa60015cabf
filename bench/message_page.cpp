// A 400-character Japanese page laid out and drawn by a message window (codes, line-break
// rules, the page start, glyphs through font slot 0 at 24 pixels with a warm glyph cache),
// and again cold (every glyph rendered by FreeType), each against one full-frame
// composition measured in the same run: an 800x600 background copied and six full-frame
// layers drawn over it in the blend modes 2 to 7.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/MessageLib.h"
#include "platform/Sjis.h"

using namespace vek;

namespace {

constexpr int kW = 800, kH = 600, kLayers = 7;

const char8_t kPage[] =
    u8"　吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
    u8"じめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間と"
    u8"いうものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそう"
    u8"だ。この書生というのは時々我々を捕えて煮て食うという話である。しかしその当時は何とい"
    u8"う考もなかったから別段恐しいとも思わなかった。ただ彼の掌に載せられてスーと持ち上げら"
    u8"れた時何だかフワフワした感じがあったばかりである。掌の上で少し落ちついて書生の顔を見"
    u8"たのがいわゆる人間というものの見始であろう。この時妙なものだと思った感じが今でも残っ"
    u8"ている。第一毛をもって装飾されべきはずの顔がつるつるしてまるで薬缶だ。その後猫にもだ"
    u8"いぶ逢ったがこんな片輪には一度も出会わした事がない。のみならず顔の真中があまりに突起"
    u8"している。そうしてその穴の中から時々ぷうぷうと煙を吹く。どうも咽せぽくて実に弱った。"
    u8"これが人間の飲む煙草というものである事はようやくこの頃知った。";

// The first 400 characters, in Shift-JIS.
std::string Page() {
  const std::string sjis = Sjis(kPage);
  size_t i = 0;
  for (int chars = 0; chars < 400 && i < sjis.size(); ++chars)
    i += (static_cast<uint8_t>(sjis[i]) >= 0x81 && i + 1 < sjis.size()) ? 2 : 1;
  return sjis.substr(0, i);
}

struct Scene {
  TARGB8888 layers[kLayers];
  TARGB8888 frame;
  TARGB8888CellDraw cd;
  std::unique_ptr<TMessageLib> window;
  std::string page = "[s,24,24]" + Page();
  Scene() {
    InitializeAnimationUnit();
    frame.SetSize(kW, kH);
    for (int l = 0; l < kLayers; ++l) {
      layers[l].SetSize(kW, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t a = l == 0 ? 255 : (x / 80 + y / 60 + l) % 3 == 0 ? 0 : (x + y) & 0xFF;
          layers[l].Row(y)[x] = a << 24 | static_cast<uint32_t>((x * 3 + l * 50) & 0xFF) << 16 |
                                static_cast<uint32_t>((y * 5) & 0xFF) << 8 | 0x40;
        }
      layers[l].UpdateHasAlpha();
    }
    cd.SetTarget(&frame);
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

template <class F>
void Timed(benchmark::State& state, double& perIteration, F&& body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  perIteration = spent.count() / static_cast<double>(state.iterations());
}

void BM_FrameComposition(benchmark::State& state) {
  Scene& s = TheScene();
  Timed(state, frameNs, [&] {
    s.layers[0].CopyTo(&s.frame, 0, 0, 0, 0, kW, kH);
    for (int l = 1; l < kLayers; ++l)
      s.layers[l].DrawTo(&s.frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255,
                         static_cast<uint8_t>(kBlendAlpha + l - 1), 0, kH);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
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
