// Every vector kernel set against the scalar reference, byte for byte, over every mode,
// a spread of opacities, tints and add colours, and row widths 1..67 (odd widths leave
// their last pixel; nothing past the row is touched).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/ARGB8888Blend.h"
#include "platform/CpuFeatures.h"

using namespace vek;
using namespace vek::blend;

namespace {

constexpr int32_t kMaxWidth = 67;
constexpr int32_t kGuard = 9;  // pixels past the row that must stay as they were

// A set that is null here is left out. With both null the list is empty, and the tests that loop
// over it pass without comparing anything.
std::vector<const TRowKernels*> FastSets() {
  std::vector<const TRowKernels*> sets;
  for (const TRowKernels* k : {Sse2Kernels(), Avx2Kernels()})
    if (k) sets.push_back(k);
  return sets;
}

// Source rows mix transparent runs long enough to skip a whole vector, lone transparent
// pixels and pairs, opaque pixels and random ones.
std::vector<uint32_t> SourceRow(std::mt19937& rng) {
  // The one extra pixel makes room for offset 1: a row of 67 pixels then ends at index 68, and the
  // nine guard pixels 68 to 76 still follow it.
  std::vector<uint32_t> row(kMaxWidth + kGuard + 1);
  for (size_t i = 0; i < row.size(); ++i) {
    uint32_t p = rng();
    // The pattern changes every eight pixels and repeats every 32, so pixels 0 to 7, 32 to 39 and
    // 64 to 71 are wholly transparent.
    switch (i / 8 % 4) {
      case 0:
        p &= 0x00FFFFFF;
        break;
      case 1:
        if (rng() % 3 == 0) p |= 0xFF000000;
        break;
      case 2:
        if (rng() % 3 == 0) p &= 0x00FFFFFF;
        break;
      default:
        break;
    }
    row[i] = p;
  }
  return row;
}

std::vector<uint32_t> RandomRow(std::mt19937& rng) {
  std::vector<uint32_t> row(kMaxWidth + kGuard + 1);
  for (auto& p : row) p = rng();
  return row;
}

// Runs op on copies of dst through the scalar set and through fast, over every width and
// both alignments, and compares the whole buffers.
template <class Op>
void CompareWidths(const TRowKernels& fast, const std::vector<uint32_t>& dst, Op op,
                   const std::string& what) {
  // Offset 1 moves both source and destination by four bytes, so at least one of the two offsets
  // is not aligned for a vector.
  for (int32_t offset = 0; offset < 2; ++offset)
    for (int32_t count = 1; count <= kMaxWidth; ++count) {
      // Both buffers start as the same copy and are compared whole, so a write before the offset
      // or past the count shows up as well as a wrong pixel.
      std::vector<uint32_t> want = dst, got = dst;
      op(ScalarKernels(), want.data() + offset, count, offset);
      op(fast, got.data() + offset, count, offset);
      // A failed ASSERT leaves only this helper; the calling test goes on with its next
      // combination.
      ASSERT_EQ(want, got) << fast.name << " " << what << " width " << count << " offset "
                           << offset;
    }
}

}  // namespace

TEST(ARGB8888Kernels, ChoiceFollowsTheProcessor) {
  const TRowKernels& chosen = Kernels();
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so on that platform its absence would be a detection
  // error.
  EXPECT_TRUE(CpuFeatures().sse2);
  EXPECT_NE(Sse2Kernels(), nullptr);
#endif
  if (CpuFeatures().avx2)
    EXPECT_EQ(&chosen, Avx2Kernels());
  else
    EXPECT_EQ(Avx2Kernels(), nullptr);
}

TEST(ARGB8888Kernels, BlendRowsMatchTheReference) {
  // The seed is fixed and the standard defines the sequence of mt19937, so a failure comes back
  // with the same rows on the next run.
  std::mt19937 rng(1401);
  const uint32_t tints[] = {0xFFFFFF, 0x000000, 0x808080, 0xFF00FF, 0x123456};
  const int opacities[] = {255, 254, 128, 127, 1};
  for (const TRowKernels* fast : FastSets()) {
    for (int mode = 0; mode <= 8; ++mode)
      for (uint32_t tint : tints)
        for (int opacity : opacities)
          for (bool add : {false, true}) {
            // Every combination gets fresh rows. That makes 9 x 5 x 5 x 2 = 450 combinations for
            // each set, and each runs 2 x 67 = 134 comparisons.
            const std::vector<uint32_t> src = SourceRow(rng), dst = RandomRow(rng);
            // The opacity goes into the top byte above the tint: opacity 128 with tint 0x123456
            // gives 0x80123456. The add colour is cut to 24 bits here, so its alpha byte stays
            // zero; ModeOneTakesAnyModulation covers the other case.
            const TModulation mod{tint | uint32_t(opacity) << 24,
                                  add ? uint32_t(rng() & 0xFFFFFF) : 0u};
            CompareWidths(
                *fast, dst,
                [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
                  k.blendRow(mode, src.data() + offset, d, count, mod);
                },
                "blend mode " + std::to_string(mode) + " tint " + std::to_string(tint) +
                    " opacity " + std::to_string(opacity) + " add " + std::to_string(mod.a));
          }
  }
}

TEST(ARGB8888Kernels, EveryOpacityMatchesTheReference) {
  // 67 pixels take every step width: eight, four, two and the odd one left alone.
  std::mt19937 rng(1407);
  for (const TRowKernels* fast : FastSets())
    for (int mode = 1; mode <= 7; ++mode)
      for (uint32_t opacity = 0; opacity <= 255; ++opacity)
        for (uint32_t tint : {0xFFFFFFu, uint32_t(rng() & 0xFFFFFF)}) {
          const std::vector<uint32_t> src = SourceRow(rng), dst = RandomRow(rng);
          // Every third opacity runs without an add colour. Both 0 and 255 are among them, so the
          // two extremes are tested with a plain tint.
          const TModulation mod{tint | opacity << 24,
                                opacity % 3 == 0 ? 0u : uint32_t(rng() & 0xFFFFFF)};
          // Only the full width at offset 0 is compared, as BlendRowsMatchTheReference already
          // covers the widths and alignments for selected opacities.
          std::vector<uint32_t> want = dst, got = dst;
          ScalarKernels().blendRow(mode, src.data(), want.data(), kMaxWidth, mod);
          fast->blendRow(mode, src.data(), got.data(), kMaxWidth, mod);
          ASSERT_EQ(want, got) << fast->name << " mode " << mode << " opacity " << opacity
                               << " tint " << tint << " add " << mod.a;
        }
}

TEST(ARGB8888Kernels, ModeOneTakesAnyModulation) {
  // The colour effects run mode 1 with an alpha multiplier and an alpha add colour.
  std::mt19937 rng(1402);
  for (const TRowKernels* fast : FastSets())
    for (int trial = 0; trial < 40; ++trial) {
      const std::vector<uint32_t> src = RandomRow(rng), dst = RandomRow(rng);
      // The two conditions meet at trials 0, 12, 24 and 36, where the multiplier is all ones and
      // the add colour is zero. The other trials leave one or both of them random, alpha bytes
      // included.
      const TModulation mod{trial % 4 == 0 ? 0xFFFFFFFFu : uint32_t(rng()),
                            trial % 3 == 0 ? 0u : uint32_t(rng())};
      CompareWidths(
          *fast, dst,
          [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
            k.blendRow(1, src.data() + offset, d, count, mod);
          },
          "mode 1 trial " + std::to_string(trial));
    }
}

TEST(ARGB8888Kernels, FillRowsMatchTheReference) {
  std::mt19937 rng(1403);
  for (const TRowKernels* fast : FastSets())
    for (int mode = 0; mode <= 8; ++mode)
      for (uint32_t alpha : {0u, 1u, 2u, 128u, 254u, 255u}) {
        const uint32_t color = alpha << 24 | (rng() & 0xFFFFFF);
        const std::vector<uint32_t> dst = RandomRow(rng);
        CompareWidths(
            *fast, dst,
            [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t) {
              k.fillRow(mode, color, d, count);
            },
            "fill mode " + std::to_string(mode) + " colour " + std::to_string(color));
      }
}

TEST(ARGB8888Kernels, TransitionRowsMatchTheReference) {
  std::mt19937 rng(1404);
  for (const TRowKernels* fast : FastSets()) {
    const std::vector<uint32_t> a = RandomRow(rng), b = RandomRow(rng), dst = RandomRow(rng);
    // Weights are seven-bit values, and all 128 of them are compared.
    for (int32_t weight = 0; weight <= 127; ++weight)
      CompareWidths(
          *fast, dst,
          [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
            k.crossFadeRow(a.data() + offset, b.data() + offset, d, count, weight);
          },
          "cross fade weight " + std::to_string(weight));
    // The threshold may lie outside the byte range on both sides, so a kernel must not narrow it
    // to eight bits before it has handled values such as -32 and 256.
    for (int32_t threshold = -32; threshold <= 256; ++threshold)
      CompareWidths(
          *fast, dst,
          [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
            k.ruleFadeRow(a.data() + offset, b.data() + offset, d, count, threshold);
          },
          "rule fade threshold " + std::to_string(threshold));
    CompareWidths(
        *fast, dst,
        [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
          // This kernel takes one source and blends it with what the destination already holds, so
          // the random contents of dst matter to the result.
          k.halfBlendRow(a.data() + offset, d, count);
        },
        "half blend");
  }
}

TEST(ARGB8888Kernels, ColourRowsMatchTheReference) {
  std::mt19937 rng(1405);
  for (const TRowKernels* fast : FastSets()) {
    const std::vector<uint32_t> src = RandomRow(rng), dst = RandomRow(rng);
    for (uint32_t c : {0u, 0xFFFFFFFFu, 0x01010101u, 0x7F7F7F7Fu, 0x80FF0040u, uint32_t(rng())}) {
      CompareWidths(
          *fast, dst,
          [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
            k.addRow(src.data() + offset, d, count, c);
          },
          "add " + std::to_string(c));
      // The shift halves all four bytes at once, and the mask removes the bit that each byte
      // passes to its lower neighbour. 0x80FF0040 becomes 0x407F8020 and then 0x407F0020, so each
      // factor stays within 0 to 127.
      const uint32_t factors = (c >> 1) & 0x7F7F7F7Fu;
      CompareWidths(
          *fast, dst,
          [&](const TRowKernels& k, uint32_t* d, int32_t count, int32_t offset) {
            k.negativeRow(src.data() + offset, d, count, factors);
          },
          "negative " + std::to_string(factors));
    }
  }
}

TEST(ARGB8888Kernels, InPlaceRowsGiveTheSameBytes) {
  // The colour effects may write into the image they read.
  std::mt19937 rng(1406);
  for (const TRowKernels* fast : FastSets()) {
    const std::vector<uint32_t> row = RandomRow(rng);
    const TModulation mod{uint32_t(rng()), uint32_t(rng())};
    for (int32_t count = 1; count <= kMaxWidth; ++count) {
      // Each width starts again from the untouched row, but the three operations below run in a
      // chain, each on the output of the one before. The comparison after each step tells which
      // kernel differed first.
      std::vector<uint32_t> want = row, got = row;
      // Source and destination are the same pointer. A kernel has to read a group of pixels before
      // it stores over them, and must not read them again afterwards.
      ScalarKernels().blendRow(1, want.data(), want.data(), count, mod);
      fast->blendRow(1, got.data(), got.data(), count, mod);
      ASSERT_EQ(want, got) << fast->name << " modulate, width " << count;
      ScalarKernels().negativeRow(want.data(), want.data(), count, 0x7F007F40);
      fast->negativeRow(got.data(), got.data(), count, 0x7F007F40);
      ASSERT_EQ(want, got) << fast->name << " negative, width " << count;
      ScalarKernels().addRow(want.data(), want.data(), count, 0x40302010);
      fast->addRow(got.data(), got.data(), count, 0x40302010);
      ASSERT_EQ(want, got) << fast->name << " add, width " << count;
    }
  }
}
