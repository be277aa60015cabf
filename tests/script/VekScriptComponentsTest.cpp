// The interpreter on the engine's own screen compositor and camera: its frame reaches
// the compositor's pictures.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

class TEngineRun {
 public:
  // The component maker is set before Initialize, so that the interpreter is built on the engine's
  // parts. The script only waits, which leaves the screen to the test.
  TEngineRun() {
    r.Script().SetComponentMaker(MakeEngineComponents);
    EXPECT_TRUE(r.Script().Initialize(nullptr, nullptr));
    r.AddScript("Startup.s", "@@TOP\n\\wait,100000\n");
    EXPECT_TRUE(r.Start("Startup.s"));
  }
  TVekScript& S() { return r.Script(); }
  TScriptRunner r;
};

TEST(VekScriptComponents, TheFrameRendersUpdatesAndResetsTheCompositor) {
  TEngineRun run;
  TVekGraphic* screen = run.S().Graphic().Target();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->Width(), 800);
  ASSERT_EQ(screen->Height(), 600);

  screen->SetBackColor(0x112233);
  // The back colour is given without alpha, and the picture shows it fully opaque at two corners
  // and the middle.
  run.S().RefreshScreen(false, true);
  for (auto [x, y] : {std::pair{0, 0}, {799, 599}, {400, 300}})
    EXPECT_EQ(screen->Live().Pixel(x, y), 0xFF112233u) << x << "," << y;
  EXPECT_EQ(screen->GetOutputBuffer(), &screen->Live());

  // The transition's time is the interpreter's frame time.
  screen->StartColorFade(100, 0xFFFFFFFFu, 0);
  run.S().Update(40, false);
  EXPECT_EQ(screen->State().Elapsed, 40);
  run.S().RefreshScreen(false, true);
  // While a transition runs, the output is the blended picture instead of the live one.
  EXPECT_EQ(screen->GetOutputBuffer(), &screen->Result());
  const uint32_t mid = screen->Result().Pixel(400, 300);
  // After 40 of 100 the blue channel must have left 0x33 but not yet reached 0xFF; the exact value
  // is left open.
  EXPECT_GT(mid & 0xFF, 0x33u);
  EXPECT_LT(mid & 0xFF, 0xFFu);

  // A reset of the interpreter resets its screen.
  run.S().ResetState();
  EXPECT_EQ(screen->State().Transition, kTransitionNone);
  EXPECT_EQ(screen->State().BackColor, 0xFF000000u);
}

// Objects follow the camera: the registry gets its negated position each frame.
TEST(VekScriptComponents, TheCameraOffsetReachesTheObjects) {
  struct TOffsets : IVekRegistry {
    void SetOffset(int32_t x, int32_t y) override { seen.push_back({x, y}); }
    std::vector<std::pair<int32_t, int32_t>> seen;
  };
  // Points at the registry that the components own, so it may be used only while r exists. It is
  // declared before r because the maker writes to it through a reference.
  TOffsets* offsets = nullptr;
  TScriptRunner r;
  r.Script().SetComponentMaker([&](IVekScriptSound* sound) {
    TVekScriptComponents c = MakeEngineComponents(sound);
    auto registry = std::make_unique<TOffsets>();
    offsets = registry.get();
    // Only the registry is swapped; the camera and the other parts remain the engine's.
    c.Objects = std::move(registry);
    return c;
  });
  ASSERT_TRUE(r.Script().Initialize(nullptr, nullptr));
  TCamera* camera = r.Script().Camera().Target();
  ASSERT_NE(camera, nullptr);
  camera->SetEasing(1);
  camera->MoveTo(100, -40, 100);
  r.Script().Update(50, false);
  r.Script().Update(50, false);
  // Half of the 100 puts the camera at (50, -20) and the rest at (100, -40); the registry sees
  // both with signs turned.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{-50, 20}, {-100, 40}};
  EXPECT_EQ(offsets->seen, expected);
}

}  // namespace
}  // namespace vek
