// The cache of decoded sounds: whole sounds as engine-format PCM (44100 Hz, 16-bit
// stereo), decoded from ".wav" or ".ogg" data, for the sounds that animations carry.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/uCache.h"
#include "foundation/uStreams.h"
#include "foundation/AnimationSound.h"

namespace vek {

// The "data" chunk of a RIFF WAVE file in the engine format, read from the stream's
// start; null for another format, another chunk before "data", or a chunk that
// claims more bytes than the stream holds.
std::unique_ptr<TMemoryStream> ReadRiffWave(TStream& stream);

class TWaveDataManager : public TWaveDataCache {
 public:
  using TWaveDataCache::TCache;

 protected:
  // The name's extension picks the decoder (".wav" or ".ogg"); the stream's position
  // is left as it was.
  std::shared_ptr<TMemoryStream> LoadObject(TStream& stream, int32_t streamSize,
                                            const std::string& key) override;
  int64_t ObjectSize(const TMemoryStream& object) override { return object.Size(); }
};

// The one instance, reached through WaveDataManager() once created.
void CreateWaveDataManager(int64_t budget);
void FreeWaveDataManager();

}  // namespace vek
