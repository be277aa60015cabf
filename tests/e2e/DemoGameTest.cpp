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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Sjis.h"
#include "shell/VekHeadless.h"
#include "tools/lib/DemoGame.h"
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
  ReadWholeFile(p, s);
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
  TRun Run(const std::string& args, const std::string& env = {}) {
    const fs::path err = folder_.Path() / "stderr.txt";
    std::string command = "cd '" + folder_.Path().string() + "' && XDG_RUNTIME_DIR='" +
                          (Game() / "run").string() + "' " + env + " timeout 60 '" + kProgram +
                          "' " + args + " 2>'" + err.string() + "' >/dev/null";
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
    std::string message;  // empty: no box at all
  } cases[] = {
      {"no archive", [](const fs::path& g) { fs::remove(g / "GameData/data0.pack"); }, true, "",
       "message ゲームデータ（GameData\\data0.pack）が見つかりません。 Tarn を終了します。"},
      {"no archive and no text for it",
       [](const fs::path& g) {
         fs::remove(g / "GameData/data0.pack");
         WriteWholeFile(g / "GameData/System/Message.Dat", "OK=OK\r\n");
       },
       true, "", ""},
      {"no display", [](const fs::path&) {}, false, "SDL_VIDEODRIVER=nosuchdriver",
       "画面を初期化できません。"},
      {"no save folder: the interpreter's own message, then the engine's",
       [](const fs::path& g) {
         fs::remove_all(g / "SaveData");
         WriteWholeFile(g / "SaveData", "a file where the folder goes");
       },
       true, "",
       "セーブデータのフォルダを作成できません。\nvekandora: message エンジンを初期化できません。"},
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
    else
      EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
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

}  // namespace
