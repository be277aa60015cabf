#include "sound/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vek {

TFFT::TFFT(int32_t n) {
  SetSize(n);
}

void TFFT::SetSize(int32_t n) {
  int32_t bits = 2;
  while ((int32_t{1} << bits) < n && bits < 16) ++bits;
  n_ = int32_t{1} << bits;
  const auto size = static_cast<size_t>(n_);
  sine_.resize(size * 3 / 4);
  for (size_t k = 0; k < sine_.size(); ++k)
    sine_[k] = static_cast<float>(std::sin(2 * std::numbers::pi * static_cast<double>(k) / n_));
  bitrev_.resize(size);
  for (int32_t i = 0; i < n_; ++i) {
    int32_t r = 0;
    for (int32_t b = 0; b < bits; ++b)
      if (i & (1 << b)) r |= 1 << (bits - 1 - b);
    bitrev_[static_cast<size_t>(i)] = r;
  }
  window_.resize(size);
  inverseWindow_.resize(size);
  for (int32_t i = 0; i < n_; ++i) {
    const auto centred = static_cast<float>(i - n_ / 2);
    const double w = 0.5 + 0.5 * std::cos(3.14159265 * double{centred} / n_);
    window_[static_cast<size_t>(i)] = static_cast<float>(w);
    inverseWindow_[static_cast<size_t>(i)] = static_cast<float>(1.0 / w);
  }
  x_.assign(size, 0.0f);
  y_.assign(size, 0.0f);
}

void TFFT::Transform(bool inverse) {
  for (int32_t i = 0; i < n_; ++i) {
    const int32_t r = bitrev_[static_cast<size_t>(i)];
    if (i < r) {
      std::swap(x_[static_cast<size_t>(i)], x_[static_cast<size_t>(r)]);
      std::swap(y_[static_cast<size_t>(i)], y_[static_cast<size_t>(r)]);
    }
  }
  const int32_t quarter = n_ / 4;
  for (int32_t k = 1; k < n_; k *= 2) {
    int32_t h = 0;
    const int32_t d = n_ / (2 * k);
    for (int32_t j = 0; j < k; ++j) {
      const float c = sine_[static_cast<size_t>(h + quarter)];
      const float s = inverse ? sine_[static_cast<size_t>(h)] : -sine_[static_cast<size_t>(h)];
      for (int32_t i = j; i < n_; i += 2 * k) {
        const auto a = static_cast<size_t>(i), m = static_cast<size_t>(i + k);
        const float dx = s * y_[m] + c * x_[m];
        const float dy = c * y_[m] - s * x_[m];
        x_[m] = x_[a] - dx;
        x_[a] = x_[a] + dx;
        y_[m] = y_[a] - dy;
        y_[a] = y_[a] + dy;
      }
      h += d;
    }
  }
}

void TFFT::Forward() {
  Transform(false);
  const float n = static_cast<float>(n_);
  for (size_t i = 0; i < x_.size(); ++i) {
    x_[i] /= n;
    y_[i] /= n;
  }
}

void TFFT::Inverse() {
  Transform(true);
}

void TFFT::ApplyWindow() {
  for (size_t i = 0; i < x_.size(); ++i) {
    x_[i] *= window_[i];
    y_[i] *= window_[i];
  }
}

void TFFT::RemoveWindow() {
  for (size_t i = 0; i < x_.size(); ++i) {
    x_[i] *= inverseWindow_[i];
    y_[i] *= inverseWindow_[i];
  }
}

void TFFT::ClampSamples() {
  for (size_t i = 0; i < x_.size(); ++i) {
    x_[i] = std::clamp(x_[i], -32767.0f, 32767.0f);
    y_[i] = std::clamp(y_[i], -32767.0f, 32767.0f);
  }
}

}  // namespace vek
