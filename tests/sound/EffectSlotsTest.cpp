/*
 * Tests for the effect slots of TSound, the RIFF reader and the cache of decoded sounds. Most run
 * through one fixture: a sound is loaded into a slot, played on a null device, and the frames the
 * device mixes are captured and compared with samples worked out in the test. A manual clock
 * stands in for real time, so retrigger timing is exact. The Vorbis library, the clock, the
 * settings and the wave data manager are process-wide, so whatever a test sets up it must also put
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "sound/OggDataLib.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uSoundLib.h"
#include "sound/uWaveDataManager.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/WavWriter.h"

using namespace vek;
using tools::TRiffChunk;

namespace {

// Size of the stream buffer in bytes. A stereo 16-bit frame takes 4 bytes, so 16384 bytes hold
// 4096 frames, and half the buffer is 16384 / 8 = 2048 frames.
constexpr int32_t kStream = 16384;
constexpr int32_t kHalfFrames = kStream / 8;

// Reads the stream's bytes as interleaved samples, whatever its position. An odd last byte is
// dropped by the division.
std::vector<int16_t> Samples(const TMemoryStream& m) {
  std::vector<int16_t> s(static_cast<size_t>(m.Size()) / 2);
  if (!s.empty()) std::memcpy(s.data(), m.Memory(), s.size() * 2);
  return s;
}

std::unique_ptr<TMemoryStream> Pcm(const std::vector<int16_t>& s) {
  auto m = std::make_unique<TMemoryStream>();
  m->Write(s.data(), s.size() * 2);
  return m;
}

// The attenuation is in hundredths of a decibel, so the gain is 10^(h / 2000). For -1524 that is
// about 0.173, which turns 10000 into 1730. At -9000 a sample of 10000 comes to about 0.3 and
// rounds to 0.
int16_t Attenuated(int16_t s, int32_t hundredths) {
  if (hundredths <= -10000) return 0;
  return static_cast<int16_t>(
      std::lrint(s * static_cast<float>(std::pow(10.0, hundredths / 2000.0))));
}

// Slot states as the tests below see them: 0 is empty, 1 loaded but not playing, 2 playing once, 3
// looping.
struct EffectSlots : ::testing::Test {
  TTestGame game;
  TNullSoundDevice device;
  TManualClock clock{1000};
  std::unique_ptr<TSound> sound;

  void SetUp() override {
    // A fatal failure here makes gtest skip the test body but still run TearDown, which copes with
    // a null sound.
    ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
    SetClock(&clock);
    Settings().DeferredLoading = 0;
    sound = std::make_unique<TSound>(&device, kStream);
  }
  void TearDown() override {
    // The sound goes first, while the device, clock and Vorbis library it was built on are still
    // there. The global clock pointer must then be cleared, because it points at a member that
    // dies with the fixture.
    sound.reset();
    SetClock(nullptr);
    Settings().DeferredLoading = 0;
    FreeVorbisDLL();
  }
  TDSound& fx() { return sound->Effects(); }

  // Returns two samples per frame, left then right, so index 0 is the left sample of the first
  // frame pumped by this call.
  std::vector<int16_t> Pump(int32_t frames) {
    device.SetCapture(true);
    device.Pump(frames);
    return device.TakeCaptured();
  }
  // A constant sound of the given frames in slot, from memory.
  void Constant(int32_t slot, int16_t value, int frames) {
    // The temporary stream is destroyed at the end of this statement, so the slot cannot depend on
    // it afterwards. The assertion leaves just this helper when it fails, not the test that called
    // it.
    ASSERT_TRUE(fx().LoadFromMemory(slot, Pcm(std::vector<int16_t>(2 * frames, value)).get(), "c",
                                    2, true));
  }
};

}  // namespace

TEST(EffectSlotState, RecordIs142BytesAtTheDocumentedOffsets) {
  TEffectSlotState r;
  r.fileName = "se\\click.ogg";
  r.volume = 128;
  r.state = 3;
  r.category = 2;
  r.option = 9;
  r.fromMemory = 1;
  TMemoryStream m;
  r.Write(m);
  ASSERT_EQ(m.Size(), 142);
  // The name field is a length byte plus 127 characters, which puts the volume at 128. The
  // one-byte state at 132 leaves the next two integers at the odd offsets 133 and 137, hence
  // memcpy instead of a cast pointer.
  const uint8_t* p = m.Memory();
  int32_t v;
  EXPECT_EQ(p[0], 12);
  std::memcpy(&v, p + 128, 4);
  EXPECT_EQ(v, 128);
  EXPECT_EQ(p[132], 3);
  std::memcpy(&v, p + 133, 4);
  EXPECT_EQ(v, 2);
  std::memcpy(&v, p + 137, 4);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(p[141], 1);
  m.Memory()[0] = 255;  // a damaged length byte reads no further than the field
  m.SetPosition(0);
  TEffectSlotState back;
  back.Read(m);
  EXPECT_EQ(back.fileName.size(), 127u);
  EXPECT_EQ(back.option, 9);
}

TEST_F(EffectSlots, VolumeAndCategoryGiveTheChannelsAttenuation) {
  const struct {
    // The expected values follow scale = volume * categoryVolume / 255 and (scale - 255) * 12,
    // with -9000 for a scale of 0. For 200 and 128 the scale is 100, giving -155 * 12 = -1860.
    // Volumes of 999 and -5 act as 255 and 0.
    int32_t volume, categoryVolume, hundredths;
  } cases[] = {{255, 255, 0},     {128, 255, -1524}, {1, 255, -3048}, {255, 0, -9000},
               {200, 128, -1860}, {999, 255, 0},     {-5, 255, -9000}};
  for (auto c : cases) {
    sound->SetCategoryVolume(2, c.categoryVolume);
    Constant(0, 10000, 64);
    fx().SetVolume(0, c.volume);
    // Keeps the plays of slot 0 in successive cases more than 25 ms apart, so none can be taken
    // for a repeated trigger.
    clock.Advance(100);
    fx().Play(0, false);
    std::vector<int16_t> out = Pump(1);
    EXPECT_EQ(out[0], Attenuated(10000, c.hundredths)) << c.volume << " " << c.categoryVolume;
    fx().Clear(0);
  }
  // Categories outside 0..255 read as full volume.
  Constant(0, 10000, 64);
  sound->SetCategoryVolume(2, 0);
  fx().Play(0, false);  // the category of the loaded sound is 2
  EXPECT_EQ(Pump(1)[0], Attenuated(10000, -9000));
  TMemoryStream saved;
  TEffectSlotState r;
  r.volume = 255;
  r.category = 100000;
  // The effects' state is 15 records back to back, one for each slot, so all of them must be
  // present before loading.
  for (int i = 0; i < 15; ++i) r.Write(saved);
  saved.SetPosition(0);
  fx().LoadState(saved);
  EXPECT_EQ(fx().Scale(0), 255);
}

TEST_F(EffectSlots, RepeatedTriggerWithin25MillisecondsIsIgnored) {
  Constant(3, 1000, 4000);
  fx().Play(3, false);
  Pump(100);
  // The position is in bytes: 100 frames of 4 bytes. The device voice has the same number as the
  // slot.
  EXPECT_EQ(device.Position(3), 400);
  clock.Advance(10);
  fx().Play(3, false);
  EXPECT_EQ(device.Position(3), 400);
  // Now 30 ms after the first play but 20 ms after the ignored one. The restart shows that an
  // ignored trigger does not start the 25 ms window again.
  clock.Advance(20);
  fx().Play(3, false);
  EXPECT_EQ(device.Position(3), 0);
  EXPECT_EQ(fx().GetState(3), 2);
  // Had this call been obeyed, the state would be 3 for looping.
  fx().Play(3, true);  // again within 25 ms of the restart
  EXPECT_EQ(fx().GetState(3), 2);
}

TEST_F(EffectSlots, VolumeChangeIsHeardFromTheNextPlay) {
  Constant(1, 8000, 4000);
  fx().Play(1, true);
  // The new volume is stored at once, but the playing voice keeps its old level until the next
  // accepted Play, which is why the clock moves 30 ms before it.
  fx().SetVolume(1, 128);
  EXPECT_EQ(Pump(1)[0], 8000);
  EXPECT_EQ(fx().GetVolume(1), 128);
  clock.Advance(30);
  fx().Play(1, true);
  EXPECT_EQ(Pump(1)[0], Attenuated(8000, -1524));
  EXPECT_EQ(fx().GetState(1), 3);
  fx().Stop(1);
  EXPECT_EQ(fx().GetState(1), 1);
}

TEST_F(EffectSlots, EffectsPlayOverTheStreamedTracks) {
  tools::TOggToneSpec effect;
  effect.frames = 6000;
  effect.frequency = 900;
  effect.amplitude = 0.4;
  const std::string effectOgg = tools::WriteOggTone(effect);
  game.WriteLoose("se\\hit.ogg", effectOgg);
  tools::TOggToneSpec music = effect;
  music.frames = 20000;
  music.frequency = 300;
  music.amplitude = 0.5;
  const std::string musicOgg = tools::WriteOggTone(music);
  game.WriteLoose("bgm.ogg", musicOgg);

  ASSERT_TRUE(fx().Load(0, "se\\hit.ogg", 2, false, 0));
  ASSERT_TRUE(sound->Tracks().LoadTrack(0, "bgm.ogg", 0, false, 0));
  sound->Tracks().PlayTrack(0, false);
  fx().Play(0, false);
  // Pumps 8192 frames, past the effect's 6000, so it has ended by the state check below. They also
  // equal 32768 bytes, the size to which the cache test's short Ogg file decodes; a shorter pump
  // could leave the slot still playing.
  std::vector<int16_t> out = Pump(4 * kHalfFrames);

  TMemoryStream src(effectOgg);
  std::vector<int16_t> fxPcm = Samples(*DecodeOggToPCM(&src));  // as the slot holds it
  std::vector<int16_t> ref = tools::DecodeOggReference(musicOgg).samples;
  // Here i counts samples and frame counts stereo pairs. The music starts at frame 4096, which is
  // sample 8192, so 4 * kHalfFrames is subtracted to reach the first reference sample. Its gain of
  // 254 / 256 is integer arithmetic that truncates toward zero: 1000 becomes 992.
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t frame = i / 2;
    int32_t want = i < fxPcm.size() ? fxPcm[i] : 0;
    // The stream is heard after the two halves of silence it starts with.
    if (frame >= 2 * kHalfFrames) want += ref[i - 4 * kHalfFrames] * 254 / 256;
    ASSERT_EQ(out[i], std::clamp(want, -32768, 32767)) << "frame " << frame;
  }
  EXPECT_EQ(fx().GetState(0), 1);  // played once to its end
}

TEST_F(EffectSlots, LoadKeepsTheSameFileAndFailuresLeaveOrClearTheSlot) {
  tools::TOggToneSpec spec;
  spec.frames = 4410;
  game.WriteLoose("a.ogg", tools::WriteOggTone(spec));
  game.WriteLoose("bad.ogg", std::string(3000, 'z'));
  ASSERT_TRUE(fx().Load(4, "a.ogg", 2, false, 7));
  EXPECT_EQ(fx().GetName(4), "a.ogg");
  EXPECT_EQ(fx().Record(4).option, 7);
  EXPECT_EQ(fx().GetState(4), 1);
  // A file that cannot be found leaves the slot's sound in place, while one that is found but does
  // not decode empties the slot.
  EXPECT_FALSE(fx().Load(4, "missing.ogg", 2, false, 0));
  EXPECT_EQ(fx().GetName(4), "a.ogg");
  EXPECT_EQ(fx().GetState(4), 1);
  EXPECT_FALSE(fx().Load(4, "bad.ogg", 2, false, 0));
  EXPECT_EQ(fx().GetName(4), "");
  EXPECT_EQ(fx().GetState(4), 0);
  // Valid slots are 0 to 14. Outside them a load is refused and the volume reads as 255.
  EXPECT_FALSE(fx().Load(15, "a.ogg", 2, false, 0));
  EXPECT_FALSE(fx().Load(-1, "a.ogg", 2, false, 0));
  EXPECT_EQ(fx().GetVolume(15), 255);
}

TEST_F(EffectSlots, SavingEmptiesSlotsFilledFromMemory) {
  Constant(2, 5000, 44100);
  fx().Play(2, true);
  tools::TOggToneSpec spec;
  spec.frames = 4410;
  game.WriteLoose("a.ogg", tools::WriteOggTone(spec));
  ASSERT_TRUE(fx().Load(5, "a.ogg", 2, false, 0));
  fx().SetVolume(5, 90);
  fx().Play(5, true);
  TMemoryStream saved;
  sound->SaveState(saved);
  // The 15 effect records come first, followed by 8 records of 1189 bytes: 2130 + 9512 = 11642
  // bytes. Slot n's record therefore starts at n * 142.
  ASSERT_EQ(saved.Size(), 15 * 142 + 8 * 1189);
  // Saving changes the live object too: the looping sound in slot 2 is gone, since its record
  // holds no samples to restore it from.
  EXPECT_EQ(fx().GetState(2), 0);
  const uint8_t* slot2 = saved.Memory() + 2 * 142;
  EXPECT_EQ(slot2[0], 0);
  EXPECT_EQ(slot2[132], 0);
  EXPECT_EQ(slot2[141], 0);
  EXPECT_EQ(saved.Memory()[5 * 142 + 132], 3);

  // Without this reset the new TSound would be constructed on the device before the assignment
  // destroyed the old one.
  sound.reset();
  sound = std::make_unique<TSound>(&device, kStream);
  saved.SetPosition(0);
  // The record carries a name, not samples, so a.ogg must still be in the game's files. The saved
  // state of 3 sets the slot looping again.
  sound->LoadState(saved);
  EXPECT_EQ(fx().GetName(5), "a.ogg");
  EXPECT_EQ(fx().GetVolume(5), 90);
  EXPECT_EQ(fx().GetState(5), 3);
  EXPECT_EQ(fx().GetState(2), 0);
}

TEST_F(EffectSlots, DeferredLoadsWaitAndEffectsAreOnlyLoaded) {
  tools::TOggToneSpec spec;
  spec.frames = 4410;
  game.WriteLoose("se.ogg", tools::WriteOggTone(spec));
  Settings().DeferredLoading = 1;
  // While loading is deferred, a load reports success although the slot stays empty until
  // ApplyDeferred.
  EXPECT_TRUE(fx().Load(0, "se.ogg", 2, false, 0));
  fx().Play(0, false);
  EXPECT_TRUE(fx().Load(1, "se.ogg", 0, false, 0));
  fx().Play(1, true);
  EXPECT_EQ(fx().GetState(0), 0);
  EXPECT_EQ(fx().GetState(1), 0);
  Settings().DeferredLoading = 0;
  sound->ApplyDeferred();
  // The single play asked for while waiting is dropped, whereas the loop in slot 1 starts once its
  // sound is loaded.
  EXPECT_EQ(fx().GetState(0), 1);
  EXPECT_EQ(fx().GetState(1), 3);
  EXPECT_EQ(fx().GetState(2), 0);
}

TEST_F(EffectSlots, SwappedSlotsPlayWhatTheyHold) {
  Constant(0, 1111, 4000);
  Constant(1, 2222, 4000);
  fx().SetVolume(1, 128);
  // The volume travels with the sound, so slot 0 now has 128 and must be set back to 255 for the
  // sample to come out as exactly 2222.
  fx().SwapSlots(0, 1);
  EXPECT_EQ(fx().GetVolume(0), 128);
  fx().SetVolume(0, 255);
  fx().Play(0, false);
  std::vector<int16_t> out = Pump(1);
  EXPECT_EQ(out[0], 2222);
  // Slot 15 does not exist, so the swap changes nothing.
  fx().SwapSlots(0, 15);
  EXPECT_EQ(fx().GetVolume(0), 255);
}

TEST_F(EffectSlots, CategoryVolumesAreSharedByBothHalves) {
  sound->SetCategoryVolume(1, 100);
  // Category 300 is outside 0..255 and must not write past the table. The volume of 999 on the
  // next line ends up as 255.
  sound->SetCategoryVolume(300, 5);
  sound->SetCategoryVolume(2, 999);
  EXPECT_EQ(fx().CategoryVolumes[1], 100);
  EXPECT_EQ(sound->Tracks().CategoryVolumes[1], 100);
  EXPECT_EQ(fx().CategoryVolumes[2], 255);
  Constant(0, 100, 10);
  fx().SetVolume(0, 255);
  sound->SetCategoryVolume(2, 50);
  sound->ApplyCategoryVolumes();
  // With the slot at 255, the scale is the category volume itself: 255 * 50 / 255 = 50.
  EXPECT_EQ(fx().Scale(0), 50);
}

// ---- RIFF reading and the decoded-sound cache ----

TEST(RiffWave, AcceptsOnlyEngineFormatPcmWithKnownChunks) {
  const std::vector<int16_t> pcm = {1, -1, 2, -2, 300, -300};
  const std::string data = tools::PcmBytes(pcm);
  const std::string fmt = tools::FmtBody(1, 2, 44100, 16);
  // A third value in a chunk replaces its declared size, so a header can claim more bytes than
  // follow. Chunk ids match in either case and fmt may be longer than 16 bytes, but an unknown
  // chunk such as LIST rejects the whole file instead of being skipped.
  const struct {
    const char* what;
    std::string file;
    bool loads;
  } cases[] = {
      {"plain", tools::WriteWav(pcm), true},
      {"fact between", tools::WriteRiff({{"fmt ", fmt}, {"fact", "abcd"}, {"data", data}}), true},
      {"data last after fact first",
       tools::WriteRiff({{"fact", "ab"}, {"fmt ", fmt}, {"data", data}}), true},
      {"ids in other case", tools::WriteRiff({{"FMT ", fmt}, {"DATA", data}}), true},
      {"longer fmt", tools::WriteRiff({{"fmt ", fmt + "xx"}, {"data", data}}), true},
      {"list chunk", tools::WriteRiff({{"fmt ", fmt}, {"LIST", "INFOxxxx"}, {"data", data}}),
       false},
      {"mono", tools::WriteRiff({{"fmt ", tools::FmtBody(1, 1, 44100, 16)}, {"data", data}}),
       false},
      {"22050", tools::WriteRiff({{"fmt ", tools::FmtBody(1, 2, 22050, 16)}, {"data", data}}),
       false},
      {"8-bit", tools::WriteRiff({{"fmt ", tools::FmtBody(1, 2, 44100, 8)}, {"data", data}}),
       false},
      {"float", tools::WriteRiff({{"fmt ", tools::FmtBody(3, 2, 44100, 16)}, {"data", data}}),
       false},
      {"short fmt", tools::WriteRiff({{"fmt ", fmt.substr(0, 14)}, {"data", data}}), false},
      {"data beyond the end", tools::WriteRiff({{"fmt ", fmt}, {"data", data, 1 << 20}}), false},
      {"fact beyond the end", tools::WriteRiff({{"fmt ", fmt}, {"fact", "", 0x7FFFFFFF}}), false},
      {"no data", tools::WriteRiff({{"fmt ", fmt}}), false},
      {"not wave", "RIFF\x04\0\0\0AVI ", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    TMemoryStream s(c.file);
    auto out = ReadRiffWave(s);
    EXPECT_EQ(out != nullptr, c.loads) << c.what;
    // The comparison needs a stream to look at, so a case that wrongly returns null is reported
    // above without being dereferenced.
    if (out && c.loads) {
      EXPECT_EQ(Samples(*out), pcm) << c.what;
    }
  }
}

TEST(WaveDataManager, DecodesByExtensionAndLeavesTheStreamWhereItWas) {
  ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
  CreateWaveDataManager(1 << 20);
  const std::vector<int16_t> pcm(200, 77);
  TMemoryStream wav(tools::WriteWav(pcm));
  // An odd starting position shows that decoding does not begin at the caller's position and that
  // it is restored afterwards.
  wav.SetPosition(5);
  auto a = WaveDataManager()->Acquire(wav, 0, "anim\\Sound.WAV");
  ASSERT_TRUE(a);
  EXPECT_EQ(Samples(*a), pcm);
  EXPECT_EQ(wav.Position(), 5);

  tools::TOggToneSpec spec;
  spec.frames = 2000;
  TMemoryStream ogg(tools::WriteOggTone(spec));
  auto b = WaveDataManager()->Acquire(ogg, 0, "voice.ogg");
  ASSERT_TRUE(b);
  // 2000 frames are just 8000 bytes, so the size of a decoded Ogg sound is not its exact length.
  EXPECT_EQ(b->Size(), 32768);
  TMemoryStream garbage(std::string(500, 'q'));
  EXPECT_FALSE(WaveDataManager()->Acquire(garbage, 0, "broken.ogg"));
  // The extension picks the decoder, not the content: this is the same valid wave stream, refused
  // for its name. A bare "wav" without a dot does not count as an extension.
  EXPECT_FALSE(WaveDataManager()->Acquire(wav, 0, "sound.mp3"));
  EXPECT_FALSE(WaveDataManager()->Acquire(wav, 0, "wav"));
  // Each sound acquired is handed back before the manager is freed. The refused ones returned null
  // and need no release.
  WaveDataManager()->Release(a);
  WaveDataManager()->Release(b);

  // What the decoders throw means a sound that does not decode; anything else, such as
  // running out of memory, is not theirs to hide.
  struct TFailingStream : TMemoryStream {
    using TMemoryStream::TMemoryStream;
    size_t Read(void*, size_t) override { throw std::bad_alloc(); }
  };
  // Both decoders are tried, as each has its own path on which the exception could be swallowed
  // and turned into a null result.
  for (const char* name : {"a.wav", "a.ogg"}) {
    TFailingStream failing(std::string(500, 'q'));
    EXPECT_THROW(WaveDataManager()->Acquire(failing, 0, name), std::bad_alloc) << name;
  }
  FreeWaveDataManager();
  EXPECT_EQ(WaveDataManager(), nullptr);
  FreeVorbisDLL();
}
