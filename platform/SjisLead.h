// The one Shift-JIS (code page 932) lead-byte rule, shared by the platform layer and
// the engine's text helpers.
#pragma once
#include <cstdint>

namespace vek {

// 0x81-0x9F and 0xE0-0xFF start a two-byte character.
constexpr bool IsSJISLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
}
constexpr bool IsSJISLeadByte(char c) {
  return IsSJISLeadByte(static_cast<uint8_t>(c));
}

}  // namespace vek
