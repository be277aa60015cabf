/*
 * Checks the transform, the 256-band equaliser and the automatic gain with synthetic 16-bit stereo
 * sound. Signals are built as interleaved samples, turned into bytes, processed in place and
 * turned back, then judged by exact equality, peak or root mean square. An equaliser keeps gains,
 * ramps and recent frames between calls, so passing the same object again continues its stream,
 * while a fresh one starts with silent history. Measurements of filtered sound therefore start
 * some frames in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "sound/FFTLib.h"
#include "sound/OggDataLib.h"
#include "sound/OggEqualiser.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uAGC.h"
#include "tools/lib/OggWriter.h"

using namespace vek;

namespace {

std::vector<uint8_t> Bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& b) {
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

// Stereo frames of a sine with the given number of cycles per 256 frames.
std::vector<int16_t> Sine(int frames, double cyclesPer256, double amplitude,
                          double phaseRight = 0) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) {
    const double a = 2 * std::numbers::pi * cyclesPer256 * i / 256.0;
    s.push_back(static_cast<int16_t>(std::lrint(amplitude * std::sin(a))));
    s.push_back(static_cast<int16_t>(std::lrint(amplitude * std::sin(a + phaseRight))));
  }
  return s;
}

// Root mean square of frames [from, to).
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  // Frame numbers are doubled into sample indexes, so both channels count equally: frames 512 to
  // 4000 read samples 1024 to 7999. An empty range would divide by zero.
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

// Works on a byte copy, leaving the input for comparison, but takes the equaliser by reference so
// its history and ramps carry on into the next call.
std::vector<int16_t> Equalise(TOggEqualiser& eq, const std::vector<int16_t>& in) {
  std::vector<uint8_t> b = Bytes(in);
  eq.Process(b.data(), static_cast<int32_t>(b.size()));
  return Samples(b);
}

}  // namespace

TEST(FFT, ForwardFindsEachBinAndInverseRestores) {
  TFFT fft(256);
  for (int bin : {0, 1, 7, 64, 128, 200, 255}) {
    std::vector<std::complex<double>> in(256);
    for (int i = 0; i < 256; ++i) {
      // The small ripple gives the inverse something besides a pure tone to restore. Its real part
      // averages 762 / 256, about 3, which is the offset expected in bin 0 below.
      in[static_cast<size_t>(i)] = std::polar(1000.0, 2 * std::numbers::pi * bin * i / 256.0) +
                                   std::complex<double>(i % 7, -(i % 5));
      fft.X()[static_cast<size_t>(i)] = static_cast<float>(in[static_cast<size_t>(i)].real());
      fft.Y()[static_cast<size_t>(i)] = static_cast<float>(in[static_cast<size_t>(i)].imag());
    }
    fft.Forward();
    // The forward transform turns with the positive exponent, so a tone of bin k
    // lands in bin n - k; scaled by 1/n, amplitude 1000 shows as 1000.
    size_t peak = 0;
    for (size_t k = 1; k < 256; ++k)
      if (std::hypot(fft.X()[k], fft.Y()[k]) > std::hypot(fft.X()[peak], fft.Y()[peak])) peak = k;
    EXPECT_EQ(peak, static_cast<size_t>((256 - bin) % 256));
    EXPECT_NEAR(fft.X()[peak], 1000.0 + (bin == 0 ? 3 : 0), 4.0) << bin;
    // Getting the input back without any scaling here relies on the forward pass having already
    // divided by n.
    fft.Inverse();
    for (size_t i = 0; i < 256; ++i) {
      ASSERT_NEAR(fft.X()[i], in[i].real(), 0.05) << bin << " " << i;
      ASSERT_NEAR(fft.Y()[i], in[i].imag(), 0.05) << bin << " " << i;
    }
  }
}

TEST(FFT, WindowRunsFromHalfAtTheEdgesToOneAtTheCentre) {
  TFFT fft(256);
  EXPECT_FLOAT_EQ(fft.Window(128), 1.0f);
  EXPECT_NEAR(fft.Window(0), 0.5f, 1e-6);
  EXPECT_NEAR(fft.Window(255), 0.5f + 0.5f * std::cos(3.14159265f * 127 / 256), 1e-6);
  for (size_t i = 0; i < 256; ++i) {
    fft.X()[i] = 100.0f;
    fft.Y()[i] = -40000.0f;
  }
  fft.ApplyWindow();
  fft.RemoveWindow();
  fft.ClampSamples();
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_NEAR(fft.X()[i], 100.0f, 1e-3);
    ASSERT_EQ(fft.Y()[i], -32767.0f);
  }
  EXPECT_EQ(fft.BitReverse(1), 128);
  EXPECT_EQ(fft.BitReverse(6), 96);
}

TEST(Equaliser, BandsMapOntoPositiveAndNegativeBins) {
  // Even bands b sit at bin b / 2 and odd ones at 256 - (b + 1) / 2, so 101 gives 256 - 51 = 205.
  // Neighbouring bands thus pair a frequency with its mirror, except 0 and 255, whose bins 0 and
  // 128 are their own mirrors.
  const struct {
    int band, bin;
  } cases[] = {{0, 0}, {1, 255}, {2, 1}, {3, 254}, {100, 50}, {101, 205}, {254, 127}, {255, 128}};
  for (auto c : cases) EXPECT_EQ(TOggEqualiser::BinOfBand(c.band), c.bin) << c.band;
}

TEST(Equaliser, CurvesThroughTheControlValues) {
  TOggEqualiser eq;
  eq.SetEq(std::array<float, 4>{1, 1, 1, 1}, 0);
  for (int b = 0; b < 256; ++b) ASSERT_EQ(eq.GetBandGain(b), 1.0f) << b;
  EXPECT_FALSE(eq.Active());

  eq.SetEq(std::array<float, 4>{0, 0, 0, 0}, 0);
  for (int b = 0; b < 256; ++b) ASSERT_EQ(eq.GetBandGain(b), 0.0f) << b;

  // The curve meets each control value on its band and never goes below 0.
  const std::array<float, 8> v{0.0f, 1.0f, 0.0f, 2.0f, 0.5f, 0.5f, 0.5f, 1.5f};
  eq.SetEq(v, 0);
  for (int k = 0; k < 8; ++k) {
    const int band = k * 255 / 7;
    // 255 / 7 is not whole, so only k = 0 and k = 7 land exactly on a band; the other control
    // points fall between two bands and are skipped.
    if (band * 7 == k * 255) {
      EXPECT_FLOAT_EQ(eq.GetBandGain(band), v[static_cast<size_t>(k)]) << k;
    }
  }
  for (int b = 0; b < 256; ++b) ASSERT_GE(eq.GetBandGain(b), 0.0f);
  EXPECT_FLOAT_EQ(eq.GetBandGain(255), 1.5f);
  // Equal neighbours keep the curve near their value between them: the steep
  // tangent from 2.0 alone would dip it by 0.22, quartered by 0.056 at most.
  for (int b = 4 * 255 / 7 + 1; b < 5 * 255 / 7; ++b)
    EXPECT_NEAR(eq.GetBandGain(b), 0.5f, 0.056f) << b;
}

TEST(Equaliser, RampsAdvanceByTheNewFramesOfEachBlock) {
  TOggEqualiser eq;
  eq.FadeBandGain(10, 0.0f, 1.0f);
  EXPECT_EQ(eq.GetBandGain(10), 1.0f);
  EXPECT_EQ(eq.GetBandTarget(10), 0.0f);
  std::vector<int16_t> in = Sine(1000, 3, 1000);
  Equalise(eq, in);
  // 1000 frames are blocks of 192, 192, ... each writing 128: the ramp advances
  // 192 per block, so 7 blocks of 192 and one tail of 104 frames.
  EXPECT_NEAR(eq.GetBandGain(10), 1.0f - (7 * 192 + 104) / 44100.0f, 1e-4);

  eq.FadeBandGain(10, 0.5f, 0.0005f);  // below a millisecond: at once
  EXPECT_EQ(eq.GetBandGain(10), 0.5f);
  eq.SetBandGain(11, -3.0f);
  eq.SetBandGain(12, std::nanf(""));
  EXPECT_EQ(eq.GetBandGain(11), 0.0f);
  EXPECT_EQ(eq.GetBandGain(12), 0.0f);
}

TEST(Equaliser, FlatBandsLeaveTheSamplesAsTheyAre) {
  TOggEqualiser eq;
  std::vector<int16_t> noise;
  uint32_t r = 1;
  for (int i = 0; i < 2000; ++i)
    noise.push_back(static_cast<int16_t>((r = r * 1664525 + 1013904223) >> 16));
  EXPECT_EQ(Equalise(eq, noise), noise);
}

TEST(Equaliser, BlocksJoinWithoutClicksAndTailsAreWrittenWhole) {
  TOggEqualiser eq;
  eq.SetBandGain(254, 1.05f);  // near half the rate, where the test tone has nothing
  ASSERT_TRUE(eq.Active());
  std::vector<int16_t> in = Sine(1000 + 100, 5, 12000, 1.0);
  // The cut after 1000 frames is not a multiple of the 128 written per block, and the 100 left
  // over are fewer than one block, so both calls end in a short tail.
  std::vector<int16_t> head(in.begin(), in.begin() + 2000), tail(in.begin() + 2000, in.end());
  std::vector<int16_t> out = Equalise(eq, head);
  std::vector<int16_t> outTail = Equalise(eq, tail);
  out.insert(out.end(), outTail.begin(), outTail.end());
  // The first 64 frames still see the silent history from before the stream.
  for (size_t i = 128; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 40) << i / 2;
}

TEST(Equaliser, BandsCutTheirOwnFrequencies) {
  const struct {
    double cycles;  // per 256 frames, so bin cycles
    int band1, band2;
  } cases[] = {{8, 16, 15}, {40, 80, 79}, {100, 200, 199}};
  // A real tone fills its bin and the mirror bin, hence two bands per case: 8 cycles means bins 8
  // and 248, bands 16 and 15.
  for (auto c : cases) {
    std::vector<int16_t> in = Sine(4096, c.cycles, 10000);
    TOggEqualiser cut;
    cut.SetBandGain(c.band1, 0);
    cut.SetBandGain(c.band2, 0);
    TOggEqualiser other;
    // Moving both bands by 60 keeps them a mirror pair, but away from the tone: 16 and 15 become
    // 76 and 75, while 200 and 199 wrap round to 4 and 3.
    other.SetBandGain((c.band1 + 60) % 256, 0);
    other.SetBandGain((c.band2 + 60) % 256, 0);
    const double before = Rms(in, 512, 4000);
    // Some sound remains because the window spreads the tone into neighbouring bins, which stay at
    // full gain.
    EXPECT_LT(Rms(Equalise(cut, in), 512, 4000), 0.35 * before) << c.cycles;
    EXPECT_NEAR(Rms(Equalise(other, in), 512, 4000), before, 0.05 * before) << c.cycles;
  }
}

TEST(Equaliser, LowestAndHighestBandsActOnDirectCurrentAndHalfTheRate) {
  std::vector<int16_t> dc(2 * 2048, 8000), nyquist;
  // Changing sign on each frame is the highest frequency the rate can carry, bin 128; a constant
  // is bin 0. Neither has a separate mirror, so one band is enough to cut it.
  for (int i = 0; i < 2048; ++i)
    nyquist.insert(nyquist.end(), 2, static_cast<int16_t>(i % 2 ? -8000 : 8000));
  TOggEqualiser low;
  low.SetBandGain(0, 0);
  TOggEqualiser high;
  high.SetBandGain(255, 0);
  EXPECT_LT(Rms(Equalise(low, dc), 256, 2000), 0.3 * 8000);
  EXPECT_GT(Rms(Equalise(low, nyquist), 256, 2000), 0.9 * 8000);
  TOggEqualiser high2;
  high2.SetBandGain(255, 0);
  EXPECT_LT(Rms(Equalise(high, nyquist), 256, 2000), 0.3 * 8000);
  EXPECT_GT(Rms(Equalise(high2, dc), 256, 2000), 0.9 * 8000);
}

TEST(Equaliser, AllBandsAtZeroSilenceTheTrackAfterTheRamp) {
  TOggEqualiser eq;
  eq.SetEq(std::array<float, 4>{0, 0, 0, 0}, 0.01f);  // 441 frames of ramp
  std::vector<int16_t> out = Equalise(eq, Sine(2000, 11, 20000));
  // Three blocks advance the ramp by 576 frames, past the 441 needed, and write only 384, so the
  // gains have reached 0 well before frame 800.
  for (size_t i = 2 * 800; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i / 2;
  EXPECT_EQ(eq.GetBandGain(77), 0.0f);
}

// ---- automatic gain ----

TEST(AGC, PassesEverySampleWhileTheTargetIsNotAboveTheFloor) {
  TAGC agc(4096);
  // A target of 0 lies below the floor of 800, so the sound passes untouched, even the peaks of
  // 32767 that lie above the 32760 allowed further down.
  agc.SetParams(0, 800, 0.02f, 1.0f);
  std::vector<int16_t> in = Sine(3000, 3, 32767);
  std::vector<uint8_t> b = Bytes(in);
  agc.Process(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_EQ(Samples(b), in);
}

TEST(AGC, LoudInputIsPulledBelowTheTargetAndQuietInputRaised) {
  TAGC loud(4096);
  loud.SetParams(30000, 800, 0.02f, 1.0f);
  std::vector<uint8_t> b = Bytes(Sine(20000, 3, 32767));
  loud.Process(b.data(), static_cast<int32_t>(b.size()));
  std::vector<int16_t> out = Samples(b);
  for (int16_t s : out) ASSERT_LE(std::abs(int{s}), 32760);
  EXPECT_LT(loud.Gain(), 1.0f);
  EXPECT_LT(Rms(out, 15000, 20000), Rms(out, 0, 500));

  TAGC quiet(4096);
  quiet.SetParams(30000, 800, 0.02f, 1.0f);
  b = Bytes(Sine(40000, 3, 5000));
  quiet.Process(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_GT(quiet.Gain(), 1.0f);
  EXPECT_GT(Rms(Samples(b), 35000, 40000), 1.2 * Rms(Sine(100, 3, 5000), 0, 100));
}

TEST(AGC, SilenceAndZeroOutputNeverDivideByZero) {
  // At gain 0 every output is 0 although the input is above the floor: the window
  // ends with a peak of 0 and must leave the gain finite.
  TAGC agc(64);
  // The last argument is the starting gain. The input of 1000 is above the floor of 800, so it
  // does not count as silence.
  agc.SetParams(30000, 800, 0.02f, 0.0f);
  std::vector<uint8_t> b = Bytes(std::vector<int16_t>(2000, 1000));
  agc.Process(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_TRUE(std::isfinite(agc.Gain()));
  EXPECT_EQ(agc.Gain(), 0.0f);

  // A long silence draws the gain back towards 1.
  TAGC drift(64);
  // Starting at 0.2, the gain has to climb past 0.9 on zeros alone, yet may not overshoot 1.
  drift.SetParams(30000, 800, 0.02f, 0.2f);
  b = Bytes(std::vector<int16_t>(4000, 0));
  drift.Process(b.data(), static_cast<int32_t>(b.size()));
  EXPECT_GT(drift.Gain(), 0.9f);
  EXPECT_LE(drift.Gain(), 1.0f);
}

TEST(AGC, DecoderLevelAboveOneIsClampedSoSamplesStayInRange) {
  ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
  tools::TOggToneSpec spec;
  spec.frames = 44100;
  // Peaks near 32100; five times that, the level asked for below, would not fit in 16 bits.
  spec.amplitude = 0.98;
  spec.frequency = 200;
  TOggData d(16384);
  ASSERT_TRUE(d.OpenStream(std::make_unique<TMemoryStream>(tools::WriteOggTone(spec))));
  d.SetAGC(30000, 800, 0.02f, 1.0f);
  d.SetAGCLevel(5.0f);
  d.SetVolume(259.0f / 256.0f);  // the volume stage then passes samples as they are
  d.Play(false);
  std::vector<uint8_t> buf(44100 * 4);
  d.Render(buf.data(), static_cast<int32_t>(buf.size()));
  int peak = 0;
  for (int16_t s : Samples(buf)) peak = std::max(peak, std::abs(int{s}));
  EXPECT_LE(peak, 32760);
  EXPECT_GT(peak, 25000);
  FreeVorbisDLL();
}
