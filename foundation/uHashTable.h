// Name-keyed tables: a small ring cache of recently found names, and the hash table
// of fixed-size records that is also the ".hash" index format.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"

namespace vek {

// A ring of named values; names are compared exactly (case-sensitive), the weighted
// sum first. An empty name never matches.
class TStringCache {
 public:
  using TValue = intptr_t;

  explicit TStringCache(int slotCount);
  void Clear();  // empties every slot; the ring position stays
  void Add(std::string_view name, TValue value);
  TValue Find(std::string_view name, TValue def) const;
  void Remove(std::string_view name);

 private:
  struct Slot {
    TValue value = 0;
    std::string name;
    uint32_t sum = 0;
  };
  int IndexOf(std::string_view name) const;

  std::vector<Slot> slots_;
  int next_ = 0;
};

// Names (compared after Shift-JIS aware lower-casing) to records kept back to back in
// one data area. Archive indexes use 512 buckets and 2-byte records, the logs 256
// buckets and 4-byte records.
class THashTable {
 public:
  static constexpr uint32_t kMaxEntries = 65535;

  explicit THashTable(int bucketCount);

  // False only when the table is full. A name already present has its record
  // overwritten, never past the record's own bytes.
  bool Add(std::string_view name, const void* data, size_t size);
  // True when present; then copies up to size bytes of the record into destination
  // (zero-filling what the record lacks).
  bool Get(std::string_view name, void* destination, size_t size);
  // The record's bytes in the data area, valid until the next Add or Clear; null when
  // absent.
  uint8_t* Find(std::string_view name);
  void Clear();
  uint32_t HashName(std::string_view name) const;  // callers pass the lower-cased name

  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path);
  // Any damage answers false and leaves the table empty.
  [[nodiscard]] bool LoadFromStream(TStream* stream);
  [[nodiscard]] bool SaveToStream(TStream* stream) const;

  int BucketCount() const { return static_cast<int>(buckets_.size()); }
  uint32_t EntryCount() const { return entryCount_; }
  size_t DataSize() const { return data_.size(); }

 private:
  struct Entry {
    std::string name;
    uint64_t offset;
    uint64_t size;  // bytes up to the next record (or the end of the data area)
  };
  Entry* Lookup(std::string_view lowerName);
  bool Load(TStream& stream);

  std::vector<std::vector<Entry>> buckets_;
  std::vector<uint8_t> data_;
  uint32_t entryCount_ = 0;
  TStringCache cache_{32};  // name -> bucket << 16 | place in the bucket
};

}  // namespace vek
