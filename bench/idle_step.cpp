// An idle frame of the engine shell: the interpreter waits, nothing changes on
// screen, the window display of the offscreen driver is in place. "core_at_60fps"
// is the frame's measured time over the 1/60 s that it may take at 60 frames a
// second, measured in the same run: 0.02 is 2% of one core. BM_RealClockLimiter steps
// the same shell on the real clock as the message loop does: the frames' starts keep
// within 1 ms of the limiter's period (the interval's milliseconds and one), and the
// waits between them sleep ("core_share" is the loop's processor time over its time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/BenchKit.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "shell/VekSystemLib.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

namespace {

// The program's window, display and shell on a game whose script waits for ever.
struct TWaitingProgram {
  vek::TScriptRunner runner;
  std::unique_ptr<vek::TDisplayDevice> display;
  std::unique_ptr<vek::IVekShellWindow> form;
  std::unique_ptr<vek::TDirectXPack> pack;
  bool ok = false;
  TWaitingProgram() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    runner.AddScript("Startup.s", "@@TOP\n\\wait,100000000\n");
    if (!runner.Game().Mount() || !vek::CreateMainWindow("bench")) return;
    display = vek::CreateWindowDisplay();
    form = vek::MakeMainWindowShell();
    pack = std::make_unique<vek::TDirectXPack>(form.get(), display.get());
    ok = true;
  }
  // The system on this window at 60 frames a second, its script started.
  void Start(vek::TVekSystem& system) {
    system.Initialize(pack.get(), vek::TVekSystemParts{});
    vek::Settings().FPSLimit = 60;
    system.StartScript("Startup.s");
  }
  ~TWaitingProgram() {
    if (!ok) return;
    vek::DestroyMainWindow();
  }
};

void BM_IdleStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TWaitingProgram program;
  if (!program.ok) {
    state.SkipWithError("no game or window");
    return;
  }
  vek::TManualClock clock(1000);
  auto clockInUse = vek::OverrideClock(&clock);
  {
    vek::TVekSystem system;
    program.Start(system);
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
}
BENCHMARK(BM_IdleStep);

void BM_RealClockLimiter(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TWaitingProgram program;
  if (!program.ok) {
    state.SkipWithError("no game or window");
    return;
  }
  {
    vek::TVekSystem system;
    program.Start(system);
    const double period = system.FrameInterval() + 1;  // ms: due once the interval has passed
    std::vector<double> starts;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
      starts.clear();
      const auto t0 = Clock::now();
      const double c0 = vek::bench::ThreadMs() / 1e3;
      int64_t last = system.LastFrameTime;
      while (starts.size() < 121) {
        system.Step();
        if (system.LastFrameTime != last) {
          last = system.LastFrameTime;
          starts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
      }
      cpu += vek::bench::ThreadMs() / 1e3 - c0;
      wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    std::vector<double> off;
    for (size_t i = 2; i < starts.size(); ++i)
      off.push_back(std::abs(starts[i] - starts[i - 1] - period));
    std::sort(off.begin(), off.end());
    const double median = off.empty() ? 0 : off[off.size() / 2];
    const double worst = off.empty() ? 0 : off.back();
    const size_t within = static_cast<size_t>(
        std::count_if(off.begin(), off.end(), [](double d) { return d <= 1.0; }));
    state.counters["median_off_ms"] = median;
    state.counters["worst_off_ms"] = worst;
    state.counters["within_1ms"] = off.empty() ? 0 : static_cast<double>(within) / off.size();
    state.counters["core_share"] = wall > 0 ? cpu / wall : 0;
    std::printf(
        "frames %.0f ms apart: median %.2f ms off, worst %.2f ms, %zu of %zu within 1 ms; "
        "%.1f%% of a core\n",
        period, median, worst, within, off.size(), wall > 0 ? 100 * cpu / wall : 0.0);
  }
}
BENCHMARK(BM_RealClockLimiter)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
