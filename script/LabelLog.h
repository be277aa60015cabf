// A persistent table of marks by name: how far each label's lines were read, how
// often each data file was opened.
#pragma once
#include <cstdint>
#include <string>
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
  void Clear() {
    table_.Clear();
    ForgetLast();
  }
  uint32_t Count() const { return table_.EntryCount(); }

  [[nodiscard]] bool SaveToStream(TStream& stream) const { return table_.SaveToStream(&stream); }
  // Any damage answers false and leaves the log empty.
  [[nodiscard]] bool LoadFromStream(TStream& stream) {
    ForgetLast();
    return table_.LoadFromStream(&stream);
  }
  void Swap(TLabelLog& other) noexcept;

 private:
  void ForgetLast() { lastKnown_ = false; }

  THashTable table_;
  // The name read last, as written, with its stored mark; any change forgets it. The
  // reader marks the same label line after line, mostly with no change.
  bool lastKnown_ = false;
  std::string lastName_;
  int32_t lastMark_ = 0;
};

// "@@!" labels are not marked read.
bool IsUnmarkedLabel(std::string_view label);

}  // namespace vek
