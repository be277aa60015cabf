#include "imaging/ARGB8888Lib.h"

#include <cmath>

#include "platform/CpuFeatures.h"

namespace vek {

namespace {
uint32_t changeCounter = 0;
}  // namespace

bool InterlaceEnabled = false;
int32_t InterlaceField = 0;

int32_t Trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(x);
}

uint32_t NextChangeStamp() {
  uint32_t stamp = changeCounter;
  changeCounter = (changeCounter + 1) & 0xFFFFFF;
  return stamp;
}

void ToggleInterlaceField() {
  InterlaceField = (InterlaceField + 1) & 1;
}

static std::unordered_set<const TARGB8888*>& LiveSet() {
  static auto* live = new std::unordered_set<const TARGB8888*>();
  return *live;
}

const std::unordered_set<const TARGB8888*>& LiveImages() {
  return LiveSet();
}

bool HasMMX() {
  return CpuHasMMX();
}

TARGB8888::TARGB8888() {
  Clear();
  LiveSet().insert(this);
}

TARGB8888::~TARGB8888() {
  LiveSet().erase(this);
}

void TARGB8888::Clear() {
  std::vector<uint32_t>().swap(pixels_);
  width_ = height_ = 0;
  ChangeStamp = NextChangeStamp();
  HasAlpha = true;
}

bool TARGB8888::SetSize(int32_t width, int32_t height) {
  Clear();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels)
    return false;
  pixels_.assign(static_cast<size_t>(width) * height, 0u);
  width_ = width;
  height_ = height;
  return true;
}

void TARGB8888::Assign(const TARGB8888* source) {
  if (!source || source == this) return;
  Clear();
  pixels_ = source->pixels_;
  width_ = source->width_;
  height_ = source->height_;
  HasAlpha = source->HasAlpha;
}

void TARGB8888::UpdateHasAlpha() {
  HasAlpha = true;
  if (pixels_.empty()) return;
  uint32_t all = 0xFFFFFFFFu;
  for (int32_t y = 0; y < height_; ++y) {
    const uint32_t* row = Row(y);
    for (int32_t x = 0; x < width_; ++x) all &= row[x];
    if ((all >> 24) != 0xFF) break;
  }
  HasAlpha = (all >> 24) != 0xFF;
}

uint32_t TARGB8888::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return Row(y)[x];
}

void TARGB8888::SetPixel(int32_t x, int32_t y, uint32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Row(y)[x] = color;
}

}  // namespace vek
