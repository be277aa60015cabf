// Clicks, the end tests of the wait states, hover and the system buttons.
// Built so far: the player's click leaving the play modes, the fixed, click and
// stopwatch waits, the waits on tracks and movies with the movie's click, clicks handed
// to the message windows, and a choice answered with nothing during a scene skip without
// loading. The choice by click, the end tests of the waits on message windows and
// buttons, hover and the system buttons come with those objects; until then such a wait
// does not end.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {
constexpr int32_t kMessageWindows = 1 << 2;  // registry group 2

// The streamed tracks when the track exists; null otherwise, so a number restored
// from a save never addresses a track that is not there.
TSSound* TrackOf(TVekScript& s, int32_t track) {
  TSound* sound = s.Sound().Target();
  if (!sound || track < 0 || track >= std::min(sound->TrackCount(), s.Sound().TrackCount()))
    return nullptr;
  return &sound->Tracks();
}

void ClickMovie(TVekScript& s, int32_t x, int32_t y) {
  IVekMovie& movie = s.MoviePlayer();
  if (Settings().DeferredLoading) {
    movie.Stop();
    s.WaitState = kWaitNone;
    return;
  }
  if (s.PlayMode != kPlayNormal) s.CancelAutoSkip();
  if (Settings().MovieDecoder == 0 || movie.ClickEnds(x, y, TimeGetTime())) {
    movie.Stop();
    s.WaitState = kWaitNone;
  }
}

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
    case kWaitMovie:
      ClickMovie(*this, x, y);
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
    case kWaitTrackPosition:
      if (IsSoundTimeReached()) WaitState = kWaitNone;
      break;
    case kWaitTrack:
      if (IsWaveFinished()) WaitState = kWaitNone;
      break;
    case kWaitMovie:
      if (IsMovieFinished()) WaitState = kWaitNone;
      break;
    default:
      break;
  }
}

bool TVekScript::IsMovieFinished() {
  if (moviePlayer_->GetState() == 2) return false;
  moviePlayer_->Stop();
  return true;
}

bool TVekScript::IsWaveFinished() {
  TSSound* tracks = TrackOf(*this, WaveChannel);
  if (!tracks) return true;
  const uint8_t state = tracks->GetTrackState(WaveChannel);
  return state != 2 && state != 3;
}

bool TVekScript::IsSoundTimeReached() {
  TSSound* tracks = TrackOf(*this, SoundTimeChannel);
  if (!tracks || tracks->GetTrackState(SoundTimeChannel) < 2) return true;
  const double ms = std::nearbyint(double{tracks->GetTrackPlayTime(SoundTimeChannel)} * 1000.0);
  return !(ms < SoundTimeTarget);  // a position that is no number ends the wait
}

void TVekScript::UpdateWaitCursor() {}
void TVekScript::MouseMoveObjects(int32_t, int32_t) {}
void TVekScript::UpdateSystemButtons() {}

}  // namespace vek
