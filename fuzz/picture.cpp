// The three picture decoders on arbitrary bytes, directly and through image loading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/PictureDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vek::TDecodedPicture out;
  vek::DecodeBmp(data, size, out);
  vek::DecodePng(data, size, out);
  vek::DecodeJpeg(data, size, out);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {".bmp", ".jpg", ".png"}) {
    vek::TMemoryStream stream(bytes);
    vek::TARGB8888 image;
    try {
      image.LoadFromStream(&stream, name);
    } catch (const vek::EImageLoadError&) {
    }
    if (stream.Position() < 0 || stream.Position() > stream.Size()) __builtin_trap();
  }
  vek::TMemoryStream stream(bytes);
  vek::TARGB8888 image;
  image.SetSize(16, 16);
  image.LoadAlphaFromStream(&stream);
  return 0;
}
