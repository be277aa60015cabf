// The vekandora program. The engine shell is not built yet, so there is no game to play.
#include <cstdio>

int main() {
  std::fprintf(stderr,
               "vekandora: the engine shell is not built yet; this build cannot play a game.\n");
  return 1;
}
