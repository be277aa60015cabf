// The engine's one picture type: 32-bit pixels with alpha, a change stamp for the
// compositor and an alpha flag.
//
// Pixels are 0xAARRGGBB values (bytes B, G, R, A in memory), rows stored top-down,
// Stride() pixels apart. Alpha 0 is transparent, 255 opaque. A new or resized image is
// transparent black. An image without pixels has size 0 x 0 and every draw into it or
// from it is clipped away.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "foundation/Saturate.h"
#include "imaging/ARGB8888Font.h"

namespace vek {

class TARGB8888;
class TStream;
struct TDecodedPicture;
struct TSurfaceDesc;
class IDisplaySurface;
class IWindowCanvas;
class ITextCanvas;

// A picture that could not be decoded; the message is the name followed by
// "の読み込みに失敗しました" (Shift-JIS). Callers that load pictures catch it.
class EImageLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Process-wide change counter (24 bits): answers the current value and advances it.
uint32_t NextChangeStamp();

// While one is open and on, every row loop of the picture operations touches only
// destination rows whose number has the parity `field` (0 or 1). The compositor holds
// the field and opens one around each frame it composes or presents; scopes nest, the
// innermost one holding.
class TInterlaceScope {
 public:
  TInterlaceScope(bool on, int32_t field);
  ~TInterlaceScope();
  TInterlaceScope(const TInterlaceScope&) = delete;
  TInterlaceScope& operator=(const TInterlaceScope&) = delete;
  // The parity the open scope keeps; -1 when every row is touched.
  static int32_t ActiveParity();

 private:
  const TInterlaceScope* outer_;
  int32_t parity_;
};

// The processor check of the start-up sequence.
bool HasMMX();

// Colours per channel, all four alike: min(255, a + b); (a * b) div 255;
// (a * (255 - f) + b * f) div 255.
uint32_t AddColorSaturated(uint32_t a, uint32_t b);
uint32_t MultiplyColor(uint32_t a, uint32_t b);
uint32_t BlendColor(uint32_t a, uint32_t b, int32_t f);

// Blend mode byte of every draw and fill: the low 7 bits pick 1 copy, 2 alpha, 3 screen,
// 4 multiply, 5 difference, 6 lighten, 7 darken; other values draw nothing. The exact
// arithmetic is in imaging/ARGB8888Blend.h.
enum : uint8_t {
  kBlendCopy = 1,
  kBlendAlpha = 2,
  kBlendScreen = 3,
  kBlendMultiply = 4,
  kBlendDifference = 5,
  kBlendLighten = 6,
  kBlendDarken = 7,
};

class TARGB8888 {
 public:
  // Larger sizes are refused: a script-driven size must not exhaust memory.
  static constexpr int32_t kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t{1} << 26;
  static constexpr int32_t kColumnWindowEnd = INT32_MAX;

  TARGB8888();
  ~TARGB8888();
  TARGB8888(const TARGB8888&) = delete;
  TARGB8888& operator=(const TARGB8888&) = delete;

  // A new value whenever the pixels may have changed; the band compositor compares it.
  uint32_t ChangeStamp = 0;
  // True when some pixel has alpha below 255, or there are no pixels. It only decides
  // whether an alpha draw at full opacity may become a plain copy.
  bool HasAlpha = true;

  // Drops the pixels; new change stamp; HasAlpha true.
  void Clear();
  // Clear, then width x height transparent black pixels. A side <= 0 or beyond the caps
  // leaves the image empty and answers false.
  bool SetSize(int32_t width, int32_t height);
  // Takes width x height pixels as they are (a decoded picture's, without copying);
  // false and the image left empty when the count or the size does not fit.
  bool AdoptPixels(std::vector<uint32_t>&& pixels, int32_t width, int32_t height);
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool Empty() const { return pixels_.empty(); }
  // Clear, then a copy of source's pixels and HasAlpha. Nothing when source is null.
  void Assign(const TARGB8888* source);
  // For owners that wrote pixels directly.
  void Changed() { ChangeStamp = NextChangeStamp(); }
  // HasAlpha := some pixel has alpha below 255 (true without pixels).
  void UpdateHasAlpha();

  // Row y (0 = top); valid for 0 <= y < GetHeight(). Rows are Stride() pixels apart.
  uint32_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * width_; }
  const uint32_t* Row(int32_t y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }
  uint32_t* Bits() { return pixels_.data(); }
  const uint32_t* Bits() const { return pixels_.data(); }
  int32_t Stride() const { return width_; }
  // Bounds-checked single pixels: 0 outside, writes outside ignored.
  uint32_t Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t color);

  // Drawing. Coordinates are floats truncated toward zero where they address a pixel;
  // rectangles are clipped to both images. Work is done on pixel pairs: an odd width
  // leaves its last column, a width below 2 draws nothing. Only destination rows y with
  // rowFrom <= y < rowTo are touched (and only one parity inside an interlace scope), and
  // of the columns only the pairs of the drawn run that reach into colFrom <= x < colTo;
  // every pixel drawn is the one the whole draw would give.
  // Tint and addColor are RGB (top byte ignored); opacity 0..255 (0 draws nothing).
  // Mode 2 at opacity 255 from an image without alpha is drawn as mode 1. Mode 1 with
  // a white tint, no add colour and opacity 255 copies the pixels unchanged.
  void DrawTo(TARGB8888* dest, uint32_t addColor, float destX, float destY, float srcX1,
              float srcY1, float srcX2, float srcY2, uint32_t tint, int32_t opacity, uint8_t mode,
              int32_t rowFrom, int32_t rowTo, int32_t colFrom = 0,
              int32_t colTo = kColumnWindowEnd) const;
  // Plain copy into rows 0..1023.
  void CopyTo(TARGB8888* dest, float destX, float destY, float srcX1, float srcY1, float srcX2,
              float srcY2) const;
  // Nearest-neighbour scaling of the source rectangle into the destination rectangle, in
  // 1/4096 pixel steps. Same-sized rectangles are drawn as DrawTo; otherwise mode 1 always
  // modulates (a white tint maps 255 to 254).
  void StretchDrawTo(TARGB8888* dest, uint32_t addColor, float destX1, float destY1, float destX2,
                     float destY2, float srcX1, float srcY1, float srcX2, float srcY2,
                     uint32_t tint, int32_t opacity, uint8_t mode, int32_t rowFrom, int32_t rowTo,
                     int32_t colFrom = 0, int32_t colTo = kColumnWindowEnd) const;
  // Fills a rectangle of this image with an ARGB colour: mode 1 stores it, modes 2..7 blend
  // it weighted by its alpha (alpha 0 does nothing; mode 2 at alpha 255 stores it).
  void FillRectBlend(uint32_t color, uint8_t mode, float x1, float y1, float x2, float y2,
                     int32_t rowFrom, int32_t rowTo, int32_t colFrom = 0,
                     int32_t colTo = kColumnWindowEnd);
  // Stores color into rows 0..1023 of the rectangle.
  void FillRect(uint32_t color, float x1, float y1, float x2, float y2);
  // FillRectBlend of AddColorSaturated(colorA, colorB) with the low byte of alpha as alpha.
  void FillRectMode(uint32_t colorA, uint32_t colorB, float x1, float y1, float x2, float y2,
                    int32_t alpha, uint8_t mode, int32_t rowFrom, int32_t rowTo,
                    int32_t colFrom = 0, int32_t colTo = kColumnWindowEnd);

  // Colour effects: read the rectangle of this image and write the same rectangle of
  // dest (which may be this image). Per channel, alpha included, with a the colour's alpha:
  //   ColorFadeTo        (s * (255 - a) >> 8) + (c * a >> 8)
  //   AddColorTo         min(255, s + c * a div 255)
  //   NegativeTo         s + floor((255 - 2s) * ((c * a div 255) >> 1) / 128)
  //   ScaleBrightnessTo  s * (255 - (255 - c) * a div 255) >> 8
  void ColorFadeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2, float y2) const;
  void AddColorTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2, float y2) const;
  void NegativeTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2, float y2) const;
  void ScaleBrightnessTo(TARGB8888* dest, uint32_t color, float x1, float y1, float x2,
                         float y2) const;
  // Two-picture blends of this image (A) and b, both read at the source rectangle, written
  // into dest at (destX, destY). Cross fade: level 255 gives A, 0 nearly b. Rule fade: A's
  // alpha is the rule; pixels with low rule values turn to A first as level rises.
  void CrossFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY, float srcX1,
                   float srcY1, float srcX2, float srcY2, int32_t level) const;
  void RuleFadeTo(TARGB8888* dest, const TARGB8888* b, float destX, float destY, float srcX1,
                  float srcY1, float srcX2, float srcY2, int32_t level) const;
  // Per byte (s >> 1) + (d >> 1) into dest.
  void HalfBlendTo(TARGB8888* dest, float destX, float destY, float srcX1, float srcY1, float srcX2,
                   float srcY2) const;
  // Sets the alpha byte of the rectangle, alpha clamped to 0..255.
  void SetAlphaRect(int32_t alpha, float x1, float y1, float x2, float y2);
  // Box-filter reduction by whole factors (below 1 taken as 1); writes R, G, B averages with
  // alpha 0; no interlace rule.
  void ShrinkTo(TARGB8888* dest, int32_t destX, int32_t destY, int32_t srcX1, int32_t srcY1,
                int32_t srcX2, int32_t srcY2, int32_t factorX, int32_t factorY) const;
  // Moves the contents by (dx, dy) and fills what is uncovered, on rows 0..kShiftRows-1
  // only and in whole pixel pairs (an odd width's last column stays).
  static constexpr int32_t kShiftRows = 1024;
  void ShiftImage(uint32_t fillColor, int32_t dx, int32_t dy);

  // Text with font slot fontIndex (0..7; another index takes slot 0) from (x, y), cells of
  // cellWidth x cellHeight, each character that the slot cannot draw drawn with slot 0.
  // Answers (advance, last character's height) across, (last character's width,
  // advance) down. Nothing without pixels or text. A canvas, when given, tells where the
  // image is still plain and hears where text went.
  TTextExtent DrawText(std::string_view text, int32_t cellWidth, int32_t cellHeight, int32_t x,
                       int32_t y, uint32_t color, int32_t fontIndex, bool vertical,
                       ITextCanvas* canvas = nullptr);

  // Loading. The reader follows the lower-cased extension of name (".bmp", ".jpg",
  // ".png"); another extension leaves the image empty. False, nothing done, for a null
  // stream. A picture that cannot be decoded leaves the image empty and throws
  // EImageLoadError. The stream is left after the picture's bytes.
  [[nodiscard]] bool LoadFromStream(TStream* stream, std::string_view name);
  [[nodiscard]] bool LoadFromBmpStream(TStream* stream) { return LoadFromStream(stream, ".bmp"); }
  [[nodiscard]] bool LoadFromJpegStream(TStream* stream) { return LoadFromStream(stream, ".jpg"); }
  [[nodiscard]] bool LoadFromPngStream(TStream* stream) { return LoadFromStream(stream, ".png"); }
  // A BMP whose 8-bit values (palette indices, or grey (R*77 + G*151 + B*28) >> 8 for
  // other depths) become the alpha of the overlapping rectangle. False, image unchanged,
  // for a null stream or a picture that cannot be decoded. The change stamp stays.
  bool LoadAlphaFromStream(TStream* stream);
  // Clear and a copy of a decoded picture; nothing for null.
  void AssignBitmap(const TDecodedPicture* bitmap);

  // Display copy. BlitToDC copies the whole image to (0, 0) of a window canvas.
  // BlitToSurface locks the display's back buffer and copies the source rectangle to
  // (destX, destY) in the buffer's pixel format; false when there is no display, no back
  // buffer or the lock fails. Presenting is the caller's step.
  void BlitToDC(IWindowCanvas* canvas) const;
  bool BlitToSurface(IDisplaySurface* display, float destX, float destY, float srcX1, float srcY1,
                     float srcX2, float srcY2) const;
  bool BlitToSurfaceMemory(const TSurfaceDesc& desc, float destX, float destY, float srcX1,
                           float srcY1, float srcX2, float srcY2) const;

 private:
  std::vector<uint32_t> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace vek
