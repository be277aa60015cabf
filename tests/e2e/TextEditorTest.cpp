// The text editor in the program on the demo game: the editor key shows it over its
// wallpaper, and its text is in "GameData/System/editor_backup.txt" after the run,
// back in the editor at the next.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/uFileStream.h"
#include "platform/Sjis.h"
#include "shell/VekHeadless.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

const std::string kProgram = std::string(VEK_BUILD_DIR) + "/app/vekandora";

const fs::path& DemoWithoutMovie() {
  static TTempFolder folder("editor-demo");
  static bool made = [] {
    std::string error;
    tools::TDemoOptions options;
    options.movie = false;
    bool ok =
        tools::WriteDemoGame(fs::path(VEK_SOURCE_DIR) / "demo", folder.Path(), options, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  (void)made;
  return folder.Path();
}

std::string ReadText(const fs::path& p) {
  std::string s;
  ReadWholeFile(p, s);
  return s;
}

class TextEditorRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Game() / "run");
    fs::copy(DemoWithoutMovie() / "GameData", Game() / "GameData", fs::copy_options::recursive);
  }
  fs::path Game() const { return folder_.Path() / "game"; }
  fs::path Backup() const { return Game() / "GameData" / "System" / "editor_backup.txt"; }

  // A headless run of the given frames and input lines; the exit status, stderr in errors.
  int Run(int frames, const std::string& input, std::string& errors) {
    std::ofstream(Game() / "input.txt") << input;
    const fs::path err = folder_.Path() / "stderr.txt";
    const std::string command =
        "XDG_RUNTIME_DIR='" + (Game() / "run").string() + "' timeout 60 '" + kProgram +
        "' --headless --game '" + Game().string() + "' --frames " + std::to_string(frames) +
        " --input '" + (Game() / "input.txt").string() + "' 2>'" + err.string() + "' >/dev/null";
    const int raw = std::system(command.c_str());
    errors = ReadText(err);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  TTempFolder folder_{"e2e-editor"};
};

// The title waits for a choice from frame 190 on; E is the demo's editor key.
constexpr const char* kEditorKey = "200 keydown 69\n201 keyup 69\n";

}  // namespace

TEST_F(TextEditorRunTest, TheEditorKeyShowsTheEditorAndItsTextOutlivesTheRun) {
  const std::string text = Utf8ToSjis("灯台守の日誌\r\n一日目、晴れ。");
  ASSERT_TRUE(WriteWholeFile(Backup(), text));
  std::string errors;
  ASSERT_EQ(Run(240, kEditorKey, errors), kHeadlessFrameLimit) << errors;
  EXPECT_NE(errors.find("vekandora: form TextEditor"), std::string::npos) << errors;
  // Read at the showing, written at the closing: the same text is there for the next run.
  EXPECT_EQ(ReadText(Backup()), text);
  EXPECT_EQ(ReadText(Game() / "GameData" / "System" / "editor_data.dat").size(), 276u);

  ASSERT_EQ(Run(240, kEditorKey, errors), kHeadlessFrameLimit) << errors;
  EXPECT_EQ(ReadText(Backup()), text);
}
