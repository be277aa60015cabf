// What animations need of the sound layer: the effect channels and voice level of the
// sound front end, and the cache of decoded sounds that embedded sound files go through.
// Imaging and sound sit side by side, so the interface lives below both; the sound layer
// implements it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uCache.h"
#include "foundation/uStreams.h"

namespace vek {

class IAnimationSound {
 public:
  virtual ~IAnimationSound() = default;
  // Fills an effect slot from 44100 Hz 16-bit stereo PCM; unless forced, a slot that
  // already holds a sound of this name keeps it.
  virtual bool LoadEffectFromMemory(int32_t slot, const TMemoryStream& pcm, const std::string& name,
                                    int32_t category, bool force) = 0;
  virtual void SetEffectVolume(int32_t slot, int32_t volume) = 0;
  virtual void PlayEffect(int32_t slot, bool loop) = 0;
  virtual void StopEffect(int32_t slot) = 0;
  // Loudness of a streamed track over both channels, 0.0 to 1.0.
  virtual float VoiceLevel(int32_t track) = 0;
};

// The sound front end as screen objects see it: the animation's channels plus the
// counts that the default channels and the saved channel numbers are checked against.
class IImageSound : public IAnimationSound {
 public:
  virtual int32_t TrackCount() const = 0;
  virtual int32_t SlotCount() const = 0;

  // A message window's voice on a streamed track: loaded with the speaker's actor as the
  // option, played once, and faded out when the same speaker's next page starts. A front
  // end without tracks keeps these defaults and plays no voices.
  // False when the file is found nowhere or does not decode; never throws.
  virtual bool LoadTrack(int32_t /*track*/, std::string_view /*name*/, int32_t /*category*/,
                         bool /*force*/, int32_t /*option*/) {
    return false;
  }
  virtual void PlayTrack(int32_t /*track*/, bool /*loop*/) {}
  virtual void StopTrack(int32_t /*track*/) {}
  virtual void FadeTrackVolume(int32_t /*track*/, int32_t /*volume*/, int32_t /*ms*/) {}
  virtual void SeekTrack(int32_t /*track*/, int32_t /*ms*/) {}
  virtual void SkipTrackSilence(int32_t /*track*/, int32_t /*threshold*/) {}
  virtual bool TrackPlaying(int32_t /*track*/) const { return false; }
  // The category and load option of the track's record.
  virtual int32_t TrackCategory(int32_t /*track*/) const { return 0; }
  virtual int32_t TrackOption(int32_t /*track*/) const { return 0; }
};

// Decoded sounds by name: PCM memory streams. The key's extension picks the decoder
// (".wav", ".ogg").
using TWaveDataCache = TCache<TMemoryStream>;

// The process-wide decoded-sound cache, installed (not owned) by the sound layer; null
// when none is installed, and embedded sounds then stay empty.
void SetWaveDataManager(TWaveDataCache* cache);
TWaveDataCache* WaveDataManager();

}  // namespace vek
