/*
 * Packs a saved game into one payload and unpacks it again: the fixed header, a length with a
 * small bitmap, then a length with the engine's body. SetHeader and SetBody must come before a
 * save: without a body SaveToStream returns false, and a header that was never filled lacks the
 * magic that LoadFromStream demands. Saving byte-pair codes the body first and scrambles it
 * second; loading undoes the two in reverse, led by two flag bytes in the header. The file methods
 * wrap the stream methods, so both share one format.
 */
#include "script/VekSaveData.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>

#include "foundation/ErrorLogLib.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/GamePath.h"
#include "platform/LittleEndian.h"
#include "platform/SafeFile.h"

namespace vek {
namespace {

// The 14-byte file header and the 40-byte info header; with no palette between, pixels start at
// byte 54.
constexpr size_t kBitmapHeaders = 14 + 40;

}  // namespace

std::string WriteBitmap555(const TARGB8888& image) {
  const int32_t w = image.GetWidth(), h = image.GetHeight();
  // Bitmap rows are padded to a multiple of four bytes: a width of 3 needs 6 bytes, and (6 + 3) &
  // ~3 gives 8.
  const uint32_t rowBytes = (static_cast<uint32_t>(w) * 2 + 3) & ~3u;
  const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(h);
  std::string out;
  out.reserve(kBitmapHeaders + pixelBytes);
  out += "BM";
  le::AppendU32(out, static_cast<uint32_t>(kBitmapHeaders) + pixelBytes);
  le::AppendU32(out, 0);
  le::AppendU32(out, static_cast<uint32_t>(kBitmapHeaders));
  le::AppendU32(out, 40);
  le::AppendU32(out, static_cast<uint32_t>(w));
  le::AppendU32(out, static_cast<uint32_t>(h));  // positive: rows bottom-up
  le::AppendU16(out, 1);
  le::AppendU16(out, 16);
  le::AppendU32(out, 0);  // plain RGB: 5-5-5
  le::AppendU32(out, pixelBytes);
  le::AppendU32(out, 0);
  le::AppendU32(out, 0);
  le::AppendU32(out, 0);
  le::AppendU32(out, 0);
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint32_t* row = image.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = row[x];
      // Keeps the top five bits of each colour and drops alpha: 0xFF8040 gives 31, 16 and 8,
      // packed as 0x7E08.
      const uint16_t p = static_cast<uint16_t>(((c >> 19) & 0x1F) << 10 | ((c >> 11) & 0x1F) << 5 |
                                               ((c >> 3) & 0x1F));
      le::AppendU16(out, p);
    }
    out.append(rowBytes - static_cast<uint32_t>(w) * 2, '\0');
  }
  return out;
}

// The low 24 bits of the key count, so keys that differ in the top byte alone are the same key; -1
// becomes 0xFFFFFF.
TVekSaveData::TVekSaveData(int32_t key) : key_(static_cast<uint32_t>(key) & 0xFFFFFFu) {
  Clear();
}

TVekSaveData::~TVekSaveData() = default;

void TVekSaveData::Clear() {
  header_.fill(0);
  thumbnail_.reset();
  body_.reset();
}

void TVekSaveData::SetHeader(std::string_view title0, std::string_view title1,
                             std::string_view title2, std::string_view title3,
                             std::string_view excerpt, double timeStamp) {
  // Zeroing first leaves no tail of a longer earlier text and resets both flags, which
  // SaveToStream sets later.
  header_.fill(0);
  std::memcpy(header_.data(), kMagic.data(), kMagic.size());
  uint64_t bits;
  std::memcpy(&bits, &timeStamp, sizeof bits);
  // Stored lowest byte first by shifting, so the file does not depend on the machine's byte order;
  // TimeStamp reverses this.
  for (int i = 0; i < 8; ++i) header_[kTimeAt + i] = static_cast<uint8_t>(bits >> (8 * i));
  const std::string_view titles[4] = {title0, title1, title2, title3};
  for (int i = 0; i < 4; ++i)
    PutFixedText(header_.data() + kTitlesAt + i * kFixedTextSize,
                 std::string(CutText(titles[i], kFixedTextSize - 1)));
  // Two limits apply in turn: 30 characters, then the bytes that fit the field with its final
  // zero.
  PutFixedText(header_.data() + kExcerptAt,
               std::string(CutText(MBCopy(excerpt, 1, kExcerptChars), kFixedTextSize - 1)));
}

// A null or empty image also drops the thumbnail set before.
void TVekSaveData::SetThumbnail(const TARGB8888* image) {
  thumbnail_.reset();
  if (!image || image->Empty()) return;
  thumbnail_ = std::make_unique<TARGB8888>();
  thumbnail_->Assign(image);
}

void TVekSaveData::SetBody(const TStream& body) {
  const auto* memory = dynamic_cast<const TMemoryStream*>(&body);
  if (memory) {
    body_ = std::make_unique<TMemoryStream>(memory->View());
    return;
  }
  // Any other stream is copied from its start without moving the caller's position.
  auto& s = const_cast<TStream&>(body);
  const int64_t pos = s.Position();
  s.SetPosition(0);
  body_ = std::make_unique<TMemoryStream>();
  body_->CopyFrom(s, -1);
  body_->SetPosition(0);
  s.SetPosition(pos);
}

std::string TVekSaveData::Title(int index) const {
  if (index < 0 || index > 3) return {};
  return GetFixedText(header_.data() + kTitlesAt + static_cast<size_t>(index) * kFixedTextSize);
}

std::string TVekSaveData::Excerpt() const {
  return GetFixedText(header_.data() + kExcerptAt);
}

double TVekSaveData::TimeStamp() const {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{header_[kTimeAt + i]} << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The payload is built whole in memory, so a failure before the last step writes nothing to the
// stream. The flags in header_ change even then.
bool TVekSaveData::SaveToStream(TStream* stream, bool scramble, bool compress) {
  if (!stream || !body_) return false;
  try {
    header_[kScrambledAt] = scramble ? 1 : 0;
    header_[kCompressedAt] = compress ? 1 : 0;
    TMemoryStream payload;
    payload.WriteBuffer(header_.data(), header_.size());
    if (thumbnail_) {
      const std::string bitmap = WriteBitmap555(*thumbnail_);
      payload.WriteI32(static_cast<int32_t>(bitmap.size()));
      payload.WriteBytes(bitmap);
    } else {
      // The length is written even without a picture, because the loader finds the body's length
      // by stepping over it.
      payload.WriteI32(0);
    }
    // Works on a copy: coding and scrambling would otherwise spoil body_, and the object could not
    // be saved a second time.
    auto body = std::make_unique<TMemoryStream>(body_->View());
    if (compress) body = BytePairEncode(std::move(body));
    if (!body) return false;
    if (scramble) ScrambleBuffer(body->Memory(), body->Data().size(), kScramble, key_);
    payload.WriteI32(static_cast<int32_t>(body->Size()));
    payload.WriteBytes(body->View());
    return WriteChecksummedStream(&payload, stream);
  } catch (const EStreamError&) {
    return false;
  }
}

bool TVekSaveData::SaveToFile(std::string_view path, bool scramble, bool compress) {
  TMemoryStream out;
  std::optional<std::filesystem::path> disk;
  // The path is resolved after the stream was built, so a true result means disk holds a value.
  bool ok = SaveToStream(&out, scramble, compress) && (disk = DiskPathForWrite(path));
  if (ok) {
    ok = ReplaceFileAtomically(*disk, out.View());
    ForgetDiskListings();
  }
  if (!ok) LogFailedWrite(path);
  return ok;
}

// Parts not asked for end up empty, so an object loaded without its body cannot be saved until
// SetBody is called.
bool TVekSaveData::LoadFromStream(TStream* stream, bool wantHeader, bool wantThumbnail,
                                  bool wantBody) {
  if (!stream) return false;
  std::unique_ptr<TMemoryStream> payload = ReadChecksummedStream(stream);
  if (!payload) return false;
  Clear();
  const std::vector<uint8_t>& p = payload->Data();
  // Does no bounds check itself; the size tests before each call must guarantee four readable
  // bytes.
  auto readI32 = [&p](size_t at) { return le::GetI32(p.data() + at); };
  // Every size is checked against what is there before anything is taken.
  if (p.size() < kHeaderSize + 4) return false;
  // The magic may end early at a zero within its 16-byte field; with no zero all 16 bytes are
  // compared and fail.
  const size_t magicEnd = std::find(p.begin(), p.begin() + 16, 0) - p.begin();
  if (std::string_view(reinterpret_cast<const char*>(p.data()), magicEnd) != kMagic) return false;
  const int32_t thumbSize = readI32(kHeaderSize);
  const size_t thumbAt = kHeaderSize + 4;
  // The extra 4 reserves room for the body's length, read next. The sum is done in 64 bits so that
  // a huge length cannot wrap.
  if (thumbSize < 0 || static_cast<uint64_t>(thumbSize) + 4 > p.size() - thumbAt) return false;
  const size_t bodySizeAt = thumbAt + static_cast<size_t>(thumbSize);
  const int32_t bodySize = readI32(bodySizeAt);
  const size_t bodyAt = bodySizeAt + 4;
  // The body must fill the rest exactly; trailing bytes are refused as well as missing ones.
  if (bodySize < 0 || static_cast<uint64_t>(bodySize) != p.size() - bodyAt) return false;

  std::unique_ptr<TMemoryStream> body;
  if (wantBody) {
    body = std::make_unique<TMemoryStream>(
        std::vector<uint8_t>(p.begin() + static_cast<ptrdiff_t>(bodyAt), p.end()));
    // The flags are read from the payload because header_ is still zeroed here.
    if (p[kScrambledAt]) ScrambleBuffer(body->Memory(), body->Data().size(), kUnscramble, key_);
    if (p[kCompressedAt]) body = BytePairDecode(std::move(body));
    if (!body) return false;
    body->SetPosition(0);
  }
  std::unique_ptr<TARGB8888> thumbnail;
  if (wantThumbnail && thumbSize > 0) {
    // A picture that does not decode leaves the save without a thumbnail; the game in
    // it is still whole.
    TMemoryStream bitmap(std::string_view(reinterpret_cast<const char*>(p.data() + thumbAt),
                                          static_cast<size_t>(thumbSize)));
    thumbnail = std::make_unique<TARGB8888>();
    try {
      if (!thumbnail->LoadFromStream(&bitmap, ".bmp")) thumbnail.reset();
    } catch (const std::exception&) {
      thumbnail.reset();
    }
  }
  // A body brings its header along, so the flags and titles match it; a load of the thumbnail
  // alone leaves the header zeroed.
  if (wantHeader || wantBody) std::memcpy(header_.data(), p.data(), kHeaderSize);
  thumbnail_ = std::move(thumbnail);
  body_ = std::move(body);
  return true;
}

bool TVekSaveData::LoadFromFile(std::string_view path, bool wantHeader, bool wantThumbnail,
                                bool wantBody) {
  std::optional<std::filesystem::path> disk = FindOnDisk(path);
  if (!disk) return false;
  TMemoryStream file;
  // The vek:: is needed: inside the class the plain name finds the member, which hides the free
  // function.
  if (!vek::LoadFromFile(file, *disk)) return false;
  return LoadFromStream(&file, wantHeader, wantThumbnail, wantBody);
}

}  // namespace vek
