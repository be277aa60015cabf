/*
 * Builds RIFF WAVE bytes in memory: WriteRiff strings together whatever chunks it is handed, and
 * FmtBody and PcmBytes make bodies to put in them.
 */
#include "tools/lib/WavWriter.h"

#include "platform/LittleEndian.h"

namespace vek::tools {

std::string WriteRiff(const std::vector<TRiffChunk>& chunks) {
  std::string body = "WAVE";
  for (const TRiffChunk& c : chunks) {
    body += c.id;
    // A claimedSize of 0 or more is written even when it disagrees with the body; the RIFF size
    // counts the bytes really present.
    le::AppendU32(body,
                  static_cast<uint32_t>(c.claimedSize >= 0 ? c.claimedSize
                                                           : static_cast<int64_t>(c.body.size())));
    body += c.body;
  }
  std::string out = "RIFF";
  le::AppendU32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string FmtBody(int tag, int channels, int rate, int bits) {
  std::string s;
  le::AppendU16(s, static_cast<uint16_t>(tag));
  le::AppendU16(s, static_cast<uint16_t>(channels));
  le::AppendU32(s, static_cast<uint32_t>(rate));
  // 44100 Hz, 2 channels, 16 bits: 176400 bytes a second.
  le::AppendU32(s, static_cast<uint32_t>(rate * channels * bits / 8));
  le::AppendU16(s, static_cast<uint16_t>(channels * bits / 8));
  le::AppendU16(s, static_cast<uint16_t>(bits));
  return s;
}

std::string PcmBytes(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) le::AppendU16(s, static_cast<uint16_t>(v));
  return s;
}

}  // namespace vek::tools
