/*
 * Exercises text drawing from the character walk down to the blend of single rows. The fixture
 * swaps in a fake rasteriser: tests shape its glyphs through On and Width, then read Calls to see
 * what was really rendered and what came from the glyph cache. Font slots and that cache are
 * shared by the whole program, so a test loads its slot first and only then draws. Expected pixels
 * are either worked by hand or rebuilt with the scalar kernels, which serve as the reference for
 * the vector ones. Comparisons take in whole images or buffers where a stray write outside the
 * target matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/GlyphRaster.h"
#include "platform/Sjis.h"
#include "tools/lib/BitmapFontWriter.h"
#include "tools/lib/TestGlyphs.h"

using namespace vek;
using namespace vek::tools;

namespace {

// A fake rasteriser with fresh slots and cache; the system's comes back at the end.
class FontTest : public ::testing::Test {
 protected:
  // Declared ahead of fake_, because members are initialised in declaration order and fake_ is
  // bound to a part of this object.
  TScopedGlyphs glyphs_;
  TTestRasterizer& fake_ = glyphs_.Rasterizer;
};

// An image of one colour.
struct Canvas : TARGB8888 {
  Canvas(int32_t w, int32_t h, uint32_t fill) {
    // The size has to be set before the fill, since SetPixel writes into the area that it creates.
    SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) SetPixel(x, y, fill);
  }
};

bool SamePixels(const TARGB8888& a, const TARGB8888& b) {
  // Sizes are compared first, so the loops below read b only at positions that it has.
  if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
  for (int32_t y = 0; y < a.GetHeight(); ++y)
    for (int32_t x = 0; x < a.GetWidth(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// A 4 x 2 cell font whose 'A' has, in its top row, the pair (1, 2) then the pair (0, 0),
// and in its bottom row the pairs (0, 0) and (0, 1). Index 0 is opaque green, so a pair
// that is not skipped shows it.
TOfFont SmallFont(uint8_t colorFlag) {
  TOfFont f;
  f.CellWidth = 4;
  f.CellHeight = 2;
  f.ColorFlag = colorFlag;
  f.Palette[0] = 0xFF00FF00;
  f.Palette[1] = 0xFF808080;
  f.Palette[2] = 0x80FFFFFF;
  f.Palette[3] = 0xFFFFFFFF;
  // The fields are the table index, the palette indices row by row, then the advance across and
  // down in 128ths of the cell. Here 128 of 4 pixels is 4 and 64 of 2 pixels is 1, which is the
  // extent {4, 1} that the colour test expects.
  f.Glyphs.push_back({'A', {1, 2, 0, 0, 0, 0, 0, 1}, 128, 64});
  return f;
}

// One opaque block glyph per index given, in a w x h cell.
TOfFont BlockFont(uint16_t w, uint16_t h, std::vector<std::pair<int32_t, uint8_t>> indexAdvance) {
  TOfFont f;
  f.CellWidth = w;
  f.CellHeight = h;
  f.Palette[1] = 0xFFFFFFFF;
  for (auto [index, advance] : indexAdvance)
    f.Glyphs.push_back({index, std::vector<uint8_t>(static_cast<size_t>(w) * h, 1), advance, 128});
  return f;
}

// A half passed as null reaches the loader as a null pointer, not as an empty stream; an empty
// stream is a different case, a damaged file. ASSERT_TRUE returns only from this helper, so after
// a failed load the calling test still runs on.
void LoadSlot(int slot, const TOfFont* horizontal, const TOfFont* vertical) {
  TMemoryStream h(horizontal ? WriteBitmapFont(*horizontal) : "");
  TMemoryStream v(vertical ? WriteBitmapFont(*vertical) : "");
  ASSERT_TRUE(
      FontSlots()[slot].LoadBitmapFont("test", horizontal ? &h : nullptr, vertical ? &v : nullptr));
}

}  // namespace

// One-byte codes map to themselves. The accepted two-byte codes map to their low 14 bits: 0xE040 &
// 0x3FFF is 0x2040. Codes outside the table give 0, and must not be masked blindly: 0x8080 would
// land on 0x80, the place of a one-byte code, and 0xA0A0 would land on 0x20A0, the place of
// 0xE0A0.
TEST(BitmapFont, TableIndexOfCharacterCodes) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0x41, 0x41},     {0xA5, 0xA5},     {0x8140, 0x0140}, {0x82A0, 0x02A0},
      {0x9FFC, 0x1FFC}, {0xE040, 0x2040}, {0xFFFF, 0x3FFF}, {0x8080, 0},
      {0x7FFF, 0},      {0xA0A0, 0},      {0x10000, 0},
  };
  for (auto [code, index] : cases) EXPECT_EQ(BitmapFontIndex(code), index) << std::hex << code;
}

TEST_F(FontTest, BitmapGlyphColourRulesAndPairSkip) {
  struct Case {
    uint8_t flag;
    uint32_t color;
    uint32_t p1, p2, p0;  // expected over 0xFF204060 for palette indices 1, 2 and 0
  };
  // Worked by hand from the palette: flag 0 multiplies, flag set adds the text colour.
  const Case cases[] = {
      {0, 0xFFFF0000, 0xFF7E0000, 0xFF8D2030, 0xFF000000},
      {1, 0xFF102030, 0xFF8E9EAE, 0xFF8D9DAD, 0xFF0FFC2F},
  };
  for (const Case& c : cases) {
    const TOfFont font = SmallFont(c.flag);
    LoadSlot(1, &font, nullptr);
    Canvas img(8, 4, 0xFF204060);
    // The image's DrawText takes the cell size before the position. The 4 x 2 cell lands on
    // columns 2 to 5 and rows 1 to 2, so (1, 1) and (6, 1) are the neighbours that must keep the
    // fill colour.
    const TTextExtent e = img.DrawText("A", 4, 2, 2, 1, c.color, 1, false);
    EXPECT_EQ(e, (TTextExtent{4, 1}));
    EXPECT_EQ(img.Pixel(2, 1), c.p1);
    EXPECT_EQ(img.Pixel(3, 1), c.p2);
    EXPECT_EQ(img.Pixel(4, 1), 0xFF204060u) << "a pair of two index-0 pixels is skipped";
    // The bottom row starts with a pair of zeros, which is skipped, while its second pair (0, 1)
    // is drawn whole. That is why the same index 0 leaves (2, 2) alone and yet colours (4, 2).
    EXPECT_EQ(img.Pixel(2, 2), 0xFF204060u);
    EXPECT_EQ(img.Pixel(4, 2), c.p0) << "index 0 beside a drawn pixel is drawn";
    EXPECT_EQ(img.Pixel(1, 1), 0xFF204060u);
    EXPECT_EQ(img.Pixel(6, 1), 0xFF204060u);
  }
}

TEST_F(FontTest, BitmapGlyphRaisesAlphaOfTransparentTarget) {
  const TOfFont font = SmallFont(0);
  LoadSlot(1, &font, nullptr);
  Canvas img(4, 2, 0);
  img.DrawText("A", 4, 2, 0, 0, 0xFFFF0000, 1, false);
  // The target starts with alpha 0, so the drawn alpha has to come from the glyph: the opaque
  // entry gives 0xFD and the half-transparent one 0x7D.
  EXPECT_EQ(img.Pixel(0, 0), 0xFD7E0000u);
  EXPECT_EQ(img.Pixel(1, 0), 0x7D7D0000u);
  Canvas untouched(4, 2, 0);
  img.DrawText("A", 4, 2, 0, 0, 0x00FF0000, 1, false);  // alpha 0 draws nothing
  untouched.DrawText("A", 4, 2, 0, 0, 0x00FF0000, 1, false);
  EXPECT_EQ(untouched.Pixel(0, 0), 0u);
}

TEST_F(FontTest, ScaledBitmapGlyphRepeatsPixels) {
  TOfFont f;
  f.CellWidth = f.CellHeight = 2;
  // The multiples give four different colours, and the largest, 4 * 0x304050 = 0xC10140, still
  // fits in 24 bits, so alpha stays 0xFF. A swapped row or column therefore changes the result.
  for (uint32_t i = 1; i <= 4; ++i) f.Palette[i] = 0xFF000000 | (i * 0x304050);
  f.Glyphs.push_back({'x', {0, 0, 0, 0}});  // takes cell 1, so the glyph below is off column 0
  f.Glyphs.push_back({'A', {1, 2, 3, 4}, 128, 128});
  LoadSlot(1, &f, nullptr);
  Canvas native(2, 2, 0xFF000000), scaled(6, 6, 0xFF000000);
  EXPECT_EQ(native.DrawText("A", 2, 2, 0, 0, 0xFFFFFFFF, 1, false), (TTextExtent{2, 2}));
  EXPECT_EQ(scaled.DrawText("A", 4, 4, 1, 1, 0xFFFFFFFF, 1, false), (TTextExtent{4, 4}));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // The 2 x 2 glyph fills a 4 x 4 cell at (1, 1), so image columns 1, 2, 3, 4 take glyph
      // columns 0, 0, 1, 1, and rows likewise. The one-pixel frame around it must stay as filled.
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
      EXPECT_EQ(scaled.Pixel(x, y), inside ? native.Pixel((x - 1) / 2, (y - 1) / 2) : 0xFF000000u)
          << x << "," << y;
    }
}

TEST_F(FontTest, MissingGlyphDrawsWithSlotZero) {
  const TOfFont zero = BlockFont(4, 2, {{'B', 128}});
  const TOfFont one = BlockFont(4, 2, {{'A', 64}});
  LoadSlot(0, &zero, nullptr);
  LoadSlot(1, &one, nullptr);
  Canvas img(12, 2, 0);
  // The advance of A is 64 of 128, so 2 of its 4 pixels, and B starts at column 2. B adds its full
  // 4 and ends at column 5, which makes column 6 the first one untouched.
  EXPECT_EQ(img.DrawText("AB", 4, 2, 0, 0, 0xFFFFFFFF, 1, false), (TTextExtent{2 + 4, 2}));
  EXPECT_NE(img.Pixel(0, 0), 0u);  // A from slot 1
  EXPECT_NE(img.Pixel(2, 0), 0u);  // B from slot 0, after A's advance
  EXPECT_NE(img.Pixel(5, 1), 0u);
  EXPECT_EQ(img.Pixel(6, 0), 0u);
  // Neither slot has it: no advance at all.
  EXPECT_EQ(img.DrawText("C", 4, 2, 0, 0, 0xFFFFFFFF, 1, false), (TTextExtent{0, 0}));
}

TEST_F(FontTest, VerticalHalfAdvancesDownward) {
  // 0x02A0 is the table index of the character 0x82A0 used in the text below.
  TOfFont down = BlockFont(4, 4, {{0x02A0, 128}});
  down.Glyphs[0].AdvanceX = 64;
  // 96 of 128 is 3 of the 4 rows, and the 64 across is 2 of the 4 columns. Two characters drawn
  // downward thus add up to 6 rows, while the width reported is that of one character.
  down.Glyphs[0].AdvanceY = 96;
  LoadSlot(2, nullptr, &down);
  TARGB8888Font& slot = FontSlots()[2];
  EXPECT_EQ(slot.GetCellWidth(), 4);
  Canvas img(8, 16, 0);
  // A slot's own DrawText takes the position before the cell size, the reverse of the image's
  // DrawText. With zeros and fours swapped the call would still compile.
  EXPECT_EQ(slot.DrawText(&img, "\x82\xA0\x82\xA0", 0, 0, 4, 4, 0xFFFFFFFF, false),
            (TTextExtent{0, 0}))
      << "no horizontal half";
  EXPECT_EQ(slot.DrawText(&img, "\x82\xA0\x82\xA0", 0, 0, 4, 4, 0xFFFFFFFF, true),
            (TTextExtent{2, 6}));
  EXPECT_NE(img.Pixel(0, 3), 0u);  // second glyph starts at y 3 and overlaps the first
  EXPECT_NE(img.Pixel(0, 6), 0u);
  EXPECT_EQ(img.Pixel(0, 7), 0u);
}

// The horizontal half decides the cell size when it is loaded, even if the vertical one has
// another size: 6 x 5 wins over 3 x 7. Only when it is absent does the vertical half answer.
// Loading a slot replaces both halves, so the second load leaves nothing of the first.
TEST_F(FontTest, CellSizeFollowsTheHalvesThatHavePages) {
  const TOfFont across = BlockFont(6, 5, {{'A', 128}}), down = BlockFont(3, 7, {{'A', 128}});
  LoadSlot(3, &across, &down);
  EXPECT_EQ(FontSlots()[3].GetCellWidth(), 6);
  EXPECT_EQ(FontSlots()[3].GetCellHeight(), 5);
  LoadSlot(3, nullptr, &down);
  EXPECT_EQ(FontSlots()[3].GetCellHeight(), 7);
  EXPECT_EQ(FontSlots()[4].GetCellWidth(), 32);  // an installed face
  EXPECT_FALSE(FontSlots()[5].LoadBitmapFont("x", nullptr, nullptr));
  EXPECT_NE(FontSlots()[5].SystemFont(), nullptr) << "refused load leaves the slot as it was";
}

// A file that can't be used is still accepted by the load, but it leaves no usable pages: the cell
// width goes back to 32, as for an installed face, and drawing gives a zero extent and no pixels.
// This differs from a load with both streams null, which is refused.
TEST_F(FontTest, DamagedFontFilesDrawNothing) {
  const std::string good = WriteBitmapFont(BlockFont(4, 2, {{'A', 128}}));
  // Overwrites bytes in place and keeps the length, so that each case breaks one part of the
  // header and not the file size. Cell width and height sit at 66624 and 66626, the one-byte page
  // count at 66628, page width and height at 66629 and 66631.
  auto patched = [&](size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  // The zero fields are built with an explicit length, because a string made from the bare literal
  // would end at its first zero byte and patch nothing. The four 0xFF bytes cover page width and
  // page height together.
  const std::pair<const char*, std::string> cases[] = {
      {"header cut short", good.substr(0, 66000)},
      {"pages cut short", good.substr(0, good.size() - 1)},
      {"cell width 0", patched(66624, std::string("\0\0", 2))},
      {"cell height 0", patched(66626, std::string("\0\0", 2))},
      {"page width 0", patched(66629, std::string("\0\0", 2))},
      {"page height 0", patched(66631, std::string("\0\0", 2))},
      {"255 pages claimed", patched(66628, "\xFF")},
      {"huge pages claimed", patched(66629, "\xFF\xFF\xFF\xFF")},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) {
    TMemoryStream stream(bytes);
    EXPECT_TRUE(FontSlots()[1].LoadBitmapFont("bad", &stream, nullptr)) << what;
    EXPECT_EQ(FontSlots()[1].GetCellWidth(), 32) << what;
    Canvas img(8, 8, 0), blank(8, 8, 0);
    EXPECT_EQ(FontSlots()[1].DrawText(&img, "A", 0, 0, 4, 2, 0xFFFFFFFF, false), TTextExtent{})
        << what;
    EXPECT_TRUE(SamePixels(img, blank)) << what;
  }
}

TEST_F(FontTest, CellsHangingOverANarrowPageAreCut) {
  // Page 6 pixels wide: glyph 1's cell spans columns 4..7, of which 4 and 5 exist.
  TOfFont f = BlockFont(4, 2, {{'A', 128}});
  f.PageWidth = 6;
  f.PageHeight = 2;
  LoadSlot(1, &f, nullptr);
  // At both sizes the existing half of the cell is drawn and the other half is blank: up to column
  // 1 at width 4, up to column 3 at width 8. The advance is still the full cell, so a cut glyph
  // does not pull the following text closer.
  for (auto [w, h] : {std::pair{4, 2}, std::pair{8, 4}}) {
    Canvas img(10, 6, 0);
    EXPECT_EQ(img.DrawText("A", w, h, 0, 0, 0xFFFFFFFF, 1, false).X, w);
    EXPECT_NE(img.Pixel(0, 0), 0u) << w;
    EXPECT_EQ(img.Pixel(w / 2, 0), 0u) << w;
  }
}

TEST_F(FontTest, SpacesAdvanceWithoutDrawing) {
  Canvas img(64, 32, 0), blank(64, 32, 0);
  // A one-byte space takes half of the cell width and the two-byte space 0x8140 takes all of it,
  // so the mixed pair gives 10 + 20 = 30. The height does not add up in horizontal text.
  const std::pair<const char*, TTextExtent> cases[] = {
      {" ", {10, 24}}, {"\x81\x40", {20, 24}}, {"  ", {20, 24}}, {" \x81\x40", {30, 24}}};
  for (const auto& [text, extent] : cases)
    EXPECT_EQ(img.DrawText(text, 20, 24, 0, 0, 0xFFFFFFFF, 0, false), extent);
  EXPECT_TRUE(fake_.Calls.empty());
  EXPECT_TRUE(SamePixels(img, blank));
}

TEST_F(FontTest, BoxFilterAveragesSupersampledBlocks) {
  // Block (bx, by) of 8 x 8 has its first (bx + by) % 9 columns on.
  fake_.On = [](int32_t x, int32_t y, int32_t) { return x % 8 < (x / 8 + y / 8) % 9; };
  TSystemFontGlyph glyph;
  TTextExtent extent;
  TSystemFontCache::RenderGlyph({"Face"}, 0x82A0, 24, 24, 8, glyph, extent);
  ASSERT_EQ(fake_.Calls.size(), 1u);
  // The square is rendered at cell height times factor, 24 * 8.
  EXPECT_EQ(fake_.Calls[0].Height, 192);
  ASSERT_EQ(glyph.Width, 24);
  ASSERT_EQ(glyph.Height, 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(glyph.Coverage[y * 24 + x], 255 * 8 * ((x + y) % 9) / 64) << x << "," << y;

  // A cell wider than high reads background beyond the square; without supersampling
  // the glyph is the square itself.
  fake_.On = [](int32_t, int32_t, int32_t) { return true; };
  // The rendered square is as high as the cell, so it fills columns 0 to 23 of the 30. Factor 2
  // pads the glyph to the cell width, while factor 1 keeps the square, and callers have to use the
  // glyph's own Width as row length.
  TSystemFontCache::RenderGlyph({"Face"}, 'A', 30, 24, 2, glyph, extent);
  ASSERT_EQ(glyph.Width, 30);
  EXPECT_EQ(glyph.Coverage[23], 255);
  EXPECT_EQ(glyph.Coverage[24], 0);
  TSystemFontCache::RenderGlyph({"Face"}, 'A', 30, 24, 1, glyph, extent);
  EXPECT_EQ(glyph.Width, 24);
  EXPECT_EQ(glyph.Height, 24);
}

TEST_F(FontTest, ExtentScalesTheAdvanceToTheCell) {
  struct Case {
    int32_t w, h, n, textWidth;
    TTextExtent want;
  };
  // The order of the steps is multiply, divide by the cell height, then divide by the factor, each
  // rounding down. The text width is measured at the supersampled size, which is why the factor
  // has to be taken out again.
  const Case cases[] = {
      {24, 24, 1, 24, {24, 24}},
      {20, 24, 2, 24, {10, 24}},  // ((20 * 24) div 24) div 2
      {21, 24, 3, 37, {10, 24}},  // ((21 * 37) div 24) div 3 = 32 div 3
      {40, 20, 4, 50, {25, 20}},  // ((40 * 50) div 20) div 4
  };
  for (const Case& c : cases) {
    // Captures the case by reference, so it is good for this pass only and is replaced at the
    // start of the next one.
    fake_.Width = [&](uint32_t, int32_t) { return c.textWidth; };
    TSystemFontGlyph glyph;
    TTextExtent extent;
    TSystemFontCache::RenderGlyph({"Face"}, 'A', c.w, c.h, c.n, glyph, extent);
    EXPECT_EQ(extent, c.want) << c.w << "x" << c.h << " n " << c.n;
  }
}

TEST_F(FontTest, GlyphCacheReplacesFirstInFirstOut) {
  TSystemFontCache& cache = SystemFontCache();
  ASSERT_EQ(cache.Capacity(), 4096);
  // A request that misses adds one entry to Calls and a hit adds none, so the running totals below
  // show which characters are still held.
  auto get = [&](uint32_t ch) { cache.GetGlyph({"Face"}, ch, 2, 2, 1); };
  // Fills the cache exactly to its capacity, so from here on each miss pushes out the oldest
  // entry.
  for (uint32_t ch = 1; ch <= 4096; ++ch) get(ch);
  get(1);  // a hit does not refresh the first entry
  EXPECT_EQ(fake_.Calls.size(), 4096u);
  get(4097);  // replaces character 1
  get(2);
  EXPECT_EQ(fake_.Calls.size(), 4097u);
  get(1);  // rendered again, in place of character 2
  EXPECT_EQ(fake_.Calls.size(), 4098u);
  get(3);
  EXPECT_EQ(fake_.Calls.size(), 4098u);
  get(2);
  EXPECT_EQ(fake_.Calls.size(), 4099u);
  // Every field of the key counts.
  cache.GetGlyph({"Face"}, 3, 2, 3, 1);
  cache.GetGlyph({"Face"}, 3, 2, 2, 2);
  cache.GetGlyph({"Other"}, 3, 2, 2, 1);
  cache.GetGlyph({"Face", true}, 3, 2, 2, 1);
  EXPECT_EQ(fake_.Calls.size(), 4103u);
  cache.Clear();
  get(3);
  EXPECT_EQ(fake_.Calls.size(), 4104u);
}

TEST_F(FontTest, GlyphCacheHitsAnswerTheirOwnKey) {
  // Keys of one character (and characters 1024 apart) meet in the quick look-up of recent
  // hits; each must still get its own glyph, rendered once.
  TSystemFontCache& cache = SystemFontCache();
  struct Case {
    uint32_t ch;
    int32_t w, h, n;
  };
  const Case cases[] = {
      {0x82A0, 4, 4, 1}, {0x82A0, 6, 3, 2}, {0x82A0 + 1024, 4, 4, 1}, {0x82A0, 5, 5, 1}};
  // The first round renders the four glyphs, and the later rounds must find all of them again
  // although they compete for the same quick look-up places.
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) {
      const auto [glyph, extent] = cache.GetGlyph({"Face"}, c.ch, c.w, c.h, c.n);
      ASSERT_NE(glyph, nullptr);
      // With factor 1 the glyph is a square with the cell height as its side, otherwise it has the
      // cell width. The 6 x 3 case would show a glyph handed out under the wrong key.
      EXPECT_EQ(glyph->Width, c.n == 1 ? c.h : c.w) << round;
      EXPECT_EQ(glyph->Height, c.h) << round;
    }
  EXPECT_EQ(fake_.Calls.size(), 4u);
}

TEST_F(FontTest, FaceIsUsedWithoutLeadingAt) {
  // The slot keeps the name as it was given, so it can be read back, while the face that reaches
  // the rasteriser has lost its leading @.
  ASSERT_TRUE(FontSlots()[1].SetSystemFont("@Mincho", 0, 0, false));
  EXPECT_EQ(FontSlots()[1].Name(), "@Mincho");
  EXPECT_EQ(FontSlots()[1].SystemFont()->Face(), "Mincho");
  Canvas img(32, 32, 0);
  img.DrawText("A", 16, 16, 0, 0, 0xFFFFFFFF, 1, false);
  ASSERT_EQ(fake_.Calls.size(), 1u);
  EXPECT_EQ(fake_.Calls[0].Face, "Mincho");
}

// The arguments are read from the very slot that the call is about to change. Where an accessor
// hands out a reference, the setter must be done with it before it lets go of the old font, or the
// face name would vanish while in use.
TEST_F(FontTest, ASlotCanBeSetAgainFromItsOwnFaceAndName) {
  TARGB8888Font& slot = FontSlots()[1];
  ASSERT_TRUE(slot.SetSystemFont("Gothic", 0, 0, false));
  ASSERT_TRUE(
      slot.SetSystemFontEx(slot.SystemFont()->Face(), 0, 0, slot.SystemFont()->Effects(), false));
  EXPECT_EQ(slot.Name(), "Gothic");
  ASSERT_TRUE(slot.SetSystemFont(slot.Name(), 0, 0, false));
  EXPECT_EQ(slot.SystemFont()->Face(), "Gothic");
}

TEST_F(FontTest, SystemGlyphBlendsByCoverage) {
  // Quality 1 (factor 2): the left half of each 2 x 2 block is on, so coverage is 127.
  fake_.On = [](int32_t x, int32_t, int32_t) { return x % 2 == 0; };
  struct Case {
    int32_t quality;
    uint32_t dest, color, want;
  };
  // The weight is half the coverage, out of 128. Full coverage gives 255 * 127 / 128 = 253 (0xFD),
  // so even solid ink leaves a trace of the target. Coverage 127 gives 255 * 63 / 128 = 125
  // (0x7D). Alpha moves the same way: from 0 toward 0x80 it reaches 128 * 127 / 128 = 127 (0x7F).
  const Case cases[] = {
      {0, 0xFF000000, 0xFF0000FF, 0xFF0000FD},  // full coverage: weight 127
      {1, 0xFF000000, 0xFF0000FF, 0xFF00007D},  // coverage 127: weight 63
      {0, 0x00000000, 0x80FF8000, 0x7FFD7F00},  // alpha moves toward the colour's
      {0, 0xFF102030, 0x00FFFFFF, 0xFF102030},  // a colour of alpha 0 draws nothing
  };
  for (const Case& c : cases) {
    ResetFontSlots();
    fake_.Calls.clear();
    FontSlots()[1].SetSystemFont("Face", 0, c.quality, false);
    Canvas img(8, 8, c.dest);
    img.DrawText("\x82\xA0", 4, 4, 2, 2, c.color, 1, false);
    EXPECT_EQ(img.Pixel(2, 2), c.want) << c.quality << " " << std::hex << c.color;
    EXPECT_EQ(img.Pixel(1, 2), c.dest);
    EXPECT_EQ(img.Pixel(6, 2), c.dest);
  }
}

TEST_F(FontTest, CentringMovesNarrowGlyphsAcross) {
  // Only the first column has ink, so the drawn column shows directly how far the glyph was moved.
  // Quality 0 keeps that column whole, without averaging.
  fake_.On = [](int32_t x, int32_t, int32_t) { return x == 0; };
  fake_.Width = [](uint32_t, int32_t side) { return side / 2; };
  const struct {
    bool centre, vertical;
    // The advance is 12 of the 24 pixels, so centring moves the glyph by (24 - 12) / 2 = 6. In
    // vertical text the centring flag has no effect.
    int32_t column;
  } cases[] = {{false, false, 0}, {true, false, 6}, {true, true, 0}};
  for (const auto& c : cases) {
    ResetFontSlots();
    FontSlots()[1].SetSystemFont("Face", 0, 0, c.centre);
    Canvas img(32, 32, 0);
    img.DrawText("A", 24, 24, 0, 0, 0xFFFFFFFF, 1, c.vertical);
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(img.Pixel(x, 5) != 0, x == c.column) << c.centre << c.vertical << " x " << x;
  }
}

// A zero or negative side, or a cell 3000 high, is turned away before anything is rendered, and
// the extent is zero, so the caller does not advance either.
TEST_F(FontTest, UnusableCellSizesDrawNothing) {
  const std::pair<int32_t, int32_t> sizes[] = {{0, 24}, {24, 0}, {-5, 24}, {24, -1}, {24, 3000}};
  for (auto [w, h] : sizes) {
    Canvas img(16, 16, 0);
    EXPECT_EQ(img.DrawText("A", w, h, 0, 0, 0xFFFFFFFF, 0, false), TTextExtent{}) << w << "x" << h;
  }
  EXPECT_TRUE(fake_.Calls.empty());
  // Supersampling gives way so that the rendering stays within bounds.
  FontSlots()[0].SetSystemFont("Face", 0, 4, false);
  Canvas img(16, 16, 0);
  img.DrawText("A", 8, 1000, 0, 0, 0xFFFFFFFF, 0, false);
  ASSERT_EQ(fake_.Calls.size(), 1u);
  // The cell is 1000 high and the rendering 2000, so the factor used was 2, with the cell size
  // itself kept.
  EXPECT_EQ(fake_.Calls[0].Height, 2000);
}

// Checks how bytes are grouped into characters and how extents add up in both directions. The
// literal in the vertical call is split in two because a hex escape takes all hex digits that
// follow it: \xA0A would be read as a single escape.
TEST_F(FontTest, TextIsWalkedByCharacters) {
  fake_.Width = [](uint32_t code, int32_t side) { return code > 0xFF ? side : side / 2; };
  Canvas img(200, 200, 0);
  // 'A', a two-byte character, 0x80 0x41 (one character to the image, two to an
  // installed face), a space, and a lone lead byte at the end.
  const std::string text = "A\x82\xA0\x80\x41 \x82";
  // One-byte characters are 5 wide here and two-byte ones 10, so the sum is 5 + 10 + 5 + 5 + 5 + 5
  // = 35. The lone lead byte counts as a one-byte character and must not make the walk read past
  // the end.
  EXPECT_EQ(img.DrawText(text, 10, 12, 0, 0, 0xFFFFFFFF, 0, false), (TTextExtent{35, 12}));
  std::vector<uint32_t> codes;  // the second 'A' comes from the cache
  for (const auto& c : fake_.Calls) codes.push_back(c.Code);
  EXPECT_EQ(codes, (std::vector<uint32_t>{'A', 0x82A0, 0x80, 0x82}));
  // Down: the last character's width across, the sum of heights down.
  EXPECT_EQ(img.DrawText("\x82\xA0"
                         "A",
                         10, 12, 0, 0, 0xFFFFFFFF, 0, true),
            (TTextExtent{5, 24}));
  EXPECT_EQ(img.DrawText("A", 10, 12, 0, 0, 0xFFFFFFFF, 9, false), (TTextExtent{5, 12}))
      << "a slot number out of range draws with slot 0";
  // An image that was never given a size reports a zero extent, even for text that would draw
  // elsewhere.
  TARGB8888 empty;
  EXPECT_EQ(empty.DrawText("A", 10, 12, 0, 0, 0xFFFFFFFF, 0, false), TTextExtent{});
  EXPECT_EQ(img.DrawText("", 10, 12, 0, 0, 0xFFFFFFFF, 0, false), TTextExtent{});
}

// Runs without the fixture, so it uses the system's rasteriser and needs the named family to be
// installed. It resets the shared slots at both ends, because no fixture does that here.
TEST(InstalledFont, JapaneseFamilyRendersAtCellHeight) {
  ResetFontSlots();
  TGlyphRendering r;
  ASSERT_TRUE(GlyphRasterizer().Render(Sjis(u8"ＭＳ ゴシック"), 0x82A0, 24, r));
  EXPECT_EQ(r.Side, 24);
  EXPECT_EQ(r.TextHeight, 24);
  EXPECT_EQ(r.TextWidth, 24) << "a full-width character is one cell wide";
  int on = 0;
  for (uint8_t v : r.Coverage) {
    // The rasteriser delivers only on or off, and intermediate coverage comes from the averaging
    // of supersampled blocks. The kernels and the box filter can be checked apart from it for that
    // reason.
    ASSERT_TRUE(v == 0 || v == 255);
    on += v != 0;
  }
  EXPECT_GT(on, 20);
  ASSERT_TRUE(GlyphRasterizer().Render(Sjis(u8"ＭＳ ゴシック"), 'A', 24, r));
  EXPECT_EQ(r.TextWidth, 12);

  // Through a slot at quality 4: a full-width character covers part of its cell.
  Canvas img(48, 24, 0);
  // The full-width character advances 24 and the A half of that, 12.
  EXPECT_EQ(img.DrawText(Sjis(u8"あA"), 24, 24, 0, 0, 0xFFFFFFFF, 0, false), (TTextExtent{36, 24}));
  int drawn = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) drawn += img.Pixel(x, y) != 0;
  EXPECT_GT(drawn, 30);
  // Fewer than 288 of the 576 pixels may be touched, so a cell filled as a solid block fails here.
  EXPECT_LT(drawn, 24 * 24 / 2);
  ResetFontSlots();
}

TEST_F(FontTest, GlyphDrawingMatchesPlainPixelByPixelBlend) {
  // Rows of different ink, blank rows inside the ink box and a blank edge column, drawn
  // through the ink box and the chosen row kernel; the plain blend visits every pixel.
  fake_.On = [](int32_t x, int32_t y, int32_t side) {
    return y % 5 != 2 && x < side - 2 && (x * x + 3 * y) % 7 < 3;
  };
  TFontEffects shadowed{};
  shadowed[0] = {0xC0000000, 2, 1};
  shadowed[1] = {0xFFFFFFFF, 0, 0};
  shadowed[2] = {0x8000FF80, -1, -2};
  struct Case {
    int32_t quality, cell, x, y;
    uint32_t color;
    bool shadow, centre, vertical;
  };
  // The negative positions cut the glyph at the left and top of the 40 x 36 image, and (28, 26)
  // with a 24 cell cuts it at the right and bottom. Shadow offsets move the layers again, so each
  // layer has to be clipped for itself.
  const Case cases[] = {
      {0, 24, 3, 2, 0xFFFFFFFF, false, false, false},
      {1, 24, 5, 4, 0x80FF2040, false, false, false},
      {4, 17, 0, 0, 0xFF10E0A0, true, false, false},
      {2, 30, -7, -5, 0xFFFFFFFF, true, false, false},
      {0, 24, 28, 26, 0x7F102030, true, false, false},
      {3, 20, 2, 3, 0xFFFFFFFF, false, true, false},
      {1, 20, 2, 3, 0xFFFFFFFF, true, true, true},
      {0, 9, 30, 1, 0xFFFF0000, true, false, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FontSlots()[1].SetSystemFontEx(
        "Face", 0, c.quality, c.shadow ? shadowed : DefaultFontEffects(), c.centre));
    Canvas drawn(40, 36, 0), plain(40, 36, 0);
    for (int32_t y = 0; y < 36; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        // The low part differs for each pixel, as y stays below 97, and it stays well below 24
        // bits, so it can't disturb alpha. The alpha part runs past 255 and wraps, which is well
        // defined for unsigned values. Both canvases start from the same picture.
        const uint32_t pixel =
            0x01000000u * static_cast<uint32_t>(x * 7 + y) + static_cast<uint32_t>(x * 97 + y);
        drawn.SetPixel(x, y, pixel);
        plain.SetPixel(x, y, pixel);
      }
    drawn.DrawText("A", c.cell, c.cell, c.x, c.y, c.color, 1, c.vertical);

    // Takes the coverage under the same face, cell and factor that the slot was set up with, so
    // both sides blend the same glyph and only the way of drawing differs.
    const auto [glyph, extent] =
        SystemFontCache().GetGlyph({"Face"}, 'A', c.cell, c.cell, QualityFactor(c.quality));
    ASSERT_NE(glyph, nullptr);
    // The rule for centring is restated here: half of the unused width, not below 0, and none in
    // vertical text.
    const int32_t shift = c.centre && !c.vertical ? std::max(0, c.cell - extent.X) / 2 : 0;
    for (const TFontEffect& layer : c.shadow ? shadowed : DefaultFontEffects()) {
      const uint32_t color = MultiplyColor(layer.Color, c.color);
      // A layer is off when its own alpha is 0, and nothing is drawn either when the text colour
      // brings the product's alpha to 0.
      if ((layer.Color >> 24) == 0 || (color >> 24) == 0) continue;
      for (int32_t gy = 0; gy < glyph->Height; ++gy)
        for (int32_t gx = 0; gx < glyph->Width; ++gx) {
          const int32_t px = c.x + shift + layer.DX + gx, py = c.y + layer.DY + gy;
          if (px < 0 || py < 0 || px >= 40 || py >= 36) continue;
          uint32_t pixel = plain.Pixel(px, py);
          // Blends one pixel per call, so no step over blank stretches or several pixels at once
          // can take part in the reference result.
          blend::GlyphRowScalar(&glyph->Coverage[static_cast<size_t>(gy) * glyph->Width + gx],
                                color, &pixel, 1);
          plain.SetPixel(px, py, pixel);
        }
    }
    EXPECT_TRUE(SamePixels(drawn, plain))
        << "quality " << c.quality << " cell " << c.cell << " at " << c.x << "," << c.y;
  }
}

TEST(GlyphRow, EveryKernelMatchesScalarForEveryWidth) {
  // Rows of full coverage (quality 1), partial coverage and background, at every width
  // and offset, so each kernel's main steps and its short and overlapping tails are met.
  std::vector<uint8_t> patterns[3];
  for (size_t i = 0; i < 70; ++i) {
    // The three rows stand for different paths: two background pixels then five full ones, values
    // that differ at every position, and long blank runs with a single faint pixel of 3, whose
    // weight is 1 and which must not be taken for background.
    patterns[0].push_back(i % 7 < 2 ? 0 : 255);
    patterns[1].push_back(static_cast<uint8_t>(i * 37 + 11));
    patterns[2].push_back(i % 13 == 12 ? 3 : 0);
  }
  std::vector<uint32_t> base(70);
  for (size_t i = 0; i < base.size(); ++i)
    base[i] = static_cast<uint32_t>(i * 0x9E3779B1u) ^ (i % 5 == 0 ? 0xFF000000u : 0);
  std::vector<std::pair<const char*, blend::TGlyphRow>> kernels = {
      {"sse2", blend::GlyphRowSse2}, {"chosen", blend::GlyphRowKernel()}};
  // The AVX2 kernel is handed out as a null pointer where it can't be used, and it is then left
  // out of the list.
  if (blend::TGlyphRow avx2 = blend::Avx2GlyphRow()) kernels.push_back({"avx2", avx2});
  for (const auto& [name, kernel] : kernels)
    for (const std::vector<uint8_t>& coverage : patterns)
      for (uint32_t color : {0xFFFFFFFFu, 0x00000000u, 0x80FF0000u, 0x7F10E0A0u})
        for (int32_t start : {0, 1, 5})
          for (int32_t width = 0; start + width <= 70; ++width) {
            // Both copies hold all 70 pixels and are compared whole, so a kernel that writes
            // before start or after the width is caught too. Width 0 must change nothing.
            std::vector<uint32_t> plain = base, fast = base;
            blend::GlyphRowScalar(coverage.data() + start, color, plain.data() + start, width);
            kernel(coverage.data() + start, color, fast.data() + start, width);
            ASSERT_EQ(plain, fast) << name << " " << std::hex << color << std::dec << " start "
                                   << start << " width " << width;
          }
}

// A plain-box kernel is told the background colour as an argument, so it need not depend on what
// it reads from the target. That is only equal to a real blend if the whole box holds that colour,
// which is why the buffers are filled with it first.
TEST(GlyphRow, PlainBoxKernelsGiveTheRowKernelsBytesOnTheBackground) {
  // Boxes of three rows on pixels that all hold the background, at every width and
  // offset: main steps, short tails and the overlapping last step.
  constexpr int32_t kStride = 80, kRows = 3;
  std::vector<uint8_t> coverage(kStride * kRows);
  for (size_t i = 0; i < coverage.size(); ++i)
    coverage[i] = i % 9 < 3 ? 0 : i % 9 < 5 ? 255 : static_cast<uint8_t>(i * 37 + 11);
  std::vector<std::pair<const char*, blend::TGlyphBoxPlain>> kernels = {
      {"scalar", blend::GlyphBoxPlainScalar},
      {"sse2", blend::GlyphBoxPlainSse2},
      {"chosen", blend::GlyphBoxPlainKernel()}};
  if (blend::TGlyphBoxPlain avx2 = blend::Avx2GlyphBoxPlain()) kernels.push_back({"avx2", avx2});
  for (const auto& [name, kernel] : kernels)
    for (uint32_t background : {0x00444444u, 0xFF000000u, 0x80FFFFFFu, 0x00000000u})
      for (uint32_t color : {0xFFFFFFFFu, 0x00000000u, 0x80FF0000u, 0x7F10E0A0u})
        for (int32_t start : {0, 3})
          for (int32_t width = 0; start + width <= kStride; ++width) {
            std::vector<uint32_t> plain(coverage.size(), background), fast = plain;
            for (int32_t r = 0; r < kRows; ++r)
              blend::GlyphRowScalar(coverage.data() + r * kStride + start, color,
                                    plain.data() + r * kStride + start, width);
            // The pointer is moved by start, but the stride stays that of the full buffer. Each
            // row then begins at the same column, and the pixels beside the box must come out as
            // background.
            kernel(coverage.data() + start, kStride, color, background, fast.data() + start,
                   kStride, width, kRows);
            ASSERT_EQ(plain, fast) << name << " " << std::hex << background << " " << color
                                   << std::dec << " start " << start << " width " << width;
          }
}

TEST(GlyphRow, FillKernelsSetExactlyTheirPixels) {
  std::vector<std::pair<const char*, blend::TFillPixels>> kernels = {
      {"chosen", blend::FillPixelsKernel()}};
  if (blend::TFillPixels avx2 = blend::Avx2FillPixels()) kernels.push_back({"avx2", avx2});
  // The buffer is 48 long and the fills end at 40 at the latest, so at least 8 pixels follow each
  // fill and would show an overrun by a vector step.
  std::vector<uint32_t> base(48);
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<uint32_t>(i * 0x9E3779B1u);
  for (const auto& [name, kernel] : kernels)
    for (int32_t start : {0, 1, 5})
      for (int32_t count = 0; start + count <= 40; ++count) {
        std::vector<uint32_t> plain = base, fast = base;
        blend::FillPixelsScalar(plain.data() + start, count, 0x80402010u);
        kernel(fast.data() + start, count, 0x80402010u);
        ASSERT_EQ(plain, fast) << name << " start " << start << " count " << count;
      }
}

TEST(GlyphRow, CopyKernelsCopyExactlyTheirBox) {
  std::vector<std::pair<const char*, blend::TCopyBox>> kernels = {
      {"chosen", blend::CopyBoxKernel()}};
  if (blend::TCopyBox avx2 = blend::Avx2CopyBox()) kernels.push_back({"avx2", avx2});
  constexpr int32_t kStride = 44, kRows = 3;
  std::vector<uint32_t> source(kStride * kRows), base(kStride * kRows);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<uint32_t>(i * 0x9E3779B1u);
    base[i] = static_cast<uint32_t>(i * 7919u);
  }
  for (const auto& [name, kernel] : kernels)
    for (int32_t start : {0, 1, 5})
      for (int32_t count = 0; start + count <= 40; ++count) {
        std::vector<uint32_t> plain = base, fast = base;
        // The source begins at column 2 and the target at 0, 1 or 5, so the two are not aligned
        // alike. Reads end at column 42 at most, within the stride of 44, and at least 4 target
        // columns lie behind each row to reveal a write beyond it.
        blend::CopyBoxScalar(source.data() + 2, kStride, plain.data() + start, kStride, count,
                             kRows);
        kernel(source.data() + 2, kStride, fast.data() + start, kStride, count, kRows);
        ASSERT_EQ(plain, fast) << name << " start " << start << " count " << count;
      }
}

// Answers that every box is untouched, as a freshly filled message surface does.
struct PlainCanvas final : ITextCanvas {
  uint32_t Back;
  explicit PlainCanvas(uint32_t back) : Back(back) {}
  // Says yes to any box and remembers nothing, so it tells the truth only while the image still
  // holds Back everywhere the glyph goes. A second glyph drawn over the first would break that.
  bool Touch(int32_t, int32_t, int32_t, int32_t) override { return true; }
  uint32_t Background() const override { return Back; }
};

// Glyphs drawn onto plain pixels come from a kept copy of their ink box; colours and
// backgrounds change, glyphs are clipped at every edge, and enough large glyphs are
// drawn that the kept copies overflow their budget and are dropped.
TEST_F(FontTest, GlyphsOnPlainPixelsDrawWhatTheBlendDraws) {
  fake_.On = [](int32_t x, int32_t y, int32_t side) {
    return (x * 7 + y * 3) % 5 != 0 && x > side / 8 && y < side - side / 6;
  };
  struct TPlace {
    int32_t X, Y;
  };
  // The places are one fully inside, then one cut at the left, top, right and bottom edge. At
  // (-40, -40) the 24 cell lies wholly outside, while the 120 and 200 cells cover the image with
  // an inner part of the glyph.
  const TPlace places[] = {{6, 5}, {-9, 3}, {4, -7}, {30, 2}, {2, 30}, {-40, -40}};
  const uint32_t backs[] = {0x00102030u, 0xFF000000u};
  const uint32_t colors[] = {0xFFFFFFFFu, 0x80FF8000u};
  int32_t drawn = 0;
  for (int32_t cell : {24, 120, 200})
    for (int32_t code = 0; code < (cell == 120 ? 110 : 6); ++code) {
      // Two-byte codes that the cache keeps apart.
      const std::string ch{static_cast<char>(0x88), static_cast<char>(0x9F + code)};
      const uint32_t back = backs[code % 2];
      for (const TPlace& at : places)
        for (uint32_t color : colors) {
          // Both images are new for each draw, as the canvas below claims untouched pixels. One is
          // drawn by the ordinary blend and the other with the canvas, and the outcome must not
          // differ.
          Canvas plain(48, 40, back), fast(48, 40, back);
          PlainCanvas canvas(back);
          plain.DrawText(ch, cell, cell, at.X, at.Y, color, 0, false);
          fast.DrawText(ch, cell, cell, at.X, at.Y, color, 0, false, &canvas);
          ASSERT_TRUE(SamePixels(plain, fast))
              << "cell " << cell << " code " << code << " at " << at.X << "," << at.Y;
          ++drawn;
        }
    }
  // Guards against loops that shrink unnoticed: 6 + 110 + 6 characters at 6 places in 2 colours
  // make 1464 draws.
  EXPECT_GT(drawn, 1000);
}

TEST(GlyphRow, VectorMatchesScalarForEveryWidth) {
  std::vector<uint8_t> coverage(67);
  std::vector<uint32_t> base(67);
  for (size_t i = 0; i < coverage.size(); ++i) {
    // Runs of background, full and partial coverage, over varied destination pixels.
    coverage[i] = i % 11 < 4 ? 0 : static_cast<uint8_t>(i * 53 + (i % 3) * 100);
    base[i] = 0x01000000u * static_cast<uint32_t>(i * 29 % 256) + static_cast<uint32_t>(i * 7919);
  }
  for (uint32_t color : {0xFFFFFFFFu, 0x80FF0000u, 0x00000000u, 0x7F10E0A0u})
    for (int32_t width = 0; width <= 67; ++width)
      for (int32_t start : {0, 1, 3}) {
        // Leaves out the ranges that would run past the 67 entries.
        if (start + width > 67) continue;
        std::vector<uint32_t> scalar = base, vector = base;
        blend::GlyphRowScalar(coverage.data() + start, color, scalar.data() + start, width);
        blend::GlyphRowVector(coverage.data() + start, color, vector.data() + start, width);
        ASSERT_EQ(scalar, vector) << std::hex << color << std::dec << " width " << width;
      }
}

TEST_F(FontTest, EffectLayersDrawInOrderAtTheirOffsets) {
  // A single dot of ink at quality 0 makes each layer exactly one pixel, so its place shows the
  // layer's offset: the text is at (2, 2), so the shadow falls on (3, 3) and the blue layer on (1,
  // 2). The layer that is off would have hit (5, 2).
  fake_.On = [](int32_t x, int32_t y, int32_t) { return x == 0 && y == 0; };
  TFontEffects effects{};
  effects[0] = {0xFF000000, 1, 1};   // a shadow one pixel down and right
  effects[1] = {0xFFFFFFFF, 0, 0};   // the letter itself
  effects[2] = {0x00FFFFFF, 3, 0};   // alpha 0: off
  effects[3] = {0xFF0000FF, -1, 0};  // blue, one pixel left, under the text colour's blue 0
  ASSERT_TRUE(FontSlots()[1].SetSystemFontEx("Face", 0, 0, effects, false));
  Canvas img(8, 8, 0xFF808080);
  img.DrawText("A", 4, 4, 2, 2, 0xFFFFFF00, 1, false);
  // Weight 127 leaves 1/128 of the grey 0x80, which is 1. Yellow gives 255 * 127 / 128 = 253 plus
  // that 1, so 0xFE, and its blue 0 leaves just the 1. The black layers come out as 0x010101 by
  // the same sum.
  EXPECT_EQ(img.Pixel(2, 2), 0xFFFEFE01u);  // yellow over grey at weight 127
  EXPECT_EQ(img.Pixel(3, 3), 0xFF010101u);  // the shadow
  EXPECT_EQ(img.Pixel(5, 2), 0xFF808080u);
  EXPECT_EQ(img.Pixel(1, 2), 0xFF010101u) << "blue times yellow is black";
}

TEST_F(FontTest, TextFarOutsideTheImageIsClippedAway) {
  const TOfFont font = BlockFont(4, 2, {{'A', 128}});
  LoadSlot(1, &font, nullptr);
  // Slot 0 draws through the installed face and slot 1 through the bitmap font, so both ways of
  // clipping are met. At INT32_MAX - 3 the right edge of a cell 4 wide no longer fits in 32 bits,
  // and a sum that wraps would bring the text back into the image from the other side.
  for (int slot : {0, 1})
    for (auto [x, y] : {std::pair{INT32_MAX - 3, 0}, std::pair{INT32_MIN, INT32_MIN},
                        std::pair{-100, 3}, std::pair{0, INT32_MAX}}) {
      Canvas img(8, 8, 0), blank(8, 8, 0);
      img.DrawText("AAAA", 4, 2, x, y, 0xFFFFFFFF, slot, false);
      img.DrawText("AAAA", 4, 2, x, y, 0xFFFFFFFF, slot, true);
      EXPECT_TRUE(SamePixels(img, blank)) << slot << " " << x << "," << y;
    }
}

TEST(SystemFontGlyph, InkBoxHoldsEveryPixelOfTwoOrMore) {
  // Glyphs of every shape: empty, a single dot, faint coverage below 2, ink only inside
  // an earlier row's box, hollow and random ones; the box is the one a look at every
  // pixel gives.
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    TSystemFontGlyph g;
    g.Width = 1 + static_cast<int32_t>(rng() % 23);
    g.Height = 1 + static_cast<int32_t>(rng() % 19);
    g.Coverage.assign(static_cast<size_t>(g.Width) * g.Height, 0);
    // A density of 0 gives an empty glyph. Otherwise a pixel has ink with a chance of 1 to 5 in
    // 40, and the remaining pixels are 0 or 1, so the faint value that doesn't count lies around
    // and between the ink.
    const uint32_t density = rng() % 6;
    for (uint8_t& c : g.Coverage)
      c = density == 0             ? 0
          : (rng() % 40 < density) ? static_cast<uint8_t>(2 + rng() % 254)
                                   : static_cast<uint8_t>(rng() % 2);
    int32_t l = g.Width, t = g.Height, r = 0, b = 0;
    for (int32_t y = 0; y < g.Height; ++y)
      for (int32_t x = 0; x < g.Width; ++x)
        if (g.Coverage[static_cast<size_t>(y) * g.Width + x] >= 2) {
          l = std::min(l, x), r = std::max(r, x + 1), t = std::min(t, y), b = std::max(b, y + 1);
        }
    // Right and bottom are one past the last ink pixel. When no pixel had ink, left is still the
    // width and right still 0, and the box is set to all zeros as the agreed form of empty.
    if (l >= r) l = t = r = b = 0;
    g.FindInk();
    ASSERT_EQ(g.InkLeft, l) << round;
    ASSERT_EQ(g.InkTop, t) << round;
    ASSERT_EQ(g.InkRight, r) << round;
    ASSERT_EQ(g.InkBottom, b) << round;
  }
}
