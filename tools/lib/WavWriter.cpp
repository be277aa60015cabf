#include "tools/lib/WavWriter.h"

namespace vek::tools {
namespace {

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

void PutU16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

std::string WriteRiff(const std::vector<TRiffChunk>& chunks) {
  std::string body = "WAVE";
  for (const TRiffChunk& c : chunks) {
    body += c.id;
    PutU32(body, static_cast<uint32_t>(c.claimedSize >= 0 ? c.claimedSize
                                                          : static_cast<int64_t>(c.body.size())));
    body += c.body;
  }
  std::string out = "RIFF";
  PutU32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

std::string FmtBody(int tag, int channels, int rate, int bits) {
  std::string s;
  PutU16(s, static_cast<uint16_t>(tag));
  PutU16(s, static_cast<uint16_t>(channels));
  PutU32(s, static_cast<uint32_t>(rate));
  PutU32(s, static_cast<uint32_t>(rate * channels * bits / 8));
  PutU16(s, static_cast<uint16_t>(channels * bits / 8));
  PutU16(s, static_cast<uint16_t>(bits));
  return s;
}

std::string PcmBytes(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) PutU16(s, static_cast<uint16_t>(v));
  return s;
}

}  // namespace vek::tools
