// What a frame of the whole program costs: the demo played headless at 60 frames a
// second in this process through its routes (the title, the prologue, the tower, the
// ending movie, the letter, a saved game continued), each frame's main-thread
// processor time taken. Prints mean, median, 99th percentile and the slowest frame
// after the first (goals 0.7, -, 3 and 16 ms), a frame that presents nothing (goal
// 0.1 ms), each against the 16.7 ms a frame may take at 60 frames a second, and the
// slowest frames with what happened in them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Display.h"
#include "platform/ProcessMemory.h"
#include "script/VekScriptLib.h"
#include "shell/VekSystemLib.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoRun.h"
#include "tools/lib/TestServices.h"

namespace {

namespace fs = std::filesystem;
constexpr int32_t kFps = 60;
constexpr double kBudgetMs = 1000.0 / kFps;

const fs::path& Demo() {
  static vek::TTempFolder folder("bench_frames");
  static bool made = vek::tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path());
  (void)made;
  return folder.Path();
}

struct TFrame {
  int64_t number = 0;
  double ms = 0;
  bool presented = false;  // the display sent pixels
  std::string what;
};

// What a frame did that the player sees: the script lines it ran, a transition or a
// movie that started, what went to the screen.
class TFrameNotes {
 public:
  std::string Take(vek::TVekSystem& system, vek::TDisplayDevice* display, bool& presented) {
    std::string what;
    vek::TVekScript* script = system.Interpreter();
    if (script) {
      std::string at = script->Reader().GetPositionText();
      if (at != position_) what += "ran to " + at + "; ";
      position_ = at;
      if (vek::TVekGraphic* g = script->Graphic().Target()) {
        const uint8_t t = g->State().Transition;
        if (t != transition_ && t >= vek::kTransitionFadeIn)
          what += "transition " + std::to_string(t) + " starts; ";
        transition_ = t;
      }
      const bool movie = script->MoviePlayer().GetState() == 2;
      if (movie && !movie_) what += "movie starts; ";
      movie_ = movie;
    }
    presented = false;
    if (display) {
      const int64_t sent = display->PresentStats().PixelsSent;
      presented = sent != sent_;
      if (presented) what += std::to_string(sent - sent_) + " pixels presented";
      sent_ = sent;
    }
    return what;
  }

 private:
  std::string position_;
  uint8_t transition_ = 0;
  bool movie_ = false;
  int64_t sent_ = 0;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void BM_DemoFrames(benchmark::State& state) {
  // The program's own heap, as its main sets it up: fresh pages are what a scene's
  // pictures would otherwise pay for first.
  vek::PrepareProcessHeap();
  const std::string input = vek::tools::DemoRoutesInput(kFps);
  const int64_t frames = vek::tools::DemoRoutesFrames(kFps);
  std::vector<TFrame> all;
  for (auto _ : state) {
    all.clear();
    TFrameNotes notes;
    double last = vek::bench::ThreadMs();
    int status = vek::tools::PlayDemo(
        Demo(), kFps, input, frames,
        [&](int64_t frame, vek::TVekSystem& system, vek::TDisplayDevice* display) {
          const double now = vek::bench::ThreadMs();
          TFrame f;
          f.number = frame;
          f.ms = now - last;
          f.what = notes.Take(system, display, f.presented);
          all.push_back(std::move(f));
          last = vek::bench::ThreadMs();
        });
    if (status != 2) {
      state.SkipWithError("the demo did not play to its frame limit");
      return;
    }
  }
  std::vector<double> costs, idle;
  for (const TFrame& f : all) {
    if (f.number == 1) continue;  // the start-up's first script run
    costs.push_back(f.ms);
    if (!f.presented) idle.push_back(f.ms);
  }
  double sum = 0;
  for (double c : costs) sum += c;
  const double mean = costs.empty() ? 0 : sum / static_cast<double>(costs.size());
  state.counters["frames"] = static_cast<double>(all.size());
  state.counters["mean_ms"] = mean;
  state.counters["median_ms"] = Percentile(costs, 0.5);
  state.counters["p99_ms"] = Percentile(costs, 0.99);
  state.counters["max_ms"] = Percentile(costs, 1.0);
  state.counters["unchanged_median_ms"] = Percentile(idle, 0.5);
  state.counters["first_frame_ms"] = all.empty() ? 0 : all.front().ms;
  state.counters["mean_of_budget"] = mean / kBudgetMs;
  state.counters["max_of_budget"] = Percentile(costs, 1.0) / kBudgetMs;

  std::vector<const TFrame*> slow;
  for (const TFrame& f : all) slow.push_back(&f);
  std::sort(slow.begin(), slow.end(),
            [](const TFrame* a, const TFrame* b) { return a->ms > b->ms; });
  std::printf("slowest frames (main-thread processor time):\n");
  for (size_t i = 0; i < std::min<size_t>(12, slow.size()); ++i)
    std::printf("  frame %5lld  %7.2f ms  %s\n", static_cast<long long>(slow[i]->number),
                slow[i]->ms, slow[i]->what.c_str());
}
BENCHMARK(BM_DemoFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
