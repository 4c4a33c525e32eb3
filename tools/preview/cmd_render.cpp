// Placeholder until the render subcommand is written.
#include <cstdio>

int cmdRender(int, char**) {
  std::fprintf(stderr, "marovesque render: not available yet\n");
  return 1;
}
