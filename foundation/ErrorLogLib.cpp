/*
 * Turns messages into single log lines, writes them to the file and lists them. LogError and
 * LogFailedWrite both go through WriteErrorLog, where the list also decides whether the file is
 * begun anew. Names of unwritten files go on to a per-thread chain of scopes.
 */
#include "foundation/ErrorLogLib.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"

namespace vek {
namespace {
std::atomic<bool> fileEnabled{true};
thread_local TUnwrittenFiles* unwritten = nullptr;  // this thread's innermost gathering
}  // namespace

uint8_t& ErrorFlag() {
  static uint8_t flag = 0;
  return flag;
}

TStringList& ErrorList() {
  static TStringList list;
  return list;
}

void LogError(std::string_view message) {
  ErrorFlag() = 1;
  std::string line = "[ERROR]:";
  line += message;
  WriteErrorLog(line);
}

void WriteErrorLog(std::string_view text) {
  // A line break inside a message would forge a second log line.
  std::string line(text);
  // Safe on Shift-JIS text byte by byte: the second byte of a character is 0x40 or above, so it
  // never equals a line break.
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  if (!fileEnabled) {
    ErrorList().Add(std::move(line));
    return;
  }
  auto path = ProgramFolder() / "ERRORLOG.txt";
  // An empty list means a new file, so the line may be listed only after this. Lines listed while
  // the file was off count too: the next one appends.
  std::FILE* f = std::fopen(path.c_str(), ErrorList().Empty() ? "wb" : "ab");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputs("\r\n", f) >= 0;
    // fclose stands first so that it runs even after a failed write; buffered data may also fail
    // only here.
    ok = std::fclose(f) == 0 && ok;
  }
  // A folder we cannot write never stops the engine: the line is still listed.
  if (!ok) std::fprintf(stderr, "%s\n", line.c_str());
  ErrorList().Add(std::move(line));
}

void LogFailedWrite(std::string_view fileName) {
  WriteErrorLog(Sjis(u8"ファイルに書き込めません：") + std::string(fileName));
  GatherUnwrittenFile(fileName);
}

void GatherUnwrittenFile(std::string_view fileName) {
  if (!unwritten) return;
  auto& names = unwritten->names_;
  if (std::find(names.begin(), names.end(), fileName) == names.end()) names.emplace_back(fileName);
}

// Scopes form a stack through outer_, so they must end in the reverse order of their making, on
// the same thread.
TUnwrittenFiles::TUnwrittenFiles() : outer_(unwritten) {
  unwritten = this;
}

TUnwrittenFiles::~TUnwrittenFiles() {
  unwritten = outer_;
}

void ClearErrorLog() {
  ErrorList().Clear();
}

void SetErrorLogFileEnabled(bool on) {
  fileEnabled = on;
}

}  // namespace vek
