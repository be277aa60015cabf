// The program as a game author's automated check runs it: its exit statuses, the error
// list on the error output, paths taken from the folder it was started in, its
// options printed on request or on a mistake, and what it says without a sound card.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "foundation/uFileStream.h"
#include "shell/VekHeadless.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";

struct TRun {
  int status = -1;  // -1: the program did not exit by itself
  std::string out, errors;
};

std::string ReadText(const fs::path& p) {
  std::string s;
  (void)ReadWholeFile(p, s);  // a missing file reads as empty
  return s;
}

class HeadlessCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Start());
    fs::create_directories(Game() / "run");
    game_.WriteLoose("GameData\\System\\Message.Dat", "OK=OK\r\n");
  }

  // A game whose start script is the text given (UTF-8, stored as Shift-JIS), started
  // without its launcher.
  void MakeGame(std::string_view script) {
    game_.AddScript(0, "Startup.s", script);
    game_.AddToArchive(0, "system\\etc\\Game.dat", "ConfigStartupSkip=TRUE\r\n");
    ASSERT_TRUE(game_.Mount());
  }

  const fs::path& Game() const { return game_.Folder(); }
  fs::path Start() const { return start_.Path(); }

  // The program started in Start() with the arguments, ended after a bound so that a
  // run that never ends fails instead of hanging the test.
  TRun Run(const std::string& args, const std::string& env = {}) {
    const fs::path out = start_ / "stdout.txt", err = start_ / "stderr.txt";
    std::string command = "cd '" + Start().string() + "' && XDG_RUNTIME_DIR='" +
                          (Game() / "run").string() + "' " + env + " timeout 60 '" + kProgram +
                          "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    TRun r;
    if (WIFEXITED(raw) && WEXITSTATUS(raw) != 124) r.status = WEXITSTATUS(raw);
    r.out = ReadText(out);
    r.errors = ReadText(err);
    return r;
  }

  std::string Headless(const std::string& more) {
    return "--headless --game '" + Game().string() + "' " + more;
  }

  TTestGame game_;
  TTempFolder start_{"start"};
};

// Without a frame limit a script error is the end: the run stops with a status of its
// own and says what the error list says.
TEST_F(HeadlessCheckTest, AScriptErrorEndsTheRunWithItsOwnStatusAndPrintsTheErrors) {
  MakeGame("@@TOP\n\\wait,200\n\\jmp,\"@@nowhere\"\n");
  TRun r = Run(Headless(""));
  ASSERT_EQ(r.status, kHeadlessScriptError) << r.errors;
  EXPECT_NE(r.errors.find("vekandora: script error (frame "), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("[ERROR]:"), std::string::npos) << r.errors;
  EXPECT_NE(r.errors.find("@@nowhere"), std::string::npos) << r.errors;
  // The position line the interpreter adds, and the same lines in the log.
  EXPECT_NE(r.errors.find("[位置]:"), std::string::npos) << r.errors;
  EXPECT_TRUE(fs::exists(Game() / "ERRORLOG.txt"));
  // The shutdown ran: the settings were written.
  EXPECT_TRUE(fs::exists(Game() / "GameData/System/config.txt"));

  // A game without an error runs to its limit as before.
  TTestGame quiet;
  quiet.WriteLoose("GameData\\System\\Message.Dat", "OK=OK\r\n");
  quiet.AddScript(0, "Startup.s", "@@TOP\n\\wait,100000\n");
  ASSERT_TRUE(quiet.Mount());
  r = Run("--headless --game '" + quiet.Folder().string() + "' --frames 30");
  EXPECT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  EXPECT_EQ(r.errors.find("script error"), std::string::npos) << r.errors;
}

TEST_F(HeadlessCheckTest, RelativePathsAreTakenFromTheStartingFolder) {
  MakeGame("@@TOP\n\\wait,100000\n");
  ASSERT_TRUE(WriteWholeFile(Start() / "input.txt", "2 click 10 10\n"));
  TRun r =
      Run(Headless("--frames 3 --input input.txt --dump-frames 1,3 --dump-dir out/frames "
                   "--audio-wav sound.wav"));
  ASSERT_EQ(r.status, kHeadlessFrameLimit) << r.errors;
  // The dump folder did not exist: it was made.
  EXPECT_TRUE(fs::exists(Start() / "out/frames/frame_000001.png"));
  EXPECT_TRUE(fs::exists(Start() / "out/frames/frame_000003.png"));
  EXPECT_EQ(ReadText(Start() / "sound.wav").substr(0, 4), "RIFF");
  EXPECT_FALSE(fs::exists(Game() / "out"));
  EXPECT_FALSE(fs::exists(Game() / "sound.wav"));

  // The input file is read from there too: one that is not there fails the start.
  r = Run(Headless("--frames 3 --input elsewhere.txt"));
  EXPECT_EQ(r.status, kHeadlessFailed);
  EXPECT_NE(r.errors.find(Start().string() + "/elsewhere.txt"), std::string::npos) << r.errors;
}

TEST_F(HeadlessCheckTest, AFrameThatCannotBeWrittenFailsTheRun) {
  MakeGame("@@TOP\n\\wait,100000\n");
  // A folder already holds the name of the second dump.
  fs::create_directories(Start() / "out/frame_000002.png");
  TRun r = Run(Headless("--frames 10 --dump-frames 1,2,3 --dump-dir out"));
  EXPECT_EQ(r.status, kHeadlessDumpFailed) << r.errors;
  EXPECT_NE(r.errors.find("frame 2 could not be written"), std::string::npos) << r.errors;
  EXPECT_TRUE(fs::exists(Start() / "out/frame_000001.png"));
  EXPECT_FALSE(fs::exists(Start() / "out/frame_000003.png"));

  // A dump folder that cannot be made stops the run before it starts.
  ASSERT_TRUE(WriteWholeFile(Start() / "taken", "a file where the folder goes"));
  r = Run(Headless("--frames 10 --dump-frames 1 --dump-dir taken/frames"));
  EXPECT_EQ(r.status, kHeadlessFailed);
  EXPECT_NE(r.errors.find("cannot create the folder"), std::string::npos) << r.errors;
}

TEST_F(HeadlessCheckTest, HelpAndMistakesPrintTheOptions) {
  TRun help = Run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  for (const char* option : {"--game", "--headless", "--frames", "--input", "--dump-frames",
                             "--dump-dir", "--audio-wav", "--help", "5 a script error"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  for (const char* wrong : {"--speed 2", "--headless --frames", "--dump-frames 0"}) {
    TRun r = Run(wrong);
    EXPECT_EQ(r.status, kHeadlessFailed) << wrong;
    EXPECT_EQ(r.out, "") << wrong;
    EXPECT_NE(r.errors.find("vekandora: bad option"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(help.out), std::string::npos) << r.errors;
  }
}

// The README's "Running headless" section names the options that --help prints, no
// more and no fewer, and gives each exit status the meaning --help gives it.
TEST(HeadlessReadme, TheReadmeSaysWhatHelpPrints) {
  std::string readme;
  ASSERT_TRUE(ReadWholeFile(fs::path(VEK_SOURCE_DIR) / "README.md", readme));
  const size_t from = readme.find("\n## Running headless\n");
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("\n## ", from + 1);
  // Line breaks fall anywhere in running text: one space for any run of blanks.
  auto flat = [](std::string_view text) {
    return std::regex_replace(std::string(text), std::regex(R"(\s+)"), " ");
  };
  const std::string section = flat(std::string_view(readme).substr(from, to - from));
  const std::string usage = flat(ProgramUsage());

  auto options = [](const std::string& text) {
    std::set<std::string> found;
    const std::regex option(R"(--[a-z][a-z-]*)");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
      found.insert(it->str());
    return found;
  };
  EXPECT_EQ(options(section), options(usage));

  const size_t statuses = usage.find("Exit status of a headless run: ");
  ASSERT_NE(statuses, std::string::npos);
  const std::string list = usage.substr(statuses);
  const std::regex status(R"((\d) ([^,(.]*[^,(. ]))");
  int count = 0;
  for (std::sregex_iterator it(list.begin(), list.end(), status), end; it != end; ++it, ++count)
    EXPECT_NE(section.find(it->str()), std::string::npos) << it->str();
  EXPECT_EQ(count, 7);
}

// ALSA without a configuration fails as it does on a machine without a sound card,
// and would print its lookup step by step; the program says it once instead.
TEST_F(HeadlessCheckTest, WithoutASoundCardTheProgramSaysOnceThatItPlaysSilently) {
  MakeGame("@@TOP\n\\scp,sys\\e\n");  // the game ends itself at once
  ASSERT_TRUE(WriteWholeFile(Start() / "empty.conf", ""));
  TRun r = Run("--game '" + Game().string() + "'",
               "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH='" +
                   (Start() / "empty.conf").string() + "' LSAN_OPTIONS=print_suppressions=0");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.errors.find("ALSA lib"), std::string::npos) << r.errors;
  const std::string line = "vekandora: no sound output (";
  ASSERT_EQ(r.errors.substr(0, line.size()), line) << r.errors;
  EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
  EXPECT_NE(r.errors.find("the game plays silently\n"), std::string::npos) << r.errors;
}

}  // namespace
