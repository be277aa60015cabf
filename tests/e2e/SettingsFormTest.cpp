// The settings form in the demo, opened from the system menu and answered by the form
// lines of a headless run: a music volume given up by Cancel leaves the music as it
// was, one kept by OK is heard from then on without anything else happening; an
// opacity kept by OK shows in the next frame's message window; the kept values are in
// the settings file at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Sjis.h"
#include "shell/VekHeadless.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";
constexpr int kFps = 10;
constexpr size_t kFrameBytes = 44100 / kFps * 4;

std::string ReadText(const fs::path& p) {
  std::string s;
  (void)ReadWholeFile(p, s);  // a missing file reads as empty
  return s;
}

// The loudness of the sound mixed during frames first..last (1-based), as RMS.
double Loudness(const std::string& wav, int64_t first, int64_t last) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 44 + (first - 1) * kFrameBytes; i + 1 < wav.size() && i < 44 + last * kFrameBytes;
       i += 2) {
    auto v =
        static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8);
    sum += double(v) * v;
    ++count;
  }
  return count ? std::sqrt(sum / count) : 0;
}

class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", Game(), {false}, &error))
        << error;
    fs::create_directories(Game() / "run");
    // The routes' ten frames a second keep a run short; the game's timing is in ms.
    const fs::path config = Game() / "GameData/System/config.txt";
    std::string settings = ReadText(config);
    const size_t at = settings.find("FPSLimit=60");
    ASSERT_NE(at, std::string::npos);
    settings.replace(at, 11, "FPSLimit=" + std::to_string(kFps));
    ASSERT_TRUE(WriteWholeFile(config, settings));
  }

  fs::path Game() const { return folder_.Path() / "game"; }

  int Run(const std::string& input, int frames, const std::string& dumps, std::string& errors) {
    std::ofstream(Game() / "input.txt") << input;
    const fs::path err = folder_.Path() / "stderr.txt";
    const std::string command =
        "XDG_RUNTIME_DIR='" + (Game() / "run").string() + "' timeout 180 '" + kProgram +
        "' --headless --game '" + Game().string() + "' --dump-dir '" + Game().string() +
        "' --frames " + std::to_string(frames) + " --input '" + (Game() / "input.txt").string() +
        "' --dump-frames " + dumps + " --audio-wav '" + (Game() / "sound.wav").string() + "' 2>'" +
        err.string() + "' >/dev/null";
    const int raw = std::system(command.c_str());
    errors = ReadText(err);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::unique_ptr<TARGB8888> Frame(int64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    TMemoryStream stream(ReadText(Game() / name));
    auto image = std::make_unique<TARGB8888>();
    EXPECT_TRUE(image->LoadFromStream(&stream, ".png")) << frame;
    return image;
  }

  TTempFolder folder_{"e2e-settings"};
};

int Brightness(uint32_t c) {
  return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
}

}  // namespace

TEST_F(SettingsFormTest, VolumeAndOpacityTakeEffectAtOnceAndCancelPutsThemBack) {
  // The story from frame 15; its first page waits. The menu's "設定" (at 540, 222) opens
  // the form a few frames after the click, once the menu has shown the press: the form
  // at 57 moves the music to 0 and is cancelled; the form at 92 moves the music and the
  // window's opacity to 0 and is kept.
  const std::string input =
      "15 click 400 354\n"
      "45 click 400 150 right\n53 click 540 222\n"
      "53 form tab 1\n53 form set TrackBar1 0\n53 form click キャンセル\n"
      "80 click 400 150 right\n88 click 540 222\n"
      "88 form tab 1\n88 form set TrackBar1 0\n88 form tab 3\n88 form set TrackBar5 0\n"
      "88 form click 設定\n";
  std::string errors;
  ASSERT_EQ(Run(input, 130, "79,92,93", errors), kHeadlessFrameLimit) << errors;
  EXPECT_NE(errors.find("form コンフィグ設定"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("cannot"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");

  // The sound lags the frames by the stream's length (under a second): each stretch is
  // taken a second after what changed it.
  const std::string wav = ReadText(Game() / "sound.wav");
  ASSERT_EQ(wav.size() - 44, 130 * kFrameBytes);
  const double before = Loudness(wav, 25, 44);
  const double cancelled = Loudness(wav, 67, 79);
  const double kept = Loudness(wav, 103, 130);
  EXPECT_GT(before, 1000);
  EXPECT_GT(cancelled, before * 0.5);
  EXPECT_LT(kept, before * 0.02);

  // The window's bright top edge before; with the opacity at 0 the night sea behind it.
  // Frame 92 ran the form over the menu's picture; 93 is the game's next frame.
  const auto shown = Frame(79), menu = Frame(92), hidden = Frame(93);
  ASSERT_FALSE(shown->Empty());
  ASSERT_FALSE(hidden->Empty());
  EXPECT_GT(Brightness(shown->Pixel(400, 431)), 120);
  EXPECT_GT(Brightness(menu->Pixel(540, 222)), 120);  // the menu's lit "設定"
  EXPECT_LT(Brightness(hidden->Pixel(400, 431)), 60);
  // The text stays.
  int ink = 0;
  for (int x = 40; x < 760; ++x)
    for (int y = 454; y < 520; ++y) ink += Brightness(hidden->Pixel(x, y)) > 200;
  EXPECT_GT(ink, 200);

  // OK kept them for the next start.
  const std::string settings = ReadText(Game() / "GameData/System/config.txt");
  EXPECT_NE(settings.find("BGMVolume=0\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("MessageAlpha=0\r\n"), std::string::npos) << settings;
}
