// Ogg Vorbis fixtures for tests and benchmarks: an encoder of synthetic PCM with
// arbitrary comments, and a plain reference decode through the library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vek::tools {

struct TOggToneSpec {
  int rate = 44100;
  int channels = 2;
  int64_t frames = 44100;
  double frequency = 440;    // Hz at the start
  double sweep = 0;          // Hz added per second, so no two stretches look alike
  double amplitude = 0.5;    // of full scale
  int64_t silentFrames = 0;  // leading silence, part of frames
  float quality = 0.4f;
  uint32_t serial = 0x56454B31;
  std::vector<std::string> comments;  // raw bytes, e.g. "COMMENT=*looptime,0,1,2,-1"
};

// Interleaved 16-bit samples of the tone (before encoding).
std::vector<int16_t> MakeTone(const TOggToneSpec& spec);
// The encoded stream of the given samples; empty when the encoder refuses the format.
std::string EncodeOgg(const std::vector<int16_t>& interleaved, const TOggToneSpec& spec);
std::string WriteOggTone(const TOggToneSpec& spec);

// Recomputes the checksum of every whole page, so that an edit inside a page reaches
// the decoder instead of the page being dropped as damaged.
void RepairOggPages(std::string& ogg);

struct TReferencePcm {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved, in the stream's own format
};

// Decodes with a plain read loop, starting after a time seek when startSeconds >= 0.
// Empty samples when the stream cannot be opened.
TReferencePcm DecodeOggReference(const std::string& ogg, double startSeconds = -1);

}  // namespace vek::tools
