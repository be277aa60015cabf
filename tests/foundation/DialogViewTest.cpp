// Real dialogs under SDL's offscreen driver, pressed by their captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "foundation/uDialogs.h"
#include "platform/Forms.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Compares whole strings byte for byte, so a Japanese caption has to go through Sjis() before it
// is looked up here.
bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

class DialogView : public ::testing::Test {
 protected:
  TScopedOverride frameHook;
  // The hooks set by the tests capture locals of the test body by reference. Those are gone by the
  // time this runs, so the hook comes off before the platform is stopped.
  void TearDown() override {
    frameHook.Restore();
    StopPlatform();
  }
};

}  // namespace

TEST_F(DialogView, ExitDialogInTheGameWindow) {
  ASSERT_TRUE(CreateMainWindow("Game"));
  std::vector<std::string> captions;
  bool clicked = false, inMain = false;
  auto shot = FreshScreenshot("exit_dialog.png");
  // Removes any older picture, so that the size check at the end can only measure the one saved
  // below.
  std::filesystem::remove(shot);
  frameHook = OverrideFormFrameHook([&](TFormSession& s) {
    inMain = s.InMainWindow();
    // Captions and picture are taken one frame before the click, because pressing the button ends
    // the dialog.
    if (s.Frame() == 2) {
      captions = s.ButtonCaptions();
      EXPECT_TRUE(s.SaveScreenshot(shot));
    }
    if (s.Frame() == 3) clicked = s.ClickButton(Sjis(u8"ゲームの終了"));
    if (s.Frame() > 200) ADD_FAILURE() << "the click never landed";
  });
  SetApplicationTitle(Sjis(u8"テストゲーム"));
  int32_t r =
      ShowExitDialog("", Sjis(u8"終了しますか？%%%n%%%appを閉じます。"), Sjis(u8"ゲームの終了"),
                     Sjis(u8"タイトルに戻る"), Sjis(u8"キャンセル"));
  SetApplicationTitle("Tarn");
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(inMain);
  EXPECT_EQ(r, 1);
  // Buttons are listed as return, cancel, quit, while ShowExitDialog takes its captions as quit,
  // return, cancel.
  EXPECT_EQ(captions, (std::vector<std::string>{Sjis(u8"タイトルに戻る"), Sjis(u8"キャンセル"),
                                                Sjis(u8"ゲームの終了")}));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

TEST_F(DialogView, TextInputBeforeTheGameWindowWithANestedRefusal) {
  ASSERT_FALSE(HasMainWindow());
  TVekTextDialog dlg;
  dlg.SetMaxLength(16);
  auto shot = FreshScreenshot("text_input.png");
  std::filesystem::remove(shot);
  int stage = 0;
  bool sawRefusal = false, ownWindow = false;
  // The one hook serves both forms. A cancel button marks the input dialog, and its absence marks
  // the refusal box opened on top of it. Each form counts its own frames: the refusal starts again
  // at 1 after the input dialog has reached 3. The last stage therefore tests no frame number,
  // since the input dialog's count has already moved on.
  frameHook = OverrideFormFrameHook([&](TFormSession& s) {
    auto buttons = s.ButtonCaptions();
    bool isInput = Has(buttons, Sjis(u8"キャンセル"));
    if (s.Frame() > 300) ADD_FAILURE() << "stuck at stage " << stage;
    if (isInput) ownWindow = !s.InMainWindow();
    if (stage == 0 && isInput && s.Frame() == 1) {
      // The comma is a forbidden character, so pressing OK brings up the refusal instead of
      // closing the dialog.
      s.TypeText("名前,");
      stage = 1;
    } else if (stage == 1 && isInput && s.Frame() == 3) {
      EXPECT_TRUE(s.SaveScreenshot(shot));
      EXPECT_TRUE(s.ClickButton(Sjis(u8"ＯＫ")));
      stage = 2;
    } else if (stage == 2 && !isInput && s.Frame() == 1) {
      sawRefusal = Has(s.Texts(), Sjis(u8"使用禁止文字が含まれています。"));
      EXPECT_TRUE(s.ClickButton("OK"));
      stage = 3;
    } else if (stage == 3 && isInput) {
      EXPECT_TRUE(s.ClickButton(Sjis(u8"キャンセル")));
      stage = 4;
    }
  });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(stage, 4);
  EXPECT_TRUE(sawRefusal);
  EXPECT_TRUE(ownWindow);
  EXPECT_EQ(dlg.Text, Sjis(u8"名前,"));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);
}

// A message longer than its box is wrapped inside it, every character kept, in the
// one-button box and in the Yes/No box alike.
TEST_F(DialogView, LongMessagesWrapInsideTheirBox) {
  const std::string message = Sjis(
      u8"メッセージファイル GameData\\System\\Message.Dat を読み込めません。"
      u8"ゲームのフォルダにファイルがあるか確かめてから、もう一度起動してください。");
  std::vector<std::vector<std::string>> shown;
  frameHook = OverrideFormFrameHook([&](TFormSession& s) {
    if (s.Frame() == 1) {
      // The hook runs for two boxes in turn. An empty list means the first of them, the only one
      // pictured.
      if (shown.empty()) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("long_message.png")));
      }
      shown.push_back(s.ShownLines());
      s.Act({TFormAction::CloseBox});
    }
    if (s.Frame() > 100) ADD_FAILURE() << "the box stayed open";
  });
  ShowOkDialog("", message, "");
  ShowYesNoDialog("", message, "", "");
  ASSERT_EQ(shown.size(), 2u);
  for (const auto& lines : shown) {
    ASSERT_GE(lines.size(), 3u);  // the box's title is not among them
    std::string joined;
    for (const auto& l : lines) joined += l;
    // Wrapping drops the space it breaks at, nothing else.
    std::string expected = message;
    // Works on Shift-JIS bytes: 0x20 is never the second byte of a double-byte character, so no
    // character is split.
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(SjisToUtf8(joined), SjisToUtf8(expected));
    for (const auto& l : lines) EXPECT_LT(l.size(), message.size() / 2) << SjisToUtf8(l);
  }
}
