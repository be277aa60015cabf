// The three picture decoders on arbitrary bytes, directly and through image loading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/uStreams.h"
#include "fuzz/FuzzSandbox.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/LittleEndian.h"
#include "platform/PictureDecode.h"

namespace {

// Run-length BMPs may claim up to the size cap with a few bytes of data; decoding tens of
// millions of pixels under the sanitizers outlasts the run's time limit without finding
// anything new, so the harness keeps them small.
bool LargeRunLengthBmp(const uint8_t* d, size_t size) {
  if (size < 34 || d[0] != 'B' || d[1] != 'M') return false;
  auto get32 = [&](size_t at) { return int64_t{vek::le::GetI32(d + at)}; };
  const int64_t compression = get32(30), w = get32(18), h = get32(22);
  return (compression == 1 || compression == 2) && w * (h < 0 ? -h : h) > (int64_t{1} << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vek::fuzz::Sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (LargeRunLengthBmp(data, size)) return 0;
  vek::TDecodedPicture out;
  vek::DecodeBmp(data, size, out);
  vek::DecodePng(data, size, out);
  vek::DecodeJpeg(data, size, out);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {".bmp", ".jpg", ".png"}) {
    vek::TMemoryStream stream(bytes);
    vek::TARGB8888 image;
    try {
      (void)image.LoadFromStream(&stream, name);  // never false with a stream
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
