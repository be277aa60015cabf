/*
 * Checks drawing into ARGB8888 images: blend modes, tint, added colour and opacity, clipping, row
 * and column windows, interlace and stretching. Expected pixels come from hand-worked numbers or
 * from small reference functions, where RefModulate prepares the source pixel and RefWeigh mixes
 * it into the destination. The hand-worked fills check the reference as well, so the random
 * comparisons can build on it. Rows are drawn in pairs of pixels, which is why an odd last column
 * is often expected to stay untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "imaging/ARGB8888Blend.h"
#include "imaging/ARGB8888Lib.h"

using namespace vek;

namespace {

// Written from the formulas, one channel at a time, independent of the kernels.
int Ch(uint32_t v, int c) {
  // Channel 0 is the lowest byte, blue, and channel 3 the top byte, alpha.
  return (v >> (8 * c)) & 0xFF;
}

// Colour channels are scaled by the tint, alpha by the opacity, and the added colour never reaches
// alpha. Dividing by 256 means that even full white loses one: 255 * 255 / 256 = 254.
uint32_t RefModulate(uint32_t s, uint32_t tint, uint32_t add, int opacity) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int k = c == 3 ? opacity : Ch(tint, c);
    int a = c == 3 ? 0 : Ch(add, c);
    out |= uint32_t(std::min(255, (Ch(s, c) * k) / 256 + a)) << (8 * c);
  }
  return out;
}

// Mode 1 stores the source as it is. The others move each channel, alpha included, from d toward b
// by f / 128, where f is half the source alpha. As f is at most 127, an opaque source does not
// quite reach b.
uint32_t RefWeigh(int mode, uint32_t m, uint32_t d) {
  if (mode == 1) return m;
  int f = Ch(m, 3) / 2;
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    int mc = Ch(m, c), dc = Ch(d, c), b = 0;
    switch (mode) {
      case 2:
        b = mc;
        break;
      case 3:
        b = mc + dc - mc * dc / 256;
        break;
      case 4:
        b = mc * dc / 256;
        break;
      case 5:
        b = mc >= dc ? mc - dc : dc - mc - 1;
        break;
      case 6:
        b = std::max(mc, dc);
        break;
      case 7:
        b = std::min(mc, dc);
        break;
    }
    // Floor and integer division differ for negative steps: -31.75 has to become -32, not -31.
    int v = dc + int(std::floor((b - dc) * f / 128.0));
    out |= uint32_t(std::clamp(v, 0, 255)) << (8 * c);
  }
  return out;
}

uint32_t RefBlend(int mode, uint32_t s, uint32_t d, uint32_t tint, uint32_t add, int opacity) {
  return RefWeigh(mode, RefModulate(s, tint, add, opacity), d);
}

void Fill(TARGB8888& img, int w, int h, uint32_t color) {
  img.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::fill_n(img.Row(y), w, color);
}

void Random(TARGB8888& img, int w, int h, std::mt19937& rng) {
  img.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = rng();
      if (x % 7 == 0) p &= 0x00FFFFFF;  // some transparent pairs
      img.Row(y)[x] = p;
    }
}

// Pixel index -> marker, so a test can see which source pixel landed where.
void Numbered(TARGB8888& img, int w, int h) {
  // Blue holds the column and green the row, so markers stay distinct up to 256 in each direction.
  img.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Row(y)[x] = 0xFF000000u | uint32_t(y << 8 | x);
  img.HasAlpha = false;
}

}  // namespace

TEST(ARGB8888Blend, FillModesAgainstHandComputedPixels) {
  // The multiply row, worked: f = 127 and b = 128 * 64 / 256 = 32, so a colour goes from 64 to 64
  // + floor(-32 * 127 / 128) = 32, or 0x20. Alpha has b = 254 and ends at 0xFE.
  const struct {
    uint8_t mode;
    uint32_t color, dest, expected;
  } cases[] = {
      // alpha: f = 64; blue and alpha move down with floor: -127.5 -> -128, -63.5 -> -64
      {2, 0x80FF0000, 0xFF0000FF, 0xBF7F007F},
      // screen reaches 256 before weighting: 128 + floor(128 * 127 / 128) = 255
      {3, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF},
      {4, 0xFF808080, 0xFF404040, 0xFE202020},
      // difference of 10 over 30 is 19; alpha 255 over 255 gives b 0
      {5, 0xFF0A0A0A, 0xFF1E1E1E, 0x01131313},
      {6, 0x40C01020, 0xFF802040, 0xFF902040},
      {7, 0x40C01020, 0xFF802040, 0xCF801C38},
  };
  for (const auto& c : cases) {
    TARGB8888 img;
    Fill(img, 4, 2, c.dest);
    img.FillRectBlend(c.color, c.mode, 0, 0, 4, 2, 0, 1024);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(img.Pixel(x, y), c.expected) << "mode " << int(c.mode) << " at " << x;
    EXPECT_EQ(RefWeigh(c.mode, c.color, c.dest), c.expected) << "reference, mode " << int(c.mode);
  }
}

TEST(ARGB8888Blend, FillPromotionAndFillRectMode) {
  TARGB8888 img;
  Fill(img, 2, 1, 0xFF123456);
  img.FillRectBlend(0xFFABCDEF, kBlendAlpha, 0, 0, 2, 1, 0, 1024);  // opaque: stored
  EXPECT_EQ(img.Pixel(0, 0), 0xFFABCDEFu);
  img.FillRectBlend(0x00000000, kBlendAlpha, 0, 0, 2, 1, 0, 1024);  // transparent: nothing
  EXPECT_EQ(img.Pixel(1, 0), 0xFFABCDEFu);
  img.FillRectBlend(0x00FFFFFF, kBlendCopy, 0, 0, 2, 1, 0, 1024);  // copy stores any alpha
  EXPECT_EQ(img.Pixel(1, 0), 0x00FFFFFFu);
  // The two colours are summed per channel and held at 255: F0 + 20 gives FF, 10 + 10 gives 20 and
  // 10 + 20 gives 30. The opacity 0x1FF ends up as alpha FF.
  img.FillRectMode(0x00F01010, 0x00201020, 0, 0, 2, 1, 0x1FF, kBlendCopy, 0, 1024);
  EXPECT_EQ(img.Pixel(0, 0), 0xFFFF2030u);
  // Mode numbers outside 1 to 7 draw nothing, so the pixel of the previous fill stays.
  for (uint8_t bad : {0, 8, 0x80, 0x7F}) {
    img.FillRectBlend(0xFF000000, bad, 0, 0, 2, 1, 0, 1024);
    EXPECT_EQ(img.Pixel(0, 0), 0xFFFF2030u) << int(bad);
  }
}

TEST(ARGB8888Blend, DrawModulationAndPromotion) {
  TARGB8888 src, dst;
  Fill(src, 2, 1, 0xFFFFFFFF);
  src.HasAlpha = false;
  // Mode 1 through the formula: only the pure copy keeps 255.
  Fill(dst, 2, 1, 0);
  // The added blue keeps this from being a pure copy. Each channel drops to 254, and blue then
  // gains 16 and is held at 255.
  src.DrawTo(&dst, 0x000010, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
  EXPECT_EQ(dst.Pixel(0, 0), 0xFEFEFEFFu);
  src.DrawTo(&dst, 0xFF000000, 0, 0, 0, 0, 2, 1, 0x00FFFFFF, 255, kBlendCopy, 0, 1024);
  EXPECT_EQ(dst.Pixel(1, 0), 0xFFFFFFFFu);  // top bytes of tint and add colour ignored

  // Mode 2 of an opaque image at full opacity is the source exactly.
  Fill(src, 2, 1, 0xFF80C040);
  src.HasAlpha = false;
  Fill(dst, 2, 1, 0x20406080);
  src.DrawTo(&dst, 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, kBlendAlpha, 0, 1024);
  EXPECT_EQ(dst.Pixel(0, 0), 0xFF80C040u);
  // At 254 it blends with f = 126.
  Fill(dst, 2, 1, 0x20406080);
  src.DrawTo(&dst, 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 254, kBlendAlpha, 0, 1024);
  auto expect = [](int s, int d) {
    return d + int(std::floor((((s * 255) >> 8) - d) * 126 / 128.0));
  };
  // Source alpha 255 at opacity 254 becomes 255 * 254 / 256 = 253, and half of that is the weight
  // 126. Alpha moves from 0x20 toward 253 by the same rule as the colours.
  uint32_t want = uint32_t(0x20 + int(std::floor((253 - 0x20) * 126 / 128.0))) << 24 |
                  uint32_t(expect(0x80, 0x40)) << 16 | uint32_t(expect(0xC0, 0x60)) << 8 |
                  uint32_t(expect(0x40, 0x80));
  EXPECT_EQ(dst.Pixel(1, 0), want);
  // The promotion looks at the whole mode byte: 0x82 blends.
  Fill(dst, 2, 1, 0xFF000000);
  src.DrawTo(&dst, 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, 0x82, 0, 1024);
  // Without the promotion f is 127, so black still shows through a little and the result differs
  // from the source colour.
  EXPECT_EQ(dst.Pixel(0, 0), RefBlend(2, 0xFF80C040, 0xFF000000, 0xFFFFFF, 0, 255));
  EXPECT_NE(dst.Pixel(0, 0), 0xFF80C040u);
  // A source with alpha is not promoted either.
  src.HasAlpha = true;
  Fill(dst, 2, 1, 0xFF000000);
  src.DrawTo(&dst, 0, 0, 0, 0, 0, 2, 1, 0xFFFFFF, 255, kBlendAlpha, 0, 1024);
  EXPECT_NE(dst.Pixel(0, 0), 0xFF80C040u);
}

TEST(ARGB8888Blend, EveryModeMatchesTheReferenceOnRandomImages) {
  std::mt19937 rng(7);
  for (int mode = 1; mode <= 7; ++mode) {
    for (int trial = 0; trial < 4; ++trial) {
      TARGB8888 src, dst, before;
      Random(src, 33, 5, rng);
      Random(dst, 40, 6, rng);
      before.Assign(&dst);
      // The first trial of each mode has no added colour; the later ones add up to 63 per channel.
      uint32_t tint = rng(), add = trial == 0 ? 0 : rng() & 0x3F3F3F;
      int opacity = 1 + rng() % 255;
      src.DrawTo(&dst, add, 3, 1, 0, 0, 33, 5, tint, opacity, uint8_t(mode), 0, 1024);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 40; ++x) {
          uint32_t d = before.Pixel(x, y), want = d;
          // The source is 33 wide but just 32 columns are drawn, at 3 to 34. All other pixels must
          // equal the copy taken before the draw.
          if (x >= 3 && x < 3 + 32 && y >= 1)
            want = RefBlend(mode, src.Pixel(x - 3, y - 1), d, tint, add, opacity);
          ASSERT_EQ(dst.Pixel(x, y), want) << "mode " << mode << " at " << x << "," << y;
        }
    }
  }
}

TEST(ARGB8888Blend, VectorKernelsGiveTheScalarBytes) {
  std::mt19937 rng(99);
  std::vector<uint32_t> src(1030), a(1030), b(1030);
  for (int round = 0; round < 60; ++round) {
    for (auto& p : src) {
      // Making some pixels fully transparent and others opaque brings both ends of the alpha range
      // into the same row as ordinary values.
      p = rng();
      if (rng() % 5 == 0) p &= 0x00FFFFFF;
      if (rng() % 5 == 0) p |= 0xFF000000;
    }
    for (auto& p : a) p = rng();
    const blend::TModulation mod{round % 3 == 0 ? 0xFFFFFFFFu : uint32_t(rng()),
                                 round % 2 ? 0u : uint32_t(rng() & 0xFFFFFF)};
    // Counts are even, from 0 to 1028, so they stay inside the 1030 pixels and include the empty
    // row as well as lengths that fill no whole vector.
    int count = 2 * int(rng() % 515);
    for (int mode = 1; mode <= 7; ++mode) {
      std::vector<uint32_t> s = a, v = a;
      blend::BlendRowScalar(mode, src.data(), s.data(), count, mod);
      blend::BlendRowVector(mode, src.data(), v.data(), count, mod);
      ASSERT_EQ(s, v) << "blend mode " << mode << " count " << count;
      // Mode 1 is compared for blending alone; the fill kernels are compared for modes 2 to 7.
      if (mode == 1) continue;
      uint32_t color = src[round];
      s = a;
      v = a;
      blend::FillRowScalar(mode, color, s.data(), count);
      blend::FillRowVector(mode, color, v.data(), count);
      ASSERT_EQ(s, v) << "fill mode " << mode << " count " << count;
    }
  }
}

TEST(ARGB8888Blend, PairWidths) {
  TARGB8888 src, dst;
  Numbered(src, 5, 1);
  const struct {
    float x2;
    int drawn;
  } widths[] = {{5, 4}, {1, 0}, {2, 2}, {3, 2}, {4.9f, 4}};
  for (const auto& c : widths) {
    Fill(dst, 6, 1, 0);
    src.CopyTo(&dst, 0, 0, 0, 0, c.x2, 1);
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(dst.Pixel(x, 0), x < c.drawn ? src.Pixel(x, 0) : 0u) << c.x2 << " col " << x;
  }
  Fill(dst, 6, 2, 0);
  dst.FillRect(0xFFFFFFFF, 1, 0, 2, 2);  // one pixel wide: nothing
  dst.FillRect(0xFFFFFFFF, 3, 0, 6, 1);  // three wide: two columns
  EXPECT_EQ(dst.Pixel(1, 0), 0u);
  EXPECT_EQ(dst.Pixel(3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(5, 0), 0u);
}

TEST(ARGB8888Blend, UnscaledClippingOnEverySide) {
  // Source 6x4 drawn into 10x8 at integer places; the reference intersects in integers.
  TARGB8888 src, dst;
  Numbered(src, 6, 4);
  const struct {
    float dx, dy, sx1, sy1, sx2, sy2;
  } cases[] = {
      {2, 2, 0, 0, 6, 4},  {-3, 0, 0, 0, 6, 4},  {7, 1, 0, 0, 6, 4},  {0, -2, 0, 0, 6, 4},
      {1, 6, 0, 0, 6, 4},  {-2, -1, 0, 0, 6, 4}, {6, 6, 0, 0, 6, 4},  {0, 0, -3, 0, 6, 4},
      {0, 0, 0, -2, 6, 4}, {2, 2, 1, 1, 9, 9},   {2, 2, 6, 4, 0, 0},  {11, 0, 0, 0, 6, 4},
      {-7, 0, 0, 0, 6, 4}, {0, 9, 0, 0, 6, 4},   {0, -5, 0, 0, 6, 4}, {0, 0, 6.5f, 0, 9, 4},
  };
  for (const auto& c : cases) {
    Fill(dst, 10, 8, 0);
    src.CopyTo(&dst, c.dx, c.dy, c.sx1, c.sy1, c.sx2, c.sy2);
    // Source corners given in reverse are put in order first, so 6,4 to 0,0 means the whole image.
    // Truncation turns 6.5 into 6, which leaves no columns of a source 6 wide.
    int sx1 = int(std::min(c.sx1, c.sx2)), sx2 = int(std::max(c.sx1, c.sx2));
    int sy1 = int(std::min(c.sy1, c.sy2)), sy2 = int(std::max(c.sy1, c.sy2));
    int dx = int(c.dx), dy = int(c.dy);
    // Source clipping comes first because it can move the destination: a source start of -3 shifts
    // the drawing three columns to the right.
    if (sx1 < 0) dx -= sx1, sx1 = 0;
    if (sy1 < 0) dy -= sy1, sy1 = 0;
    sx2 = std::min(sx2, 6);
    sy2 = std::min(sy2, 4);
    // Columns left of the destination are skipped in the source too. At dx = -3 the drawing starts
    // with source column 3 in column 0.
    if (dx < 0) sx1 -= dx, dx = 0;
    if (dy < 0) sy1 -= dy, dy = 0;
    sx2 = std::min(sx2, sx1 + 10 - dx);
    sy2 = std::min(sy2, sy1 + 8 - dy);
    // The width is made even after all clipping: drawn at column 7 of 10, three columns fit and
    // two are written.
    int w = std::max(0, sx2 - sx1) & ~1, h = std::max(0, sy2 - sy1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) {
        bool in = x >= dx && x < dx + w && y >= dy && y < dy + h;
        uint32_t want = in ? src.Pixel(sx1 + x - dx, sy1 + y - dy) : 0u;
        ASSERT_EQ(dst.Pixel(x, y), want) << "case " << &c - cases << " at " << x << "," << y;
      }
  }
  // Negative source corner: source column 0 lands at DestX + 3.
  Fill(dst, 10, 8, 0);
  src.CopyTo(&dst, 1, 0, -3, 0, 6, 1);
  EXPECT_EQ(dst.Pixel(4, 0), src.Pixel(0, 0));
  EXPECT_EQ(dst.Pixel(3, 0), 0u);
  // Fractional places are truncated toward zero.
  Fill(dst, 10, 8, 0);
  src.CopyTo(&dst, 1.9f, 0.99f, 0.5f, 1.5f, 4.5f, 2.5f);
  EXPECT_EQ(dst.Pixel(1, 0), src.Pixel(0, 1));
  EXPECT_EQ(dst.Pixel(4, 0), src.Pixel(3, 1));
  EXPECT_EQ(dst.Pixel(5, 0), 0u);
}

TEST(ARGB8888Blend, RowWindowAndInterlace) {
  TARGB8888 src, dst;
  Fill(src, 4, 1100, 0xFF112233);
  Fill(dst, 4, 1100, 0);
  // Without an explicit row window, drawing stops before row 1024, although both images are
  // taller.
  src.CopyTo(&dst, 0, 0, 0, 0, 4, 1100);
  EXPECT_EQ(dst.Pixel(0, 1023), 0xFF112233u);
  EXPECT_EQ(dst.Pixel(0, 1024), 0u);
  dst.FillRect(0xFFFFFFFF, 0, 0, 4, 1100);
  EXPECT_EQ(dst.Pixel(0, 1023), 0xFFFFFFFFu);
  EXPECT_EQ(dst.Pixel(0, 1024), 0u);

  Fill(dst, 4, 10, 0);
  // The row window is half open and does not move the draw: the copy starts at row 2, yet just
  // rows 4 and 5 are written.
  src.DrawTo(&dst, 0, 0, 2, 0, 0, 4, 10, 0xFFFFFF, 255, kBlendCopy, 4, 6);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(dst.Pixel(0, y) != 0, y == 4 || y == 5) << y;

  {
    // The inner block ends this scope before the one for even rows begins.
    TInterlaceScope odd(true, 1);
    Fill(dst, 800, 600, 0);
    dst.FillRect(0xFFFFFFFF, 0, 0, 800, 600);
    for (int y = 0; y < 600; ++y) ASSERT_EQ(dst.Pixel(17, y) != 0, y % 2 == 1) << y;
  }
  TInterlaceScope even(true, 0);
  Fill(dst, 4, 6, 0);
  // The parity belongs to destination rows, not to rows counted from the start of the draw: rows 1
  // to 4 are covered, and of these 2 and 4 are written.
  src.CopyTo(&dst, 0, 1, 0, 0, 4, 5);  // blit rows start on an odd row
  for (int y = 0; y < 6; ++y) EXPECT_EQ(dst.Pixel(0, y) != 0, y == 2 || y == 4) << y;
}

TEST(ARGB8888Blend, ColumnWindowGivesTheWholeDrawsPixelsInsideItAndNoneOutside) {
  // Windows at odd and even columns, across and beyond each run, for every mode and
  // each kind of operation: inside the window the pixels are the whole draw's, outside
  // the run's pairs that reach into it nothing changes.
  std::mt19937 rng(11);
  TARGB8888 src, before;
  Random(src, 29, 9, rng);
  Random(before, 41, 8, rng);
  // The windows are half open. Besides ordinary ones there are some reaching past the left or
  // right edge, one of a single last column, and an empty one.
  const std::pair<int, int> windows[] = {{0, 41},  {7, 8},  {8, 9},   {3, 30},  {13, 14},
                                         {20, 41}, {-5, 4}, {38, 99}, {40, 41}, {15, 15}};
  for (int mode = 1; mode <= 7; ++mode)
    for (int op = 0; op < 3; ++op)
      for (const auto& [from, to] : windows) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << mode << " op " << op << " window " << from << ".." << to);
        // One lambda runs the same operation for both images, so the column window is the sole
        // difference between them.
        auto draw = [&](TARGB8888& dst, int colFrom, int colTo) {
          const auto m = static_cast<uint8_t>(mode);
          switch (op) {
            case 0:
              src.DrawTo(&dst, 0x102030, 5, 1, 1, 0, 28, 9, 0xC0E0FF, 200, m, 0, 8, colFrom, colTo);
              break;
            case 1:
              src.StretchDrawTo(&dst, 0x0A0000, 3.5f, 0, 36, 7, 2, 1, 20, 8, 0xFFFFFF, 255, m, 0, 8,
                                colFrom, colTo);
              break;
            default:
              dst.FillRectMode(0x101010, 0x705030, 2, 1, 39, 7, 150, m, 0, 8, colFrom, colTo);
              break;
          }
        };
        TARGB8888 whole, windowed;
        whole.Assign(&before);
        windowed.Assign(&before);
        draw(whole, 0, TARGB8888::kColumnWindowEnd);
        draw(windowed, from, to);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 41; ++x) {
            const uint32_t got = windowed.Pixel(x, y);
            // Pairs are counted from the start of the run, so a window edge can split one. The
            // column just before from and the one at to may then hold either the old pixel or the
            // whole draw's, but nothing else.
            if (x >= from && x < to)
              ASSERT_EQ(got, whole.Pixel(x, y)) << x << "," << y;
            else if (x < from - 1 || x > to)  // a pair reaching in may draw one more
              ASSERT_EQ(got, before.Pixel(x, y)) << x << "," << y;
            else
              ASSERT_TRUE(got == before.Pixel(x, y) || got == whole.Pixel(x, y)) << x << "," << y;
          }
      }
}

TEST(ARGB8888Blend, StretchSamplesNearestInFixedPoint) {
  TARGB8888 src, dst;
  Numbered(src, 2, 2);
  // A real stretch always goes through the modulation, so even with a white tint at full opacity
  // 255 becomes 254.
  auto mod = [](uint32_t s) { return RefModulate(s, 0xFFFFFF, 0, 255); };
  Fill(dst, 4, 4, 0);
  src.StretchDrawTo(&dst, 0, 0, 0, 4, 4, 0, 0, 2, 2, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, y), mod(src.Pixel(x / 2, y / 2)));

  // Same-sized rectangles are the unscaled draw, pure copy included.
  Fill(dst, 4, 4, 0);
  src.StretchDrawTo(&dst, 0, 1, 1, 3, 3, 0, 0, 2, 2, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
  EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(0, 0));
  EXPECT_EQ(dst.Pixel(2, 2), src.Pixel(1, 1));

  // The clip keeps the mapping: a 4-wide row doubled onto x = -4 shows columns 2,2,3,3.
  Numbered(src, 4, 1);
  Fill(dst, 6, 1, 0);
  src.StretchDrawTo(&dst, 0, -4, 0, 4, 1, 0, 0, 4, 1, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
  // The doubled row covers -4 to 3. Column 0 is therefore its fifth column and shows source 4 / 2
  // = 2; restarting the mapping at the clip edge would show 0, 0, 1, 1.
  const int cols[] = {2, 2, 3, 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, 0), mod(src.Pixel(cols[x], 0))) << x;
  EXPECT_EQ(dst.Pixel(4, 0), 0u);

  // A fractional source start offsets the accumulator: 1.5 .. 3.5 over 4 columns.
  Fill(dst, 6, 1, 0);
  src.StretchDrawTo(&dst, 0, 0.5f, 0, 4.5f, 1, 1.5f, 0, 3.5f, 1, 0xFFFFFF, 255, kBlendCopy, 0,
                    1024);
  // One source column is 4096 units. The half column in 1.5 starts u at 2048 and each step adds
  // 2048, so the third pixel reads 1 + 6144 / 4096 = 2.
  const int frac[] = {1, 2, 2, 3};  // u = 2048, 4096, 6144, 8192 over base column 1
  for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixel(x, 0), mod(src.Pixel(frac[x], 0))) << x;

  // The vertical accumulator advances over rows the interlace skips.
  Numbered(src, 2, 4);
  Fill(dst, 2, 8, 0);
  TInterlaceScope odd(true, 1);
  src.StretchDrawTo(&dst, 0, 0, 0, 2, 8, 0, 0, 2, 4, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
  // Row 5 shows source row 2 and row 7 shows row 3, as they would with no rows left out.
  for (int y = 0; y < 8; ++y)
    EXPECT_EQ(dst.Pixel(0, y), y % 2 ? mod(src.Pixel(0, y / 2)) : 0u) << y;
}

TEST(ARGB8888Blend, HostileSizesAndCoordinatesStayInBounds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {nan,   inf,         -inf,  1e30f, -1e30f, 3e9f,
                          -3e9f, 16777217.0f, -0.5f, 0,     3.5f,   7};
  TARGB8888 src, dst, before, empty;
  std::mt19937 rng(5);
  Random(src, 7, 5, rng);
  Random(before, 9, 6, rng);
  auto unchanged = [&](int fromRow, int toRow) {
    for (int y = fromRow; y < toRow; ++y)
      for (int x = 0; x < 9; ++x)
        if (dst.Pixel(x, y) != before.Pixel(x, y)) return false;
    return true;
  };
  // Every mix of hostile values: a NaN anywhere draws nothing, rows outside the row window
  // (1..4) are never written, and an empty image neither changes nor is drawn.
  const size_t n = std::size(values);
  for (size_t i = 0; i < n * n * n; ++i) {
    const float a = values[i % n], b = values[i / n % n], c = values[i / n / n];
    // The index of d follows from that of a alone, as i * 7 % 12 depends just on i % 12. The
    // fourth value so varies without a fourth loop over the 12 values.
    const float d = values[(i * 7) % n];
    const bool anyNaN = std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d);
    // Each operation uses all four values, in different places, so one NaN among them has to stop
    // every one of the six.
    const std::function<void()> ops[] = {
        [&] { src.DrawTo(&dst, 0, a, b, c, d, b, a, 0xFFFFFF, 200, kBlendAlpha, 1, 5); },
        [&] { src.DrawTo(&dst, 0, c, a, 0, 0, b, d, 0xFFFFFF, 255, kBlendCopy, 1, 5); },
        [&] {
          src.StretchDrawTo(&dst, 0, a, b, c, d, d, c, a, b, 0x808080, 255, kBlendScreen, 1, 5);
        },
        [&] {
          src.StretchDrawTo(&dst, 0, a, 0, c, 6, 0, b, 7, d, 0xFFFFFF, 255, kBlendCopy, 1, 5);
        },
        [&] { dst.FillRectBlend(0x80FFFFFF, kBlendDifference, a, b, c, d, 1, 5); },
        [&] { empty.DrawTo(&dst, 0, a, b, 0, 0, c, d, 0xFFFFFF, 255, kBlendCopy, 1, 5); },
    };
    for (size_t op = 0; op < std::size(ops); ++op) {
      dst.Assign(&before);
      ops[op]();
      // The row window 1 to 5 leaves out the first and last of the six rows. They are checked for
      // every mix of values, as they would show a write outside the window.
      ASSERT_TRUE(unchanged(0, 1) && unchanged(5, 6)) << "op " << op << " values " << i;
      if (anyNaN || op == 5) {
        ASSERT_TRUE(unchanged(0, 6)) << "op " << op << " values " << i;
      }
    }
    // Row windows at the integer limits reach every row, and no further.
    dst.Assign(&before);
    // With no useful limit from the row window, the clipping against the images has to keep the
    // draws in bounds on its own.
    src.DrawTo(&dst, 0, a, b, c, d, b, a, 0xFFFFFF, 200, kBlendAlpha, INT32_MIN, INT32_MAX);
    src.StretchDrawTo(&dst, 0, a, b, c, d, d, c, a, b, 0x808080, 255, kBlendScreen, INT32_MIN,
                      INT32_MAX);
    src.DrawTo(&empty, 0, a, b, 0, 0, 7, 5, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
    empty.FillRect(0xFFFFFFFF, a, b, c, d);
    ASSERT_EQ(empty.GetWidth(), 0);
    if (anyNaN) {
      ASSERT_TRUE(unchanged(0, 6)) << "values " << i;
    }
  }
  // A null destination is accepted and the call does nothing.
  src.DrawTo(nullptr, 0, 0, 0, 0, 0, 7, 5, 0xFFFFFF, 255, kBlendCopy, 0, 1024);

  // Extreme but meaningful values: exactly the clipped rectangle changes.
  const uint32_t white = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::function<void()> draw;
    // The right and bottom edges are exclusive, and four zeros mean that nothing is drawn.
    int x0, y0, x1, y1;  // the rectangle written
    int srcDx, srcDy;    // source pixel = (x - srcDx, y - srcDy); fill with white when < -99
  };
  // Expected widths follow the pair rule: a fill over a row of 9 writes 8 columns, and the 7-wide
  // source gives 6. A start at -0.5 truncates to 0, so no column is lost on the left. Stretches to
  // or from a huge rectangle are expected to draw nothing.
  const Case cases[] = {
      {"fill over all of space",
       [&] { dst.FillRectBlend(white, kBlendCopy, -inf, -inf, inf, inf, INT32_MIN, INT32_MAX); }, 0,
       0, 8, 6, -100, 0},
      {"fill a band of huge width", [&] { dst.FillRect(white, -1e30f, 2, 1e30f, 3); }, 0, 2, 8, 3,
       -100, 0},
      {"fill far right", [&] { dst.FillRect(white, 3e9f, 0, 4e9f, 6); }, 0, 0, 0, 0, 0, 0},
      {"fill far left", [&] { dst.FillRect(white, -3e9f, 0, -2e9f, 6); }, 0, 0, 0, 0, 0, 0},
      {"copy of an endless source", [&] { src.CopyTo(&dst, 1, 1, 0, 0, inf, inf); }, 1, 1, 7, 6, 1,
       1},
      {"copy beyond float precision", [&] { src.CopyTo(&dst, 16777217.0f, 0, 0, 0, 7, 5); }, 0, 0,
       0, 0, 0, 0},
      {"copy far left", [&] { src.CopyTo(&dst, -3e9f, 0, 0, 0, 7, 5); }, 0, 0, 0, 0, 0, 0},
      {"copy from far left of the source", [&] { src.CopyTo(&dst, 0, 0, -1e30f, 0, 7, 5); }, 0, 0,
       0, 0, 0, 0},
      {"copy half a pixel left", [&] { src.CopyTo(&dst, -0.5f, 0, 0, 0, 7, 5); }, 0, 0, 6, 5, 0, 0},
      {"stretch into a huge rectangle",
       [&] {
         src.StretchDrawTo(&dst, 0, 0, 0, 1e30f, 6, 0, 0, 7, 5, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
       },
       0, 0, 0, 0, 0, 0},
      {"stretch from a huge rectangle",
       [&] {
         src.StretchDrawTo(&dst, 0, 0, 0, 8, 6, 0, 0, 1e30f, 5, 0xFFFFFF, 255, kBlendCopy, 0, 1024);
       },
       0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    dst.Assign(&before);
    c.draw();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 9; ++x) {
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        const uint32_t want = !inside         ? before.Pixel(x, y)
                              : c.srcDx < -99 ? white
                                              : src.Pixel(x - c.srcDx, y - c.srcDy);
        ASSERT_EQ(dst.Pixel(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(ARGB8888Blend, DrawingOntoItselfReadsTheOriginalPixels) {
  TARGB8888 img, copy;
  Numbered(img, 8, 2);
  copy.Assign(&img);
  // Source and destination overlap by one column. Reading pixels already drawn would carry a
  // column's marker along the row, so the expected values come from a copy made beforehand.
  img.CopyTo(&img, 1, 0, 0, 0, 6, 2);
  for (int x = 1; x < 7; ++x) EXPECT_EQ(img.Pixel(x, 0), copy.Pixel(x - 1, 0)) << x;
}
