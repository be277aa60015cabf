// An ordered list of Shift-JIS lines with name=value access, as the settings,
// layout and message files use it.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"

namespace vek {

class TStringList {
 public:
  TStringList() = default;
  explicit TStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](int i) const { return lines_[static_cast<size_t>(i)]; }
  std::string& operator[](int i) { return lines_[static_cast<size_t>(i)]; }
  const std::vector<std::string>& Lines() const { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  int Add(std::string line);
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear() { lines_.clear(); }
  int IndexOf(std::string_view line) const;  // ignoring case; -1 when absent

  // name=value access: the name is what stands before the first "=", compared
  // ignoring case; the value is everything after it, untrimmed.
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;               // "" when absent
  void SetValue(std::string_view name, std::string_view value);  // appends when absent; "" deletes
  std::string Names(int index) const;
  std::string ValueFromIndex(int index) const;

  // Text: lines joined by CR LF, each line ended; loading accepts CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  void LoadFromStream(TStream& stream);  // from the position to the end
  void SaveToStream(TStream& stream) const;
  [[nodiscard]] bool LoadFromFile(const std::filesystem::path& path);
  [[nodiscard]] bool SaveToFile(const std::filesystem::path& path) const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace vek
