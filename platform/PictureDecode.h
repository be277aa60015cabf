// Picture decoders: BMP (our own reader), JPEG (libjpeg-turbo) and PNG (libpng)
// into a plain 32-bit pixel buffer. Every decoder takes untrusted bytes: sizes are
// capped before any allocation, and damaged data answers false without a leak.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vek {

// Larger pictures are refused before anything is allocated for them.
inline constexpr int32_t kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

struct TDecodedPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // rows top-down, 0xAARRGGBB (bytes B, G, R, A)
  // 8-bit paletted BMPs (plain or RLE8) only: the raw palette index of every pixel.
  std::vector<uint8_t> Indices;
  size_t Consumed = 0;  // bytes of the input the picture occupied
};

// True when the size is positive and within the caps.
bool PictureSizeAllowed(int64_t width, int64_t height);

// A BMP file starting at data[0] ("BM" file header). 1, 4 and 8-bit paletted (also
// RLE4/RLE8), 16-bit (5-5-5 or bit fields), 24-bit and 32-bit, bottom-up or top-down.
// Pictures of other depths than 32 get alpha 255; a 32-bit picture keeps its fourth
// byte as alpha.
bool DecodeBmp(const uint8_t* data, size_t size, TDecodedPicture& out);

// A JPEG starting at data[0] (the FF D8 start marker), decoded at best quality, alpha
// 255. Consumed counts up to the main image's end marker; APPn segments (an EXIF
// thumbnail with its own end marker) are skipped by their length.
bool DecodeJpeg(const uint8_t* data, size_t size, TDecodedPicture& out);

// A PNG starting at data[0] (its signature). Alpha comes from the alpha channel of
// colour types 4 and 6, else 255; tRNS is not applied; 16-bit samples keep their
// high byte; no gamma is applied. Consumed counts through the IEND chunk.
bool DecodePng(const uint8_t* data, size_t size, TDecodedPicture& out);

}  // namespace vek
