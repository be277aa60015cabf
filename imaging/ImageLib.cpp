/*
 * Places, moves, fades, draws and saves one animated picture. A plain state record holds position,
 * timers, areas and names, while the animation object holds the images and the running motion;
 * setters write through to both where they overlap. Update advances the timers and then the
 * animation, and Draw and the mouse methods read the result. While deferred loading is on,
 * loading, enabling, disabling and playing only note what was asked, and ReloadSources replays
 * those notes once it is off. The transition class at the end drives one such picture over a
 * frozen screen.
 */
#include "imaging/ImageLib.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/VekCameraLib.h"

namespace vek {

namespace {

// Progress on the 0..1024 scale from a timer; 64-bit so that long tweens stay exact.
int32_t Progress(int32_t left, int32_t duration) {
  // A tween without a duration counts as finished, which also avoids dividing by zero.
  if (duration <= 0) return 1024;
  // With 250 of 1000 ms left this gives 1024 - 256 = 768, three quarters of the way.
  const int64_t p = 1024 - int64_t{left} * 1024 / duration;
  return static_cast<int32_t>(std::clamp<int64_t>(p, 0, 1024));
}

// Distance from the left or top edge to the anchor: 0 is that edge, 1 the middle, 2 the far edge.
// A size of 101 gives 0, 50 or 101, and other anchors count as 0.
int32_t AnchorShift(int32_t anchor, int32_t size) {
  switch (anchor) {
    case 1:
      return size / 2;
    case 2:
      return size;
    default:
      return 0;
  }
}

bool Deferred() {
  return Settings().DeferredLoading != 0;
}

// Tells a captured motion index from a motion name. "-1" passes, while a lone "-" or an empty text
// does not.
bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The colour item of a rect source: 64-bit decimal or "$" hexadecimal, cut to 32 bits.
uint32_t RectColor(std::string_view item) {
  if (item.empty()) return 0xFFFFFFFFu;
  TIntegerText parsed;
  if (!ParseIntegerText(item, true, false, parsed)) return 0xFFFFFFFFu;
  // A negative number is turned into its two's complement before the cut, so "-1" becomes
  // 0xFFFFFFFF. A missing or unreadable colour gives that same opaque white.
  const uint64_t v = parsed.negative ? (~parsed.magnitude + 1) : parsed.magnitude;
  return static_cast<uint32_t>(v);
}

}  // namespace

// The order of these calls is the layout of the saved record, for writing and reading alike.
// Moving, adding or resizing a field makes existing saves unreadable or shifts everything after
// it.
void TImageLibState::Serialize(TSerializer& io) {
  using TCut = TSerializer::TCut;
  io.Field(Visible);
  io.Field(Enabled);
  io.Field(Volume);
  io.Field(Motion);
  io.Fields(LayerTimes);
  io.Fields(LayerWaits);
  for (int32_t* v : {&X, &Y, &Z, &Alpha, &VoiceTrack, &EffectSlot}) io.Field(*v);
  io.FixedText(Source, kNameLength + 1, TCut::Characters);
  io.FixedText(Replacement, kNameLength + 1, TCut::Characters);
  for (int32_t* v : {&HitX1,     &HitY1,      &HitX2,    &HitY2,       &MouseX,   &MouseY,
                     &ShowX1,    &ShowY1,     &ShowX2,   &ShowY2,      &StartX,   &StartY,
                     &StartZ,    &TargetX,    &TargetY,  &TargetZ,     &MoveLeft, &MoveDuration,
                     &FadeStart, &FadeTarget, &FadeLeft, &FadeDuration})
    io.Field(*v);
  io.Field(MoveCurve);
  io.FixedText(UserStr, kNameLength + 1, TCut::Characters);
  for (int32_t* v : {&UserInt, &AlignH, &AlignV, &InputMask, &DrawMask, &LastMotion}) io.Field(*v);
  io.FixedText(TriggerName, kTriggerLength + 1, TCut::Characters);
  io.FixedText(EventScript, kScriptLength + 1, TCut::Characters);
}

void TImageLibState::Encode(TBytes& bytes) const {
  TMemoryStream out;
  SaveRecord(*this, out);
  // The copy takes as many bytes as the array has, so the serialized record must be at least that
  // long.
  std::copy_n(out.Memory(), bytes.size(), bytes.begin());
}

void TImageLibState::Decode(const TBytes& bytes) {
  TMemoryStream in(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  [[maybe_unused]] const bool whole = LoadRecord(*this, in);  // the array holds the whole record
}

TImageLib::TImageLib(TARGB8888CellDraw* compositor, IImageSound* sound)
    : compositor_(compositor), sound_(sound), animation_(std::make_unique<TAnimationBmp>(sound)) {
  ResetOwnState();  // a new animation is clear already
}

TImageLib::~TImageLib() = default;

void TImageLib::ResetState() {
  animation_->Clear();
  ResetOwnState();
}

void TImageLib::ResetOwnState() {
  state_ = TImageLibState{};
  loaded_ = false;
  if (sound_) {
    // Tracks and slots count from 0, so this picks the last but one: with 8 tracks, track 6.
    // Without a sound object the record's own defaults stay.
    state_.VoiceTrack = sound_->TrackCount() - 2;
    state_.EffectSlot = sound_->SlotCount() - 2;
  }
  // The animation keeps its own copy of these three values, so they are pushed down after each
  // reset to match the record.
  animation_->SetVoiceChannel(state_.VoiceTrack);
  animation_->SetEffectChannel(state_.EffectSlot);
  animation_->SetVolume(state_.Volume);
}

void TImageLib::Clear() {
  ResetState();
  // Capturing the emptied state keeps a later ReloadSources from bringing back the old picture.
  CaptureSources();
}

// Movement and fading run on while the picture is hidden, but its motion, hit area and trigger
// stand still. The timers count down to 0, and the current position and alpha are worked out
// afresh from start, target and time left.
void TImageLib::Update(int32_t /*planeMask*/, int32_t ms) {
  TImageLibState& s = state_;
  s.MoveLeft = Saturate(std::max<int64_t>(int64_t{s.MoveLeft} - ms, 0));
  const int32_t move = Progress(s.MoveLeft, s.MoveDuration);
  s.X = Interpolate(s.StartX, s.TargetX, s.MoveCurve, move);
  s.Y = Interpolate(s.StartY, s.TargetY, s.MoveCurve, move);
  s.Z = Interpolate(s.StartZ, s.TargetZ, s.MoveCurve, move);
  s.FadeLeft = Saturate(std::max<int64_t>(int64_t{s.FadeLeft} - ms, 0));
  s.Alpha = Interpolate(s.FadeStart, s.FadeTarget, 1, Progress(s.FadeLeft, s.FadeDuration));
  if (!s.Visible) return;

  animation_->Update(ms);
  // Puts the rectangle from SetHitRect on the stack that HitTest searches.
  animation_->HitStack.Push(s.HitX1, s.HitY1, s.HitX2, s.HitY2, 0);

  const int32_t motion = animation_->GetMotion();
  // Fires once when the named motion is entered, not on each update while it plays. LastMotion
  // then takes the index read before the event, so a motion started by the handler counts as a
  // change on the next update.
  if (motion != s.LastMotion && !s.TriggerName.empty() &&
      SameText(GetMotionNameOf(motion), s.TriggerName) && OnMotionTrigger)
    OnMotionTrigger(*this);
  s.LastMotion = motion;
}

void TImageLib::Draw(int32_t planeMask, float xOffset, float yOffset) {
  const TImageLibState& s = state_;
  if ((planeMask & s.DrawMask) == 0 || !s.Visible || s.Source.empty() || s.Alpha == 0) return;
  // A show area without width or height means no restriction. Otherwise the picture appears only
  // while the last recorded pointer lies inside the area.
  const bool noArea = s.ShowX1 == s.ShowX2 || s.ShowY1 == s.ShowY2;
  if (!noArea && !InShowArea(s.MouseX, s.MouseY)) return;
  // Drawing uses the current position of a move, whereas GetX, GetY and the tests built on them
  // use its target.
  animation_->Draw(compositor_, xOffset + static_cast<float>(int64_t{s.X} - AnchorShiftX()),
                   yOffset + static_cast<float>(int64_t{s.Y} - AnchorShiftY()),
                   static_cast<float>(s.Z), std::clamp(s.Alpha, 0, 255));
}

void TImageLib::Show() {
  state_.Visible = 1;
  state_.Enabled = 1;
}

void TImageLib::Hide() {
  state_.Visible = 0;
  state_.Enabled = 0;
}

void TImageLib::Enable() {
  if (Deferred()) {
    state_.Visible = state_.Enabled = 1;
    capturedEnabled_ = 1;
    return;
  }
  const bool was = state_.Enabled != 0;
  // The flags are set before the motion is played, because PlayMotion hides a disabled picture.
  state_.Visible = state_.Enabled = 1;
  if (!was) PlayMotion(FindMotion("*Enable"), true);
}

void TImageLib::Disable() {
  if (Deferred()) {
    Hide();
    capturedEnabled_ = 0;
    return;
  }
  if (state_.Enabled) {
    const int32_t motion = FindMotion("*Disable");
    if (state_.Visible && motion >= 0) {
      // Played while still enabled, since PlayMotion would otherwise hide the picture. It then
      // stays visible through its *Disable motion but no longer takes the mouse; with no such
      // motion, or when hidden, it goes at once.
      PlayMotion(motion, false);
      state_.Enabled = 0;
    } else {
      Hide();
    }
  } else if (!state_.Visible) {
    Hide();
  }
}

void TImageLib::CaptureSources() {
  capturedFile_ = state_.Source;
  capturedReplacement_ = state_.Replacement;
  capturedEnabled_ = state_.Enabled;
  capturedMotion_ = GetMotionName();
}

// The order matters: loading a file hides the picture, and a motion played on a disabled picture
// hides it too, so the enabled state is restored between the two.
void TImageLib::ReloadSources() {
  LoadImage(capturedFile_, capturedReplacement_, false);
  if (capturedEnabled_)
    Enable();
  else
    Hide();
  if (IsDecimal(capturedMotion_))
    PlayMotion(StrToIntDef(capturedMotion_, -1), true);
  else
    PlayMotionByName(capturedMotion_, true);
}

bool TImageLib::LoadImage(std::string_view source, std::string_view replacement, bool force) {
  if (Deferred()) {
    capturedFile_ = source;
    capturedReplacement_ = replacement;
    // A newly requested picture starts at its first motion unless another is asked for before the
    // reload.
    capturedMotion_ = "0";
    return true;
  }
  if (source.empty()) {
    animation_->Clear();
    state_.Source.clear();
    state_.Replacement.clear();
    loaded_ = true;
    return true;
  }
  const TStringList items = SplitLine(",", SjisLowerCase(source), true, false, 0);
  // A rectangle is drawn without any file. Empty items take defaults, so "rect,,,,,$ff0000ff"
  // covers 0,0 to 800,600 in that colour.
  if (items.Count() == 6 && items[0] == "rect") {
    const auto coord = [&](int i, int32_t def) { return StrToIntDef(items[i], def); };
    const int32_t x1 = items[1].empty() ? 0 : coord(1, 0);
    const int32_t y1 = items[2].empty() ? 0 : coord(2, 0);
    const int32_t x2 = items[3].empty() ? 800 : coord(3, 800);
    const int32_t y2 = items[4].empty() ? 600 : coord(4, 600);
    LoadRectImage(x1, y1, x2, y2, RectColor(items[5]));
    state_.Source = CutText(source, TImageLibState::kNameLength);
    state_.Replacement.clear();
    loaded_ = true;
    return true;
  }

  const std::string resolved = ResolveDataFile(source);
  const std::string resolvedRepl =
      replacement.empty() ? std::string() : ResolveDataFile(replacement);
  // The names are kept as given, so a save still carries them, and the cleared flag makes the next
  // LoadImage try again.
  const auto keepUnresolved = [&] {
    state_.Source = CutText(source, TImageLibState::kNameLength);
    state_.Replacement = CutText(replacement, TImageLibState::kNameLength);
    loaded_ = false;
  };
  if (resolved.empty()) {
    animation_->Clear();
    keepUnresolved();
    return false;
  }
  // The same files are already shown, so the running motion and the visibility stay as they are.
  // The force argument skips this shortcut.
  if (!force && loaded_ && resolved == state_.Source && resolvedRepl == state_.Replacement)
    return true;

  // Loading from a file leaves the picture hidden and disabled until Show or Enable is called. The
  // empty and rectangle sources above return earlier and keep the flags.
  Hide();
  std::unique_ptr<TMemoryStream> file = OpenDataFile(resolved);
  std::unique_ptr<TMemoryStream> repl = resolvedRepl.empty() ? nullptr : OpenDataFile(resolvedRepl);
  if (!file || !animation_->LoadFromStream(file.get(), resolved)) {
    animation_->Clear();
    keepUnresolved();
    return false;
  }
  // The replacement takes the place of image 0 only. One that cannot be opened is passed over, and
  // the load still succeeds.
  if (repl) animation_->LoadImageData(0, repl.get(), resolvedRepl);
  state_.Source = CutText(resolved, TImageLibState::kNameLength);
  state_.Replacement = CutText(resolvedRepl, TImageLibState::kNameLength);
  loaded_ = true;
  return true;
}

// Going through the text form puts the rectangle into Source, so a saved one can be rebuilt. The
// colour is written as "$" and eight hexadecimal digits, which RectColor reads back.
bool TImageLib::LoadRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  char text[96];
  std::snprintf(text, sizeof text, "rect,%d,%d,%d,%d,$%.8x", x1, y1, x2, y2, color);
  return LoadImage(text, "", false);
}

void TImageLib::LoadRectImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color) {
  animation_->Clear();
  animation_->MakeRect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                       static_cast<float>(y2), color);
}

void TImageLib::MoveTo(int32_t x, int32_t y, int32_t z, int32_t ms) {
  TImageLibState& s = state_;
  // A move starts from the previous target, not from the current position: after a move to 100,
  // MoveTo 200 runs from 100 to 200 even if the first was only halfway.
  s.StartX = s.TargetX, s.StartY = s.TargetY, s.StartZ = s.TargetZ;
  s.TargetX = x, s.TargetY = y, s.TargetZ = z;
  // An immediate move shows in the next Draw without waiting for an Update.
  if (ms == 0) s.X = x, s.Y = y, s.Z = z;
  s.MoveDuration = s.MoveLeft = ms;
}

void TImageLib::FadeTo(int32_t alpha, int32_t ms) {
  TImageLibState& s = state_;
  // As in MoveTo, the fade begins at the previous target.
  s.FadeStart = s.FadeTarget;
  s.FadeTarget = alpha;
  if (ms == 0) s.Alpha = alpha;
  s.FadeDuration = s.FadeLeft = ms;
}

void TImageLib::SetAlign(int32_t horizontal, int32_t vertical) {
  state_.AlignH = horizontal;
  state_.AlignV = vertical;
}

int32_t TImageLib::AnchorShiftX() const {
  return AnchorShift(state_.AlignH, GetWidth());
}

int32_t TImageLib::AnchorShiftY() const {
  return AnchorShift(state_.AlignV, GetHeight());
}

// Gives the left edge, middle or right edge for edge 0, 1 or 2, as it will be when the move ends.
// A centred picture 100 wide with target 400 gives 350, 400 and 450.
int32_t TImageLib::GetX(int32_t edge) const {
  return Saturate(int64_t{state_.TargetX} - AnchorShiftX() + AnchorShift(edge, GetWidth()));
}

int32_t TImageLib::GetY(int32_t edge) const {
  return Saturate(int64_t{state_.TargetY} - AnchorShiftY() + AnchorShift(edge, GetHeight()));
}

int32_t TImageLib::Interpolate(int32_t a, int32_t b, uint8_t curve, int32_t p) {
  // Both ends are returned exactly, so no rounding in the curve can leave a finished move short of
  // its target.
  if (a == b || p <= 0) return a;
  if (p > 1023) return b;
  switch (curve) {
    case 0:
    case 1:
    case 3:
    case 4:
      return TCamera::Interpolate(a, b, curve, p);
    default:
      return 0;
  }
}

void TImageLib::PlayMotion(int32_t index, bool force) {
  if (Deferred()) {
    capturedMotion_ = std::to_string(index);
    return;
  }
  // FindMotion results are passed here unchecked by several callers, so -1 leaves the current
  // motion alone.
  if (index == -1) return;
  if (index == animation_->GetMotion() && !force) return;
  if (!state_.Enabled) Hide();
  animation_->SetMotion(index);
}

void TImageLib::PlayMotionByName(std::string_view name, bool force) {
  if (Deferred()) {
    // The name itself is kept, not its index, because the lookup has to happen in the animation
    // that ReloadSources loads.
    capturedMotion_ = name;
    return;
  }
  PlayMotion(FindMotion(name), force);
}

std::string TImageLib::GetMotionNameOf(int32_t index) const {
  std::string name;
  animation_->GetMotionName(index, name);
  return name;
}

void TImageLib::SetMotionTrigger(std::string_view name, std::string_view script) {
  state_.TriggerName = CutText(name, TImageLibState::kTriggerLength);
  state_.EventScript = CutText(script, TImageLibState::kScriptLength);
}

void TImageLib::SetHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  state_.HitX1 = x1, state_.HitY1 = y1, state_.HitX2 = x2, state_.HitY2 = y2;
}

void TImageLib::SetShowArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  state_.ShowX1 = x1, state_.ShowY1 = y1, state_.ShowX2 = x2, state_.ShowY2 = y2;
}

// The pointer is recorded even when the picture takes no input, because Draw needs it for the show
// area. A mask of 0 therefore does nothing but record.
void TImageLib::MouseMove(int32_t planeMask, int32_t& x, int32_t& y) {
  state_.MouseX = x;
  state_.MouseY = y;
  if (!state_.Enabled || (planeMask & state_.InputMask) == 0) return;
  const int32_t onMouse = FindMotion("*OnMouse");
  // The playing motion serves as the memory of whether the pointer was inside, so enter and leave
  // are noticed without a separate flag.
  const bool onMotion = onMouse >= 0 && animation_->GetMotion() == onMouse;
  if (HitTest(x, y)) {
    if (onMotion) return;
    PlayMotion(onMouse, true);
    if (OnMouseEnter) OnMouseEnter(*this);
  } else if (onMotion) {
    PlayMotion(FindMotion("*OffMouse"), true);
    if (OnMouseLeave) OnMouseLeave(*this);
  }
}

bool TImageLib::HitTest(int32_t x, int32_t y) const {
  // The hit areas are relative to the picture's top left corner, so the point is shifted there
  // first.
  return animation_->HitStack.Contains(Saturate(int64_t{x} - GetX(0)),
                                       Saturate(int64_t{y} - GetY(0)));
}

bool TImageLib::InShowArea(int32_t x, int32_t y) const {
  const int64_t left = GetX(0), top = GetY(0);
  // The right and bottom edges are outside: with left at 100 and an area from 0 to 50, x may be
  // 100 to 149.
  return left + state_.ShowX1 <= x && x < left + state_.ShowX2 && top + state_.ShowY1 <= y &&
         y < top + state_.ShowY2;
}

bool TImageLib::ValidTrack(int32_t track) const {
  // Without a sound object there is no range to check, so the number is accepted as it is.
  return !sound_ || (track >= 0 && track < sound_->TrackCount());
}

bool TImageLib::ValidSlot(int32_t slot) const {
  return !sound_ || (slot >= 0 && slot < sound_->SlotCount());
}

void TImageLib::SetVoiceChannel(int32_t track) {
  state_.VoiceTrack = track;
  animation_->SetVoiceChannel(track);
}

void TImageLib::SetEffectChannel(int32_t slot) {
  state_.EffectSlot = slot;
  animation_->SetEffectChannel(slot);
}

void TImageLib::SetVolume(int32_t volume) {
  state_.Volume = std::clamp(volume, 0, 255);
  animation_->SetVolume(state_.Volume);
}

void TImageLib::SetUserStr(std::string_view text) {
  state_.UserStr = CutText(text, TImageLibState::kNameLength);
}

void TImageLib::SaveToStream(TStream* stream) {
  if (!stream) return;
  // The animation advances these values by itself, so the record is brought up to date just before
  // it is written.
  state_.VoiceTrack = animation_->GetVoiceChannel();
  state_.EffectSlot = animation_->GetEffectChannel();
  state_.Motion = animation_->GetMotion();
  for (int32_t i = 0; i < TImageLibState::kLayers; ++i) {
    state_.LayerTimes[i] = animation_->GetLayerTime(i);
    state_.LayerWaits[i] = animation_->GetLayerWait(i);
  }
  SaveRecord(state_, *stream);
}

bool TImageLib::LoadFromStream(TStream* stream) {
  if (!stream) return false;
  // Clearing comes first, so a failed read leaves an empty picture, and the channel defaults used
  // below are fresh.
  Clear();
  TImageLibState record;
  if (!LoadRecord(record, *stream)) return false;
  // Out-of-range numbers from a damaged or edited save fall back to the defaults.
  if (!ValidTrack(record.VoiceTrack)) record.VoiceTrack = state_.VoiceTrack;
  if (!ValidSlot(record.EffectSlot)) record.EffectSlot = state_.EffectSlot;
  record.Volume = std::clamp(record.Volume, 0, 255);
  record.Alpha = std::clamp(record.Alpha, 0, 255);
  if (record.AlignH < 0 || record.AlignH > 2) record.AlignH = 0;
  if (record.AlignV < 0 || record.AlignV > 2) record.AlignV = 0;
  record.Visible = record.Visible ? 1 : 0;
  record.Enabled = record.Enabled ? 1 : 0;

  // A picture that no longer loads is logged by the lookup and leaves the object empty;
  // the rest of the save still stands.
  if (!record.Source.empty()) LoadImage(record.Source, record.Replacement, true);
  SetVolume(record.Volume);
  SetVoiceChannel(record.VoiceTrack);
  SetEffectChannel(record.EffectSlot);
  // The animation is set directly, because PlayMotion would hide a disabled picture or merely note
  // the request.
  animation_->SetMotion(record.Motion);
  SetHitRect(record.HitX1, record.HitY1, record.HitX2, record.HitY2);
  for (int32_t i = 0; i < TImageLibState::kLayers; ++i) {
    // Layer times go in after the motion is chosen, so the saved values are the last ones set.
    animation_->SetLayerTime(i, record.LayerTimes[i]);
    animation_->SetLayerWait(i, record.LayerWaits[i]);
  }
  if (record.Visible) Show();
  const bool wasLoaded = loaded_;
  // The saved record replaces what LoadImage and Show wrote on the way, including the flags and
  // the source names. Those names thus survive even when the picture did not load.
  state_ = record;
  loaded_ = wasLoaded;
  return true;
}

TImageTransition::TImageTransition(TARGB8888CellDraw& compositor, IImageSound* sound)
    : image_(TImageLib::New<TImageLib>(&compositor, sound)) {}

void TImageTransition::Clear() {
  image_->Clear();
}

void TImageTransition::Start(std::string_view file, const TARGB8888& frozen, int32_t effectChannel,
                             int32_t voiceChannel) {
  // Forced, so that using the same file twice in a row loads it afresh.
  image_->LoadImage(file, "", true);
  image_->MoveTo(0, 0, static_cast<int32_t>(TVekGraphic::kTransitionDepth), 0);
  // The frozen screen replaces image 0, so this has to follow the load that creates the entries.
  SetEmbeddedImage(frozen);
  image_->SetEffectChannel(effectChannel);
  image_->SetVoiceChannel(voiceChannel);
  // Loading hid the picture, and PlayMotion hides one that is not enabled, so it is shown before
  // the motion starts.
  image_->Show();
  image_->PlayMotion(0, true);
}

void TImageTransition::Draw(int32_t planeMask, float x, float y) {
  image_->Draw(planeMask, x, y);
}

void TImageTransition::Update(int32_t planeMask, int32_t ms) {
  image_->Update(planeMask, ms);
}

bool TImageTransition::Finished() const {
  return image_->Animation().IsFinished();
}

void TImageTransition::SetEmbeddedImage(const TARGB8888& frozen) {
  auto& entries = image_->Animation().Images().Entries;
  // After a failed load there is no entry to fill, and the transition runs without the frozen
  // screen.
  if (!entries.empty() && entries[0]) entries[0]->AssignARGB(&frozen);
}

int32_t TImageTransition::EffectChannel() const {
  return image_->Animation().GetEffectChannel();
}

int32_t TImageTransition::VoiceChannel() const {
  return image_->Animation().GetVoiceChannel();
}

void TImageTransition::SaveToStream(TStream& stream) {
  image_->SaveToStream(&stream);
}

// The record holds names and numbers but not the frozen screen, so image 0 is the file's own until
// SetEmbeddedImage is called.
bool TImageTransition::LoadFromStream(TStream& stream) {
  return image_->LoadFromStream(&stream);
}

TTransitionFactory ImageTransitionFactory(IImageSound* sound) {
  // The sound pointer is captured without ownership, so the sound object must outlive the factory
  // and the transitions it makes.
  return [sound](TARGB8888CellDraw& compositor) -> std::unique_ptr<ITransitionAnimation> {
    return std::make_unique<TImageTransition>(compositor, sound);
  };
}

}  // namespace vek
