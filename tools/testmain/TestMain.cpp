// The main of every test program: the whole run lives in one temporary folder, so
// nothing lands in the user's home or beside the program, whatever a test forgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tools/lib/TestServices.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vek::TProcessSandbox sandbox("tests");
  // Libraries below the engine (fontconfig's cache, SDL) find their folders here.
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const std::filesystem::path dir = sandbox.Path() / "home" / name;
    std::filesystem::create_directories(dir);
    ::setenv(name, dir.c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
