/*
 * Mixes the attached waves into 16-bit stereo blocks and tells the owners of streaming waves which
 * half to refill. Mixing only queues a notice; DeliverOne later runs the owner's callback with the
 * lock released, on the pumping thread for the null device and on a notifier thread for the SDL
 * one. One mutex, lock_, guards channels, wave bytes and notices. Waves point back to their device
 * and lock it when destroyed, so the device must outlive them.
 */
#include "platform/SoundDevice.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/LittleEndian.h"

namespace vek {

// ---- waves ----

TSoundWave::TSoundWave(TSoundDevice* device, int32_t size, bool streaming)
    : device_(device),
      size_(size),
      streaming_(streaming),
      data_(std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size))) {}

// Taking the wave off its channels and out of the queue first matters, because both hold plain
// pointers to it.
TSoundWave::~TSoundWave() {
  std::unique_lock lock(device_->lock_);
  device_->DetachLocked(lock, this);
}

void TSoundWave::Write(int32_t offset, const void* data, int32_t bytes) {
  if (offset < 0 || bytes <= 0 || offset >= size_) return;
  // The offset is already known to lie inside the wave, so the subtraction stays positive and
  // cannot overflow.
  bytes = std::min(bytes, size_ - offset);
  std::lock_guard lock(device_->lock_);
  std::memcpy(data_->data() + offset, data, static_cast<size_t>(bytes));
}

void TSoundWave::WriteSilence(int32_t offset, int32_t bytes) {
  if (offset < 0 || bytes <= 0 || offset >= size_) return;
  bytes = std::min(bytes, size_ - offset);
  std::lock_guard lock(device_->lock_);
  std::memset(data_->data() + offset, 0, static_cast<size_t>(bytes));
}

void TSoundWave::SetOnNotify(TNotify notify) {
  std::lock_guard lock(device_->lock_);
  notify_ = std::move(notify);
}

// ---- the device ----

TSoundDevice::~TSoundDevice() = default;

std::unique_ptr<TSoundWave> TSoundDevice::CreateWave(int32_t bytes, bool streaming) {
  // Rounds down to whole 4-byte frames: 10 bytes become 8, and 3 become the minimum of 4.
  bytes = std::max(bytes / 4 * 4, 4);
  // A streaming wave refills by halves, so each half holds whole frames.
  if (streaming) bytes = std::max(bytes / 8 * 8, 8);
  return std::unique_ptr<TSoundWave>(new TSoundWave(this, bytes, streaming));
}

TSoundDevice::TChannel* TSoundDevice::ChannelAt(int32_t channel) {
  return channel >= 0 && channel < kSoundChannelCount ? &channels_[channel] : nullptr;
}

const TSoundDevice::TChannel* TSoundDevice::ChannelAt(int32_t channel) const {
  return channel >= 0 && channel < kSoundChannelCount ? &channels_[channel] : nullptr;
}

// Resets each channel that plays the wave but keeps its volume, pan and gains, which belong to the
// channel. The wait lets a callback running on another thread finish with the wave; a callback
// that detaches its own wave skips the wait, since it would otherwise wait for itself forever.
void TSoundDevice::DetachLocked(std::unique_lock<std::mutex>& lock, TSoundWave* wave) {
  for (TChannel& c : channels_)
    if (c.wave == wave) {
      TChannel fresh;
      fresh.volume = c.volume;
      fresh.pan = c.pan;
      fresh.left = c.left;
      fresh.right = c.right;
      c = std::move(fresh);
    }
  std::erase_if(notices_, [wave](const TNotice& n) { return n.wave == wave; });
  idle_.wait(lock,
             [&] { return inFlight_ != wave || deliveringThread_ == std::this_thread::get_id(); });
}

void TSoundDevice::Attach(int32_t channel, TSoundWave* wave) {
  std::unique_lock lock(lock_);
  TChannel* c = ChannelAt(channel);
  if (!c) return;
  if (c->wave && c->wave != wave) {
    TSoundWave* old = c->wave;
    c->wave = nullptr;
    c->data.reset();
    c->playing = c->looping = false;
    // Another channel may still play the old wave; its queued notices are dropped only when this
    // was the last one.
    if (ChannelOf(old) < 0) {
      std::erase_if(notices_, [old](const TNotice& n) { return n.wave == old; });
      idle_.wait(lock, [&] {
        return inFlight_ != old || deliveringThread_ == std::this_thread::get_id();
      });
    }
  }
  // Needed here as well, since reattaching the same wave skips the block above.
  c->playing = c->looping = false;
  c->position = 0;
  c->wave = wave;
  if (!wave) {
    c->data.reset();
    return;
  }
  c->streaming = wave->streaming_;
  // A streaming wave shares its bytes, so later writes are heard. A static wave is copied, so
  // every new Attach picks up what was written since the last one.
  c->data = wave->streaming_ ? wave->data_ : std::make_shared<std::vector<uint8_t>>(*wave->data_);
}

// With a wave on several channels the lowest number wins. It takes no lock, because Attach and
// DeliverOne call it with the mutex already held and the mutex is not recursive.
int32_t TSoundDevice::ChannelOf(const TSoundWave* wave) const {
  if (!wave) return -1;
  for (int32_t i = 0; i < kSoundChannelCount; ++i)
    if (channels_[i].wave == wave) return i;
  return -1;
}

void TSoundDevice::Play(int32_t channel, int32_t position, bool loop) {
  std::lock_guard lock(lock_);
  TChannel* c = ChannelAt(channel);
  if (!c || !c->data) return;
  const auto size = static_cast<int32_t>(c->data->size());
  // Rounds down to a whole frame, so 7 starts at byte 4. A position at or past the end starts at
  // 0, which keeps the cursor below the size, as MixLocked needs before it reads a frame.
  c->position = std::clamp(position, 0, size) / 4 * 4;
  if (c->position >= size) c->position = 0;
  c->playing = true;
  c->looping = loop;
}

void TSoundDevice::Stop(int32_t channel) {
  std::lock_guard lock(lock_);
  // The cursor stays where it was, so Position still reports the place of the stop.
  if (TChannel* c = ChannelAt(channel)) c->playing = c->looping = false;
}

uint32_t TSoundDevice::Status(int32_t channel) const {
  std::lock_guard lock(lock_);
  const TChannel* c = ChannelAt(channel);
  if (!c || !c->playing) return 0;
  return kChannelPlaying | (c->looping ? kChannelLooping : 0);
}

int32_t TSoundDevice::Position(int32_t channel) const {
  std::lock_guard lock(lock_);
  const TChannel* c = ChannelAt(channel);
  return c ? c->position : 0;
}

// Hundredths of a decibel become a linear factor 10^(x/2000): -2000 gives 0.1, and -10000 gives
// exactly 0 for true silence. Pan only lowers the opposite side: pan 1000 at full volume leaves
// the right at 1 and takes the left to about 0.316.
void TSoundDevice::UpdateGains(TChannel& c) {
  auto factor = [](int32_t hundredthsDb) {
    return hundredthsDb <= -10000 ? 0.0f
                                  : static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
  };
  const float v = factor(c.volume);
  c.left = v * factor(std::min(0, -c.pan));
  c.right = v * factor(std::min(0, c.pan));
}

void TSoundDevice::SetVolume(int32_t channel, int32_t hundredthsDb) {
  std::lock_guard lock(lock_);
  if (TChannel* c = ChannelAt(channel)) {
    c->volume = std::clamp(hundredthsDb, -10000, 0);
    UpdateGains(*c);
  }
}

void TSoundDevice::SetPan(int32_t channel, int32_t pan) {
  std::lock_guard lock(lock_);
  if (TChannel* c = ChannelAt(channel)) {
    c->pan = std::clamp(pan, -10000, 10000);
    UpdateGains(*c);
  }
}

void TSoundDevice::SetExtraSource(IMovieAudioSource* source) {
  std::lock_guard lock(lock_);
  extra_ = source;
}

bool TSoundDevice::SetPrimaryFormat(int32_t rate, int32_t bits, int32_t channels) const {
  return rate == kSoundRate && bits == 16 && channels == 2;
}

uint32_t TSoundDevice::PrimaryStatus() const {
  std::lock_guard lock(lock_);
  return primaryPlaying_ ? kChannelPlaying | kChannelLooping : 0;
}

void TSoundDevice::PlayPrimary() {
  {
    std::lock_guard lock(lock_);
    if (primaryPlaying_) return;
    primaryPlaying_ = true;
  }
  // Called after unlocking: SDL's pause call takes the audio device's own lock, which the output
  // callback runs under while it waits for lock_, so holding lock_ here could deadlock.
  PrimaryStarted();
}

// Returns the frames really mixed, which can be fewer than asked, so callers loop with the rest.
// The cursors move on with each call.
int32_t TSoundDevice::MixLocked(int16_t* out, int32_t frames, bool stopAtNotice) {
  // Clears the whole request, 4 bytes a frame, even when fewer frames get mixed below.
  std::memset(out, 0, static_cast<size_t>(frames) * 4);
  // The frames each channel may mix before the first half crossing, when asked.
  int32_t limit = frames;
  if (stopAtNotice)
    for (const TChannel& c : channels_)
      if (c.playing && c.streaming && c.data) {
        const auto size = static_cast<int32_t>(c.data->size());
        const int32_t half = size / 2;
        // With 80 bytes and the cursor at 24, the next boundary is 40, so at most (40 - 24) / 4 =
        // 4 frames are mixed.
        const int32_t boundary = c.position < half ? half : size;
        limit = std::min(limit, (boundary - c.position) / 4);
      }
  // At least one frame per call keeps the callers' loops moving; they ask for one or more.
  limit = std::max(limit, 1);
  thread_local std::vector<int32_t> acc;  // grows once, on the first call of a thread
  // Sums are kept in 32 bits and clamped only at the end. Sixteen channels and the extra source
  // reach at most 17 x 32768 = 557056 in size, far from overflow.
  acc.assign(static_cast<size_t>(limit) * 2, 0);
  for (TChannel& c : channels_) {
    if (!c.playing || !c.data || c.data->empty()) continue;
    const auto size = static_cast<int32_t>(c.data->size());
    const uint8_t* bytes = c.data->data();
    // At full volume and centre pan the samples are added unchanged, without the float round trip.
    const bool unity = c.left == 1.0f && c.right == 1.0f;
    for (int32_t f = 0; f < limit && c.playing; ++f) {
      int16_t s[2];
      std::memcpy(s, bytes + c.position, 4);
      if (unity) {
        acc[2 * f] += s[0];
        acc[2 * f + 1] += s[1];
      } else {
        acc[2 * f] += static_cast<int32_t>(std::lrint(s[0] * c.left));
        acc[2 * f + 1] += static_cast<int32_t>(std::lrint(s[1] * c.right));
      }
      c.position += 4;
      if (c.streaming) {
        const int32_t half = size / 2;
        // The notice names the half just played: in an 80-byte wave, reaching 40 asks for 40 bytes
        // at offset 0, and reaching 80 asks for 40 bytes at offset 40.
        if (c.position == half) notices_.push_back({c.wave, half, 0});
        if (c.position >= size) {
          // A streaming wave wraps here whatever its loop flag says, and runs until it is stopped
          // or detached.
          c.position = 0;
          notices_.push_back({c.wave, size - half, half});
        }
      } else if (c.position >= size) {
        c.position = 0;
        // A one-shot wave ends rewound to 0, and the inner loop stops, leaving silence for the
        // frames that remain.
        if (!c.looping) c.playing = false;
      }
    }
  }
  if (extra_) {
    thread_local std::vector<int16_t> pulled;
    pulled.resize(static_cast<size_t>(limit) * 2);
    // The source is pulled with lock_ held, so PullAudio must not call back into this device.
    // Frames it does not supply add nothing to the mix.
    const size_t got = std::min(extra_->PullAudio(pulled.data(), static_cast<size_t>(limit)),
                                static_cast<size_t>(limit));
    for (size_t i = 0; i < got * 2; ++i) acc[i] += pulled[i];
  }
  for (int32_t i = 0; i < limit * 2; ++i)
    out[i] = static_cast<int16_t>(std::clamp(acc[static_cast<size_t>(i)], -32768, 32767));
  if (!notices_.empty()) NoticeQueued();
  return limit;
}

// Enters and leaves with the lock held, but drops it around the callback so that the owner can
// write to the wave or stop channels. inFlight_ and deliveringThread_ mark the wave meanwhile, and
// detaching waits on them.
bool TSoundDevice::DeliverOne(std::unique_lock<std::mutex>& lock) {
  if (notices_.empty()) return false;
  TNotice n = notices_.front();
  notices_.erase(notices_.begin());
  // The copy keeps the callable alive if SetOnNotify replaces it during the call.
  TSoundWave::TNotify notify = n.wave->notify_;
  // A notice without a listener is used up but still counts as handled, so a draining loop goes on
  // to the next.
  if (!notify) return true;
  const int32_t channel = ChannelOf(n.wave);
  inFlight_ = n.wave;
  deliveringThread_ = std::this_thread::get_id();
  lock.unlock();
  notify(*n.wave, channel, n.bytes, n.offset);
  lock.lock();
  inFlight_ = nullptr;
  deliveringThread_ = {};
  idle_.notify_all();
  return true;
}

// ---- the null device ----

TNullSoundDevice::~TNullSoundDevice() {
  StopWavCapture();
}

// Mixes up to the next half crossing, stores that piece, then runs the notices before mixing on,
// so a refill is in place before the cursor comes round to it. The result therefore does not
// depend on thread timing.
void TNullSoundDevice::Pump(int32_t frames) {
  std::vector<int16_t> block;
  std::function<void()> failed;
  std::unique_lock lock(lock_);
  while (frames > 0) {
    block.resize(static_cast<size_t>(frames) * 2);
    const int32_t done = MixLocked(block.data(), frames, true);
    frames -= done;
    const size_t samples = static_cast<size_t>(done) * 2;
    if (capture_)
      captured_.insert(captured_.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(samples));
    if (wav_) {
      if (std::fwrite(block.data(), 2, samples, wav_.get()) == samples)
        wavBytes_ += static_cast<uint32_t>(samples * 2);
      else
        failed = FailWavLocked();
    }
    while (DeliverOne(lock)) {
    }
  }
  // Bringing the sizes up to date after every pump leaves a readable WAV file even if the capture
  // is never stopped.
  if (wav_ && !PatchWavHeader()) failed = FailWavLocked();
  lock.unlock();
  // Run without the lock, so the callback may call this device.
  if (failed) failed();
}

void TNullSoundDevice::AdvanceMilliseconds(uint32_t ms) {
  // At 44100 Hz one millisecond is 44.1 frames: the first call pumps 44 and carries 100
  // thousandths, and ten such calls pump 441 in all.
  clockRemainder_ += uint64_t{ms} * kSoundRate;
  const auto frames = static_cast<int32_t>(std::min<uint64_t>(clockRemainder_ / 1000, INT32_MAX));
  clockRemainder_ -= uint64_t(frames) * 1000;
  Pump(frames);
}

void TNullSoundDevice::SetCapture(bool on) {
  std::lock_guard lock(lock_);
  capture_ = on;
}

std::vector<int16_t> TNullSoundDevice::TakeCaptured() {
  std::lock_guard lock(lock_);
  return std::exchange(captured_, {});
}

bool TNullSoundDevice::StartWavCapture(const std::filesystem::path& path,
                                       std::function<void()> onWriteFailed) {
  // Ends an earlier capture before the lock is taken, because StopWavCapture locks the same mutex.
  StopWavCapture();
  std::function<void()> failed;
  {
    std::lock_guard lock(lock_);
    wav_.reset(std::fopen(path.c_str(), "wb"));
    if (!wav_) return false;
    wavBytes_ = 0;
    wavFailed_ = false;
    onWavFailed_ = std::move(onWriteFailed);
    // A header that cannot be written still gives true, since the file was created; the callback
    // and the next StopWavCapture report the failure.
    if (!PatchWavHeader()) failed = FailWavLocked();
  }
  if (failed) failed();
  return true;
}

// Rewrites the 44-byte header with the current sizes and returns to the end, so the next samples
// are appended. One second of sound is 176400 data bytes, and the RIFF size is then 176436, the
// file without its first 8 bytes. The flush brings out write errors that buffering would hide.
bool TNullSoundDevice::PatchWavHeader() {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V', 'E', 'f', 'm',
                   't', ' ', 16,  0,   0, 0, 1,  0, 2,   0,   0,   0,   0,   0,
                   0,   0,   0,   0,   4, 0, 16, 0, 'd', 'a', 't', 'a'};
  le::PutU32(h + 4, 36 + wavBytes_);
  le::PutU32(h + 24, kSoundRate);
  le::PutU32(h + 28, kSoundRate * 4);
  le::PutU32(h + 40, wavBytes_);
  return std::fseek(wav_.get(), 0, SEEK_SET) == 0 &&
         std::fwrite(h, 1, sizeof h, wav_.get()) == sizeof h &&
         std::fseek(wav_.get(), 0, SEEK_END) == 0 && std::fflush(wav_.get()) == 0;
}

// Closes the file and hands over the callback, leaving the member empty, so one failure is told
// once. wavFailed_ stays set until StopWavCapture reports it.
std::function<void()> TNullSoundDevice::FailWavLocked() {
  wav_.reset();
  wavFailed_ = true;
  return std::exchange(onWavFailed_, {});
}

bool TNullSoundDevice::StopWavCapture() {
  std::function<void()> failed;
  bool ok;
  {
    std::lock_guard lock(lock_);
    // release() hands the file to fclose, so an error on closing is seen and the file is not
    // closed twice. If the header fails first, the file is still owned and FailWavLocked closes
    // it.
    if (wav_ && !(PatchWavHeader() && std::fclose(wav_.release()) == 0)) failed = FailWavLocked();
    ok = !wavFailed_;
    wavFailed_ = false;
    onWavFailed_ = {};
  }
  if (failed) failed();
  return ok;
}

// ---- the SDL device ----

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints every step of a failed configuration lookup to the error output (eight
// lines on a machine without a sound card) before SDL can answer that no device
// opened; the caller reports that once. SDL loads the same library by this name, so
// the handler set here is the one its calls meet; the library stays loaded with it.
void QuietAlsaDiagnostics() {
  // The static initialiser runs this once per process, however many devices are opened.
  static const bool quiet = [] {
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return false;
    using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler =
        reinterpret_cast<int (*)(THandler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(&IgnoreAlsaError);
    return setHandler != nullptr;
  }();
  (void)quiet;
}

// SDL's audio thread mixes in Callback, and notifier_ runs the owners' callbacks, so a slow refill
// does not hold up the output.
class TSdlSoundDevice : public TSoundDevice {
 public:
  bool Open(const std::string& driver, const std::filesystem::path& diskFile);
  ~TSdlSoundDevice() override;

 protected:
  void NoticeQueued() override { noticeReady_.notify_one(); }
  void PrimaryStarted() override {
    // SDL opens a device paused, so no callback comes until this call.
    if (id_) SDL_PauseAudioDevice(id_, 0);
  }

 private:
  static void Callback(void* self, Uint8* stream, int len);
  void NotifyLoop();

  SDL_AudioDeviceID id_ = 0;
  bool subsystem_ = false;
  bool stopping_ = false;
  std::condition_variable noticeReady_;
  std::thread notifier_;
};

// SDL reads its driver choice from the environment when its audio starts; the
// previous values come back afterwards.
class TScopedEnv {
 public:
  // An empty value leaves the variable alone, both here and in the destructor. Only the name's
  // pointer is kept, so the name must outlive the object.
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (value.empty()) return;
    if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
    ::setenv(name, value.c_str(), 1);
    set_ = true;
  }
  ~TScopedEnv() {
    if (!set_) return;
    if (hadOld_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false, set_ = false;
};

// Fills the members step by step, and after a failure the destructor undoes just the steps that
// succeeded. The inner scope puts the environment back before the notifier thread starts.
bool TSdlSoundDevice::Open(const std::string& driver, const std::filesystem::path& diskFile) {
  {
    TScopedEnv d("SDL_AUDIODRIVER", driver);
    TScopedEnv f("SDL_DISKAUDIOFILE", diskFile.string());
    QuietAlsaDiagnostics();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &TSdlSoundDevice::Callback;
    want.userdata = this;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to the hardware
    if (id_ == 0) return false;
  }
  notifier_ = std::thread([this] { NotifyLoop(); });
  return true;
}

// The order matters. The device closes first, without lock_, because a callback in progress needs
// that lock to finish. Then the notifier is stopped and joined, and SDL's audio is shut down last.
TSdlSoundDevice::~TSdlSoundDevice() {
  if (id_) SDL_CloseAudioDevice(id_);  // waits for a callback in progress
  {
    std::lock_guard lock(lock_);
    // Set under the lock, so the notifier cannot miss it between testing its condition and going
    // to sleep.
    stopping_ = true;
  }
  noticeReady_.notify_all();
  if (notifier_.joinable()) notifier_.join();
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TSdlSoundDevice::Callback(void* self, Uint8* stream, int len) {
  auto* d = static_cast<TSdlSoundDevice*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  int32_t frames = len / 4;
  std::lock_guard lock(d->lock_);
  while (frames > 0) {
    // Does not stop at notices, because the output cannot wait for a refill here. The owner has
    // until the cursor returns to that half to supply new bytes.
    const int32_t done = d->MixLocked(out, frames, false);
    out += 2 * done;
    frames -= done;
  }
}

void TSdlSoundDevice::NotifyLoop() {
  std::unique_lock lock(lock_);
  for (;;) {
    noticeReady_.wait(lock, [&] { return stopping_ || !notices_.empty(); });
    // Stopping comes before delivery, so notices still queued at shutdown are dropped.
    if (stopping_) return;
    DeliverOne(lock);
  }
}

}  // namespace

std::unique_ptr<TSoundDevice> OpenSdlSoundDevice(const std::string& driver,
                                                 const std::filesystem::path& diskFile,
                                                 std::string* error) {
  auto device = std::make_unique<TSdlSoundDevice>();
  if (!device->Open(driver, diskFile)) {
    // Read before the device is destroyed on return, as its destructor calls SDL again.
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  return device;
}

}  // namespace vek
