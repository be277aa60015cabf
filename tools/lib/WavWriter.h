// RIFF WAVE fixtures: well-formed files and hand-assembled chunk lists for the
// damaged and unusual ones.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vek::tools {

struct TRiffChunk {
  std::string id;            // four characters
  std::string body;          // written after the id and its 32-bit size
  int64_t claimedSize = -1;  // the size field when not the body's length
};

// "RIFF", the size of what follows, "WAVE", then the chunks as given.
std::string WriteRiff(const std::vector<TRiffChunk>& chunks);
// The 16 bytes of a "fmt " chunk: tag, channels, rate, byte rate, block align, bits.
std::string FmtBody(int tag, int channels, int rate, int bits);
std::string PcmBytes(const std::vector<int16_t>& samples);
// The plain well-formed file is WriteWav of AnimationWriter.h.

}  // namespace vek::tools
