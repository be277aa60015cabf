// The display component of the main window: a back buffer in memory that keeps its
// rows between frames (band and interlaced updates rewrite only some of them), the
// colour depths 32, 24, 16 (5-6-5) and 15 (5-5-5) emulated on one 32-bit texture,
// windowed or desktop full screen with the frame letterboxed, and a copy of the last
// presented frame that headless runs and tests read back. A present shows only what
// was written since the last one: a frame that wrote nothing presents nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vek {

// What the presents so far put on the screen: how many showed the frame, and how many
// pixels went to the window's texture (a frame that changed nothing counts in neither).
struct TPresentStats {
  int64_t Shown = 0;
  int64_t PixelsSent = 0;
};

struct TBackBufferDesc {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;  // bytes per row
  uint8_t* Memory = nullptr;
  int32_t BitCount = 0;    // 16, 24 or 32
  uint32_t GreenMask = 0;  // 0x07E0 for 5-6-5, 0x03E0 for 5-5-5
};

class TDisplayDevice {
 public:
  virtual ~TDisplayDevice() = default;
  virtual bool ModeExists(int32_t width, int32_t height, int32_t bitCount) = 0;
  virtual bool SetFullScreen(int32_t width, int32_t height, int32_t bitCount) = 0;
  virtual bool SetWindowed(int32_t width, int32_t height) = 0;
  virtual bool IsFullScreen() const = 0;
  // Fails while the surface is lost, until Restore succeeds. The whole buffer counts as
  // written.
  virtual bool Lock(TBackBufferDesc& desc) = 0;
  // The same for a writer that keeps inside the rectangle: only that part counts as
  // written; an empty one checks the surface and writes nothing.
  virtual bool LockArea(TBackBufferDesc& desc, int32_t /*x*/, int32_t /*y*/, int32_t /*width*/,
                        int32_t /*height*/) {
    return Lock(desc);
  }
  virtual void Unlock() = 0;
  virtual bool Restore() = 0;
  // Shows what was written to the back buffer since the last present (all of it after a
  // depth change, a restore or an uncovered window).
  virtual void Present() = 0;
  // The window canvas: 0xAARRGGBB pixels into the back buffer at (x, y), shown with
  // the next present.
  virtual void CopyPixels(int32_t x, int32_t y, const uint32_t* pixels, int32_t width,
                          int32_t height, int32_t stride) = 0;
  // A line of Shift-JIS text on a solid background, 12 pixels high, into the back
  // buffer; shown with the next present.
  virtual void DrawText(int32_t x, int32_t y, std::string_view sjis, uint32_t color,
                        uint32_t background) = 0;
  // The last presented frame as 0xAARRGGBB rows; empty before the first present.
  virtual const std::vector<uint32_t>& PresentedFrame(int32_t& width, int32_t& height) const = 0;
  virtual TPresentStats PresentStats() const { return {}; }
};

// The display on the main window (which must exist), at the game's frame size.
std::unique_ptr<TDisplayDevice> CreateWindowDisplay(int32_t frameWidth = 800,
                                                    int32_t frameHeight = 600);

// Writes 0xAARRGGBB rows as an RGB PNG file (a path on disk). False on failure.
bool WriteFramePng(const char* path, const std::vector<uint32_t>& pixels, int32_t width,
                   int32_t height);

// Pushes input as the window system would deliver it, in drawing-area pixels; the next
// event pump hands it out (headless scripted input).
void PostMouseMove(int32_t x, int32_t y);
void PostMouseButton(int32_t button, bool down, int32_t x, int32_t y);  // 0 left, 1 right, 2 middle
void PostCloseRequest();

}  // namespace vek
