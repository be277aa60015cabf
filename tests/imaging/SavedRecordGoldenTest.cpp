// Every byte of the imaging layer's saved records, pinned: each record filled with
// distinct values is written and compared with the golden taken from the writers of the
// first released format, read back and written again to the same bytes. A file saved
// before a change to the record code reads the same after it, and one saved after it is
// identical.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/uStreams.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/LittleEndian.h"
#include "tests/imaging/MessageFixture.h"
#include "tools/lib/GoldenBytes.h"

namespace vek::testing {
namespace {

using tools::GoldenOf;
using tools::TFieldFill;
using tools::TGolden;

// Builds the string from a pointer and a length, so zero bytes inside a record are kept rather
// than ending the text. As strings, records can go to GoldenOf and be compared whole.
std::string View(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Texts run past their fields, with a double-byte character across the last byte kept.
TImageLibState FilledImageState() {
  // The draws carry no field names, so which value a field gets depends on the order of the calls.
  // Adding, removing or moving a draw changes the values after it, and with them the golden in
  // ImageStateBytes.
  TFieldFill f(11);
  TImageLibState s;
  s.Visible = f.U8();
  s.Enabled = f.U8();
  s.Volume = f.I32();
  s.Motion = f.I32();
  for (int32_t& v : s.LayerTimes) v = f.I32();
  for (int32_t& v : s.LayerWaits) v = f.I32();
  // The list holds addresses so that the loop writes into s itself; a list of the fields' values
  // would fill only copies.
  for (int32_t* v : {&s.X, &s.Y, &s.Z, &s.Alpha, &s.VoiceTrack, &s.EffectSlot}) *v = f.I32();
  // The text is longer than the 127 bytes the record keeps, and a double-byte character starts at
  // offset 126. Only its first half would fit, so the whole character is dropped and 126 bytes
  // come back.
  s.Source = f.Text(140, 127);
  s.Replacement = f.Text(100);
  for (int32_t* v :
       {&s.HitX1,     &s.HitY1,      &s.HitX2,    &s.HitY2,       &s.MouseX,   &s.MouseY,
        &s.ShowX1,    &s.ShowY1,     &s.ShowX2,   &s.ShowY2,      &s.StartX,   &s.StartY,
        &s.StartZ,    &s.TargetX,    &s.TargetY,  &s.TargetZ,     &s.MoveLeft, &s.MoveDuration,
        &s.FadeStart, &s.FadeTarget, &s.FadeLeft, &s.FadeDuration})
    *v = f.I32();
  s.MoveCurve = f.U8();
  // Exactly 127 bytes, the most that fits, so this text must return uncut, unlike Source.
  s.UserStr = f.Text(127);
  for (int32_t* v : {&s.UserInt, &s.AlignH, &s.AlignV, &s.InputMask, &s.DrawMask, &s.LastMotion})
    *v = f.I32();
  // The same cut at smaller and larger limits: 31 leaves 30 bytes here, and 255 leaves 254 in
  // EventScript.
  s.TriggerName = f.Text(40, 31);
  s.EventScript = f.Text(300, 255);
  return s;
}

// Works as FilledImageState does, from another seed. Speaker is the one text that overruns its
// field, so it is the only one MessageStateBytes has to treat apart.
TMessageLibState FilledMessageState() {
  TFieldFill f(23);
  TMessageLibState s;
  s.State = f.U8();
  s.Vertical = f.U8();
  for (int32_t* v : {&s.FontSlot, &s.PrevFontSlot, &s.AreaX1, &s.AreaY1, &s.AreaX2, &s.AreaY2,
                     &s.PenX, &s.PenY, &s.PitchX, &s.PitchY, &s.PrevPitchX, &s.PrevPitchY, &s.Width,
                     &s.Height, &s.PrevWidth, &s.PrevHeight, &s.ReadPos})
    *v = f.I32();
  s.Color = f.U32();
  s.PrevColor = f.U32();
  s.RubyWidth = f.I32();
  s.RubyHeight = f.I32();
  s.RubyColor = f.U32();
  s.PrevRubyColor = f.U32();
  for (int32_t* v :
       {&s.RubyFont, &s.RubyPitchX, &s.RubyPitchY, &s.RubyOffsetX, &s.RubyOffsetY, &s.WaitLeft})
    *v = f.I32();
  s.Speaker = f.Text(150, 127);
  s.VoiceFile = f.Text(90);
  for (int32_t* v : {&s.VoiceVolume, &s.VoiceSkipSilence, &s.VoiceStart, &s.FadeProgress,
                     &s.FadeSpeed, &s.FadeRate, &s.Indent, &s.Speed})
    *v = f.I32();
  s.BackColor = f.U32();
  s.AutoScroll = f.U8();
  s.GlyphFile = f.Text(127);
  s.GlyphWidth = f.I32();
  s.GlyphHeight = f.I32();
  s.CountTextTime = f.U8();
  return s;
}

TEST(SavedRecordGolden, ImageStateBytes) {
  const TImageLibState filled = FilledImageState();
  TImageLibState::TBytes bytes;
  filled.Encode(bytes);
  // A golden pairs the length with a value taken over the content, so a record that grows or
  // shrinks shows in the first number.
  EXPECT_EQ(GoldenOf(View(bytes.data(), bytes.size())), (TGolden{1331, 0x3CCD93451DF0D3AAull}));

  TImageLibState back;
  back.Decode(bytes);
  // Texts are cut on a character boundary; the numbers come back as they were.
  EXPECT_EQ(back.Source, filled.Source.substr(0, 126));
  EXPECT_EQ(back.UserStr, filled.UserStr);
  EXPECT_EQ(back.TriggerName, filled.TriggerName.substr(0, 30));
  EXPECT_EQ(back.EventScript, filled.EventScript.substr(0, 254));
  // Starting from the decoded state and putting the original texts back leaves every other field
  // as decoded, so one comparison checks all the numbers without listing them. The cut texts had
  // to be checked before this.
  TImageLibState expected = back;
  expected.Source = filled.Source;
  expected.TriggerName = filled.TriggerName;
  expected.EventScript = filled.EventScript;
  expected.Replacement = filled.Replacement;
  expected.UserStr = filled.UserStr;
  EXPECT_EQ(expected, filled);
  // This encoding starts from texts already cut, so equal bytes show that cutting happens once and
  // that a record does not change when it is loaded and saved repeatedly.
  TImageLibState::TBytes again;
  back.Encode(again);
  EXPECT_EQ(View(again.data(), again.size()), View(bytes.data(), bytes.size()));
}

TEST(SavedRecordGolden, MessageStateBytes) {
  const TMessageLibState filled = FilledMessageState();
  TMessageLibState::TBytes bytes;
  filled.Encode(bytes);
  EXPECT_EQ(GoldenOf(View(bytes.data(), bytes.size())), (TGolden{548, 0x36AE0018C0B09A9Eull}));

  TMessageLibState back;
  back.Decode(bytes);
  EXPECT_EQ(back.Speaker, filled.Speaker.substr(0, 126));
  TMessageLibState expected = back;
  expected.Speaker = filled.Speaker;
  EXPECT_EQ(expected, filled);
  TMessageLibState::TBytes again;
  back.Encode(again);
  EXPECT_EQ(View(again.data(), again.size()), View(bytes.data(), bytes.size()));
}

TEST(SavedRecordGolden, CameraBytes) {
  TFieldFill f(37);
  std::string bytes(TCameraState::kSize, '\0');
  // Eight four-byte numbers at offsets 0 to 28, then a single byte at 32, make the 33 bytes of the
  // record. They are laid down by hand, not by the camera's own writer.
  for (size_t at = 0; at < 32; at += 4)
    le::PutI32(reinterpret_cast<uint8_t*>(bytes.data()) + at, f.I32());
  bytes[32] = static_cast<char>(f.U8());
  // This pins the hand-made input and its size. The camera itself is tested below, where loading
  // these bytes and saving them must give them back.
  EXPECT_EQ(GoldenOf(bytes), (TGolden{33, 0x6DAE7260FE553144ull}));

  TCamera camera;
  TMemoryStream in(bytes);
  ASSERT_TRUE(camera.LoadFromStream(in));
  TMemoryStream out;
  camera.SaveToStream(out);
  EXPECT_EQ(std::string(out.View()), bytes);
}

// Takes the base class, yet a window or button saves its own longer form through it. The returned
// string owns its bytes, since the stream ends with this function.
std::string Saved(TImageLib& object) {
  TMemoryStream out;
  object.SaveToStream(&out);
  return std::string(out.View());
}

// Whole objects as a save holds them, with values inside what their loaders keep.
class SavedObjectGolden : public MessageTest {
 protected:
  // Gives the part common to all three kinds of object values that differ from one another. The
  // seed fixes them, so the goldens hold only for the seed the test passes.
  void Dress(TImageLib& o, int32_t seed) {
    TFieldFill f(static_cast<uint32_t>(seed));
    ASSERT_TRUE(o.LoadImage("rect,3,4,90,60,$80ff0000", "", true));
    o.Show();
    o.SetVolume(f.Between(0, 255));
    o.MoveTo(f.Between(-500, 500), f.Between(-500, 500), f.Between(0, 900), 0);
    // The first move has no duration and sets the place to start from; this one takes 700, so the
    // save has a start and a target that differ.
    o.MoveTo(f.Between(-500, 500), f.Between(-500, 500), f.Between(0, 900), 700);
    o.FadeTo(f.Between(0, 255), 300);
    o.SetMoveCurve(3);
    o.SetHitRect(f.Between(0, 9), f.Between(0, 9), f.Between(10, 99), f.Between(10, 99));
    o.SetShowArea(f.Between(0, 9), f.Between(0, 9), f.Between(10, 99), f.Between(10, 99));
    o.SetUserStr(f.Text(40));
    o.SetUserInt(f.I32());
    o.SetAlign(2, 1);
    o.SetInputMask(f.I32());
    o.SetDrawMask(f.I32());
    o.SetMotionTrigger(f.Text(12), f.Text(60));
    o.SetEffectChannel(f.Between(0, 15));
    o.SetVoiceChannel(f.Between(0, 7));
    int32_t x = f.Between(0, 50), y = f.Between(0, 50);
    o.MouseMove(-1, x, y);
    // Comes after the move and the fade are set up and runs 130, less than the 700 and 300 they
    // were given, so both are saved while still under way.
    o.Update(-1, 130);
  }
  // Runs after Dress, on windows and buttons alike. Colour, size and pitch are put before the text
  // so that they apply to it, and text is added on both sides of LogPage.
  void DressWindow(TMessageLib& m) {
    m.SetTextArea(4, 6, 300, 200);
    m.SetIndent(3);
    m.SetBackColor(0x123456u);
    m.SetSpeaker(std::string("speaker") + kKanji);
    m.SetVoiceVolume(201);
    m.SetVoiceStartTime(77);
    m.SetVoiceSkipSilence(9);
    m.SetAutoScroll(true);
    m.SetCountTextTime(true);
    m.PutColor(0xFF10E020u);
    m.PutSize(20, 22);
    m.PutPitch(1, 2);
    m.PutRubyColor(0xFF0000FFu);
    Add(m, std::string(kA) + "[c,$ff808080]" + kI + kComma + kKanji2);
    m.LogPage();
    Add(m, std::string(kOpen) + kKanji);
  }
};

TEST_F(SavedObjectGolden, ImageWindowAndButtonBytes) {
  struct Case {
    const char* what;
    // A function rather than an object, because each case needs two: one to dress and save, and a
    // fresh one to load into.
    std::function<std::unique_ptr<TImageLib>()> make;
    bool window;
    TGolden golden;
  };
  // The plain image takes 1331 bytes, as many as its state record alone. The window adds 715 to
  // that, and the button two more.
  const Case cases[] = {
      {"image",
       [&] { return TImageLib::New<TImageLib>(&cd_, &sound_); },
       false,
       {1331, 0xE1BB913C2EF6EE71ull}},
      {"window",
       [&] { return TImageLib::New<TMessageLib>(&cd_, &log_, &sound_); },
       true,
       {2046, 0x65E49223C027EA04ull}},
      {"button",
       [&] { return TImageLib::New<TButtonLib>(&cd_, &sound_); },
       true,
       {2048, 0xC8C2346CFEEE0857ull}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TImageLib> object = c.make();
    Dress(*object, 51);
    // The cast is unchecked, so window may be true only for classes derived from TMessageLib, as
    // the button is.
    if (c.window) DressWindow(static_cast<TMessageLib&>(*object));
    if (auto* button = dynamic_cast<TButtonLib*>(object.get())) button->SetLocked(true);
    const std::string bytes = Saved(*object);
    EXPECT_EQ(GoldenOf(bytes), c.golden);

    std::unique_ptr<TImageLib> back = c.make();
    TMemoryStream in(bytes);
    ASSERT_TRUE(back->LoadFromStream(&in));
    // The loader must stop exactly where the writer did, or whatever follows the object in a
    // stream would be read from the wrong place.
    EXPECT_EQ(in.Remaining(), 0);
    // The two objects are compared through what they save, so this covers the state a save holds
    // and nothing beyond it.
    EXPECT_EQ(Saved(*back), bytes);
  }
}

TEST(SavedRecordGolden, ScreenBytes) {
  TVekGraphic screen;
  screen.SetScreenSize(64, 48);
  screen.SetBackColor(0x00A1B2C3u);
  screen.SetMotionBlur(true);
  screen.SetEffectChannel(13);
  screen.SetVoiceChannel(6);
  screen.StartColorFade(900, 0xFF405060u, 2);
  // Stops at 250 of the fade's 900, so the record holds a fade in progress.
  screen.Update(250);
  TMemoryStream out;
  screen.SaveToStream(out);
  const std::string bytes(out.View());
  EXPECT_EQ(GoldenOf(bytes), (TGolden{1487, 0xD26D08BEBB26BC68ull}));

  // Only the size is set on the second screen; colour, blur, channels and fade have to come from
  // the bytes for the second save to match.
  TVekGraphic back;
  back.SetScreenSize(64, 48);
  TMemoryStream in(bytes);
  ASSERT_TRUE(back.LoadFromStream(in));
  TMemoryStream again;
  back.SaveToStream(again);
  EXPECT_EQ(std::string(again.View()), bytes);
}

}  // namespace
}  // namespace vek::testing
