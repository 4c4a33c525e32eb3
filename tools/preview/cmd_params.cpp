// Placeholder until the params subcommand is written.
#include <cstdio>

int cmdParams(int, char**) {
  std::fprintf(stderr, "marovesque params: not available yet\n");
  return 1;
}
