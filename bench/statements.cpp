// Statements a second through the interpreter, headless and without waits: a loop of
// one simple calculation, and one with a three-operator expression. BM_AgainstTcl sets
// the loop's iterations a second against Tcl's (Debian's tclsh8.6) running the same
// loop from a script file, `for {set i 0} {$i < N} {incr i} {set n [expr {$n+1}]}`, in
// rounds taken in turn; the median ratio is printed (goal: at least 1).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

namespace {

constexpr int kLoops = 20000;

std::string LoopScript(const char* body) {
  return std::string("@@TOP\n\\var,int,i,n,m\n\\for,i=0,i<") + std::to_string(kLoops) + ",i=i+1\n" +
         body + "\n\\next\n";
}

void RunLoop(benchmark::State& state, const char* body) {
  vek::TScriptRunner runner;
  runner.AddScript("bench.s", LoopScript(body));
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

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The processor seconds tclsh takes to run a script file holding the loop of n
// iterations at its top level, as the \for loop stands in its script (its start
// included); negative when it cannot run.
double TclSeconds(const std::string& tclsh, const std::filesystem::path& folder, int64_t n) {
  const std::filesystem::path file = folder / ("loop" + std::to_string(n) + ".tcl");
  std::ofstream(file) << "set n 0\nfor {set i 0} {$i < " << n
                      << "} {incr i} {set n [expr {$n+1}]}\n";
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    execlp(tclsh.c_str(), tclsh.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_AgainstTcl(benchmark::State& state) {
  const std::string tclsh = "tclsh8.6";
  // Each side runs for at least about 0.3 s of processor time a round, so that one
  // round's ratio moves little with what else the machine runs.
  constexpr int64_t kTclLoops = 1500000;
  constexpr double kRoundSeconds = 0.3;
  constexpr int kRounds = 9;
  vek::TScriptRunner runner;
  runner.AddScript("bench.s", LoopScript("\\cal,n=n+1"));
  vek::TTempFolder folder("bench_tcl");
  std::vector<double> ours, tcl, ratios;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Processor time on both sides: what a busy machine takes from each it takes
      // from both alike.
      const double t0 = ProcessorSeconds();
      int64_t runs = 0;  // of kLoops iterations each
      double spent = 0;
      do {
        if (!runner.Start("bench.s")) {
          state.SkipWithError("the script did not start");
          return;
        }
        runner.Run(1 << 30);
        ++runs;
        spent = ProcessorSeconds() - t0;
      } while (spent < kRoundSeconds);
      const double mine = static_cast<double>(runs * kLoops) / spent;
      const double empty = TclSeconds(tclsh, folder.Path(), 0);
      const double full = TclSeconds(tclsh, folder.Path(), kTclLoops);
      if (empty < 0 || full < 0 || full <= empty) {
        state.SkipWithError("tclsh8.6 did not run (Debian's tcl8.6)");
        return;
      }
      const double theirs = static_cast<double>(kTclLoops) / (full - empty);
      ours.push_back(mine);
      tcl.push_back(theirs);
      ratios.push_back(mine / theirs);
    }
  }
  if (runner.ErrorRaised()) state.SkipWithError("the script raised an error");
  state.counters["iterations_per_s"] = Median(ours);
  state.counters["tcl_iterations_per_s"] = Median(tcl);
  state.counters["ratio"] = Median(ratios);
  std::printf(
      "\\for loop of \\cal,n=n+1: %.0f iterations/s; tclsh's loop: %.0f/s; "
      "median ratio of %zu rounds %.2f (goal >= 1), rounds from %.2f to %.2f\n",
      Median(ours), Median(tcl), ratios.size(), Median(ratios),
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
}
BENCHMARK(BM_AgainstTcl)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
