// The program on the demo game, headless: the time from starting the process to its
// first presented frame (the run ends after that frame; the start-up's pauses are on
// the headless run's virtual clock), against the time to start the same program
// that stops at once at a bad option, measured in the same run; and the peak
// resident memory over a play of the demo. Goals: 150 ms and 120 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/lib/DemoGame.h"
#include "tools/lib/TestServices.h"

namespace {

namespace fs = std::filesystem;

fs::path Program() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "app" / "vekandora";
}

const fs::path& Demo() {
  static vek::TTempFolder folder("bench_demo");
  static bool made = vek::tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path());
  (void)made;
  return folder.Path();
}

struct TChild {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, all threads: less hostage to the load
  long peakKb = 0;
  int status = -1;
};

// Runs the program with the arguments, its output thrown away.
TChild Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = Program().string();
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TChild c;
  int raw = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &raw, 0, &usage) == pid) {
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    c.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    c.peakKb = usage.ru_maxrss;
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return c;
}

void BM_FirstFrame(benchmark::State& state) {
  const std::string game = Demo().string();
  double first = 0, bare = 0, firstCpu = 0, bareCpu = 0;
  int64_t n = 0;
  for (auto _ : state) {
    TChild reference = Spawn({"--headless", "--frames", "x"});
    TChild run = Spawn({"--headless", "--game", game, "--frames", "1"});
    if (run.status != 2 || reference.status != 1) {
      state.SkipWithError("the program did not run the demo");
      return;
    }
    state.SetIterationTime(run.seconds);
    first += run.seconds;
    bare += reference.seconds;
    firstCpu += run.cpuSeconds;
    bareCpu += reference.cpuSeconds;
    ++n;
  }
  state.counters["first_frame_ms"] = first / n * 1000;
  state.counters["bare_start_ms"] = bare / n * 1000;
  state.counters["ratio_to_bare"] = first / bare;
  state.counters["first_frame_cpu_ms"] = firstCpu / n * 1000;
  state.counters["bare_start_cpu_ms"] = bareCpu / n * 1000;
  state.counters["ratio_to_goal"] = first / n * 1000 / 150;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_DemoPeakMemory(benchmark::State& state) {
  const std::string game = Demo().string();
  const fs::path input = Demo() / "bench_input.txt";
  {
    // Through the title, the choice and every page of the story.
    std::ofstream out(input);
    for (int frame = 90; frame < 3000; frame += 60) out << frame << " click 400 354\n";
  }
  long peak = 0;
  for (auto _ : state) {
    TChild run =
        Spawn({"--headless", "--game", game, "--frames", "3000", "--input", input.string()});
    if (run.status < 0) {
      state.SkipWithError("the program did not run the demo");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakKb);
  }
  state.counters["peak_MB"] = peak / 1024.0;
  state.counters["ratio_to_goal"] = peak / 1024.0 / 120;
}
BENCHMARK(BM_DemoPeakMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
