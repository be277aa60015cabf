// The quick-load form: its list from the quick-save ring and the layout's templates,
// its handlers, and its view pressed by captions through the modal loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/Window.h"
#include "screens/QuickLoadFormLib.h"
#include "tests/screens/ScreenTestKit.h"

using namespace vek;
using namespace vek::test;

namespace {

// Stamps count days, with the time of day as the fraction: 10.0 / 24 past day 45000 is 10:00,
// which the expected rows show as "10:00". The floating-point 10.0 matters, since 10 / 24 in
// integers is 0.
const double kTen = 45000 + 10.0 / 24, kNine = 45000 + 9.0 / 24, kEleven = 45000 + 11.0 / 24;
// Marks a slot whose file is to be damaged. NaN equals nothing, itself included, so Prepare finds
// it with std::isnan and never passes it to MakeSave as a stamp.
const double kDamaged = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> Sjis(std::initializer_list<const char*> utf8) {
  std::vector<std::string> v;
  for (const char* s : utf8) v.push_back(Utf8ToSjis(s));
  return v;
}

// The two templates differ on purpose. "%%%NO" and "%%%no" must both give the row's number, and
// "%%%4y" in the empty template shows the year of a zero date, 1899, for an entry without a usable
// save.
const std::vector<std::string> kLayout = {
    "FormCaption=クイック", "OkButton=読む", "CancelButton=やめる",
    "FileExistsText=%%%NO %%%hh:%%%nn %%%name0", "FileEmptyText=%%%no ---- %%%4y"};

// A game with the layout (none when empty) and the quick saves given (slot, stamp,
// first title).
void Prepare(TScreenGame& g, int32_t count, const std::vector<std::string>& layout,
             const std::vector<std::tuple<int, double, std::string>>& saves) {
  Settings().QuickSaveCount = count;
  if (!layout.empty()) g.WriteLayout("System\\QuickSaveLoad\\Layout.dat", layout);
  // A failed ASSERT returns from this helper only, and the calling test runs on.
  ASSERT_TRUE(g.Start());
  for (const auto& [slot, stamp, title] : saves) {
    if (std::isnan(stamp))
      g.Write("SaveData\\" + QuickSaveName(slot), "not a save");
    else
      ASSERT_TRUE(g.MakeSave(QuickSaveName(slot), stamp, {title}));
  }
  // The saves were written after the game started, so remembered folder listings are dropped
  // before a form looks for them.
  ForgetDiskListings();
}

}  // namespace

TEST(QuickLoadForm, ListsNewestFirstNumberedAfterSorting) {
  struct Case {
    const char* what;
    int32_t count;
    bool layout;
    std::vector<std::tuple<int, double, std::string>> saves;
    std::vector<std::string> files, rows;
  };
  // In the first case slot 2 (11:00) comes before slot 0 (10:00) and slot 1 (09:00), and its title
  // "C%%%no" ends as "C1": the number goes in after the sorting and after the title. The damaged
  // slot 3 and the missing slot 4 close the list with empty file names but still take numbers 4
  // and 5. In the second case the saves are written in the order 2, 0, 1, yet equal stamps list by
  // slot.
  const Case cases[] = {
      {"the Part's three, a damaged one, a missing one",
       5,
       true,
       {{0, kTen, "A"}, {1, kNine, "B"}, {2, kEleven, "C%%%no"}, {3, kDamaged, ""}},
       {"QuickSaveData2.svd", "QuickSaveData0.svd", "QuickSaveData1.svd", "", ""},
       Sjis({"1 11:00 C1", "2 10:00 A", "3 09:00 B", "4 ---- 1899", "5 ---- 1899"})},
      {"equal stamps keep the first found",
       3,
       true,
       {{2, kTen, "X"}, {0, kTen, "Y"}, {1, kTen, "Z"}},
       {"QuickSaveData0.svd", "QuickSaveData1.svd", "QuickSaveData2.svd"},
       Sjis({"1 10:00 Y", "2 10:00 Z", "3 10:00 X"})},
      {"no layout: an empty list", 3, false, {{0, kTen, "A"}}, {}, {}},
      {"count 0", 0, true, {{0, kTen, "A"}}, {}, {}},
  };
  for (const Case& c : cases) {
    TScreenGame g;
    Prepare(g, c.count, c.layout ? kLayout : std::vector<std::string>{}, c.saves);
    // The constructor alone builds the list, so settings, layout and saves must be in place before
    // this line.
    TQuickLoadForm f;
    EXPECT_EQ(f.FileNames, c.files) << c.what;
    EXPECT_EQ(f.FileListBox, c.rows) << c.what;
    EXPECT_EQ(f.FileListBoxIndex, -1) << c.what;
    EXPECT_FALSE(f.OkButtonEnabled) << c.what;
    EXPECT_EQ(f.Caption(), Utf8ToSjis(c.layout ? "クイック" : "クイックロード")) << c.what;
    EXPECT_EQ(f.OkButton, Utf8ToSjis(c.layout ? "読む" : "ロードする")) << c.what;
    EXPECT_EQ(f.CancelButton, Utf8ToSjis(c.layout ? "やめる" : "キャンセル")) << c.what;
  }
  // "QuickSaveCount" is held to 256 entries.
  TScreenGame g;
  Prepare(g, 100000, kLayout, {});
  TQuickLoadForm f;
  EXPECT_EQ(f.FileListBox.size(), 256u);
}

TEST(QuickLoadForm, ChoosingAnEntry) {
  TScreenGame g;
  Prepare(g, 3, kLayout, {{0, kTen, "A"}, {2, kEleven, "C"}});
  TQuickLoadForm f;
  // Slot 2 is the newest and slot 0 follows; slot 1 has no save, so its name is empty and it
  // stands last, at index 2.
  ASSERT_EQ(f.FileNames,
            (std::vector<std::string>{"QuickSaveData2.svd", "QuickSaveData0.svd", ""}));
  // An entry without a file leaves OK disabled, and OK does nothing.
  f.FileListBoxIndex = 2;
  f.FileListBoxClick();
  EXPECT_FALSE(f.OkButtonEnabled);
  // Called directly, past the disabled button: the handler itself must refuse an entry without a
  // file.
  f.OkButtonClick();
  EXPECT_FALSE(f.Closed());
  // A press below the entries unselects; OK then chooses nothing.
  f.FileListBoxIndex = 1;
  f.FileListBoxClick();
  EXPECT_TRUE(f.OkButtonEnabled);
  EXPECT_EQ(f.GetSelectedFile(), "QuickSaveData0.svd");
  f.FileListBoxMouseDown();
  EXPECT_EQ(f.FileListBoxIndex, -1);
  f.OkButtonClick();
  EXPECT_FALSE(f.Closed());
  EXPECT_TRUE(f.ChosenFile.empty());
  f.FileListBoxIndex = 0;
  // No FileListBoxClick comes first here: OK takes its file from the index as it stands.
  f.OkButtonClick();
  EXPECT_TRUE(f.Closed());
  EXPECT_EQ(f.ChosenFile, "QuickSaveData2.svd");

  TQuickLoadForm cancelled;
  // An entry with a file is selected first, so the empty ChosenFile shows that cancelling discards
  // the selection.
  cancelled.FileListBoxIndex = 0;
  cancelled.CancelButtonClick();
  EXPECT_TRUE(cancelled.Closed());
  EXPECT_TRUE(cancelled.ChosenFile.empty());
}

// The view: pressed by captions and rows as a player would, in the modal loop.
TEST(QuickLoadForm, ViewChoosesByButtonDoubleClickOrCancels) {
  TScreenGame g;
  Prepare(g, 3,
          {"OkButton=読む", "CancelButton=やめる", "FileExistsText=%%%no %%%name0",
           "FileEmptyText=%%%no -"},
          {{0, kTen, "A"}, {1, kEleven, "B"}});
  const std::string ok = Utf8ToSjis("読む"), cancel = Utf8ToSjis("やめる");
  std::vector<std::string> rows;
  // Each flag starts as the opposite of what is expected below, so a step that never runs fails
  // the test.
  bool okAtFirst = true, okOnEmpty = true, okOnFile = false;
  {
    // The steps are set up before ChooseQuickSave, because that call does not return until the
    // form closes. Rows count from 0: B of slot 1 (11:00), A of slot 0 (10:00), then the empty
    // slot 2. Row 1 is therefore "QuickSaveData0.svd".
    TFormSteps steps({
        [&](TFormSession& s) {
          rows = s.Rows("FileListBox");
          okAtFirst = s.IsEnabled(ok);
          EXPECT_TRUE(s.SelectRow("FileListBox", 2));
        },
        [&](TFormSession& s) {
          okOnEmpty = s.IsEnabled(ok);
          EXPECT_TRUE(s.SelectRow("FileListBox", 1));
        },
        [&](TFormSession& s) {
          okOnFile = s.IsEnabled(ok);
          EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("quick_load.png")));
          EXPECT_TRUE(s.ClickButton(ok));
        },
    });
    EXPECT_EQ(ChooseQuickSave(), "QuickSaveData0.svd");
    EXPECT_EQ(steps.Done(), 3u);
    EXPECT_FALSE(steps.Stuck());
  }
  EXPECT_EQ(rows, Sjis({"1 B", "2 A", "3 -"}));
  EXPECT_FALSE(okAtFirst);
  EXPECT_FALSE(okOnEmpty);
  EXPECT_TRUE(okOnFile);
  {
    TFormSteps steps({[&](TFormSession& s) { EXPECT_TRUE(s.DoubleClickRow("FileListBox", 0)); }});
    EXPECT_EQ(ChooseQuickSave(), "QuickSaveData1.svd");
    EXPECT_FALSE(steps.Stuck());
  }
  {
    TFormSteps steps({[&](TFormSession& s) { EXPECT_TRUE(s.SelectRow("FileListBox", 0)); },
                      [&](TFormSession& s) { EXPECT_TRUE(s.ClickButton(cancel)); }});
    EXPECT_EQ(ChooseQuickSave(), "");
    EXPECT_EQ(steps.Done(), 2u);
  }
  StopPlatform();
}

// The demo's templates with the longest excerpt a save keeps (30 two-byte characters):
// every row shows whole inside the list, none cut at its edge.
TEST(QuickLoadForm, RowsOfTheLongestExcerptShowWhole) {
  TScreenGame g;
  // This text has 33 characters, three more than a save keeps, so the excerpt in each row ends
  // after the 30th.
  const std::string longest = "灯台守の手紙を読む夜、海は静かに光り続けていた。遠い島の鐘が鳴る。";
  Prepare(g, 8,
          {"FileExistsText=%%%no.  %%%4y/%%%mm/%%%dd %%%hh:%%%nn:%%%ss  %%%text",
           "FileEmptyText=%%%no.  ----/--/-- --:--:--  （空き）"},
          {});
  for (int slot = 0; slot < 8; ++slot)
    ASSERT_TRUE(g.MakeSave(QuickSaveName(slot), kTen + slot, {}, longest));
  // Prepare was given no saves and dropped the listings before these eight were written, so they
  // must be dropped again.
  ForgetDiskListings();
  std::vector<std::string> rows, shown;
  {
    TFormSteps steps({[&](TFormSession& s) {
      rows = s.Rows("FileListBox");
      shown = s.ShownLines();
      EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("quick_load_long_rows.png")));
      EXPECT_TRUE(s.Act({TFormAction::CloseBox}));
    }});
    EXPECT_EQ(ChooseQuickSave(), "");
    EXPECT_FALSE(steps.Stuck());
  }
  ASSERT_EQ(rows.size(), 8u);
  // "1.  yyyy/mm/dd hh:nn:ss  " and the excerpt's 30 characters, 3 bytes each in UTF-8.
  EXPECT_EQ(SjisToUtf8(rows[0]).size(), 25u + 30 * 3);
  // The whole row must equal a line as shown; one cut at the list's edge would match none.
  for (const std::string& row : rows)
    EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << SjisToUtf8(row);
  StopPlatform();
}
