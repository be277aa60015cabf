#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/ARGB8888Lib.h"

using namespace vek;

namespace {

struct TInterlaceGuard {
  ~TInterlaceGuard() {
    InterlaceEnabled = false;
    InterlaceField = 0;
  }
};

void Filled(TARGB8888& img, int w, int h, uint32_t color) {
  ASSERT_TRUE(img.SetSize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, color);
}

}  // namespace

TEST(ColourEffects, FormulasPerChannelAlphaIncluded) {
  using Effect = void (TARGB8888::*)(TARGB8888*, uint32_t, float, float, float, float) const;
  struct Case {
    const char* name;
    Effect effect;
    uint32_t source, color, expected;
  };
  const Case cases[] = {
      // (s * (255 - a) >> 8) + (c * a >> 8), no saturation
      {"fade to black", &TARGB8888::ColorFadeTo, 0xFFFFFFFFu, 0xFF000000u, 0xFE000000u},
      {"fade at alpha 0", &TARGB8888::ColorFadeTo, 0xFFFFFF00u, 0x00123456u, 0xFEFEFE00u},
      {"fade halfway", &TARGB8888::ColorFadeTo, 0xFF00FF80u, 0x80FF0000u, 0xBE7F7E3Fu},
      // s + c * a div 255, saturated; alpha gains a * a div 255
      {"add red", &TARGB8888::AddColorTo, 0x80204060u, 0x80FF0000u, 0xC0A04060u},
      {"add saturates", &TARGB8888::AddColorTo, 0xFFF0F0F0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
      // s + floor((255 - 2s) * f / 128), f = (c * a div 255) >> 1
      {"negative at alpha 0", &TARGB8888::NegativeTo, 0x12345678u, 0x00FFFFFFu, 0x12345678u},
      {"full negative", &TARGB8888::NegativeTo, 0x00FF0080u, 0xFFFFFFFFu, 0xFD01FD7Fu},
      // s * (255 - (255 - c) * a div 255) >> 8
      {"brightness at alpha 0", &TARGB8888::ScaleBrightnessTo, 0xFFFFFFFFu, 0x00000000u,
       0xFEFEFEFEu},
      {"brightness by grey", &TARGB8888::ScaleBrightnessTo, 0xFFFF8040u, 0xFF808080u, 0xFE7F4020u},
  };
  for (const Case& c : cases) {
    TARGB8888 src, dest;
    Filled(src, 4, 2, c.source);
    Filled(dest, 4, 2, 0x11111111u);
    (src.*c.effect)(&dest, c.color, 0, 0, 4, 2);
    EXPECT_EQ(dest.Pixel(3, 1), c.expected) << c.name << std::hex << " got " << dest.Pixel(3, 1);
    // In place on the source works the same.
    (src.*c.effect)(&src, c.color, 0, 0, 4, 2);
    EXPECT_EQ(src.Pixel(0, 0), c.expected) << c.name;
  }
}

TEST(ColourEffects, RectanglePairsInterlaceAndSmallerDest) {
  TInterlaceGuard guard;
  TARGB8888 src, dest;
  Filled(src, 7, 4, 0xFFFFFFFFu);
  Filled(dest, 7, 4, 0u);
  src.ColorFadeTo(&dest, 0xFF000000u, 1, 1, 6, 3);  // width 5: columns 1..4 only
  for (int x = 0; x < 7; ++x)
    EXPECT_EQ(dest.Pixel(x, 1), (x >= 1 && x <= 4) ? 0xFE000000u : 0u) << x;
  EXPECT_EQ(dest.Pixel(2, 0), 0u);
  EXPECT_EQ(dest.Pixel(2, 3), 0u);

  Filled(dest, 7, 4, 0u);
  InterlaceEnabled = true;
  InterlaceField = 1;
  src.AddColorTo(&dest, 0xFFFFFFFFu, 0, 0, 7, 4);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(dest.Pixel(0, y), (y & 1) ? 0xFFFFFFFFu : 0u) << y;
  InterlaceEnabled = false;

  // A smaller dest is only written where it has pixels; a null dest is ignored.
  TARGB8888 small;
  Filled(small, 3, 2, 0u);
  src.NegativeTo(&small, 0xFFFFFFFFu, 0, 0, 7, 4);
  EXPECT_EQ(small.Pixel(0, 0), 0x01010101u);
  EXPECT_EQ(small.Pixel(2, 1), 0u);  // odd remaining width: last column left
  src.ScaleBrightnessTo(nullptr, 0, 0, 0, 7, 4);
}

TEST(TransitionBlends, CrossFadeLevels) {
  TARGB8888 a, b, dest;
  Filled(a, 4, 2, 0x00000000u);
  Filled(b, 4, 2, 0xFFFFFFFFu);
  Filled(dest, 4, 2, 0x12345678u);
  struct Case {
    int level;
    uint32_t expected;
  };
  // g = (255 - level) >> 1; A + floor((B - A) * g / 128)
  for (const Case& c : {Case{255, 0u}, Case{254, 0u}, Case{0, 0xFDFDFDFDu}, Case{128, 0x7D7D7D7Du},
                        Case{-5, 0xFDFDFDFDu}, Case{999, 0u}}) {
    a.CrossFadeTo(&dest, &b, 0, 0, 0, 0, 4, 2, c.level);
    EXPECT_EQ(dest.Pixel(1, 1), c.expected) << c.level;
  }
  // Down from B to A: the floor rounds toward minus infinity.
  b.CrossFadeTo(&dest, &a, 0, 0, 0, 0, 4, 2, 0);
  EXPECT_EQ(dest.Pixel(0, 0), 0x01010101u);

  // A smaller B is read only where it has pixels; a null B or dest does nothing.
  TARGB8888 smallB;
  Filled(smallB, 2, 1, 0xFFFFFFFFu);
  Filled(dest, 4, 2, 0x12345678u);
  a.CrossFadeTo(&dest, &smallB, 0, 0, 0, 0, 4, 2, 0);
  EXPECT_EQ(dest.Pixel(0, 0), 0xFDFDFDFDu);
  EXPECT_EQ(dest.Pixel(2, 0), 0x12345678u);
  EXPECT_EQ(dest.Pixel(0, 1), 0x12345678u);
  a.CrossFadeTo(&dest, nullptr, 0, 0, 0, 0, 4, 2, 0);
  a.CrossFadeTo(nullptr, &b, 0, 0, 0, 0, 4, 2, 0);
}

TEST(TransitionBlends, RuleFadeFollowsTheRuleValues) {
  // A: black with rule values 0, 100, 200, 255 in its alpha; B: white, opaque.
  TARGB8888 a, b, dest;
  ASSERT_TRUE(a.SetSize(4, 1));
  const int rules[4] = {0, 100, 200, 255};
  for (int x = 0; x < 4; ++x) a.SetPixel(x, 0, static_cast<uint32_t>(rules[x]) << 24);
  Filled(b, 4, 1, 0xFFFFFFFFu);
  auto channel = [&](int x) { return static_cast<int>(dest.Pixel(x, 0) & 0xFF); };
  auto expected = [&](int level, int x) {
    const int v = level * 288 / 255 - 32;
    const int t = std::clamp(8 * (rules[x] - v), 0, 255) >> 1;
    return (255 * t) >> 7;
  };
  Filled(dest, 4, 1, 0x5A5A5A5Au);
  a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, 0);
  EXPECT_EQ(dest.Pixel(0, 0), 0x5A5A5A5Au);  // level 0 leaves dest alone

  a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, 1);
  EXPECT_EQ(channel(0), (255 * 124) >> 7);  // v = -31, t = 248 >> 1
  for (int level : {1, 60, 120, 200, 254, 255}) {
    a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, level);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(channel(x), expected(level, x)) << level << " " << x;
  }
  // Lower rule values turn to A first.
  a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, 90);
  EXPECT_LT(channel(0), channel(1));
  EXPECT_LT(channel(1), channel(2));
  a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, 255);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Pixel(x, 0), a.Pixel(x, 0)) << x;
}

TEST(TransitionBlends, HalfBlendPerByteAtAnOffset) {
  TARGB8888 src, dest;
  Filled(src, 4, 2, 0xFF8001FFu);
  Filled(dest, 6, 3, 0x01FF8003u);
  src.HalfBlendTo(&dest, 2, 1, 0, 0, 4, 2);
  EXPECT_EQ(dest.Pixel(2, 1), 0x7FBF4080u);  // (s >> 1) + (d >> 1) per byte
  EXPECT_EQ(dest.Pixel(5, 2), 0x7FBF4080u);
  EXPECT_EQ(dest.Pixel(1, 1), 0x01FF8003u);
  EXPECT_EQ(dest.Pixel(2, 0), 0x01FF8003u);
}

TEST(ImageOps, SetAlphaRectClampsBothWays) {
  TARGB8888 img;
  Filled(img, 4, 2, 0x80123456u);
  for (auto [alpha, expected] :
       {std::pair{300, 0xFF123456u}, {-7, 0x00123456u}, {77, 0x4D123456u}}) {
    img.SetAlphaRect(alpha, 0, 0, 4, 2);
    EXPECT_EQ(img.Pixel(3, 1), expected) << alpha;
  }
}

TEST(ImageOps, ShrinkAveragesBoxesWithAlphaZero) {
  TARGB8888 src, dest;
  ASSERT_TRUE(src.SetSize(800, 600));
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      src.SetPixel(x, y,
                   0xFF000000u | (static_cast<uint32_t>(x % 4) << 16) | ((y % 4) * 10u) << 8 | 7);
  ASSERT_TRUE(dest.SetSize(160, 120));
  dest.FillRect(0xFFFFFFFFu, 0, 0, 160, 120);
  src.ShrinkTo(&dest, 0, 0, 0, 0, 800, 600, 4, 4);
  // (0+1+2+3) * 4 div 16 = 1; (0+10+20+30) * 4 div 16 = 15
  for (int y : {0, 119})
    for (int x : {0, 159}) EXPECT_EQ(dest.Pixel(x, y), 0x00010F07u) << x << "," << y;

  // An offset dest, a factor of 0 and a source beyond the image stay inside both.
  TARGB8888 small;
  Filled(small, 10, 10, 0xFFFFFFFFu);
  src.ShrinkTo(&small, 6, 7, 0, 0, 800, 600, 100, 100);
  EXPECT_EQ(small.Pixel(9, 9), 0x00010F07u);
  EXPECT_EQ(small.Pixel(5, 9), 0xFFFFFFFFu);
  Filled(small, 10, 10, 0xFFFFFFFFu);
  src.ShrinkTo(&small, -3, 0, 790, 590, 900, 700, 0, 0);
  EXPECT_EQ(small.Pixel(0, 0), 0x00011407u);  // source column 793, row 590
  EXPECT_EQ(small.Pixel(6, 9), 0x00031E07u);  // source column 799, row 599
  EXPECT_EQ(small.Pixel(7, 0), 0xFFFFFFFFu);
  src.ShrinkTo(nullptr, 0, 0, 0, 0, 800, 600, 4, 4);
}

TEST(ImageOps, ShiftImageMovesAndFills) {
  TARGB8888 img;
  ASSERT_TRUE(img.SetSize(40, 4));
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 4; ++y) img.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x));
  img.ShiftImage(0, 10, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(img.Pixel(x, 2), 0u) << x;
  EXPECT_EQ(img.Pixel(10, 2), 0xFF000000u);
  EXPECT_EQ(img.Pixel(39, 2), 0xFF000000u | 29u);
}
