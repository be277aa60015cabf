// The sound component: sixteen channels mixed into one output of 44100 Hz, signed
// 16-bit stereo. A channel plays a static wave (its own copy of the bytes) or the
// streaming wave, which is played in place and asks its owner, at each half, to
// refill the half just heard. Notifications run on a thread of ours (or, on the
// null device, on the thread that pumps it), never inside the output callback.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MoviePlayback.h"

namespace vek {

inline constexpr int32_t kSoundChannelCount = 16;
inline constexpr int32_t kSoundRate = 44100;
inline constexpr uint32_t kChannelPlaying = 1, kChannelLooping = 4;  // status bits

class TSoundDevice;

class TSoundWave {
 public:
  // wave, the channel it is attached to (-1 when none), bytes and offset to refill
  using TNotify =
      std::function<void(TSoundWave& wave, int32_t channel, int32_t bytes, int32_t offset)>;

  ~TSoundWave();  // detaches it, after a notification in flight has returned
  TSoundWave(const TSoundWave&) = delete;
  TSoundWave& operator=(const TSoundWave&) = delete;

  int32_t Size() const { return size_; }
  bool Streaming() const { return streaming_; }
  // Clipped to the wave; a channel already playing a static wave keeps its copy.
  void Write(int32_t offset, const void* data, int32_t bytes);
  void WriteSilence(int32_t offset, int32_t bytes);
  void SetOnNotify(TNotify notify);

 private:
  friend class TSoundDevice;
  TSoundWave(TSoundDevice* device, int32_t size, bool streaming);

  TSoundDevice* device_;
  int32_t size_;
  bool streaming_;
  std::shared_ptr<std::vector<uint8_t>> data_;  // under the device lock
  TNotify notify_;
};

class TSoundDevice {
 public:
  virtual ~TSoundDevice();
  TSoundDevice(const TSoundDevice&) = delete;
  TSoundDevice& operator=(const TSoundDevice&) = delete;

  int32_t ChannelCount() const { return kSoundChannelCount; }
  // Whole frames, at least one; engine format.
  std::unique_ptr<TSoundWave> CreateWave(int32_t bytes, bool streaming);

  // Null detaches. Attaching stops the channel first; detaching a streaming wave
  // waits for its notification in flight (unless called from inside it).
  void Attach(int32_t channel, TSoundWave* wave);
  int32_t ChannelOf(const TSoundWave* wave) const;  // -1 when unattached
  void Play(int32_t channel, int32_t position, bool loop);
  void Stop(int32_t channel);
  uint32_t Status(int32_t channel) const;
  int32_t Position(int32_t channel) const;                // play cursor in bytes
  void SetVolume(int32_t channel, int32_t hundredthsDb);  // 0 loudest, -10000 silent
  void SetPan(int32_t channel, int32_t pan);              // -10000 left .. 10000 right
  // Sound pulled into every mix beside the channels (a playing movie's); null removes
  // it, after a mix in progress has finished with it.
  void SetExtraSource(IMovieAudioSource* source);

  // The primary buffer always runs in the engine format; its format setter only
  // checks that this is what was asked for.
  bool SetPrimaryFormat(int32_t rate, int32_t bits, int32_t channels) const;
  uint32_t PrimaryStatus() const;
  void PlayPrimary();

 protected:
  TSoundDevice() = default;
  struct TNotice {
    TSoundWave* wave;
    int32_t bytes, offset;
  };
  // Mixes frames of every playing channel into out (interleaved, 2 per frame).
  // With stopAtNotice it returns early, right after a streaming wave's cursor
  // crossed a half, so the caller can refill before mixing on. Lock held.
  int32_t MixLocked(int16_t* out, int32_t frames, bool stopAtNotice);
  // Runs one queued notification on the calling thread; false when none was queued.
  bool DeliverOne(std::unique_lock<std::mutex>& lock);
  virtual void NoticeQueued() {}
  virtual void PrimaryStarted() {}

  mutable std::mutex lock_;
  std::condition_variable idle_;
  std::vector<TNotice> notices_;
  bool primaryPlaying_ = false;

 private:
  friend class TSoundWave;
  struct TChannel {
    TSoundWave* wave = nullptr;
    std::shared_ptr<std::vector<uint8_t>> data;  // a copy for static waves
    bool streaming = false, playing = false, looping = false;
    int32_t position = 0;
    int32_t volume = 0, pan = 0;
    float left = 1, right = 1;
  };
  void DetachLocked(std::unique_lock<std::mutex>& lock, TSoundWave* wave);
  TChannel* ChannelAt(int32_t channel);
  const TChannel* ChannelAt(int32_t channel) const;
  static void UpdateGains(TChannel& c);

  TChannel channels_[kSoundChannelCount];
  IMovieAudioSource* extra_ = nullptr;
  TSoundWave* inFlight_ = nullptr;
  std::thread::id deliveringThread_;
};

// For tests and headless runs: nothing plays until Pump mixes, and notifications
// run inside Pump. What was mixed can be kept in memory and written to a WAV file.
class TNullSoundDevice : public TSoundDevice {
 public:
  TNullSoundDevice() = default;
  ~TNullSoundDevice() override;

  void Pump(int32_t frames);
  // The frames of ms milliseconds of a virtual clock, the fractions carried over.
  void AdvanceMilliseconds(uint32_t ms);

  void SetCapture(bool on);
  std::vector<int16_t> TakeCaptured();
  // False when the file cannot be created. The first write that fails later (a full
  // disk) ends the capture, the file keeping what was written, and is told to
  // onWriteFailed once, outside the device's lock.
  bool StartWavCapture(const std::filesystem::path& path, std::function<void()> onWriteFailed = {});
  // Writes the header and closes the file: false when a write of this capture failed.
  bool StopWavCapture();

 private:
  bool PatchWavHeader();
  // Ends a capture whose write failed; answers the callback to run after unlocking.
  std::function<void()> FailWavLocked();

  bool capture_ = false;
  std::vector<int16_t> captured_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> wav_{nullptr, &std::fclose};
  uint32_t wavBytes_ = 0;
  bool wavFailed_ = false;
  std::function<void()> onWavFailed_;
  uint64_t clockRemainder_ = 0;  // frames x 1000 not yet pumped
};

// The real output on SDL's audio device; driver names SDL's driver ("disk" with
// diskFile writes the output to that file in real time), empty for the default.
// Null when the device cannot be opened, with SDL's reason in error when given; the
// sound libraries below SDL say nothing on their own.
std::unique_ptr<TSoundDevice> OpenSdlSoundDevice(const std::string& driver = {},
                                                 const std::filesystem::path& diskFile = {},
                                                 std::string* error = nullptr);

}  // namespace vek
