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
  (void)ReadWholeFile(p, s);  // a missing file reads as empty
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

// The title waits for a choice from frame 190 on; E is the demo's editor key. The
// form lines answer the editor and the pickers it opens, in order.
std::string EditorInput(const std::string& formLines) {
  std::string input = "200 keydown 69\n201 keyup 69\n";
  size_t at = 0;
  while (at < formLines.size()) {
    size_t end = formLines.find('\n', at);
    input += "200 form " + formLines.substr(at, end - at) + "\n";
    at = end == std::string::npos ? formLines.size() : end + 1;
  }
  return input;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(TextEditorRunTest, TextTypedInTheEditorIsThereAfterARestart) {
  std::string errors;
  ASSERT_EQ(Run(240, EditorInput("type Memo1 灯台守の日誌\nkey X"), errors), kHeadlessFrameLimit)
      << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form TextEditor: 新規 0 列 , 0 行")) << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form TextEditor: key X")) << errors;
  EXPECT_EQ(ReadText(Backup()), Utf8ToSjis("灯台守の日誌"));
  EXPECT_EQ(ReadText(Game() / "GameData" / "System" / "editor_data.dat").size(), 276u);
  // The wallpaper was there to be drawn: nothing about it in the error log.
  EXPECT_FALSE(Has(SjisToUtf8(ReadText(Game() / "ERRORLOG.txt")), "wallpaper"));

  // The next run shows last time's text and keeps it.
  ASSERT_EQ(Run(240, EditorInput(""), errors), kHeadlessFrameLimit) << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form TextEditor Memo1 0: 灯台守の日誌")) << errors;
  EXPECT_EQ(ReadText(Backup()), Utf8ToSjis("灯台守の日誌"));
}

// A UTF-8 file opened through the picker is saved by Ctrl+S as UTF-8, its LF breaks
// kept.
TEST_F(TextEditorRunTest, AFileOpensAndSavesInItsOwnEncoding) {
  const fs::path file = Game() / "letter.txt";
  ASSERT_TRUE(WriteWholeFile(file, "あいうえお\n二行目\n"));
  std::string errors;
  ASSERT_EQ(Run(240,
                EditorInput("menu 開く\ntype FileName " + file.string() +
                            "\nclick 開く\ntype Memo1 拝啓、\nkey S\nkey X"),
                errors),
            kHeadlessFrameLimit)
      << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form 開く: click 開く")) << errors;
  EXPECT_EQ(ReadText(file), "拝啓、あいうえお\n二行目\n");
  EXPECT_EQ(ReadText(Backup()), Utf8ToSjis("拝啓、あいうえお\r\n二行目\r\n"));
}

// In the story, the system menu's "text" button shows the editor too.
TEST_F(TextEditorRunTest, TheMenusTextButtonShowsTheEditor) {
  // At ten frames a second the first page shows from frame 40; the menu's "text"
  // button is the left one of its fifth row.
  const fs::path config = Game() / "GameData/System/config.txt";
  std::string settings = ReadText(config);
  const size_t at = settings.find("FPSLimit=60");
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, 11, "FPSLimit=10");
  ASSERT_TRUE(WriteWholeFile(config, settings));
  std::string errors;
  ASSERT_EQ(Run(90,
                "15 click 400 354\n50 click 400 150 right\n58 click 260 330\n"
                "58 form type Memo1 メニューから\n58 form menu メモ帳を終了\n",
                errors),
            kHeadlessFrameLimit)
      << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form TextEditor: menu メモ帳を終了")) << errors;
  EXPECT_EQ(ReadText(Backup()), Utf8ToSjis("メニューから"));
  EXPECT_FALSE(fs::exists(Game() / "ERRORLOG.txt")) << ReadText(Game() / "ERRORLOG.txt");
}

// The typed text, the editor's record and the settings that cannot be written at exit
// (a folder where each file should be, and no error log either: as on a full disk) are
// named in one message before the program ends; the game itself ran on.
TEST_F(TextEditorRunTest, WhatCannotBeKeptAtExitIsNamedInOneMessage) {
  const fs::path system = Game() / "GameData" / "System";
  for (const char* name : {"config.txt", "editor_backup.txt", "editor_data.dat"}) {
    fs::remove(system / name);
    fs::create_directories(system / name / "held");
  }
  fs::create_directories(Game() / "ERRORLOG.txt" / "held");
  std::string errors;
  ASSERT_EQ(Run(240, EditorInput("type Memo1 灯台守の日誌\nkey X"), errors), kHeadlessFrameLimit)
      << errors;
  const std::string message =
      "vekandora: message 次のファイルを保存できませんでした。フォルダに書き込めないか、ディスクに"
      "空きがありません： GameData\\System\\config.txt GameData\\System\\editor_backup.txt "
      "GameData\\System\\editor_data.dat\n";
  EXPECT_TRUE(Has(errors, message)) << errors;
  EXPECT_EQ(errors.find("vekandora: message 次のファイル"), errors.rfind("vekandora: message 次のファイル"))
      << errors;
  EXPECT_TRUE(Has(errors, "vekandora: form TextEditor: key X")) << errors;
}
