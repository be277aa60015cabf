/*
 * Decodes the whole stream to PCM first, then copies it into a device wave of exactly that size;
 * without a device nothing is decoded.
 */
#include "sound/OggDdsdLib.h"

#include "sound/OggDataLib.h"

namespace vek {

std::unique_ptr<TSoundWave> LoadOggWave(TSoundDevice* device, TStream* stream) {
  if (!stream || !device) return nullptr;
  std::unique_ptr<TMemoryStream> pcm = DecodeOggToPCM(stream);
  if (!pcm) return nullptr;
  auto wave = device->CreateWave(static_cast<int32_t>(pcm->Size()), false);
  wave->Write(0, pcm->Memory(), static_cast<int32_t>(pcm->Size()));
  return wave;
}

}  // namespace vek
