// Clicks, the end tests of the wait states, the wait cursor, hover and the system
// buttons.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "platform/Clock.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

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

// The streamed tracks when the track exists; null otherwise, so a number restored
// from a save never addresses a track that is not there.
TSSound* TrackOf(TVekScript& s, int32_t track) {
  TSound* sound = s.Sound().Target();
  if (!sound || track < 0 || track >= std::min(sound->TrackCount(), s.Sound().TrackCount()))
    return nullptr;
  return &sound->Tracks();
}

// The play position of the track of a track-position wait, in whole ms; 0 when the
// track is not there or its position is no number.
int32_t TrackPositionMs(TVekScript& s) {
  TSSound* tracks = TrackOf(s, s.SoundTimeChannel);
  if (!tracks) return 0;
  const double ms = std::nearbyint(double{tracks->GetTrackPlayTime(s.SoundTimeChannel)} * 1000.0);
  if (std::isnan(ms)) return 0;
  return static_cast<int32_t>(std::clamp(ms, double{INT32_MIN}, double{INT32_MAX}));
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

// What a system button's word does: raise a request, or switch a play mode; each word
// is locked by a bit of the lock mask or by its play mode's own test.
struct TSystemWord {
  const char* word;
  int lockBit;  // -1: a play-mode word, locked by its own test
  TVekSystemRequest request;
  TPlayMode mode;
};

constexpr TSystemWord kSystemWords[] = {
    {"screen", 0, kRequestScreenMode, kPlayNormal},
    {"log", 4, kRequestBacklog, kPlayNormal},
    {"config", 3, kRequestSettings, kPlayNormal},
    {"configvolume", -2, kRequestSettingsVolume, kPlayNormal},
    {"configvoice", -2, kRequestSettingsVoice, kPlayNormal},
    {"menu", 10, kRequestMenu, kPlayNormal},
    {"text", 6, kRequestTextEditor, kPlayNormal},
    {"view", 5, kRequestView, kPlayNormal},
    {"save", 1, kRequestSave, kPlayNormal},
    {"quicksave", 1, kRequestQuickSave, kPlayNormal},
    {"load", 2, kRequestLoad, kPlayNormal},
    {"quickload", 2, kRequestQuickLoad, kPlayNormal},
    {"selectload", 2, kRequestSelectLoad, kPlayNormal},
    {"reset", 11, kRequestReset, kPlayNormal},
    {"exit", 12, kRequestExit, kPlayNormal},
    {"scenereturn", -2, kRequestSceneReturn, kPlayNormal},
    {"auto", -1, kRequestNone, kPlayAuto},
    {"skip", -1, kRequestNone, kPlaySkip},
    {"logskip", -1, kRequestNone, kPlayLogSkip},
    {"sceneskipload", -1, kRequestNone, kPlaySceneSkipLoad},
    {"sceneskipnoload", -1, kRequestNone, kPlaySceneSkipNoLoad},
};

const TSystemWord* FindSystemWord(const std::string& lowerWord) {
  for (const TSystemWord& w : kSystemWords)
    if (lowerWord == w.word) return &w;
  return nullptr;
}

// The press shows before the request is acted on; a quick save holds it longer.
constexpr uint32_t kPressShowMs = 50, kQuickSavePressMs = 250;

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
    case kWaitTrackPosition:
      ClickTimedWait(*this, TrackPositionMs(*this));
      break;
    case kWaitTrack:
      if (TSSound* tracks = TrackOf(*this, WaveChannel))
        tracks->FadeTrackVolume(WaveChannel, 0, 250);
      break;
    case kWaitMessagePrinting:
    case kWaitMessagePage:
      objects_->Click(-1, x, y, kMessageWindows);
      break;
    case kWaitMovie:
      ClickMovie(*this, x, y);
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
    case kWaitMessagePrinting:
    case kWaitMessagePage:
      WaitState = static_cast<TWaitState>(GetMessageWaitState());
      break;
    case kWaitButton:
      if (IsButtonWaitOver()) WaitState = kWaitNone;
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

uint8_t TVekScript::GetMessageWaitState() {
  uint8_t state = kWaitNone;
  for (TVekObjectDataCustom* object : objects_->ObjectsOfKind(kObjMessage)) {
    const auto* window = dynamic_cast<const TMessageLib*>(object->Screen());
    if (!window) continue;
    if (window->GetState() == 2) return kWaitMessagePage;
    if (window->GetState() == 1) state = kWaitMessagePrinting;
  }
  return state;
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

void TVekScript::UpdateSystemButtons() {
  auto locked = [this](int bit) { return ((static_cast<uint32_t>(LockMask) >> bit) & 1u) != 0; };
  for (TVekObjectDataCustom* object : objects_->ObjectsOfKind(kObjSysButton)) {
    auto* button = dynamic_cast<TButtonLib*>(object->Screen());
    if (!button || button->State().UserStr.empty()) continue;
    // A disabled button is passed over, not the end of the pass: the buttons after it
    // must still follow the lock mask, or a locked action would keep taking clicks.
    if (!button->GetEnabled()) continue;
    const TSystemWord* word = FindSystemWord(SjisLowerCase(button->State().UserStr));
    if (!word || word->lockBit == -2) continue;
    if (word->lockBit >= 0) {
      bool lock = locked(word->lockBit);
      if (word->request == kRequestSelectLoad) lock = lock || !SelectSaveExists(false);
      button->SetLocked(lock);
      button->SetChecked(false);
      continue;
    }
    bool can = false;
    switch (word->mode) {
      case kPlayAuto:
        can = CanAuto();
        break;
      case kPlaySkip:
        can = CanSkip();
        break;
      case kPlayLogSkip:
        can = CanLogSkip();
        break;
      default:
        can = CanSceneSkip();
        break;
    }
    button->SetLocked(!can);
    button->SetChecked(can && PlayMode == word->mode);
  }
}

bool TVekScript::ClickSystemButton(int32_t x, int32_t y) {
  TVekObjectDataCustom* hit = objects_->Click(InputPlaneMask, x, y, kSysButtons);
  if (!hit) return false;
  objects_->Update(InputPlaneMask, 10, kSysButtons);
  Sleep(kPressShowMs);
  auto* button = dynamic_cast<TButtonLib*>(hit->Screen());
  if (!button) return true;
  const TSystemWord* word = FindSystemWord(SjisLowerCase(button->State().UserStr));
  // Any other word swallows the click.
  if (!word) return true;
  if (word->request != kRequestNone) {
    Request = word->request;
    button->SetChecked(false);
    if (word->request == kRequestQuickSave) Sleep(kQuickSavePressMs);
    if (word->request == kRequestSelectLoad) SelectSaveExists(true);
  } else if (button->GetChecked()) {
    CancelAutoSkip();
    button->SetChecked(false);
  } else {
    PlayMode = word->mode;
    button->SetChecked(true);
  }
  return true;
}

}  // namespace vek
