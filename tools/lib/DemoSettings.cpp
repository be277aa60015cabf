// What the demo's settings form shows beyond its data files: the speakers' portraits
// on the voice page.
#include <cmath>
#include <cstdint>

#include "tools/lib/DemoGame.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

// Head and shoulders at the voice page's picture size, on the window's pale ground.
TTestPicture Portrait(uint32_t hair, uint32_t coat) {
  return MakePicture(60, 40, [&](int x, int y) {
    const double hx = x - 30, hy = y - 17;
    const bool head = hx * hx / (11.0 * 11) + hy * hy / (13.0 * 13) <= 1;
    if (head && (hy < -4 || std::fabs(hx) > 8)) return hair;
    if (head) {
      if (std::fabs(hy) < 1.5 && std::fabs(std::fabs(hx) - 4) < 1.5) return 0xFF302020u;
      return 0xFFF4D8C0u;
    }
    if (y >= 30 && std::fabs(hx) <= 8 + (y - 30) * 1.5) return coat;
    return 0xFFE8E4D8u;
  });
}

}  // namespace

void AddDemoSettings(std::vector<TPackEntry>& entries) {
  entries.push_back({"system\\voice\\mio.png", WritePng(Portrait(0xFF603020, 0xFF305880))});
  entries.push_back({"system\\voice\\sora.png", WritePng(Portrait(0xFF202020, 0xFF806030))});
}

}  // namespace vek::tools
