/*
 * Reads packed archives entry by entry into memory streams. TFilePack's constructor finds the
 * directory through the trailer at the end of the file and loads names and records as parallel
 * vectors, so one index serves both. OpenFile turns a name into an index, and OpenEntry reads,
 * checks, unscrambles and unpacks that entry. THashFilePack puts a hash index in front: when there
 * is one, it alone decides which entry a name means and the pack's own name search is bypassed.
 */
#include "foundation/uFilePack.h"

#include <cstring>
#include <system_error>

#include "foundation/KeyParams.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/LittleEndian.h"

namespace vek {

namespace {
constexpr char kPackMagic[] = "filepackver1.0";

}  // namespace

// ---- TFilePack ----

TFilePack::TFilePack(const std::filesystem::path& path, bool keepOpen)
    : path_(path), keepOpen_(keepOpen) {
  try {
    ReadDirectory();
  } catch (const EStreamError&) {
    directoryDamaged_ = true;
  }
  if (directoryDamaged_) {
    // Drops the entries read before the failure; an exception between the two push_backs leaves
    // names_ one longer than records_.
    names_.clear();
    records_.clear();
  }
  if (!keepOpen_) file_.reset();
}

TFilePack::~TFilePack() = default;

bool TFilePack::OpenStream() {
  if (!file_) file_ = TFileStream::Open(path_, TFileMode::OpenRead);
  return file_ != nullptr;
}

void TFilePack::ReadDirectory() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec) || !OpenStream()) return;
  const int64_t fileSize = file_->Size();
  // A file too short for a trailer, like one with a wrong magic below, is left empty but not
  // marked damaged.
  if (fileSize < static_cast<int64_t>(kPackTrailerSize)) return;
  const uint64_t trailerStart = static_cast<uint64_t>(fileSize) - kPackTrailerSize;
  uint8_t trailer[kPackTrailerSize];
  file_->SetPosition(static_cast<int64_t>(trailerStart));
  file_->ReadBuffer(trailer, sizeof trailer);
  const char* magic = reinterpret_cast<const char*>(trailer);
  if (SjisLowerCase(std::string_view(magic, strnlen(magic, 16))) != kPackMagic) return;
  const uint32_t count = le::GetU32(trailer + 16);
  const uint64_t dirOffset = le::GetU64(trailer + 20);
  dataEnd_ = trailerStart;

  // Each entry takes at least a length and a record, so the count is checked against
  // the bytes there before anything is reserved.
  if (dirOffset > trailerStart || count > (trailerStart - dirOffset) / (2 + kPackRecordSize)) {
    // An entry takes at least 30 bytes, so a 300-byte directory area admits a count of up to 10;
    // 11 ends here before any allocation.
    directoryDamaged_ = true;
    return;
  }
  TMemoryStream dir;
  dir.SetSize(static_cast<size_t>(trailerStart - dirOffset));
  file_->SetPosition(static_cast<int64_t>(dirOffset));
  file_->ReadBuffer(dir.Memory(), dir.Data().size());

  names_.reserve(count);
  records_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string name = ReadStreamString(dir);
    names_.push_back(ScrambleString(name, true, keyparams::kArchiveNameKey));
    uint8_t r[kPackRecordSize];
    dir.ReadBuffer(r, sizeof r);
    Record rec;
    rec.offset = le::GetU64(r);
    rec.storedSize = le::GetU32(r + 8);
    rec.compressed = le::GetU32(r + 16);
    rec.scrambled = le::GetU32(r + 20);
    rec.checksum = le::GetU32(r + 24);
    records_.push_back(rec);
  }
}

bool TFilePack::Exists(std::string_view name) const {
  // Only the request is lower-cased, so a stored name with capitals would not match.
  const std::string lower = SjisLowerCase(name);
  for (const std::string& n : names_)
    if (n == lower) return true;
  return false;
}

std::unique_ptr<TMemoryStream> TFilePack::OpenFile(std::string_view name) {
  const std::string lower = SjisLowerCase(name);
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == lower) return OpenEntry(static_cast<int32_t>(i));
  return nullptr;
}

std::unique_ptr<TMemoryStream> TFilePack::OpenEntry(int32_t index) {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TMemoryStream> result;
  try {
    result = ReadEntry(static_cast<size_t>(index));
  } catch (const EStreamError&) {
    result.reset();
  }
  // Runs after a failed read too, since the catch above swallows the error; otherwise a damaged
  // entry would leave the file open.
  if (!keepOpen_) file_.reset();
  return result;
}

std::unique_ptr<TMemoryStream> TFilePack::ReadEntry(size_t index) {
  if (!OpenStream()) return nullptr;
  // The bounds test below subtracts because offset + storedSize could wrap past 64 bits. With
  // dataEnd_ 1000 and offset 990, a size of 10 passes and 20 is refused.
  const Record& rec = records_[index];
  // Stored bytes must lie before the trailer; a bad record spoils only its own entry.
  if (rec.offset > dataEnd_ || rec.storedSize > dataEnd_ - rec.offset) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  stream->SetSize(rec.storedSize);
  file_->SetPosition(static_cast<int64_t>(rec.offset));
  file_->ReadBuffer(stream->Memory(), rec.storedSize);
  // The checksum covers the bytes as stored, so it has to be tested before unscrambling and
  // unpacking change them.
  if (checkCRC_ && BufferChecksum(stream->Memory(), rec.storedSize) != rec.checksum) {
    if (crcErrorHook_) crcErrorHook_(names_[index]);
    return nullptr;
  }
  if (rec.scrambled)
    ScrambleBuffer(stream->Memory(), rec.storedSize, kUnscramble, keyparams::kArchiveEntryKey);
  if (rec.compressed) stream = BytePairDecode(std::move(stream));
  if (stream) stream->SetPosition(0);
  return stream;
}

// ---- THashFilePack ----

THashFilePack::THashFilePack(const std::filesystem::path& baseName, bool keepOpen)
    : THashFilePack(std::filesystem::path(baseName).replace_extension(".hash"),
                    std::filesystem::path(baseName).replace_extension(".pack"), keepOpen) {}

THashFilePack::THashFilePack(const std::filesystem::path& hashFile,
                             const std::filesystem::path& packFile, bool keepOpen)
    : hashPath_(hashFile), packPath_(packFile) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(hashPath_, ec)) {
    index_ = std::make_unique<THashTable>(kPackIndexBuckets);
    // A ".hash" that does not read is kept as an empty index: the archive then finds
    // nothing, as one without entries.
    (void)index_->LoadFromFile(hashPath_);
  }
  if (std::filesystem::is_regular_file(packPath_, ec))
    pack_ = std::make_unique<TFilePack>(packPath_, keepOpen);
}

THashFilePack::~THashFilePack() = default;

bool THashFilePack::Exists(std::string_view name) {
  if (!pack_) return false;
  if (index_) {
    uint8_t position[2];
    // Answers from the index alone; OpenFile can still return null for the same name when the
    // entry is damaged.
    return index_->Get(name, position, sizeof position);
  }
  return pack_->Exists(name);
}

std::unique_ptr<TMemoryStream> THashFilePack::OpenFile(std::string_view name) {
  if (!pack_) return nullptr;
  try {
    if (index_) {
      uint8_t position[2];
      if (!index_->Get(name, position, sizeof position)) return nullptr;
      // The record is the entry's position, low byte first: 2C 01 is 300. Get zero-fills a shorter
      // record, and OpenEntry refuses a position past the directory.
      return pack_->OpenEntry(le::GetU16(position));
    }
    return pack_->OpenFile(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace vek
