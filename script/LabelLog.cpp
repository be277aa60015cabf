#include "script/LabelLog.h"

#include <utility>

namespace vek {

bool TLabelLog::SetMark(std::string_view name, int32_t value, bool force) {
  if (!force && GetMark(name) >= value) return false;
  uint8_t bytes[4];
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  // Read again from the table next time: names differing in case share a record, and
  // a record shorter than four bytes (from a loaded file) keeps only part of a mark.
  ForgetLast();
  return table_.Add(name, bytes, sizeof bytes);
}

int32_t TLabelLog::GetMark(std::string_view name) {
  if (lastKnown_ && lastName_ == name) return lastMark_;
  uint8_t bytes[4];
  if (!table_.Get(name, bytes, sizeof bytes)) return -1;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[i]} << (8 * i);
  lastKnown_ = true;
  lastName_ = name;
  lastMark_ = static_cast<int32_t>(v);
  return lastMark_;
}

void TLabelLog::Swap(TLabelLog& other) noexcept {
  std::swap(table_, other.table_);
  std::swap(lastKnown_, other.lastKnown_);
  std::swap(lastName_, other.lastName_);
  std::swap(lastMark_, other.lastMark_);
}

bool IsUnmarkedLabel(std::string_view label) {
  return label.size() > 2 && label.substr(0, 3) == "@@!";
}

}  // namespace vek
