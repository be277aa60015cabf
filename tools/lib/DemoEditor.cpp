// The text editor's wallpaper in the demo: the keeper's writing desk by lamplight, a
// sheet of lined paper and the pen, around where the editor's form stands.
#include <algorithm>
#include <cmath>

#include "tools/lib/DemoGame.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

uint32_t Rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

TTestPicture Desk() {
  return MakePicture(800, 600, [](int x, int y) {
    // Lamplight from the upper left fades into the corners.
    const double dx = (x - 180) / 800.0, dy = (y - 120) / 600.0;
    const double light = std::clamp(1.15 - std::sqrt(dx * dx + dy * dy) * 0.9, 0.35, 1.0);
    // Wood: long wavy grain along the desk.
    const double grain = std::sin(y * 0.11 + std::sin(x * 0.013) * 3.0) * 0.5 + 0.5;
    const double plank = (y % 150 < 2) ? 0.55 : 1.0;
    double r = (92 + 30 * grain) * plank, g = (58 + 18 * grain) * plank,
           b = (32 + 8 * grain) * plank;
    // A sheet of paper under the form, a little askew, with blue rules.
    const double u = x - 120 - (y - 60) * 0.04, v = y - 60 + (x - 120) * 0.04;
    if (u >= 0 && u < 580 && v >= 0 && v < 500) {
      r = 238, g = 230, b = 212;
      if (std::fmod(v, 28.0) < 1.2 && v > 40) r = 170, g = 190, b = 220;
      if (u > 56 && u < 58) r = 220, g = 140, b = 140;
    }
    // The pen along the lower right.
    const double p = (x - 600) * 0.5 + (y - 560) * 0.87, q = (x - 600) * 0.87 - (y - 560) * 0.5;
    if (p > -150 && p < 150 && std::fabs(q) < 5) r = 30, g = 30, b = 44;
    return Rgb(r * light, g * light, b * light);
  });
}

}  // namespace

void AddDemoEditor(std::vector<TPackEntry>& entries) {
  entries.push_back({"system\\editor\\wallpaper.bmp", WriteBmp(Desk(), 24)});
}

}  // namespace vek::tools
