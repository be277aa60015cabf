/*
 * Exercises TImageLib from loading through drawing, timed moves and fades, pointer input, motions
 * and saved states, and then the screen transition built on it. The fixture mounts a folder of
 * generated pictures and animations and points a cell compositor at a 64 by 48 target. A test
 * makes an image on that compositor, changes it, moves time forward with Update, and then looks at
 * its state, the draw queue or rendered pixels. Loading leaves an object hidden, so Show has to
 * come before anything can be drawn.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ImageLib.h"
#include "tests/imaging/AnimationFixture.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"

using namespace vek;
using vek::testing::AnimationTest;

namespace {

// Both colours carry full alpha because Px returns all 32 bits and the tests compare them whole.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// The front end with 8 tracks and 16 slots.
class TCountingSound : public IImageSound {
 public:
  bool LoadEffectFromMemory(int32_t, const TMemoryStream&, const std::string&, int32_t,
                            bool) override {
    return true;
  }
  void SetEffectVolume(int32_t, int32_t) override {}
  void PlayEffect(int32_t, bool) override {}
  void StopEffect(int32_t) override {}
  float VoiceLevel(int32_t) override { return 0; }
  // These two limits also give the default channels: an unset voice track is 8 - 2 = 6 and an
  // unset effect slot is 16 - 2 = 14.
  int32_t TrackCount() const override { return 8; }
  int32_t SlotCount() const override { return 16; }
};

// Motions of the state animation, in file order.
const std::vector<std::string> kMotions = {"Idle",    "*OnMouse", "*OffMouse",
                                           "*Enable", "*Disable", "Trig"};

// Makes one motion per entry of kMotions, each with a fill layer and a hit layer that end at 5000
// ms. A motion's number is its position in that list, so 4 is *Disable; reordering the list breaks
// the tests that play or compare motions by number.
std::string StateAnimation() {
  tools::TAnimFile file;
  file.width = 20;
  file.height = 10;
  for (const std::string& name : kMotions) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey key;
    key.drawType = kDrawHitRect;
    key.dest = {0, 0, 20, 10};
    tools::TAnimKey end;
    end.time = 5000;
    layer.keys = {key, end};
    // Copying the finished hit layer gives the fill the same rectangle and end time.
    tools::TAnimLayer fill = layer;
    fill.keys[0].drawType = kDrawFill;
    fill.keys[0].addColor = 0xFF0000FFu;
    m.layers = {fill, layer};
    file.motions.push_back(m);
  }
  return tools::WriteAnimation(file);
}

class ImageLibTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    // With deferred loading on, LoadImage would only record the name and answer true with a width
    // of 0, so this comes before any load.
    Settings().DeferredLoading = 0;
    game_.WriteLoose(
        "pic.bmp", tools::WriteBmp(tools::MakePicture(8, 4, [](int, int) { return kGreen; }), 24));
    // The two signature bytes of a BMP are there, so the failure has to come from what follows
    // them.
    game_.WriteLoose("bad.bmp", "BM not a picture");
    game_.WriteLoose("state.b", StateAnimation());
    game_.AddToArchive(
        0, "packed.bmp",
        tools::WriteBmp(tools::MakePicture(4, 4, [](int, int) { return kGreen; }), 24));
    // The archive entry is added before mounting. Loose files may also come later: several tests
    // write one after this and load it without mounting again.
    ASSERT_TRUE(game_.Mount());
    ASSERT_TRUE(target_.SetSize(64, 48));
    cd_.SetTarget(&target_);
  }
  void TearDown() override {
    // The setting is global and outlives the fixture. Resetting it here covers a test that stops
    // between turning it on and off.
    Settings().DeferredLoading = 0;
    AnimationTest::TearDown();
  }
  std::unique_ptr<TImageLib> Make() { return TImageLib::New<TImageLib>(&cd_, &sound_); }
  // Draws the object alone into a fresh frame.
  void Render(TImageLib& image, float dx = 0, float dy = 0) {
    // Queueing and painting are separate steps: Draw only adds to the compositor's queue, and the
    // pixels that Px reads are painted by cd_.Render.
    image.Draw(-1, dx, dy);
    cd_.MarkAllDirty();
    cd_.Render(kBlack, false);
  }
  uint32_t Px(int x, int y) const { return target_.Pixel(x, y); }

  TTestGame game_;
  TARGB8888 target_;
  TARGB8888CellDraw cd_;
  TCountingSound sound_;
};

TEST_F(ImageLibTest, RectSources) {
  struct Case {
    const char* source;
    bool loads;
    int x, y;         // a pixel inside, when it loads
    int outX, outY;   // a pixel outside
    uint32_t inside;  // exact colour; 0 for the half-transparent red
  };
  // The right and bottom edges are exclusive: for 2,3,12,8 the pixel 11,7 is filled and 12,8 is
  // not. The keyword and the hex digits may be in either case. Exactly five fields are needed,
  // though they may be empty, so the rows with four and six fail.
  const Case cases[] = {
      {"rect,2,3,12,8,$ffff0000", true, 2, 3, 12, 8, 0xFFFF0000u},
      {"RECT,2,3,12,8,$FFFF0000", true, 11, 7, 1, 3, 0xFFFF0000u},
      {"rect,10,20,40,30,$80ff0000", true, 10, 20, 40, 29, 0},
      {"rect,,,,,", true, 63, 47, -1, -1, 0xFFFFFFFFu},  // 0, 0, 800, 600, white
      {"rect,2,3,12,8", false, 0, 0, 0, 0, 0},
      {"rect,2,3,12,8,$ffff0000,1", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto image = Make();
    EXPECT_EQ(image->LoadImage(c.source, "", false), c.loads);
    if (!c.loads) continue;
    EXPECT_EQ(image->State().Source, c.source);
    image->Show();
    Render(*image);
    // Alpha $80 is 128, so red 255 over black gives about 255 * 128 / 255 = 128. The tolerance of
    // 1 leaves room for rounding in the blend.
    if (c.inside)
      EXPECT_EQ(Px(c.x, c.y), c.inside);
    else
      EXPECT_NEAR(static_cast<int>((Px(c.x, c.y) >> 16) & 0xFF), 0x80, 1);
    // A negative x marks the row without an outside pixel, since 800 by 600 covers the whole
    // target.
    if (c.outX >= 0) {
      EXPECT_EQ(Px(c.outX, c.outY), kBlack);
    }
  }
}

TEST_F(ImageLibTest, LoadRectFormsTheSourceText) {
  auto image = Make();
  ASSERT_TRUE(image->LoadRect(1, 2, 3, 4, 0x80FF0000u));
  // The colour comes out as eight lower-case hex digits, in the same form that LoadImage accepts
  // for a rectangle.
  EXPECT_EQ(image->State().Source, "rect,1,2,3,4,$80ff0000");
}

TEST_F(ImageLibTest, PictureDrawsAtItsAnchoredPositionAndCameraOffset) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  EXPECT_EQ(image->GetWidth(), 8);
  image->Show();
  image->SetAlign(1, 2);
  image->MoveTo(20, 20, 0, 0);
  // Horizontal anchor 1 is the centre, 20 - 8 / 2 = 16, and vertical anchor 2 is the bottom edge,
  // 20 - 4 = 16. GetX then answers for the left, centre and right of the picture.
  EXPECT_EQ(image->GetX(0), 16);
  EXPECT_EQ(image->GetX(1), 20);
  EXPECT_EQ(image->GetX(2), 24);
  EXPECT_EQ(image->GetY(0), 16);
  // The offset of 3 moves the drawn picture to x 19 to 26 and y 16 to 19, and the pixels checked
  // lie on both sides of those edges.
  Render(*image, 3, 0);
  EXPECT_EQ(Px(19, 16), kGreen);
  EXPECT_EQ(Px(26, 19), kGreen);
  EXPECT_EQ(Px(18, 16), kBlack);
  EXPECT_EQ(Px(27, 16), kBlack);
  EXPECT_EQ(Px(19, 20), kBlack);
}

TEST_F(ImageLibTest, DrawGates) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  const auto queued = [&](int32_t mask) {
    // The queue is emptied first so that an earlier draw can't be taken for this one.
    cd_.ClearQueue();
    image->Draw(mask, 0, 0);
    return cd_.QueueCount() > 0;
  };
  EXPECT_FALSE(queued(-1));  // hidden after loading
  image->Show();
  EXPECT_TRUE(queued(-1));
  // The masks must share a bit: 3 & 4 is 0 and the draw is skipped, while 6 & 4 is 4 and it goes
  // through.
  image->SetDrawMask(4);
  EXPECT_FALSE(queued(3));
  EXPECT_TRUE(queued(6));
  image->FadeTo(0, 0);
  EXPECT_FALSE(queued(-1));
  image->FadeTo(1, 0);
  // A show area hides the object until the pointer enters it.
  image->SetShowArea(0, 0, 4, 4);
  EXPECT_FALSE(queued(-1));
  // Until the pointer has moved, its position is far outside any show area used here, so the
  // object starts out hidden.
  EXPECT_EQ(image->State().MouseX, -10000);
  int32_t x = 2, y = 3;
  image->MouseMove(-1, x, y);
  EXPECT_TRUE(queued(-1));
  // The area spans x 0 to 3, so 4 is already outside.
  x = 4;
  image->MouseMove(-1, x, y);
  EXPECT_FALSE(queued(-1));
}

TEST_F(ImageLibTest, InterpolationCurves) {
  struct Case {
    int32_t a, b;
    uint8_t curve;
    int32_t p, expected;
  };
  // p runs from 0 to 1024. Curve 1 is linear, 1000 * 512 / 1024 = 500; curves 3 and 4 mirror each
  // other halfway, 830 + 194 = 1024; curve 0 holds the start until p reaches 1024. The last row
  // takes 830 / 1024 of a span of 4,000,000,000, which doesn't fit in 32 bits, so the arithmetic
  // has to be wider than its arguments.
  const Case cases[] = {
      {0, 1000, 1, 512, 500},
      {0, 1024, 3, 512, 830},
      {0, 1024, 4, 512, 194},
      {0, 1000, 0, 1023, 0},
      {0, 1000, 0, 1024, 1000},
      {0, 1000, 2, 512, 0},
      {0, 1000, 6, 512, 0},
      {7, 7, 2, 512, 7},
      {5, 1000, 2, 0, 5},
      {0, -1000, 1, 1, 0},  // truncated toward zero
      {0, 2000000000, 1, 512, 1000000000},
      {-2000000000, 2000000000, 3, 512, 1242187500},
  };
  // The failure text names the row by its inputs. The curve is cast to int because a uint8_t would
  // be streamed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(TImageLib::Interpolate(c.a, c.b, c.curve, c.p), c.expected)
        << c.a << " " << c.b << " curve " << int(c.curve) << " p " << c.p;
}

TEST_F(ImageLibTest, MovesStartFromThePreviousTarget) {
  auto image = Make();
  image->MoveTo(100, 50, 0, 0);
  EXPECT_EQ(image->State().X, 100);  // 0 ms jumps
  image->MoveTo(300, 50, 9, 1000);
  image->Update(-1, 500);
  EXPECT_EQ(image->State().X, 200);
  image->MoveTo(0, 0, 0, 1000);  // from 300, not from 200
  image->Update(-1, 0);
  EXPECT_EQ(image->State().X, 300);

  // Curve 0 stays at the start, here the previous target 0, for 999 ms and jumps to 1000 in the
  // last millisecond.
  image->SetMoveCurve(0);
  image->MoveTo(1000, 0, 0, 1000);
  image->Update(-1, 999);
  EXPECT_EQ(image->State().X, 0);
  image->Update(-1, 1);
  EXPECT_EQ(image->State().X, 1000);

  // Long moves keep their progress exact.
  image->SetMoveCurve(1);
  image->MoveTo(0, 0, 0, 0);
  image->MoveTo(1000, 0, 0, 3000000);
  // Half of 3,000,000 ms has passed, so p is 512 and x is 1000 * 512 / 1024 = 500.
  image->Update(-1, 1500000);
  EXPECT_EQ(image->State().X, 500);
}

TEST_F(ImageLibTest, FadeInterruptedStartsFromThePreviousTarget) {
  auto image = Make();
  image->FadeTo(0, 1000);
  image->Update(-1, 500);
  EXPECT_EQ(image->GetAlpha(), 127);
  // The new fade starts from the old target 0 and not from the 127 reached so far, so alpha drops
  // at once. Halfway is 127.5 in both directions and is cut to 127.
  image->FadeTo(255, 1000);
  image->Update(-1, 0);
  EXPECT_EQ(image->GetAlpha(), 0);
  image->Update(-1, 500);
  EXPECT_EQ(image->GetAlpha(), 127);
}

TEST_F(ImageLibTest, LoadingTheSamePictureAgain) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  image->Show();
  EXPECT_TRUE(image->LoadImage("pic.bmp", "", false));
  EXPECT_TRUE(image->GetVisible());  // nothing reloaded
  // The last argument forces a real load. Loading hides the object, so its visibility tells
  // whether anything was reloaded.
  EXPECT_TRUE(image->LoadImage("pic.bmp", "", true));
  EXPECT_FALSE(image->GetVisible());
}

TEST_F(ImageLibTest, FailedLoadsAnswerFalseAndRetry) {
  auto image = Make();
  EXPECT_FALSE(image->LoadImage("missing.bmp", "", false));
  // The name is kept even though the load failed, so a matching name alone can't prove that a
  // picture is present.
  EXPECT_EQ(image->State().Source, "missing.bmp");
  EXPECT_EQ(image->GetWidth(), 0);
  // A damaged file found under the very name asked for is not taken as loaded.
  EXPECT_FALSE(image->LoadImage("bad.bmp", "", false));
  EXPECT_FALSE(image->LoadImage("bad.bmp", "", false));
  EXPECT_FALSE(image->LoadImage(image->State().Source, "", false));
  // A good file under the same name must now load, which shows that the earlier failures aren't
  // remembered.
  game_.WriteLoose("bad.bmp",
                   tools::WriteBmp(tools::MakePicture(2, 2, [](int, int) { return kGreen; }), 24));
  EXPECT_TRUE(image->LoadImage("bad.bmp", "", false));
  EXPECT_EQ(image->GetWidth(), 2);
}

TEST_F(ImageLibTest, ReplacementBecomesEmbeddedImageZero) {
  game_.WriteLoose(
      "red.bmp",
      tools::WriteBmp(tools::MakePicture(8, 4, [](int, int) { return 0xFFFF0000u; }), 24));
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "red.bmp", false));
  image->Show();
  Render(*image);
  // pic.bmp is green throughout, so red here can only come from the replacement.
  EXPECT_EQ(Px(1, 1), 0xFFFF0000u);
}

TEST_F(ImageLibTest, HoverPlaysMouseMotionsAndFiresEvents) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("state.b", "", false));
  image->Show();
  image->MoveTo(10, 10, 0, 0);
  image->Update(-1, 0);
  int enter = 0, leave = 0;
  image->OnMouseEnter = [&](TImageLib&) { ++enter; };
  image->OnMouseLeave = [&](TImageLib&) { ++leave; };
  // The hit rectangle moves with the object and covers x 10 to 29 and y 10 to 19, so 15,12 is
  // inside and x 9 is just outside.
  int32_t x = 15, y = 12;
  image->SetInputMask(2);
  image->MouseMove(1, x, y);
  EXPECT_EQ(enter, 0);
  image->MouseMove(3, x, y);
  EXPECT_EQ(image->GetMotionName(), "*OnMouse");
  // A second move inside doesn't fire the event again while *OnMouse is playing.
  image->MouseMove(3, x, y);
  EXPECT_EQ(enter, 1);
  x = 9;
  image->MouseMove(3, x, y);
  EXPECT_EQ(image->GetMotionName(), "*OffMouse");
  EXPECT_EQ(leave, 1);
  image->MouseMove(3, x, y);
  EXPECT_EQ(leave, 1);
}

TEST_F(ImageLibTest, WithoutAMouseMotionEnterFiresOnEveryMove) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  image->Show();
  // A plain picture brings no hit rectangle of its own, so the test sets one of the picture's
  // size.
  image->SetHitSize(8, 4);
  image->MoveTo(10, 10, 0, 0);
  image->Update(-1, 0);
  int enter = 0, leave = 0;
  image->OnMouseEnter = [&](TImageLib&) { ++enter; };
  image->OnMouseLeave = [&](TImageLib&) { ++leave; };
  int32_t x = 12, y = 11;
  image->MouseMove(-1, x, y);
  image->MouseMove(-1, x, y);
  x = 40;
  image->MouseMove(-1, x, y);
  // Both moves inside count, where state.b gives a single event for the same two. Leaving fires
  // nothing, as there is no *OnMouse motion to leave.
  EXPECT_EQ(enter, 2);
  EXPECT_EQ(leave, 0);
  // Hit tests follow the move target, not the current position.
  image->MoveTo(30, 10, 0, 1000);
  // With the target at 30 the hit area spans x 30 to 37, so 31 hits and 11 misses although no time
  // has passed.
  EXPECT_TRUE(image->HitTest(31, 11));
  EXPECT_FALSE(image->HitTest(11, 11));
}

TEST_F(ImageLibTest, EnableDisableAndMotionsWhileDisabled) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("state.b", "", false));
  image->Enable();
  EXPECT_TRUE(image->GetVisible());
  EXPECT_EQ(image->GetMotionName(), "*Enable");
  // Disabling leaves the object visible so that *Disable can be seen. Playing another motion while
  // disabled hides it, and a picture without a *Disable motion is hidden at once.
  image->Disable();
  EXPECT_TRUE(image->GetVisible());
  EXPECT_FALSE(image->GetEnabled());
  EXPECT_EQ(image->GetMotionName(), "*Disable");
  image->PlayMotion(0, false);
  EXPECT_FALSE(image->GetVisible());
  EXPECT_EQ(image->GetMotion(), 0);

  auto picture = Make();
  ASSERT_TRUE(picture->LoadImage("pic.bmp", "", false));
  picture->Enable();
  picture->Disable();
  EXPECT_FALSE(picture->GetVisible());
}

TEST_F(ImageLibTest, MotionTriggerFiresOnceWhenTheNamedMotionStarts) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("state.b", "", false));
  image->Show();
  // The name is matched without regard to case: the trigger says TRIG, the file Trig and the call
  // trig. The event comes from Update after the motion has started, and the Update that follows
  // doesn't repeat it.
  image->SetMotionTrigger("TRIG", "ignored");
  int fired = 0;
  image->OnMotionTrigger = [&](TImageLib&) { ++fired; };
  image->Update(-1, 10);
  image->PlayMotionByName("trig", false);
  image->Update(-1, 10);
  image->Update(-1, 10);
  EXPECT_EQ(fired, 1);
}

TEST_F(ImageLibTest, DeferredLoadingRecordsAndReloadSourcesApplies) {
  auto image = Make();
  Settings().DeferredLoading = 1;
  // The load answers true although nothing is read yet, and the width stays 0 until ReloadSources.
  EXPECT_TRUE(image->LoadImage("state.b", "", false));
  image->PlayMotion(4, false);
  image->Enable();
  EXPECT_EQ(image->GetWidth(), 0);
  Settings().DeferredLoading = 0;
  image->ReloadSources();
  EXPECT_EQ(image->GetWidth(), 20);
  EXPECT_TRUE(image->GetEnabled());
  // The recorded motion number wins over the *Enable motion that Enable would otherwise have
  // started.
  EXPECT_EQ(image->GetMotion(), 4);

  // Captured by name otherwise.
  image->PlayMotionByName("Trig", true);
  image->CaptureSources();
  // Playing another motion after the capture shows that ReloadSources goes back to the captured
  // one.
  image->PlayMotion(0, true);
  image->ReloadSources();
  EXPECT_EQ(image->GetMotionName(), "Trig");
}

// Puts together four bytes, lowest first. The cast to uint8_t matters because char may be signed:
// the first byte of -10000 is 0xF0, and sign extension would fill the higher bits. The caller must
// make sure that offset + 3 is within the string.
int32_t I32At(const std::string& bytes, size_t offset) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  return static_cast<int32_t>(u);
}

std::string Saved(TImageLib& image) {
  TMemoryStream stream;
  image.SaveToStream(&stream);
  // Writing leaves the position at the end, so the stream is rewound before its bytes are read.
  stream.SetPosition(0);
  return stream.ReadBytes(static_cast<size_t>(stream.Size()));
}

TEST_F(ImageLibTest, SavedStateFieldsAndRoundTrip) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("state.b", "", false));
  image->Show();
  image->SetVolume(200);
  // The first move sets the start, 11, -12, 13, and the second the target, 21, 22, 23. Nearly all
  // values in this test differ, so that swapped fields show up.
  image->MoveTo(11, -12, 13, 0);
  image->MoveTo(21, 22, 23, 400);
  image->FadeTo(100, 300);
  image->SetMoveCurve(4);
  image->SetHitRect(1, 2, 3, 4);
  image->SetShowArea(5, 6, 7, 8);
  image->SetUserStr("user");
  image->SetUserInt(-5);
  image->SetAlign(2, 1);
  image->SetInputMask(6);
  image->SetDrawMask(9);
  image->SetMotionTrigger("Trig", "script");
  image->SetEffectChannel(3);
  image->PlayMotion(2, false);
  image->Update(-1, 120);

  const std::string bytes = Saved(*image);
  // The offsets below are read without a bounds check, so the test stops here if the size is
  // wrong.
  ASSERT_EQ(bytes.size(), 1331u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 1);
  EXPECT_EQ(I32At(bytes, 2), 200);
  EXPECT_EQ(I32At(bytes, 6), 2);
  EXPECT_EQ(I32At(bytes, 10), 120);
  EXPECT_EQ(I32At(bytes, 522 + 8), 13);  // z at p 308 of curve 4: d 57
  EXPECT_EQ(I32At(bytes, 538), 6);       // second-last track
  EXPECT_EQ(I32At(bytes, 542), 3);
  // A text is stored as a length byte and its characters in a field of fixed size. This one runs
  // from 546 to 673, which leaves room for 127 characters.
  EXPECT_EQ(bytes.substr(546, 1 + bytes[546]), std::string("\x07") + "state.b");
  EXPECT_EQ(bytes[674], 0);
  EXPECT_EQ(I32At(bytes, 802), 1);
  EXPECT_EQ(I32At(bytes, 814), 4);
  EXPECT_EQ(I32At(bytes, 818), -10000);
  EXPECT_EQ(I32At(bytes, 826), 5);
  EXPECT_EQ(I32At(bytes, 842), 11);
  EXPECT_EQ(I32At(bytes, 854 + 8), 23);
  // The time left is stored ahead of the full duration: 400 - 120 = 280 for the move and 300 - 120
  // = 180 for the fade.
  EXPECT_EQ(I32At(bytes, 866), 280);
  EXPECT_EQ(I32At(bytes, 870), 400);
  EXPECT_EQ(I32At(bytes, 874), 255);
  EXPECT_EQ(I32At(bytes, 878), 100);
  EXPECT_EQ(I32At(bytes, 882), 180);
  EXPECT_EQ(I32At(bytes, 886), 300);
  EXPECT_EQ(bytes[890], 4);
  EXPECT_EQ(bytes.substr(891, 5), "\x04user");
  EXPECT_EQ(I32At(bytes, 1019), -5);
  EXPECT_EQ(I32At(bytes, 1023), 2);
  EXPECT_EQ(I32At(bytes, 1027), 1);
  EXPECT_EQ(I32At(bytes, 1031), 6);
  EXPECT_EQ(I32At(bytes, 1035), 9);
  EXPECT_EQ(I32At(bytes, 1039), 2);
  EXPECT_EQ(bytes.substr(1043, 5), "\x04Trig");
  EXPECT_EQ(bytes.substr(1075, 7), "\x06script");

  auto back = Make();
  TMemoryStream stream(bytes);
  ASSERT_TRUE(back->LoadFromStream(&stream));
  EXPECT_TRUE(back->GetVisible());
  EXPECT_EQ(back->GetMotion(), 2);
  EXPECT_EQ(back->Animation().GetLayerTime(0), 120);
  // Saving the loaded copy again and comparing all the bytes covers the fields that aren't checked
  // one by one above.
  EXPECT_EQ(Saved(*back), bytes);
}

TEST_F(ImageLibTest, DamagedSavedStates) {
  auto image = Make();
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  image->Show();
  const std::string good = Saved(*image);

  std::string bad = good;
  bad[538] = 99;       // voice track beyond the front end's 8
  bad[542] = '\xFF';   // effect slot 255
  bad[1043] = '\xC8';  // trigger length 200 in a 32-byte field
  bad[1075] = '\xFF';  // event script length 255: the most it can hold
  bad[1023] = 7;       // anchor out of range
  TMemoryStream stream(bad);
  ASSERT_TRUE(image->LoadFromStream(&stream));
  // Channels out of range fall back to the defaults, 8 - 2 = 6 and 16 - 2 = 14.
  EXPECT_EQ(image->Animation().GetVoiceChannel(), 6);
  EXPECT_EQ(image->Animation().GetEffectChannel(), 14);
  // The length of 200 is cut to 31, the 32-byte field less its length byte. The script's 255 fills
  // its field up to the last byte of the save.
  EXPECT_EQ(image->State().TriggerName.size(), 31u);
  EXPECT_EQ(image->State().EventScript.size(), 255u);
  EXPECT_EQ(image->GetX(0), 0);

  // One byte is missing from 1331. The object must end up hidden and without a source, not half
  // restored.
  TMemoryStream shortStream(good.substr(0, 1330));
  EXPECT_FALSE(image->LoadFromStream(&shortStream));
  EXPECT_FALSE(image->GetVisible());
  EXPECT_TRUE(image->State().Source.empty());

  // A save naming a picture outside the game folder loads nothing.
  std::string escaping = good;
  const std::string name = "..\\..\\etc\\passwd.bmp";
  // The length byte is changed to match the new name, and replace overwrites as many characters as
  // it inserts, so the later fields keep their offsets. The save is well formed and loads with
  // true; only the width shows that no picture came with it.
  escaping[546] = static_cast<char>(name.size());
  escaping.replace(547, name.size(), name);
  TMemoryStream escapingStream(escaping);
  EXPECT_TRUE(image->LoadFromStream(&escapingStream));
  EXPECT_EQ(image->GetWidth(), 0);
}

TEST_F(ImageLibTest, TextsAreCutOnCharacterBoundaries) {
  auto image = Make();
  std::string text(126, 'a');
  text += "\x82\xA0";  // a two-byte character across the 127th byte
  image->SetUserStr(text);
  // Cutting at 127 bytes would leave the lead byte 0x82 without its second half, so the whole
  // character is dropped.
  EXPECT_EQ(image->State().UserStr, std::string(126, 'a'));
}

// Counts the virtual operations that reach it.
class TCountingImage : public TImageLib {
 public:
  using TImageLib::TImageLib;
  void Clear() override {
    ++clears;
    TImageLib::Clear();
  }
  void Show() override {
    ++shows;
    TImageLib::Show();
  }
  void Hide() override {
    ++hides;
    TImageLib::Hide();
  }
  int clears = 0, shows = 0, hides = 0;
};

TEST_F(ImageLibTest, SubclassesSeeTheVirtualOperations) {
  auto image = TImageLib::New<TCountingImage>(&cd_, &sound_);
  // New clears the object once it is fully built. A virtual call made in the base constructor
  // wouldn't reach this override.
  EXPECT_EQ(image->clears, 1);
  ASSERT_TRUE(image->LoadImage("pic.bmp", "", false));
  EXPECT_EQ(image->hides, 1);
  image->Show();
  const std::string saved = Saved(*image);
  TMemoryStream stream(saved);
  ASSERT_TRUE(image->LoadFromStream(&stream));
  // Loading a picture hides without clearing, while loading a save clears first and then calls
  // Show because the saved object was visible.
  EXPECT_EQ(image->clears, 2);
  EXPECT_EQ(image->shows, 2);
}

TEST_F(ImageLibTest, TransitionAdapterPlaysOverTheScreen) {
  auto transition = ImageTransitionFactory(&sound_)(cd_);
  TARGB8888 frozen;
  ASSERT_TRUE(frozen.SetSize(8, 4));
  transition->Start("state.b", frozen, 5, 3);
  // The cast holds because ImageTransitionFactory makes a TImageTransition.
  auto& image = static_cast<TImageTransition&>(*transition).Image();
  EXPECT_TRUE(image.GetVisible());
  EXPECT_EQ(image.GetZ(), 100000);
  EXPECT_EQ(transition->EffectChannel(), 5);
  EXPECT_EQ(transition->VoiceChannel(), 3);
  cd_.ClearQueue();
  transition->Draw(0xFFFF, 0, 0);
  EXPECT_GT(cd_.QueueCount(), 0);
  TMemoryStream saved;
  transition->SaveToStream(saved);
  // The size is that of a plain image, so the adapter adds nothing of its own to the save.
  EXPECT_EQ(saved.Size(), 1331);
  // 4000 + 1000 ms reaches the 5000 ms end key of the motion, and that is when the transition
  // counts as finished.
  transition->Update(0xFFFF, 4000);
  EXPECT_FALSE(transition->Finished());
  transition->Update(0xFFFF, 1000);
  EXPECT_TRUE(transition->Finished());
}

}  // namespace

namespace {

// The screen's animated transition shows the frozen picture through the animation's
// embedded image until the animation ends.
TEST_F(ImageLibTest, ScreenTransitionDrawsTheFrozenPictureUntilTheEnd) {
  tools::TAnimFile file;
  file.width = 64;
  file.height = 48;
  tools::TAnimKey show;
  show.drawType = kDrawImage;
  show.src = {0, 0, 64, 48};
  show.dest = {0, 0, 64, 48};
  tools::TAnimKey end;
  end.time = 500;
  tools::TAnimLayer layer;
  layer.keys = {show, end};
  tools::TAnimMotion motion;
  motion.layers = {layer};
  file.motions = {motion};
  file.images = {{"cover.png",
                  2,
                  tools::WritePng(tools::MakePicture(64, 48, [](int, int) { return kGreen; })),
                  {}}};
  game_.WriteLoose("wipe.b", tools::WriteAnimation(file));

  TVekGraphic g(ImageTransitionFactory(&sound_));
  g.SetScreenSize(64, 48);
  g.Reset();
  g.SetBackColor(0x101010);
  g.Render(false);
  // The dark frame is rendered before Freeze and the back colour changes after it. Frozen screen,
  // live screen and the animation's own green picture thus have three different colours, and one
  // pixel tells which is shown.
  g.Freeze();
  g.SetBackColor(0xF0F0F0);
  g.StartAnimationTransition(500, "wipe.b");
  ASSERT_EQ(g.State().Transition, kTransitionAnimation);
  g.Update(100);
  g.Render(false);
  // The colour of the frozen screen, neither the animation's own picture nor the live one.
  EXPECT_EQ(g.GetOutputBuffer()->Pixel(5, 5) & 0xFFFFFFu, 0x101010u);
  // 100 + 400 ms reaches the end key at 500, so the transition is over and the live colour is
  // back.
  g.Update(400);
  g.Render(false);
  EXPECT_EQ(g.State().Transition, kTransitionNone);
  EXPECT_EQ(g.GetOutputBuffer()->Pixel(5, 5), 0xFFF0F0F0u);
}

}  // namespace
