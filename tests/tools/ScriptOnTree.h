// Runs one of tools/'s check scripts over a tree written by a test.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "foundation/uFileStream.h"

namespace vek {

// The script's exit status (-1 when it did not exit) and what it printed, both streams.
inline std::pair<int, std::string> RunCheckScript(const char* script,
                                                  const std::filesystem::path& root,
                                                  const std::filesystem::path& outFolder) {
  const std::filesystem::path out = outFolder / "out.txt";
  const std::string cmd = std::string("bash '") + VEK_SOURCE_DIR + "/tools/" + script + "' '" +
                          root.string() + "' >'" + out.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::string text;
  (void)ReadWholeFile(out, text);  // a missing file reads as empty
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace vek
