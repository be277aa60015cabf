// What the image's display copy needs of the display: a lockable back buffer described
// by its memory, pitch and pixel format, and a window canvas that takes 32-bit pixels.
// The shell's display layer implements them.
#pragma once
#include <cstdint>

namespace vek {

struct TSurfaceDesc {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;  // bytes per row
  uint8_t* Memory = nullptr;
  int32_t BitCount = 0;    // 16, 24 or 32
  uint32_t GreenMask = 0;  // 0x07E0 for 5-6-5
};

struct TSurfaceRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

class IDisplaySurface {
 public:
  virtual ~IDisplaySurface() = default;
  virtual bool HasBackBuffer() const = 0;
  // The whole buffer counts as written.
  virtual bool LockBackBuffer(TSurfaceDesc& desc) = 0;
  // For a writer that keeps inside the rectangles: only they need showing again (none:
  // nothing is written).
  virtual bool LockBackBufferRects(TSurfaceDesc& desc, const TSurfaceRect* /*rects*/,
                                   int32_t /*count*/) {
    return LockBackBuffer(desc);
  }
  virtual void UnlockBackBuffer() = 0;
  // Shows the back buffer after it was unlocked: a flip in full screen, a copy to the
  // window otherwise.
  virtual void Present() {}
};

class IWindowCanvas {
 public:
  virtual ~IWindowCanvas() = default;
  // Copies width x height pixels (rows stride pixels apart, 0xAARRGGBB) to (x, y).
  virtual void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width,
                          int32_t height, int32_t stride) = 0;
};

}  // namespace vek
