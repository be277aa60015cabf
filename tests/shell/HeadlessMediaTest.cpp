// A game's sound, transitions and movie in a headless run: the mixed sound captured on
// the run's clock holds the music, an effect started by a click and the movie's tone
// where the script plays them; the frames show the fade to black and the movie in its
// rectangle until a click ends it.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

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
#include "tools/lib/MovieWriter.h"
#include "tools/lib/OggWriter.h"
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

bool ReadPng(const std::filesystem::path& p, std::vector<uint32_t>& out, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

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

}  // namespace
