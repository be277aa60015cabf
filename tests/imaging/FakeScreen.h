// A window canvas and a display that record what the presenters hand them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/ARGB8888Lib.h"
#include "imaging/DisplaySurface.h"

namespace vek::testing {

struct TCanvasCopy {
  int32_t X, Y, Width, Height;
  uint32_t First;  // the first pixel handed over
};

class TRecordingCanvas : public IWindowCanvas {
 public:
  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t /*stride*/) override {
    copies.push_back({x, y, width, height, pixels[0]});
  }
  std::vector<TCanvasCopy> copies;
};

// A 32-bit back buffer kept between frames; rows never written hold 0xEEEEEEEE. The log
// records the order of lock, unlock and present.
class TRecordingDisplay : public IDisplaySurface {
 public:
  TRecordingDisplay(int32_t w, int32_t h) : w_(w), h_(h), pixels(static_cast<size_t>(w) * h) {
    Wipe();
  }
  void Wipe() { std::fill(pixels.begin(), pixels.end(), 0xEEEEEEEEu); }
  bool HasBackBuffer() const override { return true; }
  bool LockBackBuffer(TSurfaceDesc& desc) override {
    log += "L";
    if (failLock) return false;
    desc.Width = w_;
    desc.Height = h_;
    desc.Pitch = w_ * 4;
    desc.Memory = reinterpret_cast<uint8_t*>(pixels.data());
    desc.BitCount = 32;
    desc.GreenMask = 0xFF00;
    return true;
  }
  void UnlockBackBuffer() override { log += "U"; }
  void Present() override { log += "P"; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * w_ + x]; }
  // Rows of which at least one pixel was written.
  int32_t WrittenRows() const {
    int32_t n = 0;
    for (int32_t y = 0; y < h_; ++y) n += At(0, y) != 0xEEEEEEEEu;
    return n;
  }

  bool failLock = false;
  std::string log;

 private:
  int32_t w_, h_;

 public:
  std::vector<uint32_t> pixels;
};

}  // namespace vek::testing
