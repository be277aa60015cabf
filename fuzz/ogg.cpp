// Arbitrary bytes as an Ogg Vorbis sound: streamed through the ring with seeks,
// loops and silence skipping, then decoded whole. The first byte holds the options;
// one of them repairs the page checksums, so that changes inside a page reach the
// decoder instead of being dropped as damaged pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSandbox.h"
#include "fuzz/FuzzSeeds.h"
#include "sound/OggDataLib.h"
#include "sound/OggWuvorbisLib.h"
#include "tools/lib/OggWriter.h"

using namespace vek;

namespace {

std::string Seed(int rate, int channels, double seconds, std::vector<std::string> comments) {
  tools::TOggToneSpec s;
  s.rate = rate;
  s.channels = channels;
  s.frames = static_cast<int64_t>(seconds * rate);
  s.sweep = 500;
  s.silentFrames = s.frames / 4;
  s.comments = std::move(comments);
  return std::string(1, '\x05') + tools::WriteOggTone(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Sandbox();
  LoadVorbisDLL("DLL\\wuvorbis.dll");
  fuzz::WriteSeeds(
      *argc, *argv,
      {Seed(44100, 2, 0.25, {"COMMENT=*looptime,0,0.05,0.2,-1"}),
       Seed(22050, 1, 0.25, {"COMMENT=*loopsample,1,100,4000,2\r\n*looptime,2,0,0.1,1"}),
       Seed(44100, 1, 0.2, {"TITLE=x"}), Seed(48000, 2, 0.1, {})});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A valid sound of a few seconds decodes for long under the sanitizers and
  // teaches nothing a short one does not.
  if (size < 1 || size > 32768) return 0;
  const uint8_t options = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (options & 1) tools::RepairOggPages(bytes);

  {
    TOggData sound(4096 + 4 * (options >> 4));
    sound.SetClock([] { return 0u; });
    bool opened = false;
    try {
      opened = sound.OpenStream(std::make_unique<TMemoryStream>(bytes));
    } catch (const EOggError&) {
    }
    if (opened) {
      sound.Play(options & 2);
      sound.FadeVolume(0.05f, 0.5f);
      std::vector<uint8_t> block(8192);
      // Block sizes from the option bits, odd ones included: the decoder must cope
      // with requests that split a frame.
      const int32_t sizes[] = {8192, 3, 1000, 4097, 2, 512, 7, 6000};
      for (int i = 0; i < 24 && sound.GetState() >= 2; ++i) {
        sound.Render(block.data(), sizes[(i + (options >> 2)) % 8]);
        if (i == 5) sound.Seek(sound.TotalTime() / 2);
        if (i == 9) sound.Seek(-1);
        if (i == 12) sound.FillNextHalf();
        if (i == 14) sound.GetLevel(2);
      }
      sound.Stop();
      if (options & 8) sound.SkipSilence(options);
      sound.GetPlayTime();
      sound.GetPosition();
    }
  }
  TMemoryStream source(bytes);
  try {
    auto pcm = DecodeOggToPCM(&source);
    if (!pcm || pcm->Size() % 1024 != 0 || pcm->Size() < 32768) __builtin_trap();
  } catch (const EOggError&) {
  }
  return 0;
}
