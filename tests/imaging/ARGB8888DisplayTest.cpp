/*
 * Checks how a 32-bit picture is copied to a display, first straight into surface memory and then
 * through the display and canvas interfaces. A surface built in plain memory and filled with 0xEE
 * takes the blits, so a test can tell written pixels from untouched ones and from row padding. The
 * fakes further down wrap such a surface or record the arguments passed to them, which lets the
 * last test count locks, unlocks and canvas calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/ARGB8888Lib.h"
#include "imaging/DisplaySurface.h"
#include "platform/LittleEndian.h"

using namespace vek;

namespace {

// A surface in memory with a guard byte pattern, wider rows than needed (pitch).
struct TMemorySurface {
  // The description points into this object's own vector, so a copied object's desc would still
  // address the source's memory. The six extra bytes per row make a blit that steps by width
  // instead of Pitch land in the wrong place.
  TMemorySurface(int w, int h, int bits, uint32_t green, int extraPitch = 6)
      : memory(static_cast<size_t>((w * (bits / 8) + extraPitch) * h), 0xEE) {
    desc.Width = w;
    desc.Height = h;
    desc.BitCount = bits;
    desc.GreenMask = green;
    desc.Pitch = w * (bits / 8) + extraPitch;
    desc.Memory = memory.data();
  }
  const uint8_t* At(int x, int y) const {
    return memory.data() + y * desc.Pitch + x * (desc.BitCount / 8);
  }
  // Looks at just the first two bytes of a pixel, so a test colour must not store 0xEE in both. At
  // 8 bits the second byte belongs to the next pixel, or to the padding after the last one.
  int Written(int y) const {  // pixels of row y that are no longer the guard pattern
    int n = 0;
    for (int x = 0; x < desc.Width; ++x) n += At(x, y)[0] != 0xEE || At(x, y)[1] != 0xEE;
    return n;
  }
  std::vector<uint8_t> memory;
  TSurfaceDesc desc;
};

}  // namespace

TEST(DisplayCopy, PixelFormats) {
  TARGB8888 img;
  img.SetSize(8, 2);
  img.SetPixel(0, 0, 0x80FF8040u);  // R 255, G 128, B 64
  img.SetPixel(1, 0, 0xFF0F0F0Fu);

  TMemorySurface s565(8, 2, 16, 0x07E0);
  img.BlitToSurfaceMemory(s565.desc, 0, 0, 0, 0, 8, 2);
  // Blue 64 >> 3 = 8, green 128 >> 2 = 32 and red 255 >> 3 = 31 pack to 0xFC08.
  EXPECT_EQ(le::GetU16(s565.At(0, 0)), (64 >> 3) | ((128 >> 2) << 5) | ((255 >> 3) << 11));
  EXPECT_EQ(le::GetU16(s565.At(1, 0)), (15 >> 3) | ((15 >> 2) << 5) | ((15 >> 3) << 11));

  // The green mask alone tells this 16-bit layout from the previous one: five green bits move red
  // down to bit 10, giving 0x7E08 with the top bit clear.
  TMemorySurface s555(8, 2, 16, 0x03E0);
  img.BlitToSurfaceMemory(s555.desc, 0, 0, 0, 0, 8, 2);
  EXPECT_EQ(le::GetU16(s555.At(0, 0)), (64 >> 3) | ((128 >> 3) << 5) | ((255 >> 3) << 10));
  EXPECT_EQ(le::GetU16(s555.At(0, 0)) & 0x8000, 0);

  TMemorySurface s24(8, 2, 24, 0);
  img.BlitToSurfaceMemory(s24.desc, 0, 0, 0, 0, 8, 2);
  EXPECT_EQ(s24.At(0, 0)[0], 0x40);
  EXPECT_EQ(s24.At(0, 0)[1], 0x80);
  EXPECT_EQ(s24.At(0, 0)[2], 0xFF);
  EXPECT_EQ(s24.At(1, 0)[0], 0x0F);

  TMemorySurface s32(8, 2, 32, 0);
  img.BlitToSurfaceMemory(s32.desc, 0, 0, 0, 0, 8, 2);
  EXPECT_EQ(s32.At(0, 0)[3], 0x80);  // alpha copied too
  EXPECT_EQ(s32.At(0, 0)[2], 0xFF);

  // An 8-bit surface gets no pixels at all.
  TMemorySurface s8(8, 2, 8, 0);
  img.BlitToSurfaceMemory(s8.desc, 0, 0, 0, 0, 8, 2);
  EXPECT_EQ(s8.Written(0), 0);
}

TEST(DisplayCopy, StepWidthsPlacementAndPitch) {
  TARGB8888 img;
  img.SetSize(16, 4);
  img.FillRect(0xFF123456u, 0, 0, 16, 4);
  struct Case {
    int bits;
    float width;
    int written;
  };
  // Whole steps only: 16-bit rows advance four pixels at a time and 32-bit rows two, dropping the
  // remainder, so width 6 writes 4 and width 5 writes 4. 24-bit rows go pixel by pixel.
  const Case cases[] = {{16, 6, 4}, {16, 3, 0}, {32, 5, 4}, {32, 1, 0}, {24, 5, 5}, {24, 1, 1}};
  for (const Case& c : cases) {
    TMemorySurface s(10, 4, c.bits, 0x07E0);
    img.BlitToSurfaceMemory(s.desc, 2, 1, 0, 0, c.width, 2);
    EXPECT_EQ(s.Written(0), 0) << c.bits << " " << c.width;
    EXPECT_EQ(s.Written(1), c.written) << c.bits << " " << c.width;
    EXPECT_EQ(s.Written(2), c.written) << c.bits << " " << c.width;
    EXPECT_EQ(s.Written(3), 0) << c.bits << " " << c.width;
    if (c.written) {
      EXPECT_EQ(s.At(1, 1)[0], 0xEE);  // left of DestX untouched
      EXPECT_NE(s.At(2, 1)[0], 0xEE);
    }
    // The padding between rows stays untouched.
    for (int y = 0; y < 4; ++y)
      for (int k = 10 * (c.bits / 8); k < s.desc.Pitch; ++k)
        ASSERT_EQ(s.memory[y * s.desc.Pitch + k], 0xEE);
  }
  // Clipped at the surface's edge.
  TMemorySurface small(4, 2, 32, 0);
  // From column 2, row 1 of a 4x2 surface, two columns and one row remain.
  img.BlitToSurfaceMemory(small.desc, 2, 1, 0, 0, 16, 4);
  EXPECT_EQ(small.Written(1), 2);
  EXPECT_EQ(small.Written(0), 0);
  // A description whose pitch cannot hold a row is left alone.
  TMemorySurface bad(4, 2, 32, 0);
  // A row needs 4 * 4 = 16 bytes; the call still returns true.
  bad.desc.Pitch = 8;
  EXPECT_TRUE(img.BlitToSurfaceMemory(bad.desc, 0, 0, 0, 0, 4, 2));
  EXPECT_EQ(bad.Written(0), 0);
}

TEST(DisplayCopy, InterlaceWritesOneField) {
  TARGB8888 img;
  img.SetSize(4, 6);
  img.FillRect(0xFF000000u, 0, 0, 4, 6);
  TMemorySurface s(4, 6, 32, 0);
  // Created after the fill, so the field setting has to act on the blit itself.
  TInterlaceScope odd(true, 1);
  img.BlitToSurfaceMemory(s.desc, 0, 0, 0, 0, 4, 6);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(s.Written(y), (y & 1) ? 4 : 0) << y;
}

namespace {

class TFakeDisplay : public IDisplaySurface {
 public:
  TFakeDisplay(bool back, bool lockable) : back_(back), lockable_(lockable), surface(4, 2, 32, 0) {}
  bool HasBackBuffer() const override { return back_; }
  // A refused lock leaves desc and the counter alone; a granted one hands out a pointer into
  // surface, which stays owned here.
  bool LockBackBuffer(TSurfaceDesc& desc) override {
    if (!lockable_) return false;
    ++locks;
    desc = surface.desc;
    return true;
  }
  void UnlockBackBuffer() override { ++unlocks; }
  bool back_, lockable_;
  TMemorySurface surface;
  int locks = 0, unlocks = 0;
};

class TFakeCanvas : public IWindowCanvas {
 public:
  // Reads the first pixel without a check, so it relies on being called with a picture that has
  // pixels.
  void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width, int32_t height,
                  int32_t stride) override {
    calls++;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    first = pixels[0];
    w = width, h = height, s = stride;
  }
  int calls = 0, w = 0, h = 0, s = 0;
  uint32_t first = 0;
};

}  // namespace

TEST(DisplayCopy, ThroughTheDisplayAndTheCanvas) {
  TARGB8888 img;
  img.SetSize(4, 2);
  img.FillRect(0xFF112233u, 0, 0, 4, 2);
  EXPECT_FALSE(img.BlitToSurface(nullptr, 0, 0, 0, 0, 4, 2));
  TFakeDisplay noBack(false, true), noLock(true, false), good(true, true);
  EXPECT_FALSE(img.BlitToSurface(&noBack, 0, 0, 0, 0, 4, 2));
  EXPECT_FALSE(img.BlitToSurface(&noLock, 0, 0, 0, 0, 4, 2));
  // noBack would grant a lock, so a zero count shows that the missing back buffer stopped the blit
  // earlier.
  EXPECT_EQ(noBack.locks + noLock.locks, 0);
  EXPECT_TRUE(img.BlitToSurface(&good, 0, 0, 0, 0, 4, 2));
  EXPECT_EQ(good.locks, 1);
  EXPECT_EQ(good.unlocks, 1);
  EXPECT_EQ(good.surface.Written(1), 4);

  TFakeCanvas canvas;
  img.BlitToDC(&canvas);
  img.BlitToDC(nullptr);
  EXPECT_EQ(canvas.calls, 1);
  EXPECT_EQ(canvas.first, 0xFF112233u);
  EXPECT_EQ(canvas.w, 4);
  EXPECT_EQ(canvas.h, 2);
  TARGB8888 empty;
  // A picture without a size must not reach the canvas, so the count stays at 1.
  empty.BlitToDC(&canvas);
  EXPECT_EQ(canvas.calls, 1);
}
