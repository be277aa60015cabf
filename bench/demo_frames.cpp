// What a frame of the whole program costs: the demo played headless at 60 frames a
// second in this process through its routes (the title, the prologue, the tower, the
// ending movie, the letter, a saved game continued), each frame's main-thread
// processor time taken. Prints mean, median, 99th percentile and the slowest frame
// after the first (goals 0.7, -, 3 and 16 ms), a frame that presents nothing (goal
// 0.1 ms), each against the 16.7 ms a frame may take at 60 frames a second, and the
// slowest frames with what happened in them. A second run opens the system screens as a
// player would, each for the first time in the session and again (the menu, the save and
// load screens, the backlog at a text size no page has shown, the settings form), and
// prints the slowest frame of each opening with what it did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "foundation/uFileStream.h"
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

// A game as a player has it, installed and played a while ago: its saves' folder made,
// every folder's time in the past, so that the program's listings of them are taken for
// settled as they would be (a headless run's game time passes faster than the seconds a
// folder takes to settle).
bool Installed(const fs::path& game) {
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24);
  std::error_code ec;
  fs::create_directories(game / "SaveData", ec);
  fs::last_write_time(game, then, ec);
  for (const auto& e : fs::recursive_directory_iterator(game, ec))
    if (e.is_directory()) fs::last_write_time(e.path(), then, ec);
  return !ec;
}

const fs::path& Demo() {
  static vek::TTempFolder folder("bench_frames");
  static bool made = vek::tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path()) &&
                     Installed(folder.Path());
  (void)made;
  return folder.Path();
}

// The demo with its backlog's text at a size no message window uses, so that the
// backlog's first opening finds none of its glyphs drawn by a page.
fs::path ScreensDemo() {
  static vek::TTempFolder folder("bench_screens");
  static bool made = [] {
    const fs::path source = folder.Path() / "source";
    fs::copy(fs::path(VEK_SOURCE_DIR) / "demo", source, fs::copy_options::recursive);
    std::string layout;
    if (!vek::ReadWholeFile(source / "system" / "LogLayout.dat", layout)) return false;
    if (size_t at = layout.find("Font.Size=22,22"); at != std::string::npos)
      layout.replace(at, 15, "Font.Size=20,20");
    return vek::WriteWholeFile(source / "system" / "LogLayout.dat", layout) &&
           vek::tools::WriteDemoGame(source, folder.Path() / "game") &&
           Installed(folder.Path() / "game");
  }();
  (void)made;
  return folder.Path() / "game";
}

struct TFrame {
  int64_t number = 0;
  double ms = 0;
  bool presented = false;  // the display sent pixels
  uint8_t mode = 0;
  std::string what;
};

const char* ModeName(uint8_t mode) {
  switch (mode) {
    case vek::kModeRun:
      return "game";
    case vek::kModeMenu:
      return "menu";
    case vek::kModeBacklog:
      return "backlog";
    case vek::kModeSave:
      return "save screen";
    case vek::kModeLoad:
      return "load screen";
    case vek::kModeConfig:
      return "settings";
    default:
      return "other";
  }
}

// What a frame did that the player sees: the script lines it ran, a transition or a
// movie that started, the engine's mode it entered, what went to the screen.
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
    if (system.Mode != mode_) what += std::string(ModeName(system.Mode)) + " mode; ";
    mode_ = system.Mode;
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
  uint8_t mode_ = vek::kModeIdle;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Plays the demo once with the input, each frame's main-thread time and notes kept.
bool Play(const fs::path& game, const std::string& input, int64_t frames,
          std::vector<TFrame>& all) {
  all.clear();
  TFrameNotes notes;
  double last = vek::bench::ThreadMs();
  int status = vek::tools::PlayDemo(
      game, kFps, input, frames,
      [&](int64_t frame, vek::TVekSystem& system, vek::TDisplayDevice* display) {
        const double now = vek::bench::ThreadMs();
        TFrame f;
        f.number = frame;
        f.ms = now - last;
        f.what = notes.Take(system, display, f.presented);
        f.mode = system.Mode;
        all.push_back(std::move(f));
        last = vek::bench::ThreadMs();
      });
  return status == 2;
}

// Mean, median, percentiles and the slowest frames of a run, the first frame left out.
void Summarise(benchmark::State& state, const std::vector<TFrame>& all) {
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

void BM_DemoFrames(benchmark::State& state) {
  // The program's own heap, as its main sets it up: fresh pages are what a scene's
  // pictures would otherwise pay for first.
  vek::PrepareProcessHeap();
  std::vector<TFrame> all;
  for (auto _ : state) {
    if (!Play(Demo(), vek::tools::DemoRoutesInput(kFps), vek::tools::DemoRoutesFrames(kFps), all)) {
      state.SkipWithError("the demo did not play to its frame limit");
      return;
    }
  }
  Summarise(state, all);
}
BENCHMARK(BM_DemoFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// A player's moments in the prologue, in seconds of game time: what they open, the
// input that opens it, and how long the opening is watched.
struct TOpening {
  const char* what;
  double at;
  const char* input;  // %d: the frame
};
constexpr TOpening kOpenings[] = {
    {"the next page", 4.5, "%d click 400 150\n"},
    {"the next page", 7.5, "%d click 400 150\n"},
    {"the menu, first", 9.0, "%d click 400 150 right\n"},
    {"the save screen, first", 10.5, "%d click 260 114\n"},
    {"back to the game", 12.0, "%d click 400 150 right\n"},
    {"the menu again", 13.0, "%d click 400 150 right\n"},
    {"the load screen, first", 14.5, "%d click 540 114\n"},
    {"back to the game", 16.0, "%d click 400 150 right\n"},
    {"the backlog at a new text size, first", 17.0, "%d keydown 38\n"},
    {"back to the game", 18.5, "%d keydown 27\n"},
    {"the menu again", 19.5, "%d click 400 150 right\n"},
    {"the settings form, first", 20.5, "%d click 540 222\n"},
    {"the menu again", 22.0, "%d click 400 150 right\n"},
    {"the save screen again", 23.5, "%d click 260 114\n"},
    {"back to the game", 25.0, "%d click 400 150 right\n"},
    {"the menu again", 26.0, "%d click 400 150 right\n"},
    {"the load screen again", 27.5, "%d click 540 114\n"},
    {"back to the game", 29.0, "%d click 400 150 right\n"},
    {"the backlog again", 30.0, "%d keydown 38\n"},
    {"back to the game", 31.5, "%d keydown 27\n"},
    {"the menu again", 32.5, "%d click 400 150 right\n"},
    {"the settings form again", 33.5, "%d click 540 222\n"},
};
constexpr double kOpeningsEnd = 35.0;

int64_t FrameOf(double seconds) {
  return static_cast<int64_t>(seconds * 1000 / (1000 / kFps)) + 1;
}

void BM_DemoScreens(benchmark::State& state) {
  vek::PrepareProcessHeap();
  // The title's start button when the title has faded in, then the openings; a key is
  // released the frame after it goes down.
  std::string input = std::to_string(FrameOf(1.5)) + " click 400 354\n";
  for (const TOpening& o : kOpenings) {
    char line[64];
    std::snprintf(line, sizeof line, o.input, static_cast<int>(FrameOf(o.at)));
    input += line;
    if (std::string(o.input).find("keydown") != std::string::npos) {
      std::string up = line;
      up.replace(up.find("keydown"), 7, "keyup");
      up.replace(0, up.find(' '), std::to_string(FrameOf(o.at) + 1));
      input += up;
    }
  }
  std::vector<TFrame> all;
  for (auto _ : state) {
    if (!Play(ScreensDemo(), input, FrameOf(kOpeningsEnd), all)) {
      state.SkipWithError("the demo did not play to its frame limit");
      return;
    }
  }
  Summarise(state, all);
  std::printf("the slowest frame of each opening (main-thread processor time):\n");
  for (size_t i = 0; i < std::size(kOpenings); ++i) {
    const int64_t from = FrameOf(kOpenings[i].at);
    const int64_t to =
        i + 1 < std::size(kOpenings) ? FrameOf(kOpenings[i + 1].at) : FrameOf(kOpeningsEnd);
    const TFrame* slowest = nullptr;
    for (const TFrame& f : all)
      if (f.number >= from && f.number < to && (!slowest || f.ms > slowest->ms)) slowest = &f;
    if (slowest)
      std::printf("  %-42s frame %5lld  %7.2f ms  %s\n", kOpenings[i].what,
                  static_cast<long long>(slowest->number), slowest->ms,
                  (slowest->what + " in " + ModeName(slowest->mode)).c_str());
  }
}
BENCHMARK(BM_DemoScreens)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
