// The sound front end: effect slots each playing one whole decoded sound on a
// channel of its own, and eight streamed tracks mixed into the streaming wave on the
// last channel. Both halves keep a saved record per slot or track, apply category
// volumes, and record requests instead of running them while a scene skip defers
// loading.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AnimationSound.h"
#include "foundation/uStreams.h"
#include "platform/SoundDevice.h"
#include "sound/OggDataLib.h"
#include "sound/OggPlayerLib.h"

namespace vek {

class TSerializer;

// One track as saved with a game: 1189 bytes, little-endian, no padding.
struct TStreamTrackState {
  static constexpr size_t kSize = 1189;
  std::string fileName;  // at most 127 bytes are kept
  int32_t volume = 0;    // target of the last volume change, 0..255
  int32_t fadeTime = 0;  // ms
  int32_t silenceThreshold = 0;
  int32_t seekPosition = 0;  // ms
  uint8_t state = 0;         // 0 empty, 1 loaded, 2 playing once, 3 playing looped
  std::array<float, 256> bandGains;
  int32_t category = 0;
  int32_t option = 0;  // the speaker's actor for voices
  float position = 0;  // seconds, at the last save

  TStreamTrackState() { bandGains.fill(1.0f); }
  void Serialize(TSerializer& io);  // both directions, in file order
  void Write(TStream& stream) const;
  // Throws EStreamError on a short stream, the record unchanged.
  void Read(TStream& stream);
};

class TSSound {
 public:
  static constexpr int32_t kTrackCount = 8;

  // The stream length is raised to 16384 and cut to whole frames in each half.
  TSSound(TSoundDevice* device, int32_t streamLength, int32_t trackCount = kTrackCount);
  ~TSSound();  // stops the stream; a notification in flight finishes first
  TSSound(const TSSound&) = delete;
  TSSound& operator=(const TSSound&) = delete;

  // False when the file is found nowhere or is not a readable Ogg Vorbis stream.
  bool LoadTrack(int32_t track, std::string_view name, int32_t category, bool force,
                 int32_t option);
  void PlayTrack(int32_t track, bool loop);
  void StopTrack(int32_t track);
  void PauseTrack(int32_t track);
  void FadeTrackVolume(int32_t track, int32_t volume, int32_t time);  // 0..255, ms
  void SeekTrack(int32_t track, int32_t time);                        // ms
  void SkipTrackSilence(int32_t track, int32_t threshold);
  void SetTrackCategory(int32_t track, int32_t category);
  void SetTrackScale(int32_t track, int32_t value);  // 0..255
  void SetScaleAll(int32_t value);
  void ApplyCategoryVolumes();
  void SetTrackEq4(int32_t track, const std::array<int32_t, 4>& values, int32_t time);
  void SetTrackEq8(int32_t track, const std::array<int32_t, 8>& values, int32_t time);
  void SetTrackEq16(int32_t track, const std::array<int32_t, 16>& values, int32_t time);

  std::string GetTrackName(int32_t track) const;
  uint8_t GetTrackState(int32_t track) const;
  uint8_t GetTrackLastState(int32_t track) const;
  int32_t GetTrackVolume(int32_t track) const;
  float GetTrackLevel(int32_t track, int32_t channel) const;
  float GetTrackPlayTime(int32_t track) const;
  float GetTrackLength(int32_t track) const;

  void SwapTracks(int32_t a, int32_t b);
  void ResetTrack(int32_t track);
  void ResetAll();
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }

  void SaveState(TStream& stream);
  void LoadState(TStream& stream);
  void ApplyDeferred();

  // The streaming wave's notification: mixes the next half into the part to refill.
  void OnStreamNotify(TSoundWave& wave, int32_t channel, int32_t bytes, int32_t offset);

  // 0..255 by category; an index outside 0..255 reads as 255.
  std::array<int32_t, 256> CategoryVolumes;
  int32_t CategoryVolume(int32_t category) const;

  int32_t StreamLength() const { return streamLength_; }
  int32_t StreamChannel() const { return streamChannel_; }
  TOggPlayer& Player() { return *player_; }
  TOggData* Decoder(int32_t track) const;
  const TStreamTrackState& Record(int32_t track) const;

 private:
  struct TRequest {
    std::string name;
    uint8_t state = 0;  // 0 none, 1 stop, 2 play once, 3 play looped
    int32_t category = 0, option = 0, volume = 255;
  };
  bool Valid(int32_t track) const { return track >= 0 && track < trackCount_; }
  void ApplyCategoryScale(int32_t track);

  TSoundDevice* device_;
  int32_t streamLength_;
  int32_t trackCount_;
  int32_t streamChannel_;
  std::array<std::unique_ptr<TOggData>, kTrackCount> decoders_;
  std::unique_ptr<TOggPlayer> player_;
  std::unique_ptr<TSoundWave> wave_;
  std::atomic<bool> enabled_{false};
  std::array<TStreamTrackState, kTrackCount> records_;
  std::array<TRequest, kTrackCount> requests_;
};

// One effect slot as saved with a game: 142 bytes, little-endian, no padding.
struct TEffectSlotState {
  static constexpr size_t kSize = 142;
  std::string fileName;  // at most 127 bytes are kept
  int32_t volume = 0;    // 0..255
  uint8_t state = 0;     // at the last save: 0 empty, 1 stopped, 2 playing once, 3 looped
  int32_t category = 0;
  int32_t option = 0;
  uint8_t fromMemory = 0;  // filled from PCM in memory (an animation's sound)

  void Serialize(TSerializer& io);  // both directions, in file order
  void Write(TStream& stream) const;
  // Throws EStreamError on a short stream, the record unchanged.
  void Read(TStream& stream);
};

class TDSound {
 public:
  explicit TDSound(TSoundDevice* device);
  ~TDSound();
  TDSound(const TDSound&) = delete;
  TDSound& operator=(const TDSound&) = delete;

  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }

  // False when the file is found nowhere (the slot unchanged) or cannot be decoded
  // (the slot cleared).
  bool Load(int32_t slot, std::string_view name, int32_t category, bool force, int32_t option);
  bool LoadFromMemory(int32_t slot, const TMemoryStream* pcm, std::string_view name,
                      int32_t category, bool force);
  void Play(int32_t slot, bool loop);
  void Stop(int32_t slot);
  void SetVolume(int32_t slot, int32_t volume);  // 0..255, heard from the next play
  int32_t GetVolume(int32_t slot) const;
  std::string GetName(int32_t slot) const;
  uint8_t GetState(int32_t slot) const;
  void Clear(int32_t slot);
  void ClearAll();
  void SetSlotScale(int32_t slot, int32_t scale);
  void SetScaleAll(int32_t scale);
  void ApplyCategoryVolumes();
  void SetEnabled(bool enabled);
  void SwapSlots(int32_t a, int32_t b);

  void SaveState(TStream& stream);  // empties the slots filled from memory
  void LoadState(TStream& stream);
  void ApplyDeferred();

  // 0..255 by category; an index outside 0..255 reads as 255.
  std::array<int32_t, 256> CategoryVolumes;
  int32_t CategoryVolume(int32_t category) const;
  const TEffectSlotState& Record(int32_t slot) const;
  int32_t Scale(int32_t slot) const;

 private:
  struct TRequest {
    std::string name;
    uint8_t state = 0;
    int32_t category = 0, option = 0, volume = 255;
  };
  struct TSlot {
    std::unique_ptr<TSoundWave> wave;
    int32_t scale = 255;
    uint32_t lastPlay = 0;
    bool played = false;  // since the last load
    TEffectSlotState record;
    TRequest request;
  };
  bool Valid(int32_t slot) const { return slot >= 0 && slot < SlotCount(); }
  void Attach(int32_t slot, std::unique_ptr<TSoundWave> wave);

  TSoundDevice* device_;
  std::vector<TSlot> slots_;
};

// The one sound object: the effect slots and the streamed tracks, and what they share.
class TSound : public IImageSound {
 public:
  TSound(TSoundDevice* device, int32_t streamLength);
  ~TSound() override;  // the effect slots go first

  TDSound& Effects() { return *dsound_; }
  TSSound& Tracks() { return *ssound_; }

  void SetEnabled(bool enabled);
  void SetCategoryVolume(int32_t category, int32_t volume);  // both copies
  void ApplyCategoryVolumes();
  void SaveState(TStream& stream);
  void LoadState(TStream& stream);
  void ApplyDeferred();

  // What animations ask of the sound: their embedded sounds and the voice level.
  bool LoadEffectFromMemory(int32_t slot, const TMemoryStream& pcm, const std::string& name,
                            int32_t category, bool force) override;
  void SetEffectVolume(int32_t slot, int32_t volume) override { dsound_->SetVolume(slot, volume); }
  void PlayEffect(int32_t slot, bool loop) override { dsound_->Play(slot, loop); }
  void StopEffect(int32_t slot) override { dsound_->Stop(slot); }
  float VoiceLevel(int32_t track) override { return ssound_->GetTrackLevel(track, 2); }
  int32_t TrackCount() const override { return TSSound::kTrackCount; }
  int32_t SlotCount() const override { return dsound_->SlotCount(); }

  // What message windows ask of the tracks for their voices.
  bool LoadTrack(int32_t track, std::string_view name, int32_t category, bool force,
                 int32_t option) override;
  void PlayTrack(int32_t track, bool loop) override { ssound_->PlayTrack(track, loop); }
  void StopTrack(int32_t track) override { ssound_->StopTrack(track); }
  void FadeTrackVolume(int32_t track, int32_t volume, int32_t ms) override {
    ssound_->FadeTrackVolume(track, volume, ms);
  }
  void SeekTrack(int32_t track, int32_t ms) override { ssound_->SeekTrack(track, ms); }
  void SkipTrackSilence(int32_t track, int32_t threshold) override {
    ssound_->SkipTrackSilence(track, threshold);
  }
  bool TrackPlaying(int32_t track) const override { return ssound_->GetTrackState(track) >= 2; }
  int32_t TrackCategory(int32_t track) const override { return ssound_->Record(track).category; }
  int32_t TrackOption(int32_t track) const override { return ssound_->Record(track).option; }

 private:
  std::unique_ptr<TDSound> dsound_;
  std::unique_ptr<TSSound> ssound_;
};

}  // namespace vek
