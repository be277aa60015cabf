// The demo's launcher preview: the lighthouse at night with the game's title, its lamp
// glowing and its beam turning, as one animation of 320 x 320 of which the launcher
// shows the top-left 240 x 240.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/AnimationBmpLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/PictureWriters.h"

namespace vek::tools {
namespace {

constexpr int16_t kSize = 320, kShown = 240;
constexpr int16_t kLampX = 176, kLampY = 70;
constexpr int16_t kBeamLength = 150, kBeamHalf = 18;
constexpr int32_t kTurnMs = 4000;  // one turn of the lamp: the beam right, then left

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto ch = [&](int shift) {
    double x = ((a >> shift) & 255) * (1 - t) + ((b >> shift) & 255) * t;
    return static_cast<uint32_t>(std::lround(x)) << shift;
  };
  return ch(24) | ch(16) | ch(8) | ch(0);
}

// Sky with a few stars, the sea below the horizon, the cape and the striped tower.
TTestPicture Scene() {
  constexpr int horizon = 150;
  TTestPicture scene = MakePicture(kSize, kSize, [](int x, int y) {
    uint32_t c = y < horizon ? Mix(0xFF000010, 0xFF1C2450, y / double(horizon))
                             : Mix(0xFF0E2238, 0xFF050C16, (y - horizon) / 170.0);
    if (y < horizon && (x * 7919 + y * 104729) % 997 == 0) c = 0xFFFFFFE8;
    if (y >= horizon && std::sin(x * 0.09 + y * 0.8) * std::sin(y * 0.35) > 0.93)
      c = Mix(c, 0xFF4C7898, 0.5);
    if (y > 138 - (x - 120) / 6 && x > 120 && y < 176) c = 0xFF141414;  // the cape
    if (x >= kLampX - 9 && x < kLampX + 9 && y >= kLampY + 8 && y < 150)
      c = ((y - kLampY) / 12) % 2 ? 0xFFE6DECE : 0xFFA82020;
    if (x >= kLampX - 13 && x < kLampX + 13 && y >= kLampY - 10 && y < kLampY + 8)
      c = 0xFF2A2A2A;  // the lantern room, dark around the lamp
    return c;
  });
  TTestPicture title = MakePicture(kShown, 44, [&](int x, int y) { return scene.At(x, 186 + y); });
  DrawDemoCaption(title, 0, 44, u8"灯台守の手紙", 24, 0xFFFFF0C0, 0xFF000000);
  for (int y = 0; y < title.Height; ++y)
    std::copy_n(&title.Pixels[static_cast<size_t>(y) * title.Width], title.Width,
                &scene.Pixels[static_cast<size_t>(186 + y) * kSize]);
  return scene;
}

// The beam: bright at the lamp, fading along its length and to its edges; pointing
// right, or left when mirrored.
TTestPicture Beam(bool left) {
  return MakePicture(kBeamLength, kBeamHalf * 2, [left](int x, int y) {
    const double along = (left ? kBeamLength - 1 - x : x) / double(kBeamLength);
    const double across = std::fabs(y + 0.5 - kBeamHalf) / kBeamHalf;
    const double a = (1 - along) * std::max(0.0, 1 - across / (0.25 + along * 0.75));
    return static_cast<uint32_t>(std::lround(a * 230)) << 24 | 0xFFF4C0u;
  });
}

TTestPicture Glow() {
  return MakePicture(32, 32, [](int x, int y) {
    const double dx = x - 15.5, dy = y - 15.5;
    const double a = std::exp(-(dx * dx + dy * dy) / (2 * 5.0 * 5.0));
    return static_cast<uint32_t>(std::lround(a * 255)) << 24 | 0xFFF8D0u;
  });
}

TAnimKey Still(int32_t time, uint8_t image, int16_t w, int16_t h, std::array<int16_t, 4> dest) {
  TAnimKey k;
  k.time = time;
  k.drawType = kDrawScaled;
  k.image = image;
  k.src = {0, 0, w, h};
  k.dest = dest;
  k.destCurve = 1;
  k.colorTween = 1;
  return k;
}

// The last key sends its layer back to the first, so the lamp turns for ever.
void Loop(TAnimLayer& layer) {
  layer.keys.back().command = 1;
}

// The beam sweeps out on its side and back in, once a turn; the other half of the
// turn it stays behind the tower.
TAnimLayer BeamLayer(bool left) {
  TAnimLayer layer;
  layer.name = left ? "beam-left" : "beam-right";
  auto key = [&](int32_t time, int16_t length, uint8_t alpha) {
    const int16_t x1 = left ? static_cast<int16_t>(kLampX - length) : kLampX;
    const int16_t x2 = left ? kLampX : static_cast<int16_t>(kLampX + length);
    TAnimKey k = Still(time, left ? 2 : 1, kBeamLength, kBeamHalf * 2,
                       {x1, kLampY - kBeamHalf, x2, kLampY + kBeamHalf});
    k.alpha = alpha;
    k.depth = 2;
    return k;
  };
  const int32_t start = left ? kTurnMs / 2 : 0;
  layer.keys = {key(0, 1, 0), key(start, 1, 0), key(start + kTurnMs / 4, kBeamLength, 255),
                key(start + kTurnMs / 2, 1, 0), key(kTurnMs, 1, 0)};
  Loop(layer);
  return layer;
}

}  // namespace

void AddDemoLauncher(std::vector<TPackEntry>& entries) {
  TAnimFile f;
  f.width = kSize;
  f.height = kSize;
  TAnimMotion m;
  m.name = "preview";
  TAnimLayer scene;
  scene.name = "scene";
  TAnimKey back = Still(0, 0, kSize, kSize, {0, 0, kSize, kSize});
  back.drawType = kDrawImage;
  scene.keys = {back};
  TAnimLayer lamp;
  lamp.name = "lamp";
  auto glow = [](int32_t time, uint8_t alpha) {
    TAnimKey k = Still(time, 3, 32, 32, {kLampX - 16, kLampY - 16, kLampX + 16, kLampY + 16});
    k.alpha = alpha;
    k.depth = 1;
    return k;
  };
  lamp.keys = {glow(0, 150), glow(kTurnMs / 4, 255), glow(kTurnMs / 2, 150),
               glow(kTurnMs * 3 / 4, 255), glow(kTurnMs, 150)};
  Loop(lamp);
  m.layers = {scene, lamp, BeamLayer(false), BeamLayer(true)};
  f.motions = {m};
  f.images = {{"scene.png", 2, WritePng(Scene()), {}},
              {"beam.png", 2, WritePng(Beam(false)), {}},
              {"beamleft.png", 2, WritePng(Beam(true)), {}},
              {"glow.png", 2, WritePng(Glow()), {}}};
  entries.push_back({"system\\startup\\Startup.b", WriteAnimation(f)});
}

}  // namespace vek::tools
