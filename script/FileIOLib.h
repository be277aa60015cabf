// The text file behind a "file" object: a data file read whole into lines, looked up
// by line or by name=value. It only reads; a saved game keeps just the file's name
// and reads the file again when loaded.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"
#include "foundation/uStringList.h"

namespace vek {

class TFileIOLib {
 public:
  void Clear();
  // Through the data-file lookup, which keeps to the game folder and its archives.
  // False when the name resolves nowhere or the file cannot be read; the lines and
  // the name then stay as they were.
  [[nodiscard]] bool LoadFromFile(std::string_view name);
  // The text after the first "=" of the first line whose name matches, ignoring case.
  std::string GetValue(std::string_view key) const { return Lines.Values(key); }
  std::string GetLine(int32_t index) const;  // "" outside 0 .. count-1
  int32_t Count() const { return Lines.Count(); }
  const std::string& FileName() const { return fileName_; }

  void SaveToStream(TStream& stream) const;
  // False only for a short stream; a file that is gone since the save leaves the
  // object empty.
  [[nodiscard]] bool LoadFromStream(TStream& stream);

  TStringList Lines;

 private:
  std::string fileName_;  // as resolved; empty when none is loaded
};

}  // namespace vek
