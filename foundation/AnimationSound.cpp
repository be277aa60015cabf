/*
 * Holds the cache pointer in a function-local static, ready for whichever caller comes first.
 */
#include "foundation/AnimationSound.h"

namespace vek {

namespace {
TWaveDataCache*& WaveSlot() {
  static TWaveDataCache* cache = nullptr;
  return cache;
}
}  // namespace

void SetWaveDataManager(TWaveDataCache* cache) {
  WaveSlot() = cache;
}

TWaveDataCache* WaveDataManager() {
  return WaveSlot();
}

}  // namespace vek
