// The interpreter's frame: key actions, play modes, timers, the statement loop, the
// components it drives, reset, and the saved interpreter block. Components, sound and
// input are recording fakes; time is whatever each Update is handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "imaging/MessageLib.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "script/LabelLog.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

using Calls = std::vector<std::string>;

// Joins the values with commas, so Args({-1, 16}) gives "-1,16". Bools widen to int64_t and come
// out as 0 or 1, which is why a forced flag reads as ",1" in the expected logs.
std::string Args(std::initializer_list<int64_t> values) {
  std::string s;
  for (int64_t v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

// Each fake writes into the one log it is given by reference, so entries from different components
// interleave in call order and a test can compare the whole sequence. The name prefix tells the
// three layers of a run apart.
struct TFakeLayer : IVekLayer {
  TFakeLayer(Calls& log, std::string name) : log(log), name(std::move(name)) {}
  void PlayMotion(int32_t index, bool forced) override {
    log.push_back(name + ".PlayMotion(" + Args({index, forced}) + ")");
  }
  void PlayMotionByName(std::string_view motion, bool forced) override {
    log.push_back(name + ".PlayMotionByName(" + std::string(motion) + "," + Args({forced}) + ")");
  }
  void Enable() override { log.push_back(name + ".Enable"); }
  void Update(int32_t mask, int32_t ms) override {
    log.push_back(name + ".Update(" + Args({mask, ms}) + ")");
  }
  void Draw(int32_t mask, int32_t x, int32_t y) override {
    log.push_back(name + ".Draw(" + Args({mask, x, y}) + ")");
  }
  void Clear() override { log.push_back(name + ".Clear"); }
  void ReloadSources() override { log.push_back(name + ".ReloadSources"); }
  Calls& log;
  std::string name;
};

struct TFakeScreen : IVekScreen {
  explicit TFakeScreen(Calls& log) : log(log) {}
  void Update(int32_t ms) override { log.push_back("graphic.Update(" + Args({ms}) + ")"); }
  void Render(bool interlaced) override {
    log.push_back("graphic.Render(" + Args({interlaced}) + ")");
  }
  void ClearDrawQueue() override { log.push_back("graphic.ClearDrawQueue"); }
  void Reset() override { log.push_back("graphic.Reset"); }
  void ClearTransition() override { log.push_back("graphic.ClearTransition"); }
  Calls& log;
};

struct TFakeCamera : IVekCamera {
  explicit TFakeCamera(Calls& log) : log(log) {}
  void Update(int32_t ms) override { log.push_back("camera.Update(" + Args({ms}) + ")"); }
  // These two fixed offsets let a test see that the camera's values reach the registry: they
  // return as "objects.SetOffset(3,-4)".
  int32_t GetOffsetX() const override { return 3; }
  int32_t GetOffsetY() const override { return -4; }
  void Reset() override { log.push_back("camera.Reset"); }
  Calls& log;
};

struct TFakeRegistry : IVekRegistry {
  explicit TFakeRegistry(Calls& log) : log(log) {}
  void Clear() override { log.push_back("objects.Clear"); }
  void SetOffset(int32_t x, int32_t y) override {
    log.push_back("objects.SetOffset(" + Args({x, y}) + ")");
  }
  void Update(int32_t mask, int32_t ms, int32_t groups) override {
    log.push_back("objects.Update(" + Args({mask, ms, groups}) + ")");
  }
  void Draw(int32_t mask, bool active, int32_t groups) override {
    log.push_back("objects.Draw(" + Args({mask, active, groups}) + ")");
  }
  void ReloadAll() override { log.push_back("objects.ReloadAll"); }
  // The null result means no object ever takes the click; tests look only at the recorded
  // arguments.
  TVekObjectDataCustom* Click(int32_t mask, int32_t x, int32_t y, int32_t groups) override {
    log.push_back("objects.Click(" + Args({mask, x, y, groups}) + ")");
    return nullptr;
  }
  // This query is not logged, so however often the interpreter asks for its windows, the expected
  // call lists stay the same. Without a window set, every kind comes back empty.
  std::vector<TVekObjectDataCustom*> ObjectsOfKind(uint8_t kind) override {
    if (kind == kObjMessage && window) return {window};
    return {};
  }
  Calls& log;
  TVekObjectDataCustom* window = nullptr;  // the one message window, when a test gives one
};

// A message window whose state a test sets, through its saved record as a load would.
class TFakeWindow : public TVekObjectDataCustom {
 public:
  TFakeWindow()
      : TVekObjectDataCustom("win", kObjMessage, 2),
        window_(TImageLib::New<TMessageLib>(nullptr, nullptr, nullptr)) {}
  TImageLib* Screen() override { return window_.get(); }
  // The state is changed by saving the window, overwriting the single byte that follows the
  // TImageLibState::kSize bytes at the front of the record, and loading the result back. The
  // position has to return to 0 first, because saving leaves the stream at its end. A failed
  // assertion leaves only this helper, not the calling test.
  void SetState(uint8_t state) {
    TMemoryStream stream;
    window_->SaveToStream(&stream);
    stream.Memory()[TImageLibState::kSize] = state;
    stream.SetPosition(0);
    ASSERT_TRUE(window_->LoadFromStream(&stream));
    ASSERT_EQ(window_->GetState(), state);
  }

 private:
  std::unique_ptr<TMessageLib> window_;
};

// A movie that keeps running, so a movie wait lasts until the test ends it.
struct TFakeMovie : IVekMovie {
  explicit TFakeMovie(Calls& log) : log(log) {}
  void Close() override { log.push_back("movie.Close"); }
  int32_t GetState() override { return 2; }
  Calls& log;
};

struct TFakeSound : IVekScriptSound {
  explicit TFakeSound(Calls& log) : log(log) {}
  // The track and channel counts size the standing variables after a reset: 8 tracks give "snd" 0
  // to 7 and 16 channels give "dsnd" 0 to 15, which ResetStartsOverAtTheResetLabel checks at both
  // edges.
  int32_t TrackCount() const override { return 8; }
  int32_t ChannelCount() const override { return 16; }
  void ResetTracks() override { log.push_back("sound.ResetTracks"); }
  void ClearChannels() override { log.push_back("sound.ClearChannels"); }
  void ApplyDeferred() override { log.push_back("sound.ApplyDeferred"); }
  bool IsVoicePlaying() const override { return voice; }
  Calls& log;
  bool voice = false;
};

// Codes that count as pushed, clicked or repeating this frame.
struct TFakeInput : IVekScriptInput {
  // Three separate sets let a test show which of the questions the interpreter asks for a given
  // binding; a code in the wrong set must not fire it.
  bool IsPushed(int32_t code) const override { return pushed.count(code) != 0; }
  bool IsClicked(int32_t code) const override { return clicked.count(code) != 0; }
  bool IsRepeating(int32_t code) const override { return repeating.count(code) != 0; }
  int32_t MouseX() const override { return 120; }
  int32_t MouseY() const override { return 45; }
  void Reset() override { ++resets; }
  void Release() {
    pushed.clear();
    clicked.clear();
    repeating.clear();
  }
  std::set<int32_t> pushed, clicked, repeating;
  int resets = 0;
};

// Every action name, bound to key 0x41 + its place in this list.
const char* const kActionNames[] = {
    "click",     "keyclick",  "skipclick",  "menu",        "log",           "screen",
    "reset",     "exit",      "load",       "save",        "view",          "config",
    "text",      "auto",      "skip",       "logskip",     "sceneskipload", "sceneskipnoload",
    "quicksave", "quickload", "selectload", "scenereturn",
};
// The code follows from the place in the list: "click" is 0x41, "keyclick" 0x42, "skipclick" 0x43.
// Inserting a name shifts every later key, and an unknown name gives 0, which no binding made here
// uses.
int32_t KeyOf(std::string_view action) {
  for (size_t i = 0; i < std::size(kActionNames); ++i)
    if (action == kActionNames[i]) return 0x41 + static_cast<int32_t>(i);
  return 0;
}

// An initialised interpreter on fakes, with stand-ins for the object-less commands
// that start waits: "put" (logs "put <value>"), "clk", "wait", "draw", "msg", "btn",
// "movie", "req,<n>" (raises a request) and "fail" (logs an error).
class TRun {
 public:
  // Settings() is shared by the whole process, so its value is copied in the initialiser list,
  // before the body replaces it, and the destructor puts it back. Fields a test changes through
  // Settings() are undone the same way.
  explicit TRun(std::string_view startup) : settingsBefore_(Settings()) {
    Settings() = BuiltInSettings();
    // Binding i takes action i, so a test may address a binding by its place in kActionNames, as
    // KeyCodes[2] for "skipclick".
    for (size_t i = 0; i < std::size(kActionNames); ++i) {
      Settings().KeyCodes[i] = KeyOf(kActionNames[i]);
      Settings().KeyNames[i] = kActionNames[i];
    }
    Settings().AutoPlayClickTime = 300;
    TVekScript& s = S();
    // The maker is handed over before Initialize, so that the interpreter is built on the fakes.
    // It captures this, so a TRun must stay where it was constructed.
    s.SetComponentMaker([this](IVekScriptSound*) {
      TVekScriptComponents c;
      c.Graphic = std::make_unique<TFakeScreen>(log);
      c.MoviePlayer = std::make_unique<TFakeMovie>(log);
      c.SceneSkipLayer = std::make_unique<TFakeLayer>(log, "sceneskip");
      c.WaitCursor = std::make_unique<TFakeLayer>(log, "wait");
      c.SecondCursor = std::make_unique<TFakeLayer>(log, "second");
      c.Camera = std::make_unique<TFakeCamera>(log);
      auto objects = std::make_unique<TFakeRegistry>(log);
      // The registry pointer is borrowed: ownership moves into the components on the next line,
      // and the pointer is good only as long as the interpreter keeps them.
      registry = objects.get();
      c.Objects = std::move(objects);
      return c;
    });
    EXPECT_TRUE(s.Initialize(&sound, &input));
    s.SetCommandFamily(kObjNone, [this](int32_t code, const TWordList& w, TVekObjectDataCustom*) {
      return StandIn(code, w);
    });
    // StartScript is the script that Reset goes back to; the run itself begins through the
    // runner's Start below. Both name the same file here, and a test may change StartScript alone
    // to send a reset elsewhere.
    s.StartScript = "Startup.s";
    r.AddScript("Startup.s", startup);
    EXPECT_TRUE(r.Start("Startup.s"));
    // Drops what setting up recorded, so a test's log begins with its first frame.
    log.clear();
  }
  // AutoDelay() is shared by the process like the settings, and a delay left over from one test
  // would hold up auto mode in the next.
  ~TRun() {
    Settings() = settingsBefore_;
    AutoDelay() = 0;
  }

  TVekScript& S() { return r.Script(); }
  // One frame; input is released afterwards, as a key press lasts one frame.
  void Frame(int32_t ms = 16, bool inputEnabled = true) {
    S().Update(ms, inputEnabled);
    input.Release();
  }
  // Keeps only what "put" logged and cuts the four characters "put " off, so the script's progress
  // can be checked apart from the component calls around it.
  Calls Puts() const {
    Calls out;
    for (const std::string& c : log)
      if (c.rfind("put ", 0) == 0) out.push_back(c.substr(4));
    return out;
  }
  size_t PutCount() const { return Puts().size(); }

  // Declared before the runner, so that they outlive the interpreter that uses them.
  Calls log;
  TFakeRegistry* registry = nullptr;
  TFakeSound sound{log};
  TFakeInput input;
  TScriptRunner r;

 private:
  // Each branch sets the wait fields directly and returns, and the statement loop then finds the
  // wait and stops. That keeps these tests on the loop and the waits, without real commands. A
  // false return reports a command that is not one of these words.
  bool StandIn(int32_t code, const TWordList& w) {
    TVekScript& s = S();
    auto value = [&](int i) { return s.EvaluateIntDefault(w[i], 0); };
    auto is = [code](const char* word) { return code == TVekScript::CommandCode(word); };
    if (is("put")) {
      // The raw word is the fallback when it does not evaluate, so a script can write \put,a
      // without quotes or a variable.
      log.push_back("put " + s.EvaluateStrDefault(w[1], w[1]));
    } else if (is("clk")) {
      s.WaitState = kWaitClick;
      // A missing or zero time-out becomes -1, a wait without end, and only then is reading time
      // added for auto mode. A bare \clk therefore leaves -1 in both counters, while
      // \clk,3000,1000 leaves 3000 and 1000.
      s.WaitCounter = value(1);
      if (s.WaitCounter == 0) {
        s.WaitCounter = -1;
        AutoDelay() += Settings().AutoPlayClickTime;
      }
      // The command word itself counts, so more than two words means that a second argument was
      // given. Otherwise the click counter takes the adjusted wait counter, which is why this
      // comes after the zero case.
      s.ClickCounter = w.Count > 2 ? value(2) : s.WaitCounter;
    } else if (is("wait")) {
      // Zero or less starts no wait, and the loop goes straight on to the next statement.
      s.WaitCounter = value(1);
      if (s.WaitCounter > 0) s.WaitState = kWaitFixed;
    } else if (is("draw")) {
      s.DelayFrames();
    } else if (is("msg")) {
      s.WaitState = kWaitMessagePrinting;
    } else if (is("btn")) {
      s.WaitState = kWaitButton;
      s.WaitCounter = -1;
    } else if (is("mov")) {
      s.WaitState = kWaitMovie;
    } else if (is("req")) {
      s.Request = static_cast<TVekSystemRequest>(value(1));
    } else if (is("fail")) {
      LogError("fail");
    } else {
      return false;
    }
    return true;
  }

  TSystemData settingsBefore_;
};

// Writes numbered "put" lines: Lines(0, 2) gives "\put,0" and "\put,1", each on its own line.
std::string Lines(int first, int count) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += "\\put," + std::to_string(i) + "\n";
  return text;
}

// The camera goes first so that the offset given to the objects is this frame's. Statements run
// after all updates, and "clk" stops them before the third "put". The pending motion is played
// once, forced, on the second cursor and then cleared.
TEST(VekScriptRun, OneFrameDrivesTheComponentsInOrderThenRunsStatements) {
  TRun t("@@TOP\n\\put,1\n\\put,2\n\\clk\n\\put,3\n");
  t.S().PendingNoticeMotion = "*OnSave";
  t.Frame(16);
  EXPECT_EQ(t.log, (Calls{
                       "camera.Update(16)",
                       "wait.PlayMotionByName(*Default,0)",
                       "wait.Update(-1,16)",
                       "second.PlayMotionByName(*OnSave,1)",
                       "second.Update(-1,16)",
                       "objects.SetOffset(3,-4)",
                       "objects.Update(-1,16,8190)",
                       "graphic.Update(16)",
                       "put 1",
                       "put 2",
                   }));
  EXPECT_TRUE(t.S().PendingNoticeMotion.empty());
  EXPECT_EQ(t.S().WaitState, kWaitClick);

  // A frame that advances by nothing updates nothing; the wait goes on.
  t.log.clear();
  // The held-back frame counts as 0 ms, and not even a component update with 0 is made. The script
  // is inside a click wait, so no statement adds to the log either.
  t.S().SuppressElapsedTime();
  t.Frame(16);
  EXPECT_EQ(t.log, Calls{});

  // Drawing must use the output mask: 0x0C shows up as 12 in the calls below, and the different
  // input mask would show as 48 if the two were mixed up.
  t.S().InputPlaneMask = 0x30;
  t.S().OutputPlaneMask = 0x0C;
  t.log.clear();
  t.S().RefreshScreen(true, true);
  EXPECT_EQ(t.log, (Calls{"wait.Draw(12,0,0)", "second.Draw(12,0,0)", "objects.Draw(12,1,8190)",
                          "graphic.Render(1)"}));
  t.log.clear();
  t.S().RefreshScreen(false, false);
  EXPECT_EQ(t.log, (Calls{"objects.Draw(12,0,8190)", "graphic.Render(0)"}));
}

// RunCount is the number of statements per frame, with zero and negatives treated as 1. While
// skipping it has no say: both 1 and 5000 give 2049. The second frame checks that the budget
// starts afresh, and 5000 lines are enough for that, as 2 * 2049 is 4098.
TEST(VekScriptRun, StatementBudgetPerFrame) {
  struct Case {
    int32_t runCount;
    bool skipping;
    size_t perFrame;
  } cases[] = {
      {1, false, 1},     {0, false, 1},   {-5, false, 1},     {7, false, 7},
      {256, false, 256}, {1, true, 2049}, {5000, true, 2049},
  };
  for (const Case& c : cases) {
    TRun t("@@TOP\n" + Lines(0, 5000));
    t.S().RunCount = c.runCount;
    // The skip lock has to be clear, because a play mode whose lock bit is set ends at the next
    // frame and the larger budget would never apply.
    t.S().LockMask = 0;
    if (c.skipping) t.S().PlayMode = kPlaySkip;
    t.Frame();
    EXPECT_EQ(t.PutCount(), c.perFrame) << c.runCount << " " << c.skipping;
    t.Frame();
    EXPECT_EQ(t.PutCount(), 2 * c.perFrame) << c.runCount << " " << c.skipping;
  }
}

// The first frame logs "a" and stops at the draw, the second runs no statement at all, and the
// third goes on with "b" and "c".
TEST(VekScriptRun, DrawRestsTheLoopForTheRestOfTheFrameAndTheNext) {
  TRun t("@@TOP\n\\put,a\n\\draw\n\\put,b\n\\put,c\n");
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"a"}));
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"a"}));
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"a", "b", "c"}));

  // Ignored while skipping.
  TRun s("@@TOP\n\\put,a\n\\draw\n\\put,b\n");
  s.S().LockMask = 0;
  s.S().PlayMode = kPlaySkip;
  s.Frame();
  EXPECT_EQ(s.Puts(), (Calls{"a", "b"}));
}

TEST(VekScriptRun, SuppressedFrameAdvancesWaitsByNothingButTheStopwatchByTheRealTime) {
  TRun t("@@TOP\n\\wait,100\n\\put,done\n");
  // The statement runs after the frame's 10 ms have been counted, so the new wait still has its
  // full 100 ms.
  t.Frame(10);  // the wait starts: 100 ms
  EXPECT_EQ(t.S().WaitState, kWaitFixed);
  const int32_t stopwatch = t.S().StopwatchMs;
  t.S().SuppressElapsedTime();
  t.Frame(50);
  EXPECT_EQ(t.S().WaitCounter, 100);
  EXPECT_EQ(t.S().StopwatchMs, stopwatch + 50);
  // The 60 ms count in full again, taking the wait from 100 to 40.
  t.Frame(60);  // exactly one frame was held back
  EXPECT_EQ(t.S().WaitCounter, 40);
  // Time a click cut short is added once, even to a held-back frame.
  t.S().ExtraElapsed = 40;
  t.S().SuppressElapsedTime();
  t.Frame(5);
  EXPECT_EQ(t.S().WaitCounter, 0);
  EXPECT_EQ(t.Puts(), (Calls{"done"}));  // the wait ended in a pass; the next statement ran
  EXPECT_EQ(t.S().ExtraElapsed, 0);

  // The stopwatch stops at 0x0FFFFFFF instead of wrapping: it is 15 short of that here and is
  // handed 100.
  t.S().StopwatchMs = 0x0FFFFFF0;
  t.Frame(100);
  EXPECT_EQ(t.S().StopwatchMs, 0x0FFFFFFF);
}

// The time-out and the click counter run down together, from 3000 and 1000 to 2800 and 800 after
// 200 ms. The click reports the 2800 left and hands the 800 to the frame, so the camera gets 16 +
// 800 = 816. The following frame is back to 16, because the extra is used once. Without a time-out
// the counter stays at -1 however much time passes.
TEST(VekScriptRun, ClickWaitCountersRunOnlyWhileTheWaitHasATimeOut) {
  TRun t("@@TOP\n\\clk,3000,1000\n\\put,after\n");
  t.Frame(16);
  ASSERT_EQ(t.S().WaitState, kWaitClick);
  t.Frame(200);
  EXPECT_EQ(t.S().WaitCounter, 2800);
  EXPECT_EQ(t.S().ClickCounter, 800);
  // The click comes before the frame's time: the time it cut short is added to it.
  t.log.clear();
  t.input.pushed.insert(KeyOf("keyclick"));
  t.Frame(16);
  EXPECT_EQ(t.r.Int("ResultClkInt"), 2800);
  EXPECT_EQ(t.log.front(), "camera.Update(816)");
  EXPECT_EQ(t.Puts(), (Calls{"after"}));
  t.log.clear();
  t.Frame(16);
  EXPECT_EQ(t.log.front(), "camera.Update(16)");

  TRun n("@@TOP\n\\clk\n");
  n.Frame(16);
  n.Frame(5000);
  EXPECT_EQ(n.S().WaitCounter, -1);
  EXPECT_EQ(n.S().WaitState, kWaitClick);
}

// After a reset only the clicks act; each other action acts when its lock bit is
// clear, and its own bit alone locks it.
TEST(VekScriptRun, KeyActionsUnderTheLockMask) {
  struct Case {
    const char* action;
    int bit;
    TVekSystemRequest request;
    TPlayMode mode;
  } cases[] = {
      {"reset", 11, kRequestReset, kPlayNormal},
      {"exit", 12, kRequestExit, kPlayNormal},
      {"menu", 10, kRequestMenu, kPlayNormal},
      {"view", 5, kRequestView, kPlayNormal},
      {"log", 4, kRequestBacklog, kPlayNormal},
      {"load", 2, kRequestLoad, kPlayNormal},
      {"save", 1, kRequestSave, kPlayNormal},
      {"config", 3, kRequestSettings, kPlayNormal},
      {"screen", 0, kRequestScreenMode, kPlayNormal},
      {"text", 6, kRequestTextEditor, kPlayNormal},
      {"quickload", 2, kRequestQuickLoad, kPlayNormal},
      {"quicksave", 1, kRequestQuickSave, kPlayNormal},
      {"selectload", 2, kRequestSelectLoad, kPlayNormal},
      {"scenereturn", 9, kRequestSceneReturn, kPlayNormal},
      {"auto", 7, kRequestNone, kPlayAuto},
      {"skip", 8, kRequestNone, kPlaySkip},
      {"logskip", 8, kRequestNone, kPlayLogSkip},
      {"sceneskipload", 9, kRequestNone, kPlaySceneSkipLoad},
      {"sceneskipnoload", 9, kRequestNone, kPlaySceneSkipNoLoad},
  };
  for (const Case& c : cases) {
    TRun t("@@TOP\n\\clk\n");
    // Scene skip has its own switch besides the lock bit; without it the two scene skip rows would
    // fail even with a clear mask.
    t.S().SceneSkipEnabled = 1;
    ASSERT_EQ(t.S().LockMask, -1);
    // The masks go from everything locked, through the action's own bit alone, to nothing locked.
    // The script stays in its click wait throughout, so whatever changes comes from the key.
    for (int32_t mask : {-1, 1 << c.bit, 0}) {
      t.S().LockMask = mask;
      t.input.pushed.insert(KeyOf(c.action));
      t.Frame();
      const bool acts = mask == 0;
      EXPECT_EQ(t.S().GetRequest(), acts ? c.request : kRequestNone) << c.action << " " << mask;
      // The mode is read before CancelAutoSkip ends it, and the cancel is needed so that the next
      // round starts in normal play.
      const TPlayMode mode = t.S().PlayMode;
      t.S().CancelAutoSkip();
      EXPECT_EQ(mode, acts ? c.mode : kPlayNormal) << c.action << " " << mask;
    }
  }
}

// Each click passes one of the three waits. The first acts with every lock bit set. The second
// comes during auto mode, passes the wait in spite of the long delay and ends the mode. The held
// skip click passes the last one.
TEST(VekScriptRun, ClicksActUnderEveryLockAndLeaveThePlayModes) {
  TRun t("@@TOP\n\\clk\n\\clk\n\\clk\n\\put,end\n");
  t.Frame();
  ASSERT_EQ(t.S().LockMask, -1);
  t.input.pushed.insert(KeyOf("click"));
  t.Frame();
  EXPECT_EQ(t.S().WaitState, kWaitClick);  // the second clk

  // With the auto lock still set the mode would end for that reason, and the test would not show
  // that the click ended it.
  t.S().LockMask = 0;
  t.S().PlayMode = kPlayAuto;
  AutoDelay() = 10000;  // auto mode would not click yet
  t.input.pushed.insert(KeyOf("keyclick"));
  t.Frame();
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);

  // A held skip click fast-forwards without entering a mode.
  Settings().KeyCodes[2] = KeyOf("skipclick") | 0x8000;
  t.input.repeating.insert(KeyOf("skipclick"));
  t.Frame();
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);
  EXPECT_EQ(Settings().Skipping, 1);
  EXPECT_EQ(t.Puts(), (Calls{"end"}));
  // Frame released the key after the previous update, so the fast-forward lasts just as long as
  // the key is held.
  t.Frame();
  EXPECT_EQ(Settings().Skipping, 0);
}

// Bindings are tried in table order and a later one replaces an earlier one. With 0x0D pushed and
// 256 clicked, binding 1 wins over binding 0 and gives the click; adding the menu key makes
// binding 3 win over all of them. An unknown name that fires also replaces, so 0x0D with 0x4E
// gives no action.
TEST(VekScriptRun, PollTakesTheLastBindingThatFired) {
  TRun t("@@TOP\n\\clk\n");
  TSystemData& set = Settings();
  for (int i = 0; i < kKeyBindingCount; ++i) {
    set.KeyCodes[i] = 0;
    set.KeyNames[i].clear();
  }
  auto bind = [&](int i, int32_t code, const char* name) {
    set.KeyCodes[i] = code;
    set.KeyNames[i] = name;
  };
  bind(0, 0x0D, "keyclick");
  bind(1, 256, "click");                // mouse: on a click, not a push
  bind(2, 0x20 | 0x8000, "skipclick");  // while held
  // Unlike 0x8000, the 0x1000 bit stays in the code that input is asked about, as the pushed set
  // in the cases below shows.
  bind(3, 0x1000 | 0x4D, "menu");
  bind(4, 0x4E, "nonsense");
  bind(5, 0, "log");  // no key: skipped
  bind(6, 0x4C, "");  // no name: skipped
  struct Case {
    std::set<int32_t> pushed, clicked, repeating;
    TInputAction action;
  } cases[] = {
      {{}, {}, {}, kActionNone},           {{0x0D}, {}, {}, kActionKeyClick},
      {{256}, {}, {}, kActionNone},        {{}, {256}, {}, kActionClick},
      {{0x0D}, {256}, {}, kActionClick},   {{0x20}, {}, {}, kActionNone},
      {{}, {}, {0x20}, kActionSkipClick},  {{0x0D, 0x1000 | 0x4D}, {256}, {0x20}, kActionMenu},
      {{0x0D, 0x4E}, {}, {}, kActionNone}, {{0x4C}, {}, {}, kActionNone},
  };
  for (const Case& c : cases) {
    t.input.pushed = c.pushed;
    t.input.clicked = c.clicked;
    t.input.repeating = c.repeating;
    EXPECT_EQ(t.S().PollInputAction(), c.action);
  }
  // Names are matched without regard to case but are not trimmed, so a trailing space makes the
  // name unknown.
  EXPECT_EQ(ActionFromName("SceneReturn"), kActionSceneReturn);
  EXPECT_EQ(ActionFromName("click "), kActionNone);
}

// The number 9 is kRequestSave. The request is still readable after the frame that raised it,
// which gives the caller one chance to act on it; the next Update clears it first and then
// continues with the statement after it.
TEST(VekScriptRun, APendingRequestStopsTheLoopUntilTheNextFrameClearsIt) {
  TRun t("@@TOP\n\\put,a\n\\req,9\n\\put,b\n");
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"a"}));
  EXPECT_EQ(t.S().GetRequest(), kRequestSave);
  t.Frame();
  EXPECT_EQ(t.S().GetRequest(), kRequestNone);
  EXPECT_EQ(t.Puts(), (Calls{"a", "b"}));
}

TEST(VekScriptRun, WhileAMovieRunsOnlyResetExitAndClicksAct) {
  TRun t("@@TOP\n\\mov\n");
  t.Frame();
  ASSERT_EQ(t.S().WaitState, kWaitMovie);
  t.S().LockMask = 0;
  for (const char* action : {"menu", "save", "auto", "skip", "scenereturn"}) {
    t.input.pushed.insert(KeyOf(action));
    t.Frame();
    // The field is read directly, because GetRequest hides some requests during a movie and would
    // report none even if the key had raised one.
    EXPECT_EQ(t.S().Request, kRequestNone) << action;
    EXPECT_EQ(t.S().PlayMode, kPlayNormal) << action;
  }
  // Reset and exit get through both the key handling and GetRequest, so the player can always
  // leave a running movie.
  t.input.pushed.insert(KeyOf("reset"));
  t.Frame();
  EXPECT_EQ(t.S().GetRequest(), kRequestReset);
  t.input.pushed.insert(KeyOf("exit"));
  t.Frame();
  EXPECT_EQ(t.S().GetRequest(), kRequestExit);
  // A request raised otherwise waits for the movie.
  t.S().Request = kRequestMenu;
  EXPECT_EQ(t.S().GetRequest(), kRequestNone);
  // Nothing is drawn over the movie.
  t.log.clear();
  t.S().RefreshScreen(false, true);
  EXPECT_EQ(t.log, (Calls{"graphic.ClearDrawQueue"}));
}

// Reading time is added when the wait begins, after the frame's own time, so 300 is left after the
// first frame and 100 after the third. At 0 the click still waits for the voice to end, and the
// next frame then passes the wait.
TEST(VekScriptRun, AutoModeWaitsTheReadingTimeAndForVoices) {
  TRun t("@@TOP\n\\clk\n\\put,1\n\\clk,500\n\\put,2\n\\msg\n\\put,3\n");
  TFakeWindow window;
  window.SetState(1);  // printing
  t.registry->window = &window;
  t.S().LockMask = 0;
  t.S().PlayMode = kPlayAuto;
  t.Frame(100);  // clk: 300 ms of reading time
  EXPECT_EQ(AutoDelay(), 300);
  t.Frame(100);
  t.Frame(100);
  EXPECT_EQ(AutoDelay(), 100);
  t.sound.voice = true;
  t.Frame(100);
  t.Frame(100);
  EXPECT_EQ(AutoDelay(), 0);
  EXPECT_TRUE(t.Puts().empty());  // the voice holds it
  t.sound.voice = false;
  t.Frame(100);
  EXPECT_EQ(t.Puts(), (Calls{"1"}));
  // A click wait with a time-out runs out instead of being clicked.
  EXPECT_EQ(t.S().WaitCounter, 500);
  // Four frames leave 100 of the 500 ms, so nothing moves yet, and the fifth ends the wait and
  // runs on to the message.
  for (int i = 0; i < 4; ++i) t.Frame(100);
  EXPECT_EQ(t.Puts(), (Calls{"1"}));
  t.Frame(100);
  EXPECT_EQ(t.Puts(), (Calls{"1", "2"}));
  ASSERT_EQ(t.S().WaitState, kWaitMessagePrinting);
  t.Frame(100);

  // The page fills in a statement loop: it is not turned in the next frame, but
  // once the reading time has passed.
  t.log.clear();
  window.SetState(2);
  t.S().WaitState = kWaitMessagePage;
  t.Frame(100);
  // The delay was 0 before, so 200 is the 300 ms of reading time less the 100 ms of this same
  // frame.
  EXPECT_EQ(AutoDelay(), 200);
  t.Frame(100);
  EXPECT_EQ(AutoDelay(), 100);
  t.Frame(100);
  t.Frame(100);
  Calls clicks;
  for (const std::string& c : t.log)
    if (c.rfind("objects.Click", 0) == 0) clicks.push_back(c);
  // One click turns the page, and only once in the four frames. Its position lies far outside the
  // screen instead of at the mouse's 120, 45, so it is not aimed at anything under the pointer.
  EXPECT_EQ(clicks, (Calls{"objects.Click(-1,-65536,-65536,4)"}));
}

// The frame that reaches a choice or a movie leaves the mode on; it ends at the start of the next
// one. Scene skip without loading is not in the table, since it answers choices and goes on, as a
// later test shows. In the second half a lock set during play ends the mode at the next frame.
TEST(VekScriptRun, PlayModesEndAtChoicesMoviesAndTheirLocks) {
  struct Case {
    TPlayMode mode;
    int lockBit;
  } cases[] = {
      {kPlayAuto, 7},
      {kPlaySkip, 8},
      {kPlayLogSkip, 8},
      {kPlaySceneSkipLoad, 9},
  };
  for (const Case& c : cases) {
    for (const char* stop : {"btn", "mov"}) {
      TRun t(std::string("@@TOP\n\\put,1\n\\") + stop + "\n");
      t.S().LockMask = 0;
      // Log skip runs only over lines read before: these were.
      t.S().ReadTextLog()->SetMark(t.S().Reader().GetLabelFileName("@@TOP") + "@@TOP", 100, true);
      t.S().PlayMode = c.mode;
      t.Frame();
      EXPECT_EQ(t.S().PlayMode, c.mode) << stop;
      t.Frame();
      EXPECT_EQ(t.S().PlayMode, kPlayNormal) << stop;
      EXPECT_EQ(Settings().Skipping, 0);
    }
    TRun t("@@TOP\n\\clk\n");
    t.S().LockMask = 0;
    t.S().PlayMode = c.mode;
    t.Frame();
    t.S().LockMask = 1 << c.lockBit;
    t.Frame();
    EXPECT_EQ(t.S().PlayMode, kPlayNormal) << c.mode;
  }
}

// Each frame makes one click and then runs to the next wait, so three frames pass the first "clk"
// and the timed wait. The result is the full 5000, not 4984. The reading time that the first "clk"
// added is gone as well, so it cannot delay a later auto mode.
TEST(VekScriptRun, SkipClicksThroughWaitsEveryFrame) {
  TRun t("@@TOP\n\\clk\n\\put,1\n\\wait,5000\n\\put,2\n\\clk\n\\put,3\n");
  t.S().LockMask = 0;
  t.S().PlayMode = kPlaySkip;
  t.Frame();  // stops at the first clk
  t.Frame();  // clicked; a fixed wait only records the time left
  EXPECT_EQ(t.Puts(), (Calls{"1"}));
  EXPECT_EQ(t.S().WaitState, kWaitFixed);
  t.Frame();
  EXPECT_EQ(t.r.Int("ResultClkInt"), 5000);  // the click comes before the frame's time
  EXPECT_EQ(AutoDelay(), 0);
}

TEST(VekScriptRun, SceneSkipWithoutLoadingDrawsOnlyItsLayerAndTakesNoInput) {
  TRun t("@@TOP\n\\clk\n");
  t.S().LockMask = 0;
  EXPECT_FALSE(t.S().StartSceneSkip(true));  // the game has not enabled it
  t.S().SceneSkipEnabled = 1;
  // The argument asks for the skip without loading. The call only starts the mode; the layer's
  // motion and the settings are checked after the first frame.
  ASSERT_TRUE(t.S().StartSceneSkip(true));
  t.Frame(20);
  EXPECT_EQ(Settings().DeferredLoading, 1);
  EXPECT_EQ(Settings().Skipping, 1);
  EXPECT_TRUE(t.S().IsSceneSkipNoLoad());
  EXPECT_EQ(Calls(t.log.begin(), t.log.begin() + 3),
            (Calls{"sceneskip.PlayMotion(0,1)", "sceneskip.Enable", "sceneskip.Update(65535,20)"}));
  t.log.clear();
  // No lock is set here, so it is the scene skip itself that keeps the menu key from raising its
  // request.
  t.input.pushed.insert(KeyOf("menu"));
  t.Frame(20);
  EXPECT_EQ(t.S().Request, kRequestNone);
  EXPECT_EQ(t.log.front(), "sceneskip.Update(65535,20)");  // started once only

  t.log.clear();
  t.S().RefreshScreen(false, true);
  EXPECT_EQ(t.log, (Calls{"sceneskip.Draw(65535,0,0)", "graphic.Render(0)"}));

  t.log.clear();
  // Ending the skip makes up for what was put off: both cursors and the objects reload their
  // images and the sound applies its deferred calls. This depends on DeferredLoading having been
  // set, so the second cancel further down logs nothing.
  t.S().CancelAutoSkip();
  EXPECT_EQ(t.log, (Calls{"wait.ReloadSources", "second.ReloadSources", "objects.ReloadAll",
                          "sound.ApplyDeferred", "graphic.ClearTransition"}));
  EXPECT_EQ(Settings().DeferredLoading, 0);
  EXPECT_EQ(Settings().Skipping, 0);
  t.log.clear();
  t.S().CancelAutoSkip();  // nothing deferred: nothing to reload
  EXPECT_EQ(t.log, Calls{});
}

// The unanswered choice leaves -1 in ResultBtnInt, and the script goes on to the second one in the
// same frame. There, plain skip ends at the choice and the button wait stays open for the player.
TEST(VekScriptRun, SceneSkipWithoutLoadingAnswersChoicesWithNothingUntilItEnds) {
  TRun t("@@TOP\n\\btn\n\\put,after\n\\btn\n");
  t.S().LockMask = 0;
  t.S().SceneSkipEnabled = 1;
  ASSERT_TRUE(t.S().StartSceneSkip(true));
  t.Frame();  // reaches the first choice
  t.Frame();  // answered with nothing; on to the second
  EXPECT_EQ(t.Puts(), (Calls{"after"}));
  EXPECT_EQ(t.r.Int("ResultBtnInt"), -1);
  EXPECT_EQ(t.S().PlayMode, kPlaySceneSkipNoLoad);
  // Other play modes end at a choice instead.
  t.S().CancelAutoSkip();
  t.S().PlayMode = kPlaySkip;
  t.Frame();
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);
  EXPECT_EQ(t.S().WaitState, kWaitButton);
}

// The logged error stops the loop, so the script does not run on into the reset label by itself.
// Fields are given values that differ from their reset values first, such as RunCount 3 against
// 256, so an untouched field would show.
TEST(VekScriptRun, ResetStartsOverAtTheResetLabel) {
  TRun t("@@TOP\n\\put,top\n\\fail\n@@reset\n\\put,reset\n");
  t.Frame();
  ASSERT_EQ(ErrorFlag(), 1);
  ASSERT_EQ(t.Puts(), (Calls{"top"}));
  t.S().LockMask = 0;
  t.S().RunCount = 3;
  t.S().Scope[0] = "pic";
  t.S().PlayMode = kPlayAuto;
  const int resetsBefore = t.input.resets;
  t.log.clear();
  t.S().Reset();
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_EQ(ErrorList().Count(), 0);
  EXPECT_EQ(t.S().LockMask, -1);
  EXPECT_EQ(t.S().RunCount, 256);
  EXPECT_EQ(t.S().PlayMode, kPlayNormal);
  EXPECT_TRUE(t.S().Scope[0].empty());
  EXPECT_EQ(t.input.resets, resetsBefore + 1);
  // Only the presence of each call is checked, not the order, so the components may be reset in
  // another sequence without breaking this test.
  for (const char* call :
       {"objects.Clear", "sound.ClearChannels", "sound.ResetTracks", "graphic.Reset",
        "camera.Reset", "wait.Clear", "second.Clear", "movie.Close", "graphic.Render(0)"})
    EXPECT_NE(std::find(t.log.begin(), t.log.end(), call), t.log.end()) << call;
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"reset"}));
  // The standing variables: one "snd" per track, one "dsnd" per effect channel.
  TValueRec v;
  TValue& g = t.S().Calculation().GlobalTable();
  // The last index of each table must exist and the one after it must not, which pins the sizes to
  // the fake sound's 8 and 16.
  EXPECT_TRUE(g.Read("snd", 7, 0, 0, 0, 0, v, true));
  EXPECT_FALSE(g.Read("snd", 8, 0, 0, 0, 0, v, true));
  EXPECT_TRUE(g.Read("dsnd", 15, 0, 0, 0, 0, v, true));
  EXPECT_FALSE(g.Read("dsnd", 16, 0, 0, 0, 0, v, true));
}

TEST(VekScriptRun, ResetFindsAStartScriptInAFolder) {
  TRun t("@@TOP\n\\clk\n");
  t.r.AddScript("story\\Start.s", "@@TOP\n\\clk\n@@reset\n\\put,story\n");
  // The script was added after the run had started, so the game is mounted again before the reset
  // looks for it.
  ASSERT_TRUE(t.r.Game().Mount());
  t.S().StartScript = "story\\Start.s";
  t.S().Reset();
  // The first error is printed with a failure, to show why the jump did not work.
  EXPECT_EQ(ErrorFlag(), 0) << t.r.Errors()[0];
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"story"}));
}

// Reset empties the error list, but an error from its own jump must survive that. The script has
// no reset label, so the message names it, and the raised flag then keeps the next frame from
// running any statement.
TEST(VekScriptRun, AResetWhoseJumpFailsKeepsItsErrorOnTheList) {
  TRun t("@@TOP\n\\put,top\n");
  t.S().Reset();
  EXPECT_EQ(ErrorFlag(), 1);
  ASSERT_FALSE(t.r.Errors().empty());
  EXPECT_NE(t.r.Errors()[0].find("@@reset"), std::string::npos);
  t.Frame();
  EXPECT_TRUE(t.Puts().empty());
  // The flag is shared by the process and the destructor of TRun does not clear it, so it is
  // lowered here for the tests that follow.
  ErrorFlag() = 0;
}

// The call from the top pushes a frame with the label @@TOP, and the jump to @@PART2 leaves that
// frame in place. Returning to @@TOP drops it and cancels the click wait, and the script continues
// with the statement after the call. @@SCENE fails because nothing was called from it. Labels are
// compared without regard to case.
TEST(VekScriptRun, SceneReturnGoesBackToTheSubroutineOfItsLabel) {
  TRun t(
      "@@TOP\n\\sub,@@SCENE\n\\put,returned\n\\clk\n"
      "@@SCENE\n\\put,scene\n\\jmp,@@PART2\n"
      "@@PART2\n\\put,part2\n\\clk\n");
  t.Frame();
  ASSERT_EQ(t.Puts(), (Calls{"scene", "part2"}));
  // The subroutine frame holds the label it was called from.
  t.S().LockMask = 0;
  EXPECT_FALSE(t.S().CanSceneReturn());  // no label set
  t.S().SceneReturnLabel = "@@top";
  EXPECT_TRUE(t.S().CanSceneReturn());
  // Bit 9 locks the method as well as its key, even though the label matches a frame.
  t.S().LockMask = 1 << 9;
  EXPECT_FALSE(t.S().SceneReturn());
  t.S().LockMask = 0;
  t.S().SceneReturnLabel = "@@SCENE";
  EXPECT_FALSE(t.S().SceneReturn());
  t.S().SceneReturnLabel = "@@TOP";
  ASSERT_TRUE(t.S().SceneReturn());
  EXPECT_EQ(t.S().WaitState, kWaitNone);
  EXPECT_TRUE(t.S().Blocks.empty());
  t.Frame();
  EXPECT_EQ(t.Puts(), (Calls{"scene", "part2", "returned"}));
  EXPECT_FALSE(ErrorFlag());
}

// A plain file with the folder's name makes creating it impossible, and the interpreter must then
// stay uninitialised. The second half shows the ordinary case: the folder is made, and neither
// sound nor input is required for that.
TEST(VekScriptRun, InitializeStopsWhenTheSaveFolderCannotBeMade) {
  TScriptRunner r;
  ASSERT_TRUE(WriteWholeFile(r.Game().Folder() / "SaveData", "a file in the way"));
  ForgetDiskListings();
  Calls log;
  TFakeSound sound(log);
  EXPECT_FALSE(r.Script().Initialize(&sound, nullptr));
  EXPECT_FALSE(r.Script().Initialized());

  TScriptRunner ok;
  EXPECT_TRUE(ok.Script().Initialize(nullptr, nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(ok.Game().Folder() / "SaveData"));
}

// ---- the saved interpreter block ----

// The bytes of a block as documented, written out by hand.
struct TBytes {
  std::string b;
  TBytes& U8(uint8_t v) {
    b += static_cast<char>(v);
    return *this;
  }
  TBytes& I32(int32_t v) {
    for (int i = 0; i < 4; ++i)
      b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return *this;
  }
  TBytes& Str(std::string_view s) {
    b += static_cast<char>(s.size() & 0xFF);
    b += static_cast<char>(s.size() >> 8);
    b += s;
    return *this;
  }
  TBytes& Empty(int n) {
    for (int i = 0; i < n; ++i) Str("");
    return *this;
  }
};

// The four parameters are the bytes that tests bend out of range; all else is constant. First come
// the depth and the frame count, then one frame with its eight strings, the 16 scope names, the
// wait and play fields, the timers, the titles, the masks and the layout names. This order is the
// saved format, so changing it breaks existing saves.
std::string GoldenBlock(int32_t storedDepth, uint8_t frameKind, uint8_t waitState,
                        uint8_t playMode) {
  TBytes g;
  g.I32(storedDepth).I32(1);
  g.U8(frameKind).Str("main.s").Str("@@a").I32(7).I32(3).Str("x").Empty(7);
  g.Str("pic").Empty(15);
  g.I32(0).Empty(256);
  g.U8(waitState).I32(1500).I32(200).U8(2).Str("@@late").I32(0x401).U8(playMode).I32(12);
  g.I32(99).I32(5000).I32(640).U8(3);
  g.Str("t0").Empty(2).Str("t3");
  g.I32(-1).I32(0x0F);
  g.Str("load").Str("save").Str("menu").Str("log").Str("@@ret");
  g.U8(1);
  return g.b;
}

// The fields get distinct values, so two swapped ones would change the bytes. The block is
// compared with the handwritten bytes first, since saving and loading alone could agree on a wrong
// order. Then a second interpreter loads it, must use up every byte, and must save the same bytes
// again.
TEST(VekScriptState, InterpreterBlockBytes) {
  TScriptRunner r;
  TVekScript& s = r.Script();
  TBlockFrame f;
  f.Kind = kBlockSub;
  f.File = "main.s";
  f.Label = "@@a";
  f.LineOffset = 7;
  f.Column = 3;
  f.Strings[0] = "x";
  s.Blocks = {f};
  // The frames were assigned directly, so the depth has to be counted again before saving; one
  // subroutine frame gives the 1 that the block begins with.
  s.UpdateSubDepth();
  s.Scope[0] = "pic";
  s.WaitState = kWaitTrackPosition;
  s.WaitCounter = 1500;
  s.ClickCounter = 200;
  s.WaveChannel = 2;
  s.TimeOutLabel = "@@late";
  s.LockMask = 0x401;
  s.PlayMode = kPlayLogSkip;
  s.RunCount = 12;
  s.StopwatchMs = 99;
  s.TimeTarget = 5000;
  s.SoundTimeTarget = 640;
  s.SoundTimeChannel = 3;
  s.SaveTitles = {"t0", "", "", "t3"};
  s.InputPlaneMask = -1;
  s.OutputPlaneMask = 0x0F;
  s.LoadLayoutName = "load";
  s.SaveLayoutName = "save";
  s.MenuLayoutName = "menu";
  s.LogLayoutName = "log";
  s.SceneReturnLabel = "@@ret";
  s.SceneSkipEnabled = 1;
  TMemoryStream out;
  s.SaveStateBlock(out);
  const std::string golden = GoldenBlock(1, kBlockSub, kWaitTrackPosition, kPlayLogSkip);
  ASSERT_EQ(std::string(out.View()), golden);

  TScriptRunner q;
  TMemoryStream in{std::string_view(golden)};
  ASSERT_TRUE(q.Script().LoadStateBlock(in));
  EXPECT_EQ(in.Remaining(), 0);
  TMemoryStream again;
  q.Script().SaveStateBlock(again);
  EXPECT_EQ(std::string(again.View()), golden);
}

// The bad wait state and play mode come after the frames and scope names in the block, so by then
// much has been read. None of it may reach the interpreter: the values set beforehand must stay
// and the frame list must remain empty. The two counts must be refused before they are used as a
// size.
TEST(VekScriptState, BlockOutOfItsRangesIsRefusedWhole) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wait state", GoldenBlock(1, kBlockSub, 10, 0)},
      {"play mode", GoldenBlock(1, kBlockSub, 0, 6)},
      {"frame kind", GoldenBlock(1, 12, 0, 0)},
      {"frame count", TBytes().I32(0).I32(0x7FFFFFFF).b + GoldenBlock(0, 0, 0, 0)},
      {"negative count", TBytes().I32(0).I32(-1).b + GoldenBlock(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    TScriptRunner q;
    q.Script().Scope[2] = "kept";
    q.Script().RunCount = 33;
    TMemoryStream in{std::string_view(c.bytes)};
    EXPECT_FALSE(q.Script().LoadStateBlock(in)) << c.what;
    EXPECT_EQ(q.Script().Scope[2], "kept") << c.what;
    EXPECT_EQ(q.Script().RunCount, 33) << c.what;
    EXPECT_TRUE(q.Script().Blocks.empty()) << c.what;
  }
  // A stored depth that disagrees with the frames is recounted from them.
  TScriptRunner q;
  const std::string lying = GoldenBlock(40, kBlockIfRunning, 0, 0);
  TMemoryStream in{std::string_view(lying)};
  ASSERT_TRUE(q.Script().LoadStateBlock(in));
  // The block claims 40, but its only frame is an "if" frame, which is not a subroutine, so the
  // recount gives 0.
  EXPECT_EQ(q.Script().SubDepth, 0);
}

}  // namespace
}  // namespace vek
