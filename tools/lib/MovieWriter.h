// A short test movie written with the FFmpeg encoders: vertical colour bars (one
// colour per quarter of the width) and a sine tone, MJPEG and 16-bit PCM in an AVI.
#pragma once
#include <cstdint>
#include <filesystem>

namespace vek::tools {

struct TMovieSpec {
  int32_t width = 64;
  int32_t height = 48;
  int32_t fps = 10;
  int32_t frames = 10;
  bool audio = true;
  int32_t sampleRate = 22050;  // resampled by the player to its own rate
  int32_t channels = 1;
  double toneHz = 440;
  double amplitude = 0.5;
};

// The bars from left to right, as 0xAARRGGBB.
inline constexpr uint32_t kMovieBars[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

bool WriteTestMovie(const std::filesystem::path& file, const TMovieSpec& spec = {});

}  // namespace vek::tools
