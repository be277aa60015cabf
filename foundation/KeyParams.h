// Fixed key parameters of the engine's own formats. Archives, save files and ids
// written by one build must be read by every later one: never change these values.
#pragma once
#include <cstdint>

namespace vek::keyparams {

// Mixing constant of the unique-id words.
inline constexpr uint32_t kMixIdWord = 0x5A3C96E1u;

// Save-file scrambling key of a game whose "Game.dat" names no "CodeKey" (24 bits).
inline constexpr uint32_t kDefaultCodeKey = 0x3A5C17u;

}  // namespace vek::keyparams
