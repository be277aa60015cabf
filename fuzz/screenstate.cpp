// Arbitrary bytes as the screen's and the camera's saved states, loaded in the order of a
// save body into a small screen that then runs, renders and presents a few frames.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/uStreams.h"
#include "fuzz/FuzzSeeds.h"
#include "imaging/DisplaySurface.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "tools/lib/TestGame.h"

using namespace vek;

namespace {

constexpr int32_t kW = 64, kH = 48;

class TNullCanvas : public IWindowCanvas {
 public:
  void CopyPixels(int32_t, int32_t, const uint32_t*, int32_t, int32_t, int32_t) override {}
};

class TMemoryDisplay : public IDisplaySurface {
 public:
  bool HasBackBuffer() const override { return true; }
  bool LockBackBuffer(TSurfaceDesc& desc) override {
    desc.Width = kW, desc.Height = kH, desc.Pitch = kW * 4, desc.BitCount = 32;
    desc.Memory = reinterpret_cast<uint8_t*>(pixels.data());
    desc.GreenMask = 0xFF00;
    return true;
  }
  void UnlockBackBuffer() override {}
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{kW} * kH);
};

// Rule pictures named by a state are looked up in a throw-away game folder, removed when
// the process exits.
TTestGame& Game() {
  static TTestGame game;
  return game;
}

std::string Save(TVekGraphic& g, const TCamera& cam) {
  TMemoryStream out;
  g.SaveToStream(out);
  cam.SaveToStream(out);
  return std::string(out.View());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  Game();
  std::vector<std::string> seeds;
  TVekGraphic g;
  g.SetScreenSize(kW, kH);
  TCamera cam;
  cam.SetEasing(6);
  cam.MoveTo(300, -20, 500);
  cam.Update(100);
  g.Freeze();
  g.StartFadeOut(300);
  g.Update(100);
  seeds.push_back(Save(g, cam));
  g.StartRuleFadeIn(300, "rule.bmp");
  seeds.push_back(Save(g, cam));
  g.StartColorFade(300, 0x80FF0000u, 3);
  g.SetMotionBlur(true);
  g.Update(10);
  seeds.push_back(Save(g, cam));
  g.StartAnimationTransition(300, "wipe.b");
  seeds.push_back(Save(g, cam));
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static TVekGraphic g;
  static TCamera cam;
  static TNullCanvas canvas;
  static TMemoryDisplay display;
  g.SetScreenSize(kW, kH);
  TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  const bool loaded = g.LoadFromStream(in);
  // A short camera record leaves the camera as it was, which the frames below must take.
  if (loaded) (void)cam.LoadFromStream(in);
  if (g.State().Transition > kTransitionAnimation || g.State().ColorMode > 3)
    __builtin_trap();  // loaded states are always ones a running screen can hold
  for (int frame = 0; frame < 3; ++frame) {
    g.Update(frame * 40);
    cam.Update(frame * 40);
    g.Compositor().AddFillARGB(0xFF808080u, kBlendAlpha, static_cast<float>(cam.GetOffsetX()),
                               static_cast<float>(cam.GetOffsetY()), 40, 40, 0, 0);
    g.Render(frame == 1);
    g.PresentToDC(&canvas, false, false);
    g.PresentToSurface(&display, frame == 2, frame == 1);
  }
  // A state saved now loads again to the same state.
  TMemoryStream again;
  g.SaveToStream(again);
  TVekGraphicState before = g.State();
  again.SetPosition(0);
  if (!g.LoadFromStream(again) || g.State().Transition != before.Transition ||
      g.State().Elapsed != before.Elapsed)
    __builtin_trap();
  return 0;
}
