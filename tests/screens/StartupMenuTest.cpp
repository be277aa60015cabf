// The launcher and the gamepad form: how each shows the settings and its file, what
// each button writes, the preview on a hand-set clock, the report, and both forms run
// through the form layer and driven by their controls' names and captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uFileStream.h"
#include "imaging/AnimationBmpLib.h"
#include "platform/Clock.h"
#include "platform/Forms.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "platform/Window.h"
#include "screens/StartupMenuLib.h"
#include "screens/VekSystemReport.h"
#include "shell/uInputDevice.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/DemoGame.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;
using namespace vek::test;
namespace fs = std::filesystem;

namespace {

std::string U(const char8_t* s) {
  return Sjis(s);
}

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// A preview that fills its picture red, then green from 100 ms, then blue from 200 ms.
std::string ColourSteps() {
  tools::TAnimFile f;
  f.width = f.height = 320;
  tools::TAnimMotion m;
  tools::TAnimLayer layer;
  for (auto [time, colour] : {std::pair{0, kRed}, {100, kGreen}, {200, kBlue}}) {
    tools::TAnimKey k;
    k.time = time;
    k.drawType = kDrawFill;
    k.dest = {0, 0, 320, 320};
    k.tint = colour & 0xFFFFFF;
    layer.keys.push_back(k);
  }
  m.layers = {layer};
  f.motions = {m};
  return tools::WriteAnimation(f);
}

// The five button boxes of the gamepad form.
using TBoxes = std::array<int32_t, 5>;
TBoxes Boxes(const TPadMenu& pad) {
  return {pad.ComboBox1, pad.ComboBox2, pad.ComboBox3, pad.ComboBox4, pad.ComboBox5};
}

class StartupMenuTest : public ::testing::Test {
 protected:
  StartupMenuTest() : clockScope_(OverrideClock(&clock_)) {
    game_.AddToArchive(0, "readme.txt", "a game");
    game_.WriteLoose("GameData\\System\\Message.Dat", "OK=OK\r\n");
    ResetSystemConfig();
    Settings().FPSLimit = 60;
    Settings().StreamLength = 0x20000;
  }
  ~StartupMenuTest() override {
    ResetSystemConfig();
    StopPlatform();
  }

  // The game's folder mounted, with the files written so far.
  void Mount() { ASSERT_TRUE(game_.Mount()); }
  void WritePadFile(std::string_view text) {
    game_.WriteLoose("GameData\\System\\config_pad.txt", text);
    ForgetDiskListings();
  }
  std::optional<std::string> PadFile() const {
    std::string text;
    if (!ReadWholeFile(game_.Folder() / "GameData/System/config_pad.txt", text)) return {};
    return text;
  }
  void WriteSwitches(std::string_view gameDat) {
    TMemoryStream s(std::string{gameDat});
    LoadSystemConfig(Settings(), &s);
  }

  TManualClock clock_{1000};
  TScopedOverride clockScope_;
  TTestGame game_;
};

// The models: any box they show is recorded and answered, never waits for a person.
class StartupMenuModel : public StartupMenuTest {
 protected:
  TRecordedBoxes boxes_;
};

// The forms through the form layer's own window.
class StartupMenuView : public StartupMenuTest {};

}  // namespace

// ---------------------------------------------------------------- the gamepad form

TEST_F(StartupMenuModel, PadFormShowsTheFileAndRewritesItKeepingWhatItDoesNotOwn) {
  WritePadFile(
      "; the player's notes\r\n"
      "Button5=-1\r\n"
      "Button2=-1\r\n"
      "Button3=-2\r\n"
      "button9=-6\r\n"
      "BUTTON4=-7\r\n"
      "Button7=1025\r\n"
      "Button8= -3\r\n"
      "Speed=450\r\n"
      "DeadZone=30\r\n"
      "Vibration=on\r\n");
  Mount();
  TPadMenu pad;
  pad.FormCreate();
  // The lowest button holding an action wins; a value that is not exactly the
  // action's text (" -3") names no button.
  EXPECT_EQ(pad.ComboBox1, 2);
  EXPECT_EQ(pad.ComboBox2, 3);
  EXPECT_EQ(pad.ComboBox3, 0);
  EXPECT_EQ(pad.ComboBox4, 9);
  EXPECT_EQ(pad.ComboBox5, 4);
  EXPECT_EQ(pad.TrackBar1, 4);  // 4.5, halves to even
  EXPECT_EQ(pad.TrackBar2, 3);
  EXPECT_EQ(pad.Label11, "(400pix/sec)");
  EXPECT_EQ(pad.Label19, U(u8"30 ％"));
  EXPECT_EQ(pad.ComboBox1Items.size(), 17u);
  EXPECT_EQ(pad.ComboBox1Items[16], U(u8"ボタン１６"));

  pad.Button1Click();
  EXPECT_TRUE(pad.Closed());
  // Every line stays where it stood; the mouse actions the boxes no longer name go
  // back to none, a key set by hand stays, and buttons never named are added as none.
  std::string want =
      "; the player's notes\r\n"
      "Button5=0\r\n"
      "Button2=-1\r\n"
      "Button3=-2\r\n"
      "Button9=-6\r\n"
      "Button4=-7\r\n"
      "Button7=1025\r\n"
      "Button8=0\r\n"
      "Speed=400\r\n"
      "DeadZone=30\r\n"
      "Vibration=on\r\n";
  for (int n : {1, 6, 10, 11, 12, 13, 14, 15, 16}) want += "Button" + std::to_string(n) + "=0\r\n";
  EXPECT_EQ(PadFile(), want);

  // The pad reader takes the file at its next start.
  TJoyToMouse reader(nullptr, nullptr, false);
  ASSERT_TRUE(reader.LoadSettings(TPadMenu::kFileName));
  const int32_t actions[16] = {0, -1, -2, -7, 0, 0, 1025, 0, -6, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(reader.ButtonAction(i), actions[i]) << i;
  EXPECT_EQ(reader.Speed(), 400);
  EXPECT_EQ(reader.DeadZone(), 30);
}

TEST_F(StartupMenuModel, PadFormBarsFromTheFileHeldInTheirRanges) {
  struct {
    const char* lines;
    int32_t speed, deadZone;
  } cases[] = {
      {"", 4, 1},
      {"Speed=350\r\nDeadZone=55\r\n", 4, 6},
      {"Speed=250\r\nDeadZone=45\r\n", 2, 4},
      {"Speed=5000\r\nDeadZone=150\r\n", 10, 10},
      {"Speed=0\r\nDeadZone=-20\r\n", 1, 0},
      {"Speed=fast\r\nDeadZone=99999999999\r\n", 4, 1},
  };
  Mount();
  for (const auto& c : cases) {
    WritePadFile(c.lines);
    TPadMenu pad;
    pad.FormCreate();
    EXPECT_EQ(pad.TrackBar1, c.speed) << c.lines;
    EXPECT_EQ(pad.TrackBar2, c.deadZone) << c.lines;
  }
}

TEST_F(StartupMenuModel, PadFormKeepsOneMouseActionToAButton) {
  Mount();
  TPadMenu pad;
  pad.FormCreate();
  struct {
    int32_t box, button;
    TBoxes boxes;
  } steps[] = {
      {1, 2, {2, 0, 0, 0, 0}},
      {2, 2, {0, 2, 0, 0, 0}},  // the right click takes button 2 from the left
      {3, 5, {0, 2, 5, 0, 0}},
      {4, 0, {0, 2, 5, 0, 0}},  // "なし" stands in any number of boxes
      {5, 0, {0, 2, 5, 0, 0}},
      {5, 5, {0, 2, 0, 0, 5}},
      {1, -1, {0, 2, 0, 0, 5}},  // an empty choice is none
  };
  for (const auto& s : steps) {
    pad.Box(s.box) = s.button;
    pad.ComboBoxChange(s.box);
    EXPECT_EQ(Boxes(pad), s.boxes) << s.box << " " << s.button;
  }
}

TEST_F(StartupMenuModel, PadFormResetAsksForTheButtonsOnly) {
  WritePadFile("Button4=-1\r\nSpeed=900\r\nDeadZone=70\r\n");
  Mount();
  for (bool yes : {false, true}) {
    TRecordedBoxes boxes;
    boxes.Answers = {yes};
    TPadMenu pad;
    pad.FormCreate();
    pad.Button3Click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], "yesno:マウスのキー設定を初期設定に戻します。宜しいですか？");
    EXPECT_EQ(Boxes(pad), (yes ? TBoxes{1, 2, 3, 0, 0} : TBoxes{4, 0, 0, 0, 0}));
    // The bars go back whatever the answer; nothing is written yet.
    EXPECT_EQ(pad.TrackBar1, 4);
    EXPECT_EQ(pad.TrackBar2, 1);
    EXPECT_EQ(pad.Label11, "(400pix/sec)");
    EXPECT_EQ(pad.Label19, U(u8"10 ％"));
    EXPECT_FALSE(pad.Closed());
    EXPECT_EQ(PadFile(), "Button4=-1\r\nSpeed=900\r\nDeadZone=70\r\n");
    pad.Button2Click();
    EXPECT_TRUE(pad.Closed());
    EXPECT_EQ(PadFile(), "Button4=-1\r\nSpeed=900\r\nDeadZone=70\r\n");
  }
}

// A missing file shows the defaults and is made by "設定完了"; the file is only ever
// replaced whole, by a rename of a finished temporary file.
TEST_F(StartupMenuModel, PadFileMadeWhenMissingAndReplacedWhole) {
  Mount();
  TPadMenu pad;
  pad.FormCreate();
  EXPECT_EQ(Boxes(pad), (TBoxes{0, 0, 0, 0, 0}));
  EXPECT_EQ(pad.TrackBar1, 4);
  EXPECT_EQ(pad.TrackBar2, 1);
  pad.ComboBox3 = 16;
  pad.TrackBar1 = 10;
  pad.TrackBar2 = 0;
  pad.Button1Click();
  ASSERT_TRUE(PadFile());
  std::string want;
  for (int n = 1; n <= 16; ++n)
    want += "Button" + std::to_string(n) + (n == 16 ? "=-3" : "=0") + "\r\n";
  want += "Speed=1000\r\nDeadZone=0\r\n";
  EXPECT_EQ(PadFile(), want);

  // The next save: at the moment of the rename the old file is still whole and the
  // new one complete beside it.
  std::vector<std::string> seen;
  auto hook = OverrideBeforeReplaceHook([&](const fs::path& target) {
    seen.push_back(PadFile().value_or("(none)"));
    for (const auto& e : fs::directory_iterator(target.parent_path()))
      if (e.path().filename().string().starts_with("config_pad.txt.tmp")) {
        std::string text;
        (void)ReadWholeFile(e.path(), text);  // a missing file reads as empty
        seen.push_back(text);
      }
  });
  TPadMenu again;
  again.FormCreate();
  EXPECT_EQ(again.ComboBox3, 16);
  again.TrackBar1 = 2;
  again.Button1Click();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], want);
  EXPECT_NE(seen[1].find("Speed=200\r\n"), std::string::npos);
  EXPECT_EQ(PadFile(), seen[1]);
}

TEST_F(StartupMenuModel, PadFileThatCannotBeReadOrWrittenIsLeftAlone) {
  Mount();
  // A folder where the file should be cannot be read: writing would lose its lines.
  fs::create_directories(game_.Folder() / "GameData/System/config_pad.txt");
  ForgetDiskListings();
  {
    TRecordedBoxes boxes;
    TPadMenu pad;
    pad.FormCreate();
    pad.Button1Click();
    EXPECT_FALSE(pad.Closed());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], "ok:GameData\\System\\config_pad.txt を読み込めません。");
    EXPECT_TRUE(fs::is_directory(game_.Folder() / "GameData/System/config_pad.txt"));
  }
  // A folder that is not there cannot take the file.
  fs::remove_all(game_.Folder() / "GameData/System");
  ForgetDiskListings();
  {
    TRecordedBoxes boxes;
    TPadMenu pad;
    pad.FormCreate();
    pad.Button1Click();
    EXPECT_FALSE(pad.Closed());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0], "ok:GameData\\System\\config_pad.txt を書き込めません。");
  }
}

// ---------------------------------------------------------------- the launcher

TEST_F(StartupMenuModel, LauncherBoxesShowTheSettings) {
  Mount();
  struct {
    int32_t fps, streamLength, fullScreen;
    int32_t fpsBox, bufferBox, screenBox;
  } cases[] = {
      {60, 0x20000, 1, 2, 1, 1},          {30, 0x10000, 0, 0, 0, 0}, {100, 0x30000, 5, 0, 2, 0},
      {80, 0x40000, -1, 3, 0, 0},         {10, 0x18000, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
      {INT32_MIN, INT32_MIN, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Settings().FPSLimit = c.fps;
    Settings().StreamLength = c.streamLength;
    Settings().FullScreen = c.fullScreen;
    TStartupMenu menu;
    menu.FormCreate();
    EXPECT_EQ(menu.ComboBox5, c.fpsBox) << c.fps;
    EXPECT_EQ(menu.ComboBox6, c.bufferBox) << c.streamLength;
    EXPECT_EQ(menu.ComboBox1, c.screenBox) << c.fullScreen;
    EXPECT_EQ(menu.PageControl1, TStartupMenu::kGraphicPage);
  }
}

TEST_F(StartupMenuModel, LauncherWritesTheSettingsOnlyWhenStarted) {
  Mount();
  Settings().FPSLimit = 30;
  Settings().StreamLength = 0x20000;
  Settings().UseGamePad = 0;
  {
    // Left: nothing is written but the interlace choice, written when it changed.
    TStartupMenu menu;
    menu.FormCreate();
    menu.ComboBox6 = 2;
    menu.ComboBox2 = 1;
    menu.ComboBox2Change();
    EXPECT_EQ(Settings().Interlace, 1);
    menu.Button3Click();
    EXPECT_TRUE(menu.Closed());
    EXPECT_EQ(menu.Started, 0);
    EXPECT_EQ(Settings().StreamLength, 0x20000);
    EXPECT_EQ(Settings().Interlace, 1);
  }
  // Started: every box by its mapping.
  TStartupMenu menu;
  menu.FormCreate();
  EXPECT_EQ(menu.ComboBox5, 0);  // 30 matches no item: "20 FPS"
  EXPECT_EQ(menu.ComboBox2, 1);
  menu.ComboBox1 = 1;
  menu.ComboBox4 = 0;
  menu.ComboBox6 = 2;  // "長い"
  menu.ComboBox3 = 1;
  menu.ComboBox7 = 0;
  menu.ComboBox8 = 1;
  menu.ComboBox9 = 1;
  menu.Button1Click();
  EXPECT_TRUE(menu.Closed());
  EXPECT_EQ(menu.Started, 1);
  const TSystemData& s = Settings();
  EXPECT_EQ(s.FullScreen, 1);
  EXPECT_EQ(s.ColorMode, 0);
  EXPECT_EQ(s.Interlace, 1);
  EXPECT_EQ(s.FPSLimit, 20);
  EXPECT_EQ(s.StreamLength, 0x30000);
  EXPECT_EQ(s.UseGamePad, 1);
  EXPECT_EQ(s.MovieDecoder, 0);
  EXPECT_EQ(s.CRCCheck, 1);
  EXPECT_EQ(s.SurfaceMemory, 1);
}

TEST_F(StartupMenuModel, LauncherPagesAndBoxesFollowTheGameSwitches) {
  Mount();
  // Each switch given as 0 (FALSE) or 1 (TRUE), in the order of the flags below.
  struct {
    const char* switches;
    bool sound, pad, option, info, movie, crc, surface;
  } cases[] = {
      {"0000000", false, false, false, false, false, false, false},
      {"1001000", true, false, false, true, false, false, false},
      {"0110010", false, true, true, false, false, true, false},
      {"0010101", false, false, true, false, true, false, true},
      {"1111111", true, true, true, true, true, true, true},
  };
  for (const auto& c : cases) {
    ResetSystemConfig();
    std::string gameDat;
    const char* keys[] = {"ConfigSoundTab",     "ConfigGamePadTab", "ConfigOptionTab",
                          "ConfigSpecTab",      "ConfigMovie",      "ConfigCRC",
                          "ConfigSurfaceMemory"};
    for (int i = 0; i < 7; ++i)
      gameDat += std::string(keys[i]) + (c.switches[i] == '1' ? "=TRUE\r\n" : "=FALSE\r\n");
    WriteSwitches(gameDat);
    TStartupMenu menu;
    menu.FormCreate();
    EXPECT_EQ((std::vector<bool>{menu.SoundTabVisible, menu.GamePadTabVisible,
                                 menu.OptionTabVisible, menu.InfoTabVisible, menu.MovieBoxVisible,
                                 menu.CRCBoxVisible, menu.SurfaceMemoryBoxVisible}),
              (std::vector<bool>{c.sound, c.pad, c.option, c.info, c.movie, c.crc, c.surface}))
        << c.switches;
  }
}

TEST_F(StartupMenuModel, LauncherResetsItsBoxesFromTheShippedDefaults) {
  {
    TStartupMenu menu;
    Mount();
    menu.FormCreate();
    EXPECT_FALSE(menu.ResetButtonsVisible);  // without "System\etc\config.txt"
  }
  UnmountPacks();
  game_.WriteLoose("System\\etc\\Config.txt", "FPSLimit=80\r\n");
  Mount();
  TMemoryStream defaults(
      std::string("FullScreen=1\r\nColorMode=1\r\nInterlace=1\r\nFPSLimit=40\r\n"
                  "StreamLength=196608\r\nMovieDecoder=1\r\nCRCCheck=1\r\n"
                  "SurfaceMemory=1\r\n"));
  LoadUserConfigStream(DefaultSettings(), &defaults);
  MessageTable().SetText(Utf8ToSjis(
      "CONFIGRESET_Text=戻しますか？\r\nCONFIGRESET_Yes=はい\r\nCONFIGRESET_No=いいえ\r\n"));
  TRecordedBoxes boxes;
  boxes.Answers = {false, true, true, true};
  TStartupMenu menu;
  menu.FormCreate();
  EXPECT_TRUE(menu.ResetButtonsVisible);
  const auto all = [&] {
    return std::vector<int32_t>{menu.ComboBox1, menu.ComboBox4, menu.ComboBox2, menu.ComboBox5,
                                menu.ComboBox6, menu.ComboBox7, menu.ComboBox8, menu.ComboBox9};
  };
  const std::vector<int32_t> shown = all();
  menu.GraphicResetButtonClick();  // answered no
  EXPECT_EQ(all(), shown);
  menu.GraphicResetButtonClick();
  EXPECT_EQ(all(), (std::vector<int32_t>{1, 1, 1, 1, shown[4], shown[5], shown[6], shown[7]}));
  menu.SoundResetButtonClick();
  menu.OptionResetButtonClick();
  EXPECT_EQ(all(), (std::vector<int32_t>{1, 1, 1, 1, 2, 1, 1, 1}));
  EXPECT_EQ(boxes.Shown, std::vector<std::string>(4, "yesno:戻しますか？"));
  // Only the boxes changed: the live settings follow when the game is started.
  EXPECT_EQ(Settings().FPSLimit, 60);
  EXPECT_EQ(Settings().Interlace, 0);
}

// The preview steps at most 100 ms a tick and only while the launcher has the focus;
// the timer then runs at the chosen frame rate.
TEST_F(StartupMenuModel, PreviewStepsOnTheClock) {
  game_.WriteLoose("System\\Startup\\Startup.b", ColourSteps());
  Mount();
  TStartupMenu menu;
  menu.FormCreate();
  ASSERT_NE(menu.Animation(), nullptr);
  menu.FormShow();
  const auto at = [&](int x, int y) { return menu.Image1[static_cast<size_t>(y) * 240 + x]; };
  const auto tick = [&](uint32_t ms) {
    clock_.Advance(ms);
    menu.Tick(TimeGetTime());
  };
  struct {
    uint32_t advance;
    bool active;
    uint32_t colour;  // 0: the timer did not run
  } steps[] = {
      {20, true, 0},         // the design interval, 30 ms, has not passed
      {30, true, kRed},      // 50 ms into the animation
      {10, true, 0},         // 60 FPS: the timer now runs every 16 ms
      {1000, true, kGreen},  // a second away counts as 100 ms: 150 ms in
      {100, false, 0},       // out of focus: no step
      {60, true, kBlue},     // 100 ms at most again: 250 ms in
  };
  for (const auto& s : steps) {
    const uint64_t stamp = menu.Image1Stamp;
    menu.SetActive(s.active);
    tick(s.advance);
    if (s.colour == 0) {
      EXPECT_EQ(menu.Image1Stamp, stamp) << s.advance;
      continue;
    }
    EXPECT_NE(menu.Image1Stamp, stamp) << s.advance;
    EXPECT_EQ(at(120, 120), s.colour) << s.advance;
    EXPECT_EQ(menu.Timer1Interval, 16);
  }
  // The black frame through the corners of the 240 x 240 view.
  for (auto [x, y] : {std::pair{0, 0}, {239, 0}, {239, 239}, {0, 239}, {120, 0}, {0, 120}})
    EXPECT_EQ(at(x, y), 0xFF000000u) << x << "," << y;
  EXPECT_EQ(at(1, 1), kBlue);
  EXPECT_EQ(menu.PreviewImage()->Row(300)[300], kBlue);

  // Interlaced, a frame draws only the rows of one field.
  TStartupMenu interlaced;
  Settings().Interlace = 1;
  interlaced.FormCreate();
  interlaced.FormShow();
  clock_.Advance(50);
  interlaced.Tick(TimeGetTime());
  const uint32_t even = interlaced.Image1[10 * 240 + 10], odd = interlaced.Image1[11 * 240 + 10];
  EXPECT_TRUE((even == kRed) != (odd == kRed)) << std::hex << even << " " << odd;
}

TEST_F(StartupMenuModel, WithoutAPreviewThePictureStaysEmpty) {
  for (bool damaged : {false, true}) {
    if (damaged) {
      UnmountPacks();
      game_.WriteLoose("System\\Startup\\Startup.b", "not an animation");
    }
    Mount();
    TStartupMenu menu;
    menu.FormCreate();
    menu.FormShow();
    clock_.Advance(100);
    menu.Tick(TimeGetTime());
    EXPECT_EQ(menu.Animation(), nullptr);
    EXPECT_TRUE(
        std::all_of(menu.Image1.begin(), menu.Image1.end(), [](uint32_t p) { return p == 0; }));
  }
}

// The report is made the first time its page is looked at, and kept; a game without
// the information page never makes it.
TEST_F(StartupMenuModel, ReportBuiltOnceWhenItsPageIsShown) {
  Mount();
  for (bool page : {true, false}) {
    ResetSystemConfig();
    WriteSwitches(page ? "" : "ConfigSpecTab=FALSE\r\n");
    Settings().FPSLimit = 60;
    TStartupMenu menu;
    menu.FormCreate();
    menu.FormShow();
    clock_.Advance(40);
    menu.Tick(TimeGetTime());
    EXPECT_TRUE(menu.SystemInfoMemo.empty());
    menu.PageControl1 = TStartupMenu::kInfoPage;
    clock_.Advance(40);
    menu.Tick(TimeGetTime());
    if (!page) {
      EXPECT_TRUE(menu.SystemInfoMemo.empty());
      continue;
    }
    ASSERT_FALSE(menu.SystemInfoMemo.empty());
    const std::vector<std::string> first = menu.SystemInfoMemo;
    EXPECT_NE(std::find(first.begin(), first.end(), "FPSLim :60"), first.end());
    // The shared report without the script version line: no script has run yet.
    ASSERT_GT(first.size(), 6u);
    EXPECT_EQ(first[0], Sjis(u8"■APPLICATION"));
    EXPECT_EQ(first[4].rfind("Version:", 0), 0u) << first[4];
    EXPECT_EQ(first[5], "Type   :Relese");
    EXPECT_EQ(first[6], Sjis(u8"■CONFIG"));
    Settings().FPSLimit = 20;
    clock_.Advance(40);
    menu.Tick(TimeGetTime());
    EXPECT_EQ(menu.SystemInfoMemo, first);
    std::vector<std::string> copies;
    menu.ClipboardWriter = [&](std::string_view text) {
      copies.emplace_back(text);
      return true;
    };
    menu.Button4Click();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], SystemReportText(first));
    EXPECT_EQ(copies[0].substr(copies[0].size() - 2), "\r\n");
  }
}

// ---------------------------------------------------------------- through the form layer

namespace {

bool Shows(const TFormSession& s, const char8_t* caption) {
  const auto captions = s.ButtonCaptions();
  return std::find(captions.begin(), captions.end(), U(caption)) != captions.end();
}

}  // namespace

TEST_F(StartupMenuView, LauncherStartedByItsButton) {
  game_.WriteLoose("System\\Startup\\Startup.b", ColourSteps());
  Mount();
  WriteSwitches("");  // every page
  TFormSteps steps({
      [&](TFormSession& s) {
        EXPECT_EQ(s.Rows("ComboBox5"), TStartupMenu::Items(5));
        EXPECT_EQ(s.Value("ComboBox5"), "2");
        EXPECT_EQ(s.Value("PageControl1"), "0");
        EXPECT_TRUE(s.ChooseItem("ComboBox5", 1));
        clock_.Advance(60);  // the preview's next frame
      },
      [&](TFormSession& s) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_graphic.png")));
        EXPECT_TRUE(s.PickTab(TStartupMenu::kSoundPage));
      },
      [&](TFormSession& s) { EXPECT_TRUE(s.ChooseItem("ComboBox6", 2)); },
      [&](TFormSession& s) {
        EXPECT_EQ(s.Value("ComboBox6"), "2");
        EXPECT_TRUE(s.PickTab(TStartupMenu::kOptionPage));
      },
      [&](TFormSession& s) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_option.png")));
        EXPECT_TRUE(s.PickTab(TStartupMenu::kInfoPage));
      },
      [&](TFormSession&) { clock_.Advance(60); },  // the next tick makes the report
      [&](TFormSession& s) {
        const auto texts = s.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), Sjis(u8"■APPLICATION")), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "FPSLim :60"), texts.end());
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_info.png")));
        EXPECT_TRUE(s.ClickButton(U(u8"起動")));
      },
  });
  EXPECT_TRUE(ShowStartupMenu());
  EXPECT_EQ(steps.Done(), 7u);
  EXPECT_FALSE(steps.Stuck());
  EXPECT_EQ(Settings().FPSLimit, 40);
  EXPECT_EQ(Settings().StreamLength, 0x30000);
}

// The demo's own preview as the player sees it: the picture moves from tick to tick
// and keeps its black frame.
TEST_F(StartupMenuView, DemoPreviewMoves) {
  std::vector<tools::TPackEntry> demo;
  tools::AddDemoLauncher(demo);
  ASSERT_EQ(demo.size(), 1u);
  game_.WriteLoose(demo[0].name, demo[0].data);
  Mount();
  TStartupMenu form;
  form.FormCreate();
  ASSERT_NE(form.Animation(), nullptr);
  form.FormShow();
  // A tick steps the preview 100 ms at most: ten frames a tenth of a second apart
  // bring its beam to full length.
  std::vector<std::vector<uint32_t>> shown;
  std::vector<TFormSteps::TStep> look;
  for (int32_t frame = 0; frame < 12; ++frame)
    look.push_back([&, frame](TFormSession& s) {
      shown.push_back(form.Image1);
      if (frame == 1) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_demo.png")));
      }
      if (frame == 11) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_demo_later.png")));
      }
      clock_.Advance(100);
    });
  look.push_back([&](TFormSession& s) { EXPECT_TRUE(s.ClickButton(U(u8"終了"))); });
  TFormSteps steps(look);
  ShowModal(form);
  form.FormDestroy();
  EXPECT_EQ(steps.Done(), 13u);
  EXPECT_FALSE(steps.Stuck());
  ASSERT_EQ(shown.size(), 12u);
  EXPECT_NE(shown[1], shown[11]);
  for (size_t i : {1, 11}) {
    const std::vector<uint32_t>& image = shown[i];
    ASSERT_EQ(image.size(), size_t{TStartupMenu::kViewSize} * TStartupMenu::kViewSize);
    EXPECT_EQ(image.front(), 0xFF000000u);
    EXPECT_EQ(image.back(), 0xFF000000u);
    // Not one flat colour: the scene is there.
    const uint32_t inside = image[size_t{TStartupMenu::kViewSize} * 100 + 100];
    EXPECT_GT(std::count_if(image.begin(), image.end(), [&](uint32_t p) { return p != inside; }),
              1000);
  }
}

TEST_F(StartupMenuView, LauncherLeftWithoutStarting) {
  Mount();
  for (const TFormAction& leave :
       {TFormAction(TFormAction::Click, U(u8"終了")), TFormAction(TFormAction::CloseBox)}) {
    TFormSteps steps({
        [&](TFormSession& s) { EXPECT_TRUE(s.ChooseItem("ComboBox5", 0)); },
        [&](TFormSession& s) { EXPECT_TRUE(s.Act(leave)); },
    });
    EXPECT_FALSE(ShowStartupMenu()) << FormActionText(leave);
    EXPECT_EQ(steps.Done(), 2u);
    EXPECT_FALSE(steps.Stuck());
    EXPECT_EQ(Settings().FPSLimit, 60);
  }
}

TEST_F(StartupMenuView, PadMappingChosenThroughTheLauncher) {
  WritePadFile("Button1=-1\r\nButton7=1025\r\n");
  Mount();
  WriteSwitches("");  // every page
  TFormSteps steps({
      [&](TFormSession& s) { EXPECT_TRUE(s.PickTab(TStartupMenu::kGamePadPage)); },
      [&](TFormSession& s) {
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("launcher_gamepad.png")));
        EXPECT_TRUE(s.ClickButton(U(u8"ボタン設定")));
      },
      [&](TFormSession& s) {
        ASSERT_TRUE(Shows(s, u8"設定完了"));
        EXPECT_EQ(s.Value("ComboBox1"), "1");
        EXPECT_EQ(s.Rows("ComboBox2").size(), 17u);
        EXPECT_TRUE(s.ChooseItem("ComboBox2", 1));
        EXPECT_TRUE(s.SetPosition("TrackBar1", 7));
      },
      [&](TFormSession& s) {
        EXPECT_EQ(s.Value("ComboBox1"), "0");
        EXPECT_EQ(s.Value("ComboBox2"), "1");
        EXPECT_TRUE(s.SaveScreenshot(FreshScreenshot("pad_form.png")));
        EXPECT_TRUE(s.ClickButton(U(u8"設定完了")));
      },
      [&](TFormSession& s) {
        ASSERT_TRUE(Shows(s, u8"起動"));
        EXPECT_TRUE(s.ClickButton(U(u8"終了")));
      },
  });
  EXPECT_FALSE(ShowStartupMenu());
  EXPECT_EQ(steps.Done(), 5u);
  EXPECT_FALSE(steps.Stuck());
  const std::optional<std::string> file = PadFile();
  ASSERT_TRUE(file);
  for (const char* line : {"Button1=-2\r\n", "Button2=0\r\n", "Button7=1025\r\n", "Speed=700\r\n"})
    EXPECT_NE(file->find(line), std::string::npos) << line << *file;
}
