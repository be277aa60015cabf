// Shared by the script tests: an error log in a private folder, read back as lines.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "platform/Sjis.h"
#include "tools/lib/TestServices.h"

namespace vek::test {

class ErrorLogCapture {
 public:
  ErrorLogCapture() : dir_("script"), programFolder_(OverrideProgramFolder(dir_.Path())) {
    Reset();
  }
  ~ErrorLogCapture() { Reset(); }
  void Reset() {
    ClearErrorLog();
    ErrorFlag() = 0;
  }
  // The lines logged since the last Reset, without the "[ERROR]:" prefix.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    for (const std::string& line : ErrorList().Lines())
      out.push_back(line.rfind("[ERROR]:", 0) == 0 ? line.substr(8) : line);
    Reset();
    return out;
  }

 private:
  TTempFolder dir_;
  TScopedOverride programFolder_;
};

// A system text followed by a name, as the store and evaluator log them.
inline std::string Msg(const char8_t* text, const std::string& name = {}) {
  return Sjis(text) + name;
}

}  // namespace vek::test
