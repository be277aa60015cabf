// Byte-level codecs of the stored formats: the byte-pair container, the checksummed
// container, the buffer checksum, CRC-16, the low-digit-first hex codec and the two
// scramblers. All are plain functions without state.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"

namespace vek {

inline constexpr uint32_t kBytePairMagic = 0xFF435031u;
inline constexpr uint32_t kChecksummedMagic = 0xFD324D4Eu;
inline constexpr uint32_t kBytePairMaxDecodedSize = 0x4000000u;  // 64 MiB

// The codecs take the input over and free it in every case; the whole input from
// position 0 is coded and the result is positioned at 0. Decoding answers null for a
// damaged container, one over 64 MiB, or one whose blocks do not give exactly the
// declared size.
std::unique_ptr<TMemoryStream> BytePairEncode(std::unique_ptr<TMemoryStream> input);
std::unique_ptr<TMemoryStream> BytePairDecode(std::unique_ptr<TMemoryStream> input);
std::unique_ptr<TMemoryStream> BytePairCodec(std::unique_ptr<TMemoryStream> input, bool decode);

// Covers whole 8-byte words only: up to 7 trailing bytes are not seen.
uint32_t BufferChecksum(const void* data, size_t length);

uint16_t CRC16(const void* data, size_t length);
std::string CRC16Hex(const void* data, size_t length);  // four upper-case digits

// Writes at the destination's position; the payload is taken whole from position 0.
bool WriteChecksummedStream(TStream* payload, TStream* destination);
// Reads at the stream's position; null for a wrong magic, a short stream or a
// checksum that does not match.
std::unique_ptr<TMemoryStream> ReadChecksummedStream(TStream* stream);

// Each byte as two upper-case hex digits, the low half first.
std::string HexCodec(std::string_view text, bool decode);

// Its own inverse: the direction flag changes nothing.
std::string ScrambleString(std::string_view text, bool direction, uint32_t key);

enum TScrambleDirection : int { kScramble = 0, kUnscramble = 1 };
// In place over whole 8-byte words; up to 7 trailing bytes stay as they are.
void ScrambleBuffer(void* data, size_t length, int direction, uint32_t key);

}  // namespace vek
