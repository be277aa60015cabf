// Loading pictures into images, rule pictures as alpha, and the image cache.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/PictureAhead.h"
#include "platform/PictureDecode.h"
#include "platform/Sjis.h"

namespace vek {

namespace {

// The rest of the stream from its position, without a copy for memory streams.
struct TStreamBytes {
  // Points either into a memory stream's own buffer or into holder. It is good only while that
  // buffer is neither resized nor freed and this struct lives; a copy of the struct would still
  // point at the first one's holder.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> holder;
};

TStreamBytes RestOf(TStream& stream) {
  TStreamBytes b;
  const int64_t pos = stream.Position();
  const int64_t size = stream.Size();
  // At or past the end the result is a null pointer with size 0, which the callers hand on as they
  // would any other block.
  if (pos >= size) return b;
  if (auto* mem = dynamic_cast<TMemoryStream*>(&stream)) {
    b.data = mem->Memory() + pos;
    b.size = static_cast<size_t>(size - pos);
    return b;
  }
  b.holder.resize(static_cast<size_t>(size - pos));
  // The second resize trims the buffer to what Read delivered, so a short read gives fewer bytes
  // rather than a tail of zeros.
  b.holder.resize(stream.Read(b.holder.data(), b.holder.size()));
  // Reading moved the stream; putting it back makes both branches leave the position untouched,
  // and the callers set it themselves once they know how much the picture used.
  stream.SetPosition(pos);
  b.data = b.holder.data();
  b.size = b.holder.size();
  return b;
}

// The decoded pixels become the image's own.
bool CopyPicture(TARGB8888& image, TDecodedPicture& pic) {
  // Only the pixels are moved out; Consumed stays usable for the callers, which reposition the
  // stream after this. A refused size answers false and counts as a failed decode.
  return image.AdoptPixels(std::move(pic.Pixels), pic.Width, pic.Height);
}

bool ReadBmp(TARGB8888& image, TStream& stream) {
  const int64_t start = stream.Position();
  TStreamBytes bytes = RestOf(stream);
  TDecodedPicture pic;
  if (!DecodeBmp(bytes.data, bytes.size, pic)) return false;
  if (!CopyPicture(image, pic)) return false;
  stream.SetPosition(start + static_cast<int64_t>(pic.Consumed));
  return true;
}

// The picture starts at FF D8 FF. A byte read while testing is not looked at again, so
// FF FF D8 FF is missed. An end marker FF D9 must follow somewhere; without both the
// image stays empty and that is no error. The decoder itself stops at the main image's
// end, past any thumbnail that carries its own end marker.
bool ReadJpeg(TARGB8888& image, TStream& stream) {
  const int64_t start = stream.Position();
  TStreamBytes bytes = RestOf(stream);
  const uint8_t* d = bytes.data;
  const size_t n = bytes.size;
  size_t i = 0, begin = 0;
  bool found = false;
  while (i < n && !found) {
    // The i >= n tests keep the next d[i++] inside the data. Each continue resumes the search
    // after the last byte read.
    if (d[i++] != 0xFF || i >= n) continue;
    if (d[i++] != 0xD8 || i >= n) continue;
    if (d[i++] == 0xFF) {
      // i is already past the third marker byte. For 00 FF D8 FF the match ends with i = 4, so
      // begin = 1.
      begin = i - 3;
      found = true;
    }
  }
  bool ended = false;
  while (found && i < n && !ended) {
    if (d[i++] != 0xFF || i >= n) continue;
    ended = d[i++] == 0xD9;
  }
  if (!found || !ended) {
    stream.SetPosition(start);
    return true;
  }
  TDecodedPicture pic;
  if (!DecodeJpeg(d + begin, n - begin, pic)) return false;
  if (!CopyPicture(image, pic)) return false;
  // Consumed counts from begin, so the bytes skipped before the picture are added as well.
  stream.SetPosition(start + static_cast<int64_t>(begin + pic.Consumed));
  return true;
}

// Four bytes other than the start of the signature are a prefix and skipped.
bool ReadPng(TARGB8888& image, TStream& stream) {
  const int64_t start = stream.Position();
  uint8_t head[4];
  // Fewer than four bytes is a failed load here, whereas ReadJpeg answers true with an empty image
  // when it finds no markers.
  if (stream.Read(head, 4) != 4) return false;
  const uint8_t sig[4] = {0x89, 0x50, 0x4E, 0x47};
  // With the stream at 10, a signature there gives from = 10 and four other bytes give from = 14.
  // Consumed is later counted from this place, not from start.
  const int64_t from = std::memcmp(head, sig, 4) == 0 ? start : start + 4;
  stream.SetPosition(from);
  TStreamBytes bytes = RestOf(stream);
  TDecodedPicture pic;
  if (!DecodePng(bytes.data, bytes.size, pic)) return false;
  if (!CopyPicture(image, pic)) return false;
  stream.SetPosition(from + static_cast<int64_t>(pic.Consumed));
  return true;
}

std::unique_ptr<TARGB8888Manager>& ManagerSlot() {
  // Built on first use and shared by the three cache functions at the end.
  static std::unique_ptr<TARGB8888Manager> slot;
  return slot;
}

}  // namespace

bool TARGB8888::LoadFromStream(TStream* stream, std::string_view name) {
  if (!stream) return false;
  Clear();
  const std::string ext = SjisLowerCase(FileExtension(name));
  // Stays true for an unknown extension, so that case answers true with the image already emptied.
  bool ok = true;
  try {
    if (ext == ".bmp")
      ok = ReadBmp(*this, *stream);
    else if (ext == ".jpg")
      ok = ReadJpeg(*this, *stream);
    else if (ext == ".png")
      ok = ReadPng(*this, *stream);
  } catch (const EStreamError&) {
    // A stream that fails while being read is treated like a bad picture, so callers have a single
    // exception to catch.
    ok = false;
  }
  if (!ok) {
    Clear();
    throw EImageLoadError(std::string(name) + Sjis(u8"の読み込みに失敗しました"));
  }
  // The reader only took over the pixels; the flag has to be worked out from them before an alpha
  // draw relies on it.
  UpdateHasAlpha();
  return true;
}

bool TARGB8888::LoadAlphaFromStream(TStream* stream) {
  if (!stream) return false;
  // Decoding goes into a separate picture, and the image is first written after that has
  // succeeded. This is what keeps it unchanged on failure.
  TDecodedPicture pic;
  try {
    const int64_t start = stream->Position();
    TStreamBytes bytes = RestOf(*stream);
    if (!DecodeBmp(bytes.data, bytes.size, pic)) return false;
    stream->SetPosition(start + static_cast<int64_t>(pic.Consumed));
  } catch (const EStreamError&) {
    return false;
  }
  const int32_t w = std::min(GetWidth(), pic.Width), h = std::min(GetHeight(), pic.Height);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = Row(y);
    // Rows of the decoded picture are pic.Width apart, which may differ from the image's own
    // stride.
    const size_t at = static_cast<size_t>(y) * pic.Width;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v;
      if (!pic.Indices.empty()) {
        v = pic.Indices[at + x];
      } else {
        const uint32_t c = pic.Pixels[at + x];
        // The weights add up to 256, so white gives exactly 255; pure red gives 255 * 77 >> 8 =
        // 76.
        v = (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 151 + (c & 0xFF) * 28) >> 8;
      }
      row[x] = (row[x] & 0x00FFFFFFu) | (v << 24);
    }
  }
  // Set without looking at the values. If all of them were 255 the flag is merely cautious: alpha
  // draws are then not shortened to copies.
  HasAlpha = true;
  return true;
}

void TARGB8888::AssignBitmap(const TDecodedPicture* bitmap) {
  if (!bitmap) return;
  // CopyPicture moves the pixels out of its argument, so the caller's const picture is duplicated
  // first.
  TDecodedPicture copy = *bitmap;
  CopyPicture(*this, copy);
}

std::shared_ptr<TARGB8888> TARGB8888Manager::LoadObject(TStream& stream, int32_t streamSize,
                                                        const std::string& key) {
  // A null from Take falls through to decoding here.
  if (PictureAhead())
    if (std::shared_ptr<TARGB8888> ahead = PictureAhead()->Take(key, stream, streamSize))
      return ahead;
  const int64_t start = stream.Position();
  auto image = std::make_shared<TARGB8888>();
  const std::string_view ext = FileExtension(key);
  try {
    bool loaded = true;
    if (ext == ".bmp")
      loaded = image->LoadFromBmpStream(&stream);
    else if (ext == ".jpg")
      loaded = image->LoadFromJpegStream(&stream);
    else if (ext == ".png")
      loaded = image->LoadFromPngStream(&stream);
    if (!loaded) image.reset();
  } catch (const EImageLoadError&) {
    image.reset();
  }
  // Counted from start, not from where the decoder stopped: start 100 and streamSize 50 end at 150
  // even after a failed decode. With 0 the stream stays where the loader left it.
  if (streamSize != 0) stream.SetPosition(start + streamSize);
  return image;
}

int64_t TARGB8888Manager::ObjectSize(const TARGB8888& image) {
  // An 800 x 600 image costs 1,920,000 bytes.
  return int64_t{image.GetWidth()} * image.GetHeight() * 4;
}

void CreateImageManager(int64_t budget) {
  // The old cache is destroyed before the new one is built; the assignment alone would keep both
  // alive for a moment.
  ManagerSlot().reset();
  ManagerSlot() = std::make_unique<TARGB8888Manager>(budget);
}

void FreeImageManager() {
  ManagerSlot().reset();
}

TARGB8888Manager* ImageManager() {
  return ManagerSlot().get();
}

}  // namespace vek
