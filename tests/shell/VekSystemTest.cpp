#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "imaging/DisplaySurface.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "shell/VekSystemLib.h"
#include "shell/uInputDevice.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// An active host on which nothing is pressed, so a mode changes only through what the other fakes
// answer.
class TFakeHost : public TInputHost {
 public:
  bool IsActive() const override { return true; }
  int32_t ClientWidth() const override { return 800; }
  int32_t ClientHeight() const override { return 600; }
  bool CursorVisible() const override { return true; }
  void SetCursorVisible(bool) override {}
  void AddMouseListener(TMouseListener*) override {}
  void RemoveMouseListener(TMouseListener*) override {}
  bool IsKeyDown(int32_t) const override { return false; }
  bool IsMouseButtonDown(TMouseButton) const override { return false; }
};

using TCalls = std::vector<std::string>;

class TFakePresenter : public IVekFramePresenter {
 public:
  TFakePresenter(TCalls& calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  // The surface is locked and released at once, so the entry tells whether the presenter could
  // have reached the pixels when it was called.
  void PresentToSurface(IDisplaySurface& d, bool force, bool interlace) override {
    TSurfaceDesc desc;
    bool locked = d.LockBackBuffer(desc);
    if (locked) d.UnlockBackBuffer();
    calls_.push_back(name_ + ".surface force=" + std::to_string(force) + " interlace=" +
                     std::to_string(interlace) + " locked=" + std::to_string(locked));
  }
  void PresentToDC(IWindowCanvas&, bool force) override {
    calls_.push_back(name_ + ".dc force=" + std::to_string(force));
  }

 private:
  TCalls& calls_;
  std::string name_;
};

// The fields are public because the engine owns the object: a test keeps a plain pointer and sets
// the answers between frames.
class TFakeScript : public IVekShellScript {
 public:
  explicit TFakeScript(TCalls& c) : calls(c), scene(c, "scene"), bands(c, "bands") {}
  TCalls& calls;
  TFakePresenter scene, bands;
  int32_t request = 0, waitState = 0, action = 0;
  bool canSkip = true, canAuto = true, canLogSkip = true, canSceneSkip = true,
       canSceneReturn = true;
  bool saveResult = true, loadResult = true, fileExists = true, movie = false;
  bool hasCompositor = true;
  int32_t playMode = 0;
  std::string notice;
  std::vector<int32_t> updates;  // elapsed of each Update
  std::function<void()> work;    // what a frame's script work does besides

  void Update(int32_t e, bool input) override {
    updates.push_back(e);
    // The work comes before the entry in the list, and a test can move the clock in it to give a
    // frame a cost.
    if (work) work();
    calls.push_back(std::string("update input=") + (input ? "1" : "0"));
  }
  void RefreshScreen(bool, bool) override {}
  // A request is not used up by being read. It comes back in every frame until the test clears it.
  int32_t GetRequest() override { return request; }
  void CancelAutoSkip() override { calls.push_back("cancel"); }
  int32_t PollInputAction() override { return action; }
  void SuppressElapsedTime() override { calls.push_back("suppress"); }
  void Reset() override { calls.push_back("reset"); }
  bool CanSkip() override { return canSkip; }
  bool CanAuto() override { return canAuto; }
  bool CanLogSkip() override { return canLogSkip; }
  bool CanSceneSkip() override { return canSceneSkip; }
  void StartSceneSkip(bool noLoad) override {
    calls.push_back(std::string("sceneskip noload=") + (noLoad ? "1" : "0"));
  }
  bool CanSceneReturn() override { return canSceneReturn; }
  void SceneReturn() override { calls.push_back("scenereturn"); }
  int32_t WaitState() override { return waitState; }
  void SetPlayMode(uint8_t m) override { playMode = m; }
  void SetStartScript(std::string_view f) override { calls.push_back("start " + std::string(f)); }
  void SetPendingNoticeMotion(std::string_view m) override { notice = std::string(m); }
  void ExecuteCommands(std::string_view t) override { calls.push_back("exec " + std::string(t)); }
  bool LoadGame(std::string_view f) override {
    calls.push_back("load " + std::string(f));
    return loadResult;
  }
  bool SaveGame(std::string_view f, bool) override {
    calls.push_back("save " + std::string(f));
    return saveResult;
  }
  bool SaveFileExists(std::string_view) override { return fileExists; }
  std::string GetPositionText() override { return "startup.s @@top(3,1)"; }
  bool MoviePlaying() override { return movie; }
  // The size and pitch are kept so that a test can see which buffer was handed over. False means
  // that there is no movie picture to show yet.
  bool DrawMovie(uint8_t* frame, int32_t w, int32_t h, int32_t pitch) override {
    ++movieDraws;
    movieFrame = {w, h, pitch, frame != nullptr};
    return movieDrawn;
  }
  bool movieDrawn = false;
  int movieDraws = 0;
  std::array<int32_t, 4> movieFrame{};
  IVekFramePresenter* Scene() override { return hasCompositor ? &scene : nullptr; }
  IVekFramePresenter* Bands() override { return hasCompositor ? &bands : nullptr; }
};

class TFakeWindow : public IVekShellWindow {
 public:
  explicit TFakeWindow(TCalls& c) : calls(c) {}
  TCalls& calls;
  bool active = true;
  int32_t answer = 1;
  // An empty name means that there is no slot to save to or, for loading, that the player chose
  // nothing.
  std::string caption, quickSaveName = "QuickSaveData0.svd", quickLoadName;
  bool quickSavesOn = true;
  bool IsActive() override { return active; }
  std::string Caption() override { return caption; }
  void SetCaption(std::string_view s) override { caption = std::string(s); }
  // The answer is set in advance; 1 agrees, and the tests use 0 and 2 for a refusal.
  int32_t YesNo(std::string_view m, std::string_view, std::string_view) override {
    calls.push_back("ask " + std::string(m));
    return answer;
  }
  void Ok(std::string_view m, std::string_view c) override {
    calls.push_back("ok " + std::string(m));
    okCaption = std::string(c);
  }
  std::string okCaption;
  void FatalExit() override { calls.push_back("fatal"); }
};

// It reads the window's fields at every call, so a test can still change the slot names after this
// object has gone to the engine.
class TFakeQuickSave : public IVekShellQuickSave {
 public:
  explicit TFakeQuickSave(TFakeWindow& w) : window(w) {}
  TFakeWindow& window;
  bool On() override { return window.quickSavesOn; }
  std::string NextSlot() override { return window.quickSaveName; }
  std::string Choose() override { return window.quickLoadName; }
};

class TFakeDisplay : public TDisplayDevice {
 public:
  // Four bytes for each of 800 by 600 pixels. Lock reports the matching pitch of 3200, so the size
  // and the pitch must be changed together.
  explicit TFakeDisplay(TCalls& c) : calls(c) { back.resize(800 * 600 * 4); }
  TCalls& calls;
  std::map<int32_t, bool> depths{{32, true}, {24, true}, {16, true}, {15, true}};
  bool full = false, lockFails = false, restoreOk = true;
  int32_t presents = 0;
  std::vector<std::string> texts;
  std::vector<uint8_t> back;
  std::vector<uint32_t> frame;

  // Looking up a depth that is not in the map adds it as false, so a test lists only the depths
  // that exist.
  bool ModeExists(int32_t, int32_t, int32_t b) override { return depths[b]; }
  bool SetFullScreen(int32_t w, int32_t h, int32_t b) override {
    calls.push_back("full " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                    std::to_string(b));
    full = true;
    return true;
  }
  bool SetWindowed(int32_t w, int32_t h) override {
    calls.push_back("window " + std::to_string(w) + "x" + std::to_string(h));
    full = false;
    return true;
  }
  bool IsFullScreen() const override { return full; }
  bool Lock(TBackBufferDesc& d) override {
    if (lockFails) return false;
    d = {800, 600, 3200, back.data(), 32, 0xFF00};
    return true;
  }
  void Unlock() override {}
  // A successful restore also lets the next Lock succeed, so a Draw that tries again after it gets
  // its buffer.
  bool Restore() override {
    calls.push_back("restore");
    if (restoreOk) lockFails = false;
    return restoreOk;
  }
  void Present() override { ++presents; }
  void CopyPixels(int32_t, int32_t, const uint32_t*, int32_t, int32_t, int32_t) override {}
  // The position goes in front of the text, so one comparison checks both.
  void DrawText(int32_t x, int32_t y, std::string_view s, uint32_t, uint32_t) override {
    texts.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::string(s));
  }
  const std::vector<uint32_t>& PresentedFrame(int32_t& w, int32_t& h) const override {
    w = h = 0;
    return frame;
  }
};

class TFakeMenu : public IVekShellMenu {
 public:
  TCalls& calls;
  TManualClock* clock;
  int32_t action = 0;
  uint32_t openCost = 0;
  TFakeMenu(TCalls& c, TManualClock* k) : calls(c), clock(k) {}
  // Opening moves the clock, as a slow screen would, so a test can see whether that time is
  // counted as game time.
  void Open() override {
    calls.push_back("menu.open");
    clock->Advance(openCost);
  }
  int32_t Update(int32_t e) override {
    calls.push_back("menu.update " + std::to_string(e));
    return action;
  }
  void Reset() override { calls.push_back("menu.reset"); }
};

class TFakeFileselect : public IVekShellFileselect {
 public:
  TCalls& calls;
  // 0 keeps the screen open, 1 means that a file was chosen and -1 that the player cancelled.
  int32_t result = 0;
  TFileChoice action = TFileChoice::Load;
  std::string file = "SaveData003.svd", notice = "*OnSave";
  explicit TFakeFileselect(TCalls& c) : calls(c) {}
  void Open(bool save) override { calls.push_back(save ? "fs.open save" : "fs.open load"); }
  int32_t Update(int32_t) override { return result; }
  void Close() override { calls.push_back("fs.close"); }
  std::string ChosenFile() override { return file; }
  std::string NoticeMotion() override { return notice; }
  TFileChoice ChosenAction() override { return action; }
  void ChoiceDone(bool ok) override { calls.push_back(ok ? "fs.done" : "fs.failed"); }
};

// The order of the members matters. The call list comes before the fakes that refer to it, the
// pack before the engine that uses it, and the clock before its override, because destruction runs
// the other way.
class VekSystemTest : public ::testing::Test {
 protected:
  TTestGame game;  // the program folder, where the error log goes
  TCalls calls;
  TManualClock clock{100000};
  TFakeHost host;
  TFakeWindow window{calls};
  TFakeDisplay display{calls};
  TDirectXPack pack{&window, &display};
  TVekSystem sys;
  TFakeScript* script = nullptr;
  TFakeMenu* menu = nullptr;
  TFakeFileselect* files = nullptr;

  TScopedOverride clockInUse;

  void SetUp() override {
    clockInUse = OverrideClock(&clock);
    ResetSystemConfig();
    ClearErrorLog();
    // A flag left over from another test would send the first frame to the error list instead of
    // the mode under test.
    ErrorFlag() = 0;
    Settings().FPSLimit = 60;
    Settings().ScreenWidth = 800;
    Settings().ScreenHeight = 600;
    TVekSystemParts parts;
    parts.InputHost = &host;
    auto s = std::make_unique<TFakeScript>(calls);
    // The pointers are taken before the parts are moved into the engine and are valid as long as
    // sys is.
    script = s.get();
    parts.Script = std::move(s);
    auto m = std::make_unique<TFakeMenu>(calls, &clock);
    menu = m.get();
    parts.Menu = std::move(m);
    auto f = std::make_unique<TFakeFileselect>(calls);
    files = f.get();
    parts.Fileselect = std::move(f);
    parts.QuickSave = std::make_unique<TFakeQuickSave>(window);
    ASSERT_TRUE(sys.Initialize(&pack, std::move(parts)));
    // The tests do not go through ApplyScreenMode here, so the pack is declared ready by hand;
    // otherwise Draw would present nothing.
    pack.Ready = 1;
    // The first frame's elapsed time is counted from here, so Frame(17) really means 17 ms.
    sys.LastFrameTime = clock.Milliseconds();
  }
  void TearDown() override {
    clockInUse.Restore();
    ErrorFlag() = 0;
    ClearErrorLog();
    ResetSystemConfig();
  }
  // One frame that is due, elapsed ms after the last one.
  uint8_t Frame(uint32_t elapsed = 17) {
    clock.Advance(elapsed);
    return sys.Step();
  }
};

// ---------------------------------------------------------------- the limiter

struct TLimiterCase {
  int32_t fps;
  bool skipping;
  int32_t waitState;
  uint32_t since;  // ms since the last frame
  bool ran;
  uint32_t slept;
};

// At 60 the interval is 16, so a step 12 ms after the last frame sleeps 5 to reach 17. At 5 it is
// 200, and the wait of 201 is cut to 100. At 2000, and while skipping, it is 0, so one millisecond
// is enough. A limit of 0 or below sleeps the full 100, and the wait state changes nothing.
TEST_F(VekSystemTest, LimiterRunsOnlyDueFramesAndSleepsToTheDeadline) {
  // A frame is due once more than the interval has passed; a step before that sleeps to
  // that millisecond, at most 100 ms, also while a movie plays or the script skips.
  const TLimiterCase cases[] = {
      {60, false, 0, 0, false, 17},  {60, false, 0, 4, false, 13},  {60, false, 0, 12, false, 5},
      {60, false, 0, 16, false, 1},  {60, false, 0, 17, true, 0},   {5, false, 0, 0, false, 100},
      {0, false, 0, 0, false, 100},  {-3, false, 0, 0, false, 100}, {2000, false, 0, 0, false, 1},
      {2000, false, 0, 1, true, 0},  {60, true, 0, 0, false, 1},    {60, true, 0, 1, true, 0},
      {10, false, 9, 0, false, 100}, {60, false, 9, 17, true, 0},   {60, false, 9, 10, false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " skip " << c.skipping << " wait "
                                    << c.waitState << " since " << c.since);
    Settings().FPSLimit = c.fps;
    Settings().Skipping = c.skipping;
    script->waitState = c.waitState;
    // Setting the mode puts its frame count back to 0, so the count afterwards tells whether the
    // step ran a frame.
    sys.SetMode(kModeIdle, 0);
    sys.LastFrameTime = clock.Milliseconds() - c.since;
    uint32_t before = clock.Milliseconds();
    sys.Step();
    EXPECT_EQ(sys.ModeFrameCount, c.ran ? 1 : 0);
    EXPECT_EQ(clock.Milliseconds() - before, c.slept);
  }
}

TEST_F(VekSystemTest, FramesKeepWithinAMillisecondOfTheIntervalWhateverTheyCost) {
  // The message loop steps as fast as it can; each frame's own work takes its cost in
  // milliseconds. Frames start one interval and one millisecond apart while the work
  // fits in the interval; a frame that overran starts the next one at once.
  sys.SetMode(kModeRun, 0);
  struct Case {
    int32_t fps;
    uint32_t cost;
    uint32_t period;
  };
  const Case cases[] = {{60, 0, 17}, {60, 9, 17},  {60, 16, 17}, {60, 25, 25},
                        {30, 5, 34}, {10, 0, 101}, {20, 49, 51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "fps " << c.fps << " cost " << c.cost);
    Settings().FPSLimit = c.fps;
    std::vector<uint32_t> starts;
    script->work = [&] {
      starts.push_back(clock.Milliseconds());
      clock.Advance(c.cost);
    };
    // A waiting step sleeps and returns without a frame, so more steps than frames are needed: at
    // 10 frames a second it takes sleeps of 100 and 1 before each one. The bound ends the loop if
    // frames stop coming.
    for (int i = 0; i < 200 && starts.size() < 20; ++i) sys.Step();
    ASSERT_EQ(starts.size(), 20u);
    // The first frame follows whatever timing the previous case left behind, so the comparison
    // leaves out the first gap.
    for (size_t i = 2; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], c.period) << i;
    // The work refers to this round's case and list, so it must not stay set after them.
    script->work = nullptr;
  }
}

// The 3000 ms are cut to 500. The later times come from unsigned subtraction, which stays right
// when the counter passes its end: 0x10 - 0xFFFFFFF0 is 0x20, or 32.
TEST_F(VekSystemTest, ElapsedIsClampedAndSurvivesTheTimerWrap) {
  sys.SetMode(kModeRun, 0);
  Frame(3000);  // a window blocked for 3 s
  clock.Set(0xFFFFFFF0u);
  sys.LastFrameTime = 0xFFFFFFF0u - 20;
  sys.Step();
  clock.Set(0x10);  // 32 ms later, across the wrap
  sys.Step();
  // While skipping, a single millisecond makes a frame due; at 60 frames a second it would only
  // have led to a sleep.
  Settings().Skipping = 1;
  sys.LastFrameTime = clock.Milliseconds();
  clock.Advance(1);
  sys.Step();
  EXPECT_EQ(script->updates, (std::vector<int32_t>{500, 20, 32, 1}));
}

// ---------------------------------------------------------------- requests and menu

struct TRequestCase {
  int32_t request;
  uint8_t mode;
  int32_t argument;
};

// The top bit of a request is ignored, so 0x83 acts as 3 and gives mode 7. Numbers without a
// meaning of their own, such as 19 and 127, leave the game in mode 5.
TEST_F(VekSystemTest, RequestsBecomeModes) {
  const TRequestCase cases[] = {
      {0, 5, 0},   {1, 2, 0},   {2, 1, 0},  {3, 7, 0},   {4, 8, 0},    {6, 6, 0},
      {7, 12, 0},  {8, 4, 0},   {9, 9, 0},  {10, 10, 0}, {11, 11, -1}, {15, 11, 1},
      {16, 11, 2}, {18, 13, 0}, {19, 5, 0}, {127, 5, 0}, {0x83, 7, 0}, {0x80 | 11, 11, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    sys.SetMode(kModeRun, 0);
    script->request = c.request;
    uint8_t result = Frame();
    EXPECT_EQ(sys.Mode, c.mode);
    EXPECT_EQ(result, c.mode);
    EXPECT_EQ(sys.ModeArgument, c.argument);
    // The frame that changes the mode also counts for the new one. The next frame then finds 1,
    // and that is the count at which a screen is opened.
    EXPECT_EQ(sys.ModeFrameCount, 1);
  }
}

// Unlike the requests that lead to another mode, this one is carried out within the frame.
TEST_F(VekSystemTest, ScreenModeRequestTogglesFullScreenAndStaysInTheGame) {
  sys.SetMode(kModeRun, 0);
  script->request = 5;
  Frame();
  EXPECT_EQ(sys.Mode, kModeRun);
  EXPECT_EQ(Settings().FullScreen, 1);
  EXPECT_TRUE(display.full);
}

struct TMenuCase {
  int32_t action;
  // The answer given to all the questions whether skip, auto, log skip, scene skip and scene
  // return are possible.
  bool allowed;
  uint8_t mode;
  int32_t argument;
  int32_t playMode;
  std::string call;  // a call the action must make, "" for none
};

// An action that the script does not allow still closes the menu and returns to mode 5, but with
// the play mode unchanged and without a scene call. As with requests, the top bit is ignored, so
// 0x80 | 2 acts as 2.
TEST_F(VekSystemTest, MenuActionsBecomeModesAndActions) {
  const TMenuCase cases[] = {
      {1, true, 5, 0, 0, ""},
      {2, true, 10, 0, 0, ""},
      {3, true, 9, 0, 0, ""},
      {4, true, 8, 0, 0, ""},
      {5, true, 6, 0, 0, ""},
      {6, true, 12, 0, 0, ""},
      {7, true, 5, 0, 2, ""},
      {7, false, 5, 0, 0, ""},
      {8, true, 5, 0, 1, ""},
      {8, false, 5, 0, 0, ""},
      {9, true, 5, 0, 3, ""},
      {9, false, 5, 0, 0, ""},
      {11, true, 11, -1, 0, ""},
      {12, true, 1, 0, 0, ""},
      {13, true, 4, 0, 0, ""},
      {14, true, 5, 0, 0, "save QuickSaveData0.svd"},
      {17, true, 5, 0, 0, "scenereturn"},
      {17, false, 5, 0, 0, ""},
      {18, true, 5, 0, 0, "sceneskip noload=0"},
      {19, true, 5, 0, 0, "sceneskip noload=1"},
      {19, false, 5, 0, 0, ""},
      {20, true, 5, 0, 0, "suppress"},
      {0x80 | 2, true, 10, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.action << " allowed " << c.allowed);
    calls.clear();
    script->playMode = 0;
    script->canSkip = script->canAuto = script->canLogSkip = c.allowed;
    script->canSceneSkip = script->canSceneReturn = c.allowed;
    sys.SetMode(kModeMenu, 0);
    // 1 is the count at which the menu opens, so it opens and gives its action in the same frame.
    sys.ModeFrameCount = 1;
    menu->action = c.action;
    Frame();
    EXPECT_EQ(sys.Mode, c.mode);
    EXPECT_EQ(sys.ModeArgument, c.argument);
    EXPECT_EQ(script->playMode, c.playMode);
    bool sceneCalls = false;
    // The prefix covers scenereturn and sceneskip, and also a presented scene, so none of these
    // may appear in a case that expects no call.
    for (auto& s : calls) sceneCalls |= s.rfind("scene", 0) == 0;
    if (!c.call.empty())
      EXPECT_NE(std::find(calls.begin(), calls.end(), c.call), calls.end());
    else
      EXPECT_FALSE(sceneCalls);
  }
}

// The frame that takes the request only changes the mode; the menu opens in the one after it.
// Automatic skipping is cancelled before the menu opens.
TEST_F(VekSystemTest, MenuOpensOnItsFirstStepAndOpeningTimeIsNotElapsed) {
  script->request = 3;
  sys.SetMode(kModeRun, 0);
  Frame();
  ASSERT_EQ(sys.Mode, kModeMenu);
  script->request = 0;
  menu->openCost = 300;
  calls.clear();
  Frame(20);
  EXPECT_EQ(calls, (TCalls{"cancel", "menu.open", "menu.update 20", "bands.dc force=0"}));
  calls.clear();
  // Without a new starting time after the opening, this frame would report 320 ms.
  Frame(20);  // the 300 ms of opening do not count
  EXPECT_EQ(calls, (TCalls{"menu.update 20", "bands.dc force=0"}));
}

// A held step returns 0 and leaves the frame count at 0, so a screen that opens on its first frame
// still does so once the window is active again. The running game is not held.
TEST_F(VekSystemTest, InactiveWindowHoldsModalAndStatusModes) {
  window.active = false;
  for (uint8_t mode : {kModeTextEditor, kModeConfig, kModeStopped, kModeErrorList}) {
    SCOPED_TRACE(int(mode));
    sys.SetMode(mode, 0);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(sys.ModeFrameCount, 0);
    EXPECT_EQ(sys.Mode, mode);
  }
  sys.SetMode(kModeRun, 0);
  EXPECT_EQ(Frame(), kModeRun);
  EXPECT_EQ(sys.ModeFrameCount, 1);
}

TEST_F(VekSystemTest, ConfirmationsFollowTheAnswer) {
  struct Case {
    uint8_t mode;
    int32_t answer;
    uint8_t after;
    bool reset;
  };
  // Only 1 carries out what was asked; any other answer tried here returns to the game. The reset
  // is called in just one of the four cases.
  for (Case c :
       {Case{kModeConfirmExit, 1, kModeQuit, false}, Case{kModeConfirmExit, 0, kModeRun, false},
        Case{kModeConfirmReset, 1, kModeRun, true}, Case{kModeConfirmReset, 0, kModeRun, false}}) {
    calls.clear();
    window.answer = c.answer;
    sys.SetMode(c.mode, 0);
    EXPECT_EQ(Frame(), c.after);
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "reset") != calls.end(), c.reset);
  }
  // Quit lasts for a single frame and then gives way to idle.
  sys.SetMode(kModeQuit, 0);
  EXPECT_EQ(Frame(), kModeIdle);
}

// ---------------------------------------------------------------- direct actions

TEST_F(VekSystemTest, NoticesPlayOnlyWhenTheSaveOrLoadSucceeded) {
  struct Case {
    int32_t request;
    bool ok;
    std::string name;  // quick save or quick load name
    std::string notice;
  };
  const Case cases[] = {
      {12, true, "QuickSaveData1.svd", "*OnQuickSave"},
      {12, false, "QuickSaveData1.svd", ""},
      {12, true, "", ""},
      {13, true, "QuickSaveData1.svd", "*OnQuickLoad"},
      {13, false, "QuickSaveData1.svd", ""},
      {13, true, "", ""},
      {14, true, "", "*OnSelectLoad"},
      {14, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.request << " " << c.ok << " '" << c.name << "'");
    calls.clear();
    script->notice.clear();
    script->saveResult = script->loadResult = c.ok;
    // Both names are set, though each request reads only its own; the select load uses neither.
    window.quickSaveName = window.quickLoadName = c.name;
    sys.SetMode(kModeRun, 0);
    script->request = c.request;
    Frame();
    // The notice is set after the result is known, so neither a failure nor an empty name leaves
    // one.
    EXPECT_EQ(script->notice, c.notice);
    EXPECT_EQ(sys.Mode, kModeRun);
    // A refused select load leaves the game's clock alone, as a declined question does.
    const bool refusedSelectLoad = c.request == 14 && !c.ok;
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "suppress") != calls.end(), !refusedSelectLoad);
    // With no name the script must not be asked at all. The select load is left out because it
    // loads without using these names.
    if (c.name.empty() && c.request != 14) {
      for (auto& s : calls) EXPECT_TRUE(s.rfind("save", 0) != 0 && s.rfind("load", 0) != 0) << s;
    }
  }
}

// A quick save, from its key action (request 12) or the menu (action 14), that could not
// be written shows the box the save screen shows for a failed save; the game goes on
// without the notice. A game without quick saves writes and says nothing.
TEST_F(VekSystemTest, AQuickSaveThatIsNotWrittenSaysSoAndTheGameGoesOn) {
  struct Case {
    const char* what;
    bool on, written;
    const char* slot;
    TCalls expected;  // the save and the box
    const char* notice;
  };
  const Case cases[] = {
      {"written", true, true, "QuickSaveData2.svd", {"save QuickSaveData2.svd"}, "*OnQuickSave"},
      {"not written", true, false, "QuickSaveData2.svd",
       {"save QuickSaveData2.svd", "ok WriteSaveFileError"}, ""},
      {"no slot to write", true, true, "", {"ok WriteSaveFileError"}, ""},
      {"quick saves off", false, true, "", {}, ""},
  };
  for (bool fromMenu : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (fromMenu ? ", from the menu" : ", by key"));
      script->notice.clear();
      script->saveResult = c.written;
      window.quickSavesOn = c.on;
      window.quickSaveName = c.slot;
      if (fromMenu) {
        sys.SetMode(kModeMenu, 0);
        // The menu takes the same path as in its own test: it opens and returns action 14 in this
        // one frame.
        sys.ModeFrameCount = 1;
        menu->action = 14;
      } else {
        sys.SetMode(kModeRun, 0);
        script->request = 12;
      }
      // The list is cleared after the mode has been set, so it holds only what the frame itself
      // did.
      calls.clear();
      Frame();
      // The request would otherwise come back and save again in the frame that follows the loop.
      script->request = 0;
      EXPECT_EQ(sys.Mode, kModeRun);
      EXPECT_EQ(script->notice, c.notice);
      TCalls seen;
      // The menu and drawing entries differ between the two ways in, so only saves and boxes are
      // compared.
      for (const auto& s : calls)
        if (s.rfind("save", 0) == 0 || s.rfind("ok", 0) == 0) seen.push_back(s);
      EXPECT_EQ(seen, c.expected);
      if (!c.expected.empty() && c.expected.back().rfind("ok", 0) == 0) {
        EXPECT_EQ(window.okCaption, "OK");
      }
    }
  }
  // The game goes on: its next frame runs the script.
  calls.clear();
  Frame();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "update input=1"), calls.end())
      << testing::PrintToString(calls);
}

// The screen's choice, not its mode, says whether the shell saves or loads: a quick save
// chosen on the load screen is written, a quick load chosen on the save screen is read.
TEST_F(VekSystemTest, SaveAndLoadScreensActOnTheChoiceAndSetTheirNoticeOnlyOnSuccess) {
  using enum TFileChoice;
  struct Case {
    const char* what;
    uint8_t mode;
    TFileChoice action;
    bool exists, ok;
    const char* call;  // what the shell did with the file "F"
    const char* box;   // the box it showed then
  };
  const Case cases[] = {
      {"a save", kModeSave, Save, true, true, "save F", ""},
      {"a failed save", kModeSave, Save, true, false, "save F", "WriteSaveFileError"},
      {"a load", kModeLoad, Load, true, true, "load F", ""},
      {"a failed load", kModeLoad, Load, true, false, "load F", "NOFILEOPEN_Text"},
      {"a missing file", kModeLoad, Load, false, true, "", "NOFILEOPEN_Text"},
      {"quick save, load screen", kModeLoad, Save, true, true, "save F", ""},
      {"quick load, save screen", kModeSave, Load, true, true, "load F", ""},
      {"no action", kModeSave, None, true, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    script->notice.clear();
    script->fileExists = c.exists;
    script->saveResult = script->loadResult = c.ok;
    files->result = 1;
    files->action = c.action;
    files->file = "F";
    files->notice = "*OnThat";
    sys.SetMode(c.mode, 0);
    // 2 is past the count at which the screen opens, so the expected calls need no opening entry.
    sys.ModeFrameCount = 2;
    calls.clear();
    Frame();
    EXPECT_EQ(sys.Mode, kModeRun);
    // All three conditions are needed: a file that exists, a save or load that succeeded, and a
    // choice that asked for one.
    const bool done = c.ok && c.exists && c.action != None;
    EXPECT_EQ(script->notice, done ? "*OnThat" : "");
    TCalls expected;
    if (*c.call) expected.push_back(c.call);
    if (*c.box) expected.push_back(std::string("ok ") + c.box);
    expected.push_back(done ? "fs.done" : "fs.failed");
    expected.push_back("suppress");
    // The whole list is compared, which fixes the order: the save or load, then the box if it
    // failed, then the result told to the screen, and last the elapsed time set aside. A missing
    // file gets its box without any attempt to load it.
    EXPECT_EQ(calls, expected);
  }
  files->result = -1;
  calls.clear();
  sys.SetMode(kModeLoad, 0);
  sys.ModeFrameCount = 1;
  Frame();
  // With the count at 1 the screen opens and is cancelled in one frame. The scene is presented
  // whole after the opening, and no result is reported to the screen, because nothing was chosen.
  EXPECT_EQ(calls, (TCalls{"cancel", "fs.open load", "scene.dc force=1", "fs.close", "suppress"}));
}

// A load that was asked for and refused (the save is there but does not read) says so
// in the file-open box and changes nothing else; a cancelled or declined load shows
// nothing.
TEST_F(VekSystemTest, RefusedLoadsShowTheFileOpenBox) {
  struct Case {
    const char* what;
    std::function<void()> ask;
    bool loadOk;
    bool box;
  };
  auto request = [this](int32_t r) {
    // The number is copied into the inner function, which is called long after the outer one has
    // returned.
    return [this, r] {
      sys.SetMode(kModeRun, 0);
      script->request = r;
      Frame();
      // Cleared at once, so a following case that uses the load screen does not meet the old
      // request.
      script->request = 0;
    };
  };
  auto loadScreen = [this] {
    files->result = 1;
    sys.SetMode(kModeLoad, 0);
    sys.ModeFrameCount = 1;
    Frame();
  };
  // An answer other than 1 declines. It is set back at once because the later cases need consent.
  auto declined = [this, request] {
    window.answer = 2;
    request(14)();
    window.answer = 1;
  };
  // The empty name overrides the one that the loop sets before each case, which works because the
  // loop calls ask only after its own settings.
  auto cancelled = [this, request] {
    window.quickLoadName.clear();
    request(13)();
  };
  const Case cases[] = {
      {"quick load", request(13), false, true},
      {"select load", request(14), false, true},
      {"load screen", loadScreen, false, true},
      {"quick load that reads", request(13), true, false},
      {"select load that reads", request(14), true, false},
      {"load screen that reads", loadScreen, true, false},
      {"quick load cancelled", cancelled, false, false},
      {"select load declined", declined, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    script->notice.clear();
    window.okCaption.clear();
    window.quickLoadName = "QuickSaveData2.svd";
    script->loadResult = c.loadOk;
    c.ask();
    // Only this box is looked for; the other calls differ between the three ways of loading.
    const bool boxed = std::find(calls.begin(), calls.end(), "ok NOFILEOPEN_Text") != calls.end();
    EXPECT_EQ(boxed, c.box);
    if (c.box) {
      EXPECT_EQ(window.okCaption, "OK");
      EXPECT_EQ(script->notice, "");
    }
    EXPECT_EQ(sys.Mode, kModeRun);
  }
  files->result = 0;
}

TEST_F(VekSystemTest, StartScriptAppliesTheScreenAndJumpsToTop) {
  Settings().ScreenWidth = 0;  // no window can be 0 wide
  sys.StartScript("Startup.s");
  EXPECT_EQ(sys.Mode, kModeRun);
  // The order matters as much as the calls: the window has its size before the script jumps to its
  // top. Only the width was out of range, so 0 becomes 1024 while the height stays 600.
  EXPECT_EQ(calls, (TCalls{"start Startup.s", "cancel", "window 1024x600",
                           "exec \\go,\"@@TOP\",\"Startup.s\""}));
}

// ---------------------------------------------------------------- caption

TEST(VekSystemCaption, PlaceholdersAreReplacedInAnyCase) {
  struct Case {
    const char* templ;
    int32_t fps, elapsed, cost;
    const char* caption;
  };
  const Case cases[] = {
      {"%%%fps fps %%%limit %%%cpu%", 60, 16, 8, "60 fps 60 50%"},
      {"%%%FPS/%%%Limit/%%%CPU", 60, 25, 40, "40/60/100"},
      {"%%%fps%%%fps", 30, 100, 0, "1010"},
      {"Game", 60, 16, 5, "Game"},
      {"%%%cpu %%%fps", 0, 16, 5, "100 0"},
      {"%%%cpu %%%fps", 2000, 1, 5, "100 1000"},
      {"%%%cpu %%%limit", -5, 16, 5, "100 -5"},
      {"%%fps %%%%fps", 60, 16, 0, "%%fps %60"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TVekSystem::BuildCaption(c.templ, c.fps, c.elapsed, c.cost), c.caption) << c.templ;
}

TEST_F(VekSystemTest, CaptionIsRefreshedOnceASecond) {
  Settings().FormCaption = "Tarn %%%FPS";
  sys.SetMode(kModeIdle, 0);
  // 58 frames of 17 ms stay just short of a second, so the caption is still untouched. The next
  // one makes 1003, and the rate shown is 1000 / 17 = 58.
  for (int i = 0; i < 58; ++i) Frame(17);  // 986 ms
  EXPECT_EQ(window.caption, "");
  Frame(17);
  EXPECT_EQ(window.caption, "Tarn 58");
  // The counter starts again from 0; the 3 ms past the second are not carried over.
  EXPECT_EQ(sys.CaptionElapsed, 0);
}

// ---------------------------------------------------------------- screen modes

TEST_F(VekSystemTest, ScreenModeChoice) {
  struct Case {
    int32_t w, h, full, colorMode;
    std::map<int32_t, bool> depths;
    std::string applied;
    int32_t fullAfter;
    bool error;
  };
  const std::map<int32_t, bool> all{{32, true}, {24, true}, {16, true}, {15, true}};
  const Case cases[] = {
      {-1, 900, 0, 1, all, "window 1024x768", 0, false},
      {1280, 0, 0, 1, all, "window 1024x768", 0, false},
      {800, 600, 5, 1, all, "full 800x600x32", 1, false},
      {800, 600, 1, 1, {{24, true}}, "full 800x600x24", 1, false},
      {800, 600, 1, 0, all, "full 800x600x16", 1, false},
      {800, 600, 1, 2, {{15, true}}, "full 800x600x15", 1, false},
      {800, 600, 1, 1, {{16, true}}, "window 800x600", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.applied);
    calls.clear();
    // The map is replaced as a whole, so depths that earlier lookups added as false do not carry
    // over.
    display.depths = c.depths;
    display.full = false;
    Settings().ScreenWidth = c.w;
    Settings().ScreenHeight = c.h;
    Settings().FullScreen = c.full;
    Settings().ColorMode = c.colorMode;
    uint32_t before = clock.Milliseconds();
    pack.ApplyScreenMode();
    TCalls expected;
    if (c.error) expected.push_back("ok FullScreenError");
    expected.push_back(c.applied);
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Settings().FullScreen, c.fullAfter);
    EXPECT_EQ(pack.Ready, 1);
    // Each change of screen mode takes one second on the clock, whether it succeeds or falls back
    // to the window.
    EXPECT_EQ(clock.Milliseconds() - before, 1000u);
  }
}

// ---------------------------------------------------------------- status screens

TEST_F(VekSystemTest, ErrorFlagShowsTheErrorListFromAnyMode) {
  for (int i = 0; i < 40; ++i) LogError("line " + std::to_string(i));
  sys.SetMode(kModeMenu, 0);
  Frame();
  EXPECT_EQ(sys.Mode, kModeErrorList);
  // The flag is cleared by the change, so it causes the switch once and not in every frame.
  EXPECT_EQ(ErrorFlag(), 0);
  ASSERT_EQ(display.texts.size(), 32u);
  EXPECT_EQ(display.texts[1], "20,150 " + ErrorList()[0]);
  EXPECT_EQ(display.texts[31], "20,510 " + ErrorList()[30]);
  EXPECT_GT(display.presents, 0);
  // No input leaves the list.
  script->request = 3;
  EXPECT_EQ(Frame(), kModeErrorList);
}

TEST_F(VekSystemTest, StopRequestShowsThePosition) {
  script->request = 18;
  sys.SetMode(kModeRun, 0);
  Frame();
  ASSERT_EQ(sys.Mode, kModeStopped);
  // The first frame only changes the mode; the position is drawn by this second one, below a
  // heading.
  Frame();
  ASSERT_EQ(display.texts.size(), 2u);
  EXPECT_EQ(display.texts[1].substr(0, 7), "20,150 ");
  EXPECT_NE(display.texts[1].find("startup.s @@top(3,1)"), std::string::npos);
}

// ---------------------------------------------------------------- presenting

TEST_F(VekSystemTest, DrawPresentsBandsOrSceneInterlacedOrNot) {
  struct Case {
    uint8_t mode;
    int32_t interlace;
    bool full;
    std::string call;
  };
  const Case cases[] = {
      {kModeRun, 1, false, "scene.surface force=0 interlace=1 locked=1"},
      {kModeRun, 1, true, "scene.surface force=1 interlace=0 locked=1"},
      {kModeRun, 0, false, "scene.dc force=0"},
      {kModeConfig, 0, true, "scene.dc force=1"},
      {kModeMenu, 1, false, "bands.surface force=0 interlace=1 locked=1"},
      {kModeLoad, 0, true, "bands.dc force=1"},
      {kModeTextEditor, 0, true, ""},
  };
  for (const auto& c : cases) {
    calls.clear();
    Settings().Interlace = c.interlace;
    sys.SetMode(c.mode, 0);
    int32_t presents = display.presents;
    sys.Draw(c.full);
    EXPECT_EQ(calls, c.call.empty() ? TCalls{} : TCalls{c.call});
    // Each draw that reaches a presenter is followed by exactly one Present.
    EXPECT_EQ(display.presents, presents + (c.call.empty() ? 0 : 1));
  }
}

// Three separate reasons are tried in turn: a pack that is not ready, a movie without a picture,
// and a script without presenters. Each is undone before the next, so none can hide another.
TEST_F(VekSystemTest, DrawPresentsNothingWhileNotReadyOrAMoviePlays) {
  sys.SetMode(kModeRun, 0);
  pack.Ready = 0;
  sys.Draw(true);
  pack.Ready = 1;
  script->movie = true;
  sys.Draw(true);
  script->movie = false;
  script->hasCompositor = false;
  sys.Draw(true);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(display.presents, 0);
}

TEST_F(VekSystemTest, ARunningMovieIsDrawnOverTheFrameAndTheNextSceneIsWhole) {
  sys.SetMode(kModeRun, 0);
  script->movie = true;
  sys.Draw(false);  // no picture yet: nothing is shown
  EXPECT_EQ(display.presents, 0);
  script->movieDrawn = true;
  sys.Draw(false);
  EXPECT_EQ(script->movieDraws, 2);
  // The movie gets the locked back buffer itself: its size, its pitch of 3200 bytes and a valid
  // address.
  EXPECT_EQ(script->movieFrame, (std::array<int32_t, 4>{800, 600, 3200, 1}));
  EXPECT_EQ(display.presents, 1);
  EXPECT_TRUE(calls.empty());  // the scene is not presented over it
  script->movie = false;
  sys.Draw(false);
  sys.Draw(false);
  // The movie has overwritten the whole buffer, so the first scene after it must be forced,
  // although the draw did not ask for that. The second needs no force again.
  EXPECT_EQ(calls, (TCalls{"scene.dc force=1", "scene.dc force=0"}));
}

// While the window is inactive a lost surface is left alone, and nothing is presented. Once
// active, the same Draw restores it and presents the scene; if the restore fails, it shows the
// error and ends the program.
TEST_F(VekSystemTest, LostSurfaceIsRestoredOnlyWhileActive) {
  sys.SetMode(kModeRun, 0);
  display.lockFails = true;
  window.active = false;
  sys.Draw(false);
  EXPECT_TRUE(calls.empty());
  window.active = true;
  sys.Draw(false);
  EXPECT_EQ(calls, (TCalls{"restore", "scene.dc force=0"}));
  calls.clear();
  display.lockFails = true;
  display.restoreOk = false;
  sys.Draw(false);
  EXPECT_EQ(calls, (TCalls{"restore", "ok BackBufferResetERROR", "fatal"}));
}

TEST_F(VekSystemTest, ViewModeReturnsToTheGameOnAnAction) {
  sys.SetMode(kModeView, 0);
  Frame();
  EXPECT_EQ(sys.Mode, kModeView);
  // The script keeps running in this mode but is told not to take input, so the player's action
  // only ends the view.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "update input=0"), calls.end());
  // Any value other than 0 would do for the player having acted; 1 is used here.
  script->action = 1;
  Frame();
  EXPECT_EQ(sys.Mode, kModeRun);
}

}  // namespace

namespace {

TEST(LoadGameSettings, ReadsSystemAndDefaultSettingsAndTheTitle) {
  TTestGame game;
  ResetSystemConfig();
  game.WriteLoose("System\\etc\\Game.dat", "GameTitle=Tarn Story\r\n");
  game.WriteLoose("System\\etc\\Config.txt", "FPSLimit=30\r\n");
  // Mount needs an archive to find. The files under test lie loose in the folder, so its content
  // does not matter.
  game.AddToArchive(0, "readme.txt", "x");
  ASSERT_TRUE(game.Mount());
  EXPECT_TRUE(LoadGameSettings());
  EXPECT_EQ(Settings().GameTitle, "Tarn Story");
  // Config.txt fills the default settings, which are kept apart from the current ones that
  // Game.dat's title went into.
  EXPECT_EQ(DefaultSettings().FPSLimit, 30);
  EXPECT_EQ(ApplicationTitle(), "Tarn Story");
  // There is no fixture here to clean up, and both the settings and the title are shared by the
  // whole process.
  ResetSystemConfig();
  SetApplicationTitle("");
}

TEST(LoadGameSettings, MissingFilesKeepTheBuiltInValues) {
  TTestGame game;
  ResetSystemConfig();
  game.AddToArchive(0, "readme.txt", "x");
  ASSERT_TRUE(game.Mount());
  // The value is read after the reset and before loading, so the test does not depend on which
  // number is built in.
  const int32_t fps = Settings().FPSLimit;
  // Missing files do not count as a failure; the call still reports success.
  EXPECT_TRUE(LoadGameSettings());
  EXPECT_EQ(Settings().FPSLimit, fps);
  ResetSystemConfig();
  SetApplicationTitle("");
}

}  // namespace
