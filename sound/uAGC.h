// Automatic gain: pulls loud passages down at once and raises quiet ones slowly
// towards a target peak level, leaving silence alone.
#pragma once
#include <cstdint>

namespace vek {

class TAGC {
 public:
  explicit TAGC(int32_t windowBytes);
  void Reset();
  void ResetGain();
  void SetParams(int32_t target, int32_t floor, float step, float initialGain);
  // Interleaved 16-bit samples in place; passes them through while the target is
  // not above the floor.
  void Process(uint8_t* buffer, int32_t bytes);

  float Gain() const { return gain_; }
  int32_t Target() const { return target_; }

 private:
  int32_t windowBytes_;
  int32_t window_ = 0;  // in samples
  float gain_ = 1.0f, initialGain_ = 1.0f;
  int32_t target_ = 30000, floor_ = 800;
  float step_ = 0.02f;
  int32_t count_ = 0, peak_ = 0, quietRun_ = 0;
};

}  // namespace vek
