// The error log: script faults raise a process-wide flag that stops the
// interpreter, and each line goes to "ERRORLOG.txt" beside the program and to the
// list the error-list screen shows.
#pragma once
#include <cstdint>
#include <string_view>

#include "foundation/uStringList.h"

namespace vek {

uint8_t& ErrorFlag();      // 0 at start; set by LogError, cleared by its readers
TStringList& ErrorList();  // this run's lines since start or the last ClearErrorLog

void LogError(std::string_view message);    // sets the flag, writes "[ERROR]:" + message
void WriteErrorLog(std::string_view line);  // writes without raising the flag
// A file that could not be written, by its name: the line every failed write leaves.
void LogFailedWrite(std::string_view fileName);
void ClearErrorLog();  // the next line starts a new file

// Whether lines also go to the file (on at start); off, they are only listed, so that
// a run over many inputs does not wait on the disk for each of them.
void SetErrorLogFileEnabled(bool on);

}  // namespace vek
