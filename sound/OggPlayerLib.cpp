/*
 * Mixes the decoders attached to the tracks into a buffer of two halves, one half per MixNextHalf
 * call. Slots hold plain pointers, and Reset forgets them without freeing anything. mixLock_ keeps
 * slot changes out of a running mix; the per-track calls read the slots without it, so they must
 * not overlap a slot change on another thread.
 */
#include "sound/OggPlayerLib.h"

#include <algorithm>
#include <cstring>

namespace vek {

// The size is rounded down to a multiple of 8, with 8 as the least: 1003 bytes become 1000, two
// halves of 125 frames.
TOggPlayer::TOggPlayer(int32_t bufferSize, int32_t trackCount)
    : trackCount_(std::clamp(trackCount, 0, kMaxTracks)),
      // Each half holds whole frames.
      buffer_(static_cast<size_t>(std::max(bufferSize, 8) / 8 * 8)) {
  Reset();
}

void TOggPlayer::Reset() {
  std::lock_guard guard(mixLock_);
  slots_.fill(nullptr);
  masterVolume_ = 255;
  std::fill(buffer_.begin(), buffer_.end(), 0);
}

TOggData* TOggPlayer::Track(int32_t track) const {
  return track >= 0 && track < trackCount_ ? slots_[static_cast<size_t>(track)] : nullptr;
}

void TOggPlayer::SetTrack(int32_t track, TOggData* decoder) {
  if (track < 0 || track >= trackCount_) return;
  std::lock_guard guard(mixLock_);
  // A decoder may sit in one slot only; in two, each mix would ask it for two halves and its sound
  // would run ahead. Null just empties the given slot.
  if (decoder)
    for (TOggData*& slot : slots_)
      if (slot == decoder) slot = nullptr;
  slots_[static_cast<size_t>(track)] = decoder;
}

void TOggPlayer::SwapTracks(int32_t a, int32_t b) {
  if (a < 0 || a >= trackCount_ || b < 0 || b >= trackCount_) return;
  std::lock_guard guard(mixLock_);
  std::swap(slots_[static_cast<size_t>(a)], slots_[static_cast<size_t>(b)]);
}

void TOggPlayer::MixNextHalf() {
  const int32_t half = HalfSize();
  previousOffset_ = currentOffset_;
  currentOffset_ = currentOffset_ != 0 ? 0 : half;
  uint8_t* out = buffer_.data() + currentOffset_;

  // Held to the end of the mix because sources points at the decoders' data. Once SetTrack has
  // emptied a slot, no mix still reads that decoder.
  std::lock_guard guard(mixLock_);
  std::array<const uint8_t*, kMaxTracks> sources{};
  size_t count = 0;
  for (int32_t i = 0; i < trackCount_; ++i) {
    TOggData* d = slots_[static_cast<size_t>(i)];
    // A decoder whose ring differs from ours would be read past its half.
    if (d && d->RingSize() / 2 >= half && d->FillNextHalf() > 0)
      sources[count++] = d->GetHalfBuffer();
  }
  // The half still holds an earlier mix, so silence has to be written.
  if (count == 0) {
    std::memset(out, 0, static_cast<size_t>(half));
    return;
  }
  const int32_t master = masterVolume_;
  for (int32_t i = 0; i < half; i += 2) {
    int32_t sum = 0;
    for (size_t s = 0; s < count; ++s) {
      int16_t v;
      std::memcpy(&v, sources[s] + i, 2);
      sum += v;
    }
    // Clamped after scaling, so a lower master can bring a loud sum back into range: two samples
    // of 20000 clip to 32767 at master 255 but give 20078 at 128.
    const auto mixed = static_cast<int16_t>(std::clamp((master * sum) / 255, -32767, 32767));
    std::memcpy(out + i, &mixed, 2);
  }
}

// Declares d for the rest of the method, or returns result when the track is out of range or
// empty; void methods pass nothing.
#define VEK_WITH_TRACK(result) \
  TOggData* d = Track(track);  \
  if (!d) return result

void TOggPlayer::PlayTrack(int32_t track, bool loop) {
  VEK_WITH_TRACK();
  d->Play(loop);
}
void TOggPlayer::StopTrack(int32_t track) {
  VEK_WITH_TRACK();
  d->Stop();
}
void TOggPlayer::PauseTrack(int32_t track) {
  VEK_WITH_TRACK();
  d->ClearPlayFlags();
}
void TOggPlayer::SeekTrack(int32_t track, float seconds) {
  VEK_WITH_TRACK();
  d->Seek(seconds);
}
void TOggPlayer::FadeTrackVolume(int32_t track, float seconds, float volume) {
  VEK_WITH_TRACK();
  d->FadeVolume(seconds, volume);
}
void TOggPlayer::SetTrackScale(int32_t track, float scale) {
  VEK_WITH_TRACK();
  d->SetScale(scale);
}
// Reaches only the decoders attached now; one attached later keeps its own gain. masterVolume_ is
// separate and scales the finished sum.
void TOggPlayer::SetMasterGain(float gain) {
  for (int32_t i = 0; i < trackCount_; ++i)
    if (TOggData* d = slots_[static_cast<size_t>(i)]) d->SetMasterGain(gain);
}
// Reports where a fade is heading, not the level it has reached.
float TOggPlayer::GetTrackVolume(int32_t track) const {
  VEK_WITH_TRACK(1.0f);
  return d->GetTargetVolume();
}
float TOggPlayer::GetTrackPosition(int32_t track) const {
  VEK_WITH_TRACK(0.0f);
  return d->GetPosition();
}
float TOggPlayer::GetTrackPlayTime(int32_t track) const {
  VEK_WITH_TRACK(0.0f);
  return d->GetPlayTime();
}
uint8_t TOggPlayer::GetTrackState(int32_t track) const {
  VEK_WITH_TRACK(0);
  return d->GetState();
}
uint8_t TOggPlayer::GetTrackLastState(int32_t track) const {
  VEK_WITH_TRACK(0);
  return d->GetLastState();
}
float TOggPlayer::GetTrackLevel(int32_t track, int32_t channel) const {
  VEK_WITH_TRACK(0.0f);
  return d->GetLevel(channel);
}
void TOggPlayer::SkipTrackSilence(int32_t track, int32_t threshold) {
  VEK_WITH_TRACK();
  d->SkipSilence(threshold);
}
// A missing track reports 1.0, the gain that leaves a band unchanged.
float TOggPlayer::GetTrackBandGain(int32_t track, int32_t band) const {
  VEK_WITH_TRACK(1.0f);
  return d->GetBandGain(band);
}
void TOggPlayer::SetTrackBandGain(int32_t track, int32_t band, float gain) {
  VEK_WITH_TRACK();
  d->SetBandGain(band, gain);
}
void TOggPlayer::FadeTrackBandGain(int32_t track, int32_t band, float gain, float seconds) {
  VEK_WITH_TRACK();
  d->FadeBandGain(band, gain, seconds);
}
void TOggPlayer::SetTrackEq4(int32_t track, const std::array<float, 4>& values, float seconds) {
  VEK_WITH_TRACK();
  d->SetEq4(values, seconds);
}
void TOggPlayer::SetTrackEq8(int32_t track, const std::array<float, 8>& values, float seconds) {
  VEK_WITH_TRACK();
  d->SetEq8(values, seconds);
}
void TOggPlayer::SetTrackEq16(int32_t track, const std::array<float, 16>& values, float seconds) {
  VEK_WITH_TRACK();
  d->SetEq16(values, seconds);
}

#undef VEK_WITH_TRACK

}  // namespace vek
