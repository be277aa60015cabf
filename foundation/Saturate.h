// Conversions that hold a value inside the integer range instead of overflowing: the
// engine's coordinates, times and volumes come from scripts and saved files, and a
// plain cast of a value out of range is undefined. Round means ties to even.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vek {

// v held inside the 32-bit range.
constexpr int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
  return Saturate(int64_t{a} + b);
}

// Toward zero; NaN gives 0 and a value beyond the range the range's nearest end. Every
// coordinate that addresses a pixel goes through it.
inline int32_t Trunc(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(x);
}

// The same over the 64-bit range.
inline int64_t Trunc64(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  if (x >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(x);
}

// To the nearest integer, then held in the 32-bit range as by Trunc.
inline int32_t RoundSaturated(double x) {
  return Trunc(std::nearbyint(x));
}

}  // namespace vek
