// Animation playback: layer clocks and key commands, tweened cells, the key stack and
// the drawing pass.
#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Saturate.h"
#include "foundation/uMisc.h"
#include "foundation/uMisc_Math.h"
#include "imaging/AnimationBmpLib.h"

namespace vek {

namespace {

// Stored blends 1 to 5 map to 3 to 7, so multiply, 2, becomes 4. Blend 0 and values above 5 become
// plain alpha, so an odd byte in a file still gives a usable mode.
uint8_t BlendModeOf(uint8_t blend) {
  return blend <= 5 && blend >= 1 ? static_cast<uint8_t>(blend + 2) : uint8_t{kBlendAlpha};
}

// The outer keys, before and after, matter only to curves 2 and 5. Curve 6 adds a jitter that
// grows with f and is drawn anew at each call, so evaluating the same moment twice can give
// different values. Curve 0 and unlisted curves hold the key's own value until the next key takes
// over.
float Tween(uint8_t curve, float before, float from, float to, float after, float f) {
  switch (curve) {
    case 1:
      return InterpolateLinear(from, to, f);
    case 2:
      return InterpolateBSpline(before, from, to, after, f);
    case 3:
      return InterpolateEaseOut(from, to, f);
    case 4:
      return InterpolateEaseIn(from, to, f);
    case 5:
      return InterpolateHermite(before, from, to, after, f, 1, 1);
    case 6:
      return InterpolateEaseOut(from, to, f) + f * static_cast<float>(TableRandom(40) - 20);
    default:
      return from;
  }
}

// Four rectangle values (or the reserved ones) of the keys around k.
void TweenRect(uint8_t curve, bool rectangle, const std::array<int16_t, 4>& p,
               const std::array<int16_t, 4>& k, const std::array<int16_t, 4>& n,
               const std::array<int16_t, 4>& a, float f, std::array<float, 4>& out) {
  // With a key rectangle 0,0,32,32, a next corner at x 128 and f 0.6, 128 * 0.6 / 32 is 2.4, cut
  // to 2, so the rectangle spans x 64 to 96. The minimum size of 1 keeps an empty rectangle from
  // dividing by zero.
  if (curve == 7 && rectangle) {
    // Cell stepping: whole cells of the key's own size towards the next key's corner.
    const int32_t w = std::max(std::abs(k[2] - k[0]), 1);
    const int32_t h = std::max(std::abs(k[3] - k[1]), 1);
    const int32_t nx = Trunc(static_cast<float>(n[0] - k[0]) * f / static_cast<float>(w));
    const int32_t ny = Trunc(static_cast<float>(n[1] - k[1]) * f / static_cast<float>(h));
    out[0] = static_cast<float>(k[0] + int64_t{w} * nx);
    out[1] = static_cast<float>(k[1] + int64_t{h} * ny);
    out[2] = out[0] + static_cast<float>(w);
    out[3] = out[1] + static_cast<float>(h);
    return;
  }
  // Curve 7 also arrives here for values that are not rectangles, and Tween then holds them.
  for (int i = 0; i < 4; ++i) out[i] = Tween(curve, p[i], k[i], n[i], a[i], f);
}

}  // namespace

// Layers

int32_t TABMPLayer10::KeyIndexAt(int32_t time) const {
  // The scan stops at the first later key, so it relies on keys sorted by time. Among equal times
  // the last one wins: times 0, 100, 100, 200 asked at 100 give index 2.
  int32_t index = -1;
  for (int32_t i = 0; i < std::clamp(KeyCount, 0, kMaxKeys); ++i) {
    if (Keys[i].Time > time) break;
    index = i;
  }
  return index;
}

// On false the caller's time is left untouched, so it must not be read.
bool TABMPLayer10::LastKeyTime(int32_t& time) const {
  const int32_t count = std::clamp(KeyCount, 0, kMaxKeys);
  if (count == 0) return false;
  time = Keys[count - 1].Time;
  return true;
}

TABMPCell TABMPLayer10::ComputeCell(int32_t time) const {
  TABMPCell cell;
  const int32_t k = KeyIndexAt(time);
  if (k < 0) return cell;
  // Neighbour indices are clamped to the used keys: the first key is its own predecessor and the
  // last its own successor, which gives the spline curves four valid points at both ends.
  const int32_t last = std::clamp(KeyCount, 1, kMaxKeys) - 1;
  const TABMPKey& key = Keys[k];
  const TABMPKey& prev = Keys[std::clamp(k - 1, 0, last)];
  const TABMPKey& next = Keys[std::clamp(k + 1, 0, last)];
  const TABMPKey& after = Keys[std::clamp(k + 2, 0, last)];

  // The fraction stays 0 on the last key, whose next key is itself, which also avoids a division
  // by zero. A key at 100 and the next at 300 give 0.25 at time 150. Differences are taken in 64
  // bits because times from a file may lie far apart.
  float f = 0;
  if (next.Time != key.Time) {
    const double r = double(int64_t{time} - key.Time) / double(int64_t{next.Time} - key.Time);
    f = r < 0 ? 0.0f : static_cast<float>(std::min(r, 1.0));
  }

  cell.DrawType = key.DrawType;
  cell.ImageIndex = key.ImageIndex;
  cell.Command = key.Command;
  for (int i = 0; i < 4; ++i) cell.Param[i] = key.Param[i];
  cell.BlendMode = BlendModeOf(key.Blend);

  // Colours move in 255 steps. At f 0.25, d is 63, and alpha going from 200 to 100 becomes (192 *
  // 200 + 100 * 63) / 255 = 175. Any tween value other than 1 holds the key's colours.
  if (key.ColorTween == 1) {
    const int32_t d = Trunc(f * 255);
    cell.AddColor = BlendARGB(key.AddColor, next.AddColor, d);
    cell.Tint = BlendARGB(key.Tint, next.Tint, d);
    cell.Alpha = ((255 - d) * key.Alpha + next.Alpha * d) / 255;
  } else {
    cell.AddColor = key.AddColor;
    cell.Tint = key.Tint;
    cell.Alpha = key.Alpha;
  }

  // Depth and User share the destination curve, but under curve 7 they hold while the rectangle
  // steps.
  TweenRect(key.DestCurve, true, prev.Dest, key.Dest, next.Dest, after.Dest, f, cell.Dest);
  cell.Depth = Tween(key.DestCurve, prev.Depth, key.Depth, next.Depth, after.Depth, f);
  cell.User = Tween(key.DestCurve, prev.User, key.User, next.User, after.User, f);
  TweenRect(key.SrcCurve, true, prev.Src, key.Src, next.Src, after.Src, f, cell.Src);
  TweenRect(key.SrcCurve, false, prev.SrcReserved, key.SrcReserved, next.SrcReserved,
            after.SrcReserved, f, cell.SrcReserved);
  return cell;
}

// Stacks

void TKeyStack::ApplyTop(TABMPCell& cell) const {
  // The parent's top left corner shifts both edges of the child, so the child's size is kept: a
  // parent at 100,50 moves 10,10,20,20 to 110,60,120,70. The parent's own width and height have no
  // effect.
  if (count_ == 0) return;
  const TABMPCell& top = cells_[count_ - 1];
  cell.Dest[0] += top.Dest[0];
  cell.Dest[2] += top.Dest[0];
  cell.Dest[1] += top.Dest[1];
  cell.Dest[3] += top.Dest[1];
  cell.Src[0] += top.Src[0];
  cell.Src[2] += top.Src[0];
  cell.Src[1] += top.Src[1];
  cell.Src[3] += top.Src[1];
  cell.Depth += top.Depth;
  // Alphas multiply as fractions of 255, so 128 under 128 gives 64. User is not inherited.
  cell.AddColor = AddARGBSaturated(cell.AddColor, top.AddColor);
  cell.Tint = MultiplyARGB(cell.Tint, top.Tint);
  cell.Alpha = cell.Alpha * top.Alpha / 255;
}

// The cell is composed before it is stored, so each entry already holds the sum of its ancestors
// and ApplyTop needs only the top one. On a full stack the cell is still composed but not stored.
void TKeyStack::Push(TABMPCell& cell) {
  ApplyTop(cell);
  if (count_ < kCapacity) cells_[count_++] = cell;
}

// The popping layer is itself still a child of the entry it removes. With an empty stack the cell
// stays as it is.
void TKeyStack::Pop(TABMPCell& cell) {
  if (count_ == 0) return;
  ApplyTop(cell);
  --count_;
}

// Rectangles beyond the capacity are dropped.
void THitStack::Push(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t id) {
  if (count_ < kCapacity) entries_[count_++] = {x1, y1, x2, y2, id};
}

// Right and bottom edges are outside: a rectangle from 0 to 10 contains 9 but not 10, and one
// without width or height contains nothing.
bool THitStack::Contains(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < count_; ++i) {
    const THitRect& r = entries_[i];
    if (r.X1 <= x && x < r.X2 && r.Y1 <= y && y < r.Y2) return true;
  }
  return false;
}

// The animation

TAnimationBmp::TAnimationBmp(IAnimationSound* sound)
    : TABMPBaseClass("none", nullptr),
      soundFront_(sound),
      data_(std::make_unique<TABMPData10>(this)),
      image_(std::make_unique<TABMPImage10>(this)),
      sound_(std::make_unique<TABMPSound10>(this)) {
  // The data resets itself as it is made.
  image_->Reset();
  sound_->Reset();
  // This comes last because it selects motion 0 and reads the start times from the data's layers.
  ResetPlayback();
}

TAnimationBmp::~TAnimationBmp() = default;

void TAnimationBmp::Clear() {
  data_->Reset();
  image_->Reset();
  sound_->Reset();
  ResetPlayback();
}

// The voice track, effect slot and message settings are kept.
void TAnimationBmp::ResetPlayback() {
  SetName("none");
  keySoundVolume_ = 255;
  slots_.assign(64, TLayerSlot{});
  motion_ = 0;
  keyStack_.Clear();
  HitStack.Clear();
  SetMotion(0);
}

// Null when the motion list is empty or has become shorter than the selected index.
TABMPMotion10* TAnimationBmp::CurrentMotion() const {
  if (motion_ < 0 || motion_ >= MotionCount()) return nullptr;
  return data_->Motions[motion_].get();
}

// An index out of range leaves the current motion running. Setting previousMotion_ to -1 makes the
// next step treat each layer's key as newly entered, even when the same motion is restarted, so
// LastKey needs no reset here.
void TAnimationBmp::SetMotion(int32_t index) {
  if (index < 0 || index >= MotionCount()) return;
  motion_ = index;
  previousMotion_ = -1;
  const auto& layers = data_->Motions[index]->Layers;
  // Beyond the usual 64 slots the clocks grow with the motion instead of overflowing.
  if (slots_.size() < layers.size()) slots_.resize(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    TLayerSlot& slot = slots_[i];
    slot.Time = 0;
    slot.Wait = 0;
    // A key with command 2 marks where its layer starts; with several, the last one wins.
    for (const TABMPKey& key : layers[i]->Keys)
      if (key.Command == 2) slot.Time = key.Time;
  }
}

int32_t TAnimationBmp::FindMotion(std::string_view name) const {
  for (int32_t i = 0; i < MotionCount(); ++i)
    if (SameText(data_->Motions[i]->MotionName, name)) return i;
  return -1;
}

// The caller's string is unchanged for an index out of range.
void TAnimationBmp::GetMotionName(int32_t index, std::string& name) const {
  if (index >= 0 && index < MotionCount()) name = data_->Motions[index]->MotionName;
}

// LastKey is kept, so moving the clock within the key it last stood on does not fire that key's
// one-time commands again.
void TAnimationBmp::SetLayerTime(int32_t layer, int32_t ms) {
  if (layer < 0 || layer >= std::max<int32_t>(64, static_cast<int32_t>(slots_.size()))) return;
  if (static_cast<size_t>(layer) >= slots_.size()) slots_.resize(static_cast<size_t>(layer) + 1);
  slots_[layer].Time = ms;
  slots_[layer].Wait = 0;
}

void TAnimationBmp::SetLayerWait(int32_t layer, int32_t ms) {
  if (layer >= 0 && static_cast<size_t>(layer) < slots_.size()) slots_[layer].Wait = ms;
}

int32_t TAnimationBmp::GetLayerTime(int32_t layer) const {
  return layer >= 0 && static_cast<size_t>(layer) < slots_.size() ? slots_[layer].Time : 0;
}

int32_t TAnimationBmp::GetLayerWait(int32_t layer) const {
  return layer >= 0 && static_cast<size_t>(layer) < slots_.size() ? slots_[layer].Wait : 0;
}

// Takes effect when the next key sound starts; one already playing keeps its volume.
void TAnimationBmp::SetVolume(int32_t volume) {
  keySoundVolume_ = std::clamp(volume, 0, 255);
}

// 120 ms run as steps of 50, 50 and 20. A step acts only on the key its clock lands on, so short
// steps limit how many keys can be passed over. Zero or negative time only rebuilds the hit
// rectangles.
void TAnimationBmp::Update(int32_t elapsedMs) {
  for (int32_t remaining = elapsedMs; remaining > 0; remaining -= kStepMs)
    StepLayers(std::min(remaining, kStepMs));
  // DrawFrame only appends to the hit stack, so it must be emptied first. The null sink is allowed
  // because hit mode never calls it.
  HitStack.Clear();
  DrawFrame(nullptr, 0, 0, 0, 255, true);
}

void TAnimationBmp::StepLayers(int32_t ms) {
  TABMPMotion10* motion = CurrentMotion();
  if (!motion) return;
  const auto& layers = motion->Layers;
  if (slots_.size() < layers.size()) slots_.resize(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    const TABMPLayer10& layer = *layers[i];
    TLayerSlot& slot = slots_[i];
    int32_t lastTime;
    // A layer without keys has nothing to play and counts as finished.
    if (!layer.LastKeyTime(lastTime) || slot.Time == lastTime) continue;
    // A wait ending inside the step gives the rest to the clock: a wait of 30 in a step of 50
    // advances it by 20.
    if (slot.Wait > ms) {
      slot.Wait -= ms;
    } else {
      slot.Time = Saturate(int64_t{slot.Time} + ms - slot.Wait);
      slot.Wait = 0;
    }
    // Stopping exactly on the last key matters, since the end of a layer is recognised by equal
    // times, here and in IsFinished.
    slot.Time = std::min(slot.Time, lastTime);
    const int32_t k = layer.KeyIndexAt(slot.Time);
    if (k < 0) continue;
    const TABMPKey& key = layer.Keys[k];
    // The time already spent past the key is carried over a jump so loops keep their pace: a jump
    // key at 1000 reached at 1020 with a target at 200 continues at 220.
    const int32_t overflow = Saturate(int64_t{slot.Time} - key.Time);
    const int32_t p1 = key.Param[0];
    // Jumps name a key of the fixed array; a target past it is ignored.
    auto jump = [&] {
      if (p1 < TABMPLayer10::kMaxKeys)
        slot.Time = Saturate(int64_t{layer.Keys[p1].Time} + overflow);
    };
    // These commands act on each step that lands in the key, not just on entry, so command 4 keeps
    // testing the voice level while the clock is within its key.
    switch (key.Command) {
      case 1:
        jump();
        break;
      case 4:
        if (GetVoiceLevel() > 32) jump();
        break;
      case 5:
        SetMotion(p1);
        for (TLayerSlot& s : slots_) s.Time = Saturate(int64_t{s.Time} + overflow);
        // The remaining layers and clocks now belong to another motion, so the loop must end here.
        // Leaving previousMotion_ at -1 lets the new motion's first keys fire on the next step.
        return;
      case 7:
        // Layers later in this loop then count as finished and are skipped, so the commands on
        // their last keys do not run.
        for (size_t j = 0; j < layers.size(); ++j) {
          int32_t end;
          if (layers[j]->LastKeyTime(end)) slots_[j].Time = end;
        }
        break;
      default:
        break;
    }
    // One-time commands fire on entering a key. k was taken before any jump, so LastKey records
    // the jumping key and the target counts as entered on the next step. Waits set here start with
    // that step; commands 3 and 6 count in seconds, 9 and 10 in 10 ms units, so a parameter of 25
    // for command 10 waits 250 ms.
    if (motion_ != previousMotion_ || k != slot.LastKey) {
      switch (key.Command) {
        case 3:
          slot.Wait = TableRandom(p1 * 1000);
          break;
        case 6:
          slot.Wait = p1 * 1000;
          break;
        case 8:
          PlayKeySound(p1, key.Param[1] == 0 ? 255 : key.Param[1], key.Param[2] != 0);
          break;
        case 9:
          slot.Wait = TableRandom(p1 * 10);
          break;
        case 10:
          slot.Wait = p1 * 10;
          break;
        case 11:
          StopKeySound();
          break;
        default:
          break;
      }
    }
    slot.LastKey = k;
  }
  // Updated only after the loop, so all layers see the change of motion during the first step.
  previousMotion_ = motion_;
}

// Layers without keys are ignored, so a motion with none that has keys is finished at once.
bool TAnimationBmp::IsFinished() const {
  const TABMPMotion10* motion = CurrentMotion();
  if (!motion) return true;
  for (size_t i = 0; i < motion->Layers.size(); ++i) {
    int32_t lastTime;
    if (!motion->Layers[i]->LastKeyTime(lastTime)) continue;
    if (GetLayerTime(static_cast<int32_t>(i)) != lastTime) return false;
  }
  return true;
}

int32_t TAnimationBmp::GetVoiceLevel() const {
  if (!soundFront_) return 0;
  return std::clamp(RoundSaturated(soundFront_->VoiceLevel(voiceTrack_) * 255), 0, 255);
}

// Both volumes are fractions of 255: 128 with a key volume of 128 plays at 64. The null test on
// the sound comes before its entry is indexed for the name.
void TAnimationBmp::PlayKeySound(int32_t index, int32_t volume, bool loop) {
  if (!soundFront_) return;
  const TMemoryStream* pcm = SoundAt(index);
  if (!pcm) return;
  soundFront_->LoadEffectFromMemory(effectSlot_, *pcm,
                                    GetName() + sound_->Entries[index]->StoredName, 2, false);
  soundFront_->SetEffectVolume(effectSlot_, keySoundVolume_ * volume / 255);
  soundFront_->PlayEffect(effectSlot_, loop);
}

void TAnimationBmp::StopKeySound() {
  if (soundFront_) soundFront_->StopEffect(effectSlot_);
}

bool TAnimationBmp::ComputeLayerCell(const TABMPLayer10& layer, int32_t time, bool hitMode,
                                     TABMPCell& cell) {
  // Push and pop layers are evaluated even before their first key, in hit mode too, so that pushes
  // and pops stay paired and children keep their parent's offset. Before its first key a push
  // layer has alpha 0, which hides its children.
  if (layer.Mode == kLayerPush || layer.Mode == kLayerPop) {
    cell = layer.ComputeCell(time);
  } else {
    const int32_t k = layer.KeyIndexAt(time);
    if (k < 0 || layer.Keys[k].DrawType == kDrawNothing) return false;
    if (hitMode && layer.Keys[k].DrawType != kDrawHitRect) return false;
    cell = layer.ComputeCell(time);
  }
  if (layer.Mode == kLayerPush)
    keyStack_.Push(cell);
  else if (layer.Mode == kLayerPop)
    keyStack_.Pop(cell);
  else
    keyStack_.ApplyTop(cell);
  return true;
}

void TAnimationBmp::DrawFrame(const std::function<void(const TFrameCell&)>& sink, float x, float y,
                              float depth, int32_t opacity, bool hitMode,
                              int32_t messageAlpha) {
  // The stack lives only for one pass; parents left unpopped must not reach the next one.
  keyStack_.Clear();
  TABMPMotion10* motion = CurrentMotion();
  if (!motion) return;
  const auto& layers = motion->Layers;
  if (slots_.size() < layers.size()) slots_.resize(layers.size());
  opacity = std::clamp(opacity, 0, 255);
  messageAlpha = std::clamp(messageAlpha, 0, 255);
  for (size_t i = 0; i < layers.size(); ++i) {
    const TABMPLayer10& layer = *layers[i];
    TFrameCell out;
    out.Layer = static_cast<int32_t>(i);
    TABMPCell& cell = out.Cell;
    if (!ComputeLayerCell(layer, slots_[i].Time, hitMode, cell)) continue;
    // The caller's offset and opacity are applied after the key stack has stored its copy. Applied
    // earlier, they would count once for each level of nesting.
    cell.Dest[0] += x;
    cell.Dest[2] += x;
    cell.Dest[1] += y;
    cell.Dest[3] += y;
    cell.Depth += depth;
    cell.Alpha = cell.Alpha * opacity / 255;
    if (cell.DrawType == kDrawNothing) continue;
    // The rounded depth serves as the rectangle's id, so the depth argument shifts the ids as
    // well.
    if (hitMode) {
      if (cell.DrawType == kDrawHitRect)
        HitStack.Push(RoundSaturated(cell.Dest[0]), RoundSaturated(cell.Dest[1]),
                      RoundSaturated(cell.Dest[2]), RoundSaturated(cell.Dest[3]),
                      RoundSaturated(cell.Depth));
      continue;
    }
    if (cell.DrawType == kDrawHitRect) continue;
    out.Image = ImageAt(cell.ImageIndex);
    if (!layer.LayerName.empty() && layer.LayerName[0] == '*') {
      // The name must begin with "*", but the markers may stand anywhere in it and in any letter
      // case.
      const std::string name = SjisLowerCase(layer.LayerName);
      // The product first: an opacity below 255 fades the layer instead of hiding it.
      if (name.find("*message") != std::string::npos) cell.Alpha = cell.Alpha * messageAlpha / 255;
      if (name.find("*mesalpha") != std::string::npos) cell.Alpha = cell.Alpha * messageAlpha / 255;
      // While the message window is off, the layer keeps its own picture.
      if (name.find("*messurface") != std::string::npos && messageWindow_)
        out.Image = messageSurface_;
    }
    if (sink) sink(out);
  }
}

}  // namespace vek
