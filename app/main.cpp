// The vekandora program. The start-up of the game window is not built yet; what runs
// is the engine shell's headless path (see "Running headless" in the README).
#include <cstdio>
#include <string>
#include <vector>

#include "shell/VekHeadless.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args)
    if (a == "--headless") return vek::RunHeadlessProgram(args);
  std::fprintf(stderr,
               "vekandora: the game window's start-up is not built yet; only --headless runs.\n");
  return 1;
}
