// A radix-2 complex transform of a power-of-two size. The equaliser carries the
// left channel in the real part and the right one in the imaginary part, so one
// transform filters both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek {

class TFFT {
 public:
  explicit TFFT(int32_t n);
  void SetSize(int32_t n);  // a power of two, at least 4
  int32_t Size() const { return n_; }

  void Forward();  // scales by 1/n
  void Inverse();
  void ApplyWindow();
  void RemoveWindow();
  void ClampSamples();  // x and y to -32767..32767

  std::vector<float>& X() { return x_; }
  std::vector<float>& Y() { return y_; }
  float Window(int32_t i) const { return window_[static_cast<size_t>(i)]; }
  int32_t BitReverse(int32_t i) const { return bitrev_[static_cast<size_t>(i)]; }

 private:
  void Transform(bool inverse);

  int32_t n_ = 0;
  std::vector<float> sine_;  // 3n/4 entries: the cosine of entry k is entry k + n/4
  std::vector<int32_t> bitrev_;
  std::vector<float> stageCos_, stageSin_, stageNegSin_;
  std::vector<float> window_, inverseWindow_;
  std::vector<float> x_, y_;
};

}  // namespace vek
