/*
 * Transforms a block of complex samples in place, with x_ as the real part and y_ as the imaginary
 * part. SetSize builds the tables and clears the samples; Transform then puts the samples in
 * bit-reversed order and merges spans of 1, 2, 4 and so on until one covers the block. Forward
 * divides by n, so Forward followed by Inverse gives the input back apart from rounding.
 */
#include "sound/FFTLib.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vek {
namespace {

void Butterflies(float* __restrict xa, float* __restrict ya, float* __restrict xm,
                 float* __restrict ym, const float* __restrict cs, const float* __restrict ss,
                 int32_t k) {
  for (int32_t j = 0; j < k; ++j) {
    const float c = cs[j], sn = ss[j];
    const float dx = sn * ym[j] + c * xm[j];
    const float dy = c * ym[j] - sn * xm[j];
    // xm is written before xa, and ym before ya, because both results need the old xa and ya.
    xm[j] = xa[j] - dx;
    xa[j] = xa[j] + dx;
    ym[j] = ya[j] - dy;
    ya[j] = ya[j] + dy;
  }
}

}  // namespace

TFFT::TFFT(int32_t n) {
  SetSize(n);
}

void TFFT::SetSize(int32_t n) {
  // Rounds up to a power of two from 4 to 65536: 1000 becomes 1024, and 0 becomes 4.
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
    // With n = 8, index 1 (001) maps to 4 (100) and 3 (011) to 6 (110).
    bitrev_[static_cast<size_t>(i)] = r;
  }
  window_.resize(size);
  inverseWindow_.resize(size);
  for (int32_t i = 0; i < n_; ++i) {
    const auto centred = static_cast<float>(i - n_ / 2);
    // The angle stays within a quarter turn of zero, so w runs from 0.5 at the edge to 1 in the
    // middle and its inverse stays at about 2 or less.
    const double w = 0.5 + 0.5 * std::cos(3.14159265 * double{centred} / n_);
    window_[static_cast<size_t>(i)] = static_cast<float>(w);
    inverseWindow_[static_cast<size_t>(i)] = static_cast<float>(1.0 / w);
  }
  // Stage k (1, 2, 4...) keeps its k twiddles at [k, 2k): entry h = j * n / 2k of
  // the sine table for the sine, h + n/4 for the cosine.
  stageCos_.assign(size, 0.0f);
  stageSin_.assign(size, 0.0f);
  stageNegSin_.assign(size, 0.0f);
  for (int32_t k = 1; k < n_; k *= 2)
    for (int32_t j = 0; j < k; ++j) {
      // With n = 8, k = 2 and j = 1, h is 2: sine 1 from entry 2, cosine 0 from entry 4, both
      // stored at index 3.
      const auto h = static_cast<size_t>(j * (n_ / (2 * k)));
      const auto at = static_cast<size_t>(k + j);
      stageCos_[at] = sine_[h + size / 4];
      stageSin_[at] = sine_[h];
      stageNegSin_[at] = -sine_[h];
    }
  x_.assign(size, 0.0f);
  y_.assign(size, 0.0f);
}

void TFFT::Transform(bool inverse) {
  for (int32_t i = 0; i < n_; ++i) {
    const int32_t r = bitrev_[static_cast<size_t>(i)];
    // Swapping only when i < r handles each pair once; a second swap would undo the first.
    if (i < r) {
      std::swap(x_[static_cast<size_t>(i)], x_[static_cast<size_t>(r)]);
      std::swap(y_[static_cast<size_t>(i)], y_[static_cast<size_t>(r)]);
    }
  }
  // Butterflies of one span run over consecutive j, with the twiddles of the stage
  // laid out in a row, so the inner loop vectorises; the arithmetic is unchanged.
  float* x = x_.data();
  float* y = y_.data();
  // The two directions differ only in the sign of the sine.
  const float* sines = inverse ? stageSin_.data() : stageNegSin_.data();
  for (int32_t k = 1; k < n_; k *= 2) {
    const float* cs = stageCos_.data() + k;
    const float* ss = sines + k;
    for (int32_t g = 0; g < n_; g += 2 * k)
      Butterflies(x + g, y + g, x + g + k, y + g + k, cs, ss, k);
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
