// The vekandora program: the game of its own folder in a window, or headless with
// "--headless" (see "Running headless" in the README).
#include <string>
#include <vector>

#include "platform/ProcessMemory.h"
#include "screens/StartupMenuLib.h"
#include "screens/VekScreens.h"
#include "shell/VekMainWindow.h"

int main(int argc, char** argv) {
  vek::PrepareProcessHeap();
  vek::TProgramParts parts;
  parts.MakeScreens = vek::MakeGameScreens;
  parts.Launcher = vek::ShowStartupMenu;
  return vek::ProgramMain(std::vector<std::string>(argv + 1, argv + argc), parts);
}
