// Eight looping tracks with the equaliser on, decoded and mixed half by half as the
// notification thread does: the time for 60 s of audio as a fraction of real time,
// and what the mixer adds to the decoders' own time measured in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>

#include "sound/OggDataLib.h"
#include "sound/OggPlayerLib.h"
#include "sound/OggWuvorbisLib.h"
#include "tools/lib/OggWriter.h"

namespace {

constexpr int32_t kStream = 131072;  // the default StreamLength
constexpr double kAudioSeconds = 60;

const std::string& Track(int i) {
  static const auto oggs = [] {
    std::array<std::string, 8> o;
    for (int t = 0; t < 8; ++t) {
      vek::tools::TOggToneSpec spec;
      spec.frames = 44100 * 5;
      spec.frequency = 200 + 70 * t;
      spec.sweep = 150;
      spec.amplitude = 0.3;
      o[static_cast<size_t>(t)] = vek::tools::WriteOggTone(spec);
    }
    return o;
  }();
  return oggs[static_cast<size_t>(i)];
}

struct TTracks {
  std::array<std::unique_ptr<vek::TOggData>, 8> decoders;
  vek::TOggPlayer player{kStream, 8};
  TTracks() {
    for (int t = 0; t < 8; ++t) {
      auto& d = decoders[static_cast<size_t>(t)];
      d = std::make_unique<vek::TOggData>(kStream);
      d->OpenStream(std::make_unique<vek::TMemoryStream>(Track(t)));
      d->SetEq4({1.0f, 0.6f, 0.8f, 0.3f}, 0);  // shaped: the equaliser runs
      d->Play(true);
      player.SetTrack(t, d.get());
    }
  }
};

int Halves() {
  return static_cast<int>(kAudioSeconds * vek::kOggBytesPerSecond / (kStream / 2));
}

// Processor time: the machine may be shared, and the budget is a share of one core.
double CpuSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double MixSeconds() {
  TTracks tracks;
  const double start = CpuSeconds();
  for (int h = 0; h < Halves(); ++h) {
    tracks.player.MixNextHalf();
    benchmark::DoNotOptimize(tracks.player.GetMixBuffer());
  }
  return CpuSeconds() - start;
}

double DecodeOnlySeconds() {
  TTracks tracks;
  const double start = CpuSeconds();
  for (int h = 0; h < Halves(); ++h)
    for (auto& d : tracks.decoders) benchmark::DoNotOptimize(d->FillNextHalf());
  return CpuSeconds() - start;
}

void BM_EightTracksSixtySeconds(benchmark::State& state) {
  vek::LoadVorbisDLL("DLL\\wuvorbis.dll");
  double mix = 0, decode = 0;
  for (auto _ : state) {
    mix += MixSeconds();
    decode += DecodeOnlySeconds();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["mix_s"] = mix / n;
  state.counters["decoders_s"] = decode / n;
  state.counters["realtime_fraction"] = mix / n / kAudioSeconds;  // of one core
  state.counters["mixer_overhead"] = decode > 0 ? (mix - decode) / decode : 0;
}
BENCHMARK(BM_EightTracksSixtySeconds)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
