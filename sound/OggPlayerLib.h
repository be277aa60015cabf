// The track mixer: sums the next half of up to eight decoders into one buffer used
// as two halves. The mix lock keeps the slots still while a half is mixed; the
// decoders take their own locks inside, always after it.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sound/OggDataLib.h"

namespace vek {

class TOggPlayer {
 public:
  static constexpr int32_t kMaxTracks = 8;

  TOggPlayer(int32_t bufferSize, int32_t trackCount);
  void Reset();

  void SetTrack(int32_t track, TOggData* decoder);  // not owned; null empties the slot
  void ClearTrack(int32_t track) { SetTrack(track, nullptr); }
  void SwapTracks(int32_t a, int32_t b);
  TOggData* Track(int32_t track) const;  // main thread

  void MixNextHalf();
  const uint8_t* GetMixBuffer() const { return buffer_.data() + currentOffset_; }
  int32_t HalfSize() const { return static_cast<int32_t>(buffer_.size()) / 2; }

  void PlayTrack(int32_t track, bool loop);
  void StopTrack(int32_t track);
  void PauseTrack(int32_t track);
  void SeekTrack(int32_t track, float seconds);
  void FadeTrackVolume(int32_t track, float seconds, float volume);
  void SetTrackScale(int32_t track, float scale);
  void SetMasterGain(float gain);
  float GetTrackVolume(int32_t track) const;
  float GetTrackPosition(int32_t track) const;
  float GetTrackPlayTime(int32_t track) const;
  uint8_t GetTrackState(int32_t track) const;
  uint8_t GetTrackLastState(int32_t track) const;
  float GetTrackLevel(int32_t track, int32_t channel) const;
  void SkipTrackSilence(int32_t track, int32_t threshold);
  float GetTrackBandGain(int32_t track, int32_t band) const;
  void SetTrackBandGain(int32_t track, int32_t band, float gain);
  void FadeTrackBandGain(int32_t track, int32_t band, float gain, float seconds);
  void SetTrackEq4(int32_t track, const std::array<float, 4>& values, float seconds);
  void SetTrackEq8(int32_t track, const std::array<float, 8>& values, float seconds);
  void SetTrackEq16(int32_t track, const std::array<float, 16>& values, float seconds);

 private:
  std::mutex mixLock_;
  int32_t trackCount_;
  std::array<TOggData*, kMaxTracks> slots_{};
  int32_t masterVolume_ = 255;
  std::vector<uint8_t> buffer_;
  int32_t currentOffset_ = 0, previousOffset_ = 0;
};

}  // namespace vek
