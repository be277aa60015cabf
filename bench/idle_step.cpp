// An idle frame of the engine shell: the interpreter waits, nothing changes on
// screen, the window display of the offscreen driver is in place. "core_at_60fps"
// is the frame's measured time over the 1/60 s that it may take at 60 frames a
// second, measured in the same run: 0.02 is 2% of one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "shell/VekSystemLib.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

namespace {

void BM_IdleStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  vek::TScriptRunner runner;
  runner.AddScript("Startup.s", "@@TOP\n\\wait,100000000\n");
  if (!runner.Game().Mount() || !vek::CreateMainWindow("bench")) {
    state.SkipWithError("no game or window");
    return;
  }
  auto display = vek::CreateWindowDisplay();
  auto form = vek::MakeMainWindowShell();
  vek::TDirectXPack pack(form.get(), display.get());
  vek::TManualClock clock(1000);
  auto clockInUse = vek::OverrideClock(&clock);
  {
    vek::TVekSystem system;
    system.Initialize(&pack, vek::TVekSystemParts{});
    vek::Settings().FPSLimit = 60;
    system.StartScript("Startup.s");
    std::chrono::duration<double> spent{};
    int64_t frames = 0;
    for (auto _ : state) {
      clock.Advance(17);
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(system.Step());
      spent += Clock::now() - t0;
      ++frames;
    }
    double budget = frames / 60.0;  // seconds the frames may take at 60 frames a second
    state.counters["core_at_60fps"] = spent.count() / budget;
  }
  clockInUse.Restore();
  vek::DestroyMainWindow();
}
BENCHMARK(BM_IdleStep);

}  // namespace
