// The band compositor against the plain composition of the same layers, measured in the
// same run: an 800x600 frame of six full-frame layers (an opaque copy, then alpha, screen,
// multiply, lighten and darken layers with transparent, opaque and translucent stretches)
// and a 200x300 sprite on top. Timed through the compositor: a full redraw, an unchanged
// frame, and a frame in which only the sprite moved; and a screen frame during a cross
// fade, a rule fade and a colour fade. BM_Ratios prints each against the plain
// composition.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>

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

// Each workload draws one frame per call and keeps its state between calls.
struct Plain {
  void Frame() {
    Scene& s = TheScene();
    for (int l = 0; l < kLayers; ++l)
      s.layers[l].DrawTo(&s.frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255, kModes[l], 0, kH);
    s.sprite.DrawTo(&s.frame, 0, 300, 150, 0, 0, kSpriteW, kSpriteH, 0xFFFFFF, 255, kBlendAlpha, 0,
                    kH);
  }
};

struct Bands {
  enum Kind { kFull, kStill, kMoving } kind;
  TARGB8888 target;
  TARGB8888CellDraw cd;
  float x = 300;
  explicit Bands(Kind k) : kind(k) {
    target.SetSize(kW, kH);
    cd.SetTarget(&target);
  }
  void Frame() {
    if (kind == kFull) cd.Reset();
    if (kind == kMoving) x = x == 300 ? 302 : 300;
    TheScene().Queue(cd, x);
    cd.Render(0xFF000000u, false);
  }
};

// A screen frame as the interpreter runs it while a transition is under way.
struct Transition {
  TVekGraphic g;
  explicit Transition(int kind) {
    Scene& s = TheScene();
    g.Reset();
    s.Queue(g.Compositor(), 300);
    g.Render(false);
    g.Freeze();
    for (int y = 0; y < kH; ++y)  // a diagonal wipe as the rule
      for (int x = 0; x < kW; ++x)
        g.Frozen().Row(y)[x] = (g.Frozen().Row(y)[x] & 0xFFFFFFu) | ((x + y) / 6 & 0xFF) << 24;
    if (kind == 0)
      g.StartFadeIn(1000000000);
    else if (kind == 1)
      g.StartRuleFadeIn(1000000000, "");
    else
      g.StartColorFade(1000000000, 0xFF204080u, 0);
    g.Update(400000000);
  }
  void Frame() {
    g.Update(1);
    TheScene().Queue(g.Compositor(), 300);
    g.Render(false);
  }
};

struct Workloads {
  Plain plain;
  Bands full{Bands::kFull}, still{Bands::kStill}, moving{Bands::kMoving};
  Transition cross{0}, rule{1}, colour{2};
};

Workloads& TheWorkloads() {
  static Workloads w;
  return w;
}

template <class W>
void Run(benchmark::State& state, W& workload) {
  for (auto _ : state) {
    workload.Frame();
    benchmark::DoNotOptimize(&workload);
  }
}

void BM_PlainComposition(benchmark::State& state) {
  Run(state, TheWorkloads().plain);
}
void BM_BandsFullRedraw(benchmark::State& state) {
  Run(state, TheWorkloads().full);
}
void BM_BandsUnchanged(benchmark::State& state) {
  Run(state, TheWorkloads().still);
}
void BM_BandsMovingSprite(benchmark::State& state) {
  Run(state, TheWorkloads().moving);
}
void BM_CrossFadeFrame(benchmark::State& state) {
  Run(state, TheWorkloads().cross);
}
void BM_RuleFadeFrame(benchmark::State& state) {
  Run(state, TheWorkloads().rule);
}
void BM_ColourFadeFrame(benchmark::State& state) {
  Run(state, TheWorkloads().colour);
}

// Processor time per frame of a few frames, the least of many rounds in which every
// workload takes its turn, so that a busy machine slows the reference as much as the rest.
template <class W>
void Sample(W& workload, double& best) {
  constexpr int kFrames = 4;
  const std::clock_t start = std::clock();
  for (int i = 0; i < kFrames; ++i) workload.Frame();
  const double us = 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / kFrames;
  if (best == 0 || us < best) best = us;
}

void BM_Ratios(benchmark::State& state) {
  Workloads& w = TheWorkloads();
  double plain = 0, full = 0, still = 0, moving = 0, cross = 0, rule = 0, colour = 0;
  for (auto _ : state) {
    for (int round = 0; round < 40; ++round) {
      Sample(w.plain, plain);
      Sample(w.full, full);
      Sample(w.still, still);
      Sample(w.moving, moving);
      Sample(w.cross, cross);
      Sample(w.rule, rule);
      Sample(w.colour, colour);
    }
  }
  const struct {
    const char* name;
    double us;
    const char* goal;
  } rows[] = {
      {"full redraw", full, "<= 1.10"},     {"unchanged", still, "<= 0.02"},
      {"moving sprite", moving, "<= 0.25"}, {"cross fade", cross, "<= 2.00"},
      {"rule fade", rule, "<= 2.00"},       {"colour fade", colour, "<= 2.00"},
  };
  std::printf("plain composition of %d layers and a %dx%d sprite: %.1f us\n", kLayers, kSpriteW,
              kSpriteH, plain);
  // Of each band the sprite's rows cross, only the columns it left and reached are
  // composed again.
  int64_t area = 0;
  for (int b = 0; b < w.moving.cd.BandCount(); ++b) {
    const TBandRect r = w.moving.cd.ComposedRect(b);
    if (!r.Empty()) area += int64_t{r.X2 - r.X1} * (r.Y2 - r.Y1);
  }
  std::printf("  the moving sprite redraws %d of %d bands a frame, %.1f%% of the frame's pixels\n",
              w.moving.cd.RedrawnBandCount(), w.moving.cd.BandCount(),
              100.0 * static_cast<double>(area) / (kW * kH));
  for (const auto& r : rows) {
    state.counters[r.name] = r.us / plain;
    std::printf("  %-14s %9.1f us  ratio %.3f (goal %s)\n", r.name, r.us, r.us / plain, r.goal);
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
