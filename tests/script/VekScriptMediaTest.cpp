// The track, effect-channel, transition, cursor, camera and movie commands and the
// waits on tracks and movies, run as script statements on an interpreter with its
// real components and the real sound front end over the null sound device.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "script/VekMoviePort.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "script/VekSoundPort.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uSoundLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/ScriptRunner.h"
#include "tools/lib/TestServices.h"

namespace vek {
namespace {

using Lines = std::vector<std::string>;

// The compositor with its renders counted.
class TCountingScreen : public IVekScreen {
 public:
  // Takes over the wrapped screen but keeps only a reference to the counter, so the count can be
  // read by the test after the screen has gone to the interpreter. The counter must outlive this
  // object.
  TCountingScreen(std::unique_ptr<IVekScreen> inner, int& renders)
      : inner_(std::move(inner)), renders_(renders) {}
  void Update(int32_t ms) override { inner_->Update(ms); }
  void Render(bool interlaced) override {
    ++renders_;
    inner_->Render(interlaced);
  }
  void ClearDrawQueue() override { inner_->ClearDrawQueue(); }
  void Reset() override { inner_->Reset(); }
  void ClearTransition() override { inner_->ClearTransition(); }
  TVekGraphic* Target() override { return inner_->Target(); }

 private:
  std::unique_ptr<IVekScreen> inner_;
  int& renders_;
};

// A front end with fewer channels than the cursor layers' own limits.
class TSmallSound : public TVekSoundPort {
 public:
  using TVekSoundPort::TVekSoundPort;
  // Only the reported counts shrink; the sound behind the port stays as it was. Tracks 0 to 2 and
  // channels 0 to 1 are then the valid ones.
  int32_t TrackCount() const override { return 3; }
  int32_t ChannelCount() const override { return 2; }
};

// The comments go into the Ogg file itself, which is how loop.ogg gets its loop. With the default
// settings 44100 frames last one second, so 22050 make half a second.
std::string Tone(int64_t frames, std::vector<std::string> comments = {}) {
  tools::TOggToneSpec spec;
  spec.frames = frames;
  spec.comments = std::move(comments);
  return tools::WriteOggTone(spec);
}

class MediaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual clock goes in before Start, so that the parts built there already run on it.
    clockOverride = OverrideClock(&clock);
    Start();
  }
  void TearDown() override {
    // The player is closed while the manual clock is still in place. The settings are global and
    // would otherwise carry over into the next test.
    script().MoviePlayer().Close();
    ResetSystemConfig();
    clockOverride.Restore();
  }

  // The order counts. The archive is filled before the script starts, the sound exists before its
  // port, and the component maker is set before Initialize, which builds the components with it.
  // Objects are added last, before the script is started.
  void Start() {
    ASSERT_TRUE(vorbis.loaded);
    ResetSystemConfig();
    // Movies play only with this setting on; one test below turns it off again.
    Settings().MovieDecoder = 1;
    r.Game().AddToArchive(0, "bgm.ogg", Tone(44100));
    r.Game().AddToArchive(0, "loop.ogg", Tone(22050, {"COMMENT=*looptime,0,0,0,-1"}));
    r.Game().AddToArchive(0, "se.ogg", Tone(4410));
    r.Game().AddToArchive(
        0, "cur.png",
        tools::WritePng(tools::MakePicture(16, 8, [](int, int) { return 0xFF00FF00u; })));
    r.Game().AddToArchive(
        0, "rule.bmp", tools::WriteIndexedBmp(4, 4, std::vector<uint8_t>(16, 7), GreyPalette(), 8));
    tools::TAnimFile anim;
    anim.width = anim.height = 8;
    anim.motions.resize(2);
    // The position in the list is the motion's number: *Default is 0 and *OnSave is 1.
    anim.motions[0].name = "*Default";
    anim.motions[1].name = "*OnSave";
    r.Game().AddToArchive(0, "notice.b", tools::WriteAnimation(anim));
    r.AddScript("main.s", "@@TOP\n\\wait,0\n");
    sound = std::make_unique<TSound>(&device, 0x20000);
    // Read once here, so a derived fixture must set the flag in its constructor; googletest calls
    // SetUp after that.
    port = smallSound_ ? std::make_unique<TSmallSound>(*sound)
                       : std::make_unique<TVekSoundPort>(*sound);
    script().SetComponentMaker([this](IVekScriptSound* s) {
      TVekScriptComponents c = MakeEngineComponents(s);
      // The real compositor is wrapped, not replaced, so Target() still gives the tests the real
      // picture.
      c.Graphic = std::make_unique<TCountingScreen>(std::move(c.Graphic), renders);
      return c;
    });
    ASSERT_TRUE(script().Initialize(port.get(), nullptr));
    script().SetObjectLookup(&r.Objects());
    // The number is part of the name: "snd,0" to "snd,7" and "dsnd,0" to "dsnd,14". A script
    // reaches the third track as snd[2].
    for (int i = 0; i < 8; ++i) r.Objects().Add("snd," + std::to_string(i), kObjSound);
    for (int i = 0; i < 15; ++i) r.Objects().Add("dsnd," + std::to_string(i), kObjDirectSound);
    r.Objects().Add("eff,0", kObjEffect);
    r.Objects().Add("csr,0", kObjCursor);
    r.Objects().Add("scsr,0", kObjSysCursor);
    r.Objects().Add("cam,0", kObjCamera);
    r.Objects().Add("show,0", kObjMovie);
    ASSERT_TRUE(r.Start("main.s")) << testing::PrintToString(r.Errors());
  }

  static std::vector<uint32_t> GreyPalette() {
    std::vector<uint32_t> p(256);
    // Repeats the index in red, green and blue: 7, the value that fills rule.bmp, becomes
    // 0x070707.
    for (uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010101u;
    return p;
  }

  TVekScript& script() { return r.Script(); }

  // Runs one statement; the errors it logged, without the position lines.
  Lines Exec(std::string_view utf8Statement) {
    return r.Logged([&] {
      // Both counters are cleared first, so a value found after Exec was set by this very
      // statement and not left over from an earlier one.
      script().SuppressCount = 0;
      script().DrawDelay = 0;
      // The tests are written in UTF-8, while the interpreter reads Shift-JIS.
      script().ExecuteStatement(Utf8ToSjis(utf8Statement));
    });
  }
  // A bare name means number 0: "eff" reaches the object registered as "eff,0". A failed assertion
  // here leaves only this helper, and the calling test goes on.
  void Scope(std::string_view object) {
    ASSERT_EQ(Exec(std::string("\\scp,") + std::string(object)), Lines{});
  }
  int32_t ResultInt() { return r.Int("ResultInt"); }
  std::string ResultStr() { return r.Str("ResultStr"); }

  // Frames of the interpreter with the sound mixed on the same time.
  void Frames(int n, int32_t ms) {
    for (int i = 0; i < n; ++i) {
      // The script moves before the sound does, so a track it starts or stops is mixed in the same
      // round, and a wait on that track sees the change one frame later. The manual clock is not
      // moved here; tests that depend on it advance it themselves.
      script().Update(ms, false);
      device.AdvanceMilliseconds(static_cast<uint32_t>(ms));
    }
  }

  // The decoder library outlives the sound, and the interpreter goes first: its
  // components refer to the sound front end.
  struct TVorbisScope {
    TVorbisScope() { loaded = LoadVorbisDLL("DLL\\wuvorbis.dll"); }
    ~TVorbisScope() { FreeVorbisDLL(); }
    bool loaded;
  } vorbis;
  // Declared before the sound that plays on it, so that it is destroyed later.
  TNullSoundDevice device;
  std::unique_ptr<TSound> sound;
  std::unique_ptr<IVekScriptSound> port;
  // Must stay above the runner: the compositor inside the interpreter holds a reference to it.
  int renders = 0;
  bool smallSound_ = false;
  TManualClock clock{1000};
  TScopedOverride clockOverride;
  TScriptRunner r;
};

// Two effect slots and three tracks: fewer than the cursor layers' own limits.
class SmallFrontEnd : public MediaCommands {
 protected:
  // Set in the constructor because SetUp already chooses the port by it.
  SmallFrontEnd() { smallSound_ = true; }
};

// ---- snd ----

TEST_F(MediaCommands, TrackWordsDriveTheirOwnTrack) {
  TSSound& tracks = sound->Tracks();
  Scope("snd[2]");
  EXPECT_EQ(Exec("\\gp"), Lines{});
  EXPECT_EQ(ResultInt(), 0);
  EXPECT_EQ(ResultStr(), "NoFile");
  EXPECT_EQ(Exec("\\l,\"bgm.ogg\""), Lines{});
  // The load itself asks for this, as Exec had cleared the count.
  EXPECT_EQ(script().SuppressCount, 2);
  EXPECT_FALSE(tracks.GetTrackName(2).empty());
  EXPECT_TRUE(tracks.GetTrackName(1).empty());

  // A row runs its statement and then the query that shows the effect. The rows build on each
  // other, as in \p,1 after \p, so their order matters. A null resultStr stands for the track's
  // own file name.
  struct Case {
    const char* statement;
    const char* query;
    int32_t resultInt;
    const char* resultStr;
  };
  const Case cases[] = {
      {"\\s", "\\gp", 1, "Stop"},   {"\\p", "\\gp", 2, "Play"},  {"\\p,1", "\\gp", 3, "LoopPlay"},
      {"\\p,0", "\\gp", 2, "Play"}, {"\\s", "\\gp", 1, "Stop"},  {"\\v,100,0", "\\gv", 100, ""},
      {"\\s", "\\gt", 1000, ""},    {"\\s", "\\gf", 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(c.statement), Lines{}) << c.statement;
    // A start or stop takes effect when sound is mixed, so a little has to be played before the
    // query.
    device.AdvanceMilliseconds(20);
    EXPECT_EQ(Exec(c.query), Lines{}) << c.query;
    EXPECT_EQ(ResultInt(), c.resultInt) << c.statement << " " << c.query;
    EXPECT_EQ(ResultStr(), c.resultStr ? c.resultStr : SjisToUtf8(tracks.GetTrackName(2)))
        << c.statement << " " << c.query;
  }

  EXPECT_EQ(Exec("\\t,5"), Lines{});
  EXPECT_EQ(tracks.Record(2).category, 5);
  EXPECT_EQ(Exec("\\sk,300"), Lines{});
  EXPECT_EQ(tracks.Record(2).seekPosition, 300);
  EXPECT_EQ(Exec("\\sv,40"), Lines{});
  EXPECT_EQ(tracks.Record(2).silenceThreshold, 40);
  EXPECT_EQ(Exec("\\i"), Lines{});
  EXPECT_TRUE(tracks.GetTrackName(2).empty());
  EXPECT_EQ(Exec("\\gf"), Lines{});
  EXPECT_EQ(ResultInt(), 0);
  EXPECT_EQ(ResultStr(), "");
  EXPECT_EQ(Exec("\\zz"), Lines{"未定義の命令：\\zz"});
}

TEST_F(MediaCommands, TrackLoadFailureIsLoggedAndLeavesNoFile) {
  Scope("snd[0]");
  EXPECT_EQ(Exec("\\l,\"none.ogg\""), Lines{"\\l：サウンドデータのロードに失敗：none.ogg"});
  EXPECT_EQ(Exec("\\gp"), Lines{});
  EXPECT_EQ(ResultStr(), "NoFile");
}

// The two words are brought into the range 0 to 7: -1 becomes 0 and 99 becomes 7, so the file
// moves from track 0 to track 7. The swap is given to track 4, which must stay empty.
TEST_F(MediaCommands, SwapLimitsBothTracksAndIgnoresTheObjectsOwn) {
  TSSound& tracks = sound->Tracks();
  Scope("snd[0]");
  ASSERT_EQ(Exec("\\l,\"bgm.ogg\""), Lines{});
  // Copied before the swap, since track 0 has no name afterwards.
  const std::string name = tracks.GetTrackName(0);
  Scope("snd[4]");
  EXPECT_EQ(Exec("\\sw,-1,99"), Lines{});
  EXPECT_TRUE(tracks.GetTrackName(0).empty());
  EXPECT_EQ(tracks.GetTrackName(7), name);
  EXPECT_TRUE(tracks.GetTrackName(4).empty());
}

TEST_F(MediaCommands, EqualiserTakesItsBandsByWordCount) {
  Scope("snd[1]");
  ASSERT_EQ(Exec("\\l,\"loop.ogg\""), Lines{});
  TOggData& decoder = *sound->Tracks().Decoder(1);
  // The first band's gain after each statement; the words count the command too.
  struct Case {
    // The word count alone decides. With the command included, 5, 9 and 17 words give 4, 8 or 16
    // bands, and one word more adds a time. Other counts are ignored without an error.
    const char* statement;
    bool changes;
  };
  const Case cases[] = {
      {"\\eq,10,10,10", false},         // four words: no band count
      {"\\eq,20,20,20,20", true},       // four bands, no time: at once
      {"\\eq,30,30,30,30,0", true},     // six words: four bands and a time
      {"\\eq,31,31,31,31,0,9", false},  // seven words
      {"\\eq,1,1,1,1,1,1,1", false},    // eight words
      {"\\eq,40,40,40,40,40,40,40,40", true},
      {"\\eq,45,45,45,45,45,45,45,45,0", true},
      {"\\eq,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50,50", true},
      {"\\eq,55,55,55,55,55,55,55,55,55,55,55,55,55,55,55,55,0", true},
      {"\\eq,1,1,1,1,1,1,1,1,1,1,1,1", false},
  };
  // Accepted rows use a gain not used before, so a change always shows. A refused row has to leave
  // the gain of the row before it.
  float last = decoder.GetBandTarget(0);
  for (const Case& c : cases) {
    ASSERT_EQ(Exec(c.statement), Lines{}) << c.statement;
    const float now = decoder.GetBandTarget(0);
    EXPECT_EQ(now != last, c.changes) << c.statement;
    last = now;
  }
}

// ---- dsnd ----

TEST_F(MediaCommands, EffectChannelWordsDriveTheirOwnSlot) {
  TDSound& effects = sound->Effects();
  Scope("dsnd[3]");
  // The colon after \l is the narrow one here, while the same message for a track has the wide
  // one. The texts are compared exactly, so the two must not be unified by accident.
  EXPECT_EQ(Exec("\\l,\"none.ogg\""), Lines{"\\l:サウンドデータのロードに失敗：none.ogg"});
  EXPECT_EQ(Exec("\\l,\"se.ogg\""), Lines{});
  EXPECT_EQ(script().SuppressCount, 2);
  EXPECT_EQ(effects.Record(3).category, 2);
  struct Case {
    const char* statement;
    const char* query;
    int32_t resultInt;
    const char* resultStr;
  };
  const Case cases[] = {
      {"\\s", "\\gp", 1, "Stop"},   {"\\p", "\\gp", 2, "Play"}, {"\\p,1", "\\gp", 3, "LoopPlay"},
      {"\\s", "\\gp", 1, "Stop"},   {"\\v,90", "\\gv", 90, ""}, {"\\s", "\\gf", 1, nullptr},
      {"\\i", "\\gp", 0, "NoFile"}, {"\\i", "\\gf", 0, ""},
  };
  for (const Case& c : cases) {
    clock.Advance(100);  // each play is a trigger of its own
    // Taken before the statement, because \i clears the name.
    const std::string name = effects.GetName(3);
    EXPECT_EQ(Exec(c.statement), Lines{}) << c.statement;
    EXPECT_EQ(Exec(c.query), Lines{}) << c.query;
    EXPECT_EQ(ResultInt(), c.resultInt) << c.statement << " " << c.query;
    EXPECT_EQ(ResultStr(), c.resultStr ? c.resultStr : SjisToUtf8(name))
        << c.statement << " " << c.query;
  }
  EXPECT_EQ(Exec("\\mv,60"), Lines{});
  // The command was given to slot 3, yet the scale applies to all slots.
  for (int i = 0; i < effects.SlotCount(); ++i) EXPECT_EQ(effects.Scale(i), 60) << i;
}

// ---- eff ----

TEST_F(MediaCommands, FreezeRendersOnlyWhenNothingIsFrozen) {
  TVekGraphic& g = *script().Graphic().Target();
  // Rendering done while the interpreter was set up must not count.
  renders = 0;
  EXPECT_EQ(Exec("\\scp,eff"), Lines{});
  EXPECT_EQ(Exec("\\c"), Lines{});
  EXPECT_EQ(g.State().Transition, kTransitionFrozen);
  EXPECT_EQ(Exec("\\c"), Lines{});
  // The second \c finds the picture already frozen and keeps it. Rendering again would replace the
  // held picture.
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(Exec("\\i"), Lines{});
  EXPECT_EQ(g.State().Transition, kTransitionNone);
}

TEST_F(MediaCommands, EffectWordsSetTheCompositor) {
  TVekGraphic& g = *script().Graphic().Target();
  Scope("eff");
  EXPECT_EQ(Exec("\\mb,1"), Lines{});
  EXPECT_EQ(g.State().MotionBlur, 1);
  // Only 1 turns the blur on; 2 turns it off and is not stored.
  EXPECT_EQ(Exec("\\mb,2"), Lines{});
  EXPECT_EQ(g.State().MotionBlur, 0);
  EXPECT_EQ(Exec("\\bg,1193046"), Lines{});  // 0x123456
  EXPECT_EQ(g.State().BackColor, 0xFF123456u);
  struct Case {
    const char* statement;
    const char* error;
  };
  // Channels run from 0 to 14 and tracks from 0 to 7, both ends included.
  const Case cases[] = {
      {"\\dc,14", nullptr},
      {"\\dc,15", "\\dc:範囲外のチャンネルを指定しました"},
      {"\\dc,-1", "\\dc:範囲外のチャンネルを指定しました"},
      {"\\sc,7", nullptr},
      {"\\sc,8", "\\sc:範囲外のチャンネルを指定しました"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Exec(c.statement), c.error ? Lines{c.error} : Lines{}) << c.statement;
  // The last accepted number stays: 15 and -1 were refused after 14.
  EXPECT_EQ(g.State().EffectChannel, 14);
  EXPECT_EQ(g.State().VoiceChannel, 7);
}

TEST_F(MediaCommands, FadesStartTheirTransitionsAndHoldTheClock) {
  TVekGraphic& g = *script().Graphic().Target();
  Scope("eff");
  // 0xFF102030 and its transparent form.
  const std::string color = std::to_string(static_cast<int32_t>(0xFF102030u));
  struct Case {
    std::string statement;
    uint8_t transition;
    int32_t duration;
    uint32_t startColor, color;
    const char* file;
  };
  // The two colour fades mirror each other. Fading in runs from the opaque colour to the
  // transparent one and uncovers the picture; fading out runs the other way and covers it.
  const Case cases[] = {
      {"\\fdi,0,500", kTransitionFadeIn, 500, 0, 0, ""},
      {"\\fdi,1,400,\"rule.bmp\"", kTransitionRuleIn, 400, 0, 0, "rule.bmp"},
      {"\\fdi,2,300," + color + ",0", kTransitionColor, 300, 0xFF102030u, 0x00102030u, ""},
      {"\\fdo,0,200", kTransitionFadeOut, 200, 0, 0, ""},
      {"\\fdo,1,100,\"rule.bmp\"", kTransitionRuleOut, 100, 0, 0, "rule.bmp"},
      {"\\fdo,2,600," + color + ",0", kTransitionColor, 600, 0x00102030u, 0xFF102030u, ""},
      {"\\fdi,3,700,\"notice.b\"", kTransitionAnimation, 700, 0, 0, "notice.b"},
  };
  for (const Case& c : cases) {
    // A picture is frozen before each fade, and \i below clears the result, so no row starts from
    // the transition of the one before.
    EXPECT_EQ(Exec("\\c"), Lines{});
    EXPECT_EQ(Exec(c.statement), Lines{}) << c.statement;
    EXPECT_EQ(g.State().Transition, c.transition) << c.statement;
    EXPECT_EQ(g.State().Duration, c.duration) << c.statement;
    EXPECT_EQ(g.State().TransitionFile, c.file) << c.statement;
    // The other rows hold zeros for the colours only to fill the fields; those are not compared.
    if (c.transition == kTransitionColor) {
      EXPECT_EQ(g.State().FadeStartColor, c.startColor) << c.statement;
      EXPECT_EQ(g.State().FadeColor, c.color) << c.statement;
    }
    EXPECT_EQ(script().SuppressCount, 2) << c.statement;
    EXPECT_EQ(Exec("\\i"), Lines{});
  }
  // Unknown types change nothing; "fdo" has no animation.
  for (const char* statement : {"\\fdi,9,100", "\\fdo,3,100,\"notice.b\""}) {
    EXPECT_EQ(Exec(statement), Lines{}) << statement;
    EXPECT_EQ(g.State().Transition, kTransitionNone) << statement;
    // The hold is set even when the type is unknown and no transition starts.
    EXPECT_EQ(script().SuppressCount, 2) << statement;
  }
}

TEST_F(MediaCommands, ColourFadeInEndsOnTheLiveScreenAndFadeOutHolds) {
  TVekGraphic& g = *script().Graphic().Target();
  Scope("eff");
  const std::string black = std::to_string(static_cast<int32_t>(0xFF000000u));
  ASSERT_EQ(Exec("\\fdi,2,100," + black + ",0"), Lines{});
  // Exactly the length of the fade, so this one call brings it to its end.
  g.Update(100);
  EXPECT_EQ(g.State().Transition, kTransitionNone);
  ASSERT_EQ(Exec("\\fdo,2,100," + black + ",0"), Lines{});
  g.Update(100);
  // A finished fade-out stays active, because dropping it would bring the picture back at once.
  EXPECT_EQ(g.State().Transition, kTransitionColor);
  g.Render(false);
  // The mask removes the top byte, so only red, green and blue have to be black.
  EXPECT_EQ(g.GetOutputBuffer()->Pixel(400, 300) & 0xFFFFFFu, 0u);
}

// ---- csr and scsr ----

TEST_F(MediaCommands, CursorLayerWordsDriveTheirLayer) {
  struct Layer {
    const char* object;
    IVekLayer* layer;
  };
  // Both layers go through the same statements, so a word that reached the wrong one would leave
  // its own layer unchanged and fail.
  const Layer layers[] = {{"csr", &script().WaitCursorLayer()},
                          {"scsr", &script().SecondCursorLayer()}};
  for (const Layer& l : layers) {
    SCOPED_TRACE(l.object);
    TImageLib& image = *l.layer->Target();
    Scope(l.object);
    // Both names are tried and both are missing, so the message lists them with a colon between.
    EXPECT_EQ(Exec("\\l,\"none.png\",\"x.png\""),
              Lines{"\\l:画像ファイルのロードに失敗：none.png:x.png"});
    EXPECT_EQ(Exec("\\l,\"cur.png\""), Lines{});
    EXPECT_EQ(script().SuppressCount, 2);
    EXPECT_EQ(image.GetWidth(), 16);
    EXPECT_EQ(Exec("\\e"), Lines{});
    EXPECT_TRUE(image.GetEnabled());
    EXPECT_EQ(Exec("\\d"), Lines{});
    EXPECT_FALSE(image.GetEnabled());
    EXPECT_EQ(Exec("\\mm,3"), Lines{});
    EXPECT_EQ(image.State().MoveCurve, 3);
    EXPECT_EQ(Exec("\\p,10,20,30,0"), Lines{});
    EXPECT_EQ(image.State().TargetX, 10);
    EXPECT_EQ(image.State().TargetY, 20);
    EXPECT_EQ(image.State().TargetZ, 30);
    EXPECT_EQ(Exec("\\in,5"), Lines{});
    EXPECT_EQ(Exec("\\out,6"), Lines{});
    EXPECT_EQ(image.State().InputMask, 5);
    EXPECT_EQ(image.State().DrawMask, 6);
    EXPECT_EQ(Exec("\\in"), Lines{});
    EXPECT_EQ(Exec("\\out"), Lines{});
    // Without a number the mask becomes -1, which has all its bits set.
    EXPECT_EQ(image.State().InputMask, -1);
    EXPECT_EQ(image.State().DrawMask, -1);
    // The layers' own limits hold though the front end has more channels.
    EXPECT_EQ(Exec("\\dc,5"), Lines{});
    EXPECT_EQ(Exec("\\dc,6"), Lines{"\\dc:範囲外のチャンネルを指定しました"});
    EXPECT_EQ(Exec("\\sc,6"), Lines{});
    EXPECT_EQ(Exec("\\sc,7"), Lines{"\\sc:範囲外のチャンネルを指定しました"});
    EXPECT_EQ(Exec("\\sc,-1"), Lines{"\\sc:範囲外のチャンネルを指定しました"});
    // The refused numbers 6, 7 and -1 have not replaced the last good ones.
    EXPECT_EQ(image.Animation().GetEffectChannel(), 5);
    EXPECT_EQ(image.Animation().GetVoiceChannel(), 6);
    EXPECT_EQ(Exec("\\i"), Lines{});
    EXPECT_TRUE(image.State().Source.empty());
  }
}

TEST_F(MediaCommands, OnlyTheSecondCursorPlaysMotionsByNumberOrName) {
  TImageLib& second = *script().SecondCursorLayer().Target();
  Scope("scsr");
  ASSERT_EQ(Exec("\\l,\"notice.b\""), Lines{});
  // Motion 1 comes first, so that the return to 0 by name is a visible change. Names are matched
  // without regard to case: "*default" finds "*Default".
  EXPECT_EQ(Exec("\\m,1"), Lines{});
  EXPECT_EQ(second.GetMotion(), 1);
  EXPECT_EQ(Exec("\\m,\"*default\""), Lines{});
  EXPECT_EQ(second.GetMotion(), 0);
  EXPECT_EQ(Exec("\\m,\"*OnSave\""), Lines{});
  EXPECT_EQ(second.GetMotion(), 1);
  Scope("csr");
  EXPECT_EQ(Exec("\\m,1"), Lines{"未定義の命令：\\m,1"});
}

// The lower of two limits applies. The layers alone would allow channel 5 and track 6, but this
// front end has two channels and three tracks, so 1 and 2 are the highest numbers accepted.
TEST_F(SmallFrontEnd, CursorLimitsNeverExceedTheFrontEnd) {
  TImageLib& image = *script().WaitCursorLayer().Target();
  Scope("csr");
  EXPECT_EQ(Exec("\\dc,1"), Lines{});
  EXPECT_EQ(Exec("\\dc,2"), Lines{"\\dc:範囲外のチャンネルを指定しました"});
  EXPECT_EQ(Exec("\\sc,2"), Lines{});
  EXPECT_EQ(Exec("\\sc,3"), Lines{"\\sc:範囲外のチャンネルを指定しました"});
  EXPECT_EQ(image.Animation().GetEffectChannel(), 1);
  EXPECT_EQ(image.Animation().GetVoiceChannel(), 2);
}

// ---- cam ----

TEST_F(MediaCommands, CameraWordsMoveAndResetIt) {
  TCamera& camera = *script().Camera().Target();
  Scope("cam");
  EXPECT_EQ(Exec("\\mm,1"), Lines{});
  EXPECT_EQ(camera.State().MoveCurve, 1);
  // The last word is the time in milliseconds. The offset is the camera's position with its sign
  // turned, as the picture moves against the camera: halfway to (100,-50) it is (-50,25).
  EXPECT_EQ(Exec("\\p,100,-50,200"), Lines{});
  camera.Update(100);
  EXPECT_EQ(camera.GetOffsetX(), -50);
  EXPECT_EQ(camera.GetOffsetY(), 25);
  camera.Update(100);
  EXPECT_EQ(camera.GetOffsetX(), -100);
  EXPECT_EQ(Exec("\\i"), Lines{});
  EXPECT_EQ(camera.GetOffsetX(), 0);
  EXPECT_EQ(camera.State().MoveCurve, 0);
}

// ---- show ----

class MovieCommands : public MediaCommands {
 protected:
  // The base class goes first, as \scp needs the running interpreter and its objects. The movie is
  // written to disk and not to the archive, because the player reads it from the movie folder.
  void SetUp() override {
    MediaCommands::SetUp();
    std::filesystem::create_directories(DataFolder() / "movie");
    tools::TMovieSpec spec;
    spec.frames = 30;  // three seconds
    ASSERT_TRUE(tools::WriteTestMovie(DataFolder() / "movie" / "op.avi", spec));
    // The folder listings are remembered, so a file written just now could be missed without this.
    ForgetDiskListings();
    Scope("show");
  }
  TVekDirectShowPlayer& Player() {
    // The cast relies on the fixture using the engine's own components, whose movie player is a
    // TVekMoviePort.
    return static_cast<TVekMoviePort&>(script().MoviePlayer()).Player();
  }
};

TEST_F(MovieCommands, WordsNameAndPlaceTheMovie) {
  EXPECT_EQ(Exec("\\l,\"none.avi\""), Lines{"\\l:ムービーファイルのロードに失敗：none.avi"});
  // The delay is set even though the load failed.
  EXPECT_EQ(script().DrawDelay, 2);
  // A name that leaves the movie folder is refused before any file is looked at.
  EXPECT_EQ(Exec("\\l,\"../movie/op.avi\""),
            (Lines{"ムービーファイル名がムービーのフォルダの外を指しています：../movie/op.avi",
                   "\\l:ムービーファイルのロードに失敗：../movie/op.avi"}));
  // The file on disk is op.avi; it is found in spite of the capitals, and the name is kept as it
  // was written.
  EXPECT_EQ(Exec("\\l,\"OP.avi\""), Lines{});
  EXPECT_EQ(Player().State().File, "OP.avi");
  // The words are left, top, right and bottom, while the state keeps a size: 74-10 = 64 and 68-20
  // = 48.
  EXPECT_EQ(Exec("\\ss,10,20,74,68"), Lines{});
  EXPECT_EQ(script().DrawDelay, 2);
  // A reference, so the later comparison sees the state as it is after the refused rectangles.
  const TMovieState& s = Player().State();
  EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{10, 20, 64, 48}));
  // A reversed rectangle is refused and the last one stays.
  EXPECT_EQ(Exec("\\ss,50,50,49,60"),
            Lines{"\\ss:ムービーの表示範囲が正しくありません：50,50,49,60"});
  EXPECT_EQ(Exec("\\ss,50,50,60,40"),
            Lines{"\\ss:ムービーの表示範囲が正しくありません：50,50,60,40"});
  EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{10, 20, 64, 48}));
  // Only the low byte reaches the player: 0x1C8 arrives as 0xC8.
  Settings().SEVolume = 0x1C8;
  EXPECT_EQ(Exec("\\p"), Lines{});
  EXPECT_EQ(script().WaitState, kWaitMovie);
  EXPECT_EQ(Player().Volume(), 0xC8);
  EXPECT_EQ(Player().GetState(), 2);
  EXPECT_EQ(Exec("\\s"), Lines{});
  EXPECT_EQ(Player().GetState(), 0);
  EXPECT_EQ(Exec("\\i"), Lines{});
  EXPECT_FALSE(Player().Opened());
  EXPECT_EQ(Exec("\\zz"), Lines{"未定義の命令：\\zz"});
}

TEST_F(MovieCommands, TheNextStatementWaitsForTheMovieToEnd) {
  r.AddScript("movie.s", "@@TOP\n\\scp,show\n\\l,\"op.avi\"\n\\p\n\\put,after\n");
  ASSERT_TRUE(r.Start("movie.s"));
  // Runs only as far as the wait. The clock stands still meanwhile, so none of the movie's time is
  // used up.
  for (int i = 0; i < 5 && script().WaitState != kWaitMovie; ++i) Frames(1, 25);
  ASSERT_EQ(script().WaitState, kWaitMovie);
  // Ten steps of 100 ms take the movie to its first second, with two still to play.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(100);
    Frames(1, 100);
    EXPECT_TRUE(r.Trace().empty());
    EXPECT_EQ(script().GetRequest(), kRequestNone);
  }
  // 1000 + 2100 ms is past the three seconds. The frames that follow let the wait notice the end
  // and then run the \put.
  clock.Advance(2100);
  Frames(3, 100);
  EXPECT_EQ(r.Trace(), Lines{"after"});
  EXPECT_EQ(script().WaitState, kWaitNone);
  EXPECT_EQ(Player().GetState(), 0);
}

// The rows share one playing movie and their times add up: the second row is at 1501 ms, just past
// the limit. The rectangle covers 100 to 164 across and 100 to 148 down. A point on its left or
// bottom edge is outside, while (163,147) is the last one inside that corner.
TEST_F(MovieCommands, AClickEndsItOnlyInsideAfterTheFirstSecondAndAHalf) {
  ASSERT_EQ(Exec("\\l,\"op.avi\""), Lines{});
  ASSERT_EQ(Exec("\\ss,100,100,164,148"), Lines{});
  ASSERT_EQ(Exec("\\p"), Lines{});
  struct Case {
    uint32_t advance;
    int32_t x, y;
    bool ends;
  };
  const Case cases[] = {
      {1000, 120, 120, false},  // too soon
      {501, 90, 120, false},    // outside
      {0, 100, 120, false},     // on the left edge
      {0, 120, 148, false},     // on the bottom edge
      {0, TVekScript::kOffScreen, TVekScript::kOffScreen, false},
      {0, 163, 147, true},
  };
  for (const Case& c : cases) {
    clock.Advance(c.advance);
    script().Click(c.x, c.y, false);
    EXPECT_EQ(script().WaitState, c.ends ? kWaitNone : kWaitMovie) << c.x << "," << c.y;
    EXPECT_EQ(Player().GetState(), c.ends ? 0 : 2) << c.x << "," << c.y;
  }
}

TEST_F(MovieCommands, WithoutTheDecoderAnyClickEndsTheWait) {
  ASSERT_EQ(Exec("\\l,\"op.avi\""), Lines{});
  Settings().MovieDecoder = 0;
  // Nothing is played, and no error is logged either.
  ASSERT_EQ(Exec("\\p"), Lines{});
  EXPECT_EQ(Player().GetState(), 0);
  script().WaitState = kWaitMovie;  // as a save made during the movie would restore it
  script().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, true);
  EXPECT_EQ(script().WaitState, kWaitNone);
}

TEST_F(MovieCommands, AFileThatDoesNotDecodeEndsTheWaitAtOnce) {
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(DataFolder() / "movie" / "bad.avi", std::ios::binary) << "RIFF....AVI junk";
  ForgetDiskListings();
  EXPECT_EQ(Exec("\\l,\"bad.avi\""), Lines{});
  // The load only accepted the file; that it cannot be decoded comes out when it is played. The
  // wait is set all the same, and the next test of the wait state has to end it, or the script
  // would hang.
  EXPECT_EQ(Exec("\\p"), Lines{"ムービーを再生できません：bad.avi"});
  EXPECT_EQ(script().WaitState, kWaitMovie);
  script().TestWaitState();
  EXPECT_EQ(script().WaitState, kWaitNone);
}

// ---- the waits on tracks ----

TEST_F(MediaCommands, TrackWaitEndsWhenTheTrackStops) {
  // bgm.ogg lasts one second. Track 2 never gets a file, so the second \wav has nothing to wait
  // for and lets the script go on at once.
  r.AddScript("wav.s",
              "@@TOP\n\\scp,snd[1]\n\\l,\"bgm.ogg\"\n\\p\n\\wav,1\n\\put,stopped\n"
              "\\wav,2\n\\put,nothing\n");
  ASSERT_TRUE(r.Start("wav.s"));
  Frames(1, 25);
  ASSERT_EQ(script().WaitState, kWaitTrack);
  Frames(10, 25);  // a quarter of a second of a one-second sound
  EXPECT_TRUE(r.Trace().empty());
  // Together with the frames before, this is about 1.75 seconds, well past the end of the sound.
  Frames(60, 25);
  EXPECT_EQ(r.Trace(), (Lines{"stopped", "nothing"}));
}

TEST_F(MediaCommands, TrackPositionWaitEndsAtThePositionOrWhenStopped) {
  // The second position lies far behind the end of a one-second sound, so only the stop can end
  // that wait. ResultClkInt is 0 because no click ended the first one.
  r.AddScript("sndt.s",
              "@@TOP\n\\scp,snd[3]\n\\l,\"bgm.ogg\"\n\\p\n\\sndt,3,500\n"
              "\\put,reached,ResultClkInt\n\\s\n\\sndt,3,100000\n\\put,stopped\n");
  ASSERT_TRUE(r.Start("sndt.s"));
  Frames(1, 25);
  ASSERT_EQ(script().WaitState, kWaitTrackPosition);
  Frames(10, 25);
  EXPECT_TRUE(r.Trace().empty());
  // Goes frame by frame up to a second and stops at the first output, so that the stop is still to
  // be mixed when the loop ends.
  for (int i = 0; i < 40 && r.Trace().empty(); ++i) Frames(1, 25);
  Frames(2, 25);  // the stop is heard at the next mix
  ASSERT_EQ(r.Trace(), (Lines{"reached", "0", "stopped"}));
}

TEST_F(MediaCommands, AClickOnATrackPositionWaitRecordsThePositionAndTakesItsLabel) {
  r.AddScript("sndt.s",
              "@@TOP\n\\scp,snd[3]\n\\l,\"bgm.ogg\"\n\\p\n\\sndt,3,100000,\"@@out\"\n"
              "\\put,late\n@@out\n\\put,out,ResultClkInt\n");
  ASSERT_TRUE(r.Start("sndt.s"));
  Frames(1, 25);
  ASSERT_EQ(script().WaitState, kWaitTrackPosition);
  Frames(10, 25);
  // Read before the click with no frame in between, so the click must record the same position,
  // rounded to whole milliseconds.
  const int played = static_cast<int>(
      std::nearbyint(double{script().Sound().Target()->Tracks().GetTrackPlayTime(3)} * 1000.0));
  script().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(script().WaitState, kWaitNone);
  Frames(1, 25);
  ASSERT_EQ(r.Trace().size(), 2u) << testing::PrintToString(r.Trace());
  // The third word of \sndt is where a click leads, so "late" is jumped over.
  EXPECT_EQ(r.Trace()[0], "out");
  EXPECT_EQ(std::stoi(r.Trace()[1]), played);
}

TEST_F(MediaCommands, AClickOnATrackWaitFadesTheTrackOut) {
  r.AddScript("wav.s", "@@TOP\n\\scp,snd[1]\n\\l,\"loop.ogg\"\n\\p\n\\wav,1\n\\put,stopped\n");
  ASSERT_TRUE(r.Start("wav.s"));
  Frames(1, 25);
  ASSERT_EQ(script().WaitState, kWaitTrack);
  // Half a second, the full length of loop.ogg; a sound played once would be about to end the
  // wait.
  Frames(20, 25);
  ASSERT_EQ(script().WaitState, kWaitTrack);  // it loops
  script().Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(script().WaitState, kWaitTrack);  // the wait ends when the track stops
  // Allows the fade up to one second; the loop ends early once the \put has run.
  for (int i = 0; i < 40 && r.Trace().empty(); ++i) Frames(1, 25);
  EXPECT_EQ(r.Trace(), Lines{"stopped"});
}

TEST_F(MediaCommands, TrackWaitsOnTracksThatAreNotThereEndAtOnce) {
  for (TWaitState state : {kWaitTrack, kWaitTrackPosition}) {
    script().WaitState = state;
    // Each wait has a channel field of its own, so both are set for both states. 77 and 200 lie
    // far beyond the eight tracks; the check must end the wait instead of looking up such a track.
    script().WaveChannel = 77;  // as a damaged or foreign save could hold them
    script().SoundTimeChannel = 200;
    script().SoundTimeTarget = 1000;
    script().TestWaitState();
    EXPECT_EQ(script().WaitState, kWaitNone) << int(state);
  }
}

}  // namespace
}  // namespace vek
