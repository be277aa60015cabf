// Wait states, clicks, the wait cursor, hover and button choices, on an interpreter whose
// registry holds real screen objects. Frames are handed their time; clicks are made
// directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uStreams.h"
#include "platform/Clock.h"
#include "tests/script/ScreenObjectFixture.h"
#include "tools/lib/TestServices.h"

namespace vek::test {
namespace {

// Drives an interpreter from script text to a chosen wait: a test starts a script, hands it frames
// with their times, then clicks and checks the state and what the script put. S() is the
// interpreter under test, and its fields are also set directly where a state is awkward to reach
// by script.
class Waits : public ScreenObjectTest {
 protected:
  // ASSERT_TRUE leaves only this helper, not the test that called it, so after a failed start the
  // test body still goes on.
  void Start(std::string_view utf8Script) {
    r.AddScript("w.s", utf8Script);
    ASSERT_TRUE(r.Start("w.s"));
  }
  void Frame(int32_t ms = 16) { S().Update(ms, false); }
  // Frames until the script reaches the wait ("\\time" alone holds the loop two frames).
  void FrameUntil(TWaitState state) {
    // Gives up after ten frames, so a script that never gets to the wait cannot hang the test.
    // Nothing is reported here; the caller has to check WaitState itself.
    for (int i = 0; i < 10 && S().WaitState != state; ++i) Frame(16);
  }
};

TEST_F(Waits, AFixedWaitRecordsTheTimeLeftAndGoesOn) {
  Start("@@TOP\n\\wait,1000\n\\put,\"done\"\n");
  Frame();
  Frame(300);
  ASSERT_EQ(S().WaitState, kWaitFixed);
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  // 1000 - 300 = 700: the 16 ms of the frame that entered the wait are not counted, or this would
  // be 684. The click records the time left but does not shorten the wait.
  EXPECT_EQ(r.Int("ResultClkInt"), 700);
  EXPECT_EQ(S().WaitState, kWaitFixed);
  // A scene skip without loading clicks it away.
  Settings().DeferredLoading = 1;
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, true);
  EXPECT_EQ(S().WaitState, kWaitNone);
  // The check above is an EXPECT, so even when it fails the setting is still put back here.
  Settings().DeferredLoading = 0;
}

TEST_F(Waits, AClickWaitWithoutATimeOutRecordsMinusOne) {
  Start("@@TOP\n\\clk\n\\put,ResultClkInt\n");
  Frame();
  // With no time limit even five seconds leave the wait standing; only the click below ends it.
  Frame(5000);
  ASSERT_EQ(S().WaitState, kWaitClick);
  S().Click(300, 200, false);
  EXPECT_EQ(S().WaitState, kWaitNone);
  // The click ends the wait but runs no statement. The script needs a frame to get to its \put,
  // which then shows the recorded value as the script itself reads it.
  Frame();
  EXPECT_EQ(r.Trace(), Calls{"-1"});
}

TEST_F(Waits, StopwatchClickedWithoutALabelRecordsAndWaitsOn) {
  Start("@@TOP\n\\time\n\\time,5000,0\n\\put,\"done\"\n");
  FrameUntil(kWaitStopwatch);
  Frame(100);
  ASSERT_EQ(S().WaitState, kWaitStopwatch);
  // Read before the click, so that the recorded result is compared with the time the stopwatch
  // stood at when it was clicked.
  const int32_t shown = S().StopwatchMs;
  S().Click(300, 200, false);
  EXPECT_EQ(r.Int("ResultClkInt"), shown);
  EXPECT_EQ(S().WaitState, kWaitStopwatch);
  while (S().WaitState == kWaitStopwatch && S().StopwatchMs < 6000) Frame(500);
  // Steps of 500 ms can overshoot, so the limit is tested as at least 5000. The 6000 bound in the
  // loop stops it if the wait fails to end.
  EXPECT_GE(S().StopwatchMs, 5000);
  // No frame is run after the loop, so the statement after the wait ran in the same frame in which
  // the time ran out.
  EXPECT_EQ(r.Trace(), Calls{"done"});
}

TEST_F(Waits, StopwatchClickedWithALabelJumpsThere) {
  Start(
      "@@TOP\n\\time\n\\time,5000,0,\"@@out\"\n\\put,\"late\"\n"
      "@@out\n\\put,\"out\"\n");
  FrameUntil(kWaitStopwatch);
  ASSERT_EQ(S().WaitState, kWaitStopwatch);
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(S().WaitState, kWaitNone);
  // The click leaves StopwatchMs as it was, so the result can be compared with it afterwards.
  EXPECT_EQ(r.Int("ResultClkInt"), S().StopwatchMs);
  Frame(16);
  // "late" stands between the wait and the label; its absence shows that the script jumped and did
  // not just fall through.
  EXPECT_EQ(r.Trace(), Calls{"out"});
  EXPECT_EQ(ErrorFlag(), 0);
}

// A label that came from a save or a variable is a jump target only: the statements it
// seems to hold are never run.
TEST_F(Waits, ATimeOutLabelIsNeverRunAsStatements) {
  Start("@@TOP\n\\time,5000,0\n\\put,\"late\"\n");
  Frame(0);
  ASSERT_EQ(S().WaitState, kWaitStopwatch);
  // Written straight into the field, past the script parser, and in Shift-JIS because the
  // interpreter does not hold its text as UTF-8. The click then uses it as the label to jump to.
  S().TimeOutLabel = Utf8ToSjis("@@x\\put,\"evil\"");
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(ErrorFlag(), 1);  // no such label
  for (const std::string& t : r.Trace()) EXPECT_NE(t, "evil");
  // No frame follows the click, so neither the jump nor the script's own "late" may have put
  // anything.
  EXPECT_TRUE(r.Trace().empty());
}

TEST_F(Waits, AChoiceIsAnsweredByTheButtonClicked) {
  TScreenObject& yes = registry->Add("yes", kObjButton);
  yes.Image().SetUserInt(7);
  yes.Image().SetUserStr("ok");
  Start("@@TOP\n\\btn\n\\put,ResultBtnInt\n");
  // 0x21 is 33 in decimal, the first number in the recorded calls below.
  S().InputPlaneMask = 0x21;
  Frame();
  ASSERT_EQ(S().WaitState, kWaitButton);
  ASSERT_EQ(S().WaitCounter, -1);

  // Nothing taken: the choice goes on.
  registry->calls.clear();
  S().Click(100, 50, false);
  // The order counts: the system buttons are offered the point first, and the choice's own buttons
  // only when none of them took it.
  Calls expected = SystemButtonPass(33, 100, 50);
  expected.push_back("Click(33,100,50,8)");
  EXPECT_EQ(registry->calls, expected);
  // A WaitCounter of -1 means no time limit, so ten seconds do not end the choice.
  Frame(10000);
  EXPECT_EQ(S().WaitState, kWaitButton);

  // From here the registry names this object as the one that takes the click. Its name goes to
  // ResultBtn, and its user number and user string to the other two results.
  registry->clickTaker = &yes;
  S().Click(100, 50, false);
  EXPECT_EQ(S().WaitState, kWaitNone);
  EXPECT_EQ(r.Str("ResultBtn"), "yes");
  EXPECT_EQ(r.Int("ResultBtnInt"), 7);
  EXPECT_EQ(r.Str("ResultBtnStr"), "ok");
  Frame();
  EXPECT_EQ(r.Trace(), Calls{"7"});
}

TEST_F(Waits, AChoiceWithATimeOutAnswersNothingWhenItRunsOut) {
  Start("@@TOP\n\\btn,500\n\\put,\"after\"\n");
  Frame();
  ASSERT_EQ(S().WaitState, kWaitButton);
  // Old answers are planted so that the 0 and the empty string below prove that running out clears
  // them, rather than that they were never set.
  S().SetIntVar("ResultBtnInt", 0, 9);
  S().SetStrVar("ResultBtnStr", 0, "old");
  Frame(300);
  EXPECT_EQ(S().WaitState, kWaitButton);
  // 300 + 200 reaches 500 exactly, and reaching the limit is enough. The script goes on within
  // this same frame, as the trace shows without another one.
  Frame(200);
  EXPECT_EQ(S().WaitState, kWaitNone);
  EXPECT_EQ(r.Str("ResultBtn"), "");
  EXPECT_EQ(r.Int("ResultBtnInt"), 0);
  EXPECT_EQ(r.Str("ResultBtnStr"), "");
  EXPECT_EQ(r.Trace(), Calls{"after"});
}

TEST_F(Waits, PlayModeClicksNeverChooseAButton) {
  TScreenObject& yes = registry->Add("yes", kObjButton);
  // The button stands ready to take a click, so the empty call list at the end means it was never
  // asked.
  registry->clickTaker = &yes;
  Start("@@TOP\n\\btn\n");
  Frame();
  // Set only once the choice is reached. The click is then used up by ending the play mode, and
  // the choice stays open for the next one.
  S().PlayMode = kPlayAuto;
  registry->calls.clear();
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, true);
  EXPECT_EQ(S().PlayMode, kPlayNormal);
  EXPECT_EQ(S().WaitState, kWaitButton);
  EXPECT_EQ(registry->calls, Calls{});
}

TEST_F(Waits, MessageWaitsHandTheClickToTheWindows) {
  Start("@@TOP\n\\put,1\n");
  for (TWaitState state : {kWaitMessagePrinting, kWaitMessagePage}) {
    // The state is set by hand and no frame is run, so no real message window is needed and the
    // script plays no part.
    S().WaitState = state;
    S().InputPlaneMask = 0x21;
    registry->calls.clear();
    S().Click(5, 6, false);
    Calls expected = SystemButtonPass(0x21, 5, 6);
    // The windows are asked with -1, every bit set, while the system buttons before them are asked
    // with InputPlaneMask. A window thus gets the click whatever planes the mask leaves out.
    expected.push_back("Click(-1,5,6,4)");
    EXPECT_EQ(registry->calls, expected);
  }
}

TEST_F(Waits, HoverReachesTheChoiceOnlyDuringAChoice) {
  S().InputPlaneMask = 3;
  S().MouseMoveObjects(10, 20);
  S().WaitState = kWaitButton;
  S().MouseMoveObjects(11, 21);
  // 398 is 384 + 14: during a choice the bits 8, 4 and 2 are added to the kinds asked. 8 is also
  // the last number in the click call of a choice. The mask and the point are passed on unchanged.
  EXPECT_EQ(registry->calls, (Calls{"MouseMove(3,10,20,384)", "MouseMove(3,11,21,398)"}));
}

TEST_F(Waits, WaitCursorMotionByStateAndPlayMode) {
  // Every motion the table expects is on offer, so a "*Default" in it is the interpreter's
  // decision and not the fallback tested at the end.
  cursor_->motions = {"*Default",   "*OnWait",   "*OnClick",  "*OnAuto",
                      "*OnMessage", "*OnScroll", "*OnButton", "*OnWave"};
  // The counter matters for a click wait: -1, no time limit, shows "*OnClick", while 300 shows the
  // default because the wait ends by itself. A choice shows "*OnButton" even in skip mode with a
  // limit, since it still needs the player. Auto mode has its own motion for click and page waits
  // only.
  struct Case {
    TWaitState state;
    TPlayMode mode;
    int32_t waitCounter;
    const char* motion;
  } cases[] = {
      {kWaitNone, kPlayNormal, 0, "*Default"},
      {kWaitFixed, kPlayNormal, 100, "*OnWait"},
      {kWaitFixed, kPlayAuto, 100, "*Default"},
      {kWaitClick, kPlayNormal, -1, "*OnClick"},
      {kWaitClick, kPlayAuto, -1, "*OnAuto"},
      {kWaitClick, kPlaySkip, -1, "*Default"},
      {kWaitClick, kPlayNormal, 300, "*Default"},
      {kWaitStopwatch, kPlayNormal, 0, "*Default"},
      {kWaitTrackPosition, kPlayNormal, 0, "*Default"},
      {kWaitMessagePrinting, kPlayNormal, 0, "*OnMessage"},
      {kWaitMessagePrinting, kPlayAuto, 0, "*Default"},
      {kWaitMessagePage, kPlayNormal, 0, "*OnScroll"},
      {kWaitMessagePage, kPlayAuto, 0, "*OnAuto"},
      {kWaitMessagePage, kPlayLogSkip, 0, "*Default"},
      {kWaitButton, kPlayNormal, -1, "*OnButton"},
      {kWaitButton, kPlaySkip, 500, "*OnButton"},
      {kWaitTrack, kPlayNormal, 0, "*OnWave"},
      {kWaitTrack, kPlayAuto, 0, "*Default"},
      {kWaitMovie, kPlayNormal, 0, "*Default"},
  };
  for (const Case& c : cases) {
    S().WaitState = c.state;
    S().PlayMode = c.mode;
    S().WaitCounter = c.waitCounter;
    cursor_->played.clear();
    S().UpdateWaitCursor();
    // The list was emptied before the update, so this also checks that one update plays exactly
    // one motion.
    EXPECT_EQ(cursor_->played, Calls{c.motion}) << int(c.state) << " " << int(c.mode);
  }
  // A cursor without the motion plays its default.
  cursor_->motions = {"*Default"};
  S().WaitState = kWaitButton;
  cursor_->played.clear();
  S().UpdateWaitCursor();
  EXPECT_EQ(cursor_->played, Calls{"*Default"});
}

// A window put into a state through its saved record, as a load would.
void SetWindowState(TMessageLib& window, uint8_t state) {
  TMemoryStream stream;
  window.SaveToStream(&stream);
  // The state byte comes right after the image part of the record, which is TImageLibState::kSize
  // bytes long. If the layout of the record changes, this offset has to follow; the last check
  // here catches a byte that was not the state.
  stream.Memory()[TImageLibState::kSize] = state;
  // Saving leaves the position at the end, so without the rewind the load would find nothing to
  // read.
  stream.SetPosition(0);
  ASSERT_TRUE(window.LoadFromStream(&stream));
  ASSERT_EQ(window.GetState(), state);
}

TEST_F(Waits, MessageWaitsFollowTheWindows) {
  // A cast to a reference throws std::bad_cast if the object is of another type, so a wrong kind
  // cannot pass unnoticed.
  auto& first = dynamic_cast<TMessageLib&>(registry->Add("a", kObjMessage).Image());
  auto& second = dynamic_cast<TMessageLib&>(registry->Add("b", kObjMessage).Image());
  // An object that is no message window sits among them and must not affect the result.
  registry->Add("c", kObjImage);
  // The strongest state wins, whichever window has it: a window in state 2 gives a page wait even
  // while another is in state 1, and only when both are 0 is there no wait.
  struct Case {
    uint8_t first, second, wait;
  } cases[] = {
      {0, 0, kWaitNone},        {1, 0, kWaitMessagePrinting}, {0, 1, kWaitMessagePrinting},
      {1, 2, kWaitMessagePage}, {2, 0, kWaitMessagePage},
  };
  for (const Case& c : cases) {
    SetWindowState(first, c.first);
    SetWindowState(second, c.second);
    EXPECT_EQ(S().GetMessageWaitState(), c.wait) << int(c.first) << int(c.second);
    // Starts from printing in each row, so TestWaitState has to move on to the page wait, end the
    // wait or leave it, as the windows say.
    S().WaitState = kWaitMessagePrinting;
    S().TestWaitState();
    EXPECT_EQ(S().WaitState, c.wait);
  }
}

// A system button with its word, enabled.
TButtonLib& SystemButton(TScreenRegistry& registry, const std::string& name, const char* word) {
  auto& button = dynamic_cast<TButtonLib&>(registry.Add(name, kObjSysButton).Image());
  button.SetUserStr(word);
  button.Enable();
  return button;
}

TEST_F(Waits, SystemButtonsFollowTheLockMaskAndPlayMode) {
  // Written with a capital here and in lower case elsewhere: the word is matched without regard to
  // case.
  TButtonLib& save = SystemButton(*registry, "s1", "Save");
  TButtonLib& menu = SystemButton(*registry, "s2", "menu");
  TButtonLib& autoMode = SystemButton(*registry, "s3", "auto");
  TButtonLib& skip = SystemButton(*registry, "s4", "skip");
  TButtonLib& own = SystemButton(*registry, "s5", "mine");
  // Locked beforehand, because the rows with few bits set unlock buttons. If the game's own words
  // were treated like the rest, this lock would be lost.
  own.SetLocked(true);
  // Each word has its own bit: 1 for save, 7 for auto, 8 for skip and 10 for menu. In the third
  // row 1 << 10 | 1 << 8 is 1280, since the shifts bind first, and it locks menu and skip. The
  // check mark of auto follows the play mode alone, so a locked button can still be checked.
  struct Case {
    int32_t lockMask;
    TPlayMode mode;
    bool saveLocked, menuLocked, autoLocked, autoChecked, skipLocked;
  } cases[] = {
      {0, kPlayNormal, false, false, false, false, false},
      {1 << 1, kPlayAuto, true, false, false, true, false},
      {1 << 10 | 1 << 8, kPlayAuto, false, true, false, true, true},
      {1 << 7, kPlayAuto, false, false, true, false, false},
      {-1, kPlayNormal, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    S().LockMask = c.lockMask;
    S().PlayMode = c.mode;
    S().UpdateSystemButtons();
    EXPECT_EQ(save.GetLocked(), c.saveLocked) << c.lockMask;
    EXPECT_EQ(menu.GetLocked(), c.menuLocked) << c.lockMask;
    EXPECT_EQ(autoMode.GetLocked(), c.autoLocked) << c.lockMask;
    EXPECT_EQ(autoMode.GetChecked(), c.autoChecked) << c.lockMask;
    EXPECT_EQ(skip.GetLocked(), c.skipLocked) << c.lockMask;
    // No row uses skip mode, so this button must stay unchecked even while auto mode is on.
    EXPECT_FALSE(skip.GetChecked());
    EXPECT_TRUE(own.GetLocked());  // a word of the game's own is left alone
  }
  // No choice runs play modes: their buttons lock during one.
  S().LockMask = 0;
  S().WaitState = kWaitButton;
  S().UpdateSystemButtons();
  EXPECT_TRUE(autoMode.GetLocked());
  // The last row had locked save as well; a mask of 0 releases it, and the choice locks only the
  // play mode buttons.
  EXPECT_FALSE(save.GetLocked());
}

// A disabled system button is passed over; the ones after it still follow the mask.
TEST_F(Waits, ADisabledSystemButtonDoesNotStopTheOthers) {
  TButtonLib& first = SystemButton(*registry, "s1", "save");
  TButtonLib& off = SystemButton(*registry, "s2", "load");
  TButtonLib& last = SystemButton(*registry, "s3", "exit");
  off.Disable();
  S().LockMask = -1;
  S().UpdateSystemButtons();
  EXPECT_TRUE(first.GetLocked());
  // Every bit of the mask is set, so an unlocked button here means it was passed over. It sits in
  // the middle so that a loop that stopped at it would leave the last one unlocked.
  EXPECT_FALSE(off.GetLocked());
  EXPECT_TRUE(last.GetLocked());
}

TEST_F(Waits, SystemButtonsRaiseRequestsAfterThePressShows) {
  TManualClock clock(1000);
  // Declared after the clock and so destroyed before it, which ends the override while the clock
  // it points to still exists.
  TScopedOverride clockOverride = OverrideClock(&clock);
  // The pause is the time the click itself spends on the clock: 300 ms for a quick save and 50 ms
  // for the other words. A word of the game's own pauses too but raises no request.
  struct Case {
    const char* word;
    TVekSystemRequest request;
    uint32_t slept;
  } cases[] = {
      {"screen", kRequestScreenMode, 50},
      {"log", kRequestBacklog, 50},
      {"config", kRequestSettings, 50},
      {"configvolume", kRequestSettingsVolume, 50},
      {"configvoice", kRequestSettingsVoice, 50},
      {"menu", kRequestMenu, 50},
      {"text", kRequestTextEditor, 50},
      {"view", kRequestView, 50},
      {"save", kRequestSave, 50},
      {"load", kRequestLoad, 50},
      {"reset", kRequestReset, 50},
      {"exit", kRequestExit, 50},
      {"QuickSave", kRequestQuickSave, 300},
      {"quickload", kRequestQuickLoad, 50},
      {"selectload", kRequestSelectLoad, 50},
      {"scenereturn", kRequestSceneReturn, 50},
      {"mine", kRequestNone, 50},
  };
  Start("@@TOP\n\\clk\n");
  Frame();
  ASSERT_EQ(S().WaitState, kWaitClick);
  S().InputPlaneMask = 5;
  for (const Case& c : cases) {
    // Frees the button of the row before, which clickTaker still points to, so clickTaker must be
    // set again before the next click.
    registry->objects.clear();
    TButtonLib& button = SystemButton(*registry, "sb", c.word);
    // Checked beforehand to tell the two outcomes apart: a word that raises a request unchecks its
    // button, while "mine" leaves the mark alone.
    button.SetChecked(true);
    registry->clickTaker = registry->objects.back().get();
    registry->calls.clear();
    // Cleared so that the request of the row before cannot pass for this one's.
    S().Request = kRequestNone;
    const uint32_t before = clock.Milliseconds();
    S().Click(40, 30, false);
    EXPECT_EQ(S().Request, c.request) << c.word;
    EXPECT_EQ(clock.Milliseconds() - before, c.slept) << c.word;
    // The click is taken first, and a single update of the system buttons follows to draw the
    // press. The choice and the windows are not asked, since a system button took the click.
    EXPECT_EQ(registry->calls, (Calls{"Click(5,40,30,256)", "Update(5,10,256)"})) << c.word;
    EXPECT_EQ(button.GetChecked(), c.request == kRequestNone) << c.word;
    // The click went to the button, not to the wait.
    EXPECT_EQ(S().WaitState, kWaitClick) << c.word;
  }
}

TEST_F(Waits, PlayModeButtonsToggle) {
  TManualClock clock;
  // The pause after a press passes on the manual clock, so the ten clicks take no real time.
  TScopedOverride clockOverride = OverrideClock(&clock);
  struct Case {
    const char* word;
    TPlayMode mode;
  } cases[] = {
      {"auto", kPlayAuto},
      {"skip", kPlaySkip},
      {"logskip", kPlayLogSkip},
      {"sceneskipload", kPlaySceneSkipLoad},
      {"sceneskipnoload", kPlaySceneSkipNoLoad},
  };
  for (const Case& c : cases) {
    registry->objects.clear();
    TButtonLib& button = SystemButton(*registry, "sb", c.word);
    registry->clickTaker = registry->objects.back().get();
    // A press starts the mode and checks the button; the next ends it.
    S().Click(1, 1, false);
    EXPECT_EQ(S().PlayMode, c.mode) << c.word;
    EXPECT_TRUE(button.GetChecked()) << c.word;
    // The second press also puts the mode back to normal, which the next row relies on as its
    // starting point.
    S().Click(1, 1, false);
    EXPECT_EQ(S().PlayMode, kPlayNormal) << c.word;
    EXPECT_FALSE(button.GetChecked()) << c.word;
  }
}

TEST_F(Waits, OnlyARealPointOutsideAMovieReachesTheSystemButtons) {
  SystemButton(*registry, "sb", "menu");
  // The button would take any click that reaches it, so a request that stays kRequestNone means
  // the system buttons were not asked.
  registry->clickTaker = registry->objects.back().get();
  TManualClock clock;
  TScopedOverride clockOverride = OverrideClock(&clock);
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(S().Request, kRequestNone);
  S().WaitState = kWaitMovie;
  S().Click(10, 10, false);
  EXPECT_EQ(S().Request, kRequestNone);
  // The same point with the movie wait gone does raise the request, which shows that the wait, and
  // not the point, held back the click before.
  S().WaitState = kWaitNone;
  S().Click(10, 10, false);
  EXPECT_EQ(S().Request, kRequestMenu);
}

}  // namespace
}  // namespace vek::test
