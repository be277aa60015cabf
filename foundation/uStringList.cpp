/*
 * Keeps lines in a vector and treats each as plain text or as a name=value pair, split anew at
 * every access. Name lookups go through IndexOfName, a linear search in which the first match
 * wins. Loading takes in all bytes before SetText replaces the lines, so a failed read keeps the
 * old list. Splitting bytewise at "=", CR and LF suits Shift-JIS, whose second bytes are never
 * below 0x40.
 */
#include "foundation/uStringList.h"

#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"

namespace vek {

int TStringList::Add(std::string line) {
  lines_.push_back(std::move(line));
  return Count() - 1;
}

void TStringList::Insert(int index, std::string line) {
  // Out-of-range positions are pulled to the nearest end, while Delete ignores them.
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TStringList::Delete(int index) {
  if (index >= 0 && index < Count()) lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[static_cast<size_t>(i)], line)) return i;
  return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& l = lines_[static_cast<size_t>(i)];
    size_t eq = l.find('=');
    // The name is compared untrimmed, so "Volume =5" is not found as "Volume"; a line without "="
    // has no name at all.
    if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    // For an absent name i is -1, which Delete ignores. Only the first match goes, so a later
    // duplicate becomes the one found.
    Delete(i);
    return;
  }
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0)
    Add(std::move(line));
  else
    lines_[static_cast<size_t>(i)] = std::move(line);
}

std::string TStringList::Names(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& l = lines_[static_cast<size_t>(index)];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& l = lines_[static_cast<size_t>(index)];
  size_t eq = l.find('=');
  // Later "=" signs belong to the value: "a=b=c" gives "b=c".
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

std::string TStringList::Text() const {
  std::string t;
  for (const auto& l : lines_) {
    t += l;
    t += "\r\n";
  }
  return t;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.push_back(std::move(cur));
      // A moved-from string has unspecified contents, so it is emptied before the next line
      // gathers.
      cur.clear();
      // Skips the LF of a CR LF pair, which would otherwise add an empty line: "a", CR LF, CR LF,
      // "b" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  // Takes a last line without an ending; text that ends in a line break gains no extra empty line,
  // so what Text writes loads back with the same count.
  if (!cur.empty()) lines_.push_back(std::move(cur));
}

void TStringList::LoadFromStream(TStream& stream) {
  std::string bytes = stream.ReadBytes(static_cast<size_t>(stream.Remaining()));
  SetText(bytes);
}

void TStringList::SaveToStream(TStream& stream) const {
  stream.WriteBytes(Text());
}

bool TStringList::LoadFromFile(const std::filesystem::path& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  SetText(bytes);
  return true;
}

bool TStringList::SaveToFile(const std::filesystem::path& path) const {
  return WriteWholeFile(path, Text());
}

}  // namespace vek
