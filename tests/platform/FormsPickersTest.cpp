// The file, font and colour pickers answered as a player would, without a display,
// and a look at two of them drawn.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>

#include "platform/Forms.h"
#include "platform/GlyphRaster.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

// Text handed to the pickers goes through here to become Shift-JIS, while the answer words and the
// report lines below are compared as plain UTF-8 literals.
std::string U(const char8_t* s) {
  return Sjis(s);
}

// Answers every form shown with the next words in the queue; a function of the report
// so far may give them instead, to act on what a form lists.
class TAnswers {
 public:
  TAnswers() {
    // The callback holds this object's address, and every form shown while it is installed draws
    // on the same queue. A form opened from inside another therefore takes the next words, and the
    // outer form goes on with what is left.
    runner_ = OverrideModalRunner([this](TForm& form) {
      RunFormByActions(
          form,
          [this](TFormAction& a) {
            // With no words left the form gets no further action and ends as by its close box, so
            // a short queue cannot hang a test.
            if (words.empty()) return false;
            std::string w = words.front();
            words.pop_front();
            // A word such as "?family" calls decide("family") only when its turn comes, after the
            // form has reported its rows. A test that queues such a word must set decide first.
            if (w.rfind("?", 0) == 0) w = decide(w.substr(1));
            EXPECT_TRUE(ParseFormAction(w, a)) << w;
            return true;
          },
          [this](std::string_view line) { report.emplace_back(line); });
    });
  }
  std::deque<std::string> words;
  std::vector<std::string> report;
  std::function<std::string(const std::string&)> decide;

  // The rows a form listed for a control, in order.
  std::vector<std::string> Rows(const std::string& form, const std::string& control) const {
    // A line "form 開く FileList 1: sub/" gives "sub/": everything after the first ": ". Rows
    // reported again after a change are appended, so the result can hold several listings in a
    // row.
    std::vector<std::string> rows;
    std::string prefix = "form " + form + " " + control + " ";
    for (const auto& l : report)
      if (l.rfind(prefix, 0) == 0) rows.push_back(l.substr(l.find(": ") + 2));
    return rows;
  }
  bool Said(const std::string& line) const {
    return std::find(report.begin(), report.end(), line) != report.end();
  }

 private:
  // Declared last, so it is destroyed first, before the queue, report and decide that its callback
  // uses.
  TScopedOverride runner_;
};

void Touch(const fs::path& p) {
  std::ofstream(p) << "x";
}

std::vector<TFileFilter> TextFilters() {
  return {{U(u8"テキストファイル"), "*.txt"}, {U(u8"全てのファイル"), "*.*"}};
}

class FilePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "sub");
    // The names probe the filter: an upper-case extension that must still match *.txt, a log that
    // must not, a dot file that must stay out of the list, and a file seen only after entering
    // sub.
    for (const char* n : {"a.txt", "B.TXT", "c.log", ".hidden.txt", "sub/d.txt"}) Touch(dir / n);
  }
  TTempFolder dir{"picker"};
};

}  // namespace

TEST_F(FilePicker, OpenListsFoldersThenMatchingFilesAndEntersFolders) {
  TAnswers answers;
  // Row 1 is first "sub/". Inside that folder row 0 is ".." again, so the same number now means
  // d.txt.
  answers.words = {"double FileList 1", "select FileList 1", "click 開く"};
  fs::path file = dir.Path();
  ASSERT_TRUE(ChooseOpenFile(U(u8"開く"), TextFilters(), file));
  EXPECT_EQ(file, dir / "sub" / "d.txt");
  auto rows = answers.Rows("開く", "FileList");
  // Shown when the picker opened (the folder), then after each drawing is not repeated.
  ASSERT_GE(rows.size(), 4u);
  // Only the first four rows are compared, because the listing of sub follows them in the report.
  // B.TXT stands before a.txt, and .hidden.txt is absent.
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4),
            (std::vector<std::string>{"..", "sub/", "B.TXT", "a.txt"}));
}

TEST_F(FilePicker, FilterChangeAndCancel) {
  {
    TAnswers answers;
    // Under *.txt the rows end at 3, so the first select is refused and reported, and the queue
    // moves on. Filter 1 adds c.log as row 4, and the same word then succeeds.
    answers.words = {"select FileList 4", "choose FilterBox 1", "select FileList 4", "click 開く"};
    fs::path file = dir.Path();
    EXPECT_TRUE(ChooseOpenFile(U(u8"開く"), TextFilters(), file));
    EXPECT_EQ(file, dir / "c.log");
    EXPECT_TRUE(answers.Said("form 開く: cannot select FileList 4"));
  }
  TAnswers answers;
  answers.words = {"click キャンセル"};
  fs::path file = dir / "a.txt";
  EXPECT_FALSE(ChooseOpenFile(U(u8"開く"), TextFilters(), file));
  EXPECT_EQ(file, dir / "a.txt");
  // The picker opened on the file's folder with its name filled in.
  EXPECT_NE(answers.report[0].find("FileName=a.txt"), std::string::npos) << answers.report[0];
}

TEST_F(FilePicker, SaveAddsTheDefaultExtensionAndATypedFolderIsEntered) {
  // A bare name gains .txt and x.dat keeps its own extension. In the last case the first save only
  // enters sub; typing appends to a field, so ending at new.txt also shows that the name box no
  // longer held "sub".
  struct Case {
    std::vector<std::string> words;
    fs::path expected;
  } cases[] = {
      {{"type FileName memo", "click 保存"}, dir / "memo.txt"},
      {{"type FileName x.dat", "click 保存"}, dir / "x.dat"},
      {{"type FileName sub", "click 保存", "type FileName new", "click 保存"},
       dir / "sub" / "new.txt"},
  };
  for (const auto& c : cases) {
    TAnswers answers;
    answers.words.assign(c.words.begin(), c.words.end());
    fs::path file = dir.Path();
    EXPECT_TRUE(ChooseSaveFile(U(u8"保存"), TextFilters(), ".txt", file)) << c.words[0];
    EXPECT_EQ(file, c.expected) << c.words[0];
  }
}

TEST_F(FilePicker, OpeningAMissingFileStaysOpen) {
  TAnswers answers;
  // The cancel word can only be consumed if the first click left the form open, which is what the
  // report check below relies on.
  answers.words = {"type FileName none.txt", "click 開く", "click キャンセル"};
  fs::path file = dir.Path();
  EXPECT_FALSE(ChooseOpenFile(U(u8"開く"), TextFilters(), file));
  EXPECT_TRUE(answers.Said("form 開く: click キャンセル"));
}

// Families with Japanese glyphs come first; the colour button opens the colour picker
// inside the font picker.
TEST(FontPicker, ChoosesFamilySizeStyleAndColour) {
  TAnswers answers;
  std::string first;
  // The colour button's handler shows the colour picker at once, so the three set words and the
  // first OK go to it. The second OK closes the font picker.
  answers.words = {"?family",     "?size",       "check BoldBox", "click 色の設定", "set Red 255",
                   "set Green 0", "set Blue 16", "click OK",      "click OK"};
  answers.decide = [&](const std::string& what) {
    auto rows = answers.Rows("フォント", what == "family" ? "FontList" : "SizeBox");
    if (what == "family") {
      first = rows.empty() ? "" : rows[0];
      return std::string("select FontList ") + (rows.size() > 1 ? "1" : "0");
    }
    return std::string("choose SizeBox 6");  // 8 9 10 11 12 14 [16]
  };
  TFontChoice font;
  font.Name = U(u8"ＭＳ ゴシック");
  ASSERT_TRUE(ChooseFont(font));
  EXPECT_FALSE(font.Name.empty());
  EXPECT_NE(font.Name, U(u8"ＭＳ ゴシック"));
  EXPECT_EQ(font.Points, 16);
  EXPECT_TRUE(font.Bold);
  EXPECT_FALSE(font.Italic);
  // Red 255, green 0 and blue 16 pack as 0xRRGGBB, giving 0xFF0010.
  EXPECT_EQ(font.Rgb, 0xFF0010u);
  // With the Japanese font the forms use installed, a Japanese family leads the list.
  if (!FormFontFile().empty()) {
    const std::vector<std::string> japanese = InstalledJapaneseFamilies();
    EXPECT_NE(std::find(japanese.begin(), japanese.end(), first), japanese.end()) << first;
  }
  EXPECT_TRUE(answers.Said("form 色の設定: set Red 255"));
}

TEST(ColorPicker, CancelKeepsTheColour) {
  TAnswers answers;
  answers.words = {"set Red 1", "click キャンセル"};
  // The opening line must show this value split up: 0x12 is 18, 0x34 is 52 and 0x56 is 86. It is
  // printed before Red is set to 1, and cancelling drops that change.
  uint32_t rgb = 0x123456;
  EXPECT_FALSE(ChooseColor(rgb));
  EXPECT_EQ(rgb, 0x123456u);
  ASSERT_FALSE(answers.report.empty());
  for (const char* shown : {"Red=18", "Green=52", "Blue=86", "#123456"})
    EXPECT_NE(answers.report[0].find(shown), std::string::npos) << answers.report[0];
}

TEST(Clipboard, HoldsTheTextAsUtf8) {
  ASSERT_TRUE(CopyTextToClipboard(U(u8"日本語 text")));
  char* text = SDL_GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "日本語 text");
  // SDL allocated this copy of the text, so it has to be released with SDL's own free.
  SDL_free(text);
  StopPlatform();
}

// The pickers as a player sees them.
TEST_F(FilePicker, LookedAt) {
  const fs::path filePicker = FreshScreenshot("file_picker.png");
  const fs::path fontPicker = FreshScreenshot("font_picker.png");
  // No TAnswers is installed here, so both pickers run in the real modal loop and this one hook
  // serves them in turn.
  auto hook = OverrideFormFrameHook([&](TFormSession& s) {
    if (s.Frame() != 2) return;
    auto rows = s.Rows("FileList");
    // Only the file picker has a FileList, and its temporary folder is never empty, so empty rows
    // mean the font picker is showing. Closing by the box afterwards makes both choosers return
    // false.
    EXPECT_TRUE(s.SaveScreenshot(rows.empty() ? fontPicker : filePicker));
    s.Act({TFormAction::CloseBox});
  });
  fs::path file = dir.Path();
  EXPECT_FALSE(ChooseOpenFile(U(u8"開く"), TextFilters(), file));
  TFontChoice font;
  EXPECT_FALSE(ChooseFont(font));
  hook.Restore();
  StopPlatform();
  EXPECT_TRUE(fs::exists(filePicker));
  EXPECT_TRUE(fs::exists(fontPicker));
}
