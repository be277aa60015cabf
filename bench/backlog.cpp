// The backlog screen with its ring full (256 pages of 400 characters, speakers, voices):
// opening it and scrolling by the wheel, one entry a frame, from the newest page to the
// oldest. Each frame's main-thread time (input, update and drawing, the band compositor's
// render included) is measured as processor time of the thread; the worst frame is
// printed against the 4 ms goal and against one full-frame composition measured in the
// same run (an 800x600 copy and six full-frame layers in the blend modes 2 to 7). The
// first pass runs with an empty glyph cache, as after a change of font size; the others
// with the glyphs cached.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/VekLogData.h"
#include "platform/ProcessMemory.h"
#include "platform/Sjis.h"
#include "screens/VekLogLib.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::bench;

namespace {

constexpr double kGoalMs = 4.0;

// 400 two-byte characters of the text from the given character on, wrapping around, so
// that the pages differ and share their glyphs.
std::string Page(int first) {
  const std::string sjis = Sjis(kPassage);
  std::vector<std::string> chars;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2) chars.push_back(sjis.substr(i, 2));
  std::string page;
  for (int n = 0; n < 400; ++n) page += chars[static_cast<size_t>(first + n) % chars.size()];
  return page;
}

// A game with the demo's backlog layout and a full ring, on the real interpreter.
struct TBacklogGame : TBenchScriptGame {
  std::unique_ptr<TVekLog> log;

  bool Start() {
    PrepareProcessHeap();  // the program's own heap, as its main sets it up
    ResetSystemConfig();
    const auto picture = [](int w, int h, uint32_t c) {
      return tools::WritePng(tools::MakePicture(w, h, [c](int, int) { return c; }));
    };
    game.WriteLoose("system\\log\\mio.png", picture(96, 96, 0xFF8090C0));
    game.WriteLoose("system\\log\\sora.png", picture(96, 96, 0xFFC09060));
    game.WriteLoose("system\\log\\voice.png", picture(24, 24, 0xFFF0F0D0));
    game.WriteLoose("system\\log\\bar.png", picture(12, 520, 0x80C0C0D0));
    game.WriteLoose("system\\log\\thumb.png", picture(24, 44, 0xFF5A6EA0));
    tools::TOggToneSpec tone;
    tone.frames = 4410;
    game.WriteLoose("voice\\v.ogg", tools::WriteOggTone(tone));
    std::string layout;
    for (const char* line : {"BGColor=$C0000818",
                             "DefaultViewCount=4",
                             "DivideNameFormat=%%%name[n]",
                             "LockSize=true",
                             "LockPitch=true",
                             "msg.position=100,30",
                             "msg.HitSize=0,0,580,570",
                             "msg.TextSize=116,0,570,570",
                             "msg.SelectColor=$28FFFFFF",
                             "msg.Space=14",
                             "Font.Size=22,22",
                             "Font.Pitch=0,12",
                             "BorderLineColor=$50C8D0FF",
                             "CharctorImagePosition=8,0",
                             "VoiceIconImagePosition=548,6",
                             "VoiceIconImage=voice.png",
                             "no[0]=$283C5A96,$FF9CC8FF,-1,mio.png,Mio",
                             "no[1]=$30A06428,$FFFFD080,-1,sora.png,Sora",
                             "scrollbar.type=1",
                             "scrollbar.bar.filename=bar.png",
                             "scrollbar.button.filename=thumb.png",
                             "ScrollBar.Position=712,40,0",
                             "ScrollBar.Bar.Size=12,520",
                             "ScrollBar.Button.Size=24,44"})
      layout += std::string(line) + "\r\n";
    game.WriteLoose("system\\log\\Layout.dat", layout);
    if (!Boot()) return false;
    const char* speakers[] = {"Mio", "Sora", ""};
    TVekLogData& data = *script->LogData().Target();
    for (int i = 0; i < TVekLogData::kCapacity; ++i)
      data.Add(Page(i * 7), speakers[i % 3], i % 3 == 2 ? "" : "voice\\v.ogg", 0, 0, 255);
    log = std::make_unique<TVekLog>(*script, *input);
    WakeInput();
    return true;
  }
  ~TBacklogGame() { log.reset(); }

  // Opens the screen, then turns the wheel away from the player once a frame until the
  // oldest page is at the top; the main-thread time of every frame.
  std::vector<double> OpenAndScroll() {
    std::vector<double> frames;
    const auto frame = [&](bool opening) {
      const double t0 = ThreadMs();
      manualClock.Advance(16);
      input->Update();
      if (opening) log->Open();
      log->Update(16);
      log->Draw();
      frames.push_back(ThreadMs() - t0);
    };
    frame(true);
    while (log->ScrollBar()->Value() > 0 && frames.size() < 1000) {
      host.listener->MouseWheel(120);
      frame(false);
    }
    log->Close();
    return frames;
  }
};

struct TResult {
  double worst = 0, median = 0;
  size_t frames = 0;
};

TResult Summarise(std::vector<double> frames) {
  TResult r;
  if (frames.empty()) return r;
  std::sort(frames.begin(), frames.end());
  r.worst = frames.back();
  r.median = frames[frames.size() / 2];
  r.frames = frames.size();
  return r;
}

TResult cold, warm;
double compositionMs = 0;

void BM_FrameComposition(benchmark::State& state) {
  static TComposeScene scene;
  double spent = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    scene.Compose();
    spent += ThreadMs() - t0;
    ++n;
  }
  compositionMs = spent / static_cast<double>(std::max<int64_t>(n, 1));
}

void BM_BacklogOpenAndScroll(benchmark::State& state) {
  TBacklogGame g;
  if (!g.Start()) {
    state.SkipWithError("the game did not start");
    return;
  }
  ResetFontSlots();
  SystemFontCache().Clear();
  cold = Summarise(g.OpenAndScroll());
  std::vector<double> all;
  for (auto _ : state) {
    std::vector<double> frames = g.OpenAndScroll();

    all.insert(all.end(), frames.begin(), frames.end());
  }
  warm = Summarise(all);
  state.counters["worst_ms"] = warm.worst;
  state.counters["median_ms"] = warm.median;
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compositionMs);
  std::printf(
      "backlog, 256 pages of 400 characters, opened and scrolled to the oldest page "
      "(%zu frames a pass):\n"
      "  cached glyphs: worst frame %.2f ms, median %.2f ms (goal: every frame below %.1f ms)\n"
      "  first pass, empty glyph cache: worst frame %.2f ms, median %.2f ms\n"
      "  one full-frame composition: %.2f ms; worst frame / composition %.2f\n",
      cold.frames, warm.worst, warm.median, kGoalMs, cold.worst, cold.median, compositionMs,
      compositionMs > 0 ? warm.worst / compositionMs : 0.0);
}

}  // namespace

BENCHMARK(BM_FrameComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BacklogOpenAndScroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Ratios)->Iterations(1);
