// Clicks, the end tests of the wait states, the wait cursor, hover and the system
// buttons.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/SystemConfigLib.h"
#include "imaging/ImageLib.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t Group(int n) {
  return int32_t{1} << n;
}
constexpr int32_t kImages = Group(1), kMessageWindows = Group(2), kButtons = Group(3),
                  kSysImages = Group(7), kSysButtons = Group(8);

// A click that cuts a stopwatch or track-position wait short: the time is recorded and,
// when the wait has a label, the script goes there. The label is a jump target, never
// statement text, whatever a script or a save put in it.
void ClickTimedWait(TVekScript& s, int32_t recorded) {
  s.SetIntVar("ResultClkInt", 0, recorded);
  if (!s.TimeOutLabel.empty()) {
    s.WaitState = kWaitNone;
    const std::string label = s.TimeOutLabel;
    s.JumpWithinSubroutine(label);
  }
  if (Settings().DeferredLoading) s.WaitState = kWaitNone;
}

// A click during a button choice.
void ClickButtonChoice(TVekScript& s, int32_t x, int32_t y) {
  if (Settings().DeferredLoading) {
    // A scene skip without loading answers the choice with nothing.
    s.SetObjVar("ResultBtn", 0, "");
    s.SetIntVar("ResultBtnInt", 0, -1);
    s.SetStrVar("ResultBtnStr", 0, "");
    s.WaitState = kWaitNone;
    return;
  }
  if (s.PlayMode != kPlayNormal) {
    s.CancelAutoSkip();
    return;
  }
  TVekObjectDataCustom* button = s.Objects().Click(s.InputPlaneMask, x, y, kButtons);
  if (!button) return;
  const TImageLib* screen = button->Screen();
  s.SetObjVar("ResultBtn", 0, button->Name());
  s.SetIntVar("ResultBtnInt", 0, screen ? screen->State().UserInt : 0);
  s.SetStrVar("ResultBtnStr", 0, screen ? screen->State().UserStr : std::string());
  s.WaitState = kWaitNone;
}

// The wait cursor's motion for a wait state and play mode.
const char* WaitCursorMotion(TWaitState state, TPlayMode mode, int32_t waitCounter) {
  const bool normal = mode == kPlayNormal, automatic = mode == kPlayAuto;
  switch (state) {
    case kWaitFixed:
      return normal ? "*OnWait" : "*Default";
    case kWaitClick:
      if (waitCounter >= 0) return "*Default";  // a click wait with a time-out
      return normal ? "*OnClick" : automatic ? "*OnAuto" : "*Default";
    case kWaitMessagePrinting:
      return normal ? "*OnMessage" : "*Default";
    case kWaitMessagePage:
      return normal ? "*OnScroll" : automatic ? "*OnAuto" : "*Default";
    case kWaitButton:
      return "*OnButton";
    case kWaitTrack:
      return normal ? "*OnWave" : "*Default";
    default:
      return "*Default";
  }
}

}  // namespace

void TVekScript::Click(int32_t x, int32_t y, bool automatic) {
  if (!automatic) {
    CancelAutoSkip();
    AutoDelay() = 0;
  }
  const bool onScreen = !(x == kOffScreen && y == kOffScreen);
  if (onScreen && WaitState != kWaitMovie && ClickSystemButton(x, y)) return;
  switch (WaitState) {
    case kWaitFixed:
      SetIntVar("ResultClkInt", 0, WaitCounter);
      if (Settings().DeferredLoading) WaitState = kWaitNone;
      break;
    case kWaitClick:
      // The next frame advances animations by the time the click cut short.
      if (ClickCounter > 0)
        ExtraElapsed = static_cast<int32_t>(
            std::min<int64_t>(int64_t{ExtraElapsed} + ClickCounter, INT32_MAX));
      SetIntVar("ResultClkInt", 0, WaitCounter);
      WaitCounter = 0;
      ClickCounter = 0;
      WaitState = kWaitNone;
      break;
    case kWaitStopwatch:
      ClickTimedWait(*this, StopwatchMs);
      break;
    case kWaitMessagePrinting:
    case kWaitMessagePage:
      objects_->Click(-1, x, y, kMessageWindows);
      break;
    case kWaitButton:
      ClickButtonChoice(*this, x, y);
      break;
    default:
      break;
  }
}

void TVekScript::TestWaitState() {
  switch (WaitState) {
    case kWaitFixed:
    case kWaitClick:
      if (WaitCounter == 0) WaitState = kWaitNone;
      break;
    case kWaitStopwatch:
      if (StopwatchMs >= TimeTarget) WaitState = kWaitNone;
      break;
    case kWaitButton:
      if (IsButtonWaitOver()) WaitState = kWaitNone;
      break;
    default:
      break;
  }
}

bool TVekScript::IsButtonWaitOver() {
  if (WaitCounter != 0) return false;
  if (Settings().Skipping) CancelAutoSkip();
  SetObjVar("ResultBtn", 0, "");
  SetIntVar("ResultBtnInt", 0, 0);
  SetStrVar("ResultBtnStr", 0, "");
  return true;
}

void TVekScript::UpdateWaitCursor() {
  std::string_view motion = WaitCursorMotion(WaitState, PlayMode, WaitCounter);
  if (waitCursor_->FindMotion(motion) < 0) motion = "*Default";
  waitCursor_->PlayMotionByName(motion, false);
}

void TVekScript::MouseMoveObjects(int32_t x, int32_t y) {
  int32_t groups = kSysImages | kSysButtons;
  if (WaitState == kWaitButton) groups |= kImages | kMessageWindows | kButtons;
  objects_->MouseMove(InputPlaneMask, x, y, groups);
}

void TVekScript::UpdateSystemButtons() {}

bool TVekScript::ClickSystemButton(int32_t, int32_t) {
  return false;
}

}  // namespace vek
