// Frames the program dumped, read back as 32-bit BGRA pixels.
#pragma once
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vek::test {

// Returns false if the file cannot be opened or decoded. When decoding fails, w, h and out have
// already been changed.
inline bool ReadPng(const std::filesystem::path& p, std::vector<uint32_t>& out, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  // libpng requires the version in an otherwise zeroed struct before reading starts.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return false;
  // On a little-endian machine these bytes read as 0xAARRGGBB.
  image.format = PNG_FORMAT_BGRA;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

}  // namespace vek::test
