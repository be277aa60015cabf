// The vekandora program: the game of its own folder in a window, or headless with
// "--headless" (see "Running headless" in the README).
#include <string>
#include <vector>

#include "shell/VekMainWindow.h"

int main(int argc, char** argv) {
  return vek::ProgramMain(std::vector<std::string>(argv + 1, argv + argc));
}
