/*
 * Compares what the streamed tracks send to the sound device, sample by sample, with a reference
 * decoding of the same generated files. AddOgg stores a file together with its reference, Expected
 * scales that reference as a track would, and Sum adds several of them like the mixer. On the null
 * device Halves and MixedHalves advance the wave by hand, so the tests know which half of the ring
 * buffer holds which frames. The last two tests use devices that run on their own instead, and
 * therefore wait or poll. Decoder library, settings and error log are global, so the fixture puts
 * them back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "platform/SoundDevice.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uSoundLib.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/TestGame.h"

using namespace vek;
using tools::TOggToneSpec;

namespace {

constexpr int32_t kStream = 16384;
// The stream length is in bytes: half of 16384 is 8192, and at 4 bytes for a stereo 16-bit frame
// that is 2048 frames.
constexpr int32_t kHalfFrames = kStream / 8;

// Brings a reference to interleaved stereo. A mono sample is written to both sides, and an
// incomplete frame at the end is dropped.
std::vector<int16_t> EngineFormat(const tools::TReferencePcm& ref) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + ref.channels <= ref.samples.size(); i += ref.channels) {
    out.push_back(ref.samples[i]);
    out.push_back(ref.samples[i + (ref.channels == 2 ? 1 : 0)]);
  }
  return out;
}

TOggToneSpec Tone(int64_t frames, double frequency, double amplitude) {
  TOggToneSpec s;
  s.frames = frames;
  s.frequency = frequency;
  s.sweep = 200;
  s.amplitude = amplitude;
  return s;
}

::testing::AssertionResult SameSamples(const std::vector<int16_t>& got,
                                       const std::vector<int16_t>& want) {
  // The sizes are compared first because std::mismatch below takes no end for the second range and
  // would read past a shorter one.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " vs " << want.size();
  auto m = std::mismatch(got.begin(), got.end(), want.begin());
  if (m.first == got.end()) return ::testing::AssertionSuccess();
  const auto i = static_cast<size_t>(m.first - got.begin());
  return ::testing::AssertionFailure()
         << "first difference at frame " << i / 2 << ": " << *m.first << " vs " << *m.second;
}

// Takes frames, not samples, and stops quietly at the end of the data, so a range outside it gives
// 0 just as silence does. Widening to int before abs keeps -32768 representable.
int PeakOf(const std::vector<int16_t>& s, size_t fromFrame, size_t toFrame) {
  int peak = 0;
  for (size_t i = 2 * fromFrame; i < 2 * toFrame && i < s.size(); ++i)
    peak = std::max(peak, std::abs(int{s[i]}));
  return peak;
}

// The sound object uses the device and the decoder library, so TearDown destroys it before the
// library is freed, and its place after the device among the members keeps that order as well.
struct StreamTracks : ::testing::Test {
  TTestGame game;
  TNullSoundDevice device;
  std::unique_ptr<TSSound> sound;
  std::map<std::string, std::vector<int16_t>> decoded;  // engine-format reference per file

  void SetUp() override {
    ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
    Settings().DeferredLoading = 0;
    sound = std::make_unique<TSSound>(&device, kStream);
  }
  void TearDown() override {
    sound.reset();
    Settings().DeferredLoading = 0;
    ErrorFlag() = 0;
    ClearErrorLog();
    FreeVorbisDLL();
  }

  // Has to run before Expected is asked for the same name: an unknown name yields an empty
  // reference, and looping over that would divide by zero.
  void AddOgg(const std::string& name, const TOggToneSpec& spec) {
    const std::string ogg = tools::WriteOggTone(spec);
    game.WriteLoose(name, ogg);
    decoded[name] = EngineFormat(tools::DecodeOggReference(ogg));
  }

  // Mixes the next halves: the first two the wave plays are the silence it was
  // created with, so the mix of half k is heard after them.
  std::vector<int16_t> Halves(int count) {
    device.SetCapture(true);
    device.Pump(count * kHalfFrames);
    return device.TakeCaptured();
  }
  std::vector<int16_t> MixedHalves(int count) {
    // Two interleaved samples a frame make 4 * 2048 = 8192 samples for the two halves cut off. The
    // device is still pumped for them, so the tracks end up mixed two halves further than the
    // result shows.
    std::vector<int16_t> all = Halves(count + 2);
    return {all.begin() + 4 * kHalfFrames, all.end()};
  }

  // What a track at volume 1.0 and the given scale contributes for the frames
  // [from, from + frames) of a file, the file repeating when looped.
  std::vector<int16_t> Expected(const std::string& name, int64_t from, int64_t frames, bool loop,
                                int32_t factor = 254) {
    const std::vector<int16_t>& r = decoded[name];
    const auto total = static_cast<int64_t>(r.size() / 2);
    std::vector<int16_t> out;
    // Past the end an unlooped file contributes zeros. The scaling is an integer division, which
    // truncates toward zero: at factor 254 a sample of -1000 becomes -992, where a right shift
    // would give -993.
    for (int64_t f = from; f < from + frames; ++f) {
      const int64_t at = loop ? f % total : f;
      for (int c = 0; c < 2; ++c)
        out.push_back(at < total
                          ? static_cast<int16_t>(r[static_cast<size_t>(2 * at + c)] * factor / 256)
                          : 0);
    }
    return out;
  }
};

// Adds in 32 bits and clamps once at the end. 30000 + 30000 - 32000 gives 28000, while clamping
// after each part would give 767. The lower limit is -32767, so -32768 does not come out of a sum.
// The first part sets the length, and the others must be at least as long.
std::vector<int16_t> Sum(const std::vector<std::vector<int16_t>>& parts) {
  std::vector<int16_t> out(parts[0].size());
  for (size_t i = 0; i < out.size(); ++i) {
    int32_t s = 0;
    for (const auto& p : parts) s += p[i];
    out[i] = static_cast<int16_t>(std::clamp(s, -32767, 32767));
  }
  return out;
}

}  // namespace

TEST(StreamTrackState, RecordIs1189BytesAtTheDocumentedOffsets) {
  TStreamTrackState r;
  r.fileName = "bgm\\title.ogg";
  r.volume = 200;
  r.fadeTime = 1500;
  r.silenceThreshold = 12;
  r.seekPosition = 3000;
  r.state = 3;
  r.bandGains[0] = 0.5f;
  r.bandGains[255] = 2.0f;
  r.category = 1;
  r.option = 7;
  r.position = 12.25f;
  TMemoryStream m;
  r.Write(m);
  ASSERT_EQ(m.Size(), 1189);
  const uint8_t* p = m.Memory();
  // The fields behind the state byte at 144 start at odd offsets, so values are copied out rather
  // than read through a cast pointer.
  auto i32 = [&](size_t at) {
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  auto f32 = [&](size_t at) {
    float v;
    std::memcpy(&v, p + at, 4);
    return v;
  };
  EXPECT_EQ(p[0], 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), 13), r.fileName);
  EXPECT_EQ(i32(128), 200);
  EXPECT_EQ(i32(132), 1500);
  EXPECT_EQ(i32(136), 12);
  EXPECT_EQ(i32(140), 3000);
  EXPECT_EQ(p[144], 3);
  EXPECT_EQ(f32(145), 0.5f);
  // A gain that was not set is stored as 1.0.
  EXPECT_EQ(f32(145 + 4), 1.0f);
  // 256 gains of 4 bytes run from 145 up to 1169, where the category begins.
  EXPECT_EQ(f32(145 + 255 * 4), 2.0f);
  EXPECT_EQ(i32(1169), 1);
  EXPECT_EQ(i32(1173), 7);
  EXPECT_EQ(f32(1177), 12.25f);
  for (size_t i = 1181; i < 1189; ++i) EXPECT_EQ(p[i], 0) << i;

  m.SetPosition(0);
  TStreamTrackState back;
  back.Read(m);
  EXPECT_EQ(back.fileName, r.fileName);
  EXPECT_EQ(back.bandGains, r.bandGains);
  EXPECT_EQ(back.position, r.position);
  EXPECT_EQ(back.option, 7);

  // A name longer than the field is cut; a damaged length byte reads no further.
  r.fileName = std::string(300, 'a');
  TMemoryStream longName;
  r.Write(longName);
  // The name field holds 127 characters, so a length of 250 must be limited to that; taken
  // literally it would run into the volume and the fields after it.
  longName.Memory()[0] = 250;
  longName.SetPosition(0);
  back.Read(longName);
  EXPECT_EQ(back.fileName, std::string(127, 'a'));
  // 1000 bytes end inside the band gains, and a record cut short throws instead of being filled in
  // part.
  TMemoryStream shortStream(std::string(1000, '\0'));
  EXPECT_THROW(back.Read(shortStream), EStreamError);
}

TEST_F(StreamTracks, EightTracksSumAndClampToTheSixteenBitRange) {
  for (int t = 0; t < 8; ++t) {
    const std::string name = "t" + std::to_string(t) + ".ogg";
    AddOgg(name, Tone(12000, 200 + 90 * t, 0.35));
    ASSERT_TRUE(sound->LoadTrack(t, name, 0, false, 0));
    // Nothing is pumped between these calls, so all eight tracks begin in the same half and their
    // references line up from frame 0.
    sound->PlayTrack(t, false);
  }
  std::vector<int16_t> out = MixedHalves(4);
  std::vector<std::vector<int16_t>> parts;
  for (int t = 0; t < 8; ++t)
    parts.push_back(Expected("t" + std::to_string(t) + ".ogg", 0, 4 * kHalfFrames, false));
  EXPECT_TRUE(SameSamples(out, Sum(parts)));
  // Eight tones at 0.35 can reach 2.8 times full scale, so both limits are really hit. The 8192
  // frames compared are fewer than the 12000 in the files, so no track ends within them.
  EXPECT_EQ(PeakOf(out, 0, 4 * kHalfFrames), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32767);
}

TEST_F(StreamTracks, StreamEndsWithItsLastSamplesThenSilence) {
  AddOgg("short.ogg", Tone(3000, 440, 0.5));
  ASSERT_TRUE(sound->LoadTrack(0, "short.ogg", 0, false, 0));
  sound->PlayTrack(0, false);
  EXPECT_EQ(sound->GetTrackState(0), 2);
  // 3000 frames fill the first half and 952 frames of the second; the remaining 1096 must be zero.
  std::vector<int16_t> out = MixedHalves(2);  // mixes halves 0 to 3
  EXPECT_TRUE(SameSamples(out, Expected("short.ogg", 0, 2 * kHalfFrames, false)));
  EXPECT_EQ(sound->GetTrackState(0), 1);
  // Halves, not MixedHalves: the wave still holds halves 2 and 3, which were mixed after the end,
  // and those are what has to be silent.
  out = Halves(2);
  EXPECT_EQ(PeakOf(out, 0, 2 * kHalfFrames), 0);
  EXPECT_EQ(sound->GetTrackLastState(0), 1);
}

TEST_F(StreamTracks, LoopedStreamStartsAgainSeamlessly) {
  AddOgg("loop.ogg", Tone(3000, 300, 0.5));
  ASSERT_TRUE(sound->LoadTrack(3, "loop.ogg", 0, false, 0));
  sound->PlayTrack(3, true);
  // 8192 frames are two passes of 3000 and 2192 frames of a third. The seams at 3000 and 6000 fall
  // inside a half, so the mixer has to restart the file in the middle of filling one.
  std::vector<int16_t> out = MixedHalves(4);
  EXPECT_TRUE(SameSamples(out, Expected("loop.ogg", 0, 4 * kHalfFrames, true)));
  EXPECT_EQ(sound->GetTrackState(3), 3);
}

TEST_F(StreamTracks, CategoryVolumesScaleTracksAndOutOfRangeCategoriesReadAsFull) {
  AddOgg("a.ogg", Tone(20000, 500, 0.6));
  const struct {
    // The factor is what a sample is multiplied by before the division by 256: category volume 128
    // pairs with 127, so 1000 becomes 496. The last three categories lie outside the table of 256
    // and play at the full 254, whatever volume the case names.
    int32_t category, categoryVolume, factor;
  } cases[] = {{0, 255, 254},  {1, 128, 127}, {2, 0, 0},        {255, 64, 63},
               {256, 10, 254}, {-1, 10, 254}, {100000, 10, 254}};
  for (auto c : cases) {
    sound->ResetAll();
    // A volume set by the previous case would otherwise still be there.
    sound->CategoryVolumes.fill(255);
    if (c.category >= 0 && c.category < 256)
      sound->CategoryVolumes[static_cast<size_t>(c.category)] = c.categoryVolume;
    ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, true, 0));
    sound->SetTrackCategory(0, c.category);
    sound->PlayTrack(0, false);
    std::vector<int16_t> out = MixedHalves(1);
    EXPECT_TRUE(SameSamples(out, Expected("a.ogg", 0, kHalfFrames, false, c.factor))) << c.category;
    // Whatever the wave still held is heard out before the next case.
    sound->StopTrack(0);
    Halves(2);
  }
}

TEST_F(StreamTracks, FadeToSilenceEndsTheTrackAndIsRecorded) {
  AddOgg("a.ogg", Tone(44100, 500, 0.6));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  sound->PlayTrack(0, true);
  sound->FadeTrackVolume(0, 0, 100);  // 4410 frames
  // The volume reads as the target at once, although the fade has yet to run.
  EXPECT_EQ(sound->GetTrackVolume(0), 0);
  EXPECT_EQ(sound->Record(0).volume, 0);
  EXPECT_EQ(sound->Record(0).fadeTime, 100);
  std::vector<int16_t> out = MixedHalves(4);
  EXPECT_GT(PeakOf(out, 0, 256), 10000);
  // Frame 2000 is about 45 percent into the fade. Both windows are 48 frames wide, more than half
  // a period of a 500 Hz tone (44 frames), so both contain a crest to compare.
  EXPECT_LT(PeakOf(out, 2000, 2048), PeakOf(out, 0, 48));
  EXPECT_EQ(PeakOf(out, 4410, 4 * kHalfFrames), 0);
  // Reaching silence stops even a looped track; it stays loaded.
  EXPECT_EQ(sound->GetTrackState(0), 1);
}

TEST_F(StreamTracks, SameFileKeepsPlayingUnlessForced) {
  AddOgg("a.ogg", Tone(44100, 500, 0.5));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  sound->PlayTrack(0, false);
  Halves(3);
  const float position = sound->Decoder(0)->GetPosition();
  EXPECT_GT(position, 0.1f);
  // Asking for the file that is already playing succeeds without touching anything: the position
  // stays, and the new category and option are not recorded either.
  EXPECT_TRUE(sound->LoadTrack(0, "a.ogg", 1, false, 4));
  EXPECT_EQ(sound->GetTrackState(0), 2);
  EXPECT_EQ(sound->Decoder(0)->GetPosition(), position);
  EXPECT_EQ(sound->Record(0).category, 0);

  // With the fourth argument true the file is opened afresh, so the track stops, goes back to 0
  // and takes the new category and option.
  EXPECT_TRUE(sound->LoadTrack(0, "a.ogg", 1, true, 4));
  EXPECT_EQ(sound->GetTrackState(0), 1);
  EXPECT_EQ(sound->Decoder(0)->GetPosition(), 0.0f);
  EXPECT_EQ(sound->Record(0).category, 1);
  EXPECT_EQ(sound->Record(0).option, 4);
}

TEST_F(StreamTracks, MissingAndDamagedFilesFailToLoad) {
  AddOgg("a.ogg", Tone(4410, 500, 0.5));
  game.WriteLoose("bad.ogg", std::string(5000, 'x'));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  const std::string held = sound->GetTrackName(0);

  // A file that exists but cannot be decoded empties the track yet leaves the previous name. A
  // check for "same file" must therefore look at more than the name.
  EXPECT_FALSE(sound->LoadTrack(0, "bad.ogg", 0, false, 0));
  EXPECT_EQ(sound->GetTrackState(0), 0);
  EXPECT_EQ(sound->GetTrackName(0), held);
  // The name it kept is opened again rather than taken for loaded.
  EXPECT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  EXPECT_EQ(sound->GetTrackState(0), 1);

  EXPECT_FALSE(sound->LoadTrack(0, "nowhere.ogg", 0, false, 0));
  EXPECT_EQ(sound->GetTrackState(0), 0);
  // A file that is not found does leave its name on the track.
  EXPECT_EQ(sound->GetTrackName(0), "nowhere.ogg");

  EXPECT_FALSE(sound->LoadTrack(8, "a.ogg", 0, false, 0));
  EXPECT_FALSE(sound->LoadTrack(-1, "a.ogg", 0, false, 0));
  // Getters answer a track number out of range with defaults, full volume and an empty name,
  // instead of failing.
  EXPECT_EQ(sound->GetTrackVolume(8), 255);
  EXPECT_EQ(sound->GetTrackName(-1), "");
}

TEST_F(StreamTracks, DeferredRequestsWaitForApplyDeferred) {
  AddOgg("bgm.ogg", Tone(44100, 300, 0.5));
  AddOgg("voice.ogg", Tone(22050, 700, 0.5));
  Settings().DeferredLoading = 1;
  EXPECT_TRUE(sound->LoadTrack(0, "bgm.ogg", 0, false, 0));
  sound->PlayTrack(0, true);
  sound->FadeTrackVolume(0, 200, 500);
  EXPECT_TRUE(sound->LoadTrack(1, "voice.ogg", 1, true, 5));
  sound->PlayTrack(1, false);
  // The requests have been accepted, but neither state nor name shows them until they are applied.
  EXPECT_EQ(sound->GetTrackState(0), 0);
  EXPECT_EQ(sound->GetTrackName(0), "");
  EXPECT_EQ(sound->GetTrackState(1), 0);

  Settings().DeferredLoading = 0;
  sound->ApplyDeferred();
  EXPECT_EQ(sound->GetTrackState(0), 3);
  EXPECT_EQ(sound->GetTrackVolume(0), 200);
  // The half-second fade asked for is not played out: the decoder starts at the volume it was
  // heading for.
  EXPECT_EQ(sound->Decoder(0)->GetVolume(), sound->Decoder(0)->GetTargetVolume());
  EXPECT_EQ(sound->GetTrackState(1), 1);  // a voice is only loaded
  EXPECT_EQ(sound->Record(1).option, 5);
  EXPECT_EQ(sound->Record(1).category, 1);
  EXPECT_EQ(sound->GetTrackState(2), 0);
}

TEST_F(StreamTracks, SwapExchangesRecordsAndDecodersButNotRequests) {
  AddOgg("a.ogg", Tone(20000, 300, 0.3));
  AddOgg("b.ogg", Tone(20000, 900, 0.3));
  AddOgg("c.ogg", Tone(20000, 600, 0.3));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  ASSERT_TRUE(sound->LoadTrack(1, "b.ogg", 2, false, 0));
  // The address identifies the decoder, which must move to the other slot along with its record,
  // both here and in the player that mixes it.
  TOggData* first = sound->Decoder(0);
  sound->SwapTracks(0, 1);
  EXPECT_EQ(sound->GetTrackName(0), "b.ogg");
  EXPECT_EQ(sound->Record(0).category, 2);
  EXPECT_EQ(sound->Decoder(1), first);
  EXPECT_EQ(sound->Player().Track(1), first);
  // A swap with one number out of range changes nothing, not even the valid track.
  sound->SwapTracks(0, 8);
  sound->SwapTracks(-1, 0);
  EXPECT_EQ(sound->GetTrackName(0), "b.ogg");

  sound->PlayTrack(0, false);
  sound->SetTrackCategory(1, 0);
  sound->PlayTrack(1, false);
  std::vector<int16_t> out = MixedHalves(2);
  EXPECT_TRUE(SameSamples(out, Sum({Expected("a.ogg", 0, 2 * kHalfFrames, false),
                                    Expected("b.ogg", 0, 2 * kHalfFrames, false)})));

  Settings().DeferredLoading = 1;
  // The request belongs to the slot. It stays with track 0 through the swap, so c.ogg ends up
  // there; had it moved with the record, it would have landed in track 1.
  sound->LoadTrack(0, "c.ogg", 0, false, 0);
  sound->SwapTracks(0, 1);
  Settings().DeferredLoading = 0;
  sound->ApplyDeferred();
  EXPECT_EQ(sound->GetTrackName(0), "c.ogg");
}

TEST_F(StreamTracks, SavedStateResumesFromThePositionFadingInOverTwoSeconds) {
  AddOgg("bgm.ogg", Tone(88200, 400, 0.5));
  ASSERT_TRUE(sound->LoadTrack(2, "bgm.ogg", 0, false, 0));
  sound->PlayTrack(2, true);
  sound->FadeTrackVolume(2, 200, 0);
  sound->Decoder(2)->SetBandGain(7, 0.25f);
  Halves(5);
  const float position = sound->Decoder(2)->GetPosition();
  TMemoryStream saved;
  sound->SaveState(saved);
  ASSERT_EQ(saved.Size(), 8 * 1189);
  // Records follow each other in track order, so the state of track 2 is at 2 * 1189 + 144 = 2522,
  // and 3 marks it as looped.
  EXPECT_EQ(saved.Memory()[2 * 1189 + 144], 3);

  sound.reset();
  sound = std::make_unique<TSSound>(&device, kStream);
  saved.SetPosition(0);
  sound->LoadState(saved);
  EXPECT_EQ(sound->GetTrackName(2), "bgm.ogg");
  EXPECT_EQ(sound->GetTrackState(2), 3);
  EXPECT_EQ(sound->GetTrackVolume(2), 200);
  // Loading restores 200 as the target but starts from silence, with the 2000 ms of the fade
  // written into the record.
  EXPECT_EQ(sound->Decoder(2)->GetVolume(), 0.0f);
  EXPECT_EQ(sound->Record(2).fadeTime, 2000);
  EXPECT_NEAR(sound->Decoder(2)->GetPosition(), position, 0.01);
  EXPECT_EQ(sound->Decoder(2)->GetBandGain(7), 0.25f);
  EXPECT_EQ(sound->GetTrackState(0), 0);
  // Two seconds of fade: loud at the end, quiet at the start.
  std::vector<int16_t> out = MixedHalves(44);
  // 44 halves are 90112 frames, just beyond the 88200 of the fade, so the second window lies after
  // its end. In the first 2048 frames the fade has covered about 2 percent, which keeps the peak
  // low. The file is itself 88200 frames long and loops, so there is still sound to measure.
  EXPECT_LT(PeakOf(out, 0, 2048), 2000);
  EXPECT_GT(PeakOf(out, 88200, 90000), 10000);
  EXPECT_NEAR(sound->Decoder(2)->GetVolume(), 200.0f / 255.0f, 0.01f);
}

TEST_F(StreamTracks, DamagedFileNamedInASaveLeavesOnlyItsTrackEmpty) {
  AddOgg("good.ogg", Tone(20000, 400, 0.5));
  game.WriteLoose("bad.ogg", std::string(4000, 'x'));
  TMemoryStream saved;
  // A save holds eight records, so the unused tracks are written too. Tracks 0 to 2 stand for a
  // damaged, a good and a missing file, the last with a position that is not a number.
  for (int t = 0; t < 8; ++t) {
    TStreamTrackState r;
    r.volume = 255;
    if (t == 0) r.fileName = "bad.ogg", r.state = 2;
    if (t == 1) r.fileName = "good.ogg", r.state = 3;
    if (t == 2) r.fileName = "gone.ogg", r.state = 2, r.position = std::nanf("");
    r.Write(saved);
  }
  saved.SetPosition(0);
  sound->LoadState(saved);
  EXPECT_EQ(sound->GetTrackState(0), 0);
  // Loading a save clears the name of a damaged file and logs an error, whereas the missing file
  // below keeps its name.
  EXPECT_EQ(sound->GetTrackName(0), "");
  EXPECT_EQ(ErrorFlag(), 1);
  ASSERT_GE(ErrorList().Count(), 1);
  // Looks at the last entry, so gone.ogg must not log anything after bad.ogg.
  EXPECT_NE(ErrorList()[ErrorList().Count() - 1].find("bad.ogg"), std::string::npos);
  EXPECT_EQ(sound->GetTrackState(1), 3);
  EXPECT_EQ(sound->GetTrackState(2), 0);
  EXPECT_EQ(sound->GetTrackName(2), "gone.ogg");
}

TEST_F(StreamTracks, EqualiserCurveSilencesATrackAndOutlivesAReload) {
  AddOgg("a.ogg", Tone(44100, 400, 0.5));
  AddOgg("b.ogg", Tone(44100, 600, 0.5));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  sound->PlayTrack(0, true);
  sound->SetTrackEq4(0, {0, 0, 0, 0}, 20);  // 882 frames of ramp
  std::vector<int16_t> out = MixedHalves(2);
  EXPECT_GT(PeakOf(out, 0, 100), 5000);
  // The ramp is over at frame 882, so from 1200 on the output has to be exactly zero, not merely
  // quiet.
  EXPECT_EQ(PeakOf(out, 1200, 2 * kHalfFrames), 0);
  ASSERT_TRUE(sound->LoadTrack(0, "b.ogg", 0, false, 0));
  // The curve stays with the track when another file is loaded, so b.ogg would be silent without
  // the call that follows.
  EXPECT_EQ(sound->Decoder(0)->GetBandGain(100), 0.0f);
  sound->SetTrackEq8(0, {255, 255, 255, 255, 255, 255, 255, 255}, 0);
  sound->PlayTrack(0, false);
  Halves(2);  // what the wave still holds from before
  // The two halves pumped before this mixed frames 0 to 4095 of b.ogg. MixedHalves drops exactly
  // those, so the half it returns begins at frame 4096.
  out = MixedHalves(1);
  EXPECT_TRUE(SameSamples(out, Expected("b.ogg", 2 * kHalfFrames, kHalfFrames, false)));
}

TEST_F(StreamTracks, SeekToZeroOnlyRecordsIt) {
  AddOgg("a.ogg", Tone(44100, 400, 0.5));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  sound->PlayTrack(0, false);
  Halves(3);
  const float position = sound->Decoder(0)->GetPosition();
  // Zero goes into the record but does not move the decoder; a seek to 500 ms does both.
  sound->SeekTrack(0, 0);
  EXPECT_EQ(sound->Record(0).seekPosition, 0);
  EXPECT_EQ(sound->Decoder(0)->GetPosition(), position);
  sound->SeekTrack(0, 500);
  EXPECT_EQ(sound->Record(0).seekPosition, 500);
  EXPECT_NEAR(sound->Decoder(0)->GetPosition(), 0.5, 0.001);
}

TEST_F(StreamTracks, DisabledStreamMixesNothing) {
  AddOgg("a.ogg", Tone(44100, 400, 0.5));
  ASSERT_TRUE(sound->LoadTrack(0, "a.ogg", 0, false, 0));
  sound->PlayTrack(0, true);
  Halves(3);
  sound->SetEnabled(false);
  EXPECT_EQ(device.ChannelOf(nullptr), -1);
  EXPECT_EQ(device.Status(sound->StreamChannel()), 0u);
  // Read after disabling, so that it can be compared below: a disabled stream must not consume its
  // files while the device goes on running.
  const float position = sound->Decoder(0)->GetPosition();
  EXPECT_EQ(PeakOf(Halves(4), 0, 4 * kHalfFrames), 0);
  EXPECT_EQ(sound->Decoder(0)->GetPosition(), position);
  sound->SetEnabled(true);
  EXPECT_GT(PeakOf(MixedHalves(1), 0, kHalfFrames), 1000);
}

// Samples of a file of raw output from its first sound on.
std::vector<int16_t> FromFirstSound(const std::filesystem::path& file) {
  std::string bytes;
  if (!ReadWholeFile(file, bytes)) return {};
  std::vector<int16_t> s(bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
  auto first = std::find_if(s.begin(), s.end(), [](int16_t x) { return x != 0; });
  return {first, s.end()};
}

TEST_F(StreamTracks, DiskDriverWritesTheMixedTracks) {
  AddOgg("a.ogg", Tone(30000, 400, 0.4));
  AddOgg("b.ogg", Tone(30000, 650, 0.3));
  std::vector<int16_t> want =
      Sum({Expected("a.ogg", 0, 30000, false), Expected("b.ogg", 0, 30000, false)});
  want.erase(want.begin(),
             std::find_if(want.begin(), want.end(), [](int16_t x) { return x != 0; }));
  const std::filesystem::path file = game.Folder() / "out.raw";
  std::vector<int16_t> out;
  {
    auto disk = OpenSdlSoundDevice("disk", file);
    ASSERT_TRUE(disk);
    // The default stream length: halves of 0.37 s leave the notification thread
    // room on a busy machine.
    TSSound live(disk.get(), 131072);
    live.SetEnabled(false);  // so that both tracks start in the same half
    ASSERT_TRUE(live.LoadTrack(0, "a.ogg", 0, false, 0));
    ASSERT_TRUE(live.LoadTrack(5, "b.ogg", 0, false, 0));
    live.PlayTrack(0, false);
    live.PlayTrack(5, false);
    live.SetEnabled(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The file grows while it is read, so it is polled until it is long enough. The 20 seconds
    // only bound the wait; running out of them fails at the size check after the block.
    while (out.size() < want.size() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      out = FromFirstSound(file);
    }
  }
  ASSERT_GE(out.size(), want.size());
  // What was written after the tracks ended is cut off.
  out.resize(want.size());
  EXPECT_TRUE(SameSamples(out, want));
}

TEST_F(StreamTracks, RealDeviceMixesOnItsOwnThreadAndStopsCleanly) {
  auto real = OpenSdlSoundDevice("dummy");
  ASSERT_TRUE(real);
  AddOgg("a.ogg", Tone(22050, 400, 0.5));
  AddOgg("b.ogg", Tone(22050, 800, 0.5));
  auto live = std::make_unique<TSSound>(real.get(), kStream);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  int round = 0;
  while (std::chrono::steady_clock::now() < until) {
    // Slots, decoders and records change on this thread while the other one mixes.
    const int t = round++ % 8;
    ASSERT_TRUE(live->LoadTrack(t, t % 2 ? "a.ogg" : "b.ogg", 0, true, 0));
    live->PlayTrack(t, true);
    // The partner is three slots on, wrapping at 8, so 6 swaps with 1 and loaded, playing and
    // reset tracks keep changing places.
    live->SwapTracks(t, (t + 3) % 8);
    if (round % 5 == 0) live->ResetTrack((t + 1) % 8);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  live->SetEnabled(false);
  float positions[8];
  // Every slot must have a decoder to ask, including those that were just reset.
  for (int t = 0; t < 8; ++t) positions[t] = live->Decoder(t)->GetPosition();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // SetEnabled(false) must have stopped the mixing by the time it returns, or a position read
  // right after it would still move.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(live->Decoder(t)->GetPosition(), positions[t]) << t;
  live->SetEnabled(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Enabled again first, so that the tracks are destroyed while the device is running. They use
  // the device and have to go before it.
  live.reset();
  real.reset();
}
