// Text into images: eight process-wide font slots, each an installed face drawn through
// the glyph cache or a bitmap font read from ".of" files. Text is Shift-JIS; a slot that
// has no glyph for a character answers the extent (0, 0), and TARGB8888::DrawText then
// draws that character with slot 0.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vek {

class TARGB8888;
class TStream;

// The advance of drawn text, in pixels.
struct TTextExtent {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TTextExtent&) const = default;
};

// What a caller knows of the image that text goes onto: it hears of every box that
// drawing may change, and answers whether all of that box still held Background(), so
// that a glyph there is drawn without reading the image. Boxes are [x1, x2) x [y1, y2)
// inside the image.
class ITextCanvas {
 public:
  virtual bool Touch(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  // The same for a caller that, on a true answer, writes every pixel of the box.
  virtual bool TouchWhole(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return Touch(x1, y1, x2, y2);
  }
  virtual uint32_t Background() const = 0;

 protected:
  ~ITextCanvas() = default;
};

// Cell sides beyond this draw nothing, and supersampling is lowered so that a rendering
// stays within it: a script-given size must not exhaust memory.
inline constexpr int32_t kMaxGlyphRendering = 2048;

// The supersampling factor of a quality 0..4; 0 for any other quality.
int32_t QualityFactor(int32_t quality);

// One layer of an installed face's effect table.
struct TFontEffect {
  uint32_t Color = 0;
  int16_t DX = 0;
  int16_t DY = 0;
};
using TFontEffects = std::array<TFontEffect, 16>;
// Layer 0 opaque white at (0, 0), the other layers off.
TFontEffects DefaultFontEffects();

// [Left, Right) x [Top, Bottom).
struct TGlyphBox {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TGlyphBox&) const = default;
};

struct TSystemFontGlyph {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Coverage;  // 0 background .. 255 full, rows top-down
  // The box outside which coverage is below 2 and so changes nothing; empty when none.
  int32_t InkLeft = 0, InkTop = 0, InkRight = 0, InkBottom = 0;
  // Coverage outside `within` is known to be 0; by default the whole glyph is searched.
  void FindInk(const TGlyphBox& within = {0, 0, INT32_MAX, INT32_MAX});
  // TintBox (around the ink, from the glyph's origin) as last drawn in TintColor over
  // plain TintBackground; empty until the cache makes it.
  mutable std::vector<uint32_t> Tint;
  mutable TGlyphBox TintBox;
  mutable uint32_t TintColor = 0, TintBackground = 0;
};

// Glyphs of installed faces, rendered once per key and kept in a first-in-first-out ring;
// a hit does not refresh its entry.
class TSystemFontCache {
 public:
  struct TFontKey {  // the drawing font as the cache sees it
    std::string Face;
    bool Bold = false;
    bool Italic = false;
  };
  struct TResult {
    const TSystemFontGlyph* Glyph = nullptr;  // valid until the next GetGlyph or Clear
    TTextExtent Extent;
  };

  explicit TSystemFontCache(int32_t capacity);
  void Clear();
  TResult GetGlyph(const TFontKey& font, uint32_t ch, int32_t cellWidth, int32_t cellHeight,
                   int32_t factor) {
    return GetGlyph(FaceNumber(font.Face), font.Bold, font.Italic, ch, cellWidth, cellHeight,
                    factor);
  }
  // Faces go by number, so that a lookup compares numbers only. A face is cut to 30 bytes;
  // its number holds for the cache's life, through Clear.
  int32_t FaceNumber(std::string_view face);
  TResult GetGlyph(int32_t faceNumber, bool bold, bool italic, uint32_t ch, int32_t cellWidth,
                   int32_t cellHeight, int32_t factor) {
    const TKey key{faceNumber, ch, cellWidth, cellHeight, factor, bold, italic};
    // Only keys of known faces enter the ring, so a hit needs no check of the face.
    const int32_t recent = recent_[RecentSlot(ch)];
    if (recent >= 0) {
      const TEntry& e = entries_[static_cast<size_t>(recent)];
      if (e.Key == key) return {e.Glyph.get(), e.Extent};
    }
    return FindGlyph(key);
  }
  // A box of the glyph, which holds its ink, drawn in color over pixels that all hold
  // background, kept with the glyph: a page draws its repeated glyphs in one colour, and
  // a copy costs less than the blend. Boxes of more than kMaxTintPixels are not kept
  // (null). All kept boxes stay within a budget; past it they are dropped and made again
  // as they are drawn.
  static constexpr int64_t kMaxTintPixels = 16384;
  const uint32_t* Tinted(const TSystemFontGlyph& glyph, const TGlyphBox& box, uint32_t color,
                         uint32_t background) {
    if (!glyph.Tint.empty() && glyph.TintBox == box && glyph.TintColor == color &&
        glyph.TintBackground == background)
      return glyph.Tint.data();
    return MakeTint(glyph, box, color, background);
  }
  // Rendering and box filter, without the cache.
  static void RenderGlyph(const TFontKey& font, uint32_t ch, int32_t w, int32_t h, int32_t n,
                          TSystemFontGlyph& glyph, TTextExtent& extent);

  int32_t Capacity() const { return static_cast<int32_t>(entries_.size()); }
  int32_t Position() const { return position_; }

 private:
  struct TKey {
    int32_t Face = -1;
    uint32_t Char = 0;
    int32_t CellWidth = 0, CellHeight = 0, Factor = 0;
    bool Bold = false, Italic = false;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    size_t operator()(const TKey& k) const;
  };
  struct TEntry {
    TKey Key;  // meaningless while Glyph is null (an empty entry)
    std::unique_ptr<TSystemFontGlyph> Glyph;
    TTextExtent Extent;
  };
  TResult FindGlyph(const TKey& key);
  const uint32_t* MakeTint(const TSystemFontGlyph& glyph, const TGlyphBox& box, uint32_t color,
                           uint32_t background);
  static size_t RecentSlot(uint32_t ch) { return (ch * 0x9E3779B1u) >> 22; }
  std::vector<TEntry> entries_;
  // Each key stands in the ring at most once, so a map answers what a scan from entry 0
  // would find.
  std::unordered_map<TKey, int32_t, TKeyHash> index_;
  // Ring positions of recent hits by character, checked against the entry's key, so a
  // page's repeated glyphs skip the map.
  std::array<int32_t, 1024> recent_;
  int32_t position_ = 0;
  size_t filled_ = 0;  // entries [0, filled_) may hold glyphs
  size_t tintBytes_ = 0;
  std::vector<std::string> faces_;
  std::unordered_map<std::string, int32_t> faceNumbers_;
};

// The process-wide cache of 4096 glyphs.
TSystemFontCache& SystemFontCache();

class TSystemFont {
 public:
  TSystemFont(std::string_view face, uint8_t style, int32_t quality, const TFontEffects& effects,
              bool centre);
  TTextExtent DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                       int32_t cellWidth, int32_t cellHeight, uint32_t color, bool vertical,
                       ITextCanvas* canvas = nullptr);
  TTextExtent DrawGlyph(TARGB8888* bitmap, uint32_t ch, int32_t x, int32_t y, int32_t cellWidth,
                        int32_t cellHeight, uint32_t color, bool vertical, int32_t factor);
  // The same with the face's number in the process-wide cache, looked up once per text.
  TTextExtent DrawGlyph(TARGB8888* bitmap, uint32_t ch, int32_t x, int32_t y, int32_t cellWidth,
                        int32_t cellHeight, uint32_t color, bool vertical, int32_t factor,
                        int32_t faceNumber, ITextCanvas* canvas = nullptr);

  const std::string& Face() const { return face_; }
  uint8_t Style() const { return style_; }
  int32_t Quality() const { return quality_; }
  bool Centre() const { return centre_; }
  const TFontEffects& Effects() const { return effects_; }

 private:
  std::string face_;
  uint8_t style_;
  int32_t quality_;
  TFontEffects effects_;
  // The layers that can draw (alpha above 0), in order, so a glyph skips the others.
  TFontEffects drawnLayers_{};
  int32_t drawnLayerCount_ = 0;
  // The drawn layers' colours times layerColorsFor_.
  std::array<uint32_t, 16> layerColors_{};
  std::optional<uint32_t> layerColorsFor_;
  bool centre_;
  int32_t faceNumber_ = -1;  // the cache never forgets a face, so one look-up serves
  int32_t FaceNumber();
};

// Sizes and offsets of the ".of" bitmap font file.
inline constexpr size_t kBitmapFontHeaderSize = 66634;
inline constexpr int32_t kBitmapFontGlyphs = 16384;

// The table index of a character code, 0 when the code has none.
int32_t BitmapFontIndex(uint32_t code);

struct BitmapFontFile {
  std::vector<uint16_t> GlyphIndex = std::vector<uint16_t>(kBitmapFontGlyphs);
  std::vector<uint8_t> AdvanceX = std::vector<uint8_t>(kBitmapFontGlyphs);
  std::vector<uint8_t> AdvanceY = std::vector<uint8_t>(kBitmapFontGlyphs);
  std::array<uint32_t, 256> Palette{};
  uint16_t CellWidth = 0, CellHeight = 0;
  uint8_t PageCount = 0;
  uint16_t PageWidth = 0, PageHeight = 0;
  uint8_t ColorFlag = 0;
};

class TBitmapFont {
 public:
  struct THalf {
    BitmapFontFile Header;
    std::vector<std::vector<uint8_t>> Pages;  // PageWidth x PageHeight palette indices
  };

  void Clear();
  // True when either stream was given. A half whose header is short or unsound, or
  // whose pages are not all there, stays without pages and draws nothing.
  [[nodiscard]] bool LoadFromStreams(TStream* horizontal, TStream* vertical);
  TTextExtent DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                       int32_t cellWidth, int32_t cellHeight, uint32_t color, bool vertical,
                       ITextCanvas* canvas = nullptr) const;

  const THalf& Horizontal() const { return halves_[0]; }
  const THalf& Vertical() const { return halves_[1]; }

 private:
  static bool LoadHalf(TStream& stream, THalf& half);
  TTextExtent DrawGlyph(const THalf& half, TARGB8888* bitmap, uint32_t ch, int32_t x, int32_t y,
                        int32_t cellWidth, int32_t cellHeight, uint32_t color,
                        ITextCanvas* canvas) const;
  std::array<THalf, 2> halves_;
};

class TARGB8888Font {
 public:
  void Clear();
  bool SetSystemFont(std::string_view face, uint8_t style, int32_t quality, bool centre);
  bool SetSystemFontEx(std::string_view face, uint8_t style, int32_t quality,
                       const TFontEffects& effects, bool centre);
  bool LoadBitmapFont(std::string_view name, TStream* horizontal, TStream* vertical);
  int32_t GetCellWidth() const;
  int32_t GetCellHeight() const;
  TTextExtent DrawText(TARGB8888* bitmap, std::string_view text, int32_t x, int32_t y,
                       int32_t cellWidth, int32_t cellHeight, uint32_t color, bool vertical,
                       ITextCanvas* canvas = nullptr);

  const std::string& Name() const { return name_; }
  const TSystemFont* SystemFont() const { return systemFont_.get(); }
  const TBitmapFont* BitmapFont() const { return bitmapFont_.get(); }

 private:
  std::string name_;
  std::unique_ptr<TSystemFont> systemFont_;
  std::unique_ptr<TBitmapFont> bitmapFont_;
};

inline constexpr int32_t kFontSlots = 8;
// The face every slot starts on, "ＭＳ ゴシック" (Shift-JIS).
const std::string& DefaultFontFace();
// The eight slots, each starting on DefaultFontFace(), style 0, quality 1, centring off.
std::array<TARGB8888Font, kFontSlots>& FontSlots();
// Puts every slot back to its starting face and empties the glyph cache.
void ResetFontSlots();

// Characters of a Shift-JIS text: a code and its byte length. `wideLeadFrom` is the
// lowest lead byte below 0xA0 (0x80 or 0x81); a lead byte at the very end stands alone.
uint32_t NextTextChar(std::string_view text, size_t& pos, uint8_t wideLeadFrom);

}  // namespace vek
