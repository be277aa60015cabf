// Shared by the script tests: an error log in a private folder, read back as lines.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "platform/ProgramFolder.h"
#include "platform/Sjis.h"

namespace vek::test {

class ErrorLogCapture {
 public:
  ErrorLogCapture() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("vek_script_" + std::to_string(::getpid()) + "_" +
            (info ? std::string(info->name()) : std::string("x")));
    std::filesystem::create_directories(dir_);
    SetProgramFolder(dir_);
    Reset();
  }
  ~ErrorLogCapture() {
    Reset();
    SetProgramFolder({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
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
  std::filesystem::path dir_;
};

// A system text followed by a name, as the store and evaluator log them.
inline std::string Msg(const char8_t* text, const std::string& name = {}) {
  return Sjis(text) + name;
}

}  // namespace vek::test
