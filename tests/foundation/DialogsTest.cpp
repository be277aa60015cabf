/*
 * Checks the dialogs' texts, answers and entry rules without a display. A replaced modal runner
 * hands each form to the test's current callback, which reads the form's fields and presses its
 * buttons. A one-button box that arrives after another form was recorded is taken as a refusal
 * raised by that form: its lines are kept and it is dismissed at once. One test replaces the box
 * answerer instead, so no form reaches the runner. The entry check and the saved state are driven
 * directly, with nothing shown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/uDialogs.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Stands in for the display: records each form shown and lets the test act on it.
class DialogsTest : public ::testing::Test {
 protected:
  // Only its size is read, to tell whether a form came up and how many did.
  std::vector<TForm*> shown;
  std::vector<std::string> okMessages;  // messages of the boxes a form opened itself
  // Called for each recorded form. A test sets it before the call that shows the form, and it
  // stays in force until it is replaced.
  std::function<void(TForm&)> act = [](TForm& f) { f.CloseByWindow(); };
  TScopedOverride runner;

  void SetUp() override {
    SetApplicationTitle("Game");
    runner = OverrideModalRunner([this](TForm& form) {
      // The test on shown lets a one-button box through to act when it is the first form, which
      // the OK box test relies on. Later ones are dismissed here, because act is then usually
      // still running for the outer form and would cast the box to the wrong type.
      if (auto* ok = dynamic_cast<TDialog1Button*>(&form); ok && !shown.empty()) {
        for (const auto& l : ok->Memo1) okMessages.push_back(l);
        ok->Button1Click();
        return;
      }
      shown.push_back(&form);
      act(form);
    });
  }
  void TearDown() override {
    runner.Restore();
    SetApplicationTitle("Tarn");
  }
};

std::string S(const char8_t* s) {
  return Sjis(s);
}

}  // namespace

TEST_F(DialogsTest, EmptyMessagesShowNothing) {
  ShowOkDialog("t", "", "b");
  // With no text the answer is the same as pressing the first choice: 1 for yes, and 1 for quit
  // below.
  EXPECT_EQ(ShowYesNoDialog("t", "", "y", "n"), 1);
  EXPECT_EQ(ShowExitDialog("t", "", "q", "r", "c"), 1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(DialogsTest, OkAndYesNoTexts) {
  act = [](TForm& f) {
    auto& d = dynamic_cast<TDialog1Button&>(f);
    // An empty title falls back to the application title, and an empty caption to "OK".
    EXPECT_EQ(d.FormCaption, "Game");
    // Each "%%%n" ends a line, so the two in a row after B leave an empty line between B and the
    // expanded title.
    EXPECT_EQ(d.Memo1, (std::vector<std::string>{"A", "B", "", "Game!"}));
    EXPECT_EQ(d.Button1, "OK");
    d.Button1Click();
    EXPECT_TRUE(d.Closed());
  };
  ShowOkDialog("", "A%%%nB%%%n%%%n%%%app!", "");
  act = [](TForm& f) {
    auto& d = dynamic_cast<TDialog2Button&>(f);
    EXPECT_EQ(d.FormCaption, "[Game]");
    EXPECT_EQ(d.Button1, "Yes");
    EXPECT_EQ(d.Button2, "No");
    d.Button1Click();
  };
  EXPECT_EQ(ShowYesNoDialog("[%%%app]", "m", "", ""), 1);
  act = [](TForm& f) {
    auto& d = dynamic_cast<TDialog2Button&>(f);
    EXPECT_EQ(d.Button1, "Y");
    EXPECT_EQ(d.Button2, "N");
    d.Button2Click();
  };
  EXPECT_EQ(ShowYesNoDialog("", "m", "Y", "N"), 0);
  act = [](TForm& f) { f.CloseByWindow(); };
  EXPECT_EQ(ShowYesNoDialog("", "m", "Y", "N"), 0);  // closing the window is No
  EXPECT_EQ(shown.size(), 4u);
}

TEST_F(DialogsTest, ExitDialogCaptionsAndAnswers) {
  TExitDialog fresh;
  EXPECT_EQ(fresh.FormCaption, S(u8"終了しますか？"));
  EXPECT_EQ(fresh.Button1, S(u8"タイトルに戻る"));
  EXPECT_EQ(fresh.Button2, S(u8"キャンセル"));
  EXPECT_EQ(fresh.Button3, S(u8"ゲームの終了"));

  struct Case {
    const char* quit;
    const char* ret;
    const char* cancel;
    // Number of the button to press, with 0 for closing the window. Quit (3) answers 1, return (1)
    // answers 0, and both cancel (2) and closing answer -1.
    int press;
    int32_t want;
  };
  Case cases[] = {
      {"Q", "R", "C", 3, 1}, {"Q", "R", "C", 1, 0}, {"", "", "", 2, -1}, {"", "", "", 0, -1}};
  for (const auto& c : cases) {
    act = [&](TForm& f) {
      auto& d = dynamic_cast<TExitDialog&>(f);
      // The first argument lands on Button3, the second on Button1 and the third on Button2. Empty
      // arguments give the English defaults, not the Japanese captions a fresh form carries.
      EXPECT_EQ(d.Button3, *c.quit ? c.quit : "Yes");
      EXPECT_EQ(d.Button1, *c.ret ? c.ret : "No");
      EXPECT_EQ(d.Button2, *c.cancel ? c.cancel : "Cancel");
      EXPECT_EQ(d.FormCaption, "Game");
      if (c.press == 1) d.Button1Click();
      if (c.press == 2) d.Button2Click();
      if (c.press == 3) d.Button3Click();
      if (c.press == 0) d.CloseByWindow();
    };
    EXPECT_EQ(ShowExitDialog("", "x", c.quit, c.ret, c.cancel), c.want);
  }
  // "%%%n" becomes LF CR here; every kind of break shows as one.
  EXPECT_EQ(ExitBoxText("%%%app%%%nB"), "Game\n\rB");
  // A CR and LF side by side make one break in either order, but two LFs make two. The text ends
  // on a break, so the last empty string is the line after it.
  EXPECT_EQ(DisplayLines("A\n\rB\r\nC\nD\n\n"),
            (std::vector<std::string>{"A", "B", "C", "D", "", ""}));
}

// With an answerer set no box is shown: each reaches it with its expanded lines and
// its buttons' captions, and the button it presses is the box's answer.
TEST_F(DialogsTest, AnAnswererTakesEveryBoxInsteadOfShowingIt) {
  std::vector<TUnattendedBox> met;
  // Index into the box's Buttons, captured by reference so that one answerer serves each case. The
  // index is not the answer: for the exit box 0, 1 and 2 become 1, 0 and -1.
  size_t press = 0;
  TScopedOverride answerer = OverrideBoxAnswerer([&](const TUnattendedBox& box) {
    met.push_back(box);
    return press;
  });
  using K = TUnattendedBox;
  using L = std::vector<std::string>;
  struct Case {
    const char* what;
    size_t press;
    std::function<int32_t()> show;
    int32_t want;
    K::TKind kind;
    L lines, buttons;
  };
  // The comma expression in the first row supplies a 0 to compare, as a message box has no answer
  // of its own.
  const Case cases[] = {
      {"message", 0, [] { return ShowOkDialog("t", "A%%%n%%%app", ""), 0; }, 0, K::Message,
       L{"A", "Game"}, L{"OK"}},
      {"question, yes", 0, [] { return ShowYesNoDialog("t", "m", "Y", "N"); }, 1, K::Question,
       L{"m"}, L{"Y", "N"}},
      {"question, no", 1, [] { return ShowYesNoDialog("", "m", "", ""); }, 0, K::Question, L{"m"},
       L{"Yes", "No"}},
      {"exit, quit", 0, [] { return ShowExitDialog("", "x%%%ny", "Q", "R", "C"); }, 1, K::Exit,
       L{"x", "y"}, L{"Q", "R", "C"}},
      {"exit, return", 1, [] { return ShowExitDialog("", "x", "", "", ""); }, 0, K::Exit, L{"x"},
       L{"Yes", "No", "Cancel"}},
      {"exit, cancel", 2, [] { return ShowExitDialog("", "x", "Q", "R", "C"); }, -1, K::Exit,
       L{"x"}, L{"Q", "R", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    met.clear();
    press = c.press;
    EXPECT_EQ(c.show(), c.want);
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0].Kind, c.kind);
    EXPECT_EQ(met[0].Lines, c.lines);
    EXPECT_EQ(met[0].Buttons, c.buttons);
  }
  // An empty message still shows nothing and answers yes.
  met.clear();
  // Button 1 would mean No, so the answer of 1 below shows that the answerer was not asked.
  press = 1;
  EXPECT_EQ(ShowYesNoDialog("", "", "Y", "N"), 1);
  EXPECT_TRUE(met.empty());
  EXPECT_TRUE(shown.empty());
}

TEST_F(DialogsTest, TextInputLimitAndForbiddenCharacters) {
  // One kana takes two bytes and the limit counts bytes: eight of them fill 16 exactly, while nine
  // make 18 and are refused.
  const std::string two = S(u8"あ");
  std::string eight, nine;
  for (int i = 0; i < 8; ++i) eight += two;
  nine = eight + two;
  struct Case {
    std::string entry;
    int32_t limit;
    bool unmappable;
    std::string refusal;
  };
  Case cases[] = {
      {eight, 16, false, ""},
      {nine, 16, false, S(u8"最大16文字(2バイト文字は8文字)までです。")},
      {std::string(5000, 'x'), -1, false, ""},
      {std::string(5000, 'x'), -7, false, ""},  // any negative limit is none
      {"", 0, false, ""},
      {"a", 0, false, S(u8"最大0文字(2バイト文字は0文字)までです。")},
      {"a,b", -1, false, S(u8"使用禁止文字が含まれています。")},
      {S(u8"a，b"), -1, false, ""},  // the full-width comma is fine
      {S(u8"ソ表"), -1, false, ""},  // trail bytes 0x5C are not backslashes
      {"a\"", -1, false, S(u8"使用禁止文字が含まれています。")},
      {"{x}", -1, false, S(u8"使用禁止文字が含まれています。")},
      {"a\\", -1, false, S(u8"使用禁止文字が含まれています。")},
      {"a\tb", -1, false, S(u8"使用禁止文字が含まれています。")},
      {"a?b", -1, true, S(u8"使用禁止文字が含まれています。")},  // no Shift-JIS form
  };
  for (const auto& c : cases) {
    TTextInputDlg d;
    d.MaxLength = c.limit;
    d.Edit1 = c.entry;
    d.Edit1Unmappable = c.unmappable;
    // An empty string means that the entry is accepted; otherwise the result is the message to
    // show.
    EXPECT_EQ(d.CheckEntry(), c.refusal) << SjisToUtf8(c.entry) << " " << c.limit;
  }
  TTextInputDlg noted;
  noted.MaxLength = 16;
  noted.FormShow();
  // This note has a full-width ２ before バイト where the refusal has a plain 2, so the two texts
  // cannot share one constant.
  EXPECT_EQ(noted.Label4, S(u8"最大16文字(２バイト文字は8文字)までです。"));
  noted.MaxLength = -1;
  noted.FormShow();
  EXPECT_EQ(noted.Label4, "");
}

TEST_F(DialogsTest, TextDialogExecute) {
  TVekTextDialog dlg;
  EXPECT_EQ(dlg.Title, S(u8"テキスト入力ダイアログ"));
  EXPECT_EQ(dlg.Prompt, S(u8"入力してください。"));
  EXPECT_EQ(dlg.MaxLength, -1);
  dlg.SetTitle("T");
  dlg.SetPrompt("P");
  dlg.SetText("preset");
  dlg.SetMaxLength(4);
  // Each refused press opens a one-button box inside this callback, and the runner collects its
  // message. With a limit of 4, "preset" is too long, "a," fits but holds a comma, and "name" fits
  // exactly.
  act = [](TForm& f) {
    auto& d = dynamic_cast<TTextInputDlg&>(f);
    EXPECT_EQ(d.FormCaption, "T");
    EXPECT_EQ(d.GroupBox1, "T");
    EXPECT_EQ(d.Label1, "P");
    EXPECT_EQ(d.Edit1, "preset");
    d.Button1Click();  // six bytes: refused, stays open
    EXPECT_FALSE(d.Closed());
    d.Edit1 = "a,";
    d.Button1Click();
    EXPECT_FALSE(d.Closed());
    d.Edit1 = "name";
    d.Button1Click();
    EXPECT_TRUE(d.Closed());
  };
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.Text, "name");
  EXPECT_EQ(okMessages, (std::vector<std::string>{S(u8"最大4文字(2バイト文字は2文字)までです。"),
                                                  S(u8"使用禁止文字が含まれています。")}));
  act = [](TForm& f) {
    auto& d = dynamic_cast<TTextInputDlg&>(f);
    // Too long and with a comma as well: cancelling runs neither check, so no further message
    // appears.
    d.Edit1 = "typed,";
    d.Button2Click();
  };
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.Text, "typed,");  // the entry is kept after a cancel
  dlg.Reset();
  EXPECT_EQ(dlg.Text, "");
  EXPECT_EQ(dlg.Title, S(u8"テキスト入力ダイアログ"));
}

TEST_F(DialogsTest, TextDialogSavedState) {
  TVekTextDialog a;
  a.SetTitle(S(u8"名前"));
  a.SetText("x");
  a.SetMaxLength(-5);
  TMemoryStream s;
  a.SaveState(&s);
  // Each string is a two-byte length and its bytes: 4 for the title, 18 for the nine characters of
  // the default prompt, 1 for the text. The limit takes the last 4, which makes 31.
  EXPECT_EQ(s.Size(), 2 + 4 + 2 + 18 + 2 + 1 + 4);
  s.SetPosition(0);
  TVekTextDialog b;
  b.LoadState(&s);
  EXPECT_EQ(b.Title, a.Title);
  EXPECT_EQ(b.Prompt, a.Prompt);
  EXPECT_EQ(b.Text, "x");
  EXPECT_EQ(b.MaxLength, -5);
  b.LoadState(nullptr);
  a.SaveState(nullptr);
  // Dropping two bytes cuts into the limit, the last field, after the strings have been read
  // whole. The title stays untouched only if nothing is assigned until the entire state is in.
  TMemoryStream cut(std::string_view(reinterpret_cast<const char*>(s.Memory()), s.Size() - 2));
  TVekTextDialog c;
  EXPECT_THROW(c.LoadState(&cut), EStreamError);
  EXPECT_EQ(c.Title, S(u8"テキスト入力ダイアログ"));  // untouched by the short read
}
