// Copying a finished image to the display: into a locked back buffer in its pixel format
// (16-bit 5-6-5 or 5-5-5, 24-bit, 32-bit), or whole to a window canvas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/ARGB8888Clip.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/DisplaySurface.h"
#include "platform/LittleEndian.h"

namespace vek {

namespace {

// Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 gives 31, 32 and 8, packed as
// 0xFC08.
inline uint16_t To565(uint32_t p) {
  return static_cast<uint16_t>(((p & 0xFF) >> 3) | ((((p >> 8) & 0xFF) >> 2) << 5) |
                               ((((p >> 16) & 0xFF) >> 3) << 11));
}

// Green keeps only 5 bits here and the top bit stays 0: 0xFF8040 becomes 0x7E08.
inline uint16_t To555(uint32_t p) {
  return static_cast<uint16_t>(((p & 0xFF) >> 3) | ((((p >> 8) & 0xFF) >> 3) << 5) |
                               ((((p >> 16) & 0xFF) >> 3) << 10));
}

}  // namespace

// Needs the surface to be locked by the caller. The result is true on every path, also when
// nothing is written.
bool TARGB8888::BlitToSurfaceMemory(const TSurfaceDesc& desc, float destX, float destY, float srcX1,
                                    float srcY1, float srcX2, float srcY2) const {
  int bytes = 0;
  switch (desc.BitCount) {
    case 16:
      bytes = 2;
      break;
    case 24:
      bytes = 3;
      break;
    case 32:
      bytes = 4;
      break;
    default:
      return true;
  }
  // A description that cannot hold its own rows is not written to.
  if (!desc.Memory || desc.Width <= 0 || desc.Height <= 0 ||
      int64_t{desc.Pitch} < int64_t{desc.Width} * bytes)
    return true;
  // NaN compares false with every bound and could slip through the clipping, so it is stopped
  // first.
  if (std::isnan(destX) || std::isnan(destY) || std::isnan(srcX1) || std::isnan(srcY1) ||
      std::isnan(srcX2) || std::isnan(srcY2))
    return true;
  if (!ClipUnscaled(destX, destY, srcX1, srcY1, srcX2, srcY2, static_cast<float>(GetWidth()),
                    static_cast<float>(GetHeight()), static_cast<float>(desc.Width),
                    static_cast<float>(desc.Height)))
    return true;
  int64_t w = Trunc(srcX2 - srcX1), h = Trunc(srcY2 - srcY1);
  const int64_t sx = Trunc(srcX1), sy = Trunc(srcY1), dx = Trunc(destX), dy = Trunc(destY);
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return true;
  // Corners and sizes were truncated separately, so the extents are cut once more in whole pixels
  // against both pictures before any row is addressed.
  w = std::min({w, GetWidth() - sx, desc.Width - dx});
  h = std::min({h, GetHeight() - sy, desc.Height - dy});
  if (h < 1) return true;
  // 16-bit goes four pixels a step, 32-bit two, 24-bit one.
  const int64_t count = desc.BitCount == 16   ? (w & ~int64_t{3})
                        : desc.BitCount == 32 ? (w & ~int64_t{1})
                                              : w;
  // A width of 7 copies 4 pixels at 16 bits, 6 at 32 and 7 at 24; the columns left over keep what
  // the surface held.
  if (count < 1) return true;
  // Every other green mask is treated as 5-5-5.
  const bool is565 = desc.GreenMask == 0x07E0;
  for (int64_t i = 0; i < h; ++i) {
    // The destination row decides, so skipped rows keep the other field's picture.
    if (!RowInField(dy + i)) continue;
    const uint32_t* s = Row(static_cast<int32_t>(sy + i)) + sx;
    uint8_t* d = desc.Memory + (dy + i) * desc.Pitch + dx * bytes;
    switch (desc.BitCount) {
      case 16:
        for (int64_t j = 0; j < count; ++j)
          le::PutU16(d + 2 * j, is565 ? To565(s[j]) : To555(s[j]));
        break;
      case 24:
        for (int64_t j = 0; j < count; ++j) {
          // Bytes go out blue, green, red.
          d[3 * j] = static_cast<uint8_t>(s[j]);
          d[3 * j + 1] = static_cast<uint8_t>(s[j] >> 8);
          d[3 * j + 2] = static_cast<uint8_t>(s[j] >> 16);
        }
        break;
      default:
        std::memcpy(d, s, static_cast<size_t>(count) * 4);
        break;
    }
  }
  return true;
}

// Locks, copies and unlocks, but leaves presenting to the caller. False means there was no back
// buffer or no lock; a copy clipped to nothing still gives true.
bool TARGB8888::BlitToSurface(IDisplaySurface* display, float destX, float destY, float srcX1,
                              float srcY1, float srcX2, float srcY2) const {
  if (!display || !display->HasBackBuffer()) return false;
  TSurfaceDesc desc;
  // The copy writes no more than the source rectangle's size at the destination point.
  const double w = std::fabs(double{srcX2} - srcX1), h = std::fabs(double{srcY2} - srcY1);
  const bool finite =
      std::isfinite(destX) && std::isfinite(destY) && std::isfinite(w) && std::isfinite(h);
  // The added 1 covers fractions: a width of 10.5 announces 11 columns, while at most 10 are
  // written. Without finite numbers no area can be given, so the whole buffer is locked.
  const TSurfaceRect area{Trunc(destX), Trunc(destY), Trunc(w + 1), Trunc(h + 1)};
  const bool locked =
      finite ? display->LockBackBufferRects(desc, &area, 1) : display->LockBackBuffer(desc);
  if (!locked) return false;
  BlitToSurfaceMemory(desc, destX, destY, srcX1, srcY1, srcX2, srcY2);
  display->UnlockBackBuffer();
  return true;
}

void TARGB8888::BlitToDC(IWindowCanvas* canvas) const {
  if (!canvas || Empty()) return;
  canvas->CopyPixels(0, 0, Bits(), GetWidth(), GetHeight(), Stride());
}

}  // namespace vek
