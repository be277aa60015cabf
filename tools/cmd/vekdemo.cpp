// Makes the demo game's folder: vekdemo <demo sources> <game folder>.
#include <cstdio>

#include "tools/lib/DemoGame.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vekdemo <demo source folder> <game folder>\n");
    return 2;
  }
  std::string error;
  if (!vek::tools::WriteDemoGame(argv[1], argv[2], {}, &error)) {
    std::fprintf(stderr, "vekdemo: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
