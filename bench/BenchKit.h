// What several benchmarks share: the sample passage their pages are cut from, the
// full-frame composition they measure themselves against, thread time, and a game with
// the real interpreter and a null sound device for the screens.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "foundation/SystemConfigLib.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "script/VekSoundPort.h"
#include "shell/uInputDevice.h"
#include "sound/uSoundLib.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

namespace vek::bench {

inline constexpr int kW = 800, kH = 600;

// Japanese prose without codes, in UTF-8.
inline constexpr char8_t kPassage[] =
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

inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs body once per iteration; perIteration gets the mean wall time in nanoseconds.
template <class F>
void Timed(benchmark::State& state, double& perIteration, F&& body) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  perIteration = spent.count() / static_cast<double>(state.iterations());
}

// The yardstick frame: an opaque 800x600 background copied and six full-frame layers of
// mixed alpha drawn over it in the blend modes 2 to 7.
struct TComposeScene {
  static constexpr int kLayers = 7;
  TARGB8888 layers[kLayers];
  TARGB8888 frame;

  TComposeScene() {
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
  }
  // The background and the first `count` layers over it.
  void Compose(int count = kLayers - 1, bool allAlpha = false) {
    layers[0].CopyTo(&frame, 0, 0, 0, 0, kW, kH);
    for (int l = 1; l <= count; ++l)
      layers[l].DrawTo(&frame, 0, 0, 0, 0, 0, kW, kH, 0xFFFFFF, 255,
                       static_cast<uint8_t>(allAlpha ? kBlendAlpha : kBlendAlpha + l - 1), 0, kH);
    benchmark::DoNotOptimize(frame.Bits());
  }
};

// Mouse input set by hand: the listener the input registers, buttons held down.
class TBenchInputHost : public TInputHost {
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
  bool IsMouseButtonDown(TMouseButton b) const override { return down[static_cast<size_t>(b)]; }
  TMouseListener* listener = nullptr;
  bool down[3] = {};
};

// A game folder on the real interpreter, input and a null sound device, on a hand-moved
// clock. Write the game's files, then Boot(); screens built on it are freed first.
struct TBenchScriptGame {
  TManualClock manualClock{1000};
  TScopedOverride clockScope = OverrideClock(&manualClock);
  TTestGame game;
  TBenchInputHost host;
  std::unique_ptr<TInput> input;
  std::unique_ptr<TNullSoundDevice> device;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<TVekSoundPort> port;
  std::unique_ptr<TVekScript> script;

  // Mounts the game and starts "Startup.s" waiting at its top.
  bool Boot() {
    game.AddScript(0, "Startup.s", "@@TOP\r\n\\wait,100000\r\n");
    if (!game.Mount()) return false;
    input = std::make_unique<TInput>(host);
    device = std::make_unique<TNullSoundDevice>();
    sound = std::make_unique<TSound>(device.get(), Settings().StreamLength);
    port = std::make_unique<TVekSoundPort>(*sound);
    script = std::make_unique<TVekScript>();
    script->SetComponentMaker(MakeEngineComponents);
    if (!script->Initialize(port.get(), input.get())) return false;
    script->ExecuteCommands("\\go,\"@@TOP\",\"Startup.s\"");
    return true;
  }
  // Past the input's start-up block.
  void WakeInput() {
    manualClock.Advance(600);
    input->Update();
  }
  // Frees the interpreter, sound and input, last made first; the destructor calls it too.
  void Shut() {
    script.reset();
    port.reset();
    sound.reset();
    device.reset();
    input.reset();
  }
  ~TBenchScriptGame() {
    Shut();
    ResetSystemConfig();
  }
};

}  // namespace vek::bench
