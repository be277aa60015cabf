/*
 * Composes the scene into a live picture and blends it with a frozen one into a result picture
 * while a transition runs. The Start methods set the transition and its clock in state_, Update
 * advances the clock and ends the transition, and Render draws the blend for the current progress.
 * GetOutputBuffer and the Present methods then choose the picture by the same state. Since the
 * compositor draws into the live picture alone, forcePresent_ asks for a full present after a
 * change of transition. state_ is also the saved record, followed in the stream by the transition
 * animation's own state.
 */
#include "imaging/VekGraphicLib.h"

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "imaging/DisplaySurface.h"
#include "platform/Sjis.h"

namespace vek {

namespace {

bool Deferred() {
  return Settings().DeferredLoading != 0;
}

// Keeps the name within the record's fixed text field of kFileLength + 1 bytes.
std::string CutFileName(std::string_view file) {
  return std::string(file.substr(0, TVekGraphicState::kFileLength));
}

bool IsAnimationFile(std::string_view file) {
  // Neither byte of ".b" can be the trail byte of a two-byte character.
  return file.size() >= 2 && file[file.size() - 2] == '.' &&
         (file.back() == 'b' || file.back() == 'B');
}

// Relies on kTransitionAnimation being the highest transition number.
bool KnownTransition(uint8_t t) {
  return t <= kTransitionAnimation;
}

}  // namespace

TVekGraphic::TVekGraphic(TTransitionFactory transitionFactory)
    : compositor_(std::make_unique<TARGB8888CellDraw>()),
      live_(std::make_unique<TARGB8888>()),
      frozen_(std::make_unique<TARGB8888>()),
      result_(std::make_unique<TARGB8888>()) {
  // The factory may be empty or give null; an animation transition then ends at the next Update.
  if (transitionFactory) transition_ = transitionFactory(*compositor_);
  if (transition_) {
    state_.EffectChannel = static_cast<uint8_t>(transition_->EffectChannel());
    state_.VoiceChannel = static_cast<uint8_t>(transition_->VoiceChannel());
  }
  SetScreenSize(800, 600);
  forcePresent_ = true;
}

TVekGraphic::~TVekGraphic() = default;

void TVekGraphic::SetScreenSize(int32_t width, int32_t height) {
  // An unchanged size returns before the pictures are touched, so their pixels survive the call.
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  for (TARGB8888* p : {live_.get(), frozen_.get(), result_.get()}) p->SetSize(width, height);
  compositor_->SetTarget(live_.get());
}

// Progress from 0 to 255: 300 of 1000 ms gives 76. A duration of 0 or less gives 0, not 255.
int32_t TVekGraphic::Progress() const {
  if (state_.Duration <= 0) return 0;
  const int64_t p = int64_t{state_.Elapsed} * 255 / state_.Duration;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, 255));
}

void TVekGraphic::Render(bool interlace) {
  if (state_.MotionBlur) compositor_->AddMotionBlur();
  if (state_.Transition == kTransitionAnimation && transition_) transition_->Draw(0xFFFF, 0, 0);
  compositor_->Render(state_.BackColor, interlace);

  // Lives to the end of the method, so the blends below work on the same field as the compositor.
  TInterlaceScope interlaceScope(interlace, compositor_->InterlaceField());
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  const int32_t p = Progress();
  switch (state_.Transition) {
    case kTransitionFadeIn:
    case kTransitionFadeOut:
      // The level is the frozen picture's share. A quarter of the way through, p is 63: a fade in
      // passes 192 and heads for the live picture, a fade out passes 63 and heads for the frozen
      // one.
      frozen_->CrossFadeTo(result_.get(), live_.get(), 0, 0, 0, 0, W, H,
                           state_.Transition == kTransitionFadeIn ? 255 - p : p);
      break;
    case kTransitionRuleIn:
    case kTransitionRuleOut: {
      const int32_t level = state_.Transition == kTransitionRuleIn ? 255 - p : p;
      // The blend draws nothing at level 0, which would leave on screen whatever an
      // earlier transition put in the result picture: a wipe out starts from the live one.
      if (level == 0)
        live_->CopyTo(result_.get(), 0, 0, 0, 0, W, H);
      else
        frozen_->RuleFadeTo(result_.get(), live_.get(), 0, 0, 0, 0, W, H, level);
      break;
    }
    case kTransitionColor: {
      // The colour itself moves from the start to the end colour with progress; ColorMode only
      // chooses how it is applied to the live picture.
      const uint32_t c = BlendColor(state_.FadeStartColor, state_.FadeColor, p);
      switch (state_.ColorMode) {
        case 0:
          live_->ColorFadeTo(result_.get(), c, 0, 0, W, H);
          break;
        case 1:
          live_->AddColorTo(result_.get(), c, 0, 0, W, H);
          break;
        case 2:
          live_->ScaleBrightnessTo(result_.get(), c, 0, 0, W, H);
          break;
        case 3:
          live_->NegativeTo(result_.get(), c, 0, 0, W, H);
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
}

// Transitions in end on the live picture and transitions out on the frozen one, matching what
// GetOutputBuffer returns for the state they leave behind.
void TVekGraphic::Update(int32_t ms) {
  if (state_.Elapsed < state_.Duration)
    state_.Elapsed =
        static_cast<int32_t>(std::min<int64_t>(int64_t{state_.Elapsed} + ms, state_.Duration));
  const bool done = state_.Elapsed >= state_.Duration;
  const uint8_t before = state_.Transition;
  switch (before) {
    case kTransitionFadeIn:
    case kTransitionRuleIn:
    case 6:
      if (done) state_.Transition = kTransitionNone;
      break;
    case kTransitionFadeOut:
    case kTransitionRuleOut:
    case 7:
      if (done) state_.Transition = kTransitionFrozen;
      break;
    case kTransitionColor:
      // A fade to a colour with non-zero alpha stays in force after its time is up, so the tint
      // remains on screen; only a fade to zero alpha ends by itself.
      if (done && (state_.FadeColor >> 24) == 0) state_.Transition = kTransitionNone;
      break;
    case kTransitionAnimation:
      if (transition_) transition_->Update(0xFFFF, ms);
      // The animation decides its own end; the duration plays no part.
      if (!transition_ || transition_->Finished()) state_.Transition = kTransitionNone;
      break;
    default:
      break;
  }
  // The output moves from the result picture to another one here, so the whole screen must be
  // redrawn. An animation is left out because it shows the live picture both before and after.
  if (before >= kTransitionFadeIn && before <= kTransitionColor && state_.Transition != before) {
    compositor_->MarkAllDirty();
    forcePresent_ = true;
  }
}

TARGB8888* TVekGraphic::GetOutputBuffer() const {
  switch (state_.Transition) {
    case kTransitionNone:
    case kTransitionAnimation:
      return live_.get();
    case kTransitionFrozen:
      return frozen_.get();
    default:
      return result_.get();
  }
}

void TVekGraphic::PresentToDC(IWindowCanvas* dc, bool force, bool interlace) {
  {
    TInterlaceScope interlaceScope(interlace, compositor_->InterlaceField());
    // With deferred loading the compositor presents whatever the transition, and only the caller's
    // force counts.
    if (Deferred()) {
      compositor_->PresentToDC(dc, force);
    } else if (state_.Transition == kTransitionNone || state_.Transition == kTransitionAnimation) {
      compositor_->PresentToDC(dc, force || forcePresent_);
    } else {
      // The frozen and result pictures are not the compositor's target, so they are sent whole.
      GetOutputBuffer()->BlitToDC(dc);
    }
  }
  forcePresent_ = false;
}

void TVekGraphic::PresentToSurface(IDisplaySurface* display, bool force, bool interlace) {
  if (Deferred()) {
    compositor_->PresentToSurface(display, force, interlace);
  } else if (state_.Transition == kTransitionNone || state_.Transition == kTransitionAnimation) {
    compositor_->PresentToSurface(display, force || forcePresent_, interlace);
  } else {
    bool copied;
    {
      TInterlaceScope interlaceScope(interlace, compositor_->InterlaceField());
      const TARGB8888* picture = GetOutputBuffer();
      // At most 1024 by 768 is copied: an 800x600 picture goes whole, a 1280x720 one as 1024x720.
      copied = picture->BlitToSurface(display, 0, 0, 0, 0,
                                      static_cast<float>(std::min(1024, picture->GetWidth())),
                                      static_cast<float>(std::min(768, picture->GetHeight())));
    }
    // Shown only if the copy succeeded, and after the interlace scope has closed.
    if (copied) display->Present();
  }
  forcePresent_ = false;
}

void TVekGraphic::StopAnimation() {
  if (transition_) transition_->Clear();
  state_.TransitionFile.clear();
}

// Clears the transition's file name and restarts the clock, so callers must run it before they set
// their own file. It leaves Transition and the colours alone, which lets StartColorFade carry on
// from the last colour.
void TVekGraphic::Begin(int32_t ms) {
  StopAnimation();
  state_.Elapsed = 0;
  state_.Duration = ms;
  forcePresent_ = true;
}

void TVekGraphic::Freeze() {
  StopAnimation();
  // When already frozen, copying again would replace the held picture with the current live one.
  if (Deferred() || state_.Transition == kTransitionFrozen) return;
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  live_->CopyTo(frozen_.get(), 0, 0, 0, 0, W, H);
  // The frozen picture's alpha doubles as the rule of a rule fade, so a fresh copy starts fully
  // opaque. A rule must therefore be loaded after Freeze, not before.
  frozen_->SetAlphaRect(255, 0, 0, W, H);
  state_.Transition = kTransitionFrozen;
  state_.Elapsed = state_.Duration = 0;
  // A colour fade started from here begins at opaque black.
  state_.FadeColor = 0xFF000000u;
  state_.ColorMode = 0;
  forcePresent_ = true;
}

void TVekGraphic::StartFadeIn(int32_t ms) {
  Begin(ms);
  state_.Transition = kTransitionFadeIn;
}

void TVekGraphic::StartFadeOut(int32_t ms) {
  Begin(ms);
  state_.Transition = kTransitionFadeOut;
}

// The rule file is read into the frozen picture's alpha, and its colours are what the wipe blends
// with. If the file is missing or does not load, the transition still runs its time, but no file
// name is recorded, so a later load has no rule to reopen.
void TVekGraphic::StartRuleFade(int32_t ms, std::string_view file, uint8_t transition) {
  const bool force = forcePresent_;
  Begin(ms);
  forcePresent_ = force;  // a missing rule leaves it as it was
  state_.Transition = transition;
  std::unique_ptr<TMemoryStream> rule = OpenDataFile(file);
  if (!rule) return;
  if (!frozen_->LoadAlphaFromStream(rule.get())) {
    LogError(std::string(file) + Sjis(u8"の読み込みに失敗しました"));
    return;
  }
  state_.TransitionFile = CutFileName(file);
  forcePresent_ = true;
}

void TVekGraphic::StartRuleFadeIn(int32_t ms, std::string_view file) {
  StartRuleFade(ms, file, kTransitionRuleIn);
}

void TVekGraphic::StartRuleFadeOut(int32_t ms, std::string_view file) {
  StartRuleFade(ms, file, kTransitionRuleOut);
}

void TVekGraphic::StartColorFade(int32_t ms, uint32_t color, int32_t mode) {
  Begin(ms);
  // The previous target becomes the new start, so it must be copied before it is overwritten.
  // After ClearTransition the start is 0, fully transparent.
  state_.FadeStartColor = state_.FadeColor;
  state_.FadeColor = color;
  // An unknown mode would show a stale result picture for the whole fade.
  state_.ColorMode = mode >= 0 && mode <= 3 ? static_cast<uint8_t>(mode) : 0;
  state_.Transition = kTransitionColor;
}

void TVekGraphic::StartAnimationTransition(int32_t ms, std::string_view file) {
  Begin(ms);
  if (!IsAnimationFile(file)) return;
  state_.Transition = kTransitionAnimation;
  state_.TransitionFile = CutFileName(file);
  if (transition_)
    transition_->Start(state_.TransitionFile, *frozen_, state_.EffectChannel, state_.VoiceChannel);
}

// Whatever is on screen in these states is copied into the live picture first, so that ending the
// transition does not make the image jump. This has to come before Transition is reset and before
// the two source pictures are filled with black.
void TVekGraphic::ClearTransition() {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  switch (state_.Transition) {
    case kTransitionFrozen:
      frozen_->CopyTo(live_.get(), 0, 0, 0, 0, W, H);
      break;
    case kTransitionFadeOut:
    case kTransitionRuleOut:
    case kTransitionColor:
      result_->CopyTo(live_.get(), 0, 0, 0, 0, W, H);
      break;
    default:
      break;
  }
  compositor_->MarkAllDirty();
  StopAnimation();
  state_.Transition = kTransitionNone;
  state_.Elapsed = state_.Duration = 0;
  state_.FadeColor = 0;
  state_.ColorMode = 0;
  state_.MotionBlur = 0;
  forcePresent_ = true;
  frozen_->FillRect(0xFF000000u, 0, 0, W, H);
  result_->FillRect(0xFF000000u, 0, 0, W, H);
}

// The effect and voice channels are kept, and LoadFromStream relies on them as its fallback.
void TVekGraphic::Reset() {
  ClearDrawQueue();
  SetScreenSize(width_, height_);
  state_.BackColor = 0xFF000000u;
  if (transition_) transition_->Clear();
  ClearTransition();
}

// The order and the padding are the saved format: moving, adding or resizing a field makes
// existing records unreadable. The same list serves both reading and writing.
void TVekGraphicState::Serialize(TSerializer& io) {
  io.Field(BackColor);
  io.Field(MotionBlur);
  io.FixedText(TransitionFile, kFileLength + 1, TSerializer::TCut::Bytes);
  io.Field(Transition);
  io.Padding(2);
  io.Field(Elapsed);
  io.Field(Duration);
  io.Field(FadeColor);
  io.Field(FadeStartColor);
  io.Field(ColorMode);
  io.Field(EffectChannel);
  io.Field(VoiceChannel);
  io.Padding(1);
}

void TVekGraphic::SaveToStream(TStream& stream) {
  SaveRecord(state_, stream);
  if (transition_) {
    transition_->SaveToStream(stream);
  } else {
    // Without an animation object, zeros take the place of its state, so the data that follows
    // sits at the same offset either way.
    const std::string zeros(ITransitionAnimation::kStateSize, '\0');
    stream.WriteBytes(zeros);
  }
}

bool TVekGraphic::LoadFromStream(TStream& stream) {
  // Done before anything is read, so a load that fails leaves a cleared screen rather than the
  // previous one.
  Reset();
  if (stream.Remaining() < TVekGraphicState::kSize) return false;
  TVekGraphicState s;
  if (!LoadRecord(s, stream)) return false;
  // The background is forced opaque, whatever alpha was saved.
  s.BackColor |= 0xFF000000u;
  s.MotionBlur = s.MotionBlur != 0;

  bool loaded = true;
  if (transition_) {
    // Read before the record is checked, so that the stream has moved past this block even if the
    // transition is then dropped.
    loaded = transition_->LoadFromStream(stream);
  } else if (stream.Remaining() >= ITransitionAnimation::kStateSize) {
    stream.Seek(ITransitionAnimation::kStateSize, TSeekOrigin::Current);
  } else {
    loaded = false;
  }

  if (!loaded) return false;
  // What no running screen can hold loads as no transition rather than being indexed.
  const bool channels = s.EffectChannel < kEffectSlots && s.VoiceChannel < kStreamTracks;
  if (!channels) {
    // The channels in use before the load are kept.
    s.EffectChannel = state_.EffectChannel;
    s.VoiceChannel = state_.VoiceChannel;
  }
  if (!channels || !KnownTransition(s.Transition) || s.ColorMode > 3) {
    s.Transition = kTransitionNone;
    s.Elapsed = s.Duration = 0;
    s.FadeColor = s.FadeStartColor = 0;
    s.ColorMode = 0;
    // The animation may already have taken its state from the stream, so it has to be stopped too.
    StopAnimation();
    s.TransitionFile.clear();
  }
  state_ = s;

  // The record holds only the rule's file name, so the rule is read into the frozen picture's
  // alpha again. If the file cannot be opened, the transition goes on with the alpha already
  // there.
  if (s.Transition == kTransitionRuleIn || s.Transition == kTransitionRuleOut) {
    if (std::unique_ptr<TMemoryStream> rule = OpenDataFile(s.TransitionFile))
      frozen_->LoadAlphaFromStream(rule.get());
  } else if (s.Transition == kTransitionAnimation && transition_) {
    transition_->SetEmbeddedImage(*frozen_);
  }
  return true;
}

}  // namespace vek
