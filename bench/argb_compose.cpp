// The image operations at the frame size, each against a yardstick measured in the same
// run: every benchmark times all of its parts in every iteration, keeps each part's best
// time and prints its ratios once, from that one repetition.
//   frame       6 layers (a copy and 5 alpha layers) and one alpha layer, against pixman's
//               SRC + 5 x OVER and one OVER on the same (premultiplied) pixels
//   memory      one alpha layer against a plain read-modify-write pass, both rotating over
//               frames larger than the last-level cache: the memory-bandwidth floor
//   modes       each draw mode and each fill mode against the alpha layer
//   effects     each transition blend and colour effect against the alpha layer
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Lib.h"

using namespace vek;

namespace {

constexpr int kW = 800, kH = 600;
constexpr int kIterations = 40;

// Random colours under random alpha, so no pixel takes a shortcut (transparent or opaque).
void RandomLayer(TARGB8888& img, uint32_t seed) {
  std::mt19937 rng(seed);
  img.SetSize(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.Row(y)[x] = rng();
  img.UpdateHasAlpha();
}

void OpaqueLayer(TARGB8888& img, uint32_t seed) {
  RandomLayer(img, seed);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) img.Row(y)[x] |= 0xFF000000u;
  img.UpdateHasAlpha();
}

std::vector<uint32_t> Premultiplied(const TARGB8888& img) {
  std::vector<uint32_t> out(size_t{kW} * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t p = img.Row(y)[x], a = p >> 24;
      auto pm = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
      out[static_cast<size_t>(y) * kW + x] = a << 24 | pm(16) | pm(8) | pm(0);
    }
  return out;
}

void AlphaLayer(const TARGB8888& layer, TARGB8888& frame) {
  layer.DrawTo(&frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255, kBlendAlpha, 0, kH);
}

// Named parts, each timed once per iteration; the best time of each is kept.
struct TParts {
  std::vector<std::string> names;
  std::vector<std::function<void()>> bodies;
  std::vector<double> bestUs;

  void Add(std::string name, std::function<void()> body) {
    names.push_back(std::move(name));
    bodies.push_back(std::move(body));
    bestUs.push_back(1e300);
  }
  void Run(benchmark::State& state) {
    for (auto _ : state)
      for (size_t i = 0; i < bodies.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        bodies[i]();
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        bestUs[i] = std::min(bestUs[i], spent.count());
      }
  }
  double Us(const std::string& name) const {
    return bestUs[std::find(names.begin(), names.end(), name) - names.begin()];
  }
  // Prints "what: a us / b us = ratio (goal)" and reports it as a counter.
  void Ratio(benchmark::State& state, const std::string& part, const std::string& reference,
             double goal) const {
    const double ratio = Us(part) / Us(reference);
    std::printf("  %-34s %9.1f us / %-26s %9.1f us = %5.2f", part.c_str(), Us(part),
                reference.c_str(), Us(reference), ratio);
    if (goal > 0)
      std::printf("  (goal <= %.2f%s)\n", goal, ratio <= goal ? "" : ", missed");
    else
      std::printf("\n");
    std::string counter = part;
    counter.append(" / ").append(reference);
    state.counters[counter] = ratio;
  }
};

struct TPixmanImage {
  pixman_image_t* image;
  explicit TPixmanImage(uint32_t* bits)
      : image(pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, bits, kW * 4)) {}
  ~TPixmanImage() { pixman_image_unref(image); }
};

void Composite(pixman_op_t op, const TPixmanImage& src, const TPixmanImage& dst) {
  pixman_image_composite32(op, src.image, nullptr, dst.image, 0, 0, 0, 0, 0, 0, kW, kH);
}

void BM_Frame(benchmark::State& state) {
  constexpr int kLayers = 5;
  TARGB8888 background, layers[kLayers], frame;
  OpaqueLayer(background, 1);
  for (int l = 0; l < kLayers; ++l) RandomLayer(layers[l], 10 + l);
  frame.SetSize(kW, kH);
  std::vector<uint32_t> pmBackground = Premultiplied(background), pmFrame(size_t{kW} * kH);
  std::vector<std::vector<uint32_t>> pmLayers;
  for (const auto& l : layers) pmLayers.push_back(Premultiplied(l));
  TPixmanImage pixBackground(pmBackground.data()), pixFrame(pmFrame.data());
  std::vector<std::unique_ptr<TPixmanImage>> pixLayers;
  for (auto& l : pmLayers) pixLayers.push_back(std::make_unique<TPixmanImage>(l.data()));

  TParts parts;
  parts.Add("6-layer frame", [&] {
    background.CopyTo(&frame, 0, 0, 0, 0, kW, kH);
    for (const auto& l : layers) AlphaLayer(l, frame);
    benchmark::DoNotOptimize(frame.Bits());
  });
  parts.Add("pixman SRC + 5 x OVER", [&] {
    Composite(PIXMAN_OP_SRC, pixBackground, pixFrame);
    for (const auto& l : pixLayers) Composite(PIXMAN_OP_OVER, *l, pixFrame);
    benchmark::DoNotOptimize(pmFrame.data());
  });
  parts.Add("one alpha layer", [&] {
    AlphaLayer(layers[0], frame);
    benchmark::DoNotOptimize(frame.Bits());
  });
  parts.Add("pixman OVER", [&] {
    Composite(PIXMAN_OP_OVER, *pixLayers[0], pixFrame);
    benchmark::DoNotOptimize(pmFrame.data());
  });
  // The same layer through each kernel set's rows, for comparison.
  for (const blend::TRowKernels* set :
       {&blend::ScalarKernels(), blend::Sse2Kernels(), blend::Avx2Kernels()}) {
    if (!set) continue;
    parts.Add(std::string("one alpha layer, ") + set->name + " rows", [&frame, &layers, set] {
      for (int y = 0; y < kH; ++y)
        set->blendRow(kBlendAlpha, layers[0].Row(y), frame.Row(y), kW, blend::TModulation{});
      benchmark::DoNotOptimize(frame.Bits());
    });
  }
  parts.Run(state);
  std::printf("frame %dx%d, %s kernels\n", kW, kH, blend::Kernels().name);
  parts.Ratio(state, "6-layer frame", "pixman SRC + 5 x OVER", 0.6);
  parts.Ratio(state, "one alpha layer", "pixman OVER", 0);
  for (size_t i = 4; i < parts.names.size(); ++i)
    parts.Ratio(state, parts.names[i], "one alpha layer", 0);
}

void BM_MemoryFloor(benchmark::State& state) {
  // One core reaches only its own share of the last-level cache (32 to 96 MB on these
  // processors, whatever the system reports for all of them together): 256 MB is past it.
  constexpr size_t kWorkingSet = size_t{256} << 20;
  constexpr size_t kFrameBytes = size_t{kW} * kH * 4;
  const int pairs = static_cast<int>(kWorkingSet / (2 * kFrameBytes));
  std::vector<std::unique_ptr<TARGB8888>> layers, frames;
  for (int i = 0; i < pairs; ++i) {
    layers.push_back(std::make_unique<TARGB8888>());
    RandomLayer(*layers.back(), 100 + i);
    frames.push_back(std::make_unique<TARGB8888>());
    OpaqueLayer(*frames.back(), 500 + i);
  }
  int next = 0;
  auto pick = [&] {
    next = (next + 1) % pairs;
    return next;
  };
  TParts parts;
  parts.Add("one alpha layer from memory", [&] {
    const int i = pick();
    AlphaLayer(*layers[i], *frames[i]);
    benchmark::DoNotOptimize(frames[i]->Bits());
  });
  parts.Add("read-modify-write pass", [&] {
    const int i = pick();
    const uint32_t* s = layers[i]->Bits();
    uint32_t* d = frames[i]->Bits();
    for (size_t p = 0; p < size_t{kW} * kH; ++p) d[p] ^= s[p];
    benchmark::DoNotOptimize(d);
  });
  parts.Run(state);
  std::printf("frame %dx%d rotating over %d frame pairs (%zu MB)\n", kW, kH, pairs,
              kWorkingSet >> 20);
  parts.Ratio(state, "one alpha layer from memory", "read-modify-write pass", 1.3);
}

std::string Named(const char* format, const char* mode) {
  char name[64];
  std::snprintf(name, sizeof name, format, mode);
  return name;
}

void BM_Modes(benchmark::State& state) {
  TARGB8888 layer, frame, base;
  RandomLayer(layer, 2);
  OpaqueLayer(base, 3);
  frame.SetSize(kW, kH);
  const char* names[] = {"",         "copy",       "alpha",   "screen",
                         "multiply", "difference", "lighten", "darken"};
  // Tinted: a tint, an opacity below 255 and an add colour, the modulation's longest path.
  auto tinted = [&](uint8_t mode) {
    layer.DrawTo(&frame, 0x102030, 0, 0, 0, 0, kW, kH, 0xC08040, 200, mode, 0, kH);
    benchmark::DoNotOptimize(frame.Bits());
  };
  TParts parts;
  parts.Add("one alpha layer", [&] {
    AlphaLayer(layer, frame);
    benchmark::DoNotOptimize(frame.Bits());
  });
  parts.Add("one alpha layer tinted", [&] { tinted(kBlendAlpha); });
  for (uint8_t mode = 1; mode <= 7; ++mode) {
    parts.Add(Named("draw %s", names[mode]), [&, mode] {
      base.CopyTo(&frame, 0, 0, 0, 0, kW, 1);  // keeps the frame from settling
      layer.DrawTo(&frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255, mode, 0, kH);
      benchmark::DoNotOptimize(frame.Bits());
    });
    parts.Add(Named("draw %s tinted", names[mode]), [&, mode] { tinted(mode); });
    parts.Add(Named("fill %s", names[mode]), [&, mode] {
      frame.FillRectBlend(0x80C08040, mode, 0, 0, kW, kH, 0, kH);
      benchmark::DoNotOptimize(frame.Bits());
    });
  }
  parts.Run(state);
  std::printf("draw modes and fills, frame %dx%d, %s kernels\n", kW, kH, blend::Kernels().name);
  for (size_t i = 2; i < parts.names.size(); ++i) {
    const bool isTinted = parts.names[i].find("tinted") != std::string::npos;
    parts.Ratio(state, parts.names[i], isTinted ? "one alpha layer tinted" : "one alpha layer",
                1.2);
  }
}

void BM_Effects(benchmark::State& state) {
  TARGB8888 a, b, layer, frame;
  RandomLayer(a, 4);
  RandomLayer(b, 5);
  RandomLayer(layer, 6);
  OpaqueLayer(frame, 7);
  TParts parts;
  parts.Add("one alpha layer", [&] {
    AlphaLayer(layer, frame);
    benchmark::DoNotOptimize(frame.Bits());
  });
  parts.Add("CrossFadeTo", [&] { a.CrossFadeTo(&frame, &b, 0, 0, 0, 0, kW, kH, 100); });
  parts.Add("RuleFadeTo", [&] { a.RuleFadeTo(&frame, &b, 0, 0, 0, 0, kW, kH, 100); });
  parts.Add("ColorFadeTo", [&] { a.ColorFadeTo(&frame, 0x80204060, 0, 0, kW, kH); });
  parts.Add("AddColorTo", [&] { a.AddColorTo(&frame, 0x80204060, 0, 0, kW, kH); });
  parts.Add("NegativeTo", [&] { a.NegativeTo(&frame, 0xC0FFFFFF, 0, 0, kW, kH); });
  parts.Add("ScaleBrightnessTo", [&] { a.ScaleBrightnessTo(&frame, 0x80808080, 0, 0, kW, kH); });
  parts.Add("HalfBlendTo", [&] { a.HalfBlendTo(&frame, 0, 0, 0, 0, kW, kH); });
  parts.Run(state);
  benchmark::DoNotOptimize(frame.Bits());
  std::printf("transition blends and colour effects, frame %dx%d, %s kernels\n", kW, kH,
              blend::Kernels().name);
  for (size_t i = 1; i < parts.names.size(); ++i)
    parts.Ratio(state, parts.names[i], "one alpha layer", 1.5);
}

}  // namespace

BENCHMARK(BM_Frame)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFloor)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Modes)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Effects)->Iterations(kIterations)->Unit(benchmark::kMillisecond);
