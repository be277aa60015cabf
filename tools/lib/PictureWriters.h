// Writers of test pictures: BMP in every depth the engine reads, PNG through libpng
// and JPEG through libjpeg, so that tests make their fixtures instead of keeping blobs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vek::tools {

// A picture as the engine holds it: rows top-down, 0xAARRGGBB.
struct TTestPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// A picture of w x h whose pixel (x, y) is f(x, y).
template <class F>
TTestPicture MakePicture(int32_t w, int32_t h, F f) {
  TTestPicture p{w, h, {}};
  p.Pixels.reserve(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.Pixels.push_back(f(x, y));
  return p;
}

// BMP

enum class TBmpCompression { None, Rle, Bitfields };

struct TBmpOptions {
  bool TopDown = false;
  uint32_t HeaderSize = 40;  // 12, 40, 52, 56, 108 or 124
  TBmpCompression Compression = TBmpCompression::None;
  // Bit-field masks (R, G, B, A); zero masks take the usual ones for the depth.
  uint32_t Masks[4] = {0, 0, 0, 0};
};

// 16 (5-5-5 unless masks say otherwise), 24 or 32 bits; a 32-bit picture stores alpha.
std::string WriteBmp(const TTestPicture& picture, int bits, const TBmpOptions& options = {});
// 1, 4 or 8-bit paletted; Compression Rle gives RLE4/RLE8. Palette colours are 0x00RRGGBB.
std::string WriteIndexedBmp(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                            const std::vector<uint32_t>& palette, int bits,
                            const TBmpOptions& options = {});

// PNG

struct TPngOptions {
  int ColorType = 6;          // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int BitDepth = 8;           // 8 or 16 (1, 2, 4 also for palette and grey)
  bool Transparency = false;  // a tRNS chunk (palette: entry 0 transparent; RGB/grey: first pixel)
  bool Interlaced = false;
};

// Grey types take the blue byte as the grey value; a palette is made of the
// picture's distinct colours (at most 2^BitDepth).
std::string WritePng(const TTestPicture& picture, const TPngOptions& options = {});

// JPEG

struct TJpegOptions {
  int Quality = 95;
  bool Grey = false;
  bool Progressive = false;
  // An APP1 "Exif" segment right after the start marker that carries this complete
  // JPEG (start and end marker included) as its thumbnail.
  std::string ExifThumbnail;
};

std::string WriteJpeg(const TTestPicture& picture, const TJpegOptions& options = {});

}  // namespace vek::tools
