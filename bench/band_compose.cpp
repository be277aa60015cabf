// The band compositor against the plain composition of the same layers, measured in the
// same run: an 800x600 frame of six full-frame layers (an opaque copy, then alpha, screen,
// multiply, lighten and darken layers with transparent, opaque and translucent stretches)
// and a 200x300 sprite on top. Timed through the compositor: a full redraw, an unchanged
// frame, and a frame in which only the sprite moved; and a screen frame during a cross
// fade, a rule fade and a colour fade. BM_Ratios prints each against the plain
// composition.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/VekGraphicLib.h"

using namespace vek;

namespace {

constexpr int kW = 800, kH = 600, kLayers = 6, kSpriteW = 200, kSpriteH = 300;
const uint8_t kModes[kLayers] = {kBlendCopy,     kBlendAlpha,   kBlendScreen,
                                 kBlendMultiply, kBlendLighten, kBlendDarken};

uint32_t LayerPixel(int layer, int x, int y) {
  uint32_t r = (x * 3 + layer * 40) & 0xFF, g = (y * 5 + layer * 20) & 0xFF,
           b = (x + y + layer * 60) & 0xFF;
  uint32_t a = 255;
  if (layer > 0) {
    int band = (x / 100 + y / 75 + layer) % 4;
    a = band == 0 ? 0 : band == 1 ? 255 : (x + y) & 0xFF;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

struct Scene {
  TARGB8888 layers[kLayers];
  TARGB8888 sprite;
  TARGB8888 frame;
  Scene() {
    frame.SetSize(kW, kH);
    for (int l = 0; l < kLayers; ++l) {
      layers[l].SetSize(kW, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) layers[l].Row(y)[x] = LayerPixel(l, x, y);
      layers[l].UpdateHasAlpha();
    }
    sprite.SetSize(kSpriteW, kSpriteH);
    for (int y = 0; y < kSpriteH; ++y)
      for (int x = 0; x < kSpriteW; ++x) sprite.Row(y)[x] = LayerPixel(7, x, y);
    sprite.UpdateHasAlpha();
  }
  void Queue(TARGB8888CellDraw& cd, float spriteX) const {
    for (int l = 0; l < kLayers; ++l)
      cd.AddDrawCommand(&layers[l], 255, 0, 0, 0, 0, kW, kH, l, 0, 0, 0xFFFFFF, kModes[l]);
    cd.AddDrawCommand(&sprite, 255, spriteX, 150, 0, 0, kSpriteW, kSpriteH, 10, 0, 0, 0xFFFFFF,
                      kBlendAlpha);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double plainNs = 0, fullNs = 0, stillNs = 0, spriteNs = 0, crossNs = 0, ruleNs = 0, colourNs = 0;

template <class F>
void Timed(benchmark::State& state, double& perIteration, F&& body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  perIteration = spent.count() / static_cast<double>(state.iterations());
}

void BM_PlainComposition(benchmark::State& state) {
  Scene& s = TheScene();
  Timed(state, plainNs, [&] {
    for (int l = 0; l < kLayers; ++l)
      s.layers[l].DrawTo(&s.frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255, kModes[l], 0, kH);
    s.sprite.DrawTo(&s.frame, 0, 300, 150, 0, 0, kSpriteW, kSpriteH, 0xFFFFFF, 255, kBlendAlpha, 0,
                    kH);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
}

void BM_BandsFullRedraw(benchmark::State& state) {
  Scene& s = TheScene();
  TARGB8888CellDraw cd;
  cd.SetTarget(&s.frame);
  Timed(state, fullNs, [&] {
    cd.Reset();
    s.Queue(cd, 300);
    cd.Render(0xFF000000u, false);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
}

void BM_BandsUnchanged(benchmark::State& state) {
  Scene& s = TheScene();
  TARGB8888CellDraw cd;
  cd.SetTarget(&s.frame);
  for (int i = 0; i < TARGB8888CellDraw::kRedrawFrames; ++i) {
    s.Queue(cd, 300);
    cd.Render(0xFF000000u, false);
  }
  Timed(state, stillNs, [&] {
    s.Queue(cd, 300);
    cd.Render(0xFF000000u, false);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
}

void BM_BandsMovingSprite(benchmark::State& state) {
  Scene& s = TheScene();
  TARGB8888CellDraw cd;
  cd.SetTarget(&s.frame);
  float x = 300;
  Timed(state, spriteNs, [&] {
    x = x == 300 ? 302 : 300;
    s.Queue(cd, x);
    cd.Render(0xFF000000u, false);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
}

// A screen frame as the interpreter runs it while the transition is under way.
void TransitionFrames(benchmark::State& state, double& perIteration, int kind) {
  Scene& s = TheScene();
  TVekGraphic g;
  g.Reset();
  s.Queue(g.Compositor(), 300);
  g.Render(false);
  g.Freeze();
  for (int y = 0; y < kH; ++y)  // a diagonal wipe as the rule
    for (int x = 0; x < kW; ++x)
      g.Frozen().Row(y)[x] = (g.Frozen().Row(y)[x] & 0xFFFFFFu) | ((x + y) / 6 & 0xFF) << 24;
  switch (kind) {
    case 0:
      g.StartFadeIn(1000000000);
      break;
    case 1:
      g.StartRuleFadeIn(1000000000, "");
      break;
    default:
      g.StartColorFade(1000000000, 0xFF204080u, 0);
      break;
  }
  g.Update(400000000);
  Timed(state, perIteration, [&] {
    g.Update(1);
    s.Queue(g.Compositor(), 300);
    g.Render(false);
    benchmark::DoNotOptimize(g.GetOutputBuffer()->Bits());
  });
}

void BM_CrossFadeFrame(benchmark::State& state) {
  TransitionFrames(state, crossNs, 0);
}
void BM_RuleFadeFrame(benchmark::State& state) {
  TransitionFrames(state, ruleNs, 1);
}
void BM_ColourFadeFrame(benchmark::State& state) {
  TransitionFrames(state, colourNs, 2);
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainNs);
  const struct {
    const char* name;
    double ns;
    const char* goal;
  } rows[] = {
      {"full redraw", fullNs, "<= 1.10"},     {"unchanged", stillNs, "<= 0.02"},
      {"moving sprite", spriteNs, "<= 0.15"}, {"cross fade", crossNs, "<= 2.00"},
      {"rule fade", ruleNs, "<= 2.00"},       {"colour fade", colourNs, "<= 2.00"},
  };
  std::printf("plain composition of %d layers and a %dx%d sprite: %.1f us\n", kLayers, kSpriteW,
              kSpriteH, plainNs / 1000);
  for (const auto& r : rows) {
    state.counters[r.name] = r.ns / plainNs;
    std::printf("  %-14s %9.1f us  ratio %.3f (goal %s)\n", r.name, r.ns / 1000, r.ns / plainNs,
                r.goal);
  }
}

}  // namespace

BENCHMARK(BM_PlainComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandsFullRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandsUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandsMovingSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossFadeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleFadeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourFadeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratios)->Iterations(1);
