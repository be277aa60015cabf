// The program itself on the demo game: headless runs with scripted input, the frames
// they dump, the files they leave, and each way the start-up can fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AnimationSound.h"
#include "foundation/KeyParams.h"
#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Display.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"
#include "script/VekScriptLib.h"
#include "shell/VekHeadless.h"
#include "shell/VekSystemLib.h"
#include "tests/e2e/OldSave.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/DemoRun.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";

// The demo is made once per process and copied into each test's own folder.
const fs::path& DemoTemplate() {
  static TTempFolder folder("demo");
  static bool made = [] {
    std::string error;
    bool ok = tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path(), {}, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  (void)made;
  return folder.Path();
}

struct TRun {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string errors;
};

std::string ReadText(const fs::path& p) {
  std::string s;
  (void)ReadWholeFile(p, s);  // a missing file reads as empty
  return s;
}

class DemoGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Game());
    fs::copy(DemoTemplate() / "GameData", Game() / "GameData", fs::copy_options::recursive);
    fs::create_directories(Game() / "SaveData");
    fs::create_directories(Game() / "run");
  }

  fs::path Game() const { return folder_.Path() / "game"; }

  // The program with the arguments, its own runtime folder and the given environment.
  // The bound is for a program that hangs; a whole route under the sanitizers on a busy
  // machine needs more than a start-up does.
  TRun Run(const std::string& args, const std::string& env = {}, int seconds = 60) {
    const fs::path err = folder_.Path() / "stderr.txt";
    std::string command = "cd '" + folder_.Path().string() + "' && XDG_RUNTIME_DIR='" +
                          (Game() / "run").string() + "' " + env + " timeout " +
                          std::to_string(seconds) + " '" + kProgram + "' " + args + " 2>'" +
                          err.string() + "' >/dev/null";
    int raw = std::system(command.c_str());
    TRun r;
    if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.errors = ReadText(err);
    return r;
  }

  // A run in a window (SDL's offscreen driver unless env says otherwise), bounded in
  // time: it has no frame limit of its own.
  std::string Windowed() { return "--game '" + Game().string() + "'"; }

  std::string Headless(const std::string& more) {
    return "--headless --game '" + Game().string() + "' --dump-dir '" + Game().string() + "' " +
           more;
  }

  void WriteInput(const std::string& lines) { std::ofstream(Game() / "input.txt") << lines; }

  bool LoadFrame(int64_t frame, TARGB8888& image) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    std::string bytes = ReadText(Game() / name);
    if (bytes.empty()) return false;
    TMemoryStream stream(bytes);
    return image.LoadFromStream(&stream, ".png");
  }

  TTempFolder folder_{"e2e"};
};

// What each dumped frame must show; add rows as the game's screens come to life.
struct TCheckpoint {
  int64_t frame;
  const char* what;
  std::function<void(const TARGB8888&)> check;
};

void FullFrame(const TARGB8888& f) {
  EXPECT_EQ(f.GetWidth(), 800);
  EXPECT_EQ(f.GetHeight(), 600);
}

// Pixels of a rectangle whose every channel is above 200: drawn white text.
int WhitePixels(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y < y2 && y < f.GetHeight(); ++y)
    for (int x = x1; x < x2 && x < f.GetWidth(); ++x) {
      uint32_t c = f.Bits()[static_cast<size_t>(y) * f.Stride() + x];
      if (((c >> 16) & 255) > 200 && ((c >> 8) & 255) > 200 && (c & 255) > 200) ++n;
    }
  return n;
}

// The title picture's lighthouse lamp, pale yellow, is behind the buttons.
void TitlePicture(const TARGB8888& f) {
  FullFrame(f);
  uint32_t lamp = f.Bits()[170 * f.Stride() + 656];
  EXPECT_GT((lamp >> 16) & 255, 200u);
  EXPECT_GT((lamp >> 8) & 255, 200u);
  EXPECT_LT(lamp & 255, 200u);
}

void TitleWithCaptions(const TARGB8888& f) {
  TitlePicture(f);
  // Inside each button's border only its caption is white.
  for (int top : {330, 390, 450})
    EXPECT_GT(WhitePixels(f, 303, top + 10, 497, top + 38), 100) << top;
}

void MessageText(const TARGB8888& f) {
  FullFrame(f);
  EXPECT_GT(WhitePixels(f, 40, 454, 760, 590), 200);
}

TEST_F(DemoGameTest, PlaysAndLeavesItsFilesAtQuit) {
  ASSERT_TRUE(WriteWholeFile(Game() / "SaveData" / "BackUpSaveData.svd", "backup"));
  const std::string shipped = ReadText(Game() / "GameData/System/config.txt");
  // The title's first button, once it waits for a choice.
  WriteInput("200 click 400 354\n");
  const std::vector<TCheckpoint> checkpoints = {
      {1, "the first frame after the start-up", FullFrame},
      {60, "the title fading in", FullFrame},
      {190, "the title picture with the captioned buttons", TitleWithCaptions},
      {300, "the first message printing in its window", MessageText},
  };
  std::string frames;
  for (const auto& c : checkpoints) frames += (frames.empty() ? "" : ",") + std::to_string(c.frame);
  const fs::path wav = Game() / "sound.wav";
  TRun r = Run(Headless("--frames 300 --input '" + (Game() / "input.txt").string() +
                        "' --dump-frames " + frames + " --audio-wav '" + wav.string() + "'"));
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  for (const auto& c : checkpoints) {
    SCOPED_TRACE(c.what);
    TARGB8888 image;
    ASSERT_TRUE(LoadFrame(c.frame, image));
    c.check(image);
  }
  // The sound of the whole run on its clock: 300 frames of 1000 div 60 ms each.
  std::string sound = ReadText(wav);
  ASSERT_GE(sound.size(), 44u);
  EXPECT_EQ(sound.substr(0, 4), "RIFF");
  EXPECT_EQ(sound.size() - 44, size_t{300} * 16 * 44100 / 1000 * 4);
  // The title music plays from the title on: its loudest sample is far from silence.
  int peak = 0;
  for (size_t i = 44; i + 1 < sound.size(); i += 2) {
    int16_t v = static_cast<int16_t>(static_cast<uint8_t>(sound[i]) |
                                     static_cast<uint8_t>(sound[i + 1]) << 8);
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  EXPECT_GT(peak, 2000);
  EXPECT_FALSE(fs::exists(Game() / "SaveData" / "BackUpSaveData.svd"));
  // The interpreter keeps its system variables at the end.
  EXPECT_TRUE(fs::exists(Game() / "SaveData" / "SystemData.dat"));
  // The settings are written back, the shipped file kept as the backup.
  EXPECT_EQ(ReadText(Game() / "GameData/System/config.txt.bak"), shipped);
  EXPECT_NE(ReadText(Game() / "GameData/System/config.txt").find("FPSLimit=60"), std::string::npos);
}

// ---- every route through the game ----

// The routes run at the lowest frame limit, 10 frames a second, so that a whole play
// through stays a few hundred frames; the game's timing is in milliseconds anyway.
constexpr int kRouteFps = 10;
constexpr size_t kFrameSamples = 44100 / kRouteFps;

uint32_t Pixel(const TARGB8888& f, int x, int y) {
  return f.Bits()[static_cast<size_t>(y) * f.Stride() + x];
}
int Red(uint32_t c) {
  return (c >> 16) & 255;
}
int Green(uint32_t c) {
  return (c >> 8) & 255;
}
int Blue(uint32_t c) {
  return c & 255;
}

bool IsWhite(uint32_t c) {
  return Red(c) > 200 && Green(c) > 200 && Blue(c) > 200;
}

// A caption centred on its button is whole: a cut one keeps its left end where the whole
// text would start and so leans to the left.
void CaptionCentred(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  int left = x2, right = x1;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (IsWhite(Pixel(f, x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(WhitePixels(f, x1, y1, x2, y2), 100) << y1;
  EXPECT_NEAR((left + right) / 2.0, (x1 + x2) / 2.0, 8.0)
      << y1 << ": ink from " << left << " to " << right;
}

void TitleScreen(const TARGB8888& f) {
  TitlePicture(f);
  for (int top : {330, 390, 450}) CaptionCentred(f, 303, top + 10, 497, top + 38);
}

// The first row of white within a rectangle, or y2 when there is none.
int FirstInkRow(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (IsWhite(Pixel(f, x, y))) return y;
  return y2;
}

// The reading over 灯台 stands above the line, inside the window's text area.
void FirstMessageWithRuby(const TARGB8888& f) {
  MessageText(f);
  const int rubyTop = FirstInkRow(f, 40, 440, 112, 520);
  const int lineTop = FirstInkRow(f, 140, 440, 700, 520);
  EXPECT_GE(rubyTop, 450);
  EXPECT_GT(WhitePixels(f, 40, rubyTop, 112, lineTop), 20);
  EXPECT_GE(lineTop - rubyTop, 10);
}

void StoryChoice(const TARGB8888& f) {
  FullFrame(f);
  for (int top : {200, 260}) CaptionCentred(f, 223, top + 10, 577, top + 38);
}

// Both characters stand on the shore.
void BothOnTheShore(const TARGB8888& f) {
  FullFrame(f);
  for (int x : {200, 560}) {
    uint32_t face = Pixel(f, x, 185);
    EXPECT_GT(Red(face), 200) << x;
    EXPECT_GT(Green(face), 170) << x;
  }
}

// Their faces beside the choice's buttons.
void SavedScene(const TARGB8888& f) {
  StoryChoice(f);
  BothOnTheShore(f);
}

// The shore is wiped away to white, the rule's light side first: white on the right while
// the night sky still holds the left.
void ShoreWipedFromTheRight(const TARGB8888& f) {
  FullFrame(f);
  for (int y : {150, 250, 350}) {  // below the lamp's beam, above the message window
    uint32_t sky = Pixel(f, 20, y), wiped = Pixel(f, 780, y);
    EXPECT_GT(Blue(sky), Red(sky) + 10) << y;
    EXPECT_LT(Red(sky), 120) << y;
    EXPECT_TRUE(IsWhite(wiped)) << y << std::hex << " " << wiped;
  }
}

void AllWhite(const TARGB8888& f) {
  FullFrame(f);
  for (auto [x, y] : {std::pair{20, 40}, std::pair{400, 300}, std::pair{780, 560}})
    EXPECT_TRUE(IsWhite(Pixel(f, x, y))) << x << "," << y;
}

void TowerScene(const TARGB8888& f) {
  MessageText(f);
  uint32_t light = Pixel(f, 400, 260);
  EXPECT_GT(Red(light), 230);
  EXPECT_GT(Green(light), 230);
}

// The room's wooden wall: warm, red above blue.
bool RoomWall(uint32_t c) {
  return Red(c) > Blue(c) + 20;
}

void RoomScene(const TARGB8888& f) {
  MessageText(f);
  EXPECT_TRUE(RoomWall(Pixel(f, 100, 100)));
  EXPECT_TRUE(RoomWall(Pixel(f, 700, 380)));
}

// The animated transition opens the room from the centre while the shore's night sky
// still holds the corners.
void RoomOpening(const TARGB8888& f) {
  FullFrame(f);
  EXPECT_TRUE(RoomWall(Pixel(f, 400, 250)));
  for (auto [x, y] : {std::pair{790, 20}, std::pair{20, 300}}) {
    uint32_t sky = Pixel(f, x, y);
    EXPECT_GT(Blue(sky), Red(sky) + 10) << x;
  }
}

// The ending movie's bars, stretched over the whole screen.
void EndingMovie(const TARGB8888& f) {
  FullFrame(f);
  for (int i = 0; i < 4; ++i) {
    uint32_t want = tools::kMovieBars[i], got = Pixel(f, 100 + 200 * i, 300);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((want >> shift) & 255),
                  40)
          << "bar " << i;
  }
}

// The loudness of the sound mixed during frames first..last (1-based), as RMS.
double Loudness(const std::string& wav, int64_t first, int64_t last) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 44 + (first - 1) * kFrameSamples * 4;
       i + 1 < wav.size() && i < 44 + last * kFrameSamples * 4; i += 2) {
    auto v =
        static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8);
    sum += double(v) * v;
    ++count;
  }
  return count ? std::sqrt(sum / count) : 0;
}

// The game saved before the choice: its header names the game and carries a thumbnail
// of the scene with the two characters.
void MidGameSave(const fs::path& game) {
  for (const char* file : {"demo.svd", "SystemData.dat", "SystemData.dat.bak"})
    EXPECT_TRUE(fs::exists(game / "SaveData" / file)) << file;
  std::string bytes = ReadText(game / "SaveData" / "demo.svd");
  TMemoryStream stream(bytes);
  TVekSaveData save(static_cast<int32_t>(keyparams::kDefaultCodeKey));
  ASSERT_TRUE(save.LoadFromStream(&stream, true, true, false));
  EXPECT_EQ(save.Title(0), Sjis(u8"灯台守の手紙"));
  EXPECT_NE(save.Excerpt().find(Sjis(u8"封を開けるかどうか")), std::string::npos)
      << SjisToUtf8(save.Excerpt());
  const TARGB8888* thumb = save.Thumbnail();
  ASSERT_NE(thumb, nullptr);
  ASSERT_GT(thumb->GetWidth(), 0);
  EXPECT_EQ(thumb->GetWidth() * 3, thumb->GetHeight() * 4);
  // Mio's face, at the thumbnail's scale.
  const double scale = thumb->GetWidth() / 800.0;
  uint32_t face = Pixel(*thumb, static_cast<int>(215 * scale), static_cast<int>(215 * scale));
  EXPECT_GT(Red(face), 180) << std::hex << face;
}

struct TRoute {
  const char* name;
  bool fromSave;  // a first run plays up to the mid-game save
  std::string input;
  int64_t frames;
  int status;
  std::vector<TCheckpoint> checkpoints;
  std::function<void(const fs::path& game, const std::string& wav)> after;
};

void PrintTo(const TRoute& r, std::ostream* os) {
  *os << r.name;
}

// Title at frame 15; four messages, one click each 30 frames; the choice from frame 140;
// the route's two messages and the ending's; the movie; the title again from 305.
const std::string kPrologue =
    "15 click 400 354\n45 click 400 150\n75 click 400 150\n105 click 400 150\n135 click 400 150\n";
const std::string kEnding = "195 click 400 150\n225 click 400 150\n255 click 400 150\n";

// The music at the title, its fade and stop at the ending (a quiet stretch: the mixer
// runs some 0.7 s behind the script) and its start again at the next title.
void MusicFollowsTheScript(const fs::path&, const std::string& wav) {
  ASSERT_EQ(wav.size() - 44, 330 * kFrameSamples * 4);
  EXPECT_GT(Loudness(wav, 8, 15), 1000);
  double quietest = 1e9;
  for (int64_t frame = 290; frame <= 310; ++frame)
    quietest = std::min(quietest, Loudness(wav, frame, frame));
  EXPECT_LT(quietest, 200);
  EXPECT_GT(Loudness(wav, 312, 330), 1000);
}

const TRoute kRoutes[] = {
    {"Tower",
     false,
     kPrologue + "165 click 400 284\n" + kEnding,
     330,
     kHeadlessFrameLimit,
     {{14, "the title with its whole captions", TitleScreen},
      {40, "the first message with its ruby", FirstMessageWithRuby},
      {160, "the choice with its whole captions", StoryChoice},
      {166, "the shore before the wipe", BothOnTheShore},
      {170, "the shore half wiped away", ShoreWipedFromTheRight},
      {173, "wiped away to white", AllWhite},
      {200, "the top of the tower", TowerScene},
      {275, "the ending movie", EndingMovie},
      {320, "back at the title", TitleScreen}},
     [](const fs::path& game, const std::string& wav) {
       MidGameSave(game);
       MusicFollowsTheScript(game, wav);
     }},
    // The game saved before the choice, loaded from the title, goes on to the letter.
    {"ContinueToTheLetter",
     true,
     "15 click 400 414\n40 click 400 224\n",
     75,
     kHeadlessFrameLimit,
     {{17, "the saved scene, right after loading", SavedScene},
      {49, "the room opening from the centre", RoomOpening},
      {75, "the letter in the room", RoomScene}},
     nullptr},
    {"Quit",
     false,
     "15 click 400 474\n",
     100,
     kHeadlessScriptEnd,
     {{14, "the title", TitleScreen}},
     nullptr},
};

class DemoRouteTest : public DemoGameTest, public ::testing::WithParamInterface<TRoute> {};

// The game's frame limit lowered to the routes' rate.
void LimitToRouteFps(const fs::path& game) {
  const fs::path config = game / "GameData/System/config.txt";
  std::string settings = ReadText(config);
  const size_t at = settings.find("FPSLimit=60");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 11, "FPSLimit=" + std::to_string(kRouteFps));
  ASSERT_TRUE(WriteWholeFile(config, settings));
}

TEST_P(DemoRouteTest, PlaysThrough) {
  const TRoute& route = GetParam();
  const fs::path config = Game() / "GameData/System/config.txt";
  ASSERT_NO_FATAL_FAILURE(LimitToRouteFps(Game()));
  ASSERT_TRUE(WriteWholeFile(Game() / "SaveData" / "BackUpSaveData.svd", "backup"));
  const std::string input = "--input '" + (Game() / "input.txt").string() + "'";

  if (route.fromSave) {
    WriteInput(kPrologue);
    TRun r = Run(Headless("--frames 145 " + input), {}, 180);
    ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
    ASSERT_TRUE(fs::exists(Game() / "SaveData" / "demo.svd"));
  }
  WriteInput(route.input);
  const std::string startSettings = ReadText(config);
  const std::string startBackup = ReadText(Game() / "GameData/System/config.txt.bak");
  std::string frames;
  for (const auto& c : route.checkpoints)
    frames += (frames.empty() ? "" : ",") + std::to_string(c.frame);
  const fs::path wav = Game() / "sound.wav";
  TRun r = Run(Headless("--frames " + std::to_string(route.frames) + " " + input +
                        " --dump-frames " + frames + " --audio-wav '" + wav.string() + "'"),
               {}, 180);
  ASSERT_EQ(r.status, route.status) << r.errors;
  EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");
  for (const auto& c : route.checkpoints) {
    SCOPED_TRACE(c.what);
    TARGB8888 image;
    ASSERT_TRUE(LoadFrame(c.frame, image)) << c.frame;
    c.check(image);
  }
  // Every ending goes through the shutdown: the backup save removed, the settings written
  // back over a copy of the file the run started with when they changed, else both files
  // left as they were (a run after the prologue's, which wrote them whole), the system
  // data kept.
  EXPECT_FALSE(fs::exists(Game() / "SaveData" / "BackUpSaveData.svd"));
  const bool changed = ReadText(config) != startSettings;
  EXPECT_EQ(changed, !route.fromSave);
  EXPECT_EQ(ReadText(Game() / "GameData/System/config.txt.bak"),
            changed ? startSettings : startBackup);
  EXPECT_NE(ReadText(config).find("FPSLimit=10"), std::string::npos);
  EXPECT_TRUE(fs::exists(Game() / "SaveData" / "SystemData.dat"));
  if (route.after) route.after(Game(), ReadText(wav));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoRouteTest, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<TRoute>& info) {
                           return std::string(info.param.name);
                         });

// The demo's routes played in this process twice, composing only the changed parts of
// bands and composing whole bands: every presented frame must be the same. A movie's
// frames are left out: its decoder runs in real time beside the run.
// The picture and decoded-sound caches live as long as the program, and the player's
// "CacheSize" reaches them: three quarters for pictures, a quarter for sounds.
TEST_F(DemoGameTest, TheProgramsCachesTakeTheirBudgetsFromTheSettings) {
  const fs::path config = Game() / "GameData/System/config.txt";
  std::string settings = ReadText(config);
  settings += "CacheSize=20971520\r\n";
  ASSERT_TRUE(WriteWholeFile(config, settings));
  int64_t images = -1, sounds = -1;
  const int status = tools::PlayDemo(Game(), 10, "", 3, [&](int64_t, TVekSystem&, TDisplayDevice*) {
    images = ImageManager() ? ImageManager()->Budget() : -1;
    sounds = WaveDataManager() ? WaveDataManager()->Budget() : -1;
  });
  EXPECT_EQ(status, kHeadlessFrameLimit);
  EXPECT_EQ(images, 20971520 * 3 / 4);
  EXPECT_EQ(sounds, 20971520 / 4);
  EXPECT_EQ(ImageManager(), nullptr);
  EXPECT_EQ(WaveDataManager(), nullptr);
}

TEST_F(DemoGameTest, ComposingOnlyChangedPartsPresentsTheSameFrames) {
  constexpr int32_t kFps = 10;
  const std::string input = tools::DemoRoutesInput(kFps);
  const int64_t frames = tools::DemoRoutesFrames(kFps);
  const fs::path start = folder_.Path() / "start";
  fs::copy(Game(), start, fs::copy_options::recursive);
  struct TShown {
    std::vector<uint64_t> hashes;
    std::vector<bool> movie;
  };
  auto play = [&](bool whole) {
    fs::remove_all(Game());
    fs::copy(start, Game(), fs::copy_options::recursive);
    TShown shown;
    int status = tools::PlayDemo(
        Game(), kFps, input, frames,
        [&](int64_t, TVekSystem& system, TDisplayDevice* display) {
          int32_t w = 0, h = 0;
          const std::vector<uint32_t> empty;
          const auto& f = display ? display->PresentedFrame(w, h) : empty;
          uint64_t hash = 1469598103934665603ull;
          for (uint32_t p : f) hash = (hash ^ p) * 1099511628211ull;
          shown.hashes.push_back(hash);
          shown.movie.push_back(system.Script() && system.Script()->MoviePlaying());
        },
        [&](TVekSystem& system) {
          TVekGraphic* graphic = system.Interpreter()->Graphic().Target();
          ASSERT_NE(graphic, nullptr);
          graphic->Compositor().SetRedrawWhole(whole);
        });
    EXPECT_EQ(status, kHeadlessFrameLimit);
    return shown;
  };
  const TShown parts = play(false);
  const TShown whole = play(true);
  ASSERT_EQ(parts.hashes.size(), static_cast<size_t>(frames));
  ASSERT_EQ(whole.hashes.size(), parts.hashes.size());
  int64_t compared = 0;
  for (size_t i = 0; i < parts.hashes.size(); ++i) {
    if (parts.movie[i] || whole.movie[i]) continue;
    ++compared;
    EXPECT_EQ(parts.hashes[i], whole.hashes[i]) << "frame " << i + 1;
  }
  EXPECT_GT(compared, frames * 3 / 4);
}

// ---- the backlog

// The mean of the channels' absolute differences over a rectangle of two frames.
double MeanDifference(const TARGB8888& a, const TARGB8888& b, int x1, int y1, int x2, int y2) {
  double sum = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      for (int shift : {16, 8, 0})
        sum += std::abs(static_cast<int>((Pixel(a, x, y) >> shift) & 255) -
                        static_cast<int>((Pixel(b, x, y) >> shift) & 255));
  return sum / (3.0 * (x2 - x1) * (y2 - y1));
}

double MeanBrightness(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  double sum = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      sum += Red(Pixel(f, x, y)) + Green(Pixel(f, x, y)) + Blue(Pixel(f, x, y));
  return sum / (3.0 * (x2 - x1) * (y2 - y1));
}

// Pixels of a rectangle near a colour: a character's name line.
int PixelsNear(const TARGB8888& f, uint32_t color, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const uint32_t c = Pixel(f, x, y);
      n += std::abs(Red(c) - Red(color)) < 24 && std::abs(Green(c) - Green(color)) < 24 &&
           std::abs(Blue(c) - Blue(color)) < 24;
    }
  return n;
}

// The RMS of the difference of two captures (16-bit stereo WAV) over their stereo
// samples from..to (to excluded).
double SampleDifferenceLoudness(const std::string& a, const std::string& b, size_t from,
                                size_t to) {
  double sum = 0;
  size_t count = 0;
  const auto sample = [](const std::string& w, size_t i) {
    return static_cast<int16_t>(static_cast<uint8_t>(w[i]) | static_cast<uint8_t>(w[i + 1]) << 8);
  };
  for (size_t i = 44 + from * 4; i + 1 < a.size() && i + 1 < b.size() && i < 44 + to * 4; i += 2) {
    const double d = double(sample(a, i)) - sample(b, i);
    sum += d * d;
    ++count;
  }
  return count ? std::sqrt(sum / count) : 0;
}

// The same over frames first..last (1-based) of a route.
double DifferenceLoudness(const std::string& a, const std::string& b, int64_t first, int64_t last) {
  return SampleDifferenceLoudness(a, b, static_cast<size_t>(first - 1) * kFrameSamples,
                                  static_cast<size_t>(last) * kFrameSamples);
}

// A first start has no "config.txt": the speakers are heard, and the file written at
// exit keeps them at full volume. Heard means: the same play with every speaker at
// volume 0 (what a first start used to write back) differs by the voices only.
TEST_F(DemoGameTest, AFirstStartWithoutSettingsSpeaks) {
  const fs::path config = Game() / "GameData/System/config.txt";
  // Without the file the frame limit is 40 a second; the title, the first message,
  // then Mio's voiced line from about 5.3 s to 7.5 s, Sora's from 8 s.
  WriteInput("60 click 400 354\n180 click 400 150\n300 click 400 150\n");
  auto play = [&](const char* wav) {
    return Run(Headless("--frames 360 --input '" + (Game() / "input.txt").string() +
                        "' --audio-wav '" + (Game() / wav).string() + "'"),
               {}, 180);
  };
  fs::remove(config);
  TRun first = play("first.wav");
  ASSERT_EQ(first.status, kHeadlessFrameLimit) << first.errors;
  const std::string written = ReadText(config);
  EXPECT_FALSE(fs::exists(Game() / "GameData/System/config.txt.bak"));
  EXPECT_EQ(written.find("ActorVolume["), std::string::npos) << written;
  for (const char* line : {"VOICEVolume=255\r\n", "Font[0].AA=1\r\n", "MessageSpeed=20\r\n",
                           "AutoPlayClickTime=3000\r\n"})
    EXPECT_NE(written.find(line), std::string::npos) << line << written;

  std::string muted;
  for (int n = 0; n < 32; ++n) muted += "ActorVolume[" + std::to_string(n) + "]=0\r\n";
  ASSERT_TRUE(WriteWholeFile(config, muted));
  TRun silent = play("silent.wav");
  ASSERT_EQ(silent.status, kHeadlessFrameLimit) << silent.errors;

  const std::string heard = ReadText(Game() / "first.wav"),
                    unheard = ReadText(Game() / "silent.wav");
  ASSERT_EQ(heard.size(), unheard.size());
  // The music and the chime are the same in both; the voices are not.
  constexpr size_t kSamplesPerSecond = 44100;
  EXPECT_LT(SampleDifferenceLoudness(heard, unheard, 0, 5 * kSamplesPerSecond), 1.0);
  EXPECT_GT(SampleDifferenceLoudness(heard, unheard, 55 * kSamplesPerSecond / 10,
                                     73 * kSamplesPerSecond / 10),
            1000);
}

// The tower route up to its last page; the up arrow opens the backlog over the frozen
// scene, the wheel scrolls it to the first page, a click on Mio's voiced row plays her
// voice again, and Escape returns to the game, which goes on to its movie. A second run
// without the click tells the voice from the music.
TEST_F(DemoGameTest, TheBacklogOpensScrollsReplaysAVoiceAndReturns) {
  ASSERT_NO_FATAL_FAILURE(LimitToRouteFps(Game()));
  const fs::path control = folder_.Path() / "control";
  fs::copy(Game(), control, fs::copy_options::recursive);
  const std::string story = kPrologue + "165 click 400 284\n195 click 400 150\n225 click 400 150\n";
  const std::string open = "232 keydown 38\n233 keyup 38\n240 wheel 1\n242 wheel 1\n";
  const std::string replay = "247 click 400 170\n";
  const std::string leave = "256 keydown 27\n257 keyup 27\n265 click 400 150\n";

  std::ofstream(control / "input.txt") << story + open + leave;
  TRun quiet = Run("--headless --game '" + control.string() + "' --frames 266 --input '" +
                       (control / "input.txt").string() + "' --audio-wav '" +
                       (control / "sound.wav").string() + "'",
                   {}, 180);
  ASSERT_EQ(quiet.status, kHeadlessFrameLimit) << quiet.errors;

  WriteInput(story + open + replay + leave);
  const fs::path wav = Game() / "sound.wav";
  TRun r = Run(Headless("--frames 285 --input '" + (Game() / "input.txt").string() +
                        "' --dump-frames 231,236,246,258,285 --audio-wav '" + wav.string() + "'"),
               {}, 180);
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");
  TARGB8888 game, opened, first, back, movie;
  ASSERT_TRUE(LoadFrame(231, game));
  ASSERT_TRUE(LoadFrame(236, opened));
  ASSERT_TRUE(LoadFrame(246, first));
  ASSERT_TRUE(LoadFrame(258, back));
  ASSERT_TRUE(LoadFrame(285, movie));

  // Opened over the scene, darkened: beside the rows the game's last frame shows through.
  const double scene = MeanBrightness(game, 0, 0, 90, 600);
  const double behind = MeanBrightness(opened, 0, 0, 90, 600);
  EXPECT_GT(behind, scene * 0.1);
  EXPECT_LT(behind, scene * 0.6);
  // Opened on the newest pages: Sora's row first, the thumb part way down the bar.
  const uint32_t sora = 0xFFFFD080, mio = 0xFF9CC8FF;
  EXPECT_GT(PixelsNear(opened, sora, 210, 35, 300, 70), 40);
  EXPECT_GT(PixelsNear(opened, 0xFF5A6EA0, 706, 200, 730, 300), 100);
  // The wheel took it to the first page: the thumb at the top, the first page's row
  // without a name, then Mio's and Sora's names in their colours and their faces.
  EXPECT_GT(PixelsNear(first, 0xFF5A6EA0, 706, 25, 730, 60), 100);
  EXPECT_EQ(PixelsNear(first, mio, 210, 30, 300, 100), 0);
  EXPECT_GT(PixelsNear(first, mio, 210, 115, 300, 150), 40);
  EXPECT_GT(PixelsNear(first, sora, 210, 232, 300, 268), 40);
  EXPECT_GT(PixelsNear(first, 0xFFF4D8C0, 110, 120, 200, 220), 400);  // Mio's face
  EXPECT_GT(PixelsNear(first, 0xFFF4D8C0, 110, 237, 200, 337), 400);  // Sora's

  // Escape: the game where it was, and then on to the ending movie.
  EXPECT_LT(MeanDifference(game, back, 0, 0, 800, 600), 1.0);
  EndingMovie(movie);

  // The same sound in both runs until the click; then Mio's voice, which the run
  // without the click does not have.
  const std::string withVoice = ReadText(wav), without = ReadText(control / "sound.wav");
  ASSERT_GE(without.size(), 44 + 265 * kFrameSamples * 4);
  EXPECT_EQ(DifferenceLoudness(withVoice, without, 1, 247), 0);
  EXPECT_GT(DifferenceLoudness(withVoice, without, 248, 262), 1000);
}

TEST_F(DemoGameTest, ClosingTheWindowAsksAndQuits) {
  ASSERT_TRUE(WriteWholeFile(Game() / "SaveData" / "BackUpSaveData.svd", "backup"));
  WriteInput("20 close\n");
  TRun r = Run(Headless("--frames 100 --input '" + (Game() / "input.txt").string() + "'"));
  EXPECT_EQ(r.status, kHeadlessClosed) << r.errors;
  EXPECT_NE(r.errors.find("question 灯台守の手紙 - Vekandora demo を終了しますか？ answered quit"),
            std::string::npos)
      << r.errors;
  EXPECT_FALSE(fs::exists(Game() / "SaveData" / "BackUpSaveData.svd"));
  EXPECT_TRUE(fs::exists(Game() / "GameData/System/config.txt.bak"));
}

TEST_F(DemoGameTest, TerminationSignalShutsDownWithoutTheQuestion) {
  ASSERT_TRUE(WriteWholeFile(Game() / "SaveData" / "BackUpSaveData.svd", "backup"));
  const fs::path err = folder_.Path() / "stderr.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    std::string game = Game().string();
    execl(kProgram.c_str(), kProgram.c_str(), "--headless", "--game", game.c_str(), "--dump-dir",
          game.c_str(), "--dump-frames", "5", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for the game to run, then ask it to end as a service manager would.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(Game() / "frame_000005.png") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(Game() / "frame_000005.png"));
  kill(pid, SIGTERM);
  int raw = 0;
  ASSERT_EQ(waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), kHeadlessSignalled);
  std::string errors = ReadText(err);
  EXPECT_EQ(errors.find("question"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(Game() / "SaveData" / "BackUpSaveData.svd"));
  EXPECT_TRUE(fs::exists(Game() / "GameData/System/config.txt.bak"));
}

TEST_F(DemoGameTest, FailingStartUpStepsShowTheirMessage) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
    bool headless;
    std::string env;
    std::string message;  // empty: no box at all; lines are looked for in order
  } cases[] = {
      {"no archive", [](const fs::path& g) { fs::remove(g / "GameData/data0.pack"); }, true, "",
       "message ゲームデータ（GameData\\data0.pack）が見つかりません。 Tarn を終了します。"},
      {"no archive and no text for it",
       [](const fs::path& g) {
         fs::remove(g / "GameData/data0.pack");
         ASSERT_TRUE(WriteWholeFile(g / "GameData/System/Message.Dat", "OK=OK\r\n"));
       },
       true, "", ""},
      {"no display", [](const fs::path&) {}, false, "SDL_VIDEODRIVER=nosuchdriver",
       "画面を初期化できません。"},
      {"no save folder: the interpreter's own message, then the engine's",
       [](const fs::path& g) {
         fs::remove_all(g / "SaveData");
         ASSERT_TRUE(WriteWholeFile(g / "SaveData", "a file where the folder goes"));
       },
       true, "",
       "vekandora: message セーブデータのフォルダを作成できません。\n"
       "vekandora: message エンジンを初期化できません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Game());
    SetUp();
    c.damage(Game());
    TRun r = Run(c.headless ? Headless("--frames 10") : Windowed(), c.env);
    EXPECT_EQ(r.status, 1) << r.errors;
    if (c.message.empty())
      EXPECT_EQ(r.errors.find("message"), std::string::npos) << r.errors;
    else  // each line of the message, in this order
      for (size_t at = 0, from = 0; from < c.message.size();) {
        size_t end = c.message.find('\n', from);
        if (end == std::string::npos) end = c.message.size();
        at = r.errors.find(c.message.substr(from, end - from), at);
        EXPECT_NE(at, std::string::npos) << r.errors;
        if (at == std::string::npos) break;
        from = end + 1;
      }
    // A start-up that failed writes no settings.
    EXPECT_FALSE(fs::exists(Game() / "GameData/System/config.txt.bak"));
  }
}

TEST_F(DemoGameTest, UnreadableMessageTableEndsWithAFailure) {
  fs::remove(Game() / "GameData/System/Message.Dat");
  TRun r = Run(Headless("--frames 10"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("Message.Dat"), std::string::npos) << r.errors;
}

TEST_F(DemoGameTest, DamagedArchiveEntryEndsTheProgram) {
  // A game whose splash is stored plainly, so that one byte of it can be damaged.
  std::string png =
      tools::WritePng(tools::MakePicture(64, 64, [](int, int) { return 0xFF00FF00u; }));
  std::vector<tools::TPackEntry> entries = {{"Startup.s", "@@TOP\r\n"},
                                            {"system\\startup\\WakeUp.png", png}};
  tools::TPackOptions plain;
  plain.compress = false;
  plain.scramble = false;
  ASSERT_TRUE(tools::WritePack(Game() / "GameData" / "data0", entries, plain));
  std::string pack = ReadText(Game() / "GameData/data0.pack");
  size_t at = pack.find(png.substr(0, 16));
  ASSERT_NE(at, std::string::npos);
  pack[at + png.size() / 2] ^= 0x55;
  ASSERT_TRUE(WriteWholeFile(Game() / "GameData/data0.pack", pack));
  TRun r = Run(Headless("--frames 10"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("message ゲームデータが壊れています。"), std::string::npos) << r.errors;
}

TEST_F(DemoGameTest, SecondCopyEndsSilently) {
  // The first copy, played in a window, holds the program's lock.
  const fs::path lock = Game() / "run" / "application_vekandora.lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto start = std::chrono::steady_clock::now();
  TRun r = Run(Windowed(), "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy");
  auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(Game() / "GameData/System/config.txt.bak"));
}

// ---- the system menu ----

// The demo's menu: a panel from (110, 20) to (690, 420) holding two columns of buttons
// 240 x 44, at x 140 and 420, rows from y 92 on, 54 apart.
struct TMenuButton {
  const char* action;
  int x, y;
};
const TMenuButton kMenuButtons[] = {
    {"save", 140, 92},  {"load", 420, 92},    {"quicksave", 140, 146}, {"quickload", 420, 146},
    {"log", 140, 200},  {"config", 420, 200}, {"skip", 140, 254},      {"auto", 420, 254},
    {"text", 140, 308}, {"reset", 420, 308},  {"exit", 140, 362},      {"cancel", 420, 362}};

std::string ClickOn(int64_t frame, const char* action) {
  for (const TMenuButton& b : kMenuButtons)
    if (std::string(b.action) == action)
      return std::to_string(frame) + " click " + std::to_string(b.x + 120) + " " +
             std::to_string(b.y + 22) + "\n";
  return {};
}

double Brightness(const TARGB8888& f, int x1, int y1, int x2, int y2) {
  double sum = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      uint32_t c = Pixel(f, x, y);
      sum += Red(c) + Green(c) + Blue(c);
    }
  return sum / ((x2 - x1) * (y2 - y1) * 3.0);
}

// The menu over the scene it froze: darkened around the panel, every caption whole, and
// quick load, with no quick save yet, locked: its caption grey, not white.
void MenuOverTheScene(const TARGB8888& menu, const TARGB8888& scene) {
  FullFrame(menu);
  for (auto [x1, x2] : {std::pair{0, 100}, std::pair{700, 800}}) {
    const double before = Brightness(scene, x1, 0, x2, 600);
    EXPECT_GT(before, 20.0);
    EXPECT_LT(Brightness(menu, x1, 0, x2, 600), before * 0.6) << x1;
    EXPECT_GT(Brightness(menu, x1, 0, x2, 600), before * 0.1) << x1;
  }
  for (const TMenuButton& b : kMenuButtons) {
    SCOPED_TRACE(b.action);
    if (std::string(b.action) == "quickload") {
      EXPECT_EQ(WhitePixels(menu, b.x + 3, b.y + 4, b.x + 237, b.y + 40), 0);
      uint32_t ink = 0;
      for (int y = b.y + 4; y < b.y + 40 && !ink; ++y)
        for (int x = b.x + 3; x < b.x + 237 && !ink; ++x)
          if (Green(Pixel(menu, x, y)) > 110) ink = Pixel(menu, x, y);
      EXPECT_NEAR(Red(ink), Blue(ink), 12) << std::hex << ink;  // grey
    } else {
      CaptionCentred(menu, b.x + 3, b.y + 4, b.x + 237, b.y + 40);
    }
  }
}

class DemoMenuTest : public DemoGameTest {
 protected:
  // A run at the routes' ten frames a second; the first message shows from frame 40.
  TRun Play(const std::string& input, int64_t frames, const std::string& dumps) {
    const fs::path config = Game() / "GameData/System/config.txt";
    std::string settings = ReadText(config);
    const size_t at = settings.find("FPSLimit=60");
    if (at != std::string::npos) settings.replace(at, 11, "FPSLimit=10");
    EXPECT_TRUE(WriteWholeFile(config, settings));
    WriteInput("15 click 400 354\n" + input);
    TRun r = Run(Headless("--frames " + std::to_string(frames) + " --input '" +
                          (Game() / "input.txt").string() + "' --dump-frames " + dumps),
                 {}, 180);
    EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");
    return r;
  }
  // The dumped frame, kept for the test's life.
  const TARGB8888& Frame(int64_t frame) {
    auto& image = frames_[frame];
    if (!image) {
      image = std::make_unique<TARGB8888>();
      EXPECT_TRUE(LoadFrame(frame, *image)) << frame;
    }
    return *image;
  }
  std::map<int64_t, std::unique_ptr<TARGB8888>> frames_;
};

TEST_F(DemoMenuTest, RightClickOpensTheMenuAndTitleGoesBackToTheTitle) {
  TRun r = Play("50 click 400 150 right\n" + ClickOn(58, "reset"), 90, "49,56,80");
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  MenuOverTheScene(Frame(56), Frame(49));
  EXPECT_NE(r.errors.find("question タイトルに戻りますか？ answered yes"), std::string::npos)
      << r.errors;
  TitleScreen(Frame(80));
}

TEST_F(DemoMenuTest, MenuKeyOpensTheMenuAndSkipSkipsTheText) {
  TRun r = Play("50 keydown 93\n51 keyup 93\n" + ClickOn(58, "skip"), 75, "40,49,56,75");
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  MessageText(Frame(40));
  MenuOverTheScene(Frame(56), Frame(49));
  // Without a click the page is gone: skipping passes it, and the next waits its turn.
  EXPECT_LT(WhitePixels(Frame(75), 40, 454, 760, 590), 20);
}

TEST_F(DemoMenuTest, LoadOpensTheLoadScreenAndTheRightButtonGoesBack) {
  TRun r = Play("50 click 400 150 right\n" + ClickOn(58, "load") + "70 click 400 150 right\n" +
                    "80 click 400 150\n",
                100, "49,56,66,75,100");
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  MenuOverTheScene(Frame(56), Frame(49));
  // The load screen's panel over the darkened scene, its slots numbered in white.
  EXPECT_GT(WhitePixels(Frame(66), 186, 100, 260, 128), 30);
  EXPECT_LT(Brightness(Frame(66), 0, 0, 30, 600), Brightness(Frame(49), 0, 0, 30, 600) * 0.6);
  // Nothing was chosen on the load screen: the scene is back as it was.
  const TARGB8888& back = Frame(75);
  const TARGB8888& before = Frame(49);
  MessageText(back);
  EXPECT_NEAR(Brightness(back, 0, 0, 800, 600), Brightness(before, 0, 0, 800, 600), 1.0);
  // And the next click goes on to Mio.
  uint32_t face = Pixel(Frame(100), 200, 185);
  EXPECT_GT(Red(face), 200) << std::hex << face;
  EXPECT_GT(Green(face), 170) << std::hex << face;
}

TEST_F(DemoMenuTest, QuickSaveUnlocksQuickLoadAndExitEndsTheGame) {
  TRun r = Play("50 click 400 150 right\n" + ClickOn(58, "quicksave") + "70 click 400 150 right\n" +
                    ClickOn(80, "exit"),
                200, "76");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(fs::exists(Game() / "SaveData" / "QuickSaveData0.svd"));
  // Opened again, the menu offers the quick save to load.
  const TARGB8888& menu = Frame(76);
  CaptionCentred(menu, 423, 150, 657, 186);
  EXPECT_NE(r.errors.find("question ゲームを終了しますか？ answered yes"), std::string::npos)
      << r.errors;
}

// A quick save that cannot be written (a folder where its slot file should be), asked
// for by its key and by the menu's button: each time the save screen's box for a failed
// save, no notice, and the game goes on to the end of the run.
TEST_F(DemoMenuTest, AQuickSaveThatCannotBeWrittenSaysSoByKeyAndByMenu) {
  fs::create_directories(Game() / "SaveData" / "QuickSaveData0.svd" / "held");
  const fs::path config = Game() / "GameData/System/config.txt";
  std::string settings = ReadText(config);
  const size_t at = settings.find("FPSLimit=60");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 11, "FPSLimit=10");
  ASSERT_TRUE(WriteWholeFile(config, settings));
  WriteInput("15 click 400 354\n40 keydown 116\n41 keyup 116\n50 click 400 150 right\n" +
             ClickOn(58, "quicksave") + "70 click 400 150 right\n" + ClickOn(80, "exit"));
  TRun r = Run(Headless("--frames 200 --input '" + (Game() / "input.txt").string() + "'"), {}, 180);
  EXPECT_EQ(r.status, 0) << r.errors;  // the menu's exit, answered yes
  const std::string box = "vekandora: message セーブデータを書き込めませんでした。";
  size_t boxes = 0;
  for (size_t i = r.errors.find(box); i != std::string::npos; i = r.errors.find(box, i + 1))
    ++boxes;
  EXPECT_EQ(boxes, 2u) << r.errors;
  EXPECT_TRUE(fs::is_directory(Game() / "SaveData" / "QuickSaveData0.svd"));
  EXPECT_NE(ReadText(Game() / "ERRORLOG.txt").find("QuickSaveData0.svd"), std::string::npos);
  EXPECT_NE(r.errors.find("question ゲームを終了しますか？ answered yes"), std::string::npos)
      << r.errors;
}

// The demo as a game that shows its launcher: the shipped switches with the launcher's
// skip turned off, in a loose "System\etc\Game.dat", which wins over the archive's.
class DemoLauncherTest : public DemoGameTest {
 protected:
  void SetUp() override {
    DemoGameTest::SetUp();
    std::string text = ReadText(fs::path(VEK_SOURCE_DIR) / "demo/system/Game.dat");
    const size_t at = text.find("ConfigStartupSkip=TRUE");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 22, "ConfigStartupSkip=FALSE");
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    fs::create_directories(Game() / "System/etc");
    ASSERT_TRUE(WriteWholeFile(Game() / "System/etc/Game.dat", Utf8ToSjis(crlf)));
  }
  TRun Play(const std::string& input, int64_t frames, const std::string& dumps) {
    WriteInput(input);
    return Run(Headless("--frames " + std::to_string(frames) + " --input '" +
                        (Game() / "input.txt").string() + "'" +
                        (dumps.empty() ? "" : " --dump-frames " + dumps)),
               {}, 120);
  }
  std::string Setting(std::string_view key) {
    const std::string text = "\n" + ReadText(Game() / "GameData/System/config.txt");
    const size_t at = text.find("\n" + std::string(key) + "=");
    if (at == std::string::npos) return "(none)";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\r', from) - from);
  }
};

TEST_F(DemoLauncherTest, StartsWithTheLauncherThenPlays) {
  const struct {
    const char* what;
    std::string input;
    int status;
    std::vector<std::string> lines;  // of the error output, in this order
    std::vector<std::pair<std::string, std::string>> settings;
  } cases[] = {
      {"unanswered: started as by its button",
       "",
       kHeadlessFrameLimit,
       {"form 起動設定: <グラフィック> 画面モード ComboBox1=ウインドウモード",
        "form 起動設定: no line answers it", "form 起動設定: click 起動"},
       {{"FullScreen", "0"}, {"FPSLimit", "60"}}},
      {"full screen at 40 frames a second",
       "0 form choose ComboBox1 1\n0 form choose ComboBox5 1\n0 form click 起動\n",
       kHeadlessFrameLimit,
       {"form 起動設定: choose ComboBox1 1", "form 起動設定: click 起動"},
       {{"FullScreen", "1"}, {"FPSLimit", "40"}}},
      {"left: the interlace choice is kept all the same",
       "0 form choose ComboBox2 1\n0 form choose ComboBox5 0\n0 form click 終了\n",
       0,
       {"form 起動設定: click 終了"},
       {{"Interlace", "1"}, {"FPSLimit", "60"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Game());
    SetUp();
    TRun r = Play(c.input, 200, "200");
    EXPECT_EQ(r.status, c.status) << r.errors;
    for (size_t at = 0, i = 0; i < c.lines.size(); ++i) {
      at = r.errors.find("vekandora: " + c.lines[i], at);
      ASSERT_NE(at, std::string::npos) << c.lines[i] << "\n" << r.errors;
    }
    // The settings are written back whether the player started or left.
    EXPECT_TRUE(fs::exists(Game() / "GameData/System/config.txt.bak"));
    for (const auto& [key, value] : c.settings) EXPECT_EQ(Setting(key), value) << key;
    TARGB8888 frame;
    if (c.status != kHeadlessFrameLimit) {
      EXPECT_FALSE(LoadFrame(200, frame));
      continue;
    }
    ASSERT_TRUE(LoadFrame(200, frame));
    TitleWithCaptions(frame);
  }
}

// A pad button mapped to the left mouse button clicks "はじめから" on the title: the
// mapping prepared in the file, or chosen in the launcher's gamepad form on the way in.
TEST_F(DemoLauncherTest, AMappedPadButtonClicksInTheGame) {
  const std::string start = "0 form tab 2\n0 form choose ComboBox3 1\n0 form click 起動\n";
  const std::string press = "200 move 400 354\n201 paddown 5\n203 padup 5\n";
  const struct {
    const char* what;
    const char* padFile;  // null: none
    std::string input;
    bool clicked;
  } cases[] = {
      {"prepared", "Button5=-1\r\nSpeed=400\r\n", start + press, true},
      {"chosen in the gamepad form", nullptr,
       "0 form tab 2\n0 form click ボタン設定\n0 form choose ComboBox1 5\n0 form click 設定完了\n" +
           start + press,
       true},
      {"another button mapped", "Button1=-1\r\nButton5=0\r\n", start + press, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Game());
    SetUp();
    if (c.padFile) {
      ASSERT_TRUE(WriteWholeFile(Game() / "GameData/System/config_pad.txt", c.padFile));
    }
    TRun r = Play(c.input, 300, "300");
    ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
    EXPECT_EQ(Setting("UseGamePad"), "1");
    if (!c.padFile) {
      EXPECT_NE(ReadText(Game() / "GameData/System/config_pad.txt").find("Button5=-1\r\n"),
                std::string::npos);
    }
    TARGB8888 frame;
    ASSERT_TRUE(LoadFrame(300, frame));
    if (c.clicked) {
      // The story's first message, and the title's buttons gone.
      MessageText(frame);
      EXPECT_LT(WhitePixels(frame, 303, 340, 497, 368), 20);  // a star or two
    } else {
      TitleWithCaptions(frame);
    }
  }
}

// The launcher's questions and its gamepad form's are answered yes with nobody there,
// and the launcher's next line still reaches it.
TEST_F(DemoLauncherTest, ItsQuestionsAreAnsweredYes) {
  const struct {
    const char* what;
    std::string input;
    const char* question;
    std::function<void()> check;
  } cases[] = {
      {"a page reset",
       "0 form choose ComboBox1 1\n0 form click 初期設定に戻す\n0 form click 起動\n",
       "設定を初期値に戻しますか？", [&] { EXPECT_EQ(Setting("FullScreen"), "0"); }},
      {"the gamepad form's reset",
       "0 form tab 2\n0 form choose ComboBox3 1\n0 form click ボタン設定\n"
       "0 form choose ComboBox1 5\n0 form click 初期設定に戻す\n0 form click 設定完了\n"
       "0 form click 起動\n",
       "マウスのキー設定を初期設定に戻します。宜しいですか？",
       [&] {
         const std::string pad = ReadText(Game() / "GameData/System/config_pad.txt");
         EXPECT_NE(pad.find("Button1=-1\r\n"), std::string::npos) << pad;
         EXPECT_EQ(pad.find("Button5=-1\r\n"), std::string::npos) << pad;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Game());
    SetUp();
    TRun r = Play(c.input, 20, "");
    EXPECT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
    EXPECT_NE(r.errors.find("vekandora: question " + std::string(c.question) + " answered yes\n"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("vekandora: form 起動設定: click 起動"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("cannot"), std::string::npos) << r.errors;
    c.check();
  }
}

// ---- the save and load screens ----

// The demo's save and load screens: six slots a page in two columns of 340 x 116, at x 45
// and 415, rows from y 90 on, 122 apart; the 128 x 96 thumbnail 8, 10 into the slot; the
// text right of it, the date on its second line; the "NEW" badge in the slot's top right
// corner.
struct TSlotAt {
  int x, y;
};
TSlotAt SlotAt(int slot) {  // from 1, as the screen numbers them
  return {slot % 2 == 1 ? 45 : 415, 90 + (slot - 1) / 2 * 122};
}
std::string ClickSlot(int64_t frame, int slot) {
  const TSlotAt s = SlotAt(slot);
  return std::to_string(frame) + " click " + std::to_string(s.x + 170) + " " +
         std::to_string(s.y + 58) + "\n";
}
// The delete button, right of the open button below the slots.
std::string ClickDelete(int64_t frame) {
  return std::to_string(frame) + " click 670 484\n";
}

bool SlotDated(const TARGB8888& f, int slot) {
  const TSlotAt s = SlotAt(slot);
  return WhitePixels(f, s.x + 146, s.y + 32, s.x + 330, s.y + 54) > 30;
}
bool SlotMarkedNew(const TARGB8888& f, int slot) {
  const TSlotAt s = SlotAt(slot);
  const uint32_t badge = Pixel(f, s.x + 280, s.y + 10);
  return Red(badge) > 180 && Green(badge) < 120;
}
// Mio's face at the thumbnail's scale, or the dark no-data picture.
bool SlotShowsTheScene(const TARGB8888& f, int slot) {
  const TSlotAt s = SlotAt(slot);
  const int at = static_cast<int>(215 * 128 / 800.0);
  return Red(Pixel(f, s.x + 8 + at, s.y + 10 + at)) > 180;
}

// The menu's "save" opens the save screen; the player saves over slot 3 (the overwrite
// question answered); the load screen shows slot 3's date, thumbnail and the new-save
// badge; loading it brings the saved scene back; then slots 3 and 5 are swapped and slot
// 3 deleted, the files following what the screen shows.
TEST_F(DemoMenuTest, SaveLoadSwapAndDeleteThroughTheScreens) {
  const fs::path saves = Game() / "SaveData";
  const std::string oldA = OldSave(45000, "むかしの記録"), oldB = OldSave(44000, "もっと昔");
  ASSERT_TRUE(WriteWholeFile(saves / "SaveData2.svd", oldA));
  ASSERT_TRUE(WriteWholeFile(saves / "SaveData4.svd", oldB));
  const std::string input =
      // Mio's line, then Sora's: the scene with both of them is saved into slot 3.
      "45 click 400 150\n75 click 400 150\n90 click 400 150 right\n" + ClickOn(98, "save") +
      ClickSlot(108, 3) + ClickSlot(111, 3) + "111 form click はい\n" +
      // On to the choice, then the load screen: slot 3 is loaded.
      "120 click 400 150\n150 click 400 150\n160 click 400 150 right\n" + ClickOn(168, "load") +
      ClickSlot(180, 3) + ClickSlot(183, 3) +
      // The save screen again: slot 3 swapped with slot 5, then slot 3 deleted.
      "200 click 400 150 right\n" + ClickOn(208, "save") + ClickSlot(218, 3) + ClickSlot(221, 5) +
      ClickSlot(228, 3) + ClickDelete(231) + "231 form click はい\n" + "240 click 400 150 right\n";
  TRun r = Play(input, 250, "106,155,178,192,226,236,248");
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  // Before: the old saves with their dates, the newer one marked, no thumbnails.
  const TARGB8888& before = Frame(106);
  EXPECT_TRUE(SlotDated(before, 3));
  EXPECT_TRUE(SlotMarkedNew(before, 3));
  EXPECT_FALSE(SlotMarkedNew(before, 5));
  EXPECT_FALSE(SlotShowsTheScene(before, 3));
  EXPECT_FALSE(SlotDated(before, 1));
  EXPECT_NE(r.errors.find("question このデータに上書きしますか？ answered yes"), std::string::npos)
      << r.errors;
  StoryChoice(Frame(155));
  // The load screen: slot 3 holds the new save.
  const TARGB8888& load = Frame(178);
  EXPECT_TRUE(SlotDated(load, 3));
  EXPECT_TRUE(SlotShowsTheScene(load, 3));
  EXPECT_TRUE(SlotMarkedNew(load, 3));
  EXPECT_TRUE(SlotDated(load, 5));
  EXPECT_FALSE(SlotShowsTheScene(load, 5));
  // Loaded: both characters and Sora's line, the choice not yet there.
  const TARGB8888& loaded = Frame(192);
  MessageText(loaded);
  for (int x : {200, 560}) EXPECT_GT(Red(Pixel(loaded, x, 185)), 200) << x;
  EXPECT_LT(WhitePixels(loaded, 223, 210, 577, 298), 80);  // stars, not the captions
  // Swapped: the new save and its badge moved to slot 5, the old one to slot 3.
  const TARGB8888& swapped = Frame(226);
  EXPECT_TRUE(SlotShowsTheScene(swapped, 5));
  EXPECT_TRUE(SlotMarkedNew(swapped, 5));
  EXPECT_TRUE(SlotDated(swapped, 3));
  EXPECT_FALSE(SlotShowsTheScene(swapped, 3));
  // Deleted: slot 3 is empty.
  EXPECT_NE(r.errors.find("question このデータを削除しますか？ answered yes"), std::string::npos)
      << r.errors;
  const TARGB8888& deleted = Frame(236);
  EXPECT_FALSE(SlotDated(deleted, 3));
  EXPECT_TRUE(SlotShowsTheScene(deleted, 5));
  // Back in the game after the right button.
  MessageText(Frame(248));
  // The files: the new save in slot 5's file, slot 3's gone, the old ones' bytes moved
  // and deleted, nothing left aside.
  EXPECT_FALSE(fs::exists(saves / "SaveData2.svd"));
  std::string moved = ReadText(saves / "SaveData4.svd");
  ASSERT_FALSE(moved.empty());
  EXPECT_NE(moved, oldA);
  EXPECT_NE(moved, oldB);
  TMemoryStream stream(moved);
  TVekSaveData save(static_cast<int32_t>(keyparams::kDefaultCodeKey));
  ASSERT_TRUE(save.LoadFromStream(&stream, true, true, false));
  EXPECT_EQ(save.Title(0), Sjis(u8"灯台守の手紙"));
  ASSERT_NE(save.Thumbnail(), nullptr);
  for (const auto& e : fs::directory_iterator(saves))
    EXPECT_EQ(e.path().filename().string().find(".swap"), std::string::npos);
}

// Nobody answers the screens' questions: each is written out and answered yes, as the
// main window's are, and what follows goes on from there: the save screen saves over
// the slot and hands the game back, deletes the slot; the settings form resets the
// page and keeps the form's other lines; the editor starts a new text.
TEST_F(DemoMenuTest, TheScreensQuestionsAreAnsweredYes) {
  const fs::path saves = Game() / "SaveData";
  const std::string old = OldSave(45000, "むかしの記録");
  const std::string menu = "50 click 400 150 right\n";
  const struct {
    const char* what;
    std::string input;
    const char* question;
    std::function<void()> check;
  } cases[] = {
      {"saving over a slot", menu + ClickOn(58, "save") + ClickSlot(68, 3) + ClickSlot(71, 3),
       "このデータに上書きしますか？",
       [&] {
         const std::string saved = ReadText(saves / "SaveData2.svd");
         EXPECT_FALSE(saved.empty());
         EXPECT_NE(saved, old);
         MessageText(Frame(100));  // the game again, not the save screen
       }},
      {"deleting a slot", menu + ClickOn(58, "save") + ClickSlot(68, 3) + ClickDelete(71),
       "このデータを削除しますか？", [&] { EXPECT_FALSE(fs::exists(saves / "SaveData2.svd")); }},
      {"resetting a page of the settings",
       menu + ClickOn(58, "config") +
           "58 form tab 3\n58 form set TrackBar5 0\n58 form tab 1\n58 form set TrackBar1 0\n"
           "58 form click 初期設定に戻す\n58 form click 設定\n",
       "設定を初期値に戻しますか？",
       [&] {
         const std::string settings = ReadText(Game() / "GameData/System/config.txt");
         EXPECT_EQ(settings.find("BGMVolume=0\r\n"), std::string::npos) << settings;
         EXPECT_NE(settings.find("MessageAlpha=0\r\n"), std::string::npos) << settings;
       }},
      {"a new text in the editor",
       menu + ClickOn(58, "text") +
           "58 form type Memo1 メモ\n58 form menu 新規\n58 form menu メモ帳を終了\n",
       "現在編集中の内容が消えますが宜しいですか？",
       [&] { EXPECT_EQ(ReadText(Game() / "GameData/System/editor_backup.txt"), ""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Game());
    frames_.clear();
    SetUp();
    ASSERT_TRUE(WriteWholeFile(saves / "SaveData2.svd", old));
    TRun r = Play(c.input, 100, "100");
    ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
    EXPECT_NE(r.errors.find("vekandora: question " + std::string(c.question) + " answered yes\n"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.errors.find("cannot"), std::string::npos) << r.errors;
    c.check();
  }
}

}  // namespace

namespace {

// The rows a headless run printed of a form's list, in order.
std::vector<std::string> FormRows(const std::string& errors, const std::string& prefix) {
  std::vector<std::string> rows;
  size_t at = 0;
  while ((at = errors.find(prefix, at)) != std::string::npos) {
    size_t colon = errors.find(": ", at + prefix.size());
    size_t end = errors.find('\n', at);
    if (colon == std::string::npos || end == std::string::npos || colon > end) break;
    rows.push_back(errors.substr(colon + 2, end - colon - 2));
    at = end;
  }
  return rows;
}

bool SameRegion(const TARGB8888& a, const TARGB8888& b, int x1, int y1, int x2, int y2) {
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      if (a.Row(y)[x] != b.Row(y)[x]) return false;
  return true;
}

}  // namespace

// Two quick saves with the quick-save key at two scenes (the second run's start comes
// after the first run ended, so its stamp is the later), then the quick-load key: the
// form lists them newest first, and loading the older one goes back to its scene.
TEST_F(DemoGameTest, QuickSavesAndTheQuickLoadForm) {
  const fs::path config = Game() / "GameData/System/config.txt";
  std::string settings = ReadText(config);
  const size_t at = settings.find("FPSLimit=60");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 11, "FPSLimit=" + std::to_string(kRouteFps));
  ASSERT_TRUE(WriteWholeFile(config, settings));
  const std::string input = "--input '" + (Game() / "input.txt").string() + "'";

  // The first message on the shore, before anyone appears.
  WriteInput("15 click 400 354\n40 keydown 116\n41 keyup 116\n");
  TRun first = Run(Headless("--frames 50 --dump-frames 45 " + input), {}, 180);
  ASSERT_EQ(first.status, kHeadlessFrameLimit) << first.errors;
  ASSERT_TRUE(fs::exists(Game() / "SaveData" / "QuickSaveData0.svd"));
  TARGB8888 shore;
  ASSERT_TRUE(LoadFrame(45, shore));

  // Both characters on the shore; saved, then the older save chosen in the form.
  WriteInput(kPrologue.substr(0, kPrologue.find("105 ")) +
             "100 keydown 116\n101 keyup 116\n110 keydown 120\n111 keyup 120\n"
             "105 form select FileListBox 1\n105 form click ロードする\n");
  TRun second = Run(Headless("--frames 130 --dump-frames 99,125 " + input), {}, 180);
  ASSERT_EQ(second.status, kHeadlessFrameLimit) << second.errors;
  EXPECT_TRUE(fs::exists(Game() / "SaveData" / "QuickSaveData1.svd"));
  EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");

  auto rows = FormRows(second.errors, "vekandora: form クイックロード FileListBox ");
  ASSERT_EQ(rows.size(), 4u) << second.errors;  // QuickSaveCount=4
  EXPECT_EQ(rows[0].rfind("1.  ", 0), 0u) << rows[0];
  EXPECT_NE(rows[0].find("ミオ「おじいさん"), std::string::npos) << rows[0];  // its excerpt
  EXPECT_EQ(rows[1].rfind("2.  ", 0), 0u) << rows[1];
  EXPECT_GE(rows[0].substr(4, 19), rows[1].substr(4, 19));  // "yyyy/mm/dd hh:nn:ss"
  EXPECT_EQ(rows[2], "3.  ----/--/-- --:--:--  （空き）");
  EXPECT_NE(second.errors.find("vekandora: form クイックロード: click ロードする"),
            std::string::npos)
      << second.errors;

  TARGB8888 before, after;
  ASSERT_TRUE(LoadFrame(99, before));
  ASSERT_TRUE(LoadFrame(125, after));
  // Where Mio stood: she was there before the load and is gone after it.
  EXPECT_FALSE(SameRegion(before, shore, 150, 150, 300, 420));
  EXPECT_TRUE(SameRegion(after, shore, 150, 150, 300, 420));
}
