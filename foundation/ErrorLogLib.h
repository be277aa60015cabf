// The error log: script faults raise a process-wide flag that stops the
// interpreter, and each line goes to "ERRORLOG.txt" beside the program and to the
// list the error-list screen shows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStringList.h"

namespace vek {

uint8_t& ErrorFlag();      // 0 at start; set by LogError, cleared by its readers
TStringList& ErrorList();  // this run's lines since start or the last ClearErrorLog

void LogError(std::string_view message);    // sets the flag, writes "[ERROR]:" + message
void WriteErrorLog(std::string_view line);  // writes without raising the flag
// A file that could not be written, by its name: the line every failed write leaves.
void LogFailedWrite(std::string_view fileName);
void ClearErrorLog();  // the next line starts a new file

// While one lives, the names LogFailedWrite is given on its thread are gathered too,
// each once, in the order they came: the files of a shutdown that the player must be
// told were not kept, even when the log itself cannot be written.
class TUnwrittenFiles {
 public:
  TUnwrittenFiles();
  ~TUnwrittenFiles();
  TUnwrittenFiles(const TUnwrittenFiles&) = delete;
  TUnwrittenFiles& operator=(const TUnwrittenFiles&) = delete;
  const std::vector<std::string>& Names() const { return names_; }

 private:
  friend void GatherUnwrittenFile(std::string_view fileName);
  std::vector<std::string> names_;
  TUnwrittenFiles* outer_;
};

// A file whose failed write was logged before the scope and that is still not written:
// gathered by the innermost scope of this thread, without a second line.
void GatherUnwrittenFile(std::string_view fileName);

// Whether lines also go to the file (on at start); off, they are only listed, so that
// a run over many inputs does not wait on the disk for each of them.
void SetErrorLogFileEnabled(bool on);

}  // namespace vek
