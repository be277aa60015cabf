// The demo's backlog pictures: a framed face for each of its two characters, the voice
// icon and the scroll bar's track and thumb. The layout itself is demo/system/LogLayout.dat.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imaging/AnimationBmpLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

constexpr int kFace = 96;

uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Inside a rectangle of w x h with corners rounded by radius r.
bool InRounded(double x, double y, double w, double h, double r) {
  const double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The character's head and shoulders in a rounded frame of the row's colour.
TTestPicture Face(const TTestPicture& character, uint32_t frame) {
  // The standing picture's head is centred at (100, 70).
  const int left = 100 - kFace / 2, top = 24;
  return MakePicture(kFace, kFace, [&](int x, int y) {
    if (!InRounded(x + 0.5, y + 0.5, kFace, kFace, 12)) return 0u;
    if (!InRounded(x - 2.5, y - 2.5, kFace - 6, kFace - 6, 10)) return frame;
    const uint32_t back = Argb(255, 24, 30, 48);
    const uint32_t c = character.At(left + x, top + y);
    return (c >> 24) ? c : back;
  });
}

// A loudspeaker with two sound waves.
TTestPicture VoiceIcon() {
  return MakePicture(24, 24, [](int x, int y) {
    const double dx = x - 7.5, dy = y - 11.5;
    const bool box = x >= 3 && x < 8 && y >= 9 && y < 15;
    const bool cone = x >= 8 && x < 13 && std::fabs(dy) <= (x - 8) * 1.1 + 3;
    const double r = std::sqrt(dx * dx + dy * dy);
    const bool wave = x > 13 && std::fabs(dy) < dx * 1.2 &&
                      (std::fabs(r - 9.5) < 1.1 || std::fabs(r - 14.0) < 1.1);
    return box || cone || wave ? Argb(255, 240, 236, 210) : 0u;
  });
}

TTestPicture Track(int w, int h) {
  return MakePicture(w, h, [=](int x, int y) {
    if (!InRounded(x + 0.5, y + 0.5, w, h, w / 2.0)) return 0u;
    return Argb(110, 200, 200, 220);
  });
}

TTestPicture Thumb(int w, int h) {
  return MakePicture(w, h, [=](int x, int y) {
    if (!InRounded(x + 0.5, y + 0.5, w, h, 8)) return 0u;
    if (!InRounded(x - 1.5, y - 1.5, w - 4, h - 4, 6)) return Argb(255, 250, 240, 200);
    return Argb(235, 90, 110, 160);
  });
}

// The thumb as an animation whose picture is centred on the object's point, as the
// scroll bar places the thumb's point on the track.
std::string CentredThumb() {
  const int16_t w = 24, h = 44;
  TAnimFile f;
  f.width = w;
  f.height = h;
  TAnimKey k;
  k.drawType = kDrawImage;
  k.src = {0, 0, w, h};
  k.dest = {static_cast<int16_t>(-w / 2), static_cast<int16_t>(-h / 2), static_cast<int16_t>(w / 2),
            static_cast<int16_t>(h / 2)};
  k.alpha = 255;
  TAnimLayer layer;
  layer.name = "thumb";
  layer.keys = {k};
  TAnimMotion m;
  m.layers = {layer};
  f.motions = {m};
  f.images = {{"thumb.png", 2, WritePng(Thumb(w, h)), {}}};
  return WriteAnimation(f);
}

}  // namespace

void AddDemoBacklog(std::vector<TPackEntry>& entries, const TTestPicture& mio,
                    const TTestPicture& sora) {
  entries.push_back({"system\\log\\mio.png", WritePng(Face(mio, Argb(255, 120, 170, 240)))});
  entries.push_back({"system\\log\\sora.png", WritePng(Face(sora, Argb(255, 240, 190, 110)))});
  entries.push_back({"system\\log\\voice.png", WritePng(VoiceIcon())});
  entries.push_back({"system\\log\\bar.png", WritePng(Track(12, 520))});
  entries.push_back({"system\\log\\thumb.b", CentredThumb()});
}

}  // namespace vek::tools
