#include "platform/GlyphRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Sjis.h"

namespace vek {
namespace {

// The first code point of a UTF-8 text, or 0xFFFD.
uint32_t FirstCodePoint(std::string_view s) {
  if (s.empty()) return 0xFFFD;
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t c = b(0);
  if (c < 0x80) return c;
  const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0xFFFD;
  uint32_t cp = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return cp;
}

class TFreeTypeRasterizer final : public IGlyphRasterizer {
 public:
  ~TFreeTypeRasterizer() override {
    for (auto& [name, face] : faces_)
      if (face) FT_Done_Face(face);
    if (library_) FT_Done_FreeType(library_);
    // The matching set up fontconfig's configuration; it goes with the rasteriser, at exit.
    if (usedFontconfig_) FcFini();
  }

  bool Render(std::string_view face, uint32_t code, int32_t height, TGlyphRendering& out) override {
    out = {};
    if (height <= 0) return false;
    FT_Face ft = FaceFor(face);
    if (!ft) return false;

    // The line's ascent plus descent fill the height, as the platform sized a font by its
    // cell. The horizontal header's values are taken: the faces that stand in for the
    // Japanese families games name then have an em of exactly the cell height, as those
    // families had, where the taller Windows metrics of the stand-ins would shrink them.
    const int32_t ascent = ft->ascender, descent = -ft->descender;
    if (ascent + descent <= 0 || ft->units_per_EM == 0) return false;
    const int64_t charSize =
        std::max<int64_t>(1, int64_t{height} * 64 * ft->units_per_EM / (ascent + descent));
    if (FT_Set_Char_Size(ft, 0, static_cast<FT_F26Dot6>(charSize), 72, 72) != 0) return false;
    const int32_t baseline = static_cast<int32_t>(
        (int64_t{height} * ascent + (ascent + descent) / 2) / (ascent + descent));

    std::string bytes;
    if (code > 0x7FFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    const FT_UInt index = FT_Get_Char_Index(ft, FirstCodePoint(SjisToUtf8(bytes)));
    if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      return false;

    out.Side = height;
    out.Coverage.assign(static_cast<size_t>(height) * height, 0);
    out.TextWidth = static_cast<int32_t>((ft->glyph->advance.x + 32) >> 6);
    out.TextHeight = height;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    const int32_t left = ft->glyph->bitmap_left, top = baseline - ft->glyph->bitmap_top;
    for (int32_t r = 0; r < static_cast<int32_t>(bm.rows); ++r) {
      const int32_t y = top + r;
      if (y < 0 || y >= height) continue;
      const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (int32_t c = 0; c < static_cast<int32_t>(bm.width); ++c) {
        const int32_t x = left + c;
        if (x < 0 || x >= height) continue;
        const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[c >> 3] >> (7 - (c & 7))) & 1
                                                            : row[c] >= 128;
        if (on) out.Ink(x, y);
      }
    }
    return true;
  }

 private:
  // The installed face for a family name; families that are not installed take the
  // best match that covers Japanese, since every text of the engine is Japanese.
  FT_Face FaceFor(std::string_view face) {
    const std::string key(face);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    FT_Face& slot = faces_[key];
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    usedFontconfig_ = true;
    const std::string family = SjisToUtf8(face);
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &slot) != 0)
        slot = nullptr;
    }
    FcPatternDestroy(match);
    return slot;
  }

  FT_Library library_ = nullptr;
  bool usedFontconfig_ = false;
  std::map<std::string, FT_Face> faces_;
};

IGlyphRasterizer* override_ = nullptr;

}  // namespace

void TGlyphRendering::Ink(int32_t x, int32_t y) {
  Coverage[static_cast<size_t>(y) * Side + x] = 255;
  if (InkLeft >= InkRight) {
    InkLeft = x, InkTop = y, InkRight = x + 1, InkBottom = y + 1;
    return;
  }
  InkLeft = std::min(InkLeft, x), InkRight = std::max(InkRight, x + 1);
  InkTop = std::min(InkTop, y), InkBottom = std::max(InkBottom, y + 1);
}

IGlyphRasterizer& GlyphRasterizer() {
  if (override_) return *override_;
  static TFreeTypeRasterizer system;
  return system;
}

void SetGlyphRasterizer(IGlyphRasterizer* rasterizer) {
  override_ = rasterizer;
}

std::vector<std::string> InstalledJapaneseFamilies() {
  std::set<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, nullptr);
  if (pattern && objects) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
      for (int i = 0; i < set->nfont; ++i) {
        // A family has a name per language; the Japanese one is what players know.
        std::string chosen;
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
             ++k) {
          FcChar8* lang = nullptr;
          const bool japanese =
              FcPatternGetString(set->fonts[i], FC_FAMILYLANG, k, &lang) == FcResultMatch && lang &&
              std::string_view(reinterpret_cast<const char*>(lang)) == "ja";
          std::string sjis;
          if (!TryUtf8ToSjis(reinterpret_cast<const char*>(family), sjis) || sjis.empty()) continue;
          if (chosen.empty() || japanese) chosen = sjis;
          if (japanese) break;
        }
        if (!chosen.empty() && chosen[0] != '@') names.insert(chosen);
      }
      FcFontSetDestroy(set);
    }
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

}  // namespace vek
