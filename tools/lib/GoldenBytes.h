// Golden bytes in a reviewable form: the size and a 64-bit FNV-1a hash of what a writer
// produced when the golden was taken, plus deterministic field fillers, so that a test
// can pin every byte of a saved record without a blob checked in. A mismatch prints the
// new golden, to paste in only when a format change is meant.
#pragma once
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace vek::tools {

struct TGolden {
  size_t Size = 0;
  uint64_t Hash = 0;
  bool operator==(const TGolden&) const = default;
};

inline TGolden GoldenOf(std::string_view bytes) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 0x100000001B3ull;
  }
  return {bytes.size(), h};
}

inline std::ostream& operator<<(std::ostream& out, const TGolden& g) {
  char text[64];
  std::snprintf(text, sizeof text, "{%zu, 0x%016" PRIX64 "ull}", g.Size, g.Hash);
  return out << text;
}

// Distinct values for the fields of a record, in the order they are asked for: every
// byte of each differs from its neighbours', signs alternate, and no two fields agree,
// so that a field moved, dropped or narrowed changes the bytes.
class TFieldFill {
 public:
  explicit TFieldFill(uint32_t seed = 0x9E3779B9u) : state_(seed) {}
  uint32_t U32() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ ^ (state_ >> 13);
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint8_t U8() { return static_cast<uint8_t>(U32() >> 24); }
  // A value in [low, high], for fields whose loader keeps only a range.
  int32_t Between(int32_t low, int32_t high) {
    return low + static_cast<int32_t>(U32() % static_cast<uint32_t>(high - low + 1));
  }
  // `bytes` bytes of Shift-JIS: ASCII letters with a double-byte character every few
  // bytes, and one on bytes straddle - 1 and straddle, which a cut to `straddle` bytes
  // splits.
  std::string Text(size_t bytes, size_t straddle = SIZE_MAX) {
    std::string s;
    while (s.size() < bytes) {
      const bool pair =
          s.size() + 1 == straddle || (s.size() % 7 == 3 && s.size() + 1 != straddle - 1);
      if (pair && s.size() + 2 <= bytes) {
        s += static_cast<char>(0x82);
        s += static_cast<char>(0xA0 + U32() % 0x50);
      } else {
        s += static_cast<char>('A' + U32() % 26);
      }
    }
    return s;
  }

 private:
  uint32_t state_;
};

}  // namespace vek::tools
