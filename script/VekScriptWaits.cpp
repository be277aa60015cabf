// Clicks, the end tests of the wait states, hover and the system buttons.
// Built so far: the player's click leaving the play modes, the fixed, click and
// stopwatch waits, clicks handed to the message windows, and a choice answered with
// nothing during a scene skip without loading. The choice by click, the end tests of the
// waits on message windows, buttons, tracks and movies, hover and the system buttons
// come with those objects; until then such a wait does not end.
#include <algorithm>
#include <cstdint>

#include "foundation/SystemConfigLib.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {
constexpr int32_t kMessageWindows = 1 << 2;  // registry group 2
}  // namespace

void TVekScript::Click(int32_t x, int32_t y, bool automatic) {
  if (!automatic) {
    CancelAutoSkip();
    AutoDelay() = 0;
  }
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
    case kWaitMessagePrinting:
    case kWaitMessagePage:
      objects_->Click(-1, x, y, kMessageWindows);
      break;
    case kWaitButton:
      if (Settings().DeferredLoading) {
        // A scene skip without loading answers the choice with nothing.
        SetObjVar("ResultBtn", 0, "");
        SetIntVar("ResultBtnInt", 0, -1);
        SetStrVar("ResultBtnStr", 0, "");
        WaitState = kWaitNone;
      } else if (PlayMode != kPlayNormal) {
        CancelAutoSkip();
      }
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
    default:
      break;
  }
}

void TVekScript::UpdateWaitCursor() {}
void TVekScript::MouseMoveObjects(int32_t, int32_t) {}
void TVekScript::UpdateSystemButtons() {}

}  // namespace vek
