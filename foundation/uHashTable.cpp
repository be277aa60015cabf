/*
 * Keeps named byte records in a bucketed table and stores it as a packed, scrambled index file. An
 * entry holds an offset and size into the shared data area data_. Find, Add and Get reach entries
 * through Lookup, which expects a name already lower-cased and asks a small TStringCache before
 * searching the bucket. The cached positions stay right because buckets only grow at their end
 * until Clear, which empties the cache along with them.
 */
#include "foundation/uHashTable.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "foundation/KeyParams.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"

namespace vek {

namespace {
constexpr char kHashMagic[] = "hashver1.2";
constexpr size_t kHashHeaderSize = 32;
}  // namespace

// ---- TStringCache ----

TStringCache::TStringCache(int slotCount) : slots_(static_cast<size_t>(std::max(slotCount, 1))) {}

void TStringCache::Clear() {
  for (Slot& s : slots_) s = Slot{};
}

int TStringCache::IndexOf(std::string_view name) const {
  // Free slots have an empty name, so an empty request must not match one.
  if (name.empty()) return -1;
  const uint32_t sum = WeightedStringSum(name);
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].sum == sum && slots_[i].name == name) return static_cast<int>(i);
  return -1;
}

void TStringCache::Add(std::string_view name, TValue value) {
  int i = IndexOf(name);
  // A known name is rewritten in place. A new one takes the slot at next_, which runs round: with
  // 4 slots, the fifth new name replaces the first.
  if (i < 0) {
    i = next_;
    next_ = (next_ + 1) % static_cast<int>(slots_.size());
  }
  slots_[i] = Slot{value, std::string(name), WeightedStringSum(name)};
}

TStringCache::TValue TStringCache::Find(std::string_view name, TValue def) const {
  int i = IndexOf(name);
  return i < 0 ? def : slots_[i].value;
}

void TStringCache::Remove(std::string_view name) {
  int i = IndexOf(name);
  if (i >= 0) slots_[i] = Slot{};
}

// ---- THashTable ----

THashTable::THashTable(int bucketCount) : buckets_(static_cast<size_t>(std::max(bucketCount, 1))) {
  data_.reserve(64);  // so that a record of an empty data area still has an address
}

uint32_t THashTable::HashName(std::string_view name) const {
  return WeightedStringSum(name) % static_cast<uint32_t>(buckets_.size());
}

THashTable::Entry* THashTable::Lookup(std::string_view lowerName) {
  TStringCache::TValue where = cache_.Find(lowerName, -1);
  // The high bits are the bucket and the low 16 the place in it: 196613 is 3 << 16 | 5, so bucket
  // 3, entry 5.
  if (where >= 0) return &buckets_[where >> 16][where & 0xFFFF];
  uint32_t b = HashName(lowerName);
  std::vector<Entry>& bucket = buckets_[b];
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (bucket[i].name == lowerName) {
      cache_.Add(lowerName, static_cast<TStringCache::TValue>(b) << 16 | static_cast<int>(i));
      return &bucket[i];
    }
  }
  return nullptr;
}

uint8_t* THashTable::Find(std::string_view name) {
  Entry* e = Lookup(SjisLowerCase(name));
  // The pointer goes into data_, so a later Add that makes data_ grow can leave it dangling.
  return e ? data_.data() + e->offset : nullptr;
}

bool THashTable::Add(std::string_view name, const void* data, size_t size) {
  if (entryCount_ >= kMaxEntries) return false;
  const std::string lower = SjisLowerCase(name);
  if (Entry* e = Lookup(lower)) {
    // An existing record keeps its size, since the next one may start right behind it. Writing 8
    // bytes over a 4-byte record stores the first 4; writing 2 leaves its last 2 as they were.
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, e->size));
    if (n) std::memcpy(data_.data() + e->offset, data, n);
    return true;
  }
  uint32_t b = HashName(lower);
  std::vector<Entry>& bucket = buckets_[b];
  bucket.push_back(Entry{lower, data_.size(), size});
  cache_.Add(lower, static_cast<TStringCache::TValue>(b) << 16 |
                        static_cast<TStringCache::TValue>(bucket.size() - 1));
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (size) data_.insert(data_.end(), p, p + size);
  ++entryCount_;
  return true;
}

bool THashTable::Get(std::string_view name, void* destination, size_t size) {
  Entry* e = Lookup(SjisLowerCase(name));
  if (!e) return false;
  // A null destination or zero size only asks whether the name exists. Otherwise the whole buffer
  // is set: a 2-byte record read into 8 bytes gives those 2 and 6 zeros.
  if (destination && size > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, e->size));
    if (n) std::memcpy(destination, data_.data() + e->offset, n);
    std::memset(static_cast<uint8_t*>(destination) + n, 0, size - n);
  }
  return true;
}

void THashTable::Clear() {
  for (auto& bucket : buckets_) bucket.clear();
  cache_.Clear();
  data_.clear();
  entryCount_ = 0;
}

bool THashTable::LoadFromFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  auto file = TFileStream::Open(path, TFileMode::OpenRead);
  return file && LoadFromStream(file.get());
}

bool THashTable::LoadFromStream(TStream* stream) {
  // The old contents go first, so a failed load leaves an empty table, not the previous one.
  Clear();
  if (!stream) return false;
  bool ok = false;
  try {
    ok = Load(*stream);
  } catch (const EStreamError&) {
    ok = false;
  }
  if (!ok) Clear();
  return ok;
}

bool THashTable::Load(TStream& stream) {
  if (stream.Remaining() < static_cast<int64_t>(kHashHeaderSize)) return false;
  char magic[16];
  stream.ReadBuffer(magic, sizeof magic);
  std::string m = SjisLowerCase(std::string_view(magic, strnlen(magic, sizeof magic)));
  if (m != kHashMagic) return false;
  // An entry's bucket is its name's sum modulo the bucket count, so with another count names would
  // be looked up in the wrong buckets.
  if (stream.ReadI32() != BucketCount()) return false;
  const uint32_t count = stream.ReadU32();
  const uint32_t dataSize = stream.ReadU32();
  const uint32_t blockSize = stream.ReadU32();
  if (count > kMaxEntries || blockSize > stream.Remaining()) return false;

  auto block = std::make_unique<TMemoryStream>();
  block->SetSize(blockSize);
  stream.ReadBuffer(block->Memory(), blockSize);
  ScrambleBuffer(block->Memory(), blockSize, kUnscramble, keyparams::kIndexBlockKey);
  std::unique_ptr<TMemoryStream> contents = BytePairDecode(std::move(block));
  if (!contents) return false;

  // The header's count is taken as it stands even when the buckets hold another
  // number; only the buckets themselves are bounded by what a table can hold.
  uint32_t seen = 0;
  std::vector<uint64_t> offsets;
  for (auto& bucket : buckets_) {
    uint16_t n = contents->ReadU16();
    seen += n;
    if (seen > kMaxEntries) return false;
    bucket.reserve(n);
    for (uint16_t i = 0; i < n; ++i) {
      std::string name = ReadStreamString(*contents);
      uint64_t offset = contents->ReadU64();
      // An offset equal to dataSize is allowed and gives an empty record; a larger one would make
      // the size subtraction below wrap.
      if (offset > dataSize) return false;
      bucket.push_back(Entry{std::move(name), offset, 0});
      offsets.push_back(offset);
    }
  }
  if (dataSize > contents->Remaining()) return false;
  data_.resize(dataSize);
  contents->ReadBuffer(data_.data(), dataSize);
  entryCount_ = count;

  // A record reaches up to the next record or the end of the data area.
  std::sort(offsets.begin(), offsets.end());
  for (auto& bucket : buckets_) {
    for (Entry& e : bucket) {
      // upper_bound skips equal offsets, so records that share one get the same size. Offsets 0,
      // 10, 10, 25 with dataSize 40 give sizes 10, 15, 15, 15.
      auto next = std::upper_bound(offsets.begin(), offsets.end(), e.offset);
      e.size = (next == offsets.end() ? dataSize : *next) - e.offset;
    }
  }
  return true;
}

bool THashTable::SaveToStream(TStream* stream) const {
  if (!stream) return false;
  auto contents = std::make_unique<TMemoryStream>();
  for (const auto& bucket : buckets_) {
    contents->WriteU16(static_cast<uint16_t>(bucket.size()));
    for (const Entry& e : bucket) {
      WriteStreamString(*contents, e.name);
      // Sizes are not stored; Load derives each from the next larger offset.
      contents->WriteU64(e.offset);
    }
  }
  contents->WriteBuffer(data_.data(), data_.size());
  std::unique_ptr<TMemoryStream> block = BytePairEncode(std::move(contents));
  const size_t blockSize = block->Data().size();
  ScrambleBuffer(block->Memory(), blockSize, kScramble, keyparams::kIndexBlockKey);

  char magic[16] = {};
  // Ten characters and six zeros fill the field. Load lower-cases it before comparing with
  // kHashMagic, so the capitals are accepted.
  std::memcpy(magic, "HashVer1.2", 10);
  stream->WriteBuffer(magic, sizeof magic);
  stream->WriteI32(BucketCount());
  stream->WriteU32(entryCount_);
  stream->WriteU32(static_cast<uint32_t>(data_.size()));
  stream->WriteU32(static_cast<uint32_t>(blockSize));
  stream->WriteBuffer(block->Memory(), blockSize);
  return true;
}

}  // namespace vek
