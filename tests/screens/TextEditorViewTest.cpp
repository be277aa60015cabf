// The text editor drawn in the game window over its wallpaper, under SDL's offscreen
// driver: text typed into the memo, saved by the menu and by Ctrl+S, the editor
// closed by Ctrl+X.
#include <gtest/gtest.h>

#include "foundation/uFileStream.h"
#include "platform/Display.h"
#include "platform/Window.h"
#include "screens/TextEditor.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/DemoGame.h"

using namespace vek;
using namespace vek::test;
namespace fs = std::filesystem;

namespace {

std::string U(const char8_t* s) {
  return Sjis(s);
}

std::string ReadFile(const fs::path& path) {
  std::string bytes;
  (void)ReadWholeFile(path, bytes);  // a missing file reads as empty
  return bytes;
}

// Steps of the editor's form and of the pickers it opens, one every third frame of
// their own (a handler runs after the frame that took its action).
class TEditorSteps {
 public:
  using TStep = std::function<void(TFormSession&)>;
  TEditorSteps(std::vector<TStep> editor, std::vector<TStep> pickers)
      : editor_(std::move(editor)), pickers_(std::move(pickers)) {
    hook_ = OverrideFormFrameHook([this](TFormSession& s) { Run(s); });
  }
  size_t EditorDone() const { return e_; }
  size_t PickersDone() const { return p_; }

 private:
  void Run(TFormSession& s) {
    if (s.Frame() > 600) {
      ADD_FAILURE() << "stuck after editor step " << e_ << ", picker step " << p_;
      s.Act({TFormAction::CloseBox});
      return;
    }
    if (s.Frame() % 3 != 1) return;
    const bool editor = s.IsEnabled("Memo1");
    auto& steps = editor ? editor_ : pickers_;
    size_t& done = editor ? e_ : p_;
    if (done < steps.size())
      steps[done++](s);
    else if (s.Frame() > 300)
      s.Act({TFormAction::CloseBox});
  }
  std::vector<TStep> editor_, pickers_;
  size_t e_ = 0, p_ = 0;
  TScopedOverride hook_;
};

class TextEditorView : public ::testing::Test {
 protected:
  void TearDown() override { StopPlatform(); }
};

}  // namespace

TEST_F(TextEditorView, TypedTextSavedByMenuAndShortcutThenClosedByCtrlX) {
  TTestGame game;
  fs::create_directories(game.Folder() / "GameData" / "System");
  // The demo's own wallpaper, so the look is the player's.
  std::vector<tools::TPackEntry> demo;
  tools::AddDemoEditor(demo);
  ASSERT_EQ(demo.size(), 1u);
  game.WriteLoose(demo[0].name, demo[0].data);
  ASSERT_TRUE(CreateMainWindow("Game"));
  std::unique_ptr<TDisplayDevice> display = CreateWindowDisplay();
  ASSERT_TRUE(display);
  const fs::path file = game.Folder() / "diary.txt";
  const fs::path shot = FreshScreenshot("text_editor.png");
  fs::remove(shot);
  {
    TTextEditor editor({[&] { return display.get(); }, nullptr});
    TEditorSteps steps(
        {
            [&](TFormSession& s) {
              EXPECT_TRUE(s.InMainWindow());
              EXPECT_EQ(s.Value("Memo1"), "");
              EXPECT_EQ(s.Rows(U(u8"ファイル")),
                        (std::vector<std::string>{U(u8"新規"), U(u8"開く"), U(u8"上書き保存"),
                                                  U(u8"名前を付けて保存"), U(u8"メモ帳を終了")}));
              EXPECT_EQ(s.Rows(U(u8"書式")),
                        (std::vector<std::string>{U(u8"フォント設定"), U(u8"背景色")}));
              EXPECT_TRUE(s.TypeInto("Memo1", "灯台の日誌\n一日目"));
            },
            [&](TFormSession& s) {
              EXPECT_EQ(editor.Memo1, U(u8"灯台の日誌\r\n一日目"));
              EXPECT_EQ(editor.StatusBar1[1], U(u8"3 列 , 1 行"));
              const auto texts = s.Texts();
              EXPECT_NE(std::find(texts.begin(), texts.end(), U(u8"新規")), texts.end());
              EXPECT_NE(std::find(texts.begin(), texts.end(), U(u8"3 列 , 1 行")), texts.end());
              EXPECT_TRUE(s.SaveScreenshot(shot));
              EXPECT_TRUE(s.ChooseMenuItem(U(u8"上書き保存")));  // no file yet: asks for one
            },
            [&](TFormSession& s) {
              EXPECT_EQ(ReadFile(file), U(u8"灯台の日誌\r\n一日目"));
              EXPECT_EQ(editor.StatusBar1[0], file.string());
              EXPECT_TRUE(s.TypeInto("Memo1", "、晴れ"));
            },
            [&](TFormSession& s) {
              EXPECT_TRUE(s.PressShortcut('S'));
              // The memo takes a chosen font and colours in the next frame.
              editor.FontName = U(u8"IPAゴシック");
              editor.FontSize = 14;
              editor.FontColor = RgbToPlatformColor(0x302010);
              editor.BackColor = RgbToPlatformColor(0xF0E8D8);
            },
            [&](TFormSession& s) {
              EXPECT_EQ(ReadFile(file), U(u8"灯台の日誌\r\n一日目、晴れ"));
              EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("text_editor_saved.png")));
              EXPECT_TRUE(s.PressShortcut('X'));  // closes, does not cut
            },
        },
        {
            [&](TFormSession& s) {
              EXPECT_TRUE(s.TypeInto("FileName", (game.Folder() / "diary").string()));
            },
            [&](TFormSession& s) { EXPECT_TRUE(s.ClickButton(U(u8"保存"))); },
        });
    editor.PrepareShow();
    editor.ShowModal();
    editor.FinishShow();
    EXPECT_EQ(steps.EditorDone(), 5u);
    EXPECT_EQ(steps.PickersDone(), 2u);  // Ctrl+S asked nothing
    EXPECT_EQ(editor.Memo1, U(u8"灯台の日誌\r\n一日目、晴れ"));
  }
  EXPECT_EQ(ReadFile(game.Folder() / "GameData" / "System" / "editor_backup.txt"),
            U(u8"灯台の日誌\r\n一日目、晴れ"));
  EXPECT_GT(fs::file_size(shot), 1000u);
}

// A character the memo shows as "?" stays in the file through edits at both of its
// sides, each reported by the memo's view.
TEST_F(TextEditorView, ACharacterWithoutShiftJisOutlivesEditsAroundIt) {
  TTestGame game;
  fs::create_directories(game.Folder() / "GameData" / "System");
  ASSERT_TRUE(CreateMainWindow("Game"));
  const fs::path file = game.Folder() / "cafe.txt";
  ASSERT_TRUE(WriteWholeFile(file, "caf\xC3\xA9\n"));
  {
    TTextEditor editor;
    TEditorSteps steps(
        {
            [&](TFormSession& s) { EXPECT_TRUE(s.ChooseMenuItem(U(u8"開く"))); },
            [&](TFormSession& s) {
              EXPECT_EQ(editor.Memo1, "caf?\n");
              EXPECT_TRUE(s.TypeInto("Memo1", "["));
            },
            [&](TFormSession&) { editor.Memo1Caret = 99; },  // the model moves the caret
            [&](TFormSession& s) { EXPECT_TRUE(s.TypeInto("Memo1", "]")); },
            [&](TFormSession& s) { EXPECT_TRUE(s.PressShortcut('S')); },
            [&](TFormSession& s) {
              EXPECT_EQ(ReadFile(file), "[caf\xC3\xA9\n]");
              EXPECT_TRUE(s.PressShortcut('X'));
            },
        },
        {
            [&](TFormSession& s) { EXPECT_TRUE(s.TypeInto("FileName", file.string())); },
            [&](TFormSession& s) { EXPECT_TRUE(s.ClickButton(U(u8"開く"))); },
            [&](TFormSession& s) { EXPECT_TRUE(s.ClickButton("OK")); },  // shown as "?"
        });
    editor.PrepareShow();
    editor.ShowModal();
    editor.FinishShow();
    EXPECT_EQ(steps.EditorDone(), 6u);
    EXPECT_EQ(steps.PickersDone(), 3u);
  }
  EXPECT_EQ(ReadFile(game.Folder() / "GameData" / "System" / "editor_backup.txt"),
            "\xEF\xBB\xBF[caf\xC3\xA9\r\n]");
}
