// The process-wide image cache: images embedded in animation files, decoded once and
// shared by name. Its cost of an image is width x height x 4 bytes.
#pragma once
#include <memory>
#include <string>

#include "foundation/uCache.h"
#include "imaging/ARGB8888Lib.h"

namespace vek {

class TARGB8888Manager : public TCache<TARGB8888> {
 public:
  using TCache<TARGB8888>::TCache;

  // Loads by the extension of key compared as it stands (".bmp", ".jpg", ".png"; others
  // give an empty image). Whatever happens, a non-zero streamSize leaves the stream
  // streamSize bytes after where it was. Null, nothing reported, when decoding fails.
  std::shared_ptr<TARGB8888> LoadObject(TStream& stream, int32_t streamSize,
                                        const std::string& key) override;
  int64_t ObjectSize(const TARGB8888& image) override;
};

// Frees any existing cache, then creates it with the byte budget.
void CreateImageManager(int64_t budget);
void FreeImageManager();
// Null outside CreateImageManager .. FreeImageManager.
TARGB8888Manager* ImageManager();

}  // namespace vek
