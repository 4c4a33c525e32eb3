// Placeholder until the scene subcommand is written.
#include <cstdio>

int cmdScene(int, char**) {
  std::fprintf(stderr, "marovesque scene: not available yet\n");
  return 1;
}
