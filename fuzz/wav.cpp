// Arbitrary bytes as an animation's embedded ".wav" sound, read through the
// decoded-sound cache and directly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSeeds.h"
#include "sound/uWaveDataManager.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/WavWriter.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  CreateWaveDataManager(1 << 20);
  const std::vector<int16_t> pcm = {1, 2, 3, 4, -5, -6};
  const std::string fmt = tools::FmtBody(1, 2, 44100, 16);
  // Besides a plain sound, the seeds cover a chunk between the format and the samples, and an
  // upper-case chunk name whose body is two bytes too long.
  fuzz::WriteSeeds(
      *argc, *argv,
      {tools::WriteWav(pcm),
       tools::WriteRiff({{"fmt ", fmt}, {"fact", "abcd"}, {"data", tools::PcmBytes(pcm)}}),
       tools::WriteRiff({{"FMT ", fmt + "xx"}, {"data", tools::PcmBytes(pcm)}})});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TMemoryStream direct(bytes);
  if (auto pcm = ReadRiffWave(direct)) {
    // Samples are only unpacked from the input, so more bytes out than in means a size was
    // believed without data behind it.
    if (pcm->Size() > static_cast<int64_t>(size)) __builtin_trap();
  }
  TMemoryStream cached(bytes);
  auto object = WaveDataManager()->Acquire(cached, static_cast<int32_t>(size), "fuzz.wav");
  // Acquire has to leave the stream where it found it, at 0 here.
  if (cached.Position() != 0) __builtin_trap();
  WaveDataManager()->Release(object);
  // Every input goes by the same name, so the cache is emptied or a later input could be answered
  // with this one's sound.
  WaveDataManager()->Clear();
  return 0;
}
