// A game's sound, transitions and movie in a headless run: the mixed sound captured on
// the run's clock holds the music, an effect started by a click and the movie's tone
// where the script plays them; the frames show the fade to black and the movie in its
// rectangle until a click ends it, a rule wipe's pixels frame by frame, and a camera pan
// moving the scene but not what stands at depth 1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/GamePath.h"
#include "platform/SoundDevice.h"
#include "platform/Window.h"
#include "script/VekScriptLib.h"
#include "shell/VekHeadless.h"
#include "shell/VekSystemLib.h"
#include "shell/uInputDevice.h"
#include "sound/OggWuvorbisLib.h"
#include "tests/shell/FramePng.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/ScriptRunner.h"

using namespace vek;

namespace {

constexpr int32_t kRate = 44100;

// The left channel's loudest sample and its tone (zero crossings) over [fromMs, toMs).
struct TStretch {
  int32_t peak = 0;
  double hz = 0;
};
TStretch Measure(const std::vector<int16_t>& stereo, int fromMs, int toMs) {
  TStretch s;
  const size_t from = static_cast<size_t>(fromMs) * kRate / 1000;
  const size_t to = std::min(stereo.size() / 2, static_cast<size_t>(toMs) * kRate / 1000);
  int crossings = 0;
  for (size_t i = from; i < to; ++i) {
    const int16_t v = stereo[2 * i];
    s.peak = std::max(s.peak, std::abs(int32_t{v}));
    if (i > from && (v >= 0) != (stereo[2 * (i - 1)] >= 0)) ++crossings;
  }
  if (to > from) s.hz = crossings / 2.0 / (static_cast<double>(to - from) / kRate);
  return s;
}

using vek::test::ReadPng;

uint32_t At(const std::vector<uint32_t>& f, int x, int y) {
  return f[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)];
}

class TWindowScope {
 public:
  TWindowScope() { ok = CreateMainWindow("test", 800, 600); }
  ~TWindowScope() {
    DestroyMainWindow();
    ReleaseAllInput();
  }
  bool ok;
};

struct TVorbisScope {
  TVorbisScope() { loaded = LoadVorbisDLL("DLL\\wuvorbis.dll"); }
  ~TVorbisScope() { FreeVorbisDLL(); }
  bool loaded;
};

TEST(HeadlessMedia, SoundsFadeAndMovieAreHeardAndSeenWhereTheScriptPlacesThem) {
  TVorbisScope vorbis;
  ASSERT_TRUE(vorbis.loaded);
  TScriptRunner runner;
  tools::TOggToneSpec music;
  music.frequency = 1000;
  runner.Game().AddToArchive(0, "bgm.ogg", tools::WriteOggTone(music));
  tools::TOggToneSpec effect;
  effect.frequency = 2500;
  effect.frames = 4410;
  runner.Game().AddToArchive(0, "se.ogg", tools::WriteOggTone(effect));
  // At 40 frames a second: a blue screen; music from about 0.25 s to 0.75 s; a click
  // wait that the click of frame 34 (0.85 s) ends with a short effect sound; a fade to
  // black; then a two-second movie from about 1.1 s that a click at frame 110 (2.75 s)
  // ends early.
  runner.AddScript("Startup.s",
                   "@@TOP\n\\scp,eff\n\\bg,255\n\\wait,250\n"
                   "\\scp,snd[0]\n\\l,\"bgm.ogg\"\n\\p,1\n\\wait,500\n\\s\n\\clk\n"
                   "\\scp,dsnd[0]\n\\l,\"se.ogg\"\n\\p\n"
                   "\\scp,eff\n\\fdo,2,100,-16777216,0\n\\wait,100\n"
                   "\\scp,show\n\\ss,100,100,164,148\n\\l,\"op.avi\"\n\\p\n\\wait,100000\n");
  ASSERT_TRUE(runner.Game().Mount());
  std::filesystem::create_directories(DataFolder() / "movie");
  tools::TMovieSpec movie;
  movie.frames = 20;
  ASSERT_TRUE(tools::WriteTestMovie(DataFolder() / "movie" / "op.avi", movie));
  ForgetDiskListings();
  runner.Objects().Add("snd,0", kObjSound);
  runner.Objects().Add("dsnd,0", kObjDirectSound);
  runner.Objects().Add("eff,0", kObjEffect);
  runner.Objects().Add("show,0", kObjMovie);

  TWindowScope window;
  ASSERT_TRUE(window.ok);
  auto display = CreateWindowDisplay();
  auto form = MakeMainWindowShell();
  TDirectXPack pack(form.get(), display.get());
  Settings().FPSLimit = 40;
  Settings().StreamLength = 16384;  // a short ring, so the music starts and stops at once
  Settings().MovieDecoder = 1;
  Settings().KeyCodes[0] = 256;  // the left button clicks
  Settings().KeyNames[0] = "click";
  TManualClock clock(0);
  SetClock(&clock);
  TVekSystem system;
  TVekSystemParts parts;
  auto device = std::make_unique<TNullSoundDevice>();
  TNullSoundDevice* sound = device.get();
  sound->SetCapture(true);
  parts.SoundDevice = std::move(device);
  ASSERT_TRUE(system.Initialize(&pack, std::move(parts)));
  ASSERT_EQ(system.SoundDevice(), sound);
  system.Interpreter()->SetObjectLookup(&runner.Objects());
  system.StartScript("Startup.s");
  SetClock(nullptr);

  // One run on one clock: the movie's decoder reads the run's clock all along.
  THeadlessOptions options;
  options.FrameLimit = 160;  // 4 s: the movie is over and the script waits on
  options.DumpFrames = {20, 80, 160};
  options.DumpFolder = runner.Game().Folder().string();
  std::vector<THeadlessEvent> events;
  std::string error;
  // A click releases a frame after its press, as a hand does; down and up say so.
  ASSERT_TRUE(ParseHeadlessInput("33 click 400 300\n109 down left 120 120\n110 up left 120 120\n",
                                 events, error));
  EXPECT_EQ(RunHeadless(system, display.get(), events, options), kHeadlessFrameLimit);
  EXPECT_EQ(system.Interpreter()->WaitState, kWaitFixed);
  EXPECT_EQ(system.Interpreter()->MoviePlayer().GetState(), 0);

  std::vector<uint32_t> before, during, after;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadPng(runner.Game().Folder() / "frame_000020.png", before, w, h));
  ASSERT_EQ(w, 800);
  EXPECT_EQ(At(before, 108, 110), 0xFF0000FFu);
  // 2 s: the movie has run for about 0.9 s over the screen faded to black.
  ASSERT_TRUE(ReadPng(runner.Game().Folder() / "frame_000080.png", during, w, h));
  EXPECT_GT((At(during, 108, 110) >> 16) & 0xFF, 200u);  // the red bar
  EXPECT_GT(At(during, 140, 110) & 0xFF, 200u);          // the blue bar
  EXPECT_EQ(At(during, 99, 110) & 0xFFFFFFu, 0u);        // outside its rectangle
  EXPECT_EQ(At(during, 108, 148) & 0xFFFFFFu, 0u);
  ASSERT_TRUE(ReadPng(runner.Game().Folder() / "frame_000160.png", after, w, h));
  EXPECT_EQ(At(after, 108, 110) & 0xFFFFFFu, 0u);  // the whole frame was shown again

  const std::vector<int16_t> heard = sound->TakeCaptured();
  ASSERT_GE(heard.size() / 2, static_cast<size_t>(kRate * 3));
  EXPECT_LT(Measure(heard, 0, 200).peak, 8);
  const TStretch bgm = Measure(heard, 400, 700);
  EXPECT_GT(bgm.peak, 8000);
  EXPECT_NEAR(bgm.hz, 1000, 60);
  // A frame's statements are heard from the start of its interval: the click of frame
  // 34 sounds the effect from 0.825 s, for its tenth of a second.
  const TStretch se = Measure(heard, 840, 910);
  EXPECT_GT(se.peak, 8000);
  EXPECT_NEAR(se.hz, 2500, 150);
  EXPECT_LT(Measure(heard, 940, 1020).peak, 8);  // the fade to black before the movie
  // The movie's own tone, until the click ends it.
  const TStretch tone = Measure(heard, 1300, 2700);
  EXPECT_GT(tone.peak, 8000);
  EXPECT_NEAR(tone.hz, 440, 40);
  EXPECT_LT(Measure(heard, 2800, 4000).peak, 8);
  ResetSystemConfig();
}

// The real program over a fixture game at 40 frames a second: the scripts declare their
// own objects in the interpreter's registry, and the chosen frames are dumped into the
// game folder.
class THeadlessGame {
 public:
  explicit THeadlessGame(TScriptRunner& runner) : runner_(runner) {}
  ~THeadlessGame() {
    system_.reset();
    pack_.reset();
    form_.reset();
    display_.reset();
    window_.reset();
    ResetSystemConfig();
  }

  bool Start(std::string_view script) {
    runner_.AddScript("Startup.s", script);
    if (!runner_.Game().Mount()) return false;
    window_ = std::make_unique<TWindowScope>();
    if (!window_->ok) return false;
    display_ = CreateWindowDisplay();
    form_ = MakeMainWindowShell();
    pack_ = std::make_unique<TDirectXPack>(form_.get(), display_.get());
    Settings().FPSLimit = 40;
    TManualClock clock(0);
    SetClock(&clock);
    system_ = std::make_unique<TVekSystem>();
    TVekSystemParts parts;
    auto device = std::make_unique<TNullSoundDevice>();
    sound_ = device.get();
    sound_->SetCapture(true);
    parts.SoundDevice = std::move(device);
    const bool ok = system_->Initialize(pack_.get(), std::move(parts));
    if (ok) system_->StartScript("Startup.s");
    SetClock(nullptr);
    return ok;
  }

  THeadlessEnd Run(int64_t frames, const std::set<int64_t>& dumps) {
    THeadlessOptions options;
    options.FrameLimit = frames;
    options.DumpFrames = dumps;
    options.DumpFolder = runner_.Game().Folder().string();
    return RunHeadless(*system_, display_.get(), {}, options);
  }

  // The dumped frame's colours, alpha cleared; empty when it was not written.
  std::vector<uint32_t> Frame(int64_t n) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(n));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadPng(runner_.Game().Folder() / name, pixels, w, h) || w != 800 || h != 600) return {};
    for (uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }

  std::vector<int16_t> Heard() { return sound_->TakeCaptured(); }

 private:
  TScriptRunner& runner_;
  std::unique_ptr<TWindowScope> window_;
  std::unique_ptr<TDisplayDevice> display_;
  std::unique_ptr<IVekShellWindow> form_;
  std::unique_ptr<TDirectXPack> pack_;
  std::unique_ptr<TVekSystem> system_;
  TNullSoundDevice* sound_ = nullptr;
};

std::string PngOf(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& f) {
  tools::TPngOptions rgb;
  rgb.ColorType = 2;
  return tools::WritePng(tools::MakePicture(w, h, f), rgb);
}

// One channel of the rule blend: a + floor((b - a) * t / 128).
uint32_t Toward(uint32_t a, uint32_t b, int32_t t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF);
    const int32_t cb = static_cast<int32_t>((b >> shift) & 0xFF);
    const int32_t c = std::clamp(ca + ((cb - ca) * t >> 7), 0, 255);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

uint32_t OldPicture(int32_t x, int32_t y) {
  return 0xFF000000u | ((x * 7u & 0xFFu) << 16) | ((y * 3u & 0xFFu) << 8) | 0x30u;
}
uint32_t NewPicture(int32_t x, int32_t y) {
  return 0xFF000000u | 0xC00000u | (((x + y) & 0xFFu) << 8) | (x * 5u & 0xFFu);
}
// Dark on the left, light on the right.
uint8_t RuleValue(int32_t x) {
  return static_cast<uint8_t>(x * 256 / 800);
}

// Rule wipes between a frozen old picture and the live new one, frame by frame: the
// frozen picture carries the rule in its alpha; at progress p the level is 255 - p for
// a wipe in and p for a wipe out, the threshold v = level * 288 div 255 - 32, and a
// pixel moves from the old picture toward the new one by t = clamp(8 * (rule - v), 0,
// 255) shr 1 of 128. So a wipe in shows the new picture where the rule is light first,
// and a wipe out brings the old one back where it is dark first.
TEST(HeadlessMedia, RuleWipesFollowTheRuleLightFirstInAndDarkFirstOut) {
  TScriptRunner runner;
  runner.Game().AddToArchive(0, "old.png", PngOf(800, 600, OldPicture));
  runner.Game().AddToArchive(0, "new.png", PngOf(800, 600, NewPicture));
  std::vector<uint8_t> ramp(800 * 600);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = RuleValue(static_cast<int32_t>(i % 800));
  std::vector<uint32_t> greys(256);
  for (uint32_t i = 0; i < 256; ++i) greys[i] = i * 0x010101u;
  runner.Game().AddToArchive(0, "rule.bmp", tools::WriteIndexedBmp(800, 600, ramp, greys, 8));
  // Frame 1 shows the old picture, freezes it, shows the new one and starts a one-second
  // wipe in; the loads and the wipe each suppress the next frame's time, so frame 2
  // stays at progress 0 and frame n is 25 * (n - 2) ms into it. The wait of 1.1 s ends
  // in frame 46, which starts the wipe out: frame n is 25 * (n - 47) ms into that.
  THeadlessGame game(runner);
  ASSERT_TRUE(
      game.Start("@@TOP\n\\gvar,img,pic\n"
                 "\\scp,pic\n\\l,\"old.png\"\n\\p,0,0,0,0\n\\e\n"
                 "\\scp,eff\n\\c\n"
                 "\\scp,pic\n\\l,\"new.png\"\n\\e\n"
                 "\\scp,eff\n\\fdi,1,1000,\"rule.bmp\"\n\\wait,1100\n"
                 "\\fdo,1,1000,\"rule.bmp\"\n\\wait,3000\n"));
  const std::set<int64_t> dumps = {1, 2, 12, 32, 41, 42, 45, 46, 47, 48, 57, 77, 86, 87, 95};
  EXPECT_EQ(game.Run(95, dumps), kHeadlessFrameLimit);
  EXPECT_EQ(ErrorFlag(), 0);

  auto expected = [](int64_t frame, int32_t x, int32_t y) {
    const bool in = frame < 46;
    const int64_t elapsed = std::clamp<int64_t>(25 * (frame - (in ? 2 : 47)), 0, 1000);
    if (elapsed >= 1000) return (in ? NewPicture(x, y) : OldPicture(x, y)) & 0xFFFFFFu;
    const auto p = static_cast<int32_t>(elapsed * 255 / 1000);
    const int32_t level = in ? 255 - p : p;
    // A wipe out starts from the live picture.
    if (level == 0) return NewPicture(x, y) & 0xFFFFFFu;
    const int32_t v = level * 288 / 255 - 32;
    const int32_t t = std::clamp(8 * (RuleValue(x) - v), 0, 255) >> 1;
    return Toward(OldPicture(x, y), NewPicture(x, y), t) & 0xFFFFFFu;
  };
  for (int64_t n : dumps) {
    const std::vector<uint32_t> frame = game.Frame(n);
    ASSERT_EQ(frame.size(), 800u * 600u) << "frame " << n;
    int wrong = 0;
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x)
        if (At(frame, x, y) != expected(n, x, y) && ++wrong <= 3)
          ADD_FAILURE() << "frame " << n << " at " << x << "," << y << ": " << std::hex
                        << At(frame, x, y) << " not " << expected(n, x, y);
    EXPECT_EQ(wrong, 0) << "frame " << n;
  }

  // In words: a quarter into the wipe in, the light right edge shows the new picture and
  // the dark left half still the old one; a quarter into the wipe out, the darkest
  // columns are old again and the rest still new.
  auto whole = [](uint32_t (*picture)(int32_t, int32_t), int32_t x) {
    return picture(x, 300) & 0xFFFFFFu;
  };
  auto nearlyNew = [](int32_t x) {
    return Toward(OldPicture(x, 300), NewPicture(x, 300), 127) & 0xFFFFFFu;
  };
  const std::vector<uint32_t> in = game.Frame(12), out = game.Frame(57);
  ASSERT_FALSE(in.empty());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(At(in, 790, 300), nearlyNew(790));
  EXPECT_EQ(At(in, 400, 300), whole(OldPicture, 400));
  EXPECT_EQ(At(out, 10, 300), whole(OldPicture, 10));
  EXPECT_EQ(At(out, 400, 300), nearlyNew(400));
}

// The picture's top-left corner in a frame: the first pixel of its colour.
bool FindColor(const std::vector<uint32_t>& frame, uint32_t color, int32_t& x, int32_t& y) {
  for (y = 0; y < 600; ++y)
    for (x = 0; x < 800; ++x)
      if (At(frame, x, y) == color) return true;
  return false;
}

// A linear camera pan of one second to (-300, 120): the camera's position at elapsed e
// is target * (e * 1024 div 1000) div 1024, truncated toward zero, and an object below
// depth 1000 is drawn shifted by minus that position; one at depth 1000 stays put.
TEST(HeadlessMedia, CameraPanMovesTheSceneSteadilyToItsTargetAndLeavesDepth1000Alone) {
  TScriptRunner runner;
  runner.Game().AddToArchive(0, "pic.png",
                             PngOf(64, 48, [](int32_t, int32_t) { return 0xFF00FF00u; }));
  runner.Game().AddToArchive(0, "pin.png",
                             PngOf(32, 32, [](int32_t, int32_t) { return 0xFFFFFF00u; }));
  // Frame 1 places both pictures and starts the pan; its loads suppress the time of
  // frame 2, so frame n (n >= 2) is 25 * (n - 2) ms into the pan.
  THeadlessGame game(runner);
  ASSERT_TRUE(
      game.Start("@@TOP\n\\gvar,img,pic\n\\gvar,img,pin\n\\scp,eff\n\\bg,255\n"
                 "\\scp,pic\n\\l,\"pic.png\"\n\\p,100,200,0,0\n\\e\n"
                 "\\scp,pin\n\\l,\"pin.png\"\n\\p,600,40,1000,0\n\\e\n"
                 "\\scp,cam\n\\mm,1\n\\p,-300,120,1000\n\\wait,3000\n"));
  std::set<int64_t> dumps;
  for (int64_t n = 1; n <= 44; ++n) dumps.insert(n);
  dumps.insert(60);
  EXPECT_EQ(game.Run(60, dumps), kHeadlessFrameLimit);
  EXPECT_EQ(ErrorFlag(), 0);

  int32_t lastX = 100, lastY = 200;
  for (int64_t n : dumps) {
    const std::vector<uint32_t> frame = game.Frame(n);
    ASSERT_EQ(frame.size(), 800u * 600u) << "frame " << n;
    const int64_t t = std::clamp<int64_t>(25 * (n - 2), 0, 1000) * 1024 / 1000;
    const auto cameraX = static_cast<int32_t>(-300 * t / 1024);
    const auto cameraY = static_cast<int32_t>(120 * t / 1024);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(FindColor(frame, 0x00FF00u, x, y)) << "frame " << n;
    EXPECT_EQ(x, 100 - cameraX) << "frame " << n;
    EXPECT_EQ(y, 200 - cameraY) << "frame " << n;
    EXPECT_GE(x, lastX) << "frame " << n;
    EXPECT_LE(y, lastY) << "frame " << n;
    lastX = x;
    lastY = y;
    EXPECT_EQ(At(frame, x + 63, y + 47), 0x00FF00u) << "frame " << n;
    EXPECT_EQ(At(frame, 600, 40), 0xFFFF00u) << "frame " << n;
    EXPECT_EQ(At(frame, 631, 71), 0xFFFF00u) << "frame " << n;
  }
  EXPECT_EQ(lastX, 400);
  EXPECT_EQ(lastY, 80);
}

// Music looped at its loop point: a tone rising 1000 Hz a second from 500 Hz, whose tag
// sends it from 0.75 s back to 0.25 s for ever, so after its first 0.75 s the same half
// second (750 Hz to 1250 Hz) comes round again and the rest of the stream is never heard.
TEST(HeadlessMedia, MusicJumpsBackAtItsLoopPointForEver) {
  TVorbisScope vorbis;
  ASSERT_TRUE(vorbis.loaded);
  TScriptRunner runner;
  tools::TOggToneSpec music;
  music.frequency = 500;
  music.sweep = 1000;
  music.comments = {"COMMENT=*looptime,0,0.25,0.75,-1"};
  runner.Game().AddToArchive(0, "bgm.ogg", tools::WriteOggTone(music));
  Settings().StreamLength = 16384;
  THeadlessGame game(runner);
  ASSERT_TRUE(game.Start("@@TOP\n\\scp,snd[0]\n\\l,\"bgm.ogg\"\n\\p,1\n\\wait,3000\n"));
  EXPECT_EQ(game.Run(100, {}), kHeadlessFrameLimit);
  EXPECT_EQ(ErrorFlag(), 0);

  const std::vector<int16_t> heard = game.Heard();
  size_t onset = 0;
  while (onset < heard.size() / 2 && std::abs(int32_t{heard[2 * onset]}) < 2000) ++onset;
  ASSERT_LT(onset, static_cast<size_t>(kRate / 2));
  const int start = static_cast<int>(onset * 1000 / kRate);
  ASSERT_GE(heard.size() / 2, static_cast<size_t>(kRate) * 2 + onset);
  // Windows of the playing time, away from the jumps, and the stream time they hold.
  struct Window {
    int from, to;
    double streamFrom, streamTo;
  };
  const Window windows[] = {{50, 200, 0.05, 0.2},    {550, 700, 0.55, 0.7},
                            {800, 950, 0.3, 0.45},   {1050, 1200, 0.55, 0.7},
                            {1300, 1450, 0.3, 0.45}, {1800, 1950, 0.3, 0.45}};
  for (const Window& w : windows) {
    const TStretch s = Measure(heard, start + w.from, start + w.to);
    EXPECT_GT(s.peak, 8000) << w.from;
    EXPECT_NEAR(s.hz, 500 + 1000 * (w.streamFrom + w.streamTo) / 2, 50) << w.from;
  }
}

}  // namespace
