/*
 * Feeds the camera time steps and compares its position with values worked out by hand. SetEasing
 * picks a curve, MoveTo sets target and duration, and Update moves the position along that curve.
 * Interpolate is tested alone first, because the shake test later uses it as its reference.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/uStreams.h"
#include "imaging/VekCameraLib.h"

using namespace vek;

TEST(Camera, CurvesAtChosenPoints) {
  struct Case {
    const char* name;
    int32_t a, b;
    uint8_t curve;
    // Progress runs from 0 to 1024, so 512 is half way. Ease-out mirrors ease-in: with e = 194,
    // ease-in gives 194 and ease-out 1024 - 194 = 830.
    int32_t t, expected;
  };
  const Case cases[] = {
      {"jump holds the start", 10, 90, 0, 1023, 10},
      {"jump ends at the target", 10, 90, 0, 1024, 90},
      {"linear quarter", 0, 1024, 1, 256, 256},
      {"linear truncates toward zero", 0, -3, 1, 512, -1},
      {"ease-out half: e = round(512^2.4 / 16384) = 194", 0, 1024, 3, 512, 830},
      {"ease-in half", 0, 1024, 4, 512, 194},
      {"ease-out start", 7, 1024, 3, 0, 7},
      {"ease-in end", 7, 1024, 4, 1024, 1024},
      {"curve 2 is no curve", 10, 90, 2, 512, 0},
      {"curve 5 is no curve", 10, 90, 5, 1024, 0},
      {"curve 200 is no curve", 10, 90, 200, 1024, 0},
      {"huge coordinates do not wrap", 2000000000, -2000000000, 1, 512, 0},
      {"huge eased coordinates", -2000000000, 2000000000, 3, 1024, 2000000000},
      {"t beyond the range is clamped", 0, 1024, 1, 5000, 1024},
      {"negative t is clamped", 0, 1024, 4, -5000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TCamera::Interpolate(c.a, c.b, c.curve, c.t), c.expected) << c.name;
}

TEST(Camera, MovesFromWhereItIs) {
  TCamera cam;
  cam.MoveTo(100, 0, 0);
  cam.Update(16);
  // The offset is the negated position.
  EXPECT_EQ(cam.GetOffsetX(), -100);
  EXPECT_EQ(cam.GetOffsetY(), 0);

  cam.SetEasing(3);
  cam.MoveTo(1124, 50, 1000);
  cam.Update(500);
  EXPECT_EQ(cam.State().X, 100 + 830);
  // A new move starts from the present position, not the previous target.
  cam.SetEasing(1);
  cam.MoveTo(0, 0, 100);
  EXPECT_EQ(cam.State().StartX, 930);
  cam.Update(25);
  // t = 25 * 1024 / 100 = 256, which leaves 768/1024 of the way: 697. Rounding the step first, 930
  // - 232, would give 698.
  EXPECT_EQ(cam.State().X, 930 * 768 / 1024);
  cam.Update(1000);
  EXPECT_EQ(cam.State().X, 0);

  cam.SetEasing(2);
  cam.MoveTo(100, 100, 100);
  cam.Update(10);
  EXPECT_EQ(cam.State().X, 0);
  EXPECT_EQ(cam.State().Y, 0);
}

TEST(Camera, ShakeFadesOutAndEndsOnTheTarget) {
  TCamera cam;
  cam.SetEasing(6);
  cam.MoveTo(400, -200, 1000);
  bool shook = false;
  for (int i = 1; i <= 10; ++i) {
    cam.Update(100);
    const int32_t t = i * 1024 / 10, left = 1024 - t;
    const int32_t calm = TCamera::Interpolate(0, 400, 3, t);
    // The allowed swing shrinks with the time left: 60 * 512 / 1024 + 1 = 31 at half way, 1 at the
    // end.
    EXPECT_LE(std::abs(cam.State().X - calm), 60 * left / 1024 + 1) << i;
    // Without this flag a camera that never shook would pass too.
    shook |= cam.State().X != calm;
  }
  EXPECT_TRUE(shook);
  EXPECT_EQ(cam.State().X, 400);
  EXPECT_EQ(cam.State().Y, -200);
}

TEST(Camera, SavedStateRoundTripsAndRefusesShortRecords) {
  TCamera cam;
  cam.SetEasing(4);
  cam.MoveTo(-300, 77, 800);
  cam.Update(200);
  TMemoryStream out;
  cam.SaveToStream(out);
  ASSERT_EQ(out.Size(), 33);
  const uint8_t* b = out.Memory();
  auto i32 = [&](int at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
  };
  EXPECT_EQ(i32(0), cam.State().X);
  EXPECT_EQ(i32(16), -300);
  EXPECT_EQ(i32(20), 77);
  EXPECT_EQ(i32(24), 200);
  EXPECT_EQ(i32(28), 800);
  EXPECT_EQ(b[32], 4);

  TCamera back;
  out.SetPosition(0);
  ASSERT_TRUE(back.LoadFromStream(out));
  EXPECT_EQ(back.State(), cam.State());

  TMemoryStream shortOne(out.View().substr(0, 32));
  TCamera untouched;
  untouched.MoveTo(5, 5, 0);
  EXPECT_FALSE(untouched.LoadFromStream(shortOne));
  EXPECT_EQ(untouched.State().TargetX, 5);

  // A damaged record with a negative elapsed time and an extreme position stays in range.
  TMemoryStream damaged(out.View());
  // Elapsed 200 (C8 00 00 00) becomes 80 00 00 FF, little-endian 0xFF000080, a negative number.
  damaged.Memory()[24] = 0x80, damaged.Memory()[27] = 0xFF;
  damaged.Memory()[0] = 0, damaged.Memory()[1] = 0, damaged.Memory()[2] = 0;
  // X is now INT32_MIN, whose negation does not fit in 32 bits, so the offset stops at INT32_MAX.
  damaged.Memory()[3] = 0x80;
  ASSERT_TRUE(back.LoadFromStream(damaged));
  EXPECT_EQ(back.GetOffsetX(), INT32_MAX);
  // Negative elapsed time counts as progress 0, which puts X back on the start.
  back.Update(0);
  EXPECT_EQ(back.State().X, back.State().StartX);
}

TEST(Camera, ResetReturnsToTheOrigin) {
  TCamera cam;
  cam.SetEasing(1);
  cam.MoveTo(50, 60, 100);
  cam.Update(50);
  cam.Reset();
  EXPECT_EQ(cam.State(), TCameraState{});
  // A move still pending after Reset would carry the camera away from 0 here.
  cam.Update(10);
  EXPECT_EQ(cam.GetOffsetX(), 0);
}
