// The save and load screens: the layout, pages of slots with their texts, thumbnails and
// the newest-save marker, the selection and what each button does with it, the cancel
// ladder, deleting and swapping saves (also when a file operation fails), quick save and
// quick load, and the frame drawn over the captured scene.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "foundation/uFileStream.h"
#include "foundation/uMiscCodec.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "screens/QuickLoadFormLib.h"
#include "screens/VekFileSelect.h"
#include "script/VekScriptLib.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/FoundationOverrides.h"

using namespace vek;
using namespace vek::test;

namespace {

constexpr uint32_t kScene = 0xFF40C080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kThumb = 0xFF840084;  // kept whole by the thumbnail's 5 bits a channel

// The pictures carry a motion for each of these names. The cancel test reads "*Disable" back from
// a button and a picture while the screen is closing.
const std::vector<std::string> kMotions = {"idle",      "*enable",   "*Continue", "*OnMouse",
                                           "*OffMouse", "*OnClick",  "*OnLock",   "*OffLock",
                                           "*OnCheck",  "*OffCheck", "*Disable"};

// The keys of the screen's boxes, each shown as its own name.
const char* const kMessageKeys[] = {"NOSELECT_Text",      "NOFILEOPEN_Text",  "NOFILEDELETE_Text",
                                    "OVERSAVE_Text",      "DELETE_Text",      "DeleteSaveFileError",
                                    "WriteSaveFileError", "SwapSaveFileError"};

// Buttons of 100 x 40 in rows of six from (10, 10), 130 and 60 apart; pictures of
// 96 x 72 in rows of six from (10, 300), 130 and 90 apart.
int32_t ButtonX(int32_t i) {
  // Button 7 is the second of the second row: x is 10 + 1 * 130 = 140 and y is 10 + 1 * 60 = 70.
  return 10 + (i % 6) * 130;
}
int32_t ButtonY(int32_t i) {
  return 10 + (i / 6) * 60;
}
int32_t ImageX(int32_t i) {
  return 10 + (i % 6) * 130;
}
int32_t ImageY(int32_t i) {
  // Pictures start at y 300, below the button rows used here. Picture 7 would stand at (140, 390).
  return 300 + (i / 6) * 90;
}

std::vector<std::string> Layout(int32_t pageDataCount, const std::vector<std::string>& buttons,
                                const std::vector<std::string>& images = {},
                                const std::vector<std::string>& more = {}) {
  // The counts are taken from the lists, so they cannot drift from the entries written below. The
  // lines in "more" go last, and the first line of a key is the one that counts. A test can
  // therefore add keys through "more" but not replace one set here; for that it must put its line
  // in front or edit the result.
  std::vector<std::string> lines = {"PageDataCount=" + std::to_string(pageDataCount),
                                    "ButtonCount=" + std::to_string(buttons.size()),
                                    "ImageCount=" + std::to_string(images.size()),
                                    "FileExistsText=%%%no %%%name0",
                                    "FileEmptyExistsText=%%%no -",
                                    "FileSelectText=sel %%%no %%%name0",
                                    "FileEmptySelectText=sel %%%no -",
                                    "newimg.filename=new.bmp",
                                    "NoData=nodata.bmp"};
  for (size_t n = 0; n < buttons.size(); ++n) {
    const auto i = static_cast<int32_t>(n);
    const std::string b = "btn[" + std::to_string(i) + "]";
    lines.push_back(b + ".Action=" + buttons[n]);
    lines.push_back(b + ".Filename=button.b");
    // Buttons get depth 10 and pictures 5. The marker's depth is measured from its button's, 100
    // above it.
    lines.push_back(b + ".Position=" + std::to_string(ButtonX(i)) + "," +
                    std::to_string(ButtonY(i)) + ",10");
    // The hit area covers the whole 100 x 40 button, so a click at its middle, 50 and 20 from the
    // corner, lands on it.
    lines.push_back(b + ".HitSize=0,0,100,40");
    lines.push_back(b + ".TextSize=0,0,100,40");
  }
  for (size_t n = 0; n < images.size(); ++n) {
    const auto i = static_cast<int32_t>(n);
    const std::string p = "img[" + std::to_string(i) + "]";
    lines.push_back(p + ".Action=" + images[n]);
    lines.push_back(p + ".Filename=slot.b");
    lines.push_back(p + ".Position=" + std::to_string(ImageX(i)) + "," + std::to_string(ImageY(i)) +
                    ",5");
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<std::string> Words(std::string_view prefix, int32_t count) {
  std::vector<std::string> words;
  // Words("data", 3) gives data0, data1 and data2, the action names of three slots. A count of 0
  // gives an empty list.
  for (int32_t i = 0; i < count; ++i) words.push_back(std::string(prefix) + std::to_string(i));
  return words;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  // The left list is taken by value and extended, so neither operand of the caller changes. Order
  // matters to the tests: an action's position in the joined list is its button's index.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Renames and removes that fail on demand, on a file system that may lack the
// exchange in one step.
class TFailingOps : public TSaveFileOps {
 public:
  // Counted over the life of the object, not per swap. 0 means that no rename is picked out to
  // fail.
  int32_t failRename = 0;  // the n-th rename (from 1) fails
  bool stuck = false;      // and every one after it, as when the program dies there
  int32_t dieAt = 0;       // from this rename on every one fails
  bool failRemove = false;
  // Makes SwapSaveFiles fall back on renaming step by step, the path in which a failure can leave
  // a save under another name.
  bool refuseExchange = false;
  int32_t renames = 0;
  bool Rename(std::string_view from, std::string_view to) override {
    // Counted before the checks, so a refused rename uses up its number too. With failRename 2 and
    // not stuck, the first passes, the second fails and the third, which may be the undo, passes.
    ++renames;
    if (failRename > 0 && (renames == failRename || (stuck && renames > failRename))) return false;
    // Works beside failRename: with failRename 2 and dieAt 3, the second rename fails by itself
    // and the undo that follows fails as well.
    if (dieAt > 0 && renames >= dieAt) return false;
    return TSaveFileOps::Rename(from, to);
  }
  bool Remove(std::string_view file) override { return !failRemove && TSaveFileOps::Remove(file); }
  bool Exchange(std::string_view a, std::string_view b) override {
    // An exchange is neither counted nor stopped by dieAt, so a swap that can use it finishes even
    // with dieAt 1.
    return !refuseExchange && TSaveFileOps::Exchange(a, b);
  }
};

class FileSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g.Write("System\\FileSelect\\button.b",
            MotionPicture(100, 40, kRed, kMotions, {0, 0, 100, 40}));
    g.Write("System\\FileSelect\\slot.b", MotionPicture(96, 72, kGrey, kMotions));
    g.WritePicture("System\\FileSelect\\new.bmp", 20, 20, kBlue);
    g.WritePicture("System\\FileSelect\\nodata.bmp", 96, 72, kGreen);
    // The tests write saves into this folder directly and list it, so it has to exist before the
    // game has saved anything.
    std::filesystem::create_directories(g.Game().Folder() / "SaveData");
    // The same size as the slot picture. Its colour differs from grey, the slot picture's own, and
    // from green, the no-data picture's, so one pixel tells which of the three is shown.
    thumbnail.SetSize(96, 72);
    thumbnail.FillRect(kThumb, 0, 0, 96, 72);
  }
  // The game with one layout for both screens; every box's text is its key.
  void Start(const std::vector<std::string>& layout,
             std::string_view startup = "@@TOP\r\n\\wait,100000\r\n") {
    g.WriteLayout("System\\FileSelect\\SaveLayout.dat", layout);
    g.WriteLayout("System\\FileSelect\\LoadLayout.dat", layout);
    // A failed assertion leaves this helper but not the test that called it, so "screen" would
    // still be null in the lines after Start.
    ASSERT_TRUE(g.Start(startup));
    // With each text equal to its key, a recorded box names the message that was asked for, as in
    // "yesno:OVERSAVE_Text". The texts must be there: a question without one is not asked and
    // counts as yes.
    for (const char* key : kMessageKeys) MessageTable().SetValue(key, key);
    auto failing = std::make_unique<TFailingOps>();
    // The screen takes ownership of the file operations in the next line. This plain pointer is
    // kept so that a test can switch failures on later, and it is valid for as long as the screen
    // is.
    ops = failing.get();
    screen = std::make_unique<TVekFileselect>(g.Context(), std::move(failing));
  }
  // Opened, with the objects' hit areas standing.
  void Open(bool save) {
    screen->Open(save);
    Step(0);
  }
  int32_t Step(int32_t ms = 16) {
    // Input is moved on before Update, so a click queued by the test is seen in this very step.
    // Update answers 0 while the screen stays open, 1 when a choice is ready and -1 when the
    // player has left.
    g.NextInput(static_cast<uint32_t>(ms));
    return screen->Update(ms);
  }
  int32_t ClickButton(int32_t i) {
    // Clicks the middle of the button and runs one step of 16 ms, in which the click is handled.
    // The result is that step's answer, so a choice still waiting for its mute time gives 0 here.
    g.Click(ButtonX(i) + 50, ButtonY(i) + 20);
    return Step();
  }
  // A button's text after the codes a cleared page starts with (ending with "[rp,...]").
  std::string Text(int32_t button) {
    // Everything up to the bracket that closes the first "[rp," code is cut off, so "[rp,...]2 -"
    // gives "2 -". A page without that code is returned whole.
    const std::string& page = screen->Button(button).PageText();
    const size_t codes = page.find("[rp,");
    return SjisToUtf8(codes == std::string::npos ? page : page.substr(page.find(']', codes) + 1));
  }
  std::vector<std::string> Texts(int32_t first, int32_t count) {
    std::vector<std::string> texts;
    for (int32_t i = first; i < first + count; ++i) texts.push_back(Text(i));
    return texts;
  }
  bool Locked(int32_t button) { return screen->Button(button).GetLocked(); }
  // The boxes shown since the last look, ", " between them.
  std::string Shown() {
    // Reading empties the record. Some tests call this just to drop earlier boxes, so that the
    // next look holds what one action showed. Two boxes read as "yesno:DELETE_Text,
    // ok:DeleteSaveFileError".
    std::string shown;
    for (const std::string& box : boxes.Shown) shown += (shown.empty() ? "" : ", ") + box;
    boxes.Shown.clear();
    return shown;
  }
  bool Exists(std::string_view file) { return std::filesystem::exists(g.SavePath(file)); }
  // An empty result does not tell a missing save from an empty one. Where that matters, ask Exists
  // as well.
  std::string Bytes(std::string_view file) {
    std::string bytes;
    (void)ReadWholeFile(g.SavePath(file), bytes);  // a missing file reads as empty
    return bytes;
  }
  void WriteSave(std::string_view file, std::string_view bytes) {
    g.Write("SaveData\\" + std::string(file), bytes);
    // The file was written behind the game's back, so remembered folder listings are dropped.
    // Otherwise the screen could go on treating the slot as it was before.
    ForgetDiskListings();
  }
  // A save whose container reads but whose header is another program's.
  void WriteWrongMagic(std::string_view file) {
    ASSERT_TRUE(g.MakeSave(file, 45000, {"wrong"}));
    // The container is opened, one byte of the payload is changed and the payload is wrapped
    // again. The checksum then fits the changed bytes, so the save is refused for its header and
    // not for damage. Changing the byte in the file itself would test the wrong refusal.
    TMemoryStream whole(Bytes(file));
    std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(&whole);
    ASSERT_TRUE(payload);
    // Offset 3 holds the S of the header's name; every other byte stays as MakeSave wrote it.
    payload->Data()[3] = 'X';  // "VEKXAVEDATA1"
    payload->SetPosition(0);
    TMemoryStream out;
    ASSERT_TRUE(WriteChecksummedStream(payload.get(), &out));
    WriteSave(file, out.View());
  }

  // Members are destroyed from the last to the first: the screen goes before the box recorder and
  // before the game whose context it was given.
  TScreenGame g;
  TRecordedBoxes boxes;
  TARGB8888 thumbnail;
  // Borrowed from the screen, which owns it. Null until Start has run.
  TFailingOps* ops = nullptr;
  std::unique_ptr<TVekFileselect> screen;
};

TEST_F(FileSelectTest, LayoutPlacesButtonsPicturesAndTheMarker) {
  // The button's second file name refers to this picture. It is the replacement look that the
  // State check below expects.
  g.WritePicture("System\\FileSelect\\over.bmp", 100, 40, kBlue);
  Start({"mode=1", "ButtonCount=1", "ImageCount=1", "PageDataCount=4", "BlendColor=$80102030",
         "BeginMuteTime=120", "ClickMuteTime=$20", "EndMuteTime=50",
         // Keys in any case; file names and actions lower-cased, spaces dropped, a value
         // ended by "//", missing items 0.
         "BTN[0].action=DATA0", "btn[0].FileName=Button.B , Over.BMP // the looks",
         "btn[0].Position=300, 200", "btn[0].HitSize=5,6,95,34", "btn[0].TextSize=4, 6,96,34",
         "btn[0].BGColor=$FF102030", "img[0].Action=Data0", "img[0].Filename=SLOT.b",
         "img[0].Position=40,\t50,-5", "NewImg.FileName=NEW.BMP", "NoData=NoData.BMP"});
  // The plain call, without the helper's first step, so that the begin mute time can be read
  // before any time has passed.
  screen->Open(true);
  EXPECT_EQ(screen->LayoutName(), "System\\FileSelect\\SaveLayout.dat");
  EXPECT_EQ(screen->SlotMode(), 1);
  EXPECT_EQ(screen->PageDataCount(), 4);
  EXPECT_EQ(screen->BlendColor(), 0x80102030u);
  // Straight after opening, the time that runs is BeginMuteTime, 120 ms.
  EXPECT_EQ(screen->MuteTime(), 120);
  ASSERT_EQ(screen->ButtonCount(), 1);
  ASSERT_EQ(screen->ImageCount(), 1);
  const TImageLibState& b = screen->Button(0).State();
  EXPECT_EQ(b.UserStr, "data0");
  EXPECT_EQ(b.Source, "System\\FileSelect\\button.b");
  EXPECT_EQ(b.Replacement, "System\\FileSelect\\over.bmp");
  // The position line gives two numbers, so the depth is 0. The picture's line further down gives
  // three, with a tab and a minus sign that must both be read.
  EXPECT_EQ((std::array{b.X, b.Y, b.Z}), (std::array{300, 200, 0}));
  EXPECT_EQ((std::array{b.HitX1, b.HitY1, b.HitX2, b.HitY2}), (std::array{5, 6, 95, 34}));
  const TMessageLibState& t = screen->Button(0).TextState();
  EXPECT_EQ((std::array{t.AreaX1, t.AreaY1, t.AreaX2, t.AreaY2}), (std::array{4, 6, 96, 34}));
  EXPECT_EQ(t.BackColor, 0xFF102030u);
  const TImageLibState& p = screen->Image(0).State();
  EXPECT_EQ(p.UserStr, "data0");
  EXPECT_EQ(p.Source, "System\\FileSelect\\slot.b");
  EXPECT_EQ((std::array{p.X, p.Y, p.Z}), (std::array{40, 50, -5}));
  ASSERT_NE(screen->Marker(), nullptr);
  EXPECT_EQ(screen->Marker()->State().Source, "System\\FileSelect\\new.bmp");
  EXPECT_FALSE(screen->Marker()->GetVisible());  // no save yet
  ASSERT_NE(screen->NoDataImage(), nullptr);
  // Any pixel would do, as the picture is one colour. Green proves that the file named in the
  // layout was loaded and not merely noted.
  EXPECT_EQ(screen->NoDataImage()->Row(10)[10], kGreen);
  // Key sounds go to the last effect channel at full volume.
  for (const TImageLibState* s : {&b, &p, &screen->Marker()->State()}) {
    EXPECT_EQ(s->Volume, 255);
    EXPECT_EQ(s->EffectSlot, g.Sound().SlotCount() - 1);
  }
  // The click mute came as hexadecimal: 32 ms.
  for (int i = 0; i < 8; ++i) Step(16);
  // The eight steps before this make 128 ms, just past the 120 ms of the begin mute. The point is
  // (50, 20) from the button's corner at (300, 200), inside its hit area of 5,6 to 95,34.
  g.Click(350, 220);
  EXPECT_EQ(Step(), 0);  // selects slot 0
  EXPECT_EQ(screen->SelectedFile(), "SaveData\\SaveData0.svd");
  g.Click(350, 220);
  EXPECT_EQ(Step(), 0);  // the second click saves into the empty slot: no question
  // The click mute is counted from the step after the click: 31 ms are not enough, one more makes
  // 32 and the choice comes out.
  EXPECT_EQ(Step(31), 0);
  EXPECT_EQ(Step(1), 1);
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{});
}

TEST_F(FileSelectTest, SlotsPerPageAreHeldToTheSlotTable) {
  // The count is held between 0 and 32. Negative values become 0, and 40 as well as the largest
  // 32-bit number become 32.
  const struct {
    const char* count;
    int32_t want;
  } cases[] = {{"-3", 0}, {"0", 0}, {"4", 4}, {"32", 32}, {"40", 32}, {"$7FFFFFFF", 32}};
  for (const auto& c : cases) {
    // A new game for each count, so no layout read for an earlier case can answer for this one.
    TScreenGame game;
    game.WriteLayout("System\\FileSelect\\SaveLayout.dat",
                     {std::string("PageDataCount=") + c.count});
    ASSERT_TRUE(game.Start());
    TVekFileselect s(game.Context());
    s.Open(true);
    EXPECT_EQ(s.PageDataCount(), c.want) << c.count;
  }
}

TEST_F(FileSelectTest, EachScreenReadsItsLayoutAgainOnlyWhenItsNameChangesOrAfterACancel) {
  Start(Layout(4, {"data0"}));
  // The three layouts have one, two and three buttons, so the button count alone tells which file
  // is in use. A count of 3 would mean that the file outside the screen's folder had been read.
  g.WriteLayout("System\\FileSelect\\other.dat", Layout(4, {"data0", "data1"}));
  g.WriteLayout("Layout.dat", Layout(4, {"data0", "data1", "data2"}));
  std::vector<std::string> opened;
  // Records the data files opened, whichever part of the game opens them. Pictures pass here too,
  // so just the .dat names are kept.
  auto hook = OverrideDataFileOpenedHook([&](const std::string& name) {
    if (name.find(".dat") != std::string::npos) opened.push_back(name);
  });
  // The script's name is set for both screens.
  const struct {
    const char* what;
    bool save;
    const char* name;
    bool closeFirst;
    const char* read;  // "" nothing read
    int32_t buttons;
  } steps[] = {
      {"the save screen", true, "", false, "savelayout.dat", 1},
      {"again, after a choice", true, "", false, "", 1},
      {"the load screen", false, "", false, "loadlayout.dat", 1},
      {"after a cancel", false, "", true, "loadlayout.dat", 1},
      {"a script's layout", true, "other.dat", false, "other.dat", 2},
      {"the same file on the load screen", false, "other.dat", false, "", 2},
      {"a missing one falls back", false, "missing.dat", false, "loadlayout.dat", 1},
      {"one outside the folder is refused", true, "..\\..\\Layout.dat", false, "savelayout.dat", 1},
  };
  // The rows are one sequence on one screen object, and each depends on the layout left by the row
  // before. Moving a row changes what the next one should read.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    opened.clear();
    g.Script().SaveLayoutName = g.Script().LoadLayoutName = s.name;
    // Closing is the cancel: the load layout is read again although its name has not changed.
    if (s.closeFirst) screen->Close();
    screen->Open(s.save);
    // The names come in lower case with their folder. The missing layout leaves no entry of its
    // own, just the standard file read in its place. Going from the save to the load screen with
    // the same script layout reads nothing, because the file name decides and not the kind of
    // screen.
    EXPECT_EQ(opened, *s.read
                          ? std::vector<std::string>{std::string("system\\fileselect\\") + s.read}
                          : std::vector<std::string>{});
    EXPECT_EQ(screen->ButtonCount(), s.buttons);
  }
}

TEST_F(FileSelectTest, PagesNumberTheirSlotsAndReopenWhereTheyWereWithoutASelection) {
  Start(Layout(4, Words("data", 4) + Words("page", 4), {}, {"mode=1"}));
  // With four slots a page, file 8 is the first slot of page 2 and file 10 the third. The texts
  // count from 1, so they show as 9 and 11.
  ASSERT_TRUE(g.MakeSave("SaveData8.svd", 45000, {"eight"}));
  ASSERT_TRUE(g.MakeSave("SaveData10.svd", 45000, {"ten"}));
  Open(true);
  EXPECT_EQ(screen->Page(), 0);
  EXPECT_EQ(Texts(0, 4), (std::vector<std::string>{"1 -", "2 -", "3 -", "4 -"}));
  // Buttons 0 to 3 are slots and 4 to 7 are pages, so index 6 is the button of page 2.
  EXPECT_EQ(ClickButton(4 + 2), 0);
  EXPECT_EQ(screen->Page(), 2);
  EXPECT_EQ(Texts(0, 4), (std::vector<std::string>{"9 eight", "10 -", "11 ten", "12 -"}));
  // The current page's button is locked, the others open.
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Locked(4 + k), k == 2) << k;
  EXPECT_EQ(ClickButton(1), 0);
  // Page 2 * 4 slots + button 1 gives file 9. The slot is empty, and an empty slot can be selected
  // all the same.
  EXPECT_EQ(screen->SelectedFile(), "SaveData\\SaveData9.svd");
  EXPECT_EQ(screen->SelectedSlot(), 9);
  EXPECT_TRUE(screen->Button(1).GetChecked());
  // Opened as the other screen without closing: the page is kept, while the selection and the
  // button's checked look are dropped.
  Open(false);
  EXPECT_EQ(screen->Page(), 2);
  EXPECT_EQ(screen->SelectedFile(), "");
  EXPECT_FALSE(screen->Button(1).GetChecked());
  EXPECT_EQ(Text(2), "11 ten");
}

TEST_F(FileSelectTest, SlotTextsFillEveryPlaceholderAndShowHeaderTextsAsText) {
  std::vector<std::string> layout =
      Layout(4, Words("data", 4) + std::vector<std::string>{"select"});
  // Later lines of a key do not count: the templates under test come first.
  layout.insert(layout.begin(), {"mode=1",
                                 "FileExistsText=%%%NO|%%%yy|%%%4Y|%%%mm|%%%dd|%%%hh|%%%nn|%%%ss|"
                                 "%%%name0|%%%Name1|%%%name2|%%%NAME3|%%%text",
                                 "FileEmptyExistsText=%%%no empty %%%name0",
                                 "FileSelectText=[c,$FF0000]sel %%%no %%%name0",
                                 "FileEmptySelectText=sel %%%no empty"});
  Start(layout);
  // The whole part counts days from 1899-12-30 and the fraction is the time of day: 7 h 8 min 9 s
  // are 25689 of 86400 seconds.
  const double stamp = 45418 + (7 * 3600 + 8 * 60 + 9) / 86400.0;  // 2024-05-06 07:08:09
  // Codes in titles and the excerpt (only a crafted save holds any) are not run.
  ASSERT_TRUE(g.MakeSave("SaveData0.svd", stamp, {"灯台", "[c,$FF0000]赤[n]", "", "a[b[c]]d"},
                         "[r,灯台,とうだい]の手紙"));
  WriteSave("SaveData1.svd", "not a save");
  WriteWrongMagic("SaveData2.svd");
  Open(true);
  // Slot 0 shows as 1. Placeholders match in any case, %%%yy gives two digits and %%%4Y four.
  // Bracketed codes vanish with what they hold, nested ones included, so "a[b[c]]d" becomes "ad"
  // and the ruby code takes its base word with it. The empty third title leaves nothing between
  // its bars.
  EXPECT_EQ(Text(0), "1|24|2024|05|06|07|08|09|灯台|赤||ad|の手紙");
  // Unreadable: the empty template with only the number.
  EXPECT_EQ(Text(1), "2 empty %%%name0");
  // A sound container with a foreign header is shown just like a file that is no container at all.
  EXPECT_EQ(Text(2), "3 empty %%%name0");
  EXPECT_EQ(Text(3), "4 empty %%%name0");
  // The "select" button shows the selection through its own templates; its own codes run.
  EXPECT_FALSE(screen->Button(4).GetVisible());
  EXPECT_EQ(ClickButton(0), 0);
  // The colour code stands in the layout's template, so it stays in the page as a code, unlike the
  // ones that came from the save's titles.
  EXPECT_EQ(Text(4), "[c,$FF0000]sel 1 灯台");
  EXPECT_TRUE(screen->Button(4).GetVisible());
  EXPECT_EQ(screen->Button(4).State().InputMask, 0);
  EXPECT_EQ(ClickButton(2), 0);
  // Slot 2 has a file, but one that does not read, so the selection is shown with the template for
  // empty slots.
  EXPECT_EQ(Text(4), "sel 3 empty");
}

TEST_F(FileSelectTest, UnreadableSavesStillCountAsThereForTheLocksAndTheQuestions) {
  const std::vector<std::string> buttons =
      Words("data", 4) + std::vector<std::string>{"open", "delete", "selectcancel"};
  const int32_t open = 4, del = 5, cancel = 6;
  Start(Layout(4, buttons, {}, {"mode=1"}));
  ASSERT_TRUE(g.MakeSave("SaveData0.svd", 45000));
  WriteSave("SaveData1.svd", "not a save");
  WriteWrongMagic("SaveData2.svd");
  // Locks follow the file's presence, not its contents, so slots 1 and 2 behave like the good save
  // in slot 0. Slot 3 has no file: loading and deleting are locked, while saving into it is
  // allowed.
  const struct {
    bool save;
    int32_t slot;
    bool openLocked, deleteLocked;
  } cases[] = {
      {false, 0, false, false}, {false, 1, false, false}, {false, 2, false, false},
      {false, 3, true, true},   {true, 3, false, true},   {true, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.save ? "save" : "load") << " slot " << c.slot);
    Open(c.save);
    // Opening drops the selection of the round before, and with nothing selected these three
    // buttons are locked.
    EXPECT_TRUE(Locked(open));
    EXPECT_TRUE(Locked(del));
    EXPECT_TRUE(Locked(cancel));
    EXPECT_EQ(ClickButton(c.slot), 0);
    EXPECT_EQ(Locked(open), c.openLocked);
    EXPECT_EQ(Locked(del), c.deleteLocked);
    EXPECT_FALSE(Locked(cancel));
  }
  // Saving over an unreadable save asks first.
  boxes.Answers = {false};
  // The last row left slot 1 selected on the save screen, so this is the second click on it, the
  // one that saves. The answer is no, which drops the selection as well.
  EXPECT_EQ(ClickButton(1), 0);
  EXPECT_EQ(boxes.Shown, std::vector<std::string>{"yesno:OVERSAVE_Text"});
  EXPECT_EQ(screen->SelectedFile(), "");
}

TEST_F(FileSelectTest, ThumbnailsGoIntoEachPicturesOwnCopy) {
  Start(Layout(3, Words("data", 3), Words("data", 3) + std::vector<std::string>{"select", "other"},
               {"mode=1"}));
  // The three slots cover a save with a thumbnail, a file that does not read and a good save
  // without a thumbnail.
  ASSERT_TRUE(g.MakeSave("SaveData0.svd", 45000, {}, "", &thumbnail));
  WriteSave("SaveData1.svd", "not a save");
  ASSERT_TRUE(g.MakeSave("SaveData2.svd", 45000));  // no thumbnail
  Open(true);
  // Gives the first picture that the object now shows. The pointer itself is also compared below,
  // to see whether two objects share one picture.
  auto shown = [&](int32_t image) { return screen->Image(image).Animation().ImageAt(0); };
  ASSERT_NE(shown(0), nullptr);
  EXPECT_EQ(shown(0)->GetWidth(), 96);
  EXPECT_EQ(shown(0)->Row(30)[40], kThumb);
  // A save that does not read, or holds no thumbnail, shows the no-data picture.
  EXPECT_EQ(shown(1)->Row(30)[40], kGreen);
  EXPECT_EQ(shown(2)->Row(30)[40], kGreen);
  // A picture of no role keeps its own; the cached picture all of them were loaded
  // from is untouched.
  EXPECT_EQ(shown(4)->Row(30)[40], kGrey);
  auto fresh = TImageLib::New<TImageLib>(g.Context().Bands(), nullptr);
  // Loaded anew from the same name. Had the thumbnail been drawn into the shared cached picture,
  // this one would show the thumbnail's colour instead of grey.
  ASSERT_TRUE(fresh->LoadImage("System\\FileSelect\\slot.b", "", false));
  EXPECT_EQ(fresh->Animation().ImageAt(0)->Row(30)[40], kGrey);
  // The "select" picture is hidden until a slot is chosen. It then shows that slot's thumbnail in
  // a copy of its own, as the pointer comparison at the end proves.
  EXPECT_FALSE(screen->Image(3).GetVisible());
  EXPECT_EQ(ClickButton(0), 0);
  EXPECT_TRUE(screen->Image(3).GetVisible());
  EXPECT_EQ(screen->Image(3).State().InputMask, 0);
  EXPECT_EQ(shown(3)->Row(30)[40], kThumb);
  EXPECT_NE(shown(3), shown(0));
}

TEST_F(FileSelectTest, WithoutANoDataPictureUnreadableSlotsShowNothing) {
  Start({"PageDataCount=1", "ImageCount=1", "img[0].Action=data0", "img[0].Filename=slot.b",
         "NoData=nodata.gif"});
  WriteSave("SaveData0.svd", "not a save");
  Open(true);
  // No file named nodata.gif exists, so there is no picture to fall back on. The slot must then
  // not keep its frame from the layout, which would look like a save.
  EXPECT_EQ(screen->NoDataImage(), nullptr);
  const TARGB8888* shown = screen->Image(0).Animation().ImageAt(0);
  // Either no picture or one without width counts as showing nothing.
  EXPECT_TRUE(!shown || shown->GetWidth() == 0);
}

TEST_F(FileSelectTest, TheMarkerFindsTheNewestSaveAndFollowsSavesDeletesAndSwaps) {
  const std::vector<std::string> buttons =
      Words("data", 4) + Words("page", 2) + std::vector<std::string>{"delete"};
  // The layout has no "mode" line, which leaves the screen in swap mode. The swap further down
  // relies on that.
  Start(Layout(4, buttons));
  // Equal stamps: the higher number wins; page 1's older save is not the newest.
  ASSERT_TRUE(g.MakeSave("SaveData1.svd", 45100));
  // Files 1 and 2 share a stamp, so the tie is settled by number. File 5 lies on page 1 and is 100
  // days older.
  ASSERT_TRUE(g.MakeSave("SaveData2.svd", 45100));
  ASSERT_TRUE(g.MakeSave("SaveData5.svd", 45000));
  Open(true);
  TImageLib& marker = *screen->Marker();
  // Gives the index of the button whose corner the marker stands on, -1 when it is hidden and -2
  // when it is visible but on no slot button. The last would show up as a misplaced marker rather
  // than a missing one.
  auto markedButton = [&]() -> int32_t {
    if (!marker.GetVisible()) return -1;
    for (int32_t i = 0; i < 4; ++i)
      if (marker.GetX(0) == ButtonX(i) && marker.GetY(0) == ButtonY(i)) return i;
    return -2;
  };
  EXPECT_EQ(screen->NewestSave(), "SaveData\\SaveData2.svd");
  EXPECT_EQ(markedButton(), 2);
  // The marker is put 100 above its button, so it is not covered by the button it marks.
  EXPECT_EQ(marker.GetZ(), screen->Button(2).GetZ() + 100);
  // Deleting the newest works it out again.
  EXPECT_EQ(ClickButton(2), 0);
  // No answer is queued for the question, and the delete goes ahead. File 1, with the same stamp,
  // is now the newest.
  EXPECT_EQ(ClickButton(6), 0);
  EXPECT_FALSE(Exists("SaveData2.svd"));
  EXPECT_EQ(markedButton(), 1);
  // Swapping moves it with the file.
  EXPECT_EQ(ClickButton(1), 0);
  // Slot 1 was selected and slot 3 is empty, so the swap simply moves file 1 to file 3.
  EXPECT_EQ(ClickButton(3), 0);
  EXPECT_EQ(screen->NewestSave(), "SaveData\\SaveData3.svd");
  EXPECT_EQ(markedButton(), 3);
  // On another page it is hidden.
  EXPECT_EQ(ClickButton(5), 0);
  EXPECT_EQ(markedButton(), -1);
  EXPECT_EQ(ClickButton(4), 0);
  // A save marks its slot; a save the shell could not write takes the mark back.
  const struct {
    bool written;
    std::string newest;
    int32_t marked;
  } saves[] = {{false, "SaveData\\SaveData3.svd", 3}, {true, "SaveData\\SaveData0.svd", 0}};
  // The order of the rows matters. The failed save must come first, while file 3 is still the
  // newest; after the successful one the mark stays on slot 0.
  for (const auto& s : saves) {
    SCOPED_TRACE(s.written);
    Open(true);
    EXPECT_EQ(ClickButton(0), 0);
    EXPECT_EQ(ClickButton(0), 0);
    EXPECT_EQ(Step(), 1);
    // The mark moves as soon as the choice is made, before anything is written. ChoiceDone(false)
    // then puts it back on file 3, while ChoiceDone(true) lets it stay.
    EXPECT_EQ(screen->NewestSave(), "SaveData\\SaveData0.svd");
    screen->ChoiceDone(s.written);
    Open(true);
    EXPECT_EQ(screen->NewestSave(), s.newest);
    EXPECT_EQ(markedButton(), s.marked);
  }
}

TEST_F(FileSelectTest, ASecondClickOnTheSelectedSlotSavesOrLoads) {
  // The "shown" column holds the boxes expected after the second click. In the row without the
  // question's text a "no" is queued but never asked for, and the save goes ahead.
  const struct {
    const char* what;
    bool save;
    bool exists;
    std::deque<bool> answers;
    bool missingTexts;  // the message table lacks the question
    int32_t result;
    std::vector<std::string> shown;
  } cases[] = {
      {"save into an empty slot", true, false, {}, false, 1, {}},
      {"save over, yes", true, true, {true}, false, 1, {"yesno:OVERSAVE_Text"}},
      {"save over, no", true, true, {false}, false, 0, {"yesno:OVERSAVE_Text"}},
      {"save over without the question's text", true, true, {false}, true, 1, {}},
      {"load", false, true, {}, false, 1, {}},
      {"load an empty slot", false, false, {}, false, 0, {"ok:NOFILEOPEN_Text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScreenGame game;
    game.Write("System\\FileSelect\\button.b", MotionPicture(100, 40, kRed, kMotions));
    // Just the layout of the screen under test is written, with a click mute of 100 ms to time the
    // result by.
    game.WriteLayout(
        c.save ? "System\\FileSelect\\SaveLayout.dat" : "System\\FileSelect\\LoadLayout.dat",
        Layout(2, Words("data", 2), {}, {"ClickMuteTime=100"}));
    ASSERT_TRUE(game.Start());
    for (const char* key : kMessageKeys)
      if (!c.missingTexts) MessageTable().SetValue(key, key);
    if (c.exists) {
      ASSERT_TRUE(game.MakeSave("SaveData1.svd", 45000));
    }
    TRecordedBoxes recorded;
    recorded.Answers = c.answers;
    TVekFileselect s(game.Context());
    s.Open(c.save);
    game.NextInput(0);
    s.Update(0);
    auto click = [&] {
      game.Click(ButtonX(1) + 50, ButtonY(1) + 20);
      game.NextInput(16);
      return s.Update(16);
    };
    // The first click selects. The second decides, but it also answers 0, because a choice is held
    // back until the click mute is over.
    EXPECT_EQ(click(), 0);
    EXPECT_EQ(s.SelectedFile(), "SaveData\\SaveData1.svd");
    EXPECT_EQ(click(), 0);
    EXPECT_EQ(recorded.Shown, c.shown);
    // A choice is held for the click mute time; anything else leaves the screen open
    // with the selection dropped.
    game.NextInput(99);
    // 99 ms and then 1 ms reach the 100 ms exactly, so a choice that comes out a step too early or
    // too late fails here.
    EXPECT_EQ(s.Update(99), 0);
    game.NextInput(1);
    EXPECT_EQ(s.Update(1), c.result);
    if (c.result == 1) {
      // The chosen file is named without its folder, whereas SelectedFile carries "SaveData\\" in
      // front.
      EXPECT_EQ(s.ChosenFile(), "SaveData1.svd");
      EXPECT_EQ(s.NoticeMotion(), c.save ? "*OnSave" : "*OnLoad");
      EXPECT_EQ(s.ChosenAction(), c.save ? TFileChoice::Save : TFileChoice::Load);
    } else {
      EXPECT_EQ(s.SelectedFile(), "");
      EXPECT_EQ(s.ChosenAction(), TFileChoice::None);
    }
  }
}

TEST_F(FileSelectTest, OpenWithoutASelectionSaysSo) {
  Start(Layout(2, Words("data", 2)));
  for (bool save : {true, false}) {
    boxes.Shown.clear();
    Open(save);
    // Called directly, because the layout has no open or delete button and those would be locked
    // without a selection anyway.
    save ? screen->OpenSave() : screen->OpenLoad();
    screen->ClickDelete();
    // One box comes from the open call and one from the delete, both with the same message. The
    // step after them shows that no choice was made.
    EXPECT_EQ(boxes.Shown, (std::vector<std::string>{"ok:NOSELECT_Text", "ok:NOSELECT_Text"}));
    EXPECT_EQ(Step(), 0);
  }
}

TEST_F(FileSelectTest, SwapModeExchangesSavesAcrossPagesAndSelectModeMovesTheSelection) {
  // Slots per page 2: page 0 holds files 0 and 1, page 1 files 2 and 3.
  const std::vector<std::string> buttons = Words("data", 2) + Words("page", 2);
  const int32_t page0 = 2, page1 = 3;
  // One click and the selection it should leave. An empty string means that nothing is selected.
  struct TClick {
    int32_t button;
    std::string selected;  // afterwards
  };
  // Mode 0 swaps and mode 1 selects. In the swap across pages, file 0 is selected, the page change
  // keeps it, and button 1 of page 1 is file 1 * 2 + 1 = 3. That slot is empty, so A moves there
  // and file 0 is gone. Mode 1 drops the selection at the same page change.
  const struct {
    const char* what;
    int32_t mode;
    std::vector<TClick> clicks;
    std::map<std::string, std::string> files;  // name: contents afterwards, "" missing
  } cases[] = {
      {"swap on one page",
       0,
       {{0, "SaveData\\SaveData0.svd"}, {1, ""}},
       {{"SaveData0.svd", "B"}, {"SaveData1.svd", "A"}, {"SaveData2.svd", "C"}}},
      {"swap across pages, into an empty slot",
       0,
       {{0, "SaveData\\SaveData0.svd"}, {page1, "SaveData\\SaveData0.svd"}, {1, ""}},
       {{"SaveData0.svd", ""}, {"SaveData1.svd", "B"}, {"SaveData3.svd", "A"}}},
      {"swap from an empty slot",
       0,
       {{page1, ""}, {1, "SaveData\\SaveData3.svd"}, {page0, "SaveData\\SaveData3.svd"}, {1, ""}},
       {{"SaveData1.svd", ""}, {"SaveData3.svd", "B"}}},
      {"select mode moves the selection",
       1,
       {{0, "SaveData\\SaveData0.svd"}, {1, "SaveData\\SaveData1.svd"}},
       {{"SaveData0.svd", "A"}, {"SaveData1.svd", "B"}}},
      {"select mode drops it at a page change",
       1,
       {{0, "SaveData\\SaveData0.svd"}, {page1, ""}, {0, "SaveData\\SaveData2.svd"}},
       {{"SaveData0.svd", "A"}, {"SaveData2.svd", "C"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScreenGame game;
    game.Write("System\\FileSelect\\button.b", MotionPicture(100, 40, kRed, kMotions));
    game.WriteLayout("System\\FileSelect\\SaveLayout.dat",
                     Layout(2, buttons, {}, {"mode=" + std::to_string(c.mode)}));
    ASSERT_TRUE(game.Start());
    std::filesystem::create_directories(game.Game().Folder() / "SaveData");
    // One letter in each file is enough to follow it. These are no readable saves, and swapping
    // does not need them to be. Slot 3 stays empty.
    for (auto [file, bytes] : {std::pair{"SaveData0.svd", "A"}, std::pair{"SaveData1.svd", "B"},
                               std::pair{"SaveData2.svd", "C"}})
      game.Write(std::string("SaveData\\") + file, bytes);
    ForgetDiskListings();
    TRecordedBoxes recorded;
    TVekFileselect s(game.Context());
    s.Open(true);
    game.NextInput(0);
    s.Update(0);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      game.Click(ButtonX(c.clicks[i].button) + 50, ButtonY(c.clicks[i].button) + 20);
      game.NextInput(16);
      EXPECT_EQ(s.Update(16), 0) << i;
      EXPECT_EQ(s.SelectedFile(), c.clicks[i].selected) << i;
    }
    for (const auto& [file, bytes] : c.files) {
      // Stays empty when the file does not exist, which is how the table writes a missing file.
      std::string now;
      if (std::filesystem::exists(game.SavePath(file))) {
        EXPECT_TRUE(ReadWholeFile(game.SavePath(file), now)) << file;
      }
      EXPECT_EQ(now, bytes) << file;
    }
    EXPECT_EQ(recorded.Shown, std::vector<std::string>{});
    // Nothing is left aside.
    for (const auto& entry : std::filesystem::directory_iterator(game.Game().Folder() / "SaveData"))
      EXPECT_EQ(entry.path().filename().string().find(".swap"), std::string::npos);
  }
}

TEST_F(FileSelectTest, CancelsFirstDropTheSelectionThenLeave) {
  // Each of these inputs must do the same two things: drop the selection the first time and start
  // leaving the second time.
  const struct {
    const char* what;
    std::function<void(TScreenGame&)> input;
  } cases[] = {
      {"right button", [](TScreenGame& game) { game.Click(700, 500, TMouseButton::Right); }},
      {"escape", [](TScreenGame& game) { game.PressKey(27); }},
      {"backspace", [](TScreenGame& game) { game.PressKey(8); }},
      {"enter", [](TScreenGame& game) { game.PressKey(13); }},
      {"the load key of the bindings", [](TScreenGame& game) { game.PressKey('L'); }},
      {"the save key of the bindings", [](TScreenGame& game) { game.PressKey('S'); }},
  };
  Start(Layout(2, Words("data", 2), Words("data", 2), {"EndMuteTime=100"}));
  // The two bindings are looked up by name, "load" and "save", so their keys can be letters that
  // mean nothing to the screen by themselves.
  Settings().KeyCodes[0] = 'L';
  Settings().KeyNames[0] = "load";
  Settings().KeyCodes[1] = 'S';
  Settings().KeyNames[1] = "save";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(false);
    EXPECT_EQ(ClickButton(0), 0);
    ASSERT_EQ(screen->SelectedFile(), "SaveData\\SaveData0.svd");
    c.input(g);
    EXPECT_EQ(Step(), 0);
    // The key is let go between the two presses, so that the second counts as a new press and not
    // as the first one still held.
    g.ReleaseKeys();
    EXPECT_EQ(screen->SelectedFile(), "");
    EXPECT_EQ(Step(), 0);
    c.input(g);
    EXPECT_EQ(Step(), 0);
    g.ReleaseKeys();
    // The objects play their way out while the end mute runs.
    EXPECT_EQ(screen->Button(0).GetMotionName(), "*Disable");
    EXPECT_FALSE(screen->Button(0).GetEnabled());
    EXPECT_EQ(screen->Image(0).GetMotionName(), "*Disable");
    // Leaving waits for the end mute of 100 ms: 0 after 99, then -1 with the last one. No choice
    // is left behind.
    EXPECT_EQ(Step(99), 0);
    EXPECT_EQ(Step(1), -1);
    EXPECT_EQ(screen->ChosenAction(), TFileChoice::None);
  }
  // The cancel button leaves after the click mute time.
  TScreenGame game;
  game.Write("System\\FileSelect\\button.b", MotionPicture(100, 40, kRed, kMotions));
  // The two times differ widely on purpose. The button's -1 after 49 + 1 ms shows that it waits
  // for the click mute of 50 ms and not for the end mute of 500.
  game.WriteLayout("System\\FileSelect\\SaveLayout.dat",
                   Layout(1, {"data0", "cancel"}, {}, {"ClickMuteTime=50", "EndMuteTime=500"}));
  ASSERT_TRUE(game.Start());
  TVekFileselect s(game.Context());
  s.Open(true);
  game.NextInput(0);
  s.Update(0);
  game.Click(ButtonX(1) + 50, ButtonY(1) + 20);
  game.NextInput(16);
  EXPECT_EQ(s.Update(16), 0);
  game.NextInput(49);
  EXPECT_EQ(s.Update(49), 0);
  game.NextInput(1);
  EXPECT_EQ(s.Update(1), -1);
}

TEST_F(FileSelectTest, DeleteAsksAndSaysWhenItCannot) {
  const std::vector<std::string> buttons = Words("data", 2) + std::vector<std::string>{"delete"};
  // The last two rows show when the question is skipped. A file that is already gone brings a
  // notice instead, and a question without text counts as yes, so the save goes although "no" is
  // queued.
  const struct {
    const char* what;
    bool answer;
    bool failRemove;
    bool removedMeanwhile;
    bool missingTexts;
    bool gone;
    const char* shown;
  } cases[] = {
      {"yes", true, false, false, false, true, "yesno:DELETE_Text"},
      {"no", false, false, false, false, false, "yesno:DELETE_Text"},
      {"will not go", true, true, false, false, false, "yesno:DELETE_Text, ok:DeleteSaveFileError"},
      {"gone before the click", true, false, true, false, true, "ok:NOFILEDELETE_Text"},
      {"no question text: yes", false, false, false, true, true, ""},
  };
  Start(Layout(2, buttons));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again in each round, since some rounds delete it.
    ASSERT_TRUE(g.MakeSave("SaveData1.svd", 45000));
    const std::string before = Bytes("SaveData1.svd");
    // An empty text works like a missing one. The other rounds set it back.
    MessageTable().SetValue("DELETE_Text", c.missingTexts ? "" : "DELETE_Text");
    Shown();
    // Assigned, not added, so an answer that one round did not use cannot reach the next.
    boxes.Answers = {c.answer};
    ops->failRemove = c.failRemove;
    Open(true);
    EXPECT_EQ(ClickButton(1), 0);
    EXPECT_FALSE(Locked(2));
    if (c.removedMeanwhile) {
      // Removed after it was selected, with the delete button already unlocked, so the click
      // itself has to notice that the file is gone.
      std::filesystem::remove(g.SavePath("SaveData1.svd"));
      ForgetDiskListings();
    }
    EXPECT_EQ(ClickButton(2), 0);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Exists("SaveData1.svd"), !c.gone);
    if (!c.gone) {
      EXPECT_EQ(Bytes("SaveData1.svd"), before);
    }
    EXPECT_EQ(screen->SelectedFile(), "");
    // The save was made without a title, so the template for existing saves ends after the space.
    // The dash belongs to the template for empty slots.
    EXPECT_EQ(Text(1), c.gone ? "2 -" : "2 ");
    EXPECT_EQ(Step(), 0);
  }
}

// Each rename of a swap fails in turn; with the undo working the two saves are as they
// were, and when every later rename fails too (the program dying there) both saves are
// still in the folder, one of them perhaps under its aside name.
TEST_F(FileSelectTest, SwapSaveFilesNeverLosesASave) {
  Start(Layout(2, Words("data", 2)));
  const std::string a = "SaveData\\SaveData0.svd", b = "SaveData\\SaveData1.svd";
  // Two saves need three renames: a aside, b to a's name, the one set aside to b's name. A single
  // save needs one and no save needs none, so "neither" runs once and must succeed.
  const struct {
    const char* what;
    bool hasA, hasB;
    int32_t renames;  // a whole swap's
  } kinds[] = {{"both", true, true, 3},
               {"only a", true, false, 1},
               {"only b", false, true, 1},
               {"neither", false, false, 0}};
  // Collects the contents without the names, so a save under its aside name still counts.
  // Comparing before and after shows a lost, doubled or cut save wherever it lies.
  auto folder = [&] {
    std::multiset<std::string> contents;
    for (const auto& e : std::filesystem::directory_iterator(g.Game().Folder() / "SaveData")) {
      std::string bytes;
      (void)ReadWholeFile(e.path(), bytes);  // a missing file reads as empty
      contents.insert(bytes);
    }
    return contents;
  };
  for (const auto& k : kinds) {
    for (int32_t fail = 0; fail <= k.renames; ++fail) {
      for (bool stuck : {false, true}) {
        // With no failing rename there is nothing for "stuck" to follow, so this would repeat the
        // round before.
        if (fail == 0 && stuck) continue;
        SCOPED_TRACE(testing::Message() << k.what << ", rename " << fail << " fails"
                                        << (stuck ? " and all after it" : ""));
        std::filesystem::remove_all(g.Game().Folder() / "SaveData");
        std::filesystem::create_directories(g.Game().Folder() / "SaveData");
        if (k.hasA) WriteSave("SaveData0.svd", "A");
        if (k.hasB) WriteSave("SaveData1.svd", "B");
        ForgetDiskListings();
        const auto before = folder();
        boxes.Shown.clear();
        TFailingOps failing;
        failing.failRename = fail;
        failing.stuck = stuck;
        // Without this the swap could be done in one exchange, and the renames under test would
        // not run.
        failing.refuseExchange = true;
        const bool ok = SwapSaveFiles(a, b, failing);
        ForgetDiskListings();
        EXPECT_EQ(ok, fail == 0);
        EXPECT_EQ(folder(), before);  // every save still there, whole
        // When the undo fails too, the names depend on where it stopped, so the contents compared
        // above are what can be promised. In the other rounds each save must be under its old name
        // or, after success, under the other's.
        if (ok || !stuck) {
          const bool swapped = ok;
          EXPECT_EQ(Exists("SaveData0.svd"), swapped ? k.hasB : k.hasA);
          EXPECT_EQ(Exists("SaveData1.svd"), swapped ? k.hasA : k.hasB);
          EXPECT_EQ(Bytes(swapped ? "SaveData1.svd" : "SaveData0.svd"), k.hasA ? "A" : "");
          EXPECT_EQ(Bytes(swapped ? "SaveData0.svd" : "SaveData1.svd"), k.hasB ? "B" : "");
        }
        // The message tells which step failed: the first rename gives the delete error, a later
        // one the write error.
        if (ok)
          EXPECT_EQ(boxes.Shown, std::vector<std::string>{});
        else
          EXPECT_EQ(boxes.Shown, std::vector<std::string>{fail == 1 ? "ok:DeleteSaveFileError"
                                                                    : "ok:WriteSaveFileError"});
      }
    }
  }
  // The same name twice is no swap; a save set aside by an earlier failure is never
  // taken over.
  WriteSave("SaveData0.svd", "A");
  WriteSave("SaveData1.svd", "B");
  // Occupies the name that a swap would use for setting file 0 aside. The swap must still succeed
  // and leave these bytes alone.
  WriteSave("SaveData0.svd.swap", "older");
  TSaveFileOps plain;
  // Swapping a save with itself reports success and must not move it aside or out of its slot.
  EXPECT_TRUE(SwapSaveFiles(a, a, plain));
  EXPECT_TRUE(SwapSaveFiles(a, b, plain));
  ForgetDiskListings();
  EXPECT_EQ(Bytes("SaveData0.svd"), "B");
  EXPECT_EQ(Bytes("SaveData1.svd"), "A");
  EXPECT_EQ(Bytes("SaveData0.svd.swap"), "older");
}

// A swap cut short by the program dying at each of its steps (that rename and every one
// after it failing) leaves both saves whole, and after the next start both are in
// slots, swapped or not, nothing left aside.
TEST_F(FileSelectTest, ASwapCutShortLeavesBothSavesInSlotsAfterTheNextStart) {
  const std::string a = "SaveData\\SaveData0.svd", b = "SaveData\\SaveData1.svd";
  // In each row "swapped" follows from where the renames stop. With dieAt 2, a is aside and b
  // still has its slot, so a returns to its own. With dieAt 3, b already has a's name, so a gets
  // b's free slot. With failOnce 3 and dieAt 5, rename 4 has moved b back, and a returns to its
  // own slot again.
  const struct {
    const char* what;
    bool hasB;
    bool exchange;     // the file system exchanges two names in one step
    int32_t failOnce;  // this rename fails alone
    int32_t dieAt;     // the program dies at this rename
    bool swapped;      // after the next start
  } cases[] = {
      {"exchanged in one step", true, true, 0, 1, true},
      {"dies before setting a aside", true, false, 0, 1, false},
      {"dies with a aside", true, false, 0, 2, false},
      {"dies with b in a's place", true, false, 0, 3, true},
      {"b cannot move, dies putting a back", true, false, 2, 3, false},
      {"a cannot take b's place, dies moving b back", true, false, 3, 4, true},
      {"a cannot take b's place, dies putting a back", true, false, 3, 5, false},
      {"renamed through", true, false, 0, 0, true},
      {"a move dies", false, false, 0, 1, false},
      {"a move", false, false, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(g.Game().Folder() / "SaveData");
    std::filesystem::create_directories(g.Game().Folder() / "SaveData");
    WriteSave("SaveData0.svd", "A");
    if (c.hasB) WriteSave("SaveData1.svd", "B");
    ForgetDiskListings();
    TFailingOps failing;
    failing.refuseExchange = !c.exchange;
    failing.failRename = c.failOnce;
    failing.dieAt = c.dieAt;
    // The result is not looked at, because it differs between the rows. What counts is the folder
    // after the next start.
    SwapSaveFiles(a, b, failing);
    {
      // Setting up a new script stands for the next start of the program. It puts a save that was
      // left aside into whichever of the two slots is free.
      TVekScript next;
      ASSERT_TRUE(next.Initialize(nullptr, nullptr));
    }
    ForgetDiskListings();
    // Each save is checked under the one name it should now have, and when there was no b the
    // other slot must be missing, not just empty.
    EXPECT_EQ(Bytes(c.swapped ? "SaveData1.svd" : "SaveData0.svd"), "A");
    if (c.hasB)
      EXPECT_EQ(Bytes(c.swapped ? "SaveData0.svd" : "SaveData1.svd"), "B");
    else
      EXPECT_FALSE(Exists(c.swapped ? "SaveData0.svd" : "SaveData1.svd"));
    for (const auto& e : std::filesystem::directory_iterator(g.Game().Folder() / "SaveData"))
      EXPECT_EQ(e.path().filename().string().find(".swap"), std::string::npos) << e.path();
  }
}

TEST_F(FileSelectTest, AFailedSwapOnTheScreenSaysSoAndKeepsBothSaves) {
  Start(Layout(2, Words("data", 2)));
  WriteSave("SaveData0.svd", "A");
  WriteSave("SaveData1.svd", "B");
  // The first rename sets a aside, the second, b's, fails, and the third puts a back. The two
  // lines together keep the exchange from hiding this path.
  ops->failRename = 2;
  ops->refuseExchange = true;
  Open(true);
  EXPECT_EQ(ClickButton(0), 0);
  EXPECT_EQ(ClickButton(1), 0);
  // The first box comes from the swap of the files and names the step that failed. The second is
  // added by the screen.
  EXPECT_EQ(boxes.Shown,
            (std::vector<std::string>{"ok:WriteSaveFileError", "ok:SwapSaveFileError"}));
  EXPECT_EQ(Bytes("SaveData0.svd"), "A");
  EXPECT_EQ(Bytes("SaveData1.svd"), "B");
  EXPECT_EQ(screen->SelectedFile(), "");
}

TEST_F(FileSelectTest, SlotButtonsPastThePagesSlotsAreNoSlots) {
  // Two slots a page, four slot buttons and pictures: the last two stand for nothing.
  Start(Layout(2, Words("data", 4), Words("data", 4)));
  // File 2 is on page 1 and so not on the page shown, yet it counts for the newest save. File 40
  // has a later stamp but lies past the 32 slots, so it must not.
  ASSERT_TRUE(g.MakeSave("SaveData2.svd", 45000, {"two"}));
  ASSERT_TRUE(g.MakeSave("SaveData40.svd", 46000, {"far"}));  // past 2 x 16 slots
  Open(true);
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(screen->Button(j).GetVisible(), j < 2) << j;
    EXPECT_EQ(screen->Image(j).GetVisible(), j < 2) << j;
  }
  // Buttons 2 and 3 are hidden, and clicking where they would stand changes nothing.
  EXPECT_EQ(ClickButton(2), 0);
  EXPECT_EQ(screen->SelectedFile(), "");
  EXPECT_EQ(ClickButton(1), 0);
  // With slot 1 selected in swap mode, a click on a real slot would swap. The selection is still
  // there afterwards, so the click on button 3 was not taken as one.
  EXPECT_EQ(ClickButton(3), 0);
  EXPECT_EQ(screen->SelectedFile(), "SaveData\\SaveData1.svd");
  EXPECT_EQ(screen->NewestSave(), "SaveData\\SaveData2.svd");
}

TEST_F(FileSelectTest, QuickSaveAndQuickLoadFromEitherScreen) {
  const int32_t quickSave = 2, quickLoad = 3;
  // The ring is the number of quick-save slots. File 0 is taken, so the quick save goes to file 1.
  // A ring of 0 turns quick saves off, and the button then does nothing and shows no box.
  const struct {
    const char* what;
    bool save;
    int32_t button;
    int32_t ring;        // QuickSaveCount
    const char* picked;  // on the quick-load form
    const char* file;    // chosen, "" nothing
    const char* shown;
  } cases[] = {
      {"quick save on the load screen", false, quickSave, 8, "", "QuickSaveData1.svd", ""},
      {"quick saves off", true, quickSave, 0, "", "", ""},
      {"quick load on the save screen", true, quickLoad, 8, "QuickSaveData0.svd",
       "QuickSaveData0.svd", ""},
      {"quick load cancelled", true, quickLoad, 8, "", "", ""},
  };
  Start(Layout(2, Words("data", 2) + std::vector<std::string>{"quicksave", "quickload"}));
  ASSERT_TRUE(g.MakeSave("QuickSaveData0.svd", 45000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings().QuickSaveCount = c.ring;
    int32_t asked = 0;
    // Takes the place of the quick-load form and counts how often it is asked for. Returning an
    // empty name means that the player cancelled.
    screen->ChooseQuickLoad = [&] {
      ++asked;
      return std::string(c.picked);
    };
    Shown();
    Open(c.save);
    // A slot is selected first, so the check at the end can tell which buttons drop the selection.
    EXPECT_EQ(ClickButton(0), 0);
    EXPECT_EQ(ClickButton(c.button), 0);
    EXPECT_EQ(asked, c.button == quickLoad ? 1 : 0);
    const bool chosen = *c.file != 0;
    EXPECT_EQ(Step(), chosen ? 1 : 0);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(screen->ChosenFile(), c.file);
    const bool saves = c.button == quickSave;
    EXPECT_EQ(screen->NoticeMotion(), !chosen ? "" : saves ? "*OnQuickSave" : "*OnQuickLoad");
    EXPECT_EQ(screen->ChosenAction(), !chosen ? TFileChoice::None
                                      : saves ? TFileChoice::Save
                                              : TFileChoice::Load);
    // Cancelled, the quick load drops the selection; a quick save without a slot keeps it.
    EXPECT_EQ(screen->SelectedFile().empty(), !chosen && !saves);
  }
  // A ring whose every slot is there and does not read has no slot to write: the save
  // failed, and the player is told.
  Settings().QuickSaveCount = 1;
  // With a ring of one, this unreadable file fills the single slot, and it is not overwritten.
  // Unlike the case with quick saves off, the player gets a message.
  g.Write("SaveData\\QuickSaveData0.svd", "not a save");
  ForgetDiskListings();
  Shown();
  Open(true);
  EXPECT_EQ(ClickButton(0), 0);
  EXPECT_EQ(ClickButton(quickSave), 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Shown(), "ok:WriteSaveFileError");
  EXPECT_EQ(screen->ChosenFile(), "");
}

TEST_F(FileSelectTest, DrawsThePageOverTheScene) {
  g.WritePicture("bg.bmp", 800, 600, kScene);
  Start(Layout(2, Words("data", 2), Words("data", 2), {"BlendColor=$80000000"}),
        "@@TOP\r\n\\gvar,img,bg\r\n\\scp,bg\\l,\"bg.bmp\"\\p,0,0,0,0\\a,255,0\\e\r\n"
        "\\wait,100000\r\n");
  // The script needs a few rounds to load and show the background. The capture is taken from the
  // scene as it is when the screen opens.
  for (int i = 0; i < 3; ++i) g.RunScript();
  ASSERT_FALSE(ErrorFlag()) << SjisToUtf8(ErrorList().Text());
  ASSERT_TRUE(g.MakeSave("SaveData1.svd", 45000, {"one"}, "", &thumbnail));
  Open(true);
  ASSERT_TRUE(screen->Capture());
  // The blend colour is black at half strength: 0x40C080 halved is 0x206040, and the alpha 0xBF
  // lies halfway between 0x80 and 0xFF.
  EXPECT_EQ(screen->Capture()->Row(300)[400], 0xBF206040u);
  screen->Draw();
  // A point between the button rows and the pictures, where nothing but the captured scene is
  // drawn. The far corner must show the same colour, so the scene covers the window.
  const uint32_t under = g.Pixel(400, 250);
  EXPECT_NE(under, kScene);
  EXPECT_EQ(g.Pixel(10, 590), under);
  // The slot buttons with their texts, the thumbnail and the no-data picture, the marker
  // over slot 1's button.
  for (int32_t slot : {0, 1}) {
    // Counts the pixels that are not the button's red, which are the text. The columns begin at 25
    // because the marker covers the first 20 of slot 1's button and would be counted as text.
    int32_t ink = 0;
    for (int32_t y = ButtonY(slot); y < ButtonY(slot) + 40; ++y)
      for (int32_t x = ButtonX(slot) + 25; x < ButtonX(slot) + 100; ++x)
        ink += g.Pixel(x, y) != kRed;
    EXPECT_GT(ink, 20) << slot;
  }
  // A corner of the button that the text does not reach, so the button's own colour shows.
  EXPECT_EQ(g.Pixel(ButtonX(0) + 90, ButtonY(0) + 35), kRed);
  // Slot 0 has no save and shows the no-data picture. Slot 1 shows the thumbnail stored in its
  // save.
  EXPECT_EQ(g.Pixel(ImageX(0) + 48, ImageY(0) + 36), kGreen);
  EXPECT_EQ(g.Pixel(ImageX(1) + 48, ImageY(1) + 36), kThumb);
  EXPECT_EQ(g.Pixel(ButtonX(1) + 10, ButtonY(1) + 10), kBlue);
  // The same spot on the other button is still red, so the marker was drawn once and not on both.
  EXPECT_EQ(g.Pixel(ButtonX(0) + 10, ButtonY(0) + 10), kRed);
}

// A modded layout naming a picture outside the game folder: the screen opens without
// that picture, one line names the path, the game is not stopped.
TEST_F(FileSelectTest, ALayoutPictureOutsideTheGameFolderIsMissingAndTheScreenShows) {
  g.WritePicture("x.png", 96, 72, kBlue);  // at the game's root, where "../../" leads
  std::vector<std::string> layout = Layout(2, Words("data", 2), Words("data", 2));
  for (std::string& line : layout)
    if (line == "NoData=nodata.bmp") line = "NoData=../../x.png";
  Start(layout);
  // Drops whatever the start has logged, so the single line counted below comes from opening the
  // screen.
  ClearErrorLog();
  Open(true);
  EXPECT_EQ(screen->ButtonCount(), 2);
  // The log line alone must not raise the error flag, which would mean a stopped game.
  EXPECT_EQ(ErrorFlag(), 0);
  ASSERT_EQ(ErrorList().Count(), 1);
  EXPECT_NE(ErrorList()[0].find("system\\fileselect\\..\\..\\x.png"), std::string::npos)
      << SjisToUtf8(ErrorList()[0]);
  screen->Draw();
  // The empty slot's picture is left empty: neither the no-data picture nor the outside one.
  EXPECT_NE(g.Pixel(ImageX(0) + 48, ImageY(0) + 36), kBlue);
  EXPECT_NE(g.Pixel(ImageX(0) + 48, ImageY(0) + 36), kGreen);
  // Nothing is selected, so one right click is enough to leave. The layout sets no end mute, and
  // the next step already answers -1.
  g.Click(10, 590, TMouseButton::Right);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(), -1);
  EXPECT_EQ(ErrorFlag(), 0);
}

TEST_F(FileSelectTest, WithoutALayoutTheScreenIsEmptyAndTheRightButtonLeaves) {
  Start({});
  // Start has written both layouts, so the file is taken away afterwards and the remembered
  // listing with it.
  std::filesystem::remove(g.Game().Folder() / "System" / "FileSelect" / "SaveLayout.dat");
  ForgetDiskListings();
  Open(true);
  EXPECT_EQ(screen->ButtonCount(), 0);
  ASSERT_EQ(ErrorList().Count(), 1);
  EXPECT_NE(ErrorList()[0].find("SaveLayout.dat"), std::string::npos);
  EXPECT_FALSE(ErrorFlag());
  g.Click(10, 10, TMouseButton::Right);
  // Leaving still works without any button or layout, so the player cannot be caught in an empty
  // screen.
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(), -1);
}

}  // namespace

namespace {

// The quick-load button shows the quick-load form the program gives the screen, and the
// quick save picked there is the choice.
TEST_F(FileSelectTest, QuickLoadShowsTheQuickLoadForm) {
  g.WriteLayout("System\\QuickSaveLoad\\Layout.dat",
                {"FormCaption=Quick load", "OkButton=Load", "CancelButton=Cancel",
                 "FileExistsText=%%%no %%%name0", "FileEmptyText=-"});
  Start(Layout(2, Words("data", 2) + std::vector<std::string>{"quickload"}));
  // Three slots with saves in 0 and 2. The gap becomes the "-" row of the list.
  Settings().QuickSaveCount = 3;
  ASSERT_TRUE(g.MakeSave("QuickSaveData0.svd", 45000, {"older"}));
  ASSERT_TRUE(g.MakeSave("QuickSaveData2.svd", 45001, {"newer"}));
  screen->ChooseQuickLoad = ChooseQuickSave;
  std::vector<std::string> listed;
  // Plays the player while the form is shown: it notes the rows, picks the first and presses OK.
  // The cast is to a reference and throws if some other form should come up.
  boxes.OtherForm = [&](TForm& form) {
    auto& quick = dynamic_cast<TQuickLoadForm&>(form);
    for (const std::string& row : quick.FileListBox) listed.push_back(SjisToUtf8(row));
    // The index is set before the click handler runs, as a real click on the list would have moved
    // it by then.
    quick.FileListBoxIndex = 0;
    quick.FileListBoxClick();
    quick.OkButtonClick();
  };
  Open(true);
  EXPECT_EQ(ClickButton(2), 0);
  EXPECT_EQ(Shown(), "form:Quick load");
  // The list runs from the newest to the oldest and is numbered by row, not by file: row 1 is
  // QuickSaveData2.
  EXPECT_EQ(listed, (std::vector<std::string>{"1 newer", "2 older", "-"}));
  EXPECT_EQ(Step(), 1);
  // The first row was picked and file 2 comes out, so the choice follows the row's own file and
  // not its position.
  EXPECT_EQ(screen->ChosenFile(), "QuickSaveData2.svd");
  EXPECT_EQ(screen->ChosenAction(), TFileChoice::Load);
  EXPECT_EQ(screen->NoticeMotion(), "*OnQuickLoad");
}

}  // namespace
