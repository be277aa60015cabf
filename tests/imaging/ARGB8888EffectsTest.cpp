/*
 * Checks the pixel arithmetic of colour effects, transition blends, shrinking and shifting on
 * 32-bit pictures. The first tests use small pictures with worked results; later ones fill
 * pictures from seeded random generators and compare each pixel with plain formulas or with a
 * simpler sequence of operations. Destinations are prefilled or restored from a saved copy before
 * a run, so pixels outside the rectangle can be checked as well. The rounding is part of what is
 * tested: results must match to the last bit, including the places where a full fade stops short
 * of its target.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "imaging/ARGB8888Lib.h"

using namespace vek;

namespace {

// A failed ASSERT here leaves only this helper, not the calling test, which then goes on with
// whatever the picture holds.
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
  // Two rows traced: at half fade, alpha is (255 * 127 >> 8) + (128 * 128 >> 8) = 126 + 64 = 0xBE.
  // In the full negative f is 127, so 0 becomes 253, while 255 becomes 255 + floor(-32385 / 128) =
  // 255 - 254 = 1.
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
    // The old destination colour differs from the source, so a result that mixed in destination
    // pixels would show up.
    Filled(dest, 4, 2, 0x11111111u);
    (src.*c.effect)(&dest, c.color, 0, 0, 4, 2);
    EXPECT_EQ(dest.Pixel(3, 1), c.expected) << c.name << std::hex << " got " << dest.Pixel(3, 1);
    // In place on the source works the same.
    (src.*c.effect)(&src, c.color, 0, 0, 4, 2);
    // This run overwrites src, which is why it has to follow the one into dest.
    EXPECT_EQ(src.Pixel(0, 0), c.expected) << c.name;
  }
}

TEST(ColourEffects, RectanglePairsInterlaceAndSmallerDest) {
  TARGB8888 src, dest;
  Filled(src, 7, 4, 0xFFFFFFFFu);
  Filled(dest, 7, 4, 0u);
  src.ColorFadeTo(&dest, 0xFF000000u, 1, 1, 6, 3);  // width 5: columns 1..4 only
  for (int x = 0; x < 7; ++x)
    EXPECT_EQ(dest.Pixel(x, 1), (x >= 1 && x <= 4) ? 0xFE000000u : 0u) << x;
  EXPECT_EQ(dest.Pixel(2, 0), 0u);
  EXPECT_EQ(dest.Pixel(2, 3), 0u);

  Filled(dest, 7, 4, 0u);
  {
    // The inner block ends the interlace before the next part, which expects row 0 to be written
    // again.
    TInterlaceScope odd(true, 1);
    src.AddColorTo(&dest, 0xFFFFFFFFu, 0, 0, 7, 4);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(dest.Pixel(0, y), (y & 1) ? 0xFFFFFFFFu : 0u) << y;
  }

  // A smaller dest is only written where it has pixels; a null dest is ignored.
  TARGB8888 small;
  Filled(small, 3, 2, 0u);
  // Clipping comes before pairing: 7 columns are cut to the 3 that exist, and 3 rounds down to 2.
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
    // Levels outside 0..255 act like the nearest end. Level 128 gives g = 63 and 255 * 63 / 128 =
    // 125 = 0x7D. Level 0 gives g = 127, so the result reaches 0xFD and not the full 0xFF of B.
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
  // 255 + floor(-255 * 127 / 128) = 255 - 254 = 1; rounding toward zero would leave 2.
  EXPECT_EQ(dest.Pixel(0, 0), 0x01010101u);

  // A smaller B is read only where it has pixels; a null B or dest does nothing.
  TARGB8888 smallB;
  Filled(smallB, 2, 1, 0xFFFFFFFFu);
  Filled(dest, 4, 2, 0x12345678u);
  // B is 2x1, so columns from 2 on and row 1 have nothing to blend with and keep their old pixels.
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
  // As level runs from 0 to 255, v moves from -32 to 256. A pixel blends while its rule value lies
  // within 32 above v: at or below v it shows A, and from v + 32 on it shows B at the largest
  // weight, 127. With A black and B white, the channel is simply 255 * t >> 7.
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
  // At the last level v is 256, above the highest rule value, so the result is exactly A, alpha
  // included.
  a.RuleFadeTo(&dest, &b, 0, 0, 0, 0, 4, 1, 255);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Pixel(x, 0), a.Pixel(x, 0)) << x;
}

TEST(TransitionBlends, HalfBlendPerByteAtAnOffset) {
  TARGB8888 src, dest;
  Filled(src, 4, 2, 0xFF8001FFu);
  Filled(dest, 6, 3, 0x01FF8003u);
  // Halving before adding loses both low bits: 0xFF and 0x01 give 0x7F + 0 = 0x7F, not the true
  // mean 0x80. In return the sum cannot overflow a byte.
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
    // The same picture is used for all three values, so each call must replace the alpha left by
    // the one before, not scale it.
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
  // 800x600 shrinks to 200x150, more than dest holds, so the far corner (159, 119) also checks the
  // clipping. The red sum 24 over 16 pixels is 1.5 and is cut to 1.
  src.ShrinkTo(&dest, 0, 0, 0, 0, 800, 600, 4, 4);
  // (0+1+2+3) * 4 div 16 = 1; (0+10+20+30) * 4 div 16 = 15
  for (int y : {0, 119})
    for (int x : {0, 159}) EXPECT_EQ(dest.Pixel(x, y), 0x00010F07u) << x << "," << y;

  // An offset dest, a factor of 0 and a source beyond the image stay inside both.
  TARGB8888 small;
  Filled(small, 10, 10, 0xFFFFFFFFu);
  // Blocks of 100 give 8x6 pixels, of which only 4x3 fit from (6, 7) on.
  src.ShrinkTo(&small, 6, 7, 0, 0, 800, 600, 100, 100);
  EXPECT_EQ(small.Pixel(9, 9), 0x00010F07u);
  EXPECT_EQ(small.Pixel(5, 9), 0xFFFFFFFFu);
  Filled(small, 10, 10, 0xFFFFFFFFu);
  // A factor of 0 acts as 1. Three columns fall off the left edge, so dest column 0 takes source
  // column 790 + 3 = 793, and the source ends at column 799, which lands in dest column 6.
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
  // Column 10 receives old column 0 and column 39 receives old column 29; the ten columns
  // uncovered on the left take the fill colour.
  img.ShiftImage(0, 10, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(img.Pixel(x, 2), 0u) << x;
  EXPECT_EQ(img.Pixel(10, 2), 0xFF000000u);
  EXPECT_EQ(img.Pixel(39, 2), 0xFF000000u | 29u);
}

TEST(ImageOps, ShiftImageInPlaceLeavesWhatAFillAndACopyOfThePictureWould) {
  // Odd widths, a one-column picture, pictures taller than the 1024 rows a shift
  // reaches, shifts in every direction, none, past the picture and huge, in and out of
  // an interlace field: the same pixels as filling the whole picture and then copying
  // the picture as it was to the shifted place.
  std::mt19937 rng(5);
  const std::pair<int, int> sizes[] = {{40, 4}, {33, 17}, {1, 9}, {2, 1}, {7, 1100}, {96, 66}};
  const std::pair<int, int> shifts[] = {
      {10, 0},    {-3, 0},        {0, 5},         {0, -6},   {5, -2},  {-7, 3}, {0, 0},
      {1, 1},     {-1, -1},       {400, 2},       {2, -400}, {-33, 0}, {0, 17}, {3, 1050},
      {0, -1050}, {INT32_MIN, 5}, {5, INT32_MAX}, {0, -25},  {4, 30},  {20, 0}, {-17, 0}};
  for (const auto& [w, h] : sizes)
    for (const auto& [dx, dy] : shifts)
      for (int field = -1; field <= 1; ++field) {
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << " by " << dx << "," << dy << " field " << field);
        TARGB8888 img, expected, before;
        ASSERT_TRUE(img.SetSize(w, h));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) img.Row(y)[x] = rng();
        // Saved before the shift because img is overwritten in place; before then serves as the
        // undisturbed source of the copy.
        before.Assign(&img);
        expected.Assign(&img);
        {
          // Field -1 switches interlacing off, and the max merely keeps the second argument at 0
          // in that case. The fill, the copy and the shift share the scope, so all three work
          // under the same field.
          TInterlaceScope interlace(field >= 0, std::max(field, 0));
          expected.FillRect(0x00123456u, 0, 0, static_cast<float>(w), static_cast<float>(h));
          before.CopyTo(&expected, static_cast<float>(dx), static_cast<float>(dy), 0, 0,
                        static_cast<float>(w), static_cast<float>(h));
          img.ShiftImage(0x00123456u, dx, dy);
        }
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(img.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
      }
}

namespace {

// Channel 0 is the lowest byte, blue, and channel 3 is alpha.
int Ch(uint32_t v, int c) {
  return (v >> (8 * c)) & 0xFF;
}

// Per channel f(source channel, colour channel, colour alpha), written from the formulas.
template <class F>
uint32_t PerChannel(uint32_t s, uint32_t color, F f) {
  // Alpha goes through the same formula, with the colour's alpha as both its channel value and its
  // strength. The clamp supplies the saturation that the add formula leaves out.
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c)
    out |= static_cast<uint32_t>(std::clamp(f(Ch(s, c), Ch(color, c), Ch(color, 3)), 0, 255))
           << (8 * c);
  return out;
}

// Integer division in C++ rounds toward zero, so negative values are raised by 127 first: -32385
// gives -(32512 / 128) = -254, where a plain division would give -253.
int FloorDiv128(int x) {
  return x >= 0 ? x / 128 : -((-x + 127) / 128);
}

// Each pixel advances the shared generator, so adding a picture or changing a size alters all
// later random data in the same test.
void RandomImage(TARGB8888& img, int w, int h, std::mt19937& rng) {
  ASSERT_TRUE(img.SetSize(w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, rng());
}

}  // namespace

TEST(ColourEffects, EveryWidthFollowsTheFormulas) {
  using Effect = void (TARGB8888::*)(TARGB8888*, uint32_t, float, float, float, float) const;
  struct Case {
    const char* name;
    Effect effect;
    // The formulas capture nothing, which is what lets the lambdas convert to this plain function
    // pointer.
    int (*formula)(int s, int c, int a);
  };
  const Case cases[] = {
      {"fade", &TARGB8888::ColorFadeTo,
       [](int s, int c, int a) { return ((s * (255 - a)) >> 8) + ((c * a) >> 8); }},
      {"add", &TARGB8888::AddColorTo, [](int s, int c, int a) { return s + c * a / 255; }},
      {"negative", &TARGB8888::NegativeTo,
       [](int s, int c, int a) { return s + FloorDiv128((255 - 2 * s) * ((c * a / 255) / 2)); }},
      {"brightness", &TARGB8888::ScaleBrightnessTo,
       [](int s, int c, int a) { return (s * (255 - (255 - c) * a / 255)) / 256; }},
  };
  std::mt19937 rng(1411);
  TARGB8888 src, before, dest;
  RandomImage(src, 70, 3, rng);
  RandomImage(before, 70, 3, rng);
  for (const Case& c : cases)
    for (uint32_t color : {0x00FFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0x80FF4010u, uint32_t(rng())})
      for (int w = 1; w <= 67; ++w) {
        // Restored for each width, otherwise pixels written by a wider run would hide a wrong edge
        // in the next one.
        dest.Assign(&before);
        (src.*c.effect)(&dest, color, 1, 0, 1.0f + w, 3);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 70; ++x) {
            // The rectangle starts at column 1 and covers an even number of columns: width 5
            // reaches columns 1 to 4, and width 67 reaches columns 1 to 66. The columns after that
            // must still match the saved picture.
            const bool inside = x >= 1 && x < 1 + (w & ~1);
            const uint32_t want =
                inside ? PerChannel(src.Pixel(x, y), color, c.formula) : before.Pixel(x, y);
            ASSERT_EQ(dest.Pixel(x, y), want)
                << c.name << " colour " << std::hex << color << std::dec << " width " << w << " at "
                << x << "," << y;
          }
      }
}

TEST(TransitionBlends, EveryWidthFollowsTheFormulas) {
  // No clamp is needed: with w from 0 to 127 the result stays between a and b.
  auto toward = [](uint32_t a, uint32_t b, int w) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
      out |= static_cast<uint32_t>(Ch(a, c) + FloorDiv128((Ch(b, c) - Ch(a, c)) * w)) << (8 * c);
    return out;
  };
  std::mt19937 rng(1412);
  TARGB8888 a, b, before, dest;
  RandomImage(a, 70, 3, rng);
  RandomImage(b, 72, 4, rng);  // a rule fade needs B to reach the destination's far corner
  RandomImage(before, 72, 4, rng);
  for (int level : {0, 1, 77, 128, 200, 254, 255})
    for (int w = 1; w <= 67; ++w) {
      // g is the single cross-fade weight for the whole picture, while v is the threshold from
      // which the rule fade derives a weight for each pixel.
      const int g = (255 - level) >> 1, v = level * 288 / 255 - 32;
      for (int op = 0; op < 3; ++op) {
        dest.Assign(&before);
        if (op == 0) a.CrossFadeTo(&dest, &b, 2, 1, 1, 0, 1.0f + w, 3, level);
        if (op == 1) a.RuleFadeTo(&dest, &b, 2, 1, 1, 0, 1.0f + w, 3, level);
        if (op == 2) a.HalfBlendTo(&dest, 2, 1, 1, 0, 1.0f + w, 3);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 72; ++x) {
            const uint32_t d = before.Pixel(x, y);
            uint32_t want = d;
            if (x >= 2 && x < 2 + (w & ~1) && y >= 1) {
              // The source rectangle starts at (1, 0) and the target at (2, 1), so both A and B
              // are read one column left of and one row above the destination pixel. B is thus
              // addressed by source position, even though the rule fade checks its size against
              // the destination position.
              const uint32_t pa = a.Pixel(x - 1, y - 1), pb = b.Pixel(x - 1, y - 1);
              if (op == 0) want = toward(pa, pb, g);
              // At level 0 the rule fade draws nothing, so the expected pixel stays the old one.
              if (op == 1 && level >= 1)
                want = toward(pa, pb, std::clamp(8 * (Ch(pa, 3) - v), 0, 255) / 2);
              // The masks remove the bit that the shift brings in from the neighbouring byte; the
              // two halves then add up to at most 0xFE, so no carry crosses into the next channel.
              if (op == 2) want = ((pa >> 1) & 0x7F7F7F7Fu) + ((d >> 1) & 0x7F7F7F7Fu);
            }
            ASSERT_EQ(dest.Pixel(x, y), want)
                << "op " << op << " level " << level << " width " << w << " at " << x << "," << y;
          }
      }
    }
}

// Unlike the cross-fade, which blends the part B covers, the rule fade is all or nothing.
TEST(TransitionBlends, RuleFadeDrawsNothingWhenTheRulePictureIsSmaller) {
  // B must reach DestX + width and DestY + height of the rectangle clipped to dest (12x8).
  struct Case {
    int bw, bh;
    float destX, destY;
    bool drawn;
  };
  // Clipping comes first: at DestX 6 the eight columns shrink to six, so B must be 12 wide, not
  // 14. At DestY 5 three of the four rows remain, and B must be 8 high.
  const Case cases[] = {
      {8, 4, 0, 0, true},   {7, 4, 0, 0, false}, {8, 3, 0, 0, false}, {12, 4, 4, 0, true},
      {11, 4, 4, 0, false}, {8, 6, 0, 2, true},  {8, 5, 0, 2, false}, {12, 4, 6, 0, true},
      {11, 4, 6, 0, false}, {8, 8, 0, 5, true},  {8, 7, 0, 5, false},
  };
  TARGB8888 a, dest;
  Filled(a, 8, 4, 0x00000000u);  // rule value 0: a low level shows mostly B
  for (const Case& c : cases) {
    TARGB8888 b;
    Filled(b, c.bw, c.bh, 0xFFFFFFFFu);
    Filled(dest, 12, 8, 0x5A5A5A5Au);
    a.RuleFadeTo(&dest, &b, c.destX, c.destY, 0, 0, 8, 4, 1);
    // This corner maps to B's pixel (0, 0), which exists even when B is too small, so a partly
    // drawn blend would show here. At level 1 a rule value of 0 gives channel 247, well away from
    // the 0x5A fill.
    const uint32_t corner = dest.Pixel(static_cast<int>(c.destX), static_cast<int>(c.destY));
    EXPECT_EQ(corner != 0x5A5A5A5Au, c.drawn)
        << "b " << c.bw << "x" << c.bh << " at " << c.destX << "," << c.destY;
  }
}

TEST(TransitionBlends, ReadingTheDestinationAtAnotherPlaceReadsTheOriginalPixels) {
  std::mt19937 rng(1413);
  TARGB8888 img, copy, want, other;
  RandomImage(img, 40, 6, rng);
  RandomImage(other, 40, 6, rng);
  struct Shift {
    float dx, dy;
  };
  // Moving right or down makes a simple forward loop read pixels it has already written; the last
  // shift moves left and down at once.
  for (const Shift sh : {Shift{1, 0}, Shift{3, 0}, Shift{0, 1}, Shift{-5, 2}}) {
    for (int op = 0; op < 3; ++op) {
      copy.Assign(&img);
      want.Assign(&img);
      // The expected bytes come from a separate copy of the source.
      auto run = [&](TARGB8888& target, const TARGB8888& source) {
        if (op == 0) source.HalfBlendTo(&target, sh.dx, sh.dy, 0, 0, 40, 6);
        if (op == 1) source.CrossFadeTo(&target, &other, sh.dx, sh.dy, 0, 0, 40, 6, 60);
        if (op == 2) other.CrossFadeTo(&target, &source, sh.dx, sh.dy, 0, 0, 40, 6, 60);
      };
      TARGB8888 separate;
      separate.Assign(&img);
      // want starts as the same picture as copy, because the half blend also reads the target and
      // the pixels outside the shifted area must keep their old values. Only the second run has
      // source and target in one object.
      run(want, separate);
      run(copy, copy);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 40; ++x)
          ASSERT_EQ(copy.Pixel(x, y), want.Pixel(x, y))
              << "op " << op << " shift " << sh.dx << "," << sh.dy << " at " << x << "," << y;
    }
  }
}
