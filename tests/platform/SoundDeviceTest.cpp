/*
 * Checks mixing, streaming notifications and capture on a null device advanced by hand, where the
 * output can be predicted sample by sample, then runs the same channel calls on SDL's dummy and
 * disk drivers in real time. A wave is created by the device, filled, attached to a channel and
 * played. Samples are interleaved 16-bit stereo, so a frame is two samples or four bytes: wave
 * sizes, offsets and positions count bytes, while Pump counts frames. The SDL tests poll against a
 * deadline because their output advances on its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/SoundDevice.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

// Frames numbered by their position: left = n, right = -n.
std::vector<int16_t> Ramp(int frames, int start = 0) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(static_cast<int16_t>(start + i));
    s.push_back(static_cast<int16_t>(-(start + i)));
  }
  return s;
}

// Sizes are in bytes, two per sample, and one write fills the whole wave. Callers declare the
// device before the wave, so the wave is destroyed first.
std::unique_ptr<TSoundWave> StaticWave(TSoundDevice& d, const std::vector<int16_t>& s) {
  auto w = d.CreateWave(static_cast<int32_t>(s.size() * 2), false);
  w->Write(0, s.data(), static_cast<int32_t>(s.size() * 2));
  return w;
}

// Process id and test name together keep parallel runs out of each other's folder.
struct TempFolder {
  fs::path dir =
      fs::temp_directory_path() / ("vek_sounddev_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  TempFolder() { fs::create_directories(dir); }
  ~TempFolder() { fs::remove_all(dir); }
};

}  // namespace

TEST(NullSoundDevice, StreamingWaveAsksForEachHalfAfterItWasHeard) {
  TNullSoundDevice dev;
  auto wave = dev.CreateWave(64, true);  // 16 frames, halves of 8
  std::vector<std::array<int32_t, 3>> calls;
  int32_t next = 100;
  // Refills just the half that was reported, numbering on from the previous refill, so a lost,
  // repeated or misplaced half breaks the ramp.
  wave->SetOnNotify([&](TSoundWave& w, int32_t channel, int32_t bytes, int32_t offset) {
    calls.push_back({channel, bytes, offset});
    std::vector<int16_t> fill = Ramp(bytes / 4, next);
    next += bytes / 4;
    w.Write(offset, fill.data(), bytes);
  });
  dev.Attach(15, wave.get());
  dev.Play(15, 0, true);
  EXPECT_EQ(dev.Status(15), kChannelPlaying | kChannelLooping);
  dev.SetCapture(true);
  // 40 frames are five halves of 8, hence five notifications whose offsets alternate between 0 and
  // 32.
  dev.Pump(40);
  const std::vector<std::array<int32_t, 3>> expected = {
      {15, 32, 0}, {15, 32, 32}, {15, 32, 0}, {15, 32, 32}, {15, 32, 0}};
  EXPECT_EQ(calls, expected);
  std::vector<int16_t> out = dev.TakeCaptured();
  // Two halves of the silence it was created with, then the refills in order.
  std::vector<int16_t> want(32, 0);
  // Of the 40 frames pumped, 16 were the initial silence, leaving 24 from the refills: 100 to 123.
  // The last two refills, 124 to 139, are written but not yet heard.
  std::vector<int16_t> refills = Ramp(24, 100);
  want.insert(want.end(), refills.begin(), refills.end());
  EXPECT_EQ(out, want);
  // 40 frames in a 16-frame ring leave the position at frame 8, byte 32.
  EXPECT_EQ(dev.Position(15), 40 % 16 * 4);
}

TEST(NullSoundDevice, StaticChannelsMixWithVolumePanAndClamp) {
  TNullSoundDevice dev;
  auto a = StaticWave(dev, std::vector<int16_t>(2 * 4, 30000));
  auto b = StaticWave(dev, std::vector<int16_t>(2 * 6, 20000));
  auto c = StaticWave(dev, std::vector<int16_t>(2 * 4, 10000));
  dev.Attach(0, a.get());
  dev.Attach(1, b.get());
  dev.Attach(2, c.get());
  // If the channel read the wave itself, this would silence it and the sums below would no longer
  // clamp.
  a->Write(0, std::vector<int16_t>(8, 0).data(), 16);  // the channel kept its own copy
  dev.SetVolume(2, -600);                              // about half
  dev.SetPan(2, 10000);                                // and nothing on the left
  dev.Play(0, 0, false);
  dev.Play(1, 8, true);  // from its third frame
  dev.Play(2, 0, false);
  dev.SetCapture(true);
  dev.Pump(6);
  std::vector<int16_t> out = dev.TakeCaptured();
  // Volume is in hundredths of a decibel: -600 gives 10000 * 10^-0.3, rounded to 5012.
  const int16_t half = static_cast<int16_t>(std::lrint(10000 * std::pow(10.0, -600 / 2000.0)));
  ASSERT_EQ(out.size(), 12u);
  for (int f = 0; f < 4; ++f) {
    // Left is 30000 + 20000 and right has 5012 more; both must clamp to 32767, not wrap. After
    // frame 3 only the looping channel 1 remains, at 20000.
    EXPECT_EQ(out[2 * f], 32767) << f;
    EXPECT_EQ(out[2 * f + 1], 32767) << f;
  }
  EXPECT_EQ(out[8], 20000);
  EXPECT_EQ(out[9], 20000);
  EXPECT_EQ(dev.Status(0), 0u);  // played once to its end
  EXPECT_EQ(dev.Status(1), kChannelPlaying | kChannelLooping);
  EXPECT_EQ(dev.Status(2), 0u);
  // With channel 0 ended and channel 1 stopped, channel 2 is heard alone, so its volume and pan
  // show without clamping.
  dev.Play(2, 0, false);
  dev.Stop(1);
  dev.SetCapture(true);
  dev.Pump(1);
  out = dev.TakeCaptured();
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], half);
}

TEST(NullSoundDevice, AttachingStopsAndDetachingFromInsideTheNotificationReturns) {
  TNullSoundDevice dev;
  // 8 frames make halves of 4, so the 20 frames pumped below would bring five notifications if the
  // first did not detach the wave.
  auto wave = dev.CreateWave(32, true);
  int calls = 0;
  wave->SetOnNotify([&](TSoundWave& w, int32_t, int32_t, int32_t) {
    ++calls;
    // Detaching normally waits for a running notification; from inside that notification it must
    // not wait for itself.
    dev.Attach(dev.ChannelOf(&w), nullptr);
  });
  dev.Attach(15, wave.get());
  dev.Play(15, 0, true);
  dev.Pump(20);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dev.ChannelOf(wave.get()), -1);
  EXPECT_EQ(dev.Status(15), 0u);

  auto other = StaticWave(dev, Ramp(4));
  dev.Attach(3, other.get());
  dev.Play(3, 0, true);
  // Attaching stops the channel even when the wave is the one already there.
  dev.Attach(3, other.get());
  EXPECT_EQ(dev.Status(3), 0u);
  other.reset();  // a freed wave leaves its channel
  dev.Play(3, 0, true);
  EXPECT_EQ(dev.Status(3), 0u);
}

TEST(NullSoundDevice, VirtualClockPumpsWholeSecondsExactlyIntoAWavFile) {
  TempFolder tmp;
  TNullSoundDevice dev;
  auto wave = StaticWave(dev, Ramp(100));
  dev.Attach(0, wave.get());
  dev.Play(0, 0, true);
  ASSERT_TRUE(dev.StartWavCapture(tmp.dir / "out.wav"));
  // A millisecond is 44.1 frames, so the fraction has to be carried over: dropping it each time
  // would give 44000 frames instead of 44100.
  for (int i = 0; i < 1000; ++i) dev.AdvanceMilliseconds(1);
  dev.StopWavCapture();
  std::ifstream f(tmp.dir / "out.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 44100 * 4);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  uint32_t riff, rate, data;
  std::memcpy(&riff, bytes.data() + 4, 4);
  std::memcpy(&rate, bytes.data() + 24, 4);
  std::memcpy(&data, bytes.data() + 40, 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the sample data.
  EXPECT_EQ(riff, 36u + 44100 * 4);
  EXPECT_EQ(rate, 44100u);
  EXPECT_EQ(data, 44100u * 4);
  int16_t last[2];
  std::memcpy(last, bytes.data() + bytes.size() - 4, 4);
  // The last frame is number 44099 in a loop of 100, so its left sample is 99.
  EXPECT_EQ(last[0], 44099 % 100);
  EXPECT_FALSE(dev.StartWavCapture(tmp.dir / "missing" / "out.wav"));
}

TEST(NullSoundDevice, AWavCaptureOnAFullDiskIsReportedOnceAndStops) {
  // /dev/full takes the file open and fails every write that reaches it.
  TNullSoundDevice dev;
  auto wave = StaticWave(dev, Ramp(100));
  dev.Attach(0, wave.get());
  dev.Play(0, 0, true);
  int failures = 0;
  ASSERT_TRUE(dev.StartWavCapture("/dev/full", [&failures] { ++failures; }));
  // The 20 steps make 8820 frames, 35280 bytes. The failure has to be reported during them, before
  // the stop, and not again for later steps.
  for (int i = 0; i < 20; ++i) dev.AdvanceMilliseconds(10);
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(dev.StopWavCapture());
  EXPECT_EQ(failures, 1);

  // A capture that wrote everything says so.
  TempFolder tmp;
  // The same device can start a new capture after a failed one; failures stays at 1 from the
  // first.
  ASSERT_TRUE(dev.StartWavCapture(tmp.dir / "out.wav", [&failures] { ++failures; }));
  dev.AdvanceMilliseconds(10);
  EXPECT_TRUE(dev.StopWavCapture());
  EXPECT_EQ(failures, 1);
}

TEST(SdlSoundDevice, NotificationsRunOnOurThreadAndStopWithTheWave) {
  auto dev = OpenSdlSoundDevice("dummy");
  ASSERT_TRUE(dev);
  auto wave = dev->CreateWave(4096, true);
  // Atomic because the callback changes them on another thread while this one reads them.
  std::atomic<int> calls{0};
  std::atomic<bool> onMain{false};
  const auto main = std::this_thread::get_id();
  wave->SetOnNotify([&](TSoundWave& w, int32_t, int32_t bytes, int32_t offset) {
    if (std::this_thread::get_id() == main) onMain = true;
    // The delay makes it likely that the detach below meets a running call.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // work in flight
    std::vector<uint8_t> fill(static_cast<size_t>(bytes), 1);
    w.Write(offset, fill.data(), bytes);
    ++calls;
  });
  dev->Attach(15, wave.get());
  dev->Play(15, 0, true);
  dev->PlayPrimary();
  EXPECT_NE(dev->PrimaryStatus(), 0u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (calls < 4 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(calls.load(), 4);
  EXPECT_FALSE(onMain);
  dev->Attach(15, nullptr);  // waits for the call in flight
  // Read after the detach has returned, so a notification arriving later would raise the count
  // during the 100 ms.
  const int after = calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.load(), after);
  // calls and onMain are declared after the wave and would be destroyed before it. Freeing the
  // wave here leaves nothing that could call back into them.
  wave.reset();
  dev.reset();
}

// The file's samples from the first one that is not silent.
std::vector<int16_t> SoundInFile(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The file may be read while the device is still writing it; the division drops an odd last
  // byte.
  std::vector<int16_t> s(bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
  // The paused device writes silence until the primary buffer plays.
  auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
  return {first, s.end()};
}

TEST(SdlSoundDevice, DiskDriverWritesTheMixedOutput) {
  TempFolder tmp;
  const fs::path file = tmp.dir / "disk.raw";
  {
    auto dev = OpenSdlSoundDevice("disk", file);
    ASSERT_TRUE(dev);
    // 441 frames loop ten times within the 4410 frames checked, so a gap or a slip at the loop's
    // seam would show.
    std::vector<int16_t> tone(2 * 441);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i % 2 ? -1234 : 1234);
    auto wave = StaticWave(*dev, tone);
    dev->Attach(0, wave.get());
    dev->Play(0, 0, true);
    dev->PlayPrimary();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SoundInFile(file).size() < 4410 * 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    wave.reset();
  }
  // Read again once the block has closed the device. The first sound is a left sample, so even
  // positions hold 1234 and odd ones -1234.
  std::vector<int16_t> s = SoundInFile(file);
  ASSERT_GE(s.size(), 4410u * 2);
  for (size_t i = 0; i < 4410 * 2; ++i) ASSERT_EQ(s[i], i % 2 ? -1234 : 1234) << i;
}

// A movie's sound joins the mix beside the channels for as long as it is set, and
// what it leaves unwritten is silence.
TEST(NullSoundDevice, ExtraSourceIsMixedWithTheChannelsUntilRemoved) {
  struct TSource : IMovieAudioSource {
    size_t left = 3;  // frames it still has
    size_t PullAudio(int16_t* out, size_t frames) override {
      // Gives at most what is left and returns that count, leaving the rest of the buffer
      // untouched: asked for 5 frames it writes 3.
      const size_t n = std::min(frames, left);
      for (size_t i = 0; i < n; ++i) out[2 * i] = 1000, out[2 * i + 1] = -1000;
      left -= n;
      return n;
    }
  } source;
  TNullSoundDevice dev;
  auto wave = StaticWave(dev, std::vector<int16_t>(2 * 8, 32000));
  dev.Attach(0, wave.get());
  dev.Play(0, 0, true);
  dev.SetExtraSource(&source);
  dev.SetCapture(true);
  dev.Pump(5);
  std::vector<int16_t> out = dev.TakeCaptured();
  ASSERT_EQ(out.size(), 10u);
  for (int f = 0; f < 3; ++f) {
    // Left is 32000 + 1000, over the limit; right is 32000 - 1000. From frame 3 the source has
    // nothing left and the channel is heard unchanged.
    EXPECT_EQ(out[2 * f], 32767) << f;  // clamped
    EXPECT_EQ(out[2 * f + 1], 31000) << f;
  }
  EXPECT_EQ(out[6], 32000);
  EXPECT_EQ(out[7], 32000);
  // Frames are made available again, so a pull after the removal would show both in the mix and in
  // this count.
  source.left = 100;
  dev.SetExtraSource(nullptr);
  dev.Pump(2);
  out = dev.TakeCaptured();
  EXPECT_EQ(out, std::vector<int16_t>(4, 32000));
  EXPECT_EQ(source.left, 100u);
}
