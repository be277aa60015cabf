// Fixed key parameters of the engine's own formats. Archives, save files and ids
// written by one build must be read by every later one: never change these values.
#pragma once
#include <cstdint>

namespace vek::keyparams {

// Mixing constant of the unique-id words.
inline constexpr uint32_t kMixIdWord = 0x5A3C96E1u;

}  // namespace vek::keyparams
