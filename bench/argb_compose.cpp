// One 800x600 frame composed from full-frame layers: a copied background, then one layer
// in each of the blend modes alpha, screen, multiply, difference, lighten and darken.
// The same composition is timed through pixman (its matching separable operators, and
// as plain alpha-over), and against a memcpy of the frame; BM_Ratios reports the ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/ARGB8888Lib.h"

using namespace vek;

namespace {

constexpr int kW = 800, kH = 600, kLayers = 7;
const uint8_t kModes[kLayers] = {kBlendCopy,       kBlendAlpha,   kBlendScreen, kBlendMultiply,
                                 kBlendDifference, kBlendLighten, kBlendDarken};
const pixman_op_t kPixmanModes[kLayers] = {
    PIXMAN_OP_SRC,        PIXMAN_OP_OVER,    PIXMAN_OP_SCREEN, PIXMAN_OP_MULTIPLY,
    PIXMAN_OP_DIFFERENCE, PIXMAN_OP_LIGHTEN, PIXMAN_OP_DARKEN};

// Layer pixels: a colour pattern under an alpha that has transparent, opaque and
// translucent stretches, as sprites over a scene do.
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
  TARGB8888 frame;
  std::vector<uint32_t> premultiplied[kLayers];
  std::vector<uint32_t> pixmanFrame;
  Scene() {
    frame.SetSize(kW, kH);
    pixmanFrame.assign(size_t{kW} * kH, 0);
    for (int l = 0; l < kLayers; ++l) {
      layers[l].SetSize(kW, kH);
      premultiplied[l].resize(size_t{kW} * kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint32_t p = LayerPixel(l, x, y), a = p >> 24;
          layers[l].Row(y)[x] = p;
          auto pm = [&](int shift) { return (((p >> shift) & 0xFF) * a / 255) << shift; };
          premultiplied[l][static_cast<size_t>(y) * kW + x] = a << 24 | pm(16) | pm(8) | pm(0);
        }
      layers[l].UpdateHasAlpha();
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double oursNs = 0, pixmanModesNs = 0, pixmanOverNs = 0, memcpyNs = 0;

template <class F>
void Timed(benchmark::State& state, double& perIteration, F&& body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  perIteration = spent.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

void BM_OurCompose(benchmark::State& state) {
  Scene& s = TheScene();
  Timed(state, oursNs, [&] {
    for (int l = 0; l < kLayers; ++l)
      s.layers[l].DrawTo(&s.frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255, kModes[l], 0, kH);
    benchmark::DoNotOptimize(s.frame.Bits());
  });
}

void PixmanCompose(benchmark::State& state, double& perIteration, bool matchingModes) {
  Scene& s = TheScene();
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s.pixmanFrame.data(), kW * 4);
  pixman_image_t* src[kLayers];
  for (int l = 0; l < kLayers; ++l)
    src[l] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, s.premultiplied[l].data(), kW * 4);
  Timed(state, perIteration, [&] {
    for (int l = 0; l < kLayers; ++l) {
      pixman_op_t op = matchingModes ? kPixmanModes[l] : l == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
      pixman_image_composite32(op, src[l], nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    }
    benchmark::DoNotOptimize(s.pixmanFrame.data());
  });
  for (auto* img : src) pixman_image_unref(img);
  pixman_image_unref(dst);
}

void BM_PixmanMatchingModes(benchmark::State& state) {
  PixmanCompose(state, pixmanModesNs, true);
}
void BM_PixmanAlphaOver(benchmark::State& state) {
  PixmanCompose(state, pixmanOverNs, false);
}

void BM_FrameMemcpy(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<uint32_t> out(size_t{kW} * kH);
  Timed(state, memcpyNs, [&] {
    std::memcpy(out.data(), s.layers[0].Bits(), out.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(oursNs);
  state.counters["ours_us"] = oursNs / 1000;
  state.counters["pixman_modes_us"] = pixmanModesNs / 1000;
  state.counters["pixman_over_us"] = pixmanOverNs / 1000;
  state.counters["memcpy_us"] = memcpyNs / 1000;
  state.counters["ours/pixman_modes"] = oursNs / pixmanModesNs;
  state.counters["ours/pixman_over"] = oursNs / pixmanOverNs;
  state.counters["ours/memcpy"] = oursNs / memcpyNs;
  std::printf(
      "frame of %d layers: ours %.1f us, pixman (matching modes) %.1f us, pixman (alpha-over) "
      "%.1f us, memcpy %.1f us; ours/pixman %.2f and %.2f, ours/memcpy %.1f\n",
      kLayers, oursNs / 1000, pixmanModesNs / 1000, pixmanOverNs / 1000, memcpyNs / 1000,
      oursNs / pixmanModesNs, oursNs / pixmanOverNs, oursNs / memcpyNs);
}

}  // namespace

BENCHMARK(BM_OurCompose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanMatchingModes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanAlphaOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ratios)->Iterations(1);
