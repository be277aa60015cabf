/*
 * Pins down the numeric tables behind random draws, sines, directions and easing, and the
 * interpolation curves that go with them. The random table and its read index are shared by the
 * whole process, so a test that loads its own table ends with ResetRandomTable, and one that
 * relies on the built-in table resets first. Angles count 1024 steps to a full turn.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include "foundation/uFileStream.h"
#include "foundation/uMisc_Math.h"
#include "foundation/uStreams.h"
#include "platform/GamePath.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Entry i holds i * 7 - 100, so a drawn value tells which entry it came from (-93 is entry 1).
// Without the rewind a reader would start at the end of the data.
TMemoryStream TableStream(int count) {
  TMemoryStream s;
  for (int i = 0; i < count; ++i) s.WriteI32(i * 7 - 100);
  s.SetPosition(0);
  return s;
}

// The degrees the math object derives from the answer.
int Degrees(int32_t x, int32_t y) {
  return static_cast<int>(std::nearbyint(TableAtan2(x, y) * 180 / 3.141592));
}

}  // namespace

TEST(MathTables, BuiltInRandomTableIsRepeatableAndInRange) {
  ResetRandomTable();
  // Held by value, so the reset below cannot change what the second table is compared with.
  auto first = RandomTable();
  for (int32_t v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 2147483646);
  }
  ResetRandomTable();
  EXPECT_EQ(RandomTable(), first);
}

TEST(MathTables, LoadedTableStartsAtEntryOneAndCycles) {
  TMemoryStream s = TableStream(1024);
  ASSERT_TRUE(LoadRandomTable(&s));
  EXPECT_EQ(RandomIndex(), 0);
  // The index moves on before the read, so the first draw gives entry 1. The range 1000000 is
  // above the largest entry, 1023 * 7 - 100 = 7061, so the remainder leaves the entries unchanged.
  EXPECT_EQ(TableRandom(1000000), 1 * 7 - 100);
  for (int i = 0; i < 1022; ++i) TableRandom(1000000);
  EXPECT_EQ(TableRandom(1000000), -100);  // entry 0 after 1023 further draws
  EXPECT_EQ(TableRandom(0), 0);
  EXPECT_EQ(RandomIndex(), 1);  // a draw of 0 still advances
  ResetRandomTable();
}

TEST(MathTables, ShortOrMissingRandomTableKeepsTheBuiltInOne) {
  ResetRandomTable();
  auto builtIn = RandomTable();
  // One entry short of the 1024 needed; a load that fails must leave none of its entries behind.
  TMemoryStream shortStream = TableStream(1023);
  EXPECT_FALSE(LoadRandomTable(&shortStream));
  EXPECT_FALSE(LoadRandomTable(nullptr));
  EXPECT_EQ(RandomTable(), builtIn);
}

TEST(MathTables, RandomRanges) {
  TMemoryStream s;
  const int32_t values[] = {0, 45, 39, -45, INT_MAX, INT_MIN};
  for (int i = 0; i < 1024; ++i) s.WriteI32(values[(i + 5) % 6]);  // entry 1 holds values[0]
  s.SetPosition(0);
  ASSERT_TRUE(LoadRandomTable(&s));
  // A positive n gives the entry's remainder by n. A negative n takes the remainder by its size
  // and subtracts half that size, which centres the range on zero.
  struct Case {
    int32_t n, want;
  } cases[] = {
      {-40, -20},  // 0 rem 40 - 20
      {10, 5},     // 45 rem 10
      {-40, 19},   // 39 rem 40 - 20
      {10, -5},    // a negative table value keeps its sign
      {INT_MIN, INT_MAX - (1 << 30)},
      {INT_MIN, -(1 << 30)},  // no overflow on the most negative n
  };
  // Each draw moves on one entry, so the cases hold only in this order.
  for (const auto& c : cases) EXPECT_EQ(TableRandom(c.n), c.want) << c.n;
  ResetRandomTable();
}

TEST(MathTables, SineAndNegatedCosine) {
  EXPECT_NEAR(TableSin(256), 1.0f, 1e-6);
  EXPECT_NEAR(TableCos(0), -1.0f, 1e-6);
  EXPECT_NEAR(TableCos(256), 0.0f, 1e-6);
  EXPECT_EQ(TableSin(-256), TableSin(768));  // negative angles wrap
  // The cosine reads the sine 768 steps further on, hence -1 at angle 0. 768LL keeps the sum from
  // overflowing 32 bits; INT_MAX is step 1023, and 1023 + 768 wraps to 767.
  EXPECT_EQ(TableCos(INT_MAX), TableSin((INT_MAX + 768LL) & 1023));
}

TEST(MathTables, AtanTableValues) {
  const auto& a = AtanTable();
  EXPECT_EQ(a[0], 1);
  // Index 512 stands for a slope of 512 / 1024, an angle of 26.57 degrees or 75.6 steps, stored as
  // 76.
  EXPECT_EQ(a[512], 76);
  EXPECT_EQ(a[1011], 127);
  for (int i = 1012; i <= 1024; ++i) EXPECT_EQ(a[i], 128) << i;
}

TEST(MathTables, AtanDirections) {
  // Directions beside an axis can differ by one step from the exact angle: (5, 0) gives 1023,
  // which is 359.6 degrees and rounds to 360. INT_MIN has no positive 32-bit counterpart, yet must
  // still land in the right quarter.
  struct Case {
    int32_t x, y, direction, degrees;
  } cases[] = {
      {0, 0, 0, 0},    {1, 1, 128, 45},    {-5, 0, 513, 180}, {0, -5, 767, 270},
      {0, 5, 257, 90}, {1 << 30, 1, 1, 0}, {5, 0, 1023, 360}, {INT_MIN, INT_MIN, 640, 225},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TableDirection(c.x, c.y), c.direction) << c.x << "," << c.y;
    EXPECT_EQ(Degrees(c.x, c.y), c.degrees) << c.x << "," << c.y;
  }
}

TEST(MathTables, EasingTablesAndInterpolation) {
  // The easing tables run up to 1024, so interpolating from 0 to 1024 below returns the table
  // entry itself.
  EXPECT_NEAR(EaseTableOut()[512], 830.9, 0.1);
  EXPECT_NEAR(EaseTableIn()[512], 194.0, 0.1);
  EXPECT_NEAR(EaseTableOut()[1023], 1024.0, 1e-3);
  EXPECT_EQ(EaseTableIn()[0], 0.0f);
  // t = 0.5 reads index 511.5, rounded to the even 512.
  EXPECT_NEAR(InterpolateEaseOut(0, 1024, 0.5f), EaseTableOut()[512], 1e-3);
  EXPECT_NEAR(InterpolateEaseIn(0, 1024, 0.5f), EaseTableIn()[512], 1e-3);
  // Positions outside 0..1 are clamped, never wrapped to the other end.
  EXPECT_NEAR(InterpolateEaseIn(0, 1024, -3.0f), 0.0f, 1e-3);
  EXPECT_NEAR(InterpolateEaseOut(0, 1024, 7.0f), EaseTableOut()[1023], 1e-3);
  EXPECT_NEAR(InterpolateEaseOut(0, 1024, NAN), EaseTableOut()[0], 1e-3);
  EXPECT_EQ(InterpolateLinear(3, 3, 0.7f), 3.0f);
  EXPECT_FLOAT_EQ(InterpolateLinear(10, 20, 0.25f), 12.5f);
}

TEST(MathTables, HermiteAndBSpline) {
  EXPECT_EQ(InterpolateHermite(1, 5, 5, 1, 0.3f, 1, 1), 5.0f);
  // Equal ends with different neighbours: moves by quartered tangents, ends at from.
  EXPECT_NEAR(InterpolateHermite(0, 5, 5, 10, 0.25f, 1, 1), 5.1171875, 1e-5);
  EXPECT_FLOAT_EQ(InterpolateHermite(0, 5, 5, 20, 1.0f, 1, 1), 5.0f);
  EXPECT_FLOAT_EQ(InterpolateHermite(0, 0, 10, 10, 1.0f, 1, 1), 10.0f);
  EXPECT_EQ(InterpolateBSpline(4, 4, 4, 4, 0.9f), 4.0f);
  // Passes near, not through, its control points.
  EXPECT_FLOAT_EQ(InterpolateBSpline(0, 6, 12, 18, 0.0f), 6.0f);
  // At t = 0 the four weights are 1/6, 4/6, 1/6 and 0, so the 6 adds 1 to a control point of 0.
  EXPECT_FLOAT_EQ(InterpolateBSpline(0, 0, 6, 0, 0.0f), 1.0f);
}

TEST(MathTables, GameFileReplacesTheTable) {
  TTempFolder dir("random");
  std::filesystem::create_directories(dir / "System" / "etc");
  auto programFolder = OverrideProgramFolder(dir.Path());
  ResetRandomTable();
  EXPECT_FALSE(LoadRandomTableFile());  // no file: built-in table kept
  TMemoryStream s = TableStream(1024);
  ASSERT_TRUE(SaveToFile(s, dir / "System" / "etc" / "randomtable.DAT"));
  // The failed load above already searched this folder, so remembered listings are dropped before
  // the new file is looked for.
  ForgetDiskListings();
  EXPECT_TRUE(LoadRandomTableFile());
  EXPECT_EQ(RandomTable()[5], 5 * 7 - 100);
  ResetRandomTable();
}
