// The ground the in-game screens share: layout values, save-entry texts and dates,
// the quick-save ring, and the captured game frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "screens/QuickLoadFormLib.h"
#include "tests/screens/ScreenTestKit.h"

using namespace vek;
using namespace vek::test;

namespace {

std::vector<std::string> Items(std::initializer_list<const char*> l) {
  std::vector<std::string> v;
  for (const char* s : l) v.emplace_back(s);
  v.resize(std::max<size_t>(v.size(), 8));
  return v;
}

}  // namespace

TEST(ScreenLayoutValues, TheThreeSplittersDifferAsTheyShould) {
  // The menu's: lower-cased, spaces gone, quotes and brackets hold their commas.
  EXPECT_EQ(SplitMenuLayoutValues("Save.BMP, Over.bmp"), Items({"save.bmp", "over.bmp"}));
  EXPECT_EQ(SplitMenuLayoutValues("Script:\\cal,A=1"), Items({"script:\\cal", "a=1"}));
  EXPECT_EQ(SplitMenuLayoutValues("a,\"b,c\",(d,e)"), Items({"a", "\"b,c\"", "(d,e)"}));
  // The save screen's: case kept, spaces and tabs gone, "//" ends the value.
  EXPECT_EQ(SplitLayoutValues("Slot.b ,\t10 // note,x"), Items({"Slot.b", "10"}));
  EXPECT_EQ(SplitLayoutValues("a,,b"), Items({"a", "", "b"}));
  // The backlog's: every comma ends an item, empty items go, nothing is trimmed.
  EXPECT_EQ(SplitLogLayoutValues(" 10,,20 ,\"x,y\""), Items({" 10", "20 ", "\"x", "y\""}));
  EXPECT_EQ(SplitLogLayoutValues(""), Items({}));
  // Every splitter pads to 8 and keeps more.
  EXPECT_EQ(SplitLayoutValues("1,2,3,4,5,6,7,8,9").size(), 9u);
}

TEST(ScreenLayoutValues, IntegersAreDecimalOrDollarHex) {
  EXPECT_EQ(LayoutInt("42"), 42);
  EXPECT_EQ(LayoutInt("$FF"), 255);
  EXPECT_EQ(LayoutInt("-7"), -7);
  EXPECT_EQ(LayoutInt(""), 0);
  EXPECT_EQ(LayoutInt("x", 5), 5);
  EXPECT_EQ(static_cast<uint32_t>(LayoutInt64("$80000000")), 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(LayoutInt64("4278190080")), 0xFF000000u);
}

TEST(SaveEntryText, DatesDecodeFromDaysSince1899) {
  struct Case {
    double stamp;
    TSaveTime want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {45000.5, {2023, 3, 15, 12, 0, 0}},
      {45364.4375, {2024, 3, 13, 10, 30, 0}},
      {0, {1899, 12, 30, 0, 0, 0}},
      {1.0 / 86400 * 59.9996, {1899, 12, 30, 0, 1, 0}},  // rounded to the millisecond first
      {-1.25, {1899, 12, 29, 6, 0, 0}},                  // the day toward zero, the time's size
      {nan, {1899, 12, 30, 0, 0, 0}},
      {inf, {1899, 12, 30, 0, 0, 0}},
      {-inf, {1899, 12, 30, 0, 0, 0}},
      {1e300, {1899, 12, 30, 0, 0, 0}},
      {2958465.75, {9999, 12, 31, 18, 0, 0}},
      {2958466.0, {1899, 12, 30, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeSaveTime(c.stamp), c.want) << c.stamp;
}

TEST(SaveEntryText, EveryPlaceholderIgnoringCase) {
  TSaveEntryHeader h;
  h.Read = true;
  h.Time = 45364.4375 + 5.0 / 86400;  // 2024-03-13 10:30:05
  h.Titles = {Sjis(u8"第一章"), "B", "C", "D"};
  h.Excerpt = Sjis(u8"灯台の灯");
  const std::string t = FormatSaveEntryText(
      "%%%NO|%%%yy|%%%4Y|%%%mm|%%%dd|%%%hh|%%%nn|%%%ss|%%%name0|%%%Name3|%%%text|%%%no", 12, &h);
  EXPECT_EQ(t, Sjis(u8"12|24|2024|03|13|10|30|05|第一章|D|灯台の灯|12"));
  // Without a header only the number is filled in; a negative number leaves it.
  EXPECT_EQ(FormatSaveEntryText("%%%no %%%yy", 3, nullptr), "3 %%%yy");
  EXPECT_EQ(FormatSaveEntryText("%%%no %%%yy", -1, &h), "%%%no 24");
  // A header that did not read shows the zero date.
  TSaveEntryHeader none;
  EXPECT_EQ(FormatSaveEntryText("%%%4y/%%%mm/%%%dd %%%name0.", -1, &none), "1899/12/30 .");
}

TEST(QuickSaveRing, NextSlot) {
  struct Case {
    const char* what;
    int32_t count;
    std::vector<std::pair<int, double>> saves;  // slot, stamp (NaN: a damaged file)
    std::string want;
  };
  const double bad = std::numeric_limits<double>::quiet_NaN();
  const double ten = 45000 + 10.0 / 24, nine = 45000 + 9.0 / 24, eleven = 45000 + 11.0 / 24;
  const Case cases[] = {
      {"first missing", 3, {{0, ten}, {2, ten}}, "QuickSaveData1.svd"},
      {"all there: the oldest", 3, {{0, ten}, {1, nine}, {2, eleven}}, "QuickSaveData1.svd"},
      {"equal stamps: the lower", 3, {{0, ten}, {1, ten}, {2, ten}}, "QuickSaveData0.svd"},
      {"damaged never chosen", 2, {{0, bad}, {1, eleven}}, "QuickSaveData1.svd"},
      {"all damaged", 2, {{0, bad}, {1, bad}}, ""},
      {"count 0", 0, {}, ""},
      {"count held to 256", 100000, {}, "QuickSaveData0.svd"},
  };
  for (const Case& c : cases) {
    TScreenGame g;
    Settings().QuickSaveCount = c.count;
    for (auto [slot, stamp] : c.saves) {
      const std::string name = QuickSaveName(slot);
      if (std::isnan(stamp)) {
        std::filesystem::create_directories(g.Game().Folder() / "SaveData");
        g.Write("SaveData\\" + name, "not a save");
      } else {
        ASSERT_TRUE(g.MakeSave(name, stamp));
      }
    }
    ForgetDiskListings();
    EXPECT_EQ(QuickSaveNextSlot(), c.want) << c.what;
    EXPECT_EQ(AnyQuickSaveExists(), !c.saves.empty()) << c.what;
  }
  EXPECT_EQ(QuickSaveCount(), 0);  // the settings were put back
}

TEST(QuickSaveRing, TheUnnumberedFileCountsAsAQuickSave) {
  TScreenGame g;
  EXPECT_FALSE(AnyQuickSaveExists());
  ASSERT_TRUE(g.MakeSave("QuickSaveData.svd", 45000));
  ForgetDiskListings();
  EXPECT_TRUE(AnyQuickSaveExists());
}

// "QuickSaveCount" 0 is a game without quick saves: with saves on the disk, nothing is
// offered to load (the menu's button stays locked, no form opens) and no slot is named.
TEST(QuickSaveRing, CountZeroSwitchesQuickSavesOff) {
  TScreenGame g;
  ASSERT_TRUE(g.MakeSave("QuickSaveData.svd", 45000));
  ASSERT_TRUE(g.MakeSave("QuickSaveData0.svd", 45000));
  ForgetDiskListings();
  Settings().QuickSaveCount = 0;
  int forms = 0;
  auto runner = OverrideModalRunner([&](TForm&) { ++forms; });
  EXPECT_FALSE(QuickSavesOn());
  EXPECT_FALSE(AnyQuickSaveExists());
  EXPECT_EQ(QuickSaveNextSlot(), "");
  EXPECT_EQ(ChooseQuickSave(), "");
  EXPECT_EQ(forms, 0);
  Settings().QuickSaveCount = 1;
  EXPECT_TRUE(QuickSavesOn());
  EXPECT_TRUE(AnyQuickSaveExists());
  EXPECT_EQ(ChooseQuickSave(), "");  // cancelled
  EXPECT_EQ(forms, 1);
}

TEST(ScreenContext, TheCaptureIsTheSceneMadeOpaqueAndDarkened) {
  TScreenGame g;
  g.WritePicture("bg.bmp", 800, 600, 0xFF40C080);
  ASSERT_TRUE(
      g.Start("@@TOP\r\n\\gvar,img,bg\r\n\\scp,bg\\l,\"bg.bmp\"\\p,0,0,0,0\\a,255,0\\e\r\n"
              "\\wait,100000\r\n"));
  for (int i = 0; i < 3; ++i) g.RunScript();
  ASSERT_FALSE(ErrorFlag()) << SjisToUtf8(ErrorList().Text());
  auto plain = g.Context().CaptureFrame(0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Row(300)[400], 0xFF40C080u);
  auto dark = g.Context().CaptureFrame(0x80000000u);
  ASSERT_TRUE(dark);
  const uint32_t p = dark->Row(300)[400];
  EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 0xC0 / 2, 2);
  // Queued behind everything and rendered over black, it is the darkened scene.
  g.Context().Bands()->Reset();
  g.Context().QueueCapture(*dark);
  g.Context().Render();
  const uint32_t shown = g.Pixel(400, 300);
  EXPECT_GT(shown >> 8 & 0xFF, 0x30u);
  EXPECT_LE(shown >> 8 & 0xFF, p >> 8 & 0xFF);
  EXPECT_LT(shown >> 16 & 0xFF, shown >> 8 & 0xFF);
}
