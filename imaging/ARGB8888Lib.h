// The engine's one picture type: 32-bit pixels with alpha, a change stamp for the
// compositor and an alpha flag.
//
// Pixels are 0xAARRGGBB values (bytes B, G, R, A in memory), rows stored top-down,
// Stride() pixels apart. Alpha 0 is transparent, 255 opaque. A new or resized image is
// transparent black. An image without pixels has size 0 x 0 and every draw into it or
// from it is clipped away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace vek {

class TARGB8888;

// Float to 32-bit integer toward zero, saturating: NaN gives 0, out-of-range values
// the nearest 32-bit limit. Every coordinate that addresses a pixel goes through it.
int32_t Trunc(double x);

// Process-wide change counter (24 bits): answers the current value and advances it.
uint32_t NextChangeStamp();

// While set, every row loop of the picture operations touches only destination rows
// whose row number has the parity InterlaceField (0 or 1).
extern bool InterlaceEnabled;
extern int32_t InterlaceField;
void ToggleInterlaceField();

// Every live image, for diagnostics.
const std::unordered_set<const TARGB8888*>& LiveImages();

// The processor check of the start-up sequence.
bool HasMMX();

class TARGB8888 {
 public:
  // Larger sizes are refused: a script-driven size must not exhaust memory.
  static constexpr int32_t kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;

  TARGB8888();
  ~TARGB8888();
  TARGB8888(const TARGB8888&) = delete;
  TARGB8888& operator=(const TARGB8888&) = delete;

  // A new value whenever the pixels may have changed; the band compositor compares it.
  uint32_t ChangeStamp = 0;
  // True when some pixel has alpha below 255, or there are no pixels. It only decides
  // whether an alpha draw at full opacity may become a plain copy.
  bool HasAlpha = true;

  // Drops the pixels; new change stamp; HasAlpha true.
  void Clear();
  // Clear, then width x height transparent black pixels. A side <= 0 or beyond the caps
  // leaves the image empty and answers false.
  bool SetSize(int32_t width, int32_t height);
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  // Clear, then a copy of source's pixels and HasAlpha. Nothing when source is null.
  void Assign(const TARGB8888* source);
  // For owners that wrote pixels directly.
  void Changed() { ChangeStamp = NextChangeStamp(); }
  // HasAlpha := some pixel has alpha below 255 (true without pixels).
  void UpdateHasAlpha();

  // Row y (0 = top); valid for 0 <= y < GetHeight(). Rows are Stride() pixels apart.
  uint32_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }
  int32_t Stride() const { return width_; }
  // Bounds-checked single pixels: 0 outside, writes outside ignored.
  uint32_t Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t color);

 private:
  std::vector<uint32_t> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace vek
