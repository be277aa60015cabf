// A persistent table of marks by name: how far each label's lines were read, how
// often each data file was opened.
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/uHashTable.h"
#include "foundation/uStreams.h"

namespace vek {

class TLabelLog {
 public:
  static constexpr int kBucketCount = 256;

  TLabelLog() : table_(kBucketCount) {}

  // Unless forced, a stored mark at least as large is kept (false).
  bool SetMark(std::string_view name, int32_t value, bool force);
  int32_t GetMark(std::string_view name);  // -1 when absent
  void Clear() { table_.Clear(); }
  uint32_t Count() const { return table_.EntryCount(); }

  bool SaveToStream(TStream& stream) const { return table_.SaveToStream(&stream); }
  // Any damage answers false and leaves the log empty.
  bool LoadFromStream(TStream& stream) { return table_.LoadFromStream(&stream); }
  void Swap(TLabelLog& other) noexcept;

 private:
  THashTable table_;
};

// "@@!" labels are not marked read.
bool IsUnmarkedLabel(std::string_view label);

}  // namespace vek
