// A whole Ogg Vorbis sound decoded into a static wave of the sound component.
#pragma once
#include <memory>

#include "foundation/uStreams.h"
#include "platform/SoundDevice.h"

namespace vek {

// Null without a stream; throws EOggError when the data cannot be decoded.
std::unique_ptr<TSoundWave> LoadOggWave(TSoundDevice* device, TStream* stream);

}  // namespace vek
