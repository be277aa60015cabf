// One Ogg Vorbis stream held in memory, decoded into the engine's sound format
// (44100 Hz, signed 16-bit, stereo: 4 bytes a frame, 176400 a second) and shaped on
// the way by its loop points, a volume ramp and two gains.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"
#include "foundation/uStringList.h"
#include "sound/OggEqualiser.h"
#include "sound/uAGC.h"

namespace vek {

struct TVorbisFileState;

// Raised when a stream is not a readable Ogg Vorbis stream.
class EOggError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t kOggBytesPerSecond = 176400;
inline constexpr int32_t kOggVolumeOne = 722534400;  // 44100 * 16384

class TOggData {
 public:
  struct TLoopPoint {
    double jumpTo = 0;   // seconds
    double trigger = 0;  // seconds
    int32_t count = 0;   // -1 endless, 0 never, n at most n jumps
    // The landing frame of a tag given in samples: a time seek truncates the
    // seconds and would land a frame early for many sample positions.
    int64_t jumpFrame = -1;
  };

  explicit TOggData(int32_t ringSize);
  ~TOggData();
  TOggData(const TOggData&) = delete;
  TOggData& operator=(const TOggData&) = delete;

  // False only without a stream. Throws EOggError (the stream freed, the decoder
  // closed) when the data cannot be read. Elsewhere the decoder's own errors are
  // swallowed where they happen; any other error (out of memory, a logic error)
  // passes to the caller.
  bool OpenStream(std::unique_ptr<TMemoryStream> stream);
  void Close();

  void Play(bool loop);
  void Stop();
  void ClearPlayFlags();  // a pause: the position stays
  void Seek(float seconds);
  float GetPosition();

  void SetVolume(float v) { FadeVolume(0, v); }
  void FadeVolume(float seconds, float v);
  float GetVolume();
  float GetTargetVolume();
  void SetMasterGain(float x);
  void SetScale(float x);

  uint8_t GetState();
  uint8_t GetLastState();
  float GetPlayTime();
  float GetLevel(int channel);
  void SkipSilence(int32_t threshold);

  int32_t FillNextHalf();
  uint8_t* GetHalfBuffer();
  int32_t Render(uint8_t* buffer, int32_t bytes);
  int32_t PlayOffset();  // -1 when the render is too long ago

  // The milliseconds of the multimedia timer: the engine's clock unless a clock of
  // the decoder's own is set here.
  void SetClock(std::function<uint32_t()> clock);

  // Band gains of the equaliser (256 bands, 1.0 leaves a band as it is) and the
  // automatic gain stage; both act inside the render.
  void SetBandGain(int32_t band, float gain);
  void FadeBandGain(int32_t band, float gain, float seconds);
  float GetBandGain(int32_t band);
  float GetBandTarget(int32_t band);
  void SetEq4(const std::array<float, 4>& values, float seconds);
  void SetEq8(const std::array<float, 8>& values, float seconds);
  void SetEq16(const std::array<float, 16>& values, float seconds);
  bool EqualiserActive();
  void SetAGC(int32_t target, int32_t floor, float step, float initialGain);
  void SetAGCLevel(float level);  // 0..1; 0 passes every sample

  // Written only by OpenStream and Close, on the main thread.
  const TStringList& Comments() const { return comments_; }
  const TLoopPoint& LoopPoint(int slot) const { return loops_[static_cast<size_t>(slot)]; }
  int32_t Channels() const;
  int32_t Rate() const;
  int64_t TotalSamples() const;
  float TotalTime() const;
  int64_t TotalBytes() const;
  int32_t RingSize() const { return static_cast<int32_t>(ring_.size()); }  // fixed at creation

 private:
  // The ...Locked helpers expect lock_ to be held by the caller.
  void CloseLocked();
  void StopLocked();
  uint8_t StateLocked() const;
  int32_t PlayOffsetLocked();
  void ReadLoopTags();
  int32_t ReadConverted(uint8_t* out, int32_t bytes);
  int32_t Decode(uint8_t* buffer, int32_t bytes);
  int32_t RenderLocked(uint8_t* buffer, int32_t bytes);
  void ApplyVolume(uint8_t* buffer, int32_t bytes);
  // Stages that shape a rendered span in place; both pass it through unchanged
  // while the band gains are flat and the gain level is 0.
  void ApplyEqualiser(uint8_t* buffer, int32_t bytes);
  void ApplyAGC(uint8_t* buffer, int32_t bytes);
  void SeekLibrary(double seconds);
  double DecodePosition();  // of the next output byte, in seconds
  uint32_t Now() const;

  // Every call into the decoding library for this stream, and every field the
  // render and the main thread share, is under this lock.
  mutable std::mutex lock_;
  bool loaded_ = false, playing_ = false, looping_ = false;
  uint8_t lastState_ = 0;

  TVorbisFileState* vf_ = nullptr;  // the decoder state block
  bool streamOpen_ = false;         // the library holds (and will free) a stream

  std::vector<uint8_t> ring_;
  int32_t currentOffset_ = 0, previousOffset_ = 0;
  uint32_t renderTime_ = 0;
  std::function<uint32_t()> clock_;

  std::array<TLoopPoint, 16> loops_{};
  std::array<int32_t, 16> loopCounters_{};

  std::array<uint8_t, 4096> scratch_{};
  // The rest of a source frame whose expansion did not fit the last request.
  std::array<uint8_t, 8> carry_{};
  int32_t carryLen_ = 0, carryPos_ = 0;

  int32_t currentVolume_ = kOggVolumeOne, targetVolume_ = kOggVolumeOne, volumeStep_ = 0;
  int32_t masterGain_ = 255, scale_ = 255;
  TOggEqualiser equaliser_;  // its overlap history survives a close
  TAGC agc_;

  int32_t channels_ = 0, rate_ = 0;
  int64_t totalSamples_ = 0;
  float totalTime_ = 0;
  int64_t totalBytes_ = 0;
  TStringList comments_;
};

// The whole sound as engine-format PCM, at least 32768 bytes and a multiple of
// 1024, silent after the sound; null without a stream. Throws EOggError for
// unreadable data and for a stream that claims more than ten minutes.
std::unique_ptr<TMemoryStream> DecodeOggToPCM(TStream* stream);
void ClearPCMStream(TMemoryStream& stream);

}  // namespace vek
