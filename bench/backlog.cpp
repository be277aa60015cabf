// The backlog screen with its ring full (256 pages of 400 characters, speakers, voices):
// opening it and scrolling by the wheel, one entry a frame, from the newest page to the
// oldest. Each frame's main-thread time (input, update and drawing, the band compositor's
// render included) is measured as processor time of the thread; the worst frame is
// printed against the 4 ms goal and against one full-frame composition measured in the
// same run (an 800x600 copy and six full-frame layers in the blend modes 2 to 7). The
// first pass runs with an empty glyph cache, as after a change of font size; the others
// with the glyphs cached.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/VekLogData.h"
#include "platform/Clock.h"
#include "platform/ProcessMemory.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "screens/VekLogLib.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "script/VekSoundPort.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

constexpr int kW = 800, kH = 600, kLayers = 7;
constexpr double kGoalMs = 4.0;

const char8_t kText[] =
    u8"　吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
    u8"じめじめした所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間と"
    u8"いうものを見た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそう"
    u8"だ。この書生というのは時々我々を捕えて煮て食うという話である。しかしその当時は何とい"
    u8"う考もなかったから別段恐しいとも思わなかった。ただ彼の掌に載せられてスーと持ち上げら"
    u8"れた時何だかフワフワした感じがあったばかりである。掌の上で少し落ちついて書生の顔を見"
    u8"たのがいわゆる人間というものの見始であろう。この時妙なものだと思った感じが今でも残っ"
    u8"ている。第一毛をもって装飾されべきはずの顔がつるつるしてまるで薬缶だ。その後猫にもだ"
    u8"いぶ逢ったがこんな片輪には一度も出会わした事がない。のみならず顔の真中があまりに突起"
    u8"している。そうしてその穴の中から時々ぷうぷうと煙を吹く。どうも咽せぽくて実に弱った。"
    u8"これが人間の飲む煙草というものである事はようやくこの頃知った。";

// 400 two-byte characters of the text from the given character on, wrapping around, so
// that the pages differ and share their glyphs.
std::string Page(int first) {
  const std::string sjis = Sjis(kText);
  std::vector<std::string> chars;
  for (size_t i = 0; i + 1 < sjis.size(); i += 2) chars.push_back(sjis.substr(i, 2));
  std::string page;
  for (int n = 0; n < 400; ++n) page += chars[static_cast<size_t>(first + n) % chars.size()];
  return page;
}

class THost : public TInputHost {
 public:
  bool IsActive() const override { return true; }
  int32_t ClientWidth() const override { return kW; }
  int32_t ClientHeight() const override { return kH; }
  bool CursorVisible() const override { return true; }
  void SetCursorVisible(bool) override {}
  void AddMouseListener(TMouseListener* l) override { listener = l; }
  void RemoveMouseListener(TMouseListener* l) override {
    if (listener == l) listener = nullptr;
  }
  bool IsKeyDown(int32_t) const override { return false; }
  bool IsMouseButtonDown(TMouseButton) const override { return false; }
  TMouseListener* listener = nullptr;
};

class TScriptHost : public IVekScriptHost {};

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A game with the demo's backlog layout and a full ring, on the real interpreter.
struct TBacklogGame {
  TManualClock manualClock{1000};
  TScopedOverride clockScope = OverrideClock(&manualClock);
  TTestGame game;
  THost host;
  TScriptHost scriptHost;
  std::unique_ptr<TInput> input;
  std::unique_ptr<TNullSoundDevice> device;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TVekSoundPort> port;
  std::unique_ptr<TVekScript> script;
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
    game.AddScript(0, "Startup.s", "@@TOP\r\n\\wait,100000\r\n");
    if (!game.Mount()) return false;
    input = std::make_unique<TInput>(host);
    device = std::make_unique<TNullSoundDevice>();
    sound = std::make_unique<TSound>(device.get(), Settings().StreamLength);
    port = std::make_unique<TVekSoundPort>(*sound);
    script = std::make_unique<TVekScript>();
    script->SetComponentMaker(MakeEngineComponents);
    if (!script->Initialize(&scriptHost, port.get(), input.get())) return false;
    script->ExecuteCommands("\\go,\"@@TOP\",\"Startup.s\"");
    const char* speakers[] = {"Mio", "Sora", ""};
    TVekLogData& data = *script->LogData().Target();
    for (int i = 0; i < TVekLogData::kCapacity; ++i)
      data.Add(Page(i * 7), speakers[i % 3], i % 3 == 2 ? "" : "voice\\v.ogg", 0, 0, 255);
    log = std::make_unique<TVekLog>(*script, *input);
    manualClock.Advance(600);  // past the input's start-up block
    input->Update();
    return true;
  }
  ~TBacklogGame() {
    log.reset();
    script.reset();
    port.reset();
    sound.reset();
    device.reset();
    input.reset();
    ResetSystemConfig();
  }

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
  static TARGB8888 layers[kLayers], frame;
  frame.SetSize(kW, kH);
  for (int l = 0; l < kLayers; ++l) {
    layers[l].SetSize(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t a = l == 0 ? 255 : (x / 80 + y / 60 + l) % 3 == 0 ? 0 : (x + y) & 0xFF;
        layers[l].Row(y)[x] = a << 24 | static_cast<uint32_t>((x * 3 + l * 50) & 0xFF) << 16 |
                              static_cast<uint32_t>((y * 5) & 0xFF) << 8 | 0x40;
      }
    layers[l].UpdateHasAlpha();
  }
  double spent = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const double t0 = ThreadMs();
    layers[0].CopyTo(&frame, 0, 0, 0, 0, kW, kH);
    for (int l = 1; l < kLayers; ++l)
      layers[l].DrawTo(&frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255,
                       static_cast<uint8_t>(kBlendAlpha + l - 1), 0, kH);
    benchmark::DoNotOptimize(frame.Bits());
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
