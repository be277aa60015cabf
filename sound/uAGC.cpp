/*
 * Scales 16-bit samples in place by a gain that follows their level. At or above the target a
 * scaled sample lowers the gain at once; below it the gain moves only after a full window. Gain
 * and counters persist between Process calls, so consecutive buffers act as one stream.
 */
#include "sound/uAGC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vek {

TAGC::TAGC(int32_t windowBytes) : windowBytes_(std::max(windowBytes, 0)) {
  Reset();
}

void TAGC::Reset() {
  ResetGain();
  count_ = peak_ = quietRun_ = 0;
}

void TAGC::ResetGain() {
  gain_ = initialGain_;
  window_ = windowBytes_ / 4;
}

void TAGC::SetParams(int32_t target, int32_t floor, float step, float initialGain) {
  target_ = target;
  floor_ = floor;
  step_ = std::isfinite(step) ? step : 0.0f;
  initialGain_ = std::isfinite(initialGain) ? initialGain : 1.0f;
  ResetGain();
}

void TAGC::Process(uint8_t* buffer, int32_t bytes) {
  if (target_ <= floor_) return;
  for (int32_t i = 0; i + 2 <= bytes; i += 2) {
    int16_t s;
    std::memcpy(&s, buffer + i, 2);
    // The gain may drift far on a long silence; keep the product inside int range.
    const double scaled = std::clamp(static_cast<double>(s) * static_cast<double>(gain_),
                                     -2147483647.0, 2147483647.0);
    auto o = static_cast<int32_t>(scaled);
    const int32_t m = std::abs(o);
    if (std::abs(int32_t{s}) < floor_)
      ++quietRun_;
    else
      quietRun_ = 0;
    if (m < target_) {
      peak_ = std::max(peak_, m);
      ++count_;
      if (count_ > window_) {
        if (quietRun_ > window_) {
          // The count is not cleared here, so each further quiet sample moves the gain towards 1:
          // with step 0.02, a gain of 3 becomes 2.6.
          gain_ += step_ * 10.0f * (1.0f - gain_);
        } else {
          // A window whose output peaked at 0 tells nothing about the level.
          if (peak_ > 0) gain_ += (static_cast<float>(target_) / static_cast<float>(peak_)) * step_;
          peak_ = count_ = 0;
        }
      }
    } else {
      o = std::clamp(o, -32760, 32760);
      // With target 30000 and step 0.02, a scaled sample of 33000 lowers the gain by 0.022.
      gain_ -= (static_cast<float>(m) / static_cast<float>(target_)) * step_;
      peak_ = count_ = 0;
    }
    const auto out = static_cast<int16_t>(std::clamp(o, -32768, 32767));
    std::memcpy(buffer + i, &out, 2);
  }
}

}  // namespace vek
