// Placeholder until the slices subcommand is written.
#include <cstdio>

int cmdSlices(int, char**) {
  std::fprintf(stderr, "marovesque slices: not available yet\n");
  return 1;
}
