/*
 * Shapes 16-bit stereo in place by scaling transform bins with band gains. The setters store a
 * target and a per-frame step, while ramps advance only inside Process, before each block's gains
 * are applied. binGain_ repeats current_ in bin order and has to be rewritten whenever current_
 * changes. History carries over between calls, so spans must arrive in playing order.
 */
#include "sound/OggEqualiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vek {
namespace {

// A gain from a script or a save may be anything; negative and NaN mean silence.
float SaneGain(float g) {
  return g > 0 ? g : 0.0f;
}

// Rounds to nearest, ties to even, for |v| <= 32767: adding 1.5 x 2^23 leaves no
// fraction bits, so the float addition itself rounds (and stays inline).
int16_t ToSample(float v) {
  // NaN has to go first: it would pass through the clamp, and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  constexpr float kMagic = 12582912.0f;
  const float shifted = std::clamp(v, -32767.0f, 32767.0f) + kMagic;
  return static_cast<int16_t>(shifted - kMagic);
}

}  // namespace

TOggEqualiser::TOggEqualiser() : fft_(kBands) {
  current_.fill(1.0f);
  target_.fill(1.0f);
  step_.fill(0.0f);
  binGain_.fill(1.0f);
}

// Even bands climb from bin 0 and odd ones descend from bin 255: bands 0, 1, 2, 3 give 0, 255, 1,
// 254, and bands 254 and 255 meet at 127 and 128.
int32_t TOggEqualiser::BinOfBand(int32_t band) {
  return band % 2 == 0 ? band / 2 : 255 - (band - 1) / 2;
}

void TOggEqualiser::SetBandGain(int32_t band, float gain) {
  FadeBandGain(band, gain, 0);
}

void TOggEqualiser::FadeBandGain(int32_t band, float gain, float seconds) {
  if (band < 0 || band >= kBands) return;
  const auto b = static_cast<size_t>(band);
  gain = SaneGain(gain);
  // Negated so that a NaN duration also takes the immediate path.
  if (!(seconds >= 0.001f)) {
    current_[b] = target_[b] = gain;
    step_[b] = 0;
  } else {
    target_[b] = gain;
    step_[b] = (target_[b] - current_[b]) / (seconds * 44100.0f);
    ramping_ = ramping_ || step_[b] != 0;
  }
  binGain_[static_cast<size_t>(BinOfBand(band))] = current_[b];
}

float TOggEqualiser::GetBandGain(int32_t band) const {
  return band >= 0 && band < kBands ? current_[static_cast<size_t>(band)] : 1.0f;
}

float TOggEqualiser::GetBandTarget(int32_t band) const {
  return band >= 0 && band < kBands ? target_[static_cast<size_t>(band)] : 1.0f;
}

float TOggEqualiser::Hermite(float p0, float p1, float p2, float p3, float t) {
  // In double, so that equal control values give exactly their value back.
  const double a = p1, b = p2, u = t;
  double m1 = double{p2} - p0, m2 = double{p3} - p1;
  if (p1 == p2) {
    m1 *= 0.25;
    m2 *= 0.25;
  }
  return static_cast<float>(a * (u - 1) * (u - 1) * (2 * u + 1) + b * u * u * (3 - 2 * u) +
                            m1 * u * (1 - u) * (1 - u) + m2 * (u - 1) * u * u);
}

void TOggEqualiser::SetEq(std::span<const float> values, float seconds) {
  const auto count = static_cast<int32_t>(values.size());
  if (count < 2) return;
  auto v = [&](int32_t i) { return values[static_cast<size_t>(std::clamp(i, 0, count - 1))]; };
  for (int32_t b = 0; b < kBands; ++b) {
    // With 4 values band 100 lands at x = 300 / 255 = 1.18, between values 1 and 2 at t = 0.18;
    // band 255 hits value 3 exactly. Beyond either end the end value repeats.
    const double x = static_cast<double>(b * (count - 1)) / 255.0;
    const auto k = static_cast<int32_t>(x);
    const auto t = static_cast<float>(x - k);
    const float g = Hermite(v(k - 1), v(k), v(k + 1), v(k + 2), t);
    FadeBandGain(b, std::max(0.0f, g), seconds);
  }
}

bool TOggEqualiser::Active() const {
  for (size_t b = 0; b < current_.size(); ++b)
    if (std::fabs(current_[b] - 1.0f) + std::fabs(target_[b] - 1.0f) > 0.01f) return true;
  return false;
}

void TOggEqualiser::Process(uint8_t* buffer, int32_t bytes) {
  if (!Active()) return;
  int32_t frames = bytes / 4;
  uint8_t* p = buffer;
  while (frames > 0) {
    const int32_t m = std::min(frames, kNewFrames);
    ProcessBlock(p, m);
    // A full block reads 192 frames but advances 128, so the last 64 are computed again with later
    // frames behind them. 300 frames become one block writing 128 and a short one writing 172.
    const int32_t written = m < kNewFrames ? m : kKeptFrames;
    p += 4 * written;
    frames -= written;
  }
}

void TOggEqualiser::Ramp(int32_t m) {
  ramping_ = false;
  for (size_t b = 0; b < current_.size(); ++b) {
    const float advance = static_cast<float>(m) * step_[b];
    // A band closer to its target than this advance lands on it exactly and drops its step, so no
    // ramp overshoots.
    if (std::fabs(current_[b] - target_[b]) >= std::fabs(advance)) {
      current_[b] = std::max(0.0f, current_[b] + advance);
    } else {
      current_[b] = target_[b];
      step_[b] = 0;
    }
    binGain_[static_cast<size_t>(BinOfBand(static_cast<int32_t>(b)))] = current_[b];
    ramping_ = ramping_ || step_[b] != 0;
  }
}

void TOggEqualiser::ProcessBlock(uint8_t* frames, int32_t m) {
  if (ramping_) Ramp(m);

  std::vector<float>& x = fft_.X();
  std::vector<float>& y = fft_.Y();
  std::copy(historyLeft_.begin(), historyLeft_.end(), x.begin());
  std::copy(historyRight_.begin(), historyRight_.end(), y.begin());
  int16_t frame[2] = {0, 0};
  for (int32_t j = 0; j < kNewFrames; ++j) {
    // Past the end of a short block the last frame repeats, which avoids a jump to zero.
    if (j < m) std::memcpy(frame, frames + 4 * j, 4);
    x[static_cast<size_t>(kHistory + j)] = frame[0];
    y[static_cast<size_t>(kHistory + j)] = frame[1];
  }
  // Saved before the transform overwrites x and y: the 64 input frames just ahead of the next
  // block, for a full block frames 64 to 127. A block under 64 frames keeps part of the older
  // history.
  const size_t from = static_cast<size_t>(m < kNewFrames ? m : kKeptFrames);
  std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(from), kHistory, historyLeft_.begin());
  std::copy_n(y.begin() + static_cast<std::ptrdiff_t>(from), kHistory, historyRight_.begin());

  fft_.ApplyWindow();
  fft_.Forward();
  for (size_t k = 0; k < binGain_.size(); ++k) {
    x[k] *= binGain_[k];
    y[k] *= binGain_[k];
  }
  fft_.Inverse();
  fft_.RemoveWindow();
  fft_.ClampSamples();

  const int32_t keep = m < kNewFrames ? m : kKeptFrames;
  for (int32_t j = 0; j < keep; ++j) {
    const int16_t out[2] = {ToSample(x[static_cast<size_t>(kHistory + j)]),
                            ToSample(y[static_cast<size_t>(kHistory + j)])};
    std::memcpy(frames + 4 * j, out, 4);
  }
}

}  // namespace vek
