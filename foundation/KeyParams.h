// Fixed key parameters of the engine's own formats. Archives, save files and ids
// written by one build must be read by every later one: never change these values.
#pragma once
#include <cstdint>

namespace vek::keyparams {

// Mixing constant of the unique-id words.
inline constexpr uint32_t kMixIdWord = 0x5A3C96E1u;

// Save-file scrambling key of a game whose "Game.dat" names no "CodeKey" (24 bits).
inline constexpr uint32_t kDefaultCodeKey = 0x3A5C17u;

// String scrambler: the 8-bit constant folded into every seed.
inline constexpr uint8_t kScrambleStringConstant = 0xA7;

// Key of the script's "code" command (string scrambler): texts a game encoded
// and stored must decode in every later build.
inline constexpr uint32_t kCodeCommandKey = 0x2Du;

// Buffer scrambler: seed mask, start value of the key word and its step.
inline constexpr uint32_t kScrambleBufferMask = 0x6D2B79F5u;
inline constexpr uint32_t kScrambleBufferStart = 0x9E3779B9u;
inline constexpr uint32_t kScrambleBufferStep = 0x7F4A7C15u;

// Archives: the key of the entry names (string scrambler), of the entry contents
// and of the index blocks (buffer scrambler).
inline constexpr uint32_t kArchiveNameKey = 0x0000593Bu;
inline constexpr uint32_t kArchiveEntryKey = 0x2F6B1C47u;
inline constexpr uint32_t kIndexBlockKey = 0x51A3E90Du;

}  // namespace vek::keyparams
