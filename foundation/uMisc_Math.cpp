/*
 * Builds its lookup tables once and answers random draws, trigonometry and easing from them. One
 * shared TMathTables holds the state; after construction only its random table and draw index
 * change, through LoadRandomTable, ResetRandomTable and TableRandom. Sine and cosine angles count
 * 1024 to a turn and wrap by masking. The easing curves turn t into a table index, then blend the
 * two ends with a weight out of 1024.
 */
#include "foundation/uMisc_Math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "foundation/PackLib.h"

namespace vek {
namespace {

struct TMathTables {
  std::array<int32_t, kTableSize> random{};
  // The entry drawn last, not the one to draw next.
  int32_t randomIndex = 0;
  std::array<float, kTableSize> sine{};
  std::array<int32_t, kTableSize + 1> atan{};
  std::array<float, kTableSize> easeOut{};
  std::array<float, kTableSize> easeIn{};

  TMathTables() {
    FillRandom();
    for (int i = 0; i < kTableSize; ++i)
      sine[i] = static_cast<float>(std::sin(i * 3.14159265 / 512));
    int32_t prev = 0;
    for (int c = 0; c < 128; ++c) {
      int32_t e = static_cast<int32_t>(std::nearbyint(std::tan(c * 3.141592 / 512) * 1024));
      // Each pass starts on the last entry of the pass before and overwrites it: c = 1 fills
      // entries 0 to 6, so entry 0 ends as 1 and no entry stays 0.
      for (int32_t i = prev; i <= e && i < kTableSize; ++i) atan[i] = c;
      prev = e;
    }
    for (int32_t i = prev; i <= kTableSize; ++i) atan[i] = 128;
    for (int i = 0; i < kTableSize; ++i) {
      // 1024 to the power 2.4 is 2^24, and dividing by 2^14 gives 1024, the full weight. As i
      // stops at 1023, easeOut starts near 2.4 and easeIn ends near 1021.6.
      easeOut[i] = static_cast<float>(1024 - std::pow(1023 - i, 2.4) / 16384);
      easeIn[i] = static_cast<float>(std::pow(i, 2.4) / 16384);
    }
  }

  void FillRandom() {
    // minstd_rand is fixed by the language standard, so every build draws the same
    // table; its values lie in 1..2147483646.
    std::minstd_rand gen(19740213u);
    for (auto& v : random) v = static_cast<int32_t>(gen());
    randomIndex = 0;
  }
};

TMathTables& Tables() {
  static TMathTables tables;
  return tables;
}

// Built before main, so the first lookup on a hot path never pays for the tables.
[[maybe_unused]] const TMathTables& kBuiltAtStart = Tables();

float Blend1024(float from, float to, float w) {
  return static_cast<float>((double(from) * (1024.0 - w) + double(to) * w) / 1024.0);
}

int EaseIndex(float t) {
  // NaN would pass through the clamp and has no defined conversion to int, so it counts as 0.
  double c = std::isnan(t) ? 0.0 : std::clamp(double(t), 0.0, 1.0);
  return static_cast<int>(std::nearbyint(c * 1023)) & (kTableSize - 1);
}

}  // namespace

const std::array<int32_t, kTableSize>& RandomTable() {
  return Tables().random;
}
int32_t RandomIndex() {
  return Tables().randomIndex;
}
const std::array<float, kTableSize>& SineTable() {
  return Tables().sine;
}
const std::array<int32_t, kTableSize + 1>& AtanTable() {
  return Tables().atan;
}
const std::array<float, kTableSize>& EaseTableOut() {
  return Tables().easeOut;
}
const std::array<float, kTableSize>& EaseTableIn() {
  return Tables().easeIn;
}

bool LoadRandomTable(TStream* stream) {
  if (!stream || stream->Remaining() < kTableSize * 4) return false;
  // Read into a local array first, so the live table changes only once all 4096 bytes are in.
  std::array<int32_t, kTableSize> values;
  for (auto& v : values) v = stream->ReadI32();
  Tables().random = values;
  Tables().randomIndex = 0;
  return true;
}

bool LoadRandomTableFile() {
  auto stream = OpenDataFile("system\\etc\\RandomTable.dat");
  return LoadRandomTable(stream.get());
}

void ResetRandomTable() {
  Tables().FillRandom();
}

// The index moves before the read and even for n = 0, so the first draw after a reset takes entry
// 1. With the built-in table, n = 10 gives 0 to 9 and n = -10 gives -5 to 4.
int32_t TableRandom(int32_t n) {
  auto& t = Tables();
  t.randomIndex = (t.randomIndex + 1) & (kTableSize - 1);
  int64_t v = t.random[t.randomIndex];
  if (n == 0) return 0;
  if (n > 0) return static_cast<int32_t>(v % n);
  int64_t m = -int64_t{n};  // INT_MIN has no 32-bit negation
  return static_cast<int32_t>(v % m - m / 2);
}

float TableSin(int32_t angle) {
  return Tables().sine[static_cast<uint32_t>(angle) & 1023u];
}

float TableCos(int32_t angle) {
  // 768 is three quarters of a turn, and the sine there is the negated cosine: angle 0 reads entry
  // 768, which is -1.
  return Tables().sine[(static_cast<uint32_t>(angle) + 768u) & 1023u];
}

int32_t TableDirection(int32_t x, int32_t y) {
  // 64 bits hold both the absolute value of INT_MIN and the product with 1024 below.
  int64_t ax = std::llabs(x), ay = std::llabs(y);
  if (ax == 0 && ay == 0) return 0;
  const auto& atan = Tables().atan;
  if (ay < ax) {
    // Dividing the smaller side by the larger keeps the index within 0 to 1024; the signs then
    // pick the octant. (-3, 3) takes the second half: a = 128, so 256 + 128 = 384.
    int32_t a = atan[static_cast<size_t>(ay * 1024 / ax)];
    if (x > 0) return y > 0 ? a : 1024 - a;
    return y > 0 ? 512 - a : 512 + a;
  }
  int32_t a = atan[static_cast<size_t>(ax * 1024 / ay)];
  if (x > 0) return y > 0 ? 256 - a : 768 + a;
  return y > 0 ? 256 + a : 768 - a;
}

float TableAtan2(int32_t x, int32_t y) {
  // Radians, so that the math object's conversion to degrees comes out right.
  return static_cast<float>(TableDirection(x, y) * M_PI / 512);
}

// t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 10 at 1.5 gives 15.
float InterpolateLinear(float from, float to, float t) {
  if (from == to) return from;
  return static_cast<float>(double(from) * (1 - double(t)) + double(to) * t);
}

float InterpolateEaseOut(float from, float to, float t) {
  if (from == to) return from;
  return Blend1024(from, to, Tables().easeOut[EaseIndex(t)]);
}

float InterpolateEaseIn(float from, float to, float t) {
  if (from == to) return from;
  return Blend1024(from, to, Tables().easeIn[EaseIndex(t)]);
}

float InterpolateHermite(float before, float from, float to, float after, float t, float k0,
                         float k1) {
  // Without this, equal neighbours would still bend a held value: keys 0, 10, 10, 0 with both
  // factors 0.5 would reach 10.3125 halfway.
  if (from == to && before == after) return from;
  double m0 = (double(to) - before) * k0, m1 = (double(after) - from) * k1;
  if (from == to) {
    m0 *= 0.25;
    m1 *= 0.25;
  }
  double u = t, u2 = u * u, u3 = u2 * u;
  return static_cast<float>(from * (2 * u3 - 3 * u2 + 1) + to * (3 * u2 - 2 * u3) +
                            m0 * u * (1 - u) * (1 - u) + m1 * u2 * (u - 1));
}

// The curve is pulled towards the keys without passing through them: 0, 6, 0, 0 at t = 0 gives 4,
// from the weights 1, 4 and 1 over 6.
float InterpolateBSpline(float before, float from, float to, float after, float t) {
  if (before == from && from == to && to == after) return from;
  double u = t, u2 = u * u, u3 = u2 * u, v = 1 - u;
  return static_cast<float>((before * v * v * v + from * (3 * u3 - 6 * u2 + 4) +
                             to * (-3 * u3 + 3 * u2 + 3 * u + 1) + after * u3) /
                            6);
}

}  // namespace vek
