// The main window in the test process: the progress screen, the start-up steps and
// their messages, the idle guard, the exit question and the checksum handler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uFileStream.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "shell/VekMainWindow.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// The boxes as the player would see them, in order; the exit question's answer is set.
class TRecordingDialogs : public IMainWindowDialogs {
 public:
  // Only a reference is kept, so the list must outlive the form that owns this object.
  explicit TRecordingDialogs(std::vector<std::string>& shown) : shown_(shown) {}
  int32_t ExitAnswer = 1;
  uint8_t* GuardSeen = nullptr;  // InIdle while the question is open
  uint8_t GuardValue = 0;

  // An empty text is dropped, so a step whose message is missing from the table leaves no entry in
  // the list; the third case of the failing steps counts on that.
  void Ok(std::string_view text, std::string_view) override {
    if (!text.empty()) shown_.push_back("ok " + SjisToUtf8(text));
  }
  // The guard is sampled here because FormClose puts it back before it returns, so a test that
  // looked afterwards could not tell whether it had been closed during the question.
  int32_t Exit(std::string_view text, std::string_view, std::string_view,
               std::string_view) override {
    shown_.push_back("exit " + SjisToUtf8(text));
    if (GuardSeen) GuardValue = *GuardSeen;
    return ExitAnswer;
  }
  int32_t YesNo(std::string_view text, std::string_view, std::string_view) override {
    shown_.push_back("yesno " + SjisToUtf8(text));
    return 1;
  }

 private:
  std::vector<std::string>& shown_;
};

// An interpreter that does nothing but count, throw or ask to end when told.
class TStepScript : public IVekShellScript {
 public:
  // These point at the fixture's members, so a test can still read the counts and change the
  // behaviour after the script has been moved into the engine. Update, Reset and GetRequest follow
  // them unchecked, so all four must be set when the script is made.
  int* updates = nullptr;
  int* resets = nullptr;
  bool* throws = nullptr;
  int32_t* request = nullptr;
  // The count rises before the throw, so a failing step is counted too. A test that compares
  // counts must take its starting value after the failure.
  void Update(int32_t, bool) override {
    ++*updates;
    if (*throws) throw std::runtime_error("a screen's layout could not be read");
  }
  void RefreshScreen(bool, bool) override {}
  int32_t GetRequest() override { return *request; }
  void CancelAutoSkip() override {}
  int32_t PollInputAction() override { return 0; }
  void SuppressElapsedTime() override {}
  void Reset() override { ++*resets; }
  bool CanSkip() override { return false; }
  bool CanAuto() override { return false; }
  bool CanLogSkip() override { return false; }
  bool CanSceneSkip() override { return false; }
  void StartSceneSkip(bool) override {}
  bool CanSceneReturn() override { return false; }
  void SceneReturn() override {}
  int32_t WaitState() override { return 0; }
  void SetPlayMode(uint8_t) override {}
  void SetStartScript(std::string_view) override {}
  void SetPendingNoticeMotion(std::string_view) override {}
  void ExecuteCommands(std::string_view) override {}
  bool LoadGame(std::string_view) override { return false; }
  bool SaveGame(std::string_view, bool) override { return false; }
  bool SaveFileExists(std::string_view) override { return false; }
  std::string GetPositionText() override { return {}; }
  // With no presenter for the scene or the bands, a step has no picture to show; only the control
  // flow is under test here.
  IVekFramePresenter* Scene() override { return nullptr; }
  IVekFramePresenter* Bands() override { return nullptr; }
};

// An editor whose record cannot be written when the engine is freed.
class TUnkeptEditor : public IVekShellEditor {
 public:
  // The entry is made at the moment the engine frees its editor. During FormDestroy it therefore
  // comes after that of the settings file, and the shutdown test checks this order.
  ~TUnkeptEditor() override { LogFailedWrite("GameData\\System\\editor_data.dat"); }
};

// The texts of the error messages all differ, so a recorded box shows which key was looked up.
// %%%app is left as it is because the recording dialogs expand nothing.
constexpr const char* kMessages =
    "OK=OK\n"
    "MMXERROR_Text=no MMX\n"
    "FILEPACKERROR_Text=no archive\n"
    "CRCCHECKERROR=damaged data\n"
    "APPCLOSE_Text=Quit %%%app?\n"
    "APPCLOSE_Exit=Quit\nAPPCLOSE_Reset=Title\nAPPCLOSE_Cancel=Cancel\n";

// Each test gets its own game folder, filled but not yet mounted, so it can still add, replace or
// remove files. Start then mounts the folder, creates the form and runs the first idle call; tests
// of failing starts call MakeForm and the later steps themselves.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and error log are shared by the whole process, so they are cleared both before and
    // after a test; otherwise one test's values would reach the next.
    ResetSystemConfig();
    ClearErrorLog();
    game_.WriteLoose("GameData\\System\\Message.Dat", kMessages);
    game_.WriteLoose("GameData\\System\\config.txt", "FPSLimit=50\r\n");
    game_.AddScript(0, "Startup.s", "@@TOP\n");
    // ConfigStartupSkip=TRUE takes the start past the launcher. The launcher test puts the same
    // entry with FALSE into the archive.
    game_.AddToArchive(0, "system\\etc\\Game.dat", "GameTitle=Test\r\nConfigStartupSkip=TRUE\r\n");
  }
  void TearDown() override {
    // The form has to go first. Members are destroyed in reverse order, so without this line
    // shown_, halts_ and the counters would be gone while the form's dialogs, hooks and script
    // still refer to them.
    form_.reset();
    ResetSystemConfig();
    ClearErrorLog();
  }

  // The form with recording dialogs and hooks; Halt only records.
  TForm1& MakeForm() {
    hooks_.Halt = [this](int status) { halts_.push_back(status); };
    hooks_.Progress = [this](std::string_view text, int32_t percent) {
      progress_.push_back(percent);
      texts_.emplace_back(text);
      // The frame has to be copied while start-up is still running, since the progress display no
      // longer exists once it has finished. 15 % is the step whose bar length the tests know.
      if (percent == 15 && form_->ProgressDisplay()) {
        int32_t w = 0, h = 0;
        frame15_ = form_->ProgressDisplay()->PresentedFrame(w, h);
        frameWidth_ = w;
      }
    };
    // The parts are built when the engine asks for them, so a test may set unkeptEditor_ at any
    // time before Start.
    hooks_.EngineParts = [this] {
      auto script = std::make_unique<TStepScript>();
      script->updates = &updates_;
      script->resets = &resets_;
      script->throws = &throws_;
      script->request = &request_;
      TVekSystemParts parts;
      parts.Script = std::move(script);
      if (unkeptEditor_) parts.Editor = std::make_unique<TUnkeptEditor>();
      return parts;
    };
    auto dialogs = std::make_unique<TRecordingDialogs>(shown_);
    // The plain pointer is taken before ownership moves to the form. It is valid only as long as
    // form_ holds that form.
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TForm1>(std::move(dialogs), hooks_);
    // InIdle belongs to the form, so the dialogs can be told about it only after the form has been
    // constructed.
    dialogs_->GuardSeen = &form_->InIdle;
    return *form_;
  }

  // Gives false at the first stage that fails. The start-up steps themselves run inside the one
  // idle call, and Started becomes 1 only if they get to the end.
  bool Start() {
    if (!game_.Mount()) return false;
    TForm1& form = MakeForm();
    if (!form.FormCreate()) return false;
    bool done = true;
    form.ApplicationIdle(done);
    return form.Started == 1;
  }

  std::filesystem::path Path(const char* rel) const { return game_.Folder() / rel; }

  TTestGame game_;
  // The clock stands before its override so that it is destroyed after it; the other way round the
  // override would outlive the clock it points to.
  TManualClock clock_{1000};
  TScopedOverride clockScope_ = OverrideClock(&clock_);
  TMainWindowHooks hooks_;
  std::unique_ptr<TForm1> form_;
  TRecordingDialogs* dialogs_ = nullptr;
  std::vector<std::string> shown_;
  std::vector<int> halts_;
  std::vector<int32_t> progress_;
  std::vector<std::string> texts_;
  std::vector<uint32_t> frame15_;
  int32_t frameWidth_ = 0;
  int updates_ = 0, resets_ = 0;
  bool throws_ = false;
  int32_t request_ = 0;
  bool unkeptEditor_ = false;
};

// The splash fills rows 0 to 455, the strip below is black, and the bar lies on rows 457 and 458.
// Its length is 640 * percent / 100, so 15 gives 96 pixels; percentages outside 0 to 100 are
// clamped, so 150 gives 640 and -5 gives 0.
TEST(StartupProgress, BarLengthAndGreySplash) {
  TARGB8888 grey;
  grey.SetSize(640, 480);
  grey.FillRect(0xFF888888, 0, 0, 640, 480);
  const struct {
    int32_t percent, bar;
  } cases[] = {{0, 0}, {15, 96}, {50, 320}, {100, 640}, {150, 640}, {-5, 0}};
  for (const auto& c : cases) {
    auto f = ComposeStartupProgress(grey, c.percent);
    ASSERT_EQ(f.size(), 640u * 480u);
    auto at = [&](int x, int y) { return f[static_cast<size_t>(y) * 640 + x]; };
    int32_t bar = 0;
    while (bar < 640 && at(bar, 457) == 0xFFFFFFFFu) ++bar;
    EXPECT_EQ(bar, c.bar) << c.percent;
    // An empty bar has no last pixel: c.bar - 1 would be column -1, which lies in the row above.
    if (c.bar > 0) {
      EXPECT_EQ(at(c.bar - 1, 458), 0xFFFFFFFFu);
    }
    EXPECT_EQ(at(0, 456), 0xFF000000u);  // the strip starts below the splash
    EXPECT_EQ(at(0, 459), 0xFF000000u);  // two rows only
    EXPECT_EQ(at(639, 455), 0xFF888888u);
  }
}

// The splash is placed in the top left corner without scaling. For a 10 by 10 picture, index 9 is
// its last pixel in row 0, index 10 the first one beside it, and 10 * 640 the first one below it.
TEST(StartupProgress, SmallerSplashLeavesBlack) {
  TARGB8888 small;
  small.SetSize(10, 10);
  small.FillRect(0xFF123456, 0, 0, 10, 10);
  auto f = ComposeStartupProgress(small, 0);
  EXPECT_EQ(f[9], 0xFF123456u);
  EXPECT_EQ(f[10], 0xFF000000u);
  EXPECT_EQ(f[static_cast<size_t>(10) * 640], 0xFF000000u);
}

TEST_F(MainWindowTest, StartsWithEveryProgressLine) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(halts_.empty());
  EXPECT_TRUE(shown_.empty());
  // 50 is absent because it belongs to the gamepad, which is off here, and 100 is reported twice
  // at the end.
  EXPECT_EQ(progress_, (std::vector<int32_t>{0, 10, 15, 20, 30, 40, 60, 70, 100, 100}));
  EXPECT_EQ(texts_.front(), "SystemSetup Start ...");
  EXPECT_EQ(texts_.back(), "System Initialize Complete !");
  // No WakeUp.png: grey above the strip, the bar 96 pixels long at 15 %.
  ASSERT_EQ(frameWidth_, 640);
  EXPECT_EQ(frame15_[100 * 640 + 100], 0xFF888888u);
  EXPECT_EQ(frame15_[457 * 640 + 95], 0xFFFFFFFFu);
  EXPECT_EQ(frame15_[457 * 640 + 96], 0xFF000000u);
  EXPECT_EQ(form_->ProgressDisplay(), nullptr);
  // The game's skip of the launcher: the settings file is not written during start-up.
  EXPECT_FALSE(std::filesystem::exists(Path("GameData/System/config.txt.bak")));
  EXPECT_EQ(Settings().FPSLimit, 50);
}

// The settings, pad and editor writers killed before their rename leave temporary
// files in GameData\System; the next start removes those of these writers and nothing
// else, and none another copy of the program is still writing (it holds it locked).
TEST_F(MainWindowTest, LeftoverTemporariesOfTheSettingsWritersAreRemovedAtStart) {
  namespace fs = std::filesystem;
  const fs::path system = Path("GameData/System");
  // A name qualifies when it is one of the writers' files, in any letter case, followed by .tmp
  // and exactly six letters or digits.
  const std::vector<std::string> removed = {
      "config.txt.tmpAb3dE9",      "config.txt.bak.tmp0aZ9x1",    "config_pad.txt.tmpQwErTy",
      "editor_data.dat.tmp123456", "editor_backup.txt.tmpzzzzzz", "CONFIG.TXT.tmpAbCdEf"};
  // Each name misses the pattern in one way: another file's name, five characters instead of six,
  // a hyphen among them, something after them, a .bad copy, no dot before tmp, or no file name at
  // all.
  const std::vector<std::string> kept = {"Message.Dat.tmpAb12Cd",    "notes.txt.tmpAb12Cd",
                                         "config.txt.tmpAb12C",      "config.txt.tmp-b12Cd",
                                         "config.txt.tmpAb12Cd.old", "config.txt.bad.tmpAb12Cd",
                                         "editor_data.dattmpAbcdef", ".tmpAbcdef"};
  for (const auto& name : removed) game_.WriteLoose("GameData\\System\\" + name, "left over");
  for (const auto& name : kept) game_.WriteLoose("GameData\\System\\" + name, "someone else's");
  // "Folder" has six letters, so the name does match; it stays because it is a directory.
  fs::create_directory(system / "editor_backup.txt.tmpFolder");
  const fs::path busy = system / "config.txt.tmpBusy01";
  game_.WriteLoose("GameData\\System\\config.txt.tmpBusy01", "being written");
  // An flock lock belongs to the open file, not to the process. A lock taken through this separate
  // descriptor therefore stands in the way of the start-up just as another process's lock would.
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The folder was changed directly on the disk, so listings remembered from earlier must be
  // dropped before the start looks for leftovers.
  ForgetDiskListings();
  ASSERT_TRUE(Start());
  ::close(held);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(system / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(system / name)) << name;
  EXPECT_TRUE(fs::is_directory(system / "editor_backup.txt.tmpFolder"));
  EXPECT_TRUE(fs::exists(busy));
  EXPECT_EQ(Settings().FPSLimit, 50);
}

TEST_F(MainWindowTest, GamepadAddsItsLineAndThread) {
  game_.WriteLoose("GameData\\System\\config.txt", "UseGamePad=1\r\n");
  ASSERT_TRUE(Start());
  // The gamepad's 50 falls between 40 and 60; the other values are those of a start without it.
  EXPECT_EQ(progress_, (std::vector<int32_t>{0, 10, 15, 20, 30, 40, 50, 60, 70, 100, 100}));
  EXPECT_NE(form_->JoyToMouse, nullptr);
}

TEST_F(MainWindowTest, FailingStepsShowTheirMessageAndEnd) {
  struct {
    const char* what;
    bool mmx, archive;
    const char* messages;
    std::vector<std::string> shown;
  } cases[] = {
      {"no MMX", false, true, kMessages, {"ok no MMX"}},
      {"no archive", true, false, kMessages, {"ok no archive"}},
      {"a key missing from the table", true, false, "OK=OK\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTestGame game;
    game.WriteLoose("GameData\\System\\Message.Dat", c.messages);
    // The script is what brings an archive into being, so leaving it out is how the second case
    // gets a game without one. The result of Mount is not checked for that reason.
    if (c.archive) game.AddScript(0, "Startup.s", "@@TOP\n");
    game.Mount();
    shown_.clear();
    halts_.clear();
    hooks_.HasMMX = [&] { return c.mmx; };
    TForm1& form = MakeForm();
    // Creation needs only a readable message table, so it succeeds in all three cases. StartUp is
    // then called directly instead of through the idle handler, which makes its result visible.
    ASSERT_TRUE(form.FormCreate());
    EXPECT_FALSE(form.StartUp());
    EXPECT_EQ(shown_, c.shown);
    EXPECT_EQ(halts_, std::vector<int>{1});
    EXPECT_EQ(form.Engine, nullptr);
    EXPECT_TRUE(form.Closed());
    form_.reset();
  }
}

TEST_F(MainWindowTest, UnreadableMessageTableFailsTheCreation) {
  std::filesystem::remove(Path("GameData/System/Message.Dat"));
  ForgetDiskListings();
  TForm1& form = MakeForm();
  EXPECT_FALSE(form.FormCreate());
  // With the table unreadable the text cannot come from it, so the box has to name the file
  // itself.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_NE(shown_[0].find("Message.Dat"), std::string::npos);
  EXPECT_NE(form.ExitStatus(), 0);
}

TEST_F(MainWindowTest, LauncherWritesTheSettingsAndMayEndSilently) {
  game_.AddToArchive(0, "system\\etc\\Game.dat", "GameTitle=Test\r\nConfigStartupSkip=FALSE\r\n");
  for (bool start : {false, true}) {
    SCOPED_TRACE(start);
    // The backup is removed in each round so that finding it later proves a write in this round,
    // not in the one before.
    std::filesystem::remove(Path("GameData/System/config.txt.bak"));
    // The launcher's change is one in each round: unchanged settings write nothing.
    game_.WriteLoose("GameData\\System\\config.txt", "FPSLimit=50\r\n");
    halts_.clear();
    int shown = 0;
    // The result stands for the player's choice: false leaves without starting the game. The
    // changed limit has to reach config.txt in both cases.
    hooks_.Launcher = [&] {
      ++shown;
      Settings().FPSLimit = 30;
      return start;
    };
    EXPECT_EQ(Start(), start);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(std::filesystem::exists(Path("GameData/System/config.txt.bak")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(Path("GameData/System/config.txt"), text));
    EXPECT_NE(text.find("FPSLimit=30"), std::string::npos);
    // Leaving from the launcher is a normal end, so the status is 0 and no box is shown; the
    // failing steps end with 1.
    EXPECT_EQ(halts_, start ? std::vector<int>{} : std::vector<int>{0});
    form_.reset();
  }
}

TEST_F(MainWindowTest, UndecodableSplashIsReportedAndStartUpGoesOn) {
  game_.AddToArchive(0, "system\\startup\\WakeUp.png", "not a picture");
  ASSERT_TRUE(Start());
  EXPECT_EQ(shown_, std::vector<std::string>{"ok WakeupImage Load Error"});
}

TEST_F(MainWindowTest, SplashIsShownAboveTheStrip) {
  game_.AddToArchive(
      0, "system\\startup\\WakeUp.png",
      tools::WritePng(tools::MakePicture(640, 480, [](int, int) { return 0xFF2040C0u; })));
  ASSERT_TRUE(Start());
  ASSERT_EQ(frameWidth_, 640);
  // Row 455 is the last one the splash keeps. The picture is 480 rows high, and its lower 24 rows
  // give way to the strip.
  EXPECT_EQ(frame15_[455 * 640 + 300], 0xFF2040C0u);
  EXPECT_EQ(frame15_[470 * 640 + 300] & 0xFFFFFFu, frame15_[479 * 640 + 630] & 0xFFFFFFu);
}

// The backup save's removal at quit is the interpreter's: the whole-program tests
// check it with the real one.
TEST_F(MainWindowTest, ExitQuestionAnswers) {
  ASSERT_TRUE(Start());
  const struct {
    int32_t answer;
    bool closes;
    int resets;
  } cases[] = {{-1, false, 0}, {0, false, 1}, {1, true, 1}};
  // -1 goes back to the game, 0 resets it to the title and 1 closes. The reset count runs on
  // through the loop, so the 1 in the last case is still that of the second.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    dialogs_->ExitAnswer = c.answer;
    form_->InIdle = 0;
    EXPECT_EQ(form_->FormClose(), c.closes);
    EXPECT_EQ(dialogs_->GuardValue, 1);  // no step while the question is open
    EXPECT_EQ(form_->InIdle, 0);
    EXPECT_EQ(resets_, c.resets);
  }
  EXPECT_EQ(shown_.back(), "exit Quit %%%app?");  // the box expands it
}

// FormClose must put back the value it found instead of clearing it. If it set 0 here, another
// step could begin while the one that asked to close is still running.
TEST_F(MainWindowTest, CloseInsideAStepKeepsTheGuard) {
  ASSERT_TRUE(Start());
  dialogs_->ExitAnswer = -1;
  form_->InIdle = 1;
  EXPECT_FALSE(form_->FormClose());
  EXPECT_EQ(form_->InIdle, 1);
}

TEST_F(MainWindowTest, EngineQuitClosesWithoutTheQuestion) {
  ASSERT_TRUE(Start());
  request_ = 1;
  // Closing may take more than one step, so the loop goes on until the form reports it; the bound
  // of ten makes a form that never closes fail the test instead of hanging it.
  for (int i = 0; i < 10 && !form_->Closed(); ++i) {
    clock_.Advance(100);
    bool done = true;
    form_->ApplicationIdle(done);
  }
  EXPECT_TRUE(form_->Closed());
  EXPECT_EQ(form_->Closing, 1);
  EXPECT_TRUE(shown_.empty());
  form_->FormDestroy();
  EXPECT_TRUE(std::filesystem::exists(Path("GameData/System/config.txt.bak")));
}

// What the player keeps and that could not be written at shutdown is named in one box,
// on screen, before the program ends; it needs no disk, so it comes also when the error
// log itself cannot be written. Written, nothing is shown.
TEST_F(MainWindowTest, FilesThatCannotBeKeptAtShutdownAreNamedInOneBox) {
  namespace fs = std::filesystem;
  fs::remove(Path("GameData/System/config.txt"));
  // A directory in the place of the file makes the write fail whatever rights the test runs with.
  // The same is done for the error log.
  fs::create_directories(Path("GameData/System/config.txt"));
  fs::create_directories(Path("ERRORLOG.txt"));
  unkeptEditor_ = true;
  ASSERT_TRUE(Start());
  shown_.clear();
  form_->FormDestroy();
  ASSERT_EQ(shown_.size(), 1u) << testing::PrintToString(shown_);
  EXPECT_EQ(shown_[0],
            "ok 次のファイルを保存できませんでした。フォルダに書き込めないか、ディスクに空きがあり"
            "ません：%%%nGameData\\System\\config.txt%%%nGameData\\System\\editor_data.dat");
  // Listed, though not on the disk.
  const std::string failed = Sjis(u8"ファイルに書き込めません：");
  ASSERT_GE(ErrorList().Count(), 2);
  // The settings are written before the engine frees its editor, so their entry is the last but
  // one.
  EXPECT_EQ(ErrorList()[ErrorList().Count() - 2], failed + "GameData\\System\\config.txt");
  EXPECT_EQ(ErrorList()[ErrorList().Count() - 1], failed + "GameData\\System\\editor_data.dat");
  EXPECT_TRUE(fs::is_directory(Path("ERRORLOG.txt")));
}

TEST_F(MainWindowTest, FilesWrittenAtShutdownShowNoBox) {
  ASSERT_TRUE(Start());
  shown_.clear();
  form_->FormDestroy();
  EXPECT_TRUE(shown_.empty()) << testing::PrintToString(shown_);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(Path("GameData/System/config.txt"), text));
  // The limit read at the start has gone through the settings and back to the file.
  EXPECT_NE(text.find("FPSLimit=50"), std::string::npos);
}

TEST_F(MainWindowTest, AnExceptionInAStepLeavesTheGuardOpen) {
  ASSERT_TRUE(Start());
  throws_ = true;
  // 100 ms is well past the 20 ms between frames at 50 frames a second, so this idle call does run
  // the script.
  clock_.Advance(100);
  bool done = true;
  EXPECT_THROW(form_->ApplicationIdle(done), std::runtime_error);
  EXPECT_EQ(form_->InIdle, 0);
  int before = updates_;
  throws_ = false;
  clock_.Advance(100);
  done = true;
  form_->ApplicationIdle(done);
  EXPECT_EQ(updates_, before + 1);
  // done has been turned to false, which asks the message loop for another idle call: the game
  // keeps running after the failure.
  EXPECT_FALSE(done);
}

TEST_F(MainWindowTest, ChecksumFailureEndsTheProgram) {
  ASSERT_TRUE(Start());
  PackCRCErrorHook("bg\\title.png");
  EXPECT_EQ(shown_, std::vector<std::string>{"ok damaged data"});
  EXPECT_EQ(halts_, std::vector<int>{1});
  form_.reset();
  // The window's handler is gone with it.
  shown_.clear();
  PackCRCErrorHook("bg\\title.png");
  EXPECT_TRUE(shown_.empty());
}

// The object is created and given its text and interval, but it stays disabled.
TEST_F(MainWindowTest, ClipboardGuardIsOff) {
  TForm1& form = MakeForm();
  ASSERT_TRUE(form.FormCreate());
  ASSERT_NE(form.ScreenLock, nullptr);
  EXPECT_FALSE(form.ScreenLock->Enabled());
  EXPECT_EQ(form.ScreenLock->Text(), "***");
  EXPECT_EQ(form.ScreenLock->Interval(), 250);
}

}  // namespace
