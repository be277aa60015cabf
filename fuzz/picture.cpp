// The three picture decoders on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "platform/PictureDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::TDecodedPicture out;
  vek::DecodeBmp(data, size, out);
  vek::DecodePng(data, size, out);
  vek::DecodeJpeg(data, size, out);
  return 0;
}
