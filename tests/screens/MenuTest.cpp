// The system menu: its layout, the locks it opens with, the mute times, what each kind of
// button does, and the frame it draws over the captured scene.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "imaging/ARGB8888Manager.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/PictureAhead.h"
#include "screens/VekMenuLib.h"
#include "tests/screens/ScreenTestKit.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/FoundationOverrides.h"

using namespace vek;
using namespace vek::test;

namespace {

constexpr uint32_t kScene = 0xFF40C080;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

const std::vector<std::string> kAllMotions = {"idle",      "*enable", "*OnMouse", "*OffMouse",
                                              "*OnClick",  "*OnLock", "*OffLock", "*OnCheck",
                                              "*OffCheck", "*Disable"};

// Buttons of 100 x 40 in rows of six, from (10, 10) on, 130 and 60 apart.
int32_t ButtonX(int32_t i) {
  return 10 + (i % 6) * 130;
}
int32_t ButtonY(int32_t i) {
  return 10 + (i / 6) * 60;
}

std::vector<std::string> ButtonLayout(const std::vector<std::string>& actions,
                                      std::vector<std::string> more = {}) {
  std::vector<std::string> lines = {"ButtonCount=" + std::to_string(actions.size())};
  for (size_t n = 0; n < actions.size(); ++n) {
    const auto i = static_cast<int32_t>(n);
    const std::string b = "btn[" + std::to_string(i) + "]";
    lines.push_back(b + ".Action=" + actions[n]);
    lines.push_back(b + ".Filename=button.b");
    lines.push_back(b + ".Position=" + std::to_string(ButtonX(i)) + "," +
                    std::to_string(ButtonY(i)) + ",10");
    lines.push_back(b + ".HitSize=0,0,100,40");
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

class MenuTest : public ::testing::Test {
 protected:
  // The game with its menu layout, every lock open.
  void Start(const std::vector<std::string>& layout,
             std::string_view startup = "@@TOP\r\n\\wait,100000\r\n") {
    g.Write("System\\Menu\\button.b", MotionPicture(100, 40, kRed, kAllMotions));
    if (!layout.empty()) g.WriteLayout("System\\Menu\\Layout.dat", layout);
    ASSERT_TRUE(g.Start(startup));
    g.Script().LockMask = 0;
    menu = std::make_unique<TVekMenu>(g.Context());
  }
  int32_t Step(int32_t ms = 16) {
    g.NextInput(static_cast<uint32_t>(ms));
    return menu->Update(ms);
  }
  int32_t ClickButton(int32_t i, int32_t ms = 16) {
    g.Click(ButtonX(i) + 50, ButtonY(i) + 20);
    return Step(ms);
  }
  std::set<std::string> LockedActions() {
    std::set<std::string> locked;
    for (int32_t i = 0; i < menu->ButtonCount(); ++i)
      if (menu->Button(i).GetLocked()) locked.insert(menu->Button(i).State().UserStr);
    return locked;
  }

  TScreenGame g;
  std::unique_ptr<TVekMenu> menu;
};

TEST_F(MenuTest, LayoutPlacesButtonsAndPictures) {
  g.WritePicture("System\\Menu\\over.bmp", 100, 40, kBlue);
  g.WritePicture("System\\Menu\\panel.bmp", 60, 30, kBlue);
  Start({"ButtonCount=2", "ImageCount=1", "BlendColor=$80102030", "BeginMuteTime=120",
         "EndMuteTime=50", "ClickMuteTime=$20",
         // Keys in any case; values lower-cased, spaces dropped, missing items 0.
         "BTN[0].action=Script:\\cal,A = 1", "btn[0].FileName=Button.B, Over.bmp",
         "btn[0].Position=300, 200", "btn[0].HitSize=5,6,95,34", "btn[1].Action=LOAD",
         "btn[1].Filename=button.b", "btn[1].Position=-20,$10,7", "btn[1].HitSize=0,0,100,40",
         "img[0].Filename=panel.bmp", "img[0].Position=40,50,-5", "img[0].HitSize=0,0,10"});
  menu->Open();
  EXPECT_EQ(menu->LayoutName(), "System\\Menu\\Layout.dat");
  EXPECT_EQ(menu->BlendColor(), 0x80102030u);
  EXPECT_EQ(menu->MuteTimer(), 120);
  ASSERT_EQ(menu->ButtonCount(), 2);
  ASSERT_EQ(menu->ImageCount(), 1);
  const TImageLibState& b0 = menu->Button(0).State();
  EXPECT_EQ(b0.UserStr, "script:\\cal,a = 1");
  EXPECT_EQ(b0.Source, "System\\Menu\\button.b");
  EXPECT_EQ(b0.Replacement, "System\\Menu\\over.bmp");
  EXPECT_EQ((std::array{b0.X, b0.Y, b0.Z}), (std::array{300, 200, 0}));
  // Two corners, as the loader passes them to the hit rectangle.
  EXPECT_EQ((std::array{b0.HitX1, b0.HitY1, b0.HitX2, b0.HitY2}), (std::array{5, 6, 95, 34}));
  EXPECT_TRUE(menu->Button(0).GetVisible());
  const TImageLibState& b1 = menu->Button(1).State();
  EXPECT_EQ(b1.UserStr, "load");
  EXPECT_EQ(b1.Replacement, "");
  EXPECT_EQ((std::array{b1.X, b1.Y, b1.Z}), (std::array{-20, 16, 7}));
  const TImageLibState& img = menu->Image(0).State();
  EXPECT_EQ((std::array{img.X, img.Y, img.Z}), (std::array{40, 50, -5}));
  EXPECT_EQ((std::array{img.HitX1, img.HitY1, img.HitX2, img.HitY2}), (std::array{0, 0, 10, 0}));
  // Key sounds go to the last effect channel at full volume.
  for (const TImageLibState* s : {&b0, &b1, &img}) {
    EXPECT_EQ(s->Volume, 255);
    EXPECT_EQ(s->EffectSlot, g.Sound().SlotCount() - 1);
  }
  // The click mute time came as hexadecimal: 32 ms.
  for (int i = 0; i < 8; ++i) Step(16);
  g.Click(30, 36);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(31), 0);
  EXPECT_EQ(Step(1), kMenuLoad);
}

TEST_F(MenuTest, CountsAreHeldToTheirRange) {
  const struct {
    const char* count;
    int32_t want;
    bool logged;
  } cases[] = {{"-5", 0, false}, {"3", 3, false}, {"1024", 1024, false}, {"5000", 1024, true}};
  for (const auto& c : cases) {
    TScreenGame game;
    game.WriteLayout("System\\Menu\\Layout.dat",
                     {std::string("ButtonCount=") + c.count, std::string("ImageCount=") + c.count});
    ASSERT_TRUE(game.Start());
    TVekMenu m(game.Context());
    m.Open();
    EXPECT_EQ(m.ButtonCount(), c.want) << c.count;
    EXPECT_EQ(m.ImageCount(), c.want) << c.count;
    EXPECT_EQ(ErrorList().Count(), c.logged ? 2 : 0) << c.count;
    EXPECT_FALSE(ErrorFlag()) << c.count;  // a note for the author, not a stop
  }
}

TEST_F(MenuTest, LayoutIsReadAgainOnlyWhenItsNameChangesOrAfterAReset) {
  Start(ButtonLayout({"load"}));
  g.WriteLayout("System\\Menu\\other.dat", ButtonLayout({"save", "load"}));
  std::vector<std::string> opened;
  auto hook = OverrideDataFileOpenedHook([&](const std::string& name) {
    if (name.find(".dat") != std::string::npos) opened.push_back(name);
  });
  const struct {
    const char* what;
    std::string layoutName;
    bool reset;
    std::vector<std::string> reads;
    int32_t buttons;
  } steps[] = {
      {"first opening", "", false, {"system\\menu\\layout.dat"}, 1},
      {"the same name", "", false, {}, 1},
      {"after a reset", "", true, {"system\\menu\\layout.dat"}, 1},
      {"a script's layout", "other.dat", false, {"system\\menu\\other.dat"}, 2},
      {"the script's again", "other.dat", false, {}, 2},
      {"a missing one falls back", "missing.dat", false, {"system\\menu\\layout.dat"}, 1},
  };
  for (const auto& s : steps) {
    opened.clear();
    g.Script().MenuLayoutName = s.layoutName;
    if (s.reset) menu->Reset();
    menu->Open();
    EXPECT_EQ(opened, s.reads) << s.what;
    EXPECT_EQ(menu->ButtonCount(), s.buttons) << s.what;
  }
}

TEST_F(MenuTest, ALayoutNameThatLeavesTheGameFolderIsRefused) {
  // A layout at the game folder's root, which "..\\..\\" from the menu's folder would reach.
  g.WriteLayout("Layout.dat", ButtonLayout({"save", "load"}));
  Start(ButtonLayout({"load"}));
  std::vector<std::string> opened;
  auto hook = OverrideDataFileOpenedHook([&](const std::string& name) {
    if (name.find(".dat") != std::string::npos) opened.push_back(name);
  });
  for (const char* name : {"..\\..\\Layout.dat", "\\etc\\passwd", "c:\\Layout.dat"}) {
    opened.clear();
    menu->Reset();
    g.Script().MenuLayoutName = name;
    menu->Open();
    EXPECT_EQ(menu->LayoutName(), "System\\Menu\\Layout.dat") << name;
    EXPECT_EQ(opened, std::vector<std::string>{"system\\menu\\layout.dat"}) << name;
    EXPECT_EQ(menu->ButtonCount(), 1) << name;
  }
}

// A picture a modded layout names outside the game folder is read as a missing one: the
// menu opens with its buttons, one line names the path, and the game is not stopped. A
// layout name that a script gives and that leaves the folder is still the script's fault.
TEST_F(MenuTest, ALayoutPictureOutsideTheGameFolderIsMissingAndTheMenuShows) {
  g.WritePicture("x.png", 100, 40, kBlue);  // at the game's root, where "..\..\" leads
  std::vector<std::string> layout = ButtonLayout({"save", "load"});
  for (std::string& line : layout)
    if (line == "btn[0].Filename=button.b") line = "btn[0].Filename=../../x.png";
  Start(layout);
  ClearErrorLog();
  menu->Open();
  ASSERT_EQ(menu->ButtonCount(), 2);
  EXPECT_EQ(ErrorFlag(), 0);
  ASSERT_EQ(ErrorList().Count(), 1);
  EXPECT_NE(ErrorList()[0].find("System\\Menu\\..\\..\\x.png"), std::string::npos)
      << SjisToUtf8(ErrorList()[0]);
  EXPECT_EQ(menu->Button(0).State().Source, "System\\Menu\\../../x.png");
  Step();
  menu->Draw();
  EXPECT_NE(g.Pixel(ButtonX(0) + 50, ButtonY(0) + 20), kBlue);
  EXPECT_EQ(g.Pixel(ButtonX(1) + 50, ButtonY(1) + 20), kRed);
  // The menu goes on: its other button answers.
  EXPECT_EQ(ClickButton(1), 0);
  EXPECT_EQ(Step(), kMenuLoad);
  EXPECT_EQ(ErrorFlag(), 0);

  menu->Reset();
  g.Script().MenuLayoutName = "..\\..\\Layout.dat";
  menu->Open();
  EXPECT_EQ(ErrorFlag(), 1);
  ErrorFlag() = 0;
}

TEST_F(MenuTest, MuteTimes) {
  struct TInputStep {
    char input;  // '-' nothing, 'L' a click on the load button, 'R' a right click, 'E' Escape held
    int32_t ms;
    int32_t want;
  };
  const struct {
    const char* what;
    int32_t begin, end, click;
    std::vector<TInputStep> steps;
  } cases[] = {
      {"the begin mute takes no input; then a click counts",
       300,
       0,
       0,
       {{'L', 150, 0}, {'R', 149, 0}, {'-', 1, 0}, {'L', 16, 0}, {'-', 16, kMenuLoad}}},
      {"a click's result waits for the click mute",
       0,
       0,
       500,
       {{'L', 16, 0}, {'-', 250, 0}, {'R', 249, 0}, {'-', 1, kMenuLoad}}},
      {"a cancel's result waits for the end mute",
       0,
       200,
       0,
       {{'R', 16, 0}, {'L', 199, 0}, {'-', 1, kMenuCancel}}},
      {"a held Escape cancels once",
       0,
       100,
       0,
       {{'E', 16, 0}, {'E', 60, 0}, {'E', 40, kMenuCancel}, {'E', 16, kMenuCancel}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScreenGame game;
    game.Write("System\\Menu\\button.b", MotionPicture(100, 40, kRed, kAllMotions));
    game.WriteLayout("System\\Menu\\Layout.dat",
                     ButtonLayout({"load"}, {"BeginMuteTime=" + std::to_string(c.begin),
                                             "EndMuteTime=" + std::to_string(c.end),
                                             "ClickMuteTime=" + std::to_string(c.click)}));
    ASSERT_TRUE(game.Start());
    game.Script().LockMask = 0;
    TVekMenu m(game.Context());
    m.Open();
    // Hit areas stand from the objects' first update on.
    game.NextInput(0);
    ASSERT_EQ(m.Update(0), 0);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const TInputStep& s = c.steps[i];
      game.ReleaseKeys();
      if (s.input == 'L') game.Click(ButtonX(0) + 50, ButtonY(0) + 20);
      if (s.input == 'R') game.Click(700, 500, TMouseButton::Right);
      if (s.input == 'E') game.PressKey(27);
      game.NextInput(static_cast<uint32_t>(s.ms));
      EXPECT_EQ(m.Update(s.ms), s.want) << "step " << i;
    }
  }
}

TEST_F(MenuTest, ObjectsKeepMovingWhileInputIsMuted) {
  Start(ButtonLayout({"load"}, {"BeginMuteTime=2000"}));
  menu->Open();
  TAnimationBmp& enable = menu->Button(0).Animation();
  EXPECT_EQ(menu->Button(0).GetMotionName(), "*enable");
  EXPECT_FALSE(enable.IsFinished());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(100), 0);
  EXPECT_TRUE(enable.IsFinished());
  EXPECT_GT(menu->MuteTimer(), 0);
}

TEST_F(MenuTest, EveryCancelCloses) {
  const struct {
    const char* what;
    std::function<void(TScreenGame&)> input;
  } cases[] = {
      {"right click away from the buttons",
       [](TScreenGame& game) { game.Click(700, 500, TMouseButton::Right); }},
      {"escape", [](TScreenGame& game) { game.PressKey(27); }},
      {"backspace", [](TScreenGame& game) { game.PressKey(8); }},
      {"enter", [](TScreenGame& game) { game.PressKey(13); }},
      {"the menu key of the bindings", [](TScreenGame& game) { game.PressKey('M'); }},
  };
  g.WritePicture("System\\Menu\\plain.bmp", 50, 50, kBlue);
  Start(
      ButtonLayout({"load"}, {"ImageCount=2", "img[0].Filename=button.b", "img[0].Position=0,300,0",
                              "img[1].Filename=plain.bmp", "img[1].Position=0,400,0"}));
  Settings().KeyCodes[0] = 'M';
  Settings().KeyNames[0] = "menu";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    menu->Open();
    EXPECT_EQ(Step(), 0);
    g.ReleaseKeys();
    c.input(g);
    EXPECT_EQ(Step(), 0);
    g.ReleaseKeys();
    EXPECT_EQ(Step(), kMenuCancel);
    // What has a way out plays it and stays; a plain picture goes.
    EXPECT_EQ(menu->Button(0).GetMotionName(), "*Disable");
    EXPECT_TRUE(menu->Button(0).GetVisible());
    EXPECT_FALSE(menu->Button(0).GetEnabled());
    EXPECT_EQ(menu->Image(0).GetMotionName(), "*Disable");
    EXPECT_FALSE(menu->Image(1).GetVisible());
  }
}

TEST_F(MenuTest, LocksFollowTheMaskBits) {
  const std::vector<std::string> words = {"cancel",
                                          "load",
                                          "save",
                                          "log",
                                          "text",
                                          "view",
                                          "skip",
                                          "auto",
                                          "screen",
                                          "config",
                                          "exit",
                                          "reset",
                                          "quicksave",
                                          "quickload",
                                          "selectload",
                                          "sceneskipload",
                                          "sceneskipnoload",
                                          "other"};
  Start(ButtonLayout(words));
  ASSERT_TRUE(g.MakeSave("QuickSaveData3.svd", 45000));
  ASSERT_TRUE(g.MakeSave("SelectSaveData.svd", 45000));
  g.Script().SceneSkipEnabled = 1;
  const struct {
    int bit;  // -1: no bit set
    std::set<std::string> locked;
  } cases[] = {
      {-1, {}},
      {0, {"screen"}},
      {1, {"save", "quicksave"}},
      {2, {"load", "quickload", "selectload"}},
      {3, {"config"}},
      {4, {"log"}},
      {5, {"view"}},
      {6, {"text"}},
      {7, {"auto"}},
      {8, {"skip"}},
      {9, {"sceneskipload", "sceneskipnoload"}},
      {10, {}},  // the menu's own bit locks nothing inside it
      {11, {"reset"}},
      {12, {"exit"}},
  };
  for (const auto& c : cases) {
    g.Script().LockMask = c.bit < 0 ? 0 : 1 << c.bit;
    menu->Open();
    EXPECT_EQ(LockedActions(), c.locked) << "bit " << c.bit;
  }
  // A locked button ignores its click.
  g.Script().LockMask = 1 << 2;
  menu->Open();
  Step(0);
  EXPECT_EQ(ClickButton(1), 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(menu->Button(1).GetMotionName(), "*OnLock");
  // Every lock opens again at the next opening.
  g.Script().LockMask = 0;
  menu->Open();
  EXPECT_EQ(LockedActions(), std::set<std::string>{});
}

TEST_F(MenuTest, LocksFollowTheGameState) {
  const std::vector<std::string> words = {"skip",          "auto",      "logskip",   "scenereturn",
                                          "sceneskipload", "quickload", "selectload"};
  Start(ButtonLayout(words));
  auto locked = [&] {
    menu->Open();
    return LockedActions();
  };
  // Nothing to load, no scene to return to or skip, the current line not read yet.
  EXPECT_EQ(locked(), (std::set<std::string>{"logskip", "scenereturn", "sceneskipload", "quickload",
                                             "selectload"}));
  // Quick saves carry their slot number; any of them, or the plain name, opens the button.
  ASSERT_TRUE(g.MakeSave("QuickSaveData5.svd", 45000));
  g.Script().SceneSkipEnabled = 1;
  EXPECT_EQ(locked(), (std::set<std::string>{"logskip", "scenereturn", "selectload"}));
  ForgetDiskListings();
  std::filesystem::rename(g.SavePath("QuickSaveData5.svd"), g.SavePath("QuickSaveData.svd"));
  ForgetDiskListings();
  EXPECT_EQ(locked().count("quickload"), 0u);
  // A slot beyond the ring's count is not a quick save.
  std::filesystem::rename(g.SavePath("QuickSaveData.svd"), g.SavePath("QuickSaveData9.svd"));
  ForgetDiskListings();
  EXPECT_EQ(locked().count("quickload"), 1u);
  // While the script waits for a choice no play mode can start.
  g.Script().WaitState = kWaitButton;
  EXPECT_EQ(locked(), (std::set<std::string>{"skip", "auto", "logskip", "scenereturn",
                                             "sceneskipload", "quickload", "selectload"}));
}

TEST_F(MenuTest, KeySoundsPlayOnTheLastEffectChannelAtFullVolume) {
  // A button whose press plays the sound of its animation.
  tools::TAnimFile f;
  f.width = 100;
  f.height = 40;
  for (const char* name : {"idle", "*OnClick"}) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey k;
    k.drawType = kDrawHitRect;
    k.dest = {0, 0, 100, 40};
    if (std::string(name) == "*OnClick") k.command = 8;  // sound 0 at full volume
    tools::TAnimKey end = k;
    end.command = 0;
    end.time = 500;
    layer.keys = {k, end};
    m.layers = {layer};
    f.motions.push_back(m);
  }
  f.sounds = {{"press.wav", 0, tools::WriteWav(std::vector<int16_t>(8820, 1000)), {}}};
  g.Write("System\\Menu\\press.b", tools::WriteAnimation(f));
  Start({"ButtonCount=1", "btn[0].Action=script:\\cal,0", "btn[0].Filename=press.b",
         "btn[0].Position=10,10,0"});
  const int32_t last = g.Sound().SlotCount() - 1;
  menu->Open();
  Step(0);
  EXPECT_EQ(g.Sound().Effects().GetState(last), 0);
  EXPECT_EQ(ClickButton(0), 0);
  EXPECT_NE(g.Sound().Effects().GetName(last).find("press.wav"), std::string::npos)
      << g.Sound().Effects().GetName(last);
  EXPECT_NE(g.Sound().Effects().GetState(last), 0);
  EXPECT_EQ(g.Sound().Effects().GetVolume(last), 255);
  for (int32_t slot = 0; slot < last; ++slot) EXPECT_EQ(g.Sound().Effects().GetName(slot), "");
}

TEST_F(MenuTest, EachActionWordGivesItsCode) {
  const std::map<std::string, int32_t> codes = {{"cancel", 1},
                                                {"load", 2},
                                                {"save", 3},
                                                {"log", 4},
                                                {"text", 5},
                                                {"view", 6},
                                                {"skip", 7},
                                                {"auto", 8},
                                                {"logskip", 9},
                                                {"screen", 10},
                                                {"config", 11},
                                                {"exit", 12},
                                                {"reset", 13},
                                                {"quicksave", 14},
                                                {"quickload", 15},
                                                {"selectload", 16},
                                                {"scenereturn", 17},
                                                {"sceneskipload", 18},
                                                {"sceneskipnoload", 19},
                                                {"script", 0},
                                                {"value", 0},
                                                {"Load", 0},
                                                {"nothing", 0}};
  for (const auto& [word, code] : codes) EXPECT_EQ(MenuActionCode(word), code) << word;
  // Clicked, each enabled button hands its code to the shell; a word of no action
  // keeps the menu open.
  std::vector<std::string> words;
  for (const auto& [word, code] : codes)
    if (code != 0 && word != "logskip" && word != "scenereturn") words.push_back(word);
  words.push_back("nothing");
  Start(ButtonLayout(words));
  ASSERT_TRUE(g.MakeSave("QuickSaveData0.svd", 45000));
  ASSERT_TRUE(g.MakeSave("SelectSaveData.svd", 45000));
  g.Script().SceneSkipEnabled = 1;
  for (size_t n = 0; n < words.size(); ++n) {
    menu->Open();
    Step(0);
    EXPECT_EQ(ClickButton(static_cast<int32_t>(n)), 0) << words[n];
    EXPECT_EQ(Step(), MenuActionCode(words[n])) << words[n];
  }
}

TEST_F(MenuTest, OverlappingButtonsEachTakeTheClick) {
  // Both under the point: each acts, the last one's action is the menu's result.
  Start({"ButtonCount=3", "btn[0].Action=script:\\cal,count=count+1", "btn[1].Action=load",
         "btn[2].Action=save", "btn[0].Filename=button.b", "btn[1].Filename=button.b",
         "btn[2].Filename=button.b", "btn[0].HitSize=0,0,100,40", "btn[1].HitSize=0,0,100,40",
         "btn[2].HitSize=0,0,100,40", "btn[0].Position=10,10", "btn[1].Position=60,10",
         "btn[2].Position=60,10"},
        "@@TOP\r\n\\gvar,int,count\r\n\\wait,100000\r\n");
  g.RunScript();
  menu->Open();
  Step(0);
  g.Click(80, 20);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(), kMenuSave);
  EXPECT_EQ(g.Script().Calculation().ReadVariable("count", 0).Int, 1);
}

TEST_F(MenuTest, ValueAndScriptButtons) {
  Start(ButtonLayout({"value:flag", "script:\\cal,count=count+1", "value:nothing",
                      "script:", "script:\\cal,count=100:x", "script:\\del,flag", "value"}),
        "@@TOP\r\n\\gvar,int,flag\r\n\\gvar,int,count\r\n\\cal,flag=7\r\n\\wait,100000\r\n");
  for (int i = 0; i < 3; ++i) g.RunScript();
  ASSERT_FALSE(ErrorFlag()) << SjisToUtf8(ErrorList().Text());
  TVekCalculation& calc = g.Script().Calculation();
  auto value = [&](const char* name) { return calc.ReadVariable(name, 0).Int; };
  menu->Open();
  Step(0);
  // An unknown variable, and an action without its part, lock the button.
  EXPECT_EQ(LockedActions(), (std::set<std::string>{"value:nothing", "script:", "value"}));
  TButtonLib& flag = menu->Button(0);
  EXPECT_TRUE(flag.GetChecked());  // 7 shows checked
  const struct {
    int32_t button;
    int32_t flag, count;
    bool checked;
  } clicks[] = {
      {0, 0, 0, false}, {0, 1, 0, true}, {1, 1, 1, true},
      {1, 1, 2, true},  {4, 1, 2, true},  // a further ":" splits the commands: nothing runs
  };
  for (const auto& c : clicks) {
    EXPECT_EQ(ClickButton(c.button), 0);
    EXPECT_EQ(Step(), 0) << "the menu stays open";
    EXPECT_EQ(value("flag"), c.flag);
    EXPECT_EQ(value("count"), c.count);
    EXPECT_EQ(flag.GetChecked(), c.checked);
  }
  // A script button deletes the variable; its value button then does nothing.
  EXPECT_EQ(ClickButton(5), 0);
  ASSERT_EQ(calc.FindScope("flag", 0), 0);
  EXPECT_EQ(ClickButton(0), 0);
  EXPECT_EQ(Step(), 0);
  EXPECT_FALSE(ErrorFlag()) << SjisToUtf8(ErrorList().Text());
  EXPECT_EQ(calc.FindScope("flag", 0), 0);
  EXPECT_TRUE(flag.GetChecked());
  // At the next opening the variable is unknown: the button is locked.
  menu->Open();
  EXPECT_TRUE(flag.GetLocked());
}

TEST_F(MenuTest, DrawsOverTheDarkenedScene) {
  g.WritePicture("bg.bmp", 800, 600, kScene);
  g.WritePicture("System\\Menu\\panel.bmp", 50, 50, kBlue);
  Start(ButtonLayout({"load"}, {"BlendColor=$80000000", "ImageCount=1", "img[0].Filename=panel.bmp",
                                "img[0].Position=600,500,0"}),
        "@@TOP\r\n\\gvar,img,bg\r\n\\scp,bg\\l,\"bg.bmp\"\\p,0,0,0,0\\a,255,0\\e\r\n"
        "\\wait,100000\r\n");
  for (int i = 0; i < 3; ++i) g.RunScript();
  ASSERT_FALSE(ErrorFlag()) << SjisToUtf8(ErrorList().Text());
  ASSERT_EQ(g.Pixel(400, 300), kScene);
  menu->Open();
  // The copy of the scene, made opaque, then half covered by the blend colour: its
  // alpha too moves half way, so it is drawn blended over the black background.
  ASSERT_TRUE(menu->Capture());
  EXPECT_EQ(menu->Capture()->Row(300)[400], 0xBF206040u);
  Step();
  menu->Draw();
  auto channel = [](uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); };
  const uint32_t under = g.Pixel(400, 300);
  EXPECT_GT(channel(under, 8), 0x30);
  EXPECT_LE(channel(under, 8), 0x60);
  EXPECT_NEAR(channel(under, 8) * 1.0 / channel(under, 16), 3.0, 0.2);
  EXPECT_NEAR(channel(under, 8) * 1.0 / channel(under, 0), 1.5, 0.1);
  EXPECT_EQ(g.Pixel(ButtonX(0) + 50, ButtonY(0) + 20), kRed);
  EXPECT_EQ(g.Pixel(625, 525), kBlue);
  EXPECT_EQ(g.Pixel(10, 590), under);
  // Cancelled, the buttons play their way out while the end mute runs; plain pictures go.
  g.Click(10, 590, TMouseButton::Right);
  Step();
  menu->Draw();
  EXPECT_EQ(g.Pixel(ButtonX(0) + 50, ButtonY(0) + 20), kRed);
  EXPECT_EQ(g.Pixel(625, 525), under);
}

TEST_F(MenuTest, WithoutALayoutTheMenuIsEmptyAndARightClickClosesIt) {
  g.WritePicture("bg.bmp", 800, 600, kScene);
  Start({},
        "@@TOP\r\n\\gvar,img,bg\r\n\\scp,bg\\l,\"bg.bmp\"\\p,0,0,0,0\\a,255,0\\e\r\n"
        "\\wait,100000\r\n");
  for (int i = 0; i < 3; ++i) g.RunScript();
  menu->Open();
  EXPECT_EQ(menu->ButtonCount(), 0);
  EXPECT_EQ(menu->ImageCount(), 0);
  // A note for the game's author; the game goes on.
  ASSERT_EQ(ErrorList().Count(), 1);
  EXPECT_NE(ErrorList()[0].find("System\\Menu\\Layout.dat"), std::string::npos);
  EXPECT_FALSE(ErrorFlag());
  EXPECT_EQ(Step(), 0);
  menu->Draw();
  // The scene, not darkened: only the copy's own blend over black takes a level off.
  const uint32_t shown = g.Pixel(400, 300);
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>(shown >> shift & 0xFF), static_cast<int>(kScene >> shift & 0xFF),
                4);
  g.Click(10, 10);
  EXPECT_EQ(Step(), 0);
  g.Click(10, 10, TMouseButton::Right);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(Step(), kMenuCancel);
}

}  // namespace

namespace {

// Preparing reads the layout for the pictures of its objects, pictures and replacements
// alike, each once however many objects share it; the opening adopts them.
TEST_F(MenuTest, PrepareAsksForTheLayoutsPicturesAhead) {
  CreateImageManager(0);
  CreatePictureAhead();
  struct TUnit {
    ~TUnit() {
      FreePictureAhead();
      FreeImageManager();
    }
  } unit;
  g.WritePicture("System\\Menu\\over.bmp", 100, 40, kBlue);
  Start(ButtonLayout({"save", "load"}, {"ImageCount=2", "img[0].Filename=button.b,over.bmp",
                                        "img[1].FileName=missing.b"}));
  menu->Prepare();
  // The button's one embedded PNG and the BMP.
  EXPECT_EQ(PictureAhead()->Count(), 2u);
  menu->Prepare();
  EXPECT_EQ(PictureAhead()->Count(), 2u);
  PictureAhead()->WaitIdle();
  EXPECT_EQ(PictureAhead()->Decoded(), 2u);
  menu->Open();
  ASSERT_EQ(menu->ImageCount(), 2);
  EXPECT_EQ(menu->Image(0).State().Replacement, "System\\Menu\\over.bmp");
  EXPECT_EQ(menu->Button(1).State().Source, "System\\Menu\\button.b");
}

}  // namespace
