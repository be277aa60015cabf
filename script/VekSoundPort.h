// The interpreter's sound port over the engine's sound front end.
#pragma once
#include "script/VekScriptPorts.h"
#include "sound/uSoundLib.h"

namespace vek {

class TVekSoundPort : public IVekScriptSound {
 public:
  static constexpr int32_t kVoiceCategory = 1;

  explicit TVekSoundPort(TSound& sound) : sound_(sound) {}
  int32_t TrackCount() const override { return sound_.TrackCount(); }
  int32_t ChannelCount() const override { return sound_.SlotCount(); }
  void ResetTracks() override { sound_.Tracks().ResetAll(); }
  void ClearChannels() override { sound_.Effects().ClearAll(); }
  void ApplyDeferred() override { sound_.ApplyDeferred(); }
  // Auto mode does not turn the page over a voice that still speaks.
  bool IsVoicePlaying() const override {
    TSSound& tracks = sound_.Tracks();
    for (int32_t i = 0; i < sound_.TrackCount(); ++i)
      if (tracks.Record(i).category == kVoiceCategory && tracks.GetTrackState(i) >= 2) return true;
    return false;
  }
  TSound* Target() override { return &sound_; }

 private:
  TSound& sound_;
};

}  // namespace vek
