// The 256-band equaliser of a streamed track: band gains with per-frame ramps,
// applied in overlapping blocks of 256 frames (64 frames of history, up to 192 new
// ones, of which 128 are kept when the block is full).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "sound/FFTLib.h"

namespace vek {

class TOggEqualiser {
 public:
  static constexpr int32_t kBands = 256;
  static constexpr int32_t kHistory = 64;  // Q
  static constexpr int32_t kNewFrames = 3 * kHistory;
  static constexpr int32_t kKeptFrames = 2 * kHistory;

  TOggEqualiser();

  void SetBandGain(int32_t band, float gain);
  void FadeBandGain(int32_t band, float gain, float seconds);
  float GetBandGain(int32_t band) const;
  float GetBandTarget(int32_t band) const;
  // The curve through 4, 8 or 16 control values, lowest band first.
  void SetEq(std::span<const float> values, float seconds);

  static float Hermite(float p0, float p1, float p2, float p3, float t);
  static int32_t BinOfBand(int32_t band);

  bool Active() const;  // some band away from 1.0 or heading away from it
  // Interleaved stereo 16-bit frames in place; the length never changes.
  void Process(uint8_t* buffer, int32_t bytes);

 private:
  void Ramp(int32_t m);  // every band by m frames of its step
  void ProcessBlock(uint8_t* frames, int32_t m);

  std::array<float, kBands> current_, target_, step_;
  std::array<float, kBands> binGain_;  // the current gains by transform bin
  bool ramping_ = false;               // some band has a step
  std::array<float, kHistory> historyLeft_{}, historyRight_{};
  TFFT fft_;
};

}  // namespace vek
