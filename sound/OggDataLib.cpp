/*
 * Decodes a Vorbis stream held in memory into 16-bit stereo at 44100 Hz, with tagged loop points,
 * equaliser, gain control and volume fades. OpenStream reads the format, length and loop tags;
 * Play sets the flags that let a render produce sound. Render and FillNextHalf both go through
 * RenderLocked, which splits the span at loop triggers, has Decode and ReadConverted fill it, and
 * then runs the effects. Play offset, play time and level are estimated from the clock time since
 * the last render. Entry points take lock_, and helpers such as Decode and SeekLibrary expect it
 * to be held already.
 */
#include "sound/OggDataLib.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/Saturate.h"
#include "foundation/uMisc.h"
#include "platform/Clock.h"
#include "platform/Sjis.h"
#include "platform/VorbisFile.h"
#include "sound/OggWuvorbisLib.h"

namespace vek {
namespace {

constexpr int32_t kVolumeMax = 2 * kOggVolumeOne;
// A render ends playback once both the current and the target volume are below this.
constexpr double kVolumeSilent = kOggVolumeOne * 0.01;
// Ten minutes of PCM: more than any sound effect, and a bound on what a damaged
// length field can make us allocate.
constexpr int64_t kMaxDecodeBytes = int64_t{kOggBytesPerSecond} * 600;

const std::string& ReadFailedMessage() {
  return Sjis(u8"ファイルの読み込みに失敗");
}

// Accepts only a string that is a finite number from end to end, and leaves out alone otherwise.
// The plus sign is removed by hand because from_chars does not take one, while it does read "inf"
// and "nan", hence the isfinite test.
bool ParseFloat(std::string_view s, double& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

inline int16_t LoadSample(const uint8_t* p) {
  int16_t s;
  std::memcpy(&s, p, 2);
  return s;
}

inline void StoreSample(uint8_t* p, int16_t s) {
  std::memcpy(p, &s, 2);
}

// Scales samples by f/256, truncating toward zero; above unity they are held
// inside ±32766.
void ScaleSamples(uint8_t* p, size_t count, int32_t f) {
  // 256 is unity and already takes the clamped branch, so 32767 leaves it as 32766. At 255 or
  // below the magnitude can only shrink, and no clamp is needed.
  if (f > 255) {
    for (size_t k = 0; k < count; ++k)
      StoreSample(p + 2 * k,
                  static_cast<int16_t>(std::clamp(LoadSample(p + 2 * k) * f / 256, -32766, 32766)));
  } else {
    for (size_t k = 0; k < count; ++k)
      StoreSample(p + 2 * k, static_cast<int16_t>(LoadSample(p + 2 * k) * f / 256));
  }
}

}  // namespace

// The ring holds at least 8 bytes, one 4-byte frame for each half. agc_ takes its size from ring_,
// so ring_ must stay declared before it.
TOggData::TOggData(int32_t ringSize)
    : vf_(VorbisStateCreate()),
      ring_(static_cast<size_t>(std::max(ringSize, 8))),
      agc_(static_cast<int32_t>(ring_.size())) {
  Close();
  SetVolume(1);
}

TOggData::~TOggData() {
  Close();
  VorbisStateFree(vf_);
}

// A null stream returns false and leaves the current one open. Past that point the old stream is
// closed first, so an open that throws leaves the decoder empty.
bool TOggData::OpenStream(std::unique_ptr<TMemoryStream> stream) {
  if (!stream) return false;
  std::lock_guard guard(lock_);
  CloseLocked();
  TVorbisFileDLL* dll = VorbisFileDLL();
  if (!dll) throw EOggError(ReadFailedMessage());
  // The library frees the stream only after a successful open; on failure it is ours.
  if (dll->OpenCallbacks(stream.get(), vf_, nullptr, 0) < 0) {
    VorbisStateZero(vf_);
    throw EOggError(ReadFailedMessage());
  }
  stream.release();
  // Set at once, so that a later close clears the library state even if reading the tags below
  // throws.
  streamOpen_ = true;

  if (auto comment = dll->Comment(vf_, -1))
    for (const std::string& c : comment->userComments) comments_.Add(Utf8ToSjis(c));
  if (auto info = dll->Info(vf_, -1)) {
    channels_ = info->channels;
    rate_ = info->rate;
  }
  // The library reports failure as a negative total, which is held at 0 here.
  totalSamples_ = std::max<int64_t>(0, dll->PcmTotal(vf_, -1));
  double seconds = dll->TimeTotal(vf_, -1);
  totalTime_ = seconds > 0 && std::isfinite(seconds) ? static_cast<float>(seconds) : 0.0f;
  // A damaged header may claim any length: held well inside the 64-bit range.
  totalBytes_ = rate_ > 0 ? std::clamp<int64_t>(Trunc64(static_cast<double>(totalSamples_) * 4.0 *
                                                        (44100.0 / static_cast<double>(rate_))),
                                                0, INT64_C(9000000000000000000))
                          : 0;
  ReadLoopTags();
  // Set last: until then renders give silence and seeks do nothing.
  loaded_ = true;
  return true;
}

// Reads comment lines of the form kind, slot, landing point, trigger, count. At 44100 Hz
// "*loopsample,0,44100,441000,3" makes slot 0 jump from second 10 back to second 1, three times.
// "*looptime" gives both points in seconds. A later line for the same slot replaces the earlier
// one.
void TOggData::ReadLoopTags() {
  std::string value = comments_.Values("COMMENT");
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t crlf = value.find("\r\n", start);
    if (crlf == std::string::npos) break;
    lines.push_back(value.substr(start, crlf - start));
    start = crlf + 2;
  }
  // The last line need not end in a line break.
  if (start < value.size()) lines.push_back(value.substr(start));

  for (const std::string& line : lines) {
    TStringList f = SplitLine(",", SjisLowerCase(line), true, true, 5);
    bool inTime = f[0] == "*looptime";
    if (!inTime && f[0] != "*loopsample") continue;
    int32_t slot = StrToIntDef(f[1], 0);
    if (slot < 0 || slot > 15) continue;
    TLoopPoint p;
    if (!ParseFloat(f[2], p.jumpTo)) p.jumpTo = 0;
    if (!ParseFloat(f[3], p.trigger)) p.trigger = 0;
    // A count that is missing or unreadable becomes -1, a loop without limit.
    if (!TryStrToInt(f[4], p.count)) p.count = -1;
    if (!inTime) {
      // The exact frame is kept before jumpTo is turned into seconds, so that the jump need not go
      // through a rounded time. The upper bound keeps the conversion inside 64 bits.
      if (rate_ > 0 && p.jumpTo >= 0 && p.jumpTo < 9.0e18)
        p.jumpFrame = static_cast<int64_t>(std::nearbyint(p.jumpTo));
      p.jumpTo = rate_ > 0 ? p.jumpTo / rate_ : 0;
      p.trigger = rate_ > 0 ? p.trigger / rate_ : 0;
    }
    loops_[static_cast<size_t>(slot)] = p;
  }
}

void TOggData::Close() {
  std::lock_guard guard(lock_);
  CloseLocked();
}

// Puts back the state of a decoder with nothing loaded. Volume, gains, equaliser settings and
// clock are left as they are and carry over to the next stream.
void TOggData::CloseLocked() {
  // Comes first because it rewinds through the library, which needs the stream still open.
  StopLocked();
  comments_.Clear();
  channels_ = rate_ = 0;
  totalSamples_ = totalBytes_ = 0;
  totalTime_ = 0;
  if (streamOpen_) {
    if (TVorbisFileDLL* dll = VorbisFileDLL())
      dll->Clear(vf_);
    else
      VorbisClear(vf_);
    streamOpen_ = false;
  }
  std::fill(ring_.begin(), ring_.end(), 0);
  VorbisStateZero(vf_);
  carryLen_ = carryPos_ = 0;
  loaded_ = false;
  loops_.fill(TLoopPoint{});
  agc_.Reset();
  agc_.SetParams(0, 800, 0.02f, 1.0f);  // level 0: the stage passes every sample
}

// Only sets flags, so playback goes on from the current position. OpenStream clears them through
// CloseLocked, so Play has to follow it.
void TOggData::Play(bool loop) {
  std::lock_guard guard(lock_);
  playing_ = true;
  looping_ = loop;
}

void TOggData::Stop() {
  std::lock_guard guard(lock_);
  StopLocked();
}

void TOggData::StopLocked() {
  playing_ = looping_ = false;
  SeekLibrary(0);
  loopCounters_.fill(0);
  std::fill(ring_.begin(), ring_.end(), 0);
}

// Unlike Stop this keeps the position, the loop counters and the ring, so a later Play resumes
// where the sound left off.
void TOggData::ClearPlayFlags() {
  std::lock_guard guard(lock_);
  playing_ = looping_ = false;
}

void TOggData::SeekLibrary(double seconds) {
  if (!streamOpen_) return;
  // The carry belongs to the old position and would otherwise be heard after the seek.
  carryLen_ = carryPos_ = 0;
  if (TVorbisFileDLL* dll = VorbisFileDLL()) dll->TimeSeek(vf_, seconds);
}

double TOggData::DecodePosition() {
  TVorbisFileDLL* dll = VorbisFileDLL();
  if (!streamOpen_ || !dll) return 0;
  // Bytes still waiting in the carry were decoded but not yet handed out.
  return dll->TimeTell(vf_) - static_cast<double>(carryLen_ - carryPos_) / kOggBytesPerSecond;
}

void TOggData::Seek(float seconds) {
  std::lock_guard guard(lock_);
  if (!loaded_) return;
  // NaN is caught first because clamp would let it through.
  double s = std::isnan(seconds) ? 0.0 : std::clamp<double>(seconds, 0.0, totalTime_);
  try {
    TVorbisFileDLL* dll = VorbisFileDLL();
    if (dll && dll->Seekable(vf_)) SeekLibrary(s);
  } catch (const EOggError&) {
  } catch (const EStreamError&) {
  }
}

float TOggData::GetPosition() {
  std::lock_guard guard(lock_);
  return static_cast<float>(DecodePosition());
}

void TOggData::FadeVolume(float seconds, float v) {
  std::lock_guard guard(lock_);
  double vol = v >= 0 ? std::min<double>(v, 2.0) : 0.0;  // NaN counts as 0
  auto target = static_cast<int32_t>(vol * kOggVolumeOne);
  // 0.01f itself lies below a hundredth, so a 10 ms fade is immediate.
  if (!(double{seconds} >= 0.01)) {
    // Negative and NaN times also end up here, because the test is a negated >=.
    currentVolume_ = targetVolume_ = target;
    volumeStep_ = 0;
    return;
  }
  targetVolume_ = target;
  // The change for one frame: a fade from 0 to 1 over 2 seconds takes kOggVolumeOne / 88200 each.
  // With at least 0.01 seconds the divisor is 441 or more, which keeps the step inside 32 bits.
  double step = (static_cast<double>(target) - currentVolume_) / (double{seconds} * 44100.0);
  volumeStep_ = static_cast<int32_t>(std::trunc(step));
}

float TOggData::GetVolume() {
  std::lock_guard guard(lock_);
  return static_cast<float>(currentVolume_) / kOggVolumeOne;
}

float TOggData::GetTargetVolume() {
  std::lock_guard guard(lock_);
  return static_cast<float>(targetVolume_) / kOggVolumeOne;
}

// Maps 0..1 to 0..255, with 0.5 giving 128. Negative values and NaN give 0, and values above 1
// count as 1.
static int32_t GainFrom(float x) {
  if (!(x > 0)) return 0;
  // The product in single precision can round onto a half and flip the rounding.
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(std::min(x, 1.0f)) * 255.0));
}

void TOggData::SetMasterGain(float x) {
  std::lock_guard guard(lock_);
  masterGain_ = GainFrom(x);
}

void TOggData::SetScale(float x) {
  std::lock_guard guard(lock_);
  scale_ = GainFrom(x);
}

uint8_t TOggData::GetState() {
  std::lock_guard guard(lock_);
  return StateLocked();
}

// 0 means nothing loaded, 1 stopped, 2 playing once and 3 playing in a loop.
uint8_t TOggData::StateLocked() const {
  if (!loaded_) return 0;
  if (!playing_) return 1;
  return looping_ ? 3 : 2;
}

uint8_t TOggData::GetLastState() {
  std::lock_guard guard(lock_);
  // lastState_ is taken at the start of a render, so a stream that ended inside the latest one
  // still reports 2 or 3 here until the next render.
  return playing_ ? StateLocked() : lastState_;
}

int32_t TOggData::Channels() const {
  std::lock_guard guard(lock_);
  return channels_;
}

int32_t TOggData::Rate() const {
  std::lock_guard guard(lock_);
  return rate_;
}

int64_t TOggData::TotalSamples() const {
  std::lock_guard guard(lock_);
  return totalSamples_;
}

float TOggData::TotalTime() const {
  std::lock_guard guard(lock_);
  return totalTime_;
}

int64_t TOggData::TotalBytes() const {
  std::lock_guard guard(lock_);
  return totalBytes_;
}

void TOggData::SetClock(std::function<uint32_t()> clock) {
  std::lock_guard guard(lock_);
  clock_ = std::move(clock);
}

uint32_t TOggData::Now() const {
  return clock_ ? clock_() : TimeGetTime();
}

// Returns the bytes written, 0 at the end of the data, or a negative value on an error or an
// unsupported format. It may give less than asked, so Decode calls it in a loop.
int32_t TOggData::ReadConverted(uint8_t* out, int32_t bytes) {
  // Leftovers go out before anything new is decoded, or the sound would come out of order.
  if (carryPos_ < carryLen_) {
    int32_t n = std::min(bytes, carryLen_ - carryPos_);
    std::memcpy(out, carry_.data() + carryPos_, static_cast<size_t>(n));
    carryPos_ += n;
    if (carryPos_ == carryLen_) carryLen_ = carryPos_ = 0;
    return n;
  }
  if ((rate_ != 44100 && rate_ != 22050) || (channels_ != 1 && channels_ != 2)) return -1;
  TVorbisFileDLL* dll = VorbisFileDLL();
  if (!dll) return -1;
  int32_t repeats = rate_ == 22050 ? 2 : 1;
  int32_t srcFrame = channels_ * 2;
  // Mono at 22050 Hz turns 2 source bytes into 8: the sample goes to both channels and the frame
  // is written twice.
  int32_t outFrame = 4 * repeats;  // output bytes of one source frame
  int bitstream = 0;
  // Stereo at 44100 Hz already has the output layout and is decoded straight into the caller's
  // buffer, in whole frames.
  if (srcFrame == 4 && repeats == 1 && bytes >= 4)
    return static_cast<int32_t>(
        dll->Read(vf_, reinterpret_cast<char*>(out), bytes / 4 * 4, 0, 2, 1, &bitstream));

  // The library refuses a request below one source frame, so a shorter ask is met
  // from one frame decoded into the carry.
  bool viaCarry = bytes < outFrame;
  int32_t want =
      viaCarry
          ? srcFrame
          : std::min(bytes / outFrame, static_cast<int32_t>(scratch_.size()) / srcFrame) * srcFrame;
  long got = dll->Read(vf_, reinterpret_cast<char*>(scratch_.data()), want, 0, 2, 1, &bitstream);
  if (got <= 0) return static_cast<int32_t>(got);
  got = std::min<long>(got, want) / srcFrame * srcFrame;
  uint8_t* dst = viaCarry ? carry_.data() : out;
  // Doubling the rate repeats each frame as it is, with no interpolation.
  for (long i = 0; i < got; i += srcFrame) {
    const uint8_t* s = scratch_.data() + i;
    uint8_t frame[4];
    std::memcpy(frame, s, 2);
    std::memcpy(frame + 2, channels_ == 2 ? s + 2 : s, 2);
    for (int32_t r = 0; r < repeats; ++r, dst += 4) std::memcpy(dst, frame, 4);
  }
  int32_t produced = static_cast<int32_t>(got / srcFrame) * outFrame;
  if (!viaCarry) return produced;
  // Asking for 4 bytes of a 22050 Hz stream produces 8: 4 are handed out now and 4 wait for the
  // next call.
  carryLen_ = produced;
  carryPos_ = std::min(bytes, produced);
  std::memcpy(out, carry_.data(), static_cast<size_t>(carryPos_));
  int32_t handed = carryPos_;
  if (carryPos_ == carryLen_) carryLen_ = carryPos_ = 0;
  return handed;
}

// Fills the whole buffer in every case, with zeros after the end of the data or an error. The
// result is the number of decoded bytes, or the library's negative code.
int32_t TOggData::Decode(uint8_t* buffer, int32_t bytes) {
  int32_t done = 0;
  bool rewound = false;
  while (done < bytes) {
    int32_t got = ReadConverted(buffer + done, bytes - done);
    if (got < 0) {
      StopLocked();
      std::memset(buffer + done, 0, static_cast<size_t>(bytes - done));
      return got;
    }
    if (got == 0) {
      // A looped stream that gives nothing right after its rewind has nothing to
      // loop: it ends like a stream played once.
      if (looping_ && !rewound) {
        SeekLibrary(0);
        rewound = true;
        continue;
      }
      // The stream is also rewound, so the next Play starts from the beginning.
      playing_ = looping_ = false;
      SeekLibrary(0);
      std::memset(buffer + done, 0, static_cast<size_t>(bytes - done));
      return done;
    }
    // Data came after the rewind, so the stream may wrap again; a very short loop can do so many
    // times in one buffer.
    rewound = false;
    done += got;
  }
  return bytes;
}

int32_t TOggData::Render(uint8_t* buffer, int32_t bytes) {
  std::lock_guard guard(lock_);
  if (bytes <= 0) return 0;
  return RenderLocked(buffer, bytes);
}

int32_t TOggData::RenderLocked(uint8_t* buffer, int32_t n) {
  // Taken before this render can end playback, for GetLastState.
  lastState_ = StateLocked();
  // Both volumes must be silent: a fade in from 0 has a higher target and goes on, while a
  // finished fade out ends playback here.
  if (currentVolume_ < kVolumeSilent && targetVolume_ < kVolumeSilent) playing_ = looping_ = false;
  if (!loaded_ || !playing_) {
    std::memset(buffer, 0, static_cast<size_t>(n));
    return 0;
  }
  // The starting point from which PlayOffsetLocked and GetPlayTime measure elapsed time.
  renderTime_ = Now();
  int32_t result = 0;
  try {
    int32_t pos = 0;
    bool jumped = false;
    double t = DecodePosition();
    // Several triggers may fall inside one span: each jump decodes up to its trigger
    // and the rest of the span is searched again from the landing point.
    for (;;) {
      int32_t remaining = n - pos;
      double end = t + static_cast<double>(remaining) / kOggBytesPerSecond;
      int slot = -1;
      int32_t split = 0;
      for (size_t i = 0; i < loops_.size(); ++i) {
        const TLoopPoint& lp = loops_[i];
        // The lowest slot whose trigger lies in the span is taken, provided that it has jumps
        // left.
        if (slot < 0 && t <= lp.trigger && lp.trigger <= end &&
            (lp.count == -1 || lp.count > loopCounters_[i])) {
          // Rounded to whole frames so that a split never cuts one: half a second to the trigger
          // is 22050 frames, or 88200 bytes.
          double bytesToTrigger = std::nearbyint((lp.trigger - t) * 44100.0) * 4.0;
          auto g = static_cast<int32_t>(std::clamp(bytesToTrigger, 0.0, double(remaining)));
          // After a jump only a split that moves forward counts, so a loop whose
          // landing point is its own trigger cannot spin.
          if (!jumped || g > 0) {
            slot = static_cast<int>(i);
            split = g;
          }
        }
        // Once playback is past a trigger its count starts afresh, so the loop works again if the
        // stream comes round to it.
        if (lp.trigger < t) loopCounters_[i] = 0;
      }
      if (slot < 0) break;
      if (loops_[static_cast<size_t>(slot)].count != -1) ++loopCounters_[static_cast<size_t>(slot)];
      int32_t a = Decode(buffer + pos, split);
      if (a < 0) {
        // What was decoded before the error stays: a whole-file decode keeps the
        // sound up to a damaged page.
        std::memset(buffer + pos + split, 0, static_cast<size_t>(n - pos - split));
        result = a;
        pos = n;
        break;
      }
      result += a;
      pos += split;
      if (!playing_) {  // the stream ended before its trigger
        std::memset(buffer + pos, 0, static_cast<size_t>(n - pos));
        pos = n;
        break;
      }
      const TLoopPoint& lp = loops_[static_cast<size_t>(slot)];
      // A landing point given in samples is reached by frame number; one given in seconds, or
      // beyond the end of the stream, goes through the time seek.
      if (lp.jumpFrame >= 0 && lp.jumpFrame <= totalSamples_) {
        carryLen_ = carryPos_ = 0;
        VorbisFileDLL()->PcmSeek(vf_, lp.jumpFrame);
      } else {
        SeekLibrary(lp.jumpTo);
      }
      jumped = true;
      // Read back from the library, since a seek need not land exactly where it was asked to.
      t = DecodePosition();
    }
    if (pos < n) {
      int32_t rest = Decode(buffer + pos, n - pos);
      result = rest < 0 ? rest : result + rest;
    }
    // Volume comes last, so the gain control sees the sound before any fade is applied.
    ApplyEqualiser(buffer, n);
    ApplyAGC(buffer, n);
    ApplyVolume(buffer, n);
  } catch (const EOggError&) {
  } catch (const EStreamError&) {
  }
  return result;
}

void TOggData::ApplyEqualiser(uint8_t* buffer, int32_t bytes) {
  equaliser_.Process(buffer, bytes);
}

void TOggData::ApplyAGC(uint8_t* buffer, int32_t bytes) {
  agc_.Process(buffer, bytes);
}

// Scales whole frames by the current volume times both gains. Full gains give 255 * 255 / 256 =
// 254, and a current volume of 722534400 then gives a factor of 256 * 254 / 256 = 254, out of 256
// for unity.
void TOggData::ApplyVolume(uint8_t* buffer, int32_t bytes) {
  const int32_t gain = (masterGain_ * scale_) / 256;
  int64_t current = currentVolume_;
  int64_t step = volumeStep_;
  const int64_t target = targetVolume_;
  auto factor = [&] { return static_cast<int32_t>(((current / 2822400) * gain) / 256); };
  int32_t i = 0;
  for (; i + 4 <= bytes && step != 0; i += 4) {
    // When less than one step is left the volume lands exactly on the target and the ramp ends.
    if (std::llabs(target - current) < std::llabs(step)) {
      current = target;
      step = 0;
    }
    current = std::clamp<int64_t>(current + step, 0, kVolumeMax);
    ScaleSamples(buffer + i, 2, factor());
  }
  // Without a ramp the factor holds for the rest of the buffer.
  if (i + 4 <= bytes) ScaleSamples(buffer + i, static_cast<size_t>(bytes - i) / 4 * 2, factor());
  // Stored back so that a ramp goes on in the next buffer.
  currentVolume_ = static_cast<int32_t>(current);
  volumeStep_ = static_cast<int32_t>(step);
}

// Switches to the other half of the ring and renders into it. GetHalfBuffer then points to that
// half until the next call.
int32_t TOggData::FillNextHalf() {
  std::lock_guard guard(lock_);
  int32_t half = RingSize() / 2;
  previousOffset_ = currentOffset_;
  currentOffset_ = currentOffset_ != 0 ? 0 : half;
  if (half <= 0) return 0;
  return RenderLocked(ring_.data() + currentOffset_, half);
}

uint8_t* TOggData::GetHalfBuffer() {
  std::lock_guard guard(lock_);
  return ring_.data() + currentOffset_;
}

int32_t TOggData::PlayOffset() {
  std::lock_guard guard(lock_);
  return PlayOffsetLocked();
}

// Estimates the byte in the ring being heard now, on the basis that the half before the one just
// filled is playing. In an 8192-byte ring with currentOffset_ 0, 10 ms is 1764 bytes, which gives
// 4096 + 1764 = 5860. Returns -1 when more than a whole ring's time has passed since the last
// render.
int32_t TOggData::PlayOffsetLocked() {
  // The unsigned 32-bit difference stays right when the millisecond counter wraps.
  double e = static_cast<uint32_t>(Now() - renderTime_) / 1000.0;
  auto c = static_cast<int64_t>(std::nearbyint(e * kOggBytesPerSecond));
  c -= c % 4;
  if (c > RingSize()) return -1;
  if (currentOffset_ == 0) c += RingSize() / 2;
  return static_cast<int32_t>(c % RingSize());
}

float TOggData::GetPlayTime() {
  std::lock_guard guard(lock_);
  double e = static_cast<uint32_t>(Now() - renderTime_) / 1000.0;
  double d = static_cast<double>(RingSize()) / kOggBytesPerSecond;
  // What is heard lags the decoder by up to one ring. Elapsed time closes that gap but is capped
  // at d, so the result cannot run past the decode position when renders stop.
  double t = DecodePosition() - d + std::min(e, d);
  return static_cast<float>(std::min<double>(t, totalTime_));
}

// Averages the magnitude of 256 frames from the estimated play offset, as 0..1: channel 0 is left,
// 1 is right, and other values give the mean of both.
float TOggData::GetLevel(int channel) {
  std::lock_guard guard(lock_);
  int32_t offset = PlayOffsetLocked();
  if (offset < 0) return 0;
  const size_t size = ring_.size();
  auto sampleAt = [&](size_t at) {
    // The window may run over the end of the ring, so each byte wraps on its own.
    uint8_t b[2] = {ring_[at % size], ring_[(at + 1) % size]};
    return std::abs(static_cast<int32_t>(LoadSample(b)));
  };
  int64_t left = 0, right = 0;
  for (size_t k = 0; k < 256; ++k) {
    size_t at = static_cast<size_t>(offset) + 4 * k;
    left += sampleAt(at);
    right += sampleAt(at + 2);
  }
  if (channel == 0) return static_cast<float>(left / 256) / 32768.0f;
  if (channel == 1) return static_cast<float>(right / 256) / 32768.0f;
  return static_cast<float>(left / 256 + right / 256) / 65536.0f;
}

// Probes 128 frames every 0.2 seconds until their mean magnitude exceeds threshold, then leaves
// the position 0.2 seconds earlier so that the onset is not cut. Sound found at second 1.0 starts
// playback at 0.8. A probe that reaches the end of an unlooped stream clears the play flags, so
// Play belongs after this call.
void TOggData::SkipSilence(int32_t threshold) {
  std::lock_guard guard(lock_);
  if (!loaded_) return;
  try {
    double t = DecodePosition();
    uint8_t block[512];
    while (t < totalTime_) {
      std::memset(block, 0, sizeof block);
      int32_t got = Decode(block, sizeof block);
      // Decode has already stopped and rewound the stream.
      if (got < 0) return;
      int64_t sum = 0;
      for (size_t i = 0; i < sizeof block; i += 2) sum += std::abs(int32_t{LoadSample(block + i)});
      if (sum / 256 > threshold) break;
      // The data ended (or a looped stream rewound): a damaged length field may
      // claim far more than is there, and no sound follows.
      if (got < static_cast<int32_t>(sizeof block) || DecodePosition() <= t) {
        // Makes the test after the loop choose the start of the stream.
        t = totalTime_;
        break;
      }
      t += 0.2;
      SeekLibrary(t);
    }
    // Silence up to the last 0.2 seconds skips nothing: playback starts from the beginning.
    if (t > totalTime_ - 0.2) t = 0;
    SeekLibrary(std::max(0.0, t - 0.2));
  } catch (const EOggError&) {
  } catch (const EStreamError&) {
  }
}

std::unique_ptr<TMemoryStream> DecodeOggToPCM(TStream* stream) {
  if (!stream) return nullptr;
  // The decoder takes ownership of its stream, so it gets a copy and the caller keeps the
  // original, which is rewound first.
  auto copy = std::make_unique<TMemoryStream>();
  stream->SetPosition(0);
  copy->CopyFrom(*stream, -1);
  copy->SetPosition(0);
  TOggData decoder(44100);
  decoder.OpenStream(std::move(copy));
  decoder.SetVolume(1);
  // Without the play flag Render would only write zeros.
  decoder.Play(false);
  int64_t total = decoder.TotalBytes();
  // Tested before the allocation; it also keeps total within the 32-bit size that Render takes.
  if (total > kMaxDecodeBytes) throw EOggError(ReadFailedMessage());
  // At least 32768 bytes, rounded up to a multiple of 1024: 100000 becomes 100352.
  int64_t size = (std::max<int64_t>(total, 0x8000) + 1023) / 1024 * 1024;
  auto pcm = std::make_unique<TMemoryStream>();
  pcm->SetSize(static_cast<size_t>(size));
  // The padding after the sound, and whatever a damaged stream does not fill, stays silent.
  ClearPCMStream(*pcm);
  if (total > 0) decoder.Render(pcm->Memory(), static_cast<int32_t>(total));
  return pcm;
}

void ClearPCMStream(TMemoryStream& stream) {
  std::fill(stream.Data().begin(), stream.Data().end(), 0);
}

}  // namespace vek
