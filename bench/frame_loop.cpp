// The frame loop while skipping (2049 statements a frame) against the same script
// run statement by statement with no frame around it. "ratio" is the frame loop's
// time over the bare statements' time: what a frame adds per statement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "foundation/SystemConfigLib.h"
#include "tools/lib/ScriptRunner.h"

namespace {

constexpr int kLoops = 20000;

std::string Script() {
  return "@@TOP\n\\var,int,i,n\n\\for,i=0,i<" + std::to_string(kLoops) +
         ",i=i+1\n\\cal,n=n+1\n\\next\n";
}

void BM_SkippingFrameLoop(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  vek::TScriptRunner runner;
  runner.AddScript("bench.s", Script());
  vek::TVekScript& s = runner.Script();
  std::chrono::duration<double> frames{}, bare{};
  int64_t statements = 0;
  for (auto _ : state) {
    if (!runner.Start("bench.s")) {
      state.SkipWithError("the script did not start");
      return;
    }
    auto t0 = Clock::now();
    statements += runner.Run(1 << 30);
    bare += Clock::now() - t0;

    runner.Start("bench.s");
    s.LockMask = 0;
    s.PlayMode = vek::kPlaySkip;
    t0 = Clock::now();
    while (!runner.AtEnd()) s.Update(16, false);
    frames += Clock::now() - t0;
    s.CancelAutoSkip();
  }
  if (runner.ErrorRaised()) state.SkipWithError("the script raised an error");
  state.counters["statements_per_s"] =
      benchmark::Counter(static_cast<double>(statements) / frames.count());
  state.counters["ratio"] = frames.count() / bare.count();
}
BENCHMARK(BM_SkippingFrameLoop)->Unit(benchmark::kMillisecond);

}  // namespace
