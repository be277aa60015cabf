// The sound front end as message windows see it: voices on the streamed tracks through
// the screen objects' sound interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/AnimationSound.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uSoundLib.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/TestGame.h"

using namespace vek;

namespace {

// Sets up real files, a null device and a manual clock around the sound object. Deferred loading
// is off, so LoadTrack opens its file at once and its result tells whether that worked.
struct SoundVoice : ::testing::Test {
  TTestGame game;
  TNullSoundDevice device;
  TManualClock clock{1000};
  std::unique_ptr<TSound> sound;

  void SetUp() override {
    ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
    SetClock(&clock);
    Settings().DeferredLoading = 0;
    tools::TOggToneSpec spec;
    spec.frames = 22050;
    game.WriteLoose("voice\\a.ogg", tools::WriteOggTone(spec));
    std::string damaged = tools::WriteOggTone(spec);
    // The first 200 bytes of a real file still begin like one, while text.ogg has little more than
    // the page mark.
    damaged.resize(200);
    game.WriteLoose("voice\\bad.ogg", damaged);
    game.WriteLoose("voice\\text.ogg", "OggS but nothing else");
    sound = std::make_unique<TSound>(&device, 16384);
  }
  void TearDown() override {
    // The tracks go first, while the clock and the decoder library they use are still in place.
    sound.reset();
    SetClock(nullptr);
    FreeVorbisDLL();
  }
};

TEST_F(SoundVoice, VoiceLoadsWithItsActorAndPlaysOnce) {
  IImageSound& voices = *sound;
  ASSERT_TRUE(voices.LoadTrack(6, "voice\\a.ogg", 1, true, 4));
  EXPECT_EQ(voices.TrackCategory(6), 1);
  EXPECT_EQ(voices.TrackOption(6), 4);
  EXPECT_FALSE(voices.TrackPlaying(6));
  voices.FadeTrackVolume(6, 128, 0);
  EXPECT_EQ(sound->Tracks().GetTrackVolume(6), 128);
  voices.PlayTrack(6, false);
  EXPECT_TRUE(voices.TrackPlaying(6));
  // State 2 is playing once; a looped track reads 3.
  EXPECT_EQ(sound->Tracks().GetTrackState(6), 2);
  voices.StopTrack(6);
  EXPECT_FALSE(voices.TrackPlaying(6));
}

TEST_F(SoundVoice, DamagedOrMissingVoiceAnswersFalseWithoutThrowing) {
  IImageSound& voices = *sound;
  for (const char* name : {"voice\\bad.ogg", "voice\\text.ogg", "voice\\none.ogg"}) {
    SCOPED_TRACE(name);
    // Starting from true means that the check below passes when LoadTrack really returned false,
    // not when it threw before assigning.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = voices.LoadTrack(6, name, 1, true, 0));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(voices.TrackPlaying(6));
  }
  // Track numbers outside the front end are refused.
  EXPECT_FALSE(voices.LoadTrack(99, "voice\\a.ogg", 1, true, 0));
  EXPECT_FALSE(voices.TrackPlaying(-1));
}

}  // namespace
