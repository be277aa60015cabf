// The band gains and the automatic gain of a decoder. The setters take the
// decoder's lock so that a render never sees a curve half written.
#include <algorithm>
#include <cmath>

#include "sound/OggDataLib.h"

namespace vek {

void TOggData::SetBandGain(int32_t band, float gain) {
  std::lock_guard guard(lock_);
  equaliser_.SetBandGain(band, gain);
}

void TOggData::FadeBandGain(int32_t band, float gain, float seconds) {
  std::lock_guard guard(lock_);
  equaliser_.FadeBandGain(band, gain, seconds);
}

float TOggData::GetBandGain(int32_t band) {
  std::lock_guard guard(lock_);
  return equaliser_.GetBandGain(band);
}

float TOggData::GetBandTarget(int32_t band) {
  std::lock_guard guard(lock_);
  return equaliser_.GetBandTarget(band);
}

void TOggData::SetEq4(const std::array<float, 4>& values, float seconds) {
  std::lock_guard guard(lock_);
  equaliser_.SetEq(values, seconds);
}

void TOggData::SetEq8(const std::array<float, 8>& values, float seconds) {
  std::lock_guard guard(lock_);
  equaliser_.SetEq(values, seconds);
}

void TOggData::SetEq16(const std::array<float, 16>& values, float seconds) {
  std::lock_guard guard(lock_);
  equaliser_.SetEq(values, seconds);
}

bool TOggData::EqualiserActive() {
  std::lock_guard guard(lock_);
  return equaliser_.Active();
}

void TOggData::SetAGC(int32_t target, int32_t floor, float step, float initialGain) {
  std::lock_guard guard(lock_);
  agc_.SetParams(target, floor, step, initialGain);
}

void TOggData::SetAGCLevel(float level) {
  // Above 1 the unclamped branch of the stage could leave the 16-bit range.
  const double l = level > 0 ? std::min(double{level}, 1.0) : 0.0;
  SetAGC(static_cast<int32_t>(std::nearbyint(l * 30000.0)), 800, 0.02f, 1.0f);
}

}  // namespace vek
