// Statements a second through the interpreter, headless and without waits: a loop
// of one simple calculation, and one with a three-operator expression.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/lib/ScriptRunner.h"

namespace {

void RunLoop(benchmark::State& state, const char* body) {
  const int loops = 20000;
  vek::TScriptRunner runner;
  runner.AddScript("bench.s", std::string("@@TOP\n\\var,int,i,n,m\n\\for,i=0,i<") +
                                  std::to_string(loops) + ",i=i+1\n" + body + "\n\\next\n");
  int64_t statements = 0;
  for (auto _ : state) {
    if (!runner.Start("bench.s")) {
      state.SkipWithError("the script did not start");
      return;
    }
    statements += runner.Run(1 << 30);
  }
  if (runner.ErrorRaised()) state.SkipWithError("the script raised an error");
  state.counters["statements_per_s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

void BM_SimpleStatement(benchmark::State& state) {
  RunLoop(state, "\\cal,n=n+1");
}
BENCHMARK(BM_SimpleStatement)->Unit(benchmark::kMillisecond);

void BM_ThreeOperatorStatement(benchmark::State& state) {
  RunLoop(state, "\\cal,m=n*3+i-7");
}
BENCHMARK(BM_ThreeOperatorStatement)->Unit(benchmark::kMillisecond);

}  // namespace
