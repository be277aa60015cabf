/*
 * Checks how TARGB8888 sizes, clears, scans and copies its pixels, and how the helpers around it
 * count, truncate and nest. Each test builds its own images, but the stamp counter and the active
 * interlace parity live outside them. Stamps are therefore compared only with one another, and the
 * parity has to be back at -1 once no scope is open.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"

using namespace vek;

TEST(ARGB8888Image, NewImagesAreEmptyTransparentBlackAndStamped) {
  TARGB8888 img;
  EXPECT_TRUE(img.Empty());
  EXPECT_EQ(img.GetWidth(), 0);
  EXPECT_TRUE(img.HasAlpha);

  uint32_t before = img.ChangeStamp;
  ASSERT_TRUE(img.SetSize(7, 2000));  // tall enough to pass the fill row window
  EXPECT_NE(img.ChangeStamp, before);
  EXPECT_EQ(img.Stride(), 7);
  for (int32_t y = 0; y < img.GetHeight(); ++y)
    for (int32_t x = 0; x < img.GetWidth(); ++x) ASSERT_EQ(img.Row(y)[x], 0u);
  EXPECT_TRUE(img.HasAlpha);
  EXPECT_EQ(img.Pixel(-1, 0), 0u);
  img.SetPixel(7, 0, 1);  // outside: ignored
}

TEST(ARGB8888Image, RefusedSizesLeaveTheImageEmpty) {
  TARGB8888 img;
  img.SetSize(4, 4);
  // The limit is on the area as well as the side: 16384 x 16384 has two legal sides and is still
  // refused, while 16384 x 2 is accepted below.
  const int32_t sizes[][2] = {{0, 5},     {5, 0},         {-1, 5},       {16385, 1},
                              {1, 16385}, {16384, 16384}, {INT32_MIN, 2}};
  for (auto& s : sizes) {
    EXPECT_FALSE(img.SetSize(s[0], s[1])) << s[0] << "x" << s[1];
    EXPECT_TRUE(img.Empty());
    EXPECT_EQ(img.GetHeight(), 0);
  }
  EXPECT_TRUE(img.SetSize(16384, 2));
}

TEST(ARGB8888Image, UpdateHasAlphaFindsAnyTranslucentPixel) {
  TARGB8888 img;
  img.SetSize(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) img.SetPixel(x, y, 0xFF102030);
  img.UpdateHasAlpha();
  EXPECT_FALSE(img.HasAlpha);
  // Alpha 0xFE is one step below opaque, and its place at the very end catches a scan that stops
  // early.
  img.SetPixel(2, 2, 0xFE102030);  // last pixel of the last row
  img.UpdateHasAlpha();
  EXPECT_TRUE(img.HasAlpha);
  img.Clear();
  img.UpdateHasAlpha();
  EXPECT_TRUE(img.HasAlpha);
}

TEST(ARGB8888Image, AssignCopiesPixelsAndAlphaFlagWithANewStamp) {
  TARGB8888 a, b;
  a.SetSize(2, 2);
  a.SetPixel(1, 1, 0xFF00FF00);
  // Three of the four pixels are still transparent, so a rescan in Assign would set the flag
  // again; false in b proves that it was copied.
  a.HasAlpha = false;
  b.Assign(&a);
  EXPECT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
  EXPECT_FALSE(b.HasAlpha);
  EXPECT_NE(b.ChangeStamp, a.ChangeStamp);
  uint32_t stamp = b.ChangeStamp;
  b.Assign(nullptr);
  EXPECT_EQ(b.ChangeStamp, stamp);
  EXPECT_EQ(b.GetWidth(), 2);
}

TEST(ARGB8888Image, ChangeStampsAdvanceAndWrapAt24Bits) {
  uint32_t first = NextChangeStamp();
  EXPECT_EQ(NextChangeStamp(), (first + 1) & 0xFFFFFF);
  // 0x1000000 calls are one full 24-bit cycle, so zero turns up whatever value the counter started
  // from.
  for (uint32_t i = 0; i < 0x1000000; ++i) {
    uint32_t s = NextChangeStamp();
    ASSERT_LE(s, 0xFFFFFFu);
    if (s == 0) {
      SUCCEED();
      return;
    }
  }
  FAIL() << "the counter never wrapped";
}

TEST(ARGB8888Image, TruncSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    double in;
    int32_t out;
  } cases[] = {{2.9, 2},          {-2.9, -2},         {-0.5, 0},
               {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {inf, INT32_MAX},
               {-inf, INT32_MIN}, {std::nan(""), 0},  {2147483647.5, INT32_MAX}};
  for (auto& c : cases) EXPECT_EQ(Trunc(c.in), c.out) << c.in;
}

TEST(ARGB8888Image, InterlaceScopesNestAndTheCompositorKeepsTheField) {
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  {
    // Parity 3 counts as 1, its lowest bit.
    TInterlaceScope odd(true, 3);
    EXPECT_EQ(TInterlaceScope::ActiveParity(), 1);
    {
      TInterlaceScope off(false, 0);
      EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
    }
    EXPECT_EQ(TInterlaceScope::ActiveParity(), 1);
  }
  EXPECT_EQ(TInterlaceScope::ActiveParity(), -1);
  TARGB8888CellDraw compositor;
  EXPECT_EQ(compositor.InterlaceField(), 0);
  compositor.ToggleInterlaceField();
  EXPECT_EQ(compositor.InterlaceField(), 1);
  compositor.ToggleInterlaceField();
  EXPECT_EQ(compositor.InterlaceField(), 0);
  EXPECT_TRUE(HasMMX());  // every x86-64 processor has it
}
