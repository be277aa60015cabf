// Wait states, clicks, the wait cursor, hover and button choices, on an interpreter whose
// registry holds real screen objects. Frames are handed their time; clicks are made
// directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/ScreenObjectFixture.h"

namespace vek::test {
namespace {

class Waits : public ScreenObjectTest {
 protected:
  void Start(std::string_view utf8Script) {
    r.AddScript("w.s", utf8Script);
    ASSERT_TRUE(r.Start("w.s"));
  }
  void Frame(int32_t ms = 16) { S().Update(ms, false); }
  // Frames until the script reaches the wait ("\\time" alone holds the loop two frames).
  void FrameUntil(TWaitState state) {
    for (int i = 0; i < 10 && S().WaitState != state; ++i) Frame(16);
  }
};

TEST_F(Waits, StopwatchClickedWithoutALabelRecordsAndWaitsOn) {
  Start("@@TOP\n\\time\n\\time,5000,0\n\\put,\"done\"\n");
  FrameUntil(kWaitStopwatch);
  Frame(100);
  ASSERT_EQ(S().WaitState, kWaitStopwatch);
  const int32_t shown = S().StopwatchMs;
  S().Click(300, 200, false);
  EXPECT_EQ(r.Int("ResultClkInt"), shown);
  EXPECT_EQ(S().WaitState, kWaitStopwatch);
  while (S().WaitState == kWaitStopwatch && S().StopwatchMs < 6000) Frame(500);
  EXPECT_GE(S().StopwatchMs, 5000);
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
  EXPECT_EQ(r.Int("ResultClkInt"), S().StopwatchMs);
  Frame(16);
  EXPECT_EQ(r.Trace(), Calls{"out"});
  EXPECT_EQ(ErrorFlag(), 0);
}

// A label that came from a save or a variable is a jump target only: the statements it
// seems to hold are never run.
TEST_F(Waits, ATimeOutLabelIsNeverRunAsStatements) {
  Start("@@TOP\n\\time,5000,0\n\\put,\"late\"\n");
  Frame(0);
  ASSERT_EQ(S().WaitState, kWaitStopwatch);
  S().TimeOutLabel = Utf8ToSjis("@@x\\put,\"evil\"");
  S().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(ErrorFlag(), 1);  // no such label
  for (const std::string& t : r.Trace()) EXPECT_NE(t, "evil");
  EXPECT_TRUE(r.Trace().empty());
}

TEST_F(Waits, AChoiceIsAnsweredByTheButtonClicked) {
  TScreenObject& yes = registry->Add("yes", kObjButton);
  yes.Image().SetUserInt(7);
  yes.Image().SetUserStr("ok");
  Start("@@TOP\n\\btn\n\\put,ResultBtnInt\n");
  S().InputPlaneMask = 0x21;
  Frame();
  ASSERT_EQ(S().WaitState, kWaitButton);
  ASSERT_EQ(S().WaitCounter, -1);

  // Nothing taken: the choice goes on.
  registry->calls.clear();
  S().Click(100, 50, false);
  EXPECT_EQ(registry->calls, (Calls{"Click(33,100,50,8)"}));
  Frame(10000);
  EXPECT_EQ(S().WaitState, kWaitButton);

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
  S().SetIntVar("ResultBtnInt", 0, 9);
  S().SetStrVar("ResultBtnStr", 0, "old");
  Frame(300);
  EXPECT_EQ(S().WaitState, kWaitButton);
  Frame(200);
  EXPECT_EQ(S().WaitState, kWaitNone);
  EXPECT_EQ(r.Str("ResultBtn"), "");
  EXPECT_EQ(r.Int("ResultBtnInt"), 0);
  EXPECT_EQ(r.Str("ResultBtnStr"), "");
  EXPECT_EQ(r.Trace(), Calls{"after"});
}

TEST_F(Waits, PlayModeClicksNeverChooseAButton) {
  TScreenObject& yes = registry->Add("yes", kObjButton);
  registry->clickTaker = &yes;
  Start("@@TOP\n\\btn\n");
  Frame();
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
    S().WaitState = state;
    S().InputPlaneMask = 0x21;
    registry->calls.clear();
    S().Click(5, 6, false);
    EXPECT_EQ(registry->calls, (Calls{"Click(-1,5,6,4)"}));
  }
}

TEST_F(Waits, HoverReachesTheChoiceOnlyDuringAChoice) {
  S().InputPlaneMask = 3;
  S().MouseMoveObjects(10, 20);
  S().WaitState = kWaitButton;
  S().MouseMoveObjects(11, 21);
  EXPECT_EQ(registry->calls, (Calls{"MouseMove(3,10,20,384)", "MouseMove(3,11,21,398)"}));
}

TEST_F(Waits, WaitCursorMotionByStateAndPlayMode) {
  cursor_->motions = {"*Default",   "*OnWait",   "*OnClick",  "*OnAuto",
                      "*OnMessage", "*OnScroll", "*OnButton", "*OnWave"};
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
    EXPECT_EQ(cursor_->played, Calls{c.motion}) << int(c.state) << " " << int(c.mode);
  }
  // A cursor without the motion plays its default.
  cursor_->motions = {"*Default"};
  S().WaitState = kWaitButton;
  cursor_->played.clear();
  S().UpdateWaitCursor();
  EXPECT_EQ(cursor_->played, Calls{"*Default"});
}

}  // namespace
}  // namespace vek::test
